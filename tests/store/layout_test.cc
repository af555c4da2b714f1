// Class table, field-layout byte code and object conversion. The expected layouts below are the
// documented field table, written independently of the programs that encode it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ledger/classes.h"
#include "store/bytes.h"
#include "store/class_sizes.h"
#include "store/convert.h"
#include "store/field_layout.h"
#include "store/format.h"

namespace dl {
namespace {

// One row describes one class. Offsets in `fixed` count from the start of the record, so they
// begin at +24, where the header ends, while offsets in `element` count from the start of each
// element.
struct Expected {
  uint32_t cls;
  const char* fixed;  // fields after the header
  // Zero means the class has no element part; `element` is then empty and the layout table is
  // expected to hold no element program.
  uint32_t element_size;
  const char* element;
};

// Rows must stay in ascending handle order, one per 0x10 from 0x1A0 to 0x400, because
// IndexAndHierarchy uses ClassIndex() as a subscript here. For example, 0x2E0 is (0x2E0 - 0x1A0) /
// 0x10 = row 20.
const Expected kExpected[] = {
    {0x1A0, "", 0, ""},
    {0x1B0, "+24 ref, +28 u32", 16, "+0 u32, +4 u32, +8 ref, +12 u16, +14 sid, +15 byte"},
    {0x1C0, "", 0, ""},
    {0x1D0, "+24 byte, +25 byte, +26 u16, +28 u32, +32 u32, +36 byte x4, +40 u16, +42 u16, +44 u32",
     0, ""},
    {0x1E0, "", 8, "+0 oref, +4 u32"},
    {0x1F0, "", 1, "+0 byte"},
    {0x200, "+24 oref", 2, "+0 u16"},
    {0x210, "", 2, "+0 u16"},
    {0x220, "", 4, "+0 code"},
    {0x230, "", 4, "+0 oref"},
    {0x240, "+24 byte, +25 byte, +26 u16, +28 f32 x8, +60 u16, +62 byte, +63 byte, +64 f32 x4", 0,
     ""},
    {0x250, "+24 u32, +28 oref, +32 oref, +36 u32, +40 byte x4", 1, "+0 byte"},
    {0x260, "+24 u16, +26 byte, +27 byte", 4, "+0 oref"},
    {0x270,
     "+24 byte, +25 byte, +26 u16, +28 u32, +32 u32, +36 byte x4, +40 u16, +42 u16, +44 u32, "
     "+48 f64, +56 f64, +64 u16, +66 byte, +67 byte",
     0, ""},
    {0x280, "+24 u16 x9, +42 byte, +43 byte, +44 oref, +48 oref, +52 u16, +54 u16", 0, ""},
    {0x290, "+24 u16, +26 u16", 2, "+0 u16"},
    {0x2A0, "+24 u16, +26 byte, +27 byte", 2, "+0 u16"},
    {0x2B0, "+24 f64", 16, "+0 f64, +8 oref, +12 u16, +14 byte, +15 byte"},
    {0x2C0,
     "+24 ref, +28 u32, +32 byte x8, +40 u32 x4, +56 byte x4, +60 u32 x16, +124 u16 x32, "
     "+188 u16 x64, +316 u32 x4, +332 byte x4, +336 u32 x10, +376 u16, +378 u16, +380 byte x4",
     16, "+0 u32, +4 u32, +8 ref, +12 u16, +14 sid, +15 byte"},
    {0x2D0, "+24 u32 x7, +52 u16 x78", 0, ""},
    {0x2E0, "", 0, ""},
    {0x2F0, "+24 byte, +25 byte, +26 u16", 0, ""},
    {0x300, "", 8, "+0 oref, +4 u32"},
    {0x310, "", 8, "+0 ref, +4 oref"},
    {0x320, "+24 u32, +28 u32", 2, "+0 u16"},
    {0x330, "+24 f64, +32 u32, +36 oref, +40 oref, +44 u16, +46 byte, +47 byte", 32,
     "+0 f64, +8 f64, +16 oref, +20 oref, +24 oref, +28 u16, +30 byte, +31 byte"},
    {0x340, "", 1, "+0 byte"},
    {0x350, "", 2, "+0 u16"},
    {0x360, "+24 f64, +32 ref, +36 u32 x5", 24,
     "+0 f64, +8 ref, +12 ref, +16 u32, +20 u16, +22 byte, +23 byte"},
    {0x370, "+24 oref, +28 oref, +32 oref", 0, ""},
    {0x380, "", 4, "+0 oref"},
    {0x390, "+24 u16 x78, +180 byte x12", 1, "+0 byte"},
    {0x3A0, "+24 ref, +28 u32", 20, "+0 u32, +4 u32, +8 ref, +12 u16, +14 sid, +15 byte, +16 ref"},
    {0x3B0, "", 8, "+0 u16, +2 u16, +4 u16, +6 byte, +7 byte"},
    {0x3C0, "+24 u16 x9, +42 byte, +43 byte", 0, ""},
    {0x3D0, "", 4, "+0 ref"},
    {0x3E0, "", 4, "+0 ref"},
    {0x3F0, "", 8, "+0 oref, +4 oref"},
    {0x400, "", 1, "+0 byte"},
};

using Fields = std::vector<std::pair<uint32_t, int>>;  // (offset, type), ascending

int TypeNamed(const std::string& name) {
  const std::pair<const char*, int> names[] = {
      {"byte", kFieldByte},   {"u16", kFieldU16}, {"u32", kFieldU32},
      {"f32", kFieldF32},     {"f64", kFieldF64}, {"code", kFieldCode},
      {"oref", kFieldOwnRef}, {"ref", kFieldRef}, {"sid", kFieldStoreId}};
  for (const auto& [n, t] : names) {
    if (name == n) return t;
  }
  // ADD_FAILURE marks the test as failed without returning, so a misspelt type in the table is
  // reported by name and parsing goes on with kFieldNone.
  ADD_FAILURE() << "unknown type " << name;
  return kFieldNone;
}

// Expands "+36 byte x4, +40 u16" into (offset, type) pairs.
Fields Parse(const char* text) {
  Fields out;
  std::istringstream in(text);
  std::string item;
  // An empty text yields no item, so a class without fields of its own gives an empty list.
  while (std::getline(in, item, ',')) {
    std::istringstream f(item);
    char plus;
    uint32_t offset;
    // An item without a count leaves the stream at its end after the name. The last extraction
    // then does not touch `times`, and the default of one repetition stands.
    std::string name, times = "x1";
    f >> plus >> offset >> name >> times;
    int type = TypeNamed(name);
    for (int i = 0; i < std::stoi(times.substr(1)); ++i) {
      // A repeat count becomes separate consecutive fields, as the walk reports them: "+40 u32 x4"
      // gives offsets 40, 44, 48 and 52.
      out.emplace_back(offset + i * FieldTypeWidth(type), type);
    }
  }
  return out;
}

// The nine header fields fill bytes 0 to 23 without a gap; the last is a u16 at 22, which is why
// each class's own fields start at +24.
Fields HeaderFields() {
  return {{0, kFieldU32},  {4, kFieldByte},    {5, kFieldByte}, {6, kFieldU16}, {8, kFieldRef},
          {12, kFieldU32}, {16, kFieldOwnRef}, {20, kFieldU16}, {22, kFieldU16}};
}

// A walk of the fixed part covers the header too, so the header goes in front of the class's own
// fields before the two lists are compared.
Fields ExpectedFixed(const Expected& e) {
  Fields f = HeaderFields();
  Fields own = Parse(e.fixed);
  f.insert(f.end(), own.begin(), own.end());
  return f;
}

// Relies on ascending offsets: the last field alone decides the end. For 0x2B0 that is an f64 at
// 24, giving 32; with the header alone it is 22 + 2 = 24.
uint32_t EndOf(const Fields& f) {
  return f.empty() ? 0 : f.back().first + FieldTypeWidth(f.back().second);
}

// Built once and kept for the whole run. Convert() hands out raw pointers into this vector, so it
// must be neither a temporary nor changed.
const std::vector<uint8_t>& Layouts() {
  static const std::vector<uint8_t> table = LedgerClasses().LayoutTableBody();
  return table;
}

// Collects the fields a walk reports. After a result other than kOk, `out` holds whatever was
// reported before the walk stopped, which HostileTablesEndTheWalk inspects.
WalkResult Walk(const std::vector<uint8_t>& table, uint32_t cls, FieldPart part, uint32_t len,
                Fields* out) {
  out->clear();
  WalkResult r = WalkFields(table.data(), static_cast<uint32_t>(table.size()), cls, part, len,
                            [out](int type, uint32_t offset) { out->emplace_back(offset, type); });
  // Programs list fields from the end of the part to its start, so the list is turned round to
  // match the ascending order of the expected fields.
  std::reverse(out->begin(), out->end());
  return r;
}

// Every field follows the previous one without a gap, from 0 to `len`.
void ExpectCovers(const Fields& f, uint32_t len) {
  uint32_t at = 0;
  for (const auto& [offset, type] : f) {
    EXPECT_EQ(offset, at);
    // Continues from the offset actually found, so one gap is reported once and not again for each
    // field after it.
    at = offset + FieldTypeWidth(type);
  }
  EXPECT_EQ(at, len);
}

TEST(ClassSizes, IndexAndHierarchy) {
  // The handles expected to give -1 are one step below the first class, one step past the last,
  // one between two classes, zero, and a valid handle with a store number in its top byte.
  const std::pair<uint32_t, int> indexes[] = {{0x1A0, 0},  {0x2E0, 20},     {0x400, 38},
                                              {0x190, -1}, {0x1A8, -1},     {0x410, -1},
                                              {0, -1},     {0x010001A0, -1}};
  for (const auto& [cls, index] : indexes) EXPECT_EQ(ClassIndex(cls), index) << std::hex << cls;
  EXPECT_EQ(LedgerClasses().Parent(kRootClass), 0u);
  EXPECT_EQ(LedgerClasses().Parent(0x1A8), 0u);
  EXPECT_EQ(LedgerClasses().Fixed(0x410), 0);

  // Every chain reaches the root, and each parent's fields begin every child's fixed part.
  for (const Expected& e : kExpected) {
    uint32_t cls = e.cls;
    int steps = 0;
    // The step count bounds the climb. Were the parents to form a circle, the loop would still end
    // and the check after it would fail instead of the test hanging.
    while (cls != kRootClass && steps++ < kClassCount) {
      uint32_t parent = LedgerClasses().Parent(cls);
      // Must stop the test here: the index is used as a subscript just below, and -1 would read
      // outside kExpected.
      ASSERT_GE(ClassIndex(parent), 0) << std::hex << cls;
      Fields child = ExpectedFixed(kExpected[ClassIndex(cls)]);
      Fields mine = ExpectedFixed(kExpected[ClassIndex(parent)]);
      // The three-iterator std::equal below reads as many child fields as the parent has, so a
      // shorter child has to be ruled out first.
      ASSERT_LE(mine.size(), child.size());
      EXPECT_TRUE(std::equal(mine.begin(), mine.end(), child.begin()))
          << std::hex << parent << " is not a prefix of " << cls;
      cls = parent;
    }
    EXPECT_EQ(cls, kRootClass) << std::hex << e.cls;
  }
}

// A registry that breaks an invariant of the class table is refused when the table is built.
TEST(ClassTableTest, RefusesARegistryThatBreaksItsInvariants) {
  using Classes = std::vector<ClassDef>;
  // Offset 25 lies inside the f64 that class 0x330 has at +24, so it is the start of no field.
  // Static storage lets the lambda below use the array without a capture, which its conversion to
  // a function pointer requires.
  static constexpr FieldName kOffField[] = {{25, "Receipt.inside"}};
  const std::pair<const char*, void (*)(Classes&)> cases[] = {
      {"a class twice", [](Classes& c) { c.push_back(c.front()); }},
      {"a class missing", [](Classes& c) { c.pop_back(); }},
      {"a handle that is no class", [](Classes& c) { c.back().cls = 0x410; }},
      {"a parent that is no class", [](Classes& c) { c.back().parent = 0x410; }},
      {"a fixed part that does not begin with the parent's",
       [](Classes& c) {
         // 0x280 begins with a u16 at +24 and 0x240 with a byte there, so the two lists part at
         // the first field after the header.
         for (ClassDef& d : c)
           if (d.cls == 0x280) d.parent = 0x240;
       }},
      {"parents in a circle",
       [](Classes& c) {
         // A class that is its own parent is the shortest possible circle; its prefix check would
         // pass, since its fields do begin with themselves.
         for (ClassDef& d : c)
           if (d.cls == 0x1E0) d.parent = 0x1E0;
       }},
      {"a name beside the fields",
       [](Classes& c) {
         for (ClassDef& d : c)
           if (d.cls == 0x330) d.fixed_names = kOffField;
       }},
  };
  const std::span<const ClassDef> ledger = ledger_classes::kClasses;
  // The unspoiled registry has to be accepted first; otherwise the throws expected below could
  // come from something other than the edits.
  EXPECT_NO_THROW(ClassTable(ClassRegistry{ledger, ledger_classes::kMethodNames}));
  for (const auto& [what, spoil] : cases) {
    // Each case edits a fresh copy, so exactly one rule is broken at a time.
    Classes classes(ledger.begin(), ledger.end());
    spoil(classes);
    EXPECT_THROW(ClassTable(ClassRegistry{classes, ledger_classes::kMethodNames}), std::logic_error)
        << what;
  }
}

TEST(ClassSizes, TableBody) {
  std::vector<uint8_t> body = LedgerClasses().SizeTableBody();
  // Fatal on a mismatch, because the rest of the test reads through a raw pointer up to this size.
  ASSERT_EQ(body.size(), 0xD0u);
  const uint8_t* p = body.data();
  EXPECT_EQ(Load32(p + hdr::kSize), 0xD0u);
  EXPECT_EQ(p[hdr::kPad], 0);
  EXPECT_EQ(p[hdr::kFlags], kFlagInUse);
  EXPECT_EQ(Load16(p + hdr::kStamp), 0);
  EXPECT_EQ(Load32(p + hdr::kSelf), 0u);
  EXPECT_EQ(Load32(p + hdr::kLink), 0u);
  // The size table is itself an object of class 0x2D0, with no elements: 24 header bytes, 7 x 4
  // and 78 x 2 make 208, or 0xD0.
  EXPECT_EQ(Load32(p + hdr::kClass), 0x2D0u);
  EXPECT_EQ(Load16(p + hdr::kFixed), 0xD0);
  EXPECT_EQ(Load16(p + hdr::kElement), 0);
  const uint32_t words[] = {0x180, 0x1A0, 0x410, 0x560, 0x180, 0x1A0, 0x340};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Load32(p + 0x18 + 4 * i), words[i]) << i;
  for (const Expected& e : kExpected) {
    int i = ClassIndex(e.cls);
    uint32_t fixed = EndOf(ExpectedFixed(e));
    EXPECT_EQ(LedgerClasses().Fixed(e.cls), fixed) << std::hex << e.cls;
    EXPECT_EQ(LedgerClasses().Element(e.cls), e.element_size) << std::hex << e.cls;
    // From 0x34 on, each class has a pair of u16, fixed size then element size. 0x1B0 has index 1,
    // so its 32 and 16 stand at 0x38 and 0x3A; the last pair, index 38, ends at 0xD0.
    EXPECT_EQ(Load16(p + 0x34 + 4 * i), fixed);
    EXPECT_EQ(Load16(p + 0x36 + 4 * i), e.element_size);
  }
}

TEST(FieldLayout, ProgramsDescribeEveryClass) {
  const std::vector<uint8_t>& t = Layouts();
  Fields got;
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(testing::Message() << std::hex << "class 0x" << e.cls);
    ASSERT_EQ(Walk(t, e.cls, FieldPart::kFixed, LedgerClasses().Fixed(e.cls), &got),
              WalkResult::kOk);
    EXPECT_EQ(got, ExpectedFixed(e));
    ExpectCovers(got, LedgerClasses().Fixed(e.cls));
    if (e.element_size == 0) {
      // A missing element program has its own result, so a caller can tell it from a program that
      // does not fit the length.
      EXPECT_EQ(Walk(t, e.cls, FieldPart::kElement, 4, &got), WalkResult::kNoProgram);
      // Going on would be wrong for these classes: element_size - 1 below would wrap round from
      // zero.
      continue;
    }
    ASSERT_EQ(Walk(t, e.cls, FieldPart::kElement, e.element_size, &got), WalkResult::kOk);
    EXPECT_EQ(got, Parse(e.element));
    ExpectCovers(got, e.element_size);
    // One byte more or less than the element no longer fits the program.
    EXPECT_EQ(Walk(t, e.cls, FieldPart::kElement, e.element_size + 1, &got), WalkResult::kUnderrun);
    // The two results tell the directions apart: the program ending with bytes left over is an
    // underrun, and a field that would start before offset 0 is an overrun.
    EXPECT_EQ(Walk(t, e.cls, FieldPart::kElement, e.element_size - 1, &got), WalkResult::kOverrun);
  }
}

