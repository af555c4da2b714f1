/*
 * Keeps the engine's own class definitions as constant tables and merges them with the
 * application's into arrays indexed by ClassIndex. The ClassTable constructor works in a fixed
 * order: it files the definitions, derives their sizes, checks names and parents, fills the slot
 * vectors and then builds the two table bodies from the result. A failed check throws through
 * Fail. The remaining methods are plain lookups that answer a non-class with 0, nullptr or an
 * empty vector.
 */
#include "store/class_table.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "store/methods.h"

namespace dl {

namespace {

using namespace method;

// --- The engine's own classes ---

constexpr SlotMethod kRootSlots[] = {{0, kNoChange}, {1, kSelf}, {2, kSelf}};

// The sorted collection base has no compare (slot 7) and nothing in slot 8.
constexpr SlotMethod kCollectionSlots[] = {
    {3, kInsertAt},     {4, kInsertUnlessPresent},
    {5, kInsertSorted}, {6, kInsertOrReplace},
    {7, kNoMethod},     {8, kNoMethod},
    {9, kFindEqual},    {10, kFind},
    {11, kSearch},      {12, kRemoveAt},
    {13, kSort},
};
// The lists keyed by their elements' first word, base of the name lists.
constexpr SlotMethod kKeyedListSlots[] = {
    {7, kCompareUnsigned}, {14, kInsertOrReplaceAt}, {15, kFindFirstWord}};
constexpr SlotMethod kTextSlots[] = {
    {3, kTextSetFromBytes}, {4, kTextWriteToBytes}, {5, kTextSetNumber}, {6, kTextCompare},
    {7, kTextFind},         {8, kTextParse},        {9, kTextToUtf8},    {10, kTextSetFromUtf8},
};
constexpr SlotMethod kByteArraySlots[] = {
    {3, kAppendByte}, {4, kAppendElements}, {5, kAppendString}, {6, kAppendCounted}};
constexpr SlotMethod kStoreRootSlots[] = {
    {3, kRootClose}, {4, kRootAdvice}, {5, kRootSetFirstByte}};
constexpr SlotMethod kCharTableSlots[] = {{3, kCharLookup}};

constexpr FieldRun kTableBaseFixed[] = {kRunRef, kRunU32};
constexpr FieldRun kEntryRuns[] = {kRunU32, kRunU32, kRunRef, kRunU16, kRunStoreId, kRunByte};
// Begins with the runs of kEntryRuns, so the fields shared by both kinds of entry have the same
// offsets; the log's extra reference comes last.
constexpr FieldRun kLogEntryRuns[] = {kRunU32,     kRunU32,  kRunRef, kRunU16,
                                      kRunStoreId, kRunByte, kRunRef};
// The first two runs repeat kTableBaseFixed because class 0x1B0 is the parent, and the constructor
// rejects a child that begins differently. Neighbouring runs of one type, such as the two kRunU16
// near the end, must not be merged: that would change the layout's byte code.
constexpr FieldRun kHandleTableFixed[] = {
    kRunRef,
    kRunU32,
    Repeat(kFieldByte, 8),
    Repeat(kFieldU32, 4),
    Repeat(kFieldByte, 4),
    Repeat(kFieldU32, 16),
    Repeat(kFieldU16, 32),
    Repeat(kFieldU16, 64),
    Repeat(kFieldU32, 4),
    Repeat(kFieldByte, 4),
    Repeat(kFieldU32, 10),
    kRunU16,
    kRunU16,
    Repeat(kFieldByte, 4),
};
constexpr FieldRun kSizeTableFixed[] = {Repeat(kFieldU32, 7), Repeat(kFieldU16, 78)};
constexpr FieldRun kLayoutTableFixed[] = {Repeat(kFieldU16, 78), Repeat(kFieldByte, 12)};
constexpr FieldRun kStoreRootFixed[] = {kRunByte, kRunByte, kRunU16};
constexpr FieldRun kBytes[] = {kRunByte};
constexpr FieldRun kUnits[] = {kRunU16};
constexpr FieldRun kCodes[] = {kRunCode};
constexpr FieldRun kCharEntry[] = {kRunU16, kRunU16, kRunU16, kRunByte, kRunByte};

// Entries may stand in any order, since each is filed by its handle: 0x1A0 comes before the root
// it descends from.
constexpr ClassDef kEngineClasses[] = {
    {0x1A0, kRootClass, {}, {}, kCollectionSlots},
    {0x1B0, kRootClass, kTableBaseFixed, kEntryRuns, {}},
    {0x1C0, 0x1A0, {}, {}, kKeyedListSlots},
    {kClassByteArray, kRootClass, {}, kBytes, kByteArraySlots, "ByteArray"},
    {kClassText, kRootClass, {}, kUnits, kTextSlots, "Text"},
    {kClassClass, kRootClass, {}, kCodes, {}},
    {kClassHandleTable, 0x1B0, kHandleTableFixed, kEntryRuns, {}},
    {kClassSizeTableClass, kRootClass, kSizeTableFixed, {}, {}},
    {kRootClass, 0, {}, {}, kRootSlots},
    {kClassStoreRoot, kRootClass, kStoreRootFixed, {}, kStoreRootSlots},
    {kFieldLayoutTableClass, kClassByteArray, kLayoutTableFixed, kBytes, {}},
    {kClassUndoLogTable, 0x1B0, kTableBaseFixed, kLogEntryRuns, {}},
    {kClassCharTable, kRootClass, {}, kCharEntry, kCharTableSlots},
};

[[noreturn]] void Fail(uint32_t cls, const std::string& what) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", cls);
  throw std::logic_error(std::string("class ") + hex + ": " + what);
}

// The field types of a part, one per field, in record order.
std::vector<uint8_t> Types(std::span<const FieldRun> runs) {
  // Runs are spread out to single fields so that grouping does not count in the parent check: two
  // kRunU16 and one Repeat(kFieldU16, 2) both give the same two entries.
  std::vector<uint8_t> out;
  for (const FieldRun& r : runs) out.insert(out.end(), r.count, r.type);
  return out;
}

// Fixed offsets count from the start of the object, so a name inside the header fails here, as
// does one in the middle of a wider field.
void CheckNames(const ClassDef& c, FieldPart part) {
  for (const FieldName& n : part == FieldPart::kFixed ? c.fixed_names : c.element_names)
    if (FieldTypeAt(c, part, n.offset) == kFieldNone) Fail(c.cls, "a name is not on a field");
}

}  // namespace