TEST(FieldLayout, TableBodyAndSharedPrograms) {
  const std::vector<uint8_t>& t = Layouts();
  const uint8_t* p = t.data();
  uint32_t len = static_cast<uint32_t>(t.size());
  // The vector keeps the exact byte count, while the header records it rounded up to a multiple of
  // 4 and the pad byte holds the difference.
  EXPECT_EQ(Load32(p + hdr::kSize), RoundUp4(len));
  EXPECT_EQ(p[hdr::kPad], RoundUp4(len) - len);
  EXPECT_EQ(p[hdr::kFlags], kFlagInUse);
  EXPECT_EQ(Load32(p + hdr::kClass), 0x390u);
  // The table is an object of class 0x390. Its fixed part is 24 + 78 x 2 = 0xB4 bytes of header
  // and program offsets, then 12 widths, which ends at 0xC0; the programs follow as one-byte
  // elements.
  EXPECT_EQ(Load16(p + hdr::kFixed), 0xC0);
  EXPECT_EQ(Load16(p + hdr::kElement), 1);
  const uint8_t widths[] = {0, 0, 1, 2, 4, 8, 4, 8, 4, 4, 4, 1};
  for (int type = 0; type < 12; ++type) {
    EXPECT_EQ(p[0xB4 + type], widths[type]);
    EXPECT_EQ(FieldTypeWidth(type), widths[type]);
  }
  // One past the last entry of the width table gives 0 and not a read beyond it.
  EXPECT_EQ(FieldTypeWidth(12), 0u);
  // The header's program, last field first: it starts with the two u16 at 22 and 20 and reaches
  // the u32 at 0 just before the closing pair of zeros.
  const uint8_t header[] = {0x83, 0x83, 0x89, 0x84, 0x8A, 0x83, 0x82, 0x82, 0x84, 0x00, 0x00};
  ASSERT_GT(len, 0xC0u + sizeof header);
  EXPECT_TRUE(std::equal(std::begin(header), std::end(header), p + 0xC0));

  // Each class has two u16 offsets from the start of the table, fixed program then element
  // program; zero means there is no such program.
  auto fixed_at = [&](uint32_t cls) { return Load16(p + 0x18 + 4 * ClassIndex(cls)); };
  auto element_at = [&](uint32_t cls) { return Load16(p + 0x1A + 4 * ClassIndex(cls)); };
  EXPECT_EQ(fixed_at(0x2E0), 0xC0);
  EXPECT_EQ(fixed_at(0x1A0), 0xC0);
  // Classes with equal field lists share one program, so their offsets are equal. Here both fixed
  // parts are a ref at +24 and a u32 at +28.
  EXPECT_EQ(fixed_at(0x3A0), fixed_at(0x1B0));
  EXPECT_EQ(fixed_at(0x260), fixed_at(0x2A0));
  EXPECT_EQ(element_at(0x2C0), element_at(0x1B0));
  EXPECT_EQ(element_at(0x400), element_at(0x1F0));
  EXPECT_EQ(element_at(0x1A0), 0);
  // Shared tails keep the whole table small: far below one program per class part.
  EXPECT_LT(len, 0x200u);
}

// A table whose only program is class 0x1A0's fixed part, at 0xC0.
std::vector<uint8_t> TableWith(const std::vector<uint8_t>& program) {
  // Zero filling leaves each other offset at 0, which means no program. The widths at 0xB4 are
  // zero as well, yet the walks below still place their fields, so a walk does not depend on them.
  std::vector<uint8_t> t(0xC0 + program.size(), 0);
  Store16(t.data() + 0x18, 0xC0);
  std::copy(program.begin(), program.end(), t.begin() + 0xC0);
  return t;
}

TEST(FieldLayout, RepeatedGroups) {
  Fields got;
  // Two repetitions of (u32, u16), laid out from the end.
  ASSERT_EQ(Walk(TableWith({0xC2, 0x84, 0x83, 0x81, 0, 0}), 0x1A0, FieldPart::kFixed, 12, &got),
            WalkResult::kOk);
  // Counting down from 12: the u32 takes 8 to 11 and the u16 6 to 7, then the second repetition
  // takes 2 to 5 and 0 to 1.
  EXPECT_EQ(got, (Fields{{0, 3}, {2, 4}, {6, 3}, {8, 4}}));
  // Nested: twice (u32, 3 x byte).
  ASSERT_EQ(Walk(TableWith({0xC2, 0x84, 0xC3, 0x82, 0x81, 0x81, 0, 0}), 0x1A0, FieldPart::kFixed,
                 14, &got),
            WalkResult::kOk);
  // Counting down from 14: u32 at 10, bytes at 9, 8 and 7, then again u32 at 3 and bytes at 2, 1
  // and 0.
  EXPECT_EQ(got, (Fields{{0, 2}, {1, 2}, {2, 2}, {3, 4}, {7, 2}, {8, 2}, {9, 2}, {10, 4}}));
  // A multi-byte count, least significant group first: 65 = 1 + 64.
  ASSERT_EQ(Walk(TableWith({0xC1, 0xC1, 0x82, 0x81, 0, 0}), 0x1A0, FieldPart::kFixed, 65, &got),
            WalkResult::kOk);
  EXPECT_EQ(got.size(), 65u);
}