// The table keeps pointers into application.classes and a span over its method names, so those
// arrays must outlive it.
ClassTable::ClassTable(const ClassRegistry& application)
    : app_methods_(application.method_names), live_map_(application.live_map_handle) {
  for (std::span<const ClassDef> list :
       {std::span<const ClassDef>(kEngineClasses), application.classes}) {
    for (const ClassDef& c : list) {
      const int i = ClassIndex(c.cls);
      if (i < 0) Fail(c.cls, "not a class handle");
      if (defs_[i]) Fail(c.cls, "defined twice");
      defs_[i] = &c;
    }
  }
  // Once this loop ends, each defs_ entry is set, which lets the code below dereference Find for a
  // class handle without a test.
  for (int i = 0; i < kClassCount; ++i) {
    if (!defs_[i]) Fail(kFirstClass + kClassStep * i, "not defined");
    fixed_[i] = FixedSizeOf(*defs_[i]);
    element_[i] = ElementSizeOf(*defs_[i]);
  }
  for (uint32_t cls = kFirstClass; cls <= kLastClass; cls += kClassStep) {
    const ClassDef& c = *Find(cls);
    CheckNames(c, FieldPart::kFixed);
    CheckNames(c, FieldPart::kElement);
    if (cls == kRootClass) continue;
    const ClassDef* parent = Find(c.parent);
    if (!parent) Fail(cls, "its parent is not a class");
    const std::vector<uint8_t> mine = Types(c.fixed), theirs = Types(parent->fixed);
    // The length test comes first; without it std::equal could read past the end of a shorter
    // child list.
    if (theirs.size() > mine.size() || !std::equal(theirs.begin(), theirs.end(), mine.begin()))
      Fail(cls, "its fixed part does not begin with its parent's");
    int depth = 0;
    for (uint32_t a = c.parent; a != kRootClass; a = Find(a)->parent)
      if (++depth > kClassCount) Fail(cls, "its parents do not reach the root");
  }
  // Slot vectors, parents first: a child's vector is its parent's with its own slots applied.
  auto fill = [this](auto& self, uint32_t cls) -> const std::vector<uint32_t>& {
    std::vector<uint32_t>& slots = slots_[ClassIndex(cls)];
    // A filled vector is never empty, because the root has slots and the others start from a copy
    // of their parent's, so emptiness marks a class not yet done.
    if (!slots.empty()) return slots;
    const ClassDef& c = *Find(cls);
    if (cls != kRootClass) slots = self(self, c.parent);
    for (const SlotMethod& s : c.slots) {
      // Class 0x1C0 copies 14 slots (0 to 13) from 0x1A0; its slot 7 then replaces kNoMethod with
      // kCompareUnsigned, and slots 14 and 15 each grow the vector by one.
      if (slots.size() <= s.slot) slots.resize(s.slot + 1, kNoMethod);
      slots[s.slot] = s.method;
    }
    return slots;
  };
  for (uint32_t cls = kFirstClass; cls <= kLastClass; cls += kClassStep) fill(fill, cls);
  size_table_ = BuildClassSizeTableBody(*this);
  layout_table_ = BuildFieldLayoutTableBody(*this);
}

const ClassDef* ClassTable::Find(uint32_t cls) const {
  const int i = ClassIndex(cls);
  return i < 0 ? nullptr : defs_[i];
}

uint32_t ClassTable::Parent(uint32_t cls) const {
  const ClassDef* c = Find(cls);
  return c ? c->parent : 0;
}

uint16_t ClassTable::Fixed(uint32_t cls) const {
  const int i = ClassIndex(cls);
  return i < 0 ? 0 : fixed_[i];
}

uint16_t ClassTable::Element(uint32_t cls) const {
  const int i = ClassIndex(cls);
  return i < 0 ? 0 : element_[i];
}

// The empty vector is static so that a reference to it stays valid after the return.
const std::vector<uint32_t>& ClassTable::Slots(uint32_t cls) const {
  static const std::vector<uint32_t> kNone;
  const int i = ClassIndex(cls);
  return i < 0 ? kNone : slots_[i];
}

const char* ClassTable::RecordName(uint32_t cls) const {
  const ClassDef* c = Find(cls);
  return c ? c->name : nullptr;
}

const char* ClassTable::FieldNameAt(uint32_t cls, FieldPart part, uint32_t offset) const {
  const ClassDef* c = Find(cls);
  if (!c) return nullptr;
  for (const FieldName& n : part == FieldPart::kFixed ? c->fixed_names : c->element_names)
    if (n.offset == offset) return n.name;
  return nullptr;
}

}  // namespace dl