TEST(FieldLayout, HostileTablesEndTheWalk) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    // A program has to use up exactly this many bytes to give kOk.
    uint32_t record_len;
    WalkResult result;
  };
  // Nine groups, each opened with a count of one and holding a byte field, followed by nine closes
  // and the end mark. The groups balance, so the depth is what gets the program refused.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 9; ++i) deep.insert(deep.end(), {0xC1, 0x82});
  deep.insert(deep.end(), 9, 0x81);
  deep.insert(deep.end(), {0, 0});
  // The two huge counts end differently. With u32 fields the record of 64 bytes is used up after
  // 16 of them, which is an overrun; fields without data use up nothing, so the length cannot stop
  // the walk and the program itself has to be refused.
  const Case cases[] = {
      {"exact", {0x84, 0x84, 0, 0}, 8, WalkResult::kOk},
      {"record longer than program", {0x84, 0, 0}, 8, WalkResult::kUnderrun},
      {"record shorter than program", {0x84, 0x84, 0, 0}, 6, WalkResult::kOverrun},
      {"count beyond the record",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x84, 0x81, 0, 0},
       64,
       WalkResult::kOverrun},
      {"jump to itself", {0x40, 0x01}, 24, WalkResult::kBadProgram},
      {"loop of fields without data", {0x80, 0x40, 0x01}, 24, WalkResult::kBadProgram},
      {"huge count of fields without data",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x81, 0, 0},
       24,
       WalkResult::kBadProgram},
      {"target past the table", {0x7F, 0x7F}, 24, WalkResult::kBadProgram},
      {"runs off the table", {0x84}, 24, WalkResult::kBadProgram},
      {"truncated target", {0x84, 0x05}, 24, WalkResult::kBadProgram},
      {"unknown type", {0x9F, 0, 0}, 24, WalkResult::kBadProgram},
      {"stray close", {0x81, 0, 0}, 24, WalkResult::kBadProgram},
      {"unclosed group", {0xC2, 0x84, 0x83}, 24, WalkResult::kBadProgram},
      {"group without a field", {0xC2, 0x81, 0, 0}, 24, WalkResult::kBadProgram},
      {"target inside a group", {0xC2, 0x84, 0, 0, 0x81}, 24, WalkResult::kBadProgram},
      {"count of six groups",
       {0xC1, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x82, 0x81},
       24,
       WalkResult::kBadProgram},
      {"nesting too deep", deep, 24, WalkResult::kBadProgram},
  };
  Fields got;
  for (const Case& c : cases) {
    EXPECT_EQ(Walk(TableWith(c.program), 0x1A0, FieldPart::kFixed, c.record_len, &got), c.result)
        << c.name;
    // Fields may already have been reported when a walk fails. A caller reads or writes at those
    // offsets, so even these have to end inside the record.
    for (const auto& [offset, type] : got) {
      EXPECT_LE(offset + FieldTypeWidth(type), c.record_len) << c.name;
    }
  }
  std::vector<uint8_t> t = TableWith({0x84, 0, 0});
  EXPECT_EQ(Walk(t, 0x1A0, FieldPart::kElement, 4, &got), WalkResult::kNoProgram);
  EXPECT_EQ(Walk(t, 0x1A8, FieldPart::kFixed, 4, &got), WalkResult::kNoProgram);
  std::vector<uint8_t> short_table(0x40, 0);
  // The offset slot of 0x400 is at 0x18 + 4 x 38 = 0xB0, beyond a table of 0x40 bytes, so the slot
  // has to be bounds-checked before it is read.
  EXPECT_EQ(Walk(short_table, 0x400, FieldPart::kFixed, 24, &got), WalkResult::kNoProgram);
}

// ---- Conversion ----

std::vector<uint8_t> NewObject(uint32_t cls, uint32_t elements) {
  // For 0x330 with two items this is 48 + 2 x 32 = 112. The vector keeps the unrounded length; the
  // header gets the rounded size and the pad.
  uint32_t len = LedgerClasses().Fixed(cls) + elements * LedgerClasses().Element(cls);
  std::vector<uint8_t> r(len, 0);
  Store32(r.data() + hdr::kSize, RoundUp4(len));
  r[hdr::kPad] = static_cast<uint8_t>(RoundUp4(len) - len);
  r[hdr::kFlags] = kFlagInUse;
  // The two bytes differ, so a swap of this field shows up as 0x0201.
  Store16(r.data() + hdr::kStamp, 0x0102);
  Store32(r.data() + hdr::kClass, cls);
  Store16(r.data() + hdr::kFixed, LedgerClasses().Fixed(cls));
  Store16(r.data() + hdr::kElement, LedgerClasses().Element(cls));
  return r;
}

// Converts `r` in place and returns ConvertObject's verdict. Equal `from` and `to` leave the store
// ids as they are, which lets a test look at the byte swap alone.
bool Convert(std::vector<uint8_t>& r, bool swap_before, bool swap_after, uint8_t from, uint8_t to,
             FieldCache* fields = nullptr) {
  ConvertContext c;
  c.fields = fields;
  c.record = r.data();
  c.length = static_cast<uint32_t>(r.size());
  c.layouts = Layouts().data();
  c.layouts_len = static_cast<uint32_t>(Layouts().size());
  c.swap_before = swap_before;
  c.swap_after = swap_after;
  c.replace_id = from;
  c.replacement_id = to;
  return ConvertObject(c);
}

// A receipt-like object of class 0x330 with two items, references into store 2.
std::vector<uint8_t> Receipt() {
  std::vector<uint8_t> r = NewObject(0x330, 2);
  uint8_t* p = r.data();
  Store32(p + hdr::kSelf, 0x02000700);
  StoreF64(p + 24, 12.5);
  // Its top byte equals the store id in the references nearby, so a conversion that went by value
  // and not by field type would change it.
  Store32(p + 32, 0x02000005);  // an integer, not a reference
  Store32(p + 36, 0x02000600);
  Store32(p + 40, 0);  // none
  // This and the next byte also look like store id 2 but are plain data. Both bytes being equal,
  // the u16 reads the same after a swap too.
  Store16(p + 44, 0x0202);
  p[46] = 2;
  for (int i = 0; i < 2; ++i) {
    uint8_t* e = p + 48 + 32 * i;
    StoreF64(e, 1.25 + i);
    StoreF64(e + 8, -3.5);
    Store32(e + 16, 0x02000610 + 16 * i);
    Store32(e + 20, 0x00000230);  // store 0
    Store32(e + 24, 0x03000620);  // another store
    Store16(e + 28, 0x0202);
    e[30] = 2;
    e[31] = 7;
  }
  return r;
}

TEST(Convert, ReplacesStoreIdsInReferences) {
  const std::vector<uint8_t> original = Receipt();
  std::vector<uint8_t> r = original;
  ASSERT_TRUE(Convert(r, false, false, 2, 4));
  const uint8_t* p = r.data();
  EXPECT_EQ(Load32(p + hdr::kSelf), 0x04000700u);
  EXPECT_EQ(Load32(p + hdr::kClass), 0x330u);
  EXPECT_EQ(Load32(p + 32), 0x02000005u);
  EXPECT_EQ(Load32(p + 36), 0x04000600u);
  EXPECT_EQ(Load32(p + 40), 0u);
  EXPECT_EQ(Load16(p + 44), 0x0202);
  EXPECT_EQ(p[46], 2);
  EXPECT_EQ(Load32(p + 48 + 32 + 16), 0x04000620u);
  EXPECT_EQ(Load32(p + 48 + 32 + 20), 0x00000230u);
  EXPECT_EQ(Load32(p + 48 + 32 + 24), 0x03000620u);
  EXPECT_EQ(p[48 + 32 + 30], 2);
  // The way back is exact because no reference in the receipt pointed into store 4 beforehand;
  // otherwise the two stores' references would have merged.
  ASSERT_TRUE(Convert(r, false, false, 4, 2));
  EXPECT_EQ(r, original);

  // Store 0's references change like any other; the null reference stays null.
  ASSERT_TRUE(Convert(r, false, false, 0, 6));
  EXPECT_EQ(Load32(r.data() + 40), 0u);
  EXPECT_EQ(Load32(r.data() + 48 + 20), 0x06000230u);
}

// Field lists reused across objects give what a fresh walk gives, and never admit a record whose
// sizes the class's programs do not cover.
TEST(Convert, CachedFieldListsConvertAlike) {
  std::vector<uint8_t> damaged = Receipt();
  // The 64 item bytes still divide evenly, into four elements of 16, so only the comparison with
  // the class's program can refuse the record.
  Store16(damaged.data() + hdr::kElement, 16);  // items of a size the class does not have
  const std::vector<std::vector<uint8_t>> records = {Receipt(), NewObject(0x330, 0),
                                                     NewObject(0x330, 5),
                                                     NewObject(kClassHandleTable, 3), damaged};
  FieldCache cache;
  // In the second round the cache has already seen each class and the refused record, so reuse and
  // leftovers from a failure are both exercised.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      std::vector<uint8_t> plain = records[i], cached = records[i];
      const bool ok = Convert(plain, false, false, 2, 4);
      EXPECT_EQ(Convert(cached, false, false, 2, 4, &cache), ok);
      // Holds for the refused record too: with or without the cache, both copies must end up with
      // the same bytes.
      EXPECT_EQ(cached, plain);
      EXPECT_EQ(ok, i != records.size() - 1);
    }
  }
}

TEST(Convert, ByteOrderRoundTrip) {
  const std::vector<uint8_t> memory = Receipt();
  std::vector<uint8_t> file = memory;
  // The file form in the other byte order: 2- and 4-byte fields swapped, the rest as it was.
  ASSERT_TRUE(Convert(file, false, true, 2, 2));
  const uint8_t* p = file.data();
  EXPECT_EQ(Load32(p + hdr::kSize), Swap32(RoundUp4(112)));
  EXPECT_EQ(p[hdr::kFlags], kFlagInUse);
  EXPECT_EQ(Load16(p + hdr::kStamp), 0x0201);
  EXPECT_EQ(Load32(p + hdr::kClass), Swap32(0x330));
  EXPECT_EQ(Load16(p + hdr::kFixed), Swap16(48));
  EXPECT_EQ(Load16(p + hdr::kElement), Swap16(32));
  EXPECT_EQ(LoadF64(p + 24), 12.5);  // 8-byte fields keep their bytes
  EXPECT_EQ(LoadF64(p + 48 + 8), -3.5);
  EXPECT_EQ(Load32(p + 36), Swap32(0x02000600));
  EXPECT_EQ(Load32(p + 48 + 16), Swap32(0x02000610));
  EXPECT_EQ(Load16(p + 44), 0x0202);
  EXPECT_EQ(p[48 + 31], 7);

  // Opened as store 4: read with the swap and the id change, written back the reverse way.
  std::vector<uint8_t> opened = file;
  // The swap has to come before the id change: the store id is the top byte of a reference in
  // memory order, and in the swapped form that byte sits at the other end.
  ASSERT_TRUE(Convert(opened, true, false, 2, 4));
  EXPECT_EQ(Load32(opened.data() + hdr::kClass), 0x330u);
  EXPECT_EQ(Load32(opened.data() + 36), 0x04000600u);
  EXPECT_EQ(Load16(opened.data() + 44), 0x0202);
  std::vector<uint8_t> saved = opened;
  ASSERT_TRUE(Convert(saved, false, true, 4, 2));
  EXPECT_EQ(saved, file);
  ASSERT_TRUE(Convert(opened, false, false, 4, 2));
  EXPECT_EQ(opened, memory);
}

TEST(Convert, HandleTableEntries) {
  std::vector<uint8_t> t = NewObject(kClassHandleTable, 3);
  Store32(t.data() + 24, 0x02000190);
  // One entry at home in the replaced store and two elsewhere. The home is a bare store id in one
  // byte, not the top byte of a reference, so it needs its own field type to be converted.
  const uint8_t homes[] = {2, 0, 3};
  for (int i = 0; i < 3; ++i) {
    // 384 is the end of the fixed part of class 0x2C0, whose last fields are four bytes at +380;
    // entries of 16 bytes follow.
    uint8_t* e = t.data() + 384 + 16 * i;
    Store32(e + ent::kWhere, 0x1001 + i);
    Store32(e + ent::kNext, 0x02000190 + 16 * i);
    e[ent::kHome] = homes[i];
    e[ent::kState] = 0x02;
  }
  ASSERT_TRUE(Convert(t, false, false, 2, 4));
  EXPECT_EQ(Load32(t.data() + 24), 0x04000190u);
  const uint8_t want[] = {4, 0, 3};
  for (int i = 0; i < 3; ++i) {
    const uint8_t* e = t.data() + 384 + 16 * i;
    EXPECT_EQ(e[ent::kHome], want[i]);
    EXPECT_EQ(e[ent::kState], 0x02);  // a plain byte, not a store id
    EXPECT_EQ(Load32(e + ent::kNext), 0x04000190u + 16 * i);
    EXPECT_EQ(Load32(e + ent::kWhere), 0x1001u + i);
  }
}

TEST(Convert, CallbacksSeeMemoryByteOrder) {
  std::vector<uint8_t> t = NewObject(kClassHandleTable, 2);
  for (int i = 0; i < 2; ++i) {
    Store32(t.data() + 384 + 16 * i + ent::kWhere, 0x5000 + i);
    t[384 + 16 * i + ent::kState] = 0x03;
  }
  std::vector<uint32_t> wheres;
  int references = 0;
  ConvertContext c;
  c.record = t.data();
  c.length = static_cast<uint32_t>(t.size());
  c.layouts = Layouts().data();
  c.layouts_len = static_cast<uint32_t>(Layouts().size());
  c.swap_after = true;
  c.on_field = [&](int type, uint8_t* field) {
    // The header's class is the one field of this type in a handle table, so its value can be
    // checked without knowing the offset.
    if (type == kFieldOwnRef) {
      EXPECT_EQ(Load32(field), uint32_t{kClassHandleTable});
    }
    if (type == kFieldOwnRef || type == kFieldRef) ++references;
  };
  // Runs before the outgoing swap, so it can read and edit an entry as in memory. Clearing the bit
  // turns state 0x03 into 0x01, and the checks below find that edit in the converted record.
  c.on_element = [&](uint8_t* e) {
    wheres.push_back(Load32(e + ent::kWhere));
    e[ent::kState] &= ~kStateRecorded;
  };
  ASSERT_TRUE(ConvertObject(c));
  // Entries are visited first to last, although the fields within a part are walked from its end.
  EXPECT_EQ(wheres, (std::vector<uint32_t>{0x5000, 0x5001}));
  EXPECT_EQ(references, 2 + 1 + 2);  // header self and class, fixed +24, one per entry
  EXPECT_EQ(Load32(t.data() + 384 + ent::kWhere), Swap32(0x5000));
  EXPECT_EQ(t[384 + ent::kState], 0x01);
  EXPECT_EQ(t[384 + 16 + ent::kState], 0x01);
}

TEST(Convert, TablesDescribeThemselves) {
  // `body` is a copy, separate from the table Layouts() supplies, so swapping the layout table's
  // bytes does not disturb the programs that guide the conversion.
  for (std::vector<uint8_t> body :
       {LedgerClasses().SizeTableBody(), LedgerClasses().LayoutTableBody()}) {
    const std::vector<uint8_t> original = body;
    ASSERT_TRUE(Convert(body, false, true, 0, 0));
    // Offset 0x34 holds a u16 in both tables: the first size pair in one, a program offset in the
    // other.
    EXPECT_EQ(Load16(body.data() + 0x34), Swap16(Load16(original.data() + 0x34)));
    ASSERT_TRUE(Convert(body, true, false, 0, 0));
    EXPECT_EQ(body, original);
  }
}

TEST(Convert, RejectsRecordsItCannotWalk) {
  struct Case {
    const char* name;
    uint32_t cls;
    uint32_t elements;
    void (*edit)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"short header", 0x2E0, 0, [](std::vector<uint8_t>& r) { r.resize(23); }},
      {"unknown class", 0x330, 1, [](std::vector<uint8_t>& r) { Store32(&r[16], 0x338); }},
      {"class in another store", 0x330, 1,
       [](std::vector<uint8_t>& r) { Store32(&r[16], 0x02000330); }},
      {"fixed below the header", 0x2E0, 0, [](std::vector<uint8_t>& r) { Store16(&r[20], 20); }},
      {"fixed beyond the record", 0x330, 0, [](std::vector<uint8_t>& r) { Store16(&r[20], 52); }},
      {"no elements but trailing bytes", 0x370, 0, [](std::vector<uint8_t>& r) { r.resize(40); }},
      {"partial element", 0x330, 1, [](std::vector<uint8_t>& r) { r.resize(r.size() - 1); }},
      {"fixed other than the program", 0x330, 1,
       [](std::vector<uint8_t>& r) { Store16(&r[20], 44); }},
      {"element other than the program", 0x330, 2,
       [](std::vector<uint8_t>& r) {
         Store16(&r[22], 28);
         // Cut to exactly two elements of 28 bytes, so the length adds up and just the element
         // size disagrees with the program.
         r.resize(48 + 2 * 28);
       }},
      {"elements for a class without", 0x370, 0,
       [](std::vector<uint8_t>& r) {
         Store16(&r[22], 4);
         // The fixed part is 36 bytes, so this makes room for one whole element of 4; what remains
         // wrong is that 0x370 has no element program.
         r.resize(40);
       }},
      {"other byte order unswapped", 0x330, 1,
       [](std::vector<uint8_t>& r) {
         Store32(&r[16], Swap32(0x330));
         Store16(&r[20], Swap16(48));
         Store16(&r[22], Swap16(32));
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r = NewObject(c.cls, c.elements);
    c.edit(r);
    // Taken after the edit, to show that a refused record comes back byte for byte as it was. The
    // checks must therefore precede the first write, or a caller could be left with a
    // half-converted object.
    const std::vector<uint8_t> before = r;
    EXPECT_FALSE(Convert(r, false, true, 2, 4)) << c.name;
    EXPECT_EQ(r, before) << c.name;
  }
  std::vector<uint8_t> r = Receipt();
  // Filled in by hand because Convert() would supply the layout table whose absence is tested
  // here.
  ConvertContext c;
  c.record = r.data();
  c.length = static_cast<uint32_t>(r.size());
  EXPECT_FALSE(ConvertObject(c)) << "no layout table";
}

}  // namespace
}  // namespace dl
