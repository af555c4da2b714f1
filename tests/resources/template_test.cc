// The built-in preferences template: the image the builder makes and the program embeds, and the
// preferences store opened on it as the program opens it (new file, reopen after saves, rebase of
// a file made on another template), plus a document taking a copy of a template object.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "platform/memory_file.h"
#include "resources/template_store.h"
#include "store/char_table.h"
#include "store/class_sizes.h"
#include "store/field_layout.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/save.h"
#include "store/store.h"
#include "store/store_file.h"
#include "store/template_builder.h"
#include "store/undo_log.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

constexpr ObjRef kPrefs = MakeRef(0, kRootHandle);
constexpr ObjRef Zero(uint32_t h) {
  return MakeRef(0, h);
}

// The groups of classes whose method tables are identical and share one body.
const std::vector<std::vector<uint32_t>> kSharedGroups = {
    {0x1B0, 0x220, 0x2A0, 0x2B0, 0x2C0, 0x2D0, 0x2E0, 0x300, 0x330, 0x350, 0x3A0},
    {0x200, 0x210, 0x290, 0x320},
    {0x310, 0x3E0},
    {0x1F0, 0x390},
};

// The handles that hold a body in the engine half of the template.
std::set<uint32_t> BodyHandles() {
  std::set<uint32_t> s = {kClassSizeTableHandle, kEmptyByteArrayHandle,   kEmptyTextHandle,
                          kEmptyUndoLogHandle,   kFieldLayoutTableHandle, kCharTableHandle};
  for (uint32_t c = kFirstClass; c <= kLastClass; c += kClassStep) s.insert(c);
  return s;
}

// An object's bytes from its class field on: what does not depend on memory or file form.
std::vector<uint8_t> Content(const std::vector<uint8_t>& obj) {
  return std::vector<uint8_t>(obj.begin() + hdr::kClass, obj.end());
}
std::vector<uint8_t> Content(ObjRef r) {
  const uint8_t* obj = ObjResolve(r);
  return std::vector<uint8_t>(obj + hdr::kClass, obj + ObjLength(r));
}

std::vector<uint8_t> Utf16(const std::u16string& s) {
  std::vector<uint8_t> out(2 * s.size());
  for (size_t i = 0; i < s.size(); ++i) Store16(out.data() + 2 * i, s[i]);
  return out;
}

// `image` with `gap` dead bytes after its header: every body, the table and the base move up by
// gap, as in a template of another program version.
std::vector<uint8_t> WithGapAfterHeader(const std::vector<uint8_t>& image, uint32_t gap) {
  std::vector<uint8_t> out(image.begin(), image.begin() + fh::kSize);
  out.resize(fh::kSize + gap, 0);
  out.insert(out.end(), image.begin() + fh::kSize, image.end());
  uint8_t* h = out.data();
  for (uint32_t off : {fh::kTablePosition, fh::kBase}) Store32(h + off, Load32(h + off) + gap);
  uint8_t* t = h + Load32(h + fh::kTablePosition);
  for (uint32_t off : {tbl::kCommitted, tbl::kCommitted + 4})
    Store32(t + off, Load32(t + off) + gap);
  for (uint32_t e = kRootHandle; e < Load32(h + fh::kTableLength); e += kEntrySize)
    if (Load32(t + e) != 0) Store32(t + e, Load32(t + e) + gap);
  return out;
}

TEST(TemplateImageTest, BuildIsDeterministicAndIsWhatTheProgramCarries) {
  const std::vector<uint8_t> image = BuildTemplateImage();
  EXPECT_EQ(BuildTemplateImage(), image);
  const std::span<const uint8_t> embedded = TemplateImage();
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), image.begin(), image.end()));
}

TEST(TemplateImageTest, HeaderTableAndBodiesAreInFileForm) {
  const std::vector<uint8_t> image = BuildTemplateImage();
  const StoreHeader h = DecodeHeader(image.data());
  EXPECT_STREQ(h.name, "Divvyloom Preferences 2");
  EXPECT_EQ(h.format, kFormatValue);
  EXPECT_EQ(h.revision, kRevisionCurrent);
  EXPECT_EQ(h.base, image.size());
  EXPECT_EQ(h.table_length, kPreferencesTableMin);
  EXPECT_EQ(h.table_position + h.table_length, image.size()) << "the table is last";
  EXPECT_EQ(h.recorded_id, 0);
  EXPECT_EQ(h.derived, 0);
  EXPECT_FALSE(h.other_order);
  EXPECT_EQ(h.layout, kLayoutValue);
  EXPECT_EQ(h.saved_id, 0u);
  EXPECT_TRUE(HeaderValid(h, true));

  MemoryFile templ(image, "template");
  MemoryFile none(std::span<const uint8_t>(), "empty");
  FileContext ctx{&templ, &none, h.base, 0};
  std::vector<uint8_t> table;
  std::string fault;
  ASSERT_TRUE(ReadTableImage(ctx, h, &table, &fault)) << fault;
  const uint8_t* t = table.data();
  EXPECT_EQ(Load32(t + tbl::kFreeHead), 0u);
  EXPECT_EQ(Load16(t + tbl::kGranule), 0x800);
  EXPECT_EQ(Load16(t + tbl::kSlack), 0x1000);
  EXPECT_EQ(t[tbl::kSavedOnce], 1);
  EXPECT_EQ(t[tbl::kStoreState], kStoreNoUndoLog);
  EXPECT_EQ(t[tbl::kGenerations], 1);
  EXPECT_EQ(0,
            std::memcmp(t + tbl::kCommitted, image.data() + fh::kTablePosition, fh::kCommitBytes));

  const std::set<uint32_t> bodies = BodyHandles();
  for (uint32_t off = kRootHandle; off < table.size(); off += kEntrySize) {
    SCOPED_TRACE(off);
    const uint8_t* e = t + off;
    EXPECT_EQ(EState(e), 0) << "no entry carries a state bit";
    EXPECT_EQ(EHome(e), 0);
    if (off == kRootHandle) continue;
    if (!bodies.count(off)) {
      EXPECT_EQ(EWhere(e), 0u);
      EXPECT_EQ(ELength(e), 0u);
      EXPECT_EQ(ENext(e), Zero(off));
      continue;
    }
    ASSERT_TRUE(InFile(EWhere(e)));
    const uint8_t* b = image.data() + EWhere(e) - 1;
    const bool is_class = ClassIndex(off) >= 0;
    EXPECT_EQ(OSize(b), RoundUp4(ELength(e)));
    EXPECT_EQ(OSize(b) - b[hdr::kPad], ELength(e));
    EXPECT_EQ(OFlags(b), is_class ? kFlagInUse | kFlagClass : kFlagInUse);
    EXPECT_EQ(Load16(b + hdr::kStamp), 0);
    EXPECT_EQ(Load32(b + hdr::kSelf), 0u);
    EXPECT_EQ(OLink(b), 0u);
  }
}

class TemplateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(); }
  void TearDown() override { EngineReset(); }

  std::unique_ptr<File> PrefsFile() {
    return FileExists(path_) ? OpenFile(path_, OpenMode::kReadWrite) : CreateFile(path_);
  }
  ObjRef OpenPrefs() { return OpenStoreZero(PrefsFile()); }
  // Drops every store unsaved, as a crash would, and starts the engine again.
  void Restart() {
    EngineReset();
    EngineInit();
  }
  uint32_t Base() { return TField32(0, tbl::kBase); }
  bool InTemplate(ObjRef r) {
    const uint32_t where = EWhere(EntryOf(r));
    return InFile(where) && where - 1 < Base();
  }
  // A new object of store s: a clone of the empty byte array holding `bytes`.
  ObjRef NewByteArray(uint32_t s, const std::vector<uint8_t>& bytes) {
    const ObjRef r = ObjClone(Zero(kEmptyByteArrayHandle), MakeRef(s, 0));
    ObjInsertBytes(r, hdr::kBytes, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return r;
  }

  test::TempDir dir_;
  std::string path_ = dir_.File("Divvyloom.pref");
};

TEST_F(TemplateStoreTest, ShortOrForeignFileBecomesANewLayeredFile) {
  const std::span<const uint8_t> image = TemplateImage();
  std::vector<uint8_t> foreign(image.begin(), image.begin() + 200);
  foreign[fh::kLayout] = 1;
  const std::vector<std::vector<uint8_t>> cases = {{}, std::vector<uint8_t>(127, 0xAB), foreign};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Restart();
    test::WriteBytes(path_, cases[i]);
    ASSERT_EQ(OpenPrefs(), kPrefs);
    EXPECT_EQ(Base(), image.size());
    EXPECT_EQ(TField32(0, tbl::kEndOfData), Base() + fh::kSize);
    EXPECT_EQ(TField8(0, tbl::kAssignedId), 0);
    EXPECT_TRUE(InTemplate(Zero(kEmptyTextHandle))) << "untouched objects stay in the template";
    Restart();  // release the file
    std::vector<uint8_t> header = test::ReadBytes(path_);
    ASSERT_GE(header.size(), fh::kSize);
    header.resize(fh::kSize);
    std::vector<uint8_t> expected(image.begin(), image.begin() + fh::kSize);
    expected[fh::kDerived] = 1;
    EXPECT_EQ(header, expected);
  }
}

TEST_F(TemplateStoreTest, ClassObjectsHoldTheMethodSlotsAndShareExactlyTheListedGroups) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  std::map<uint32_t, std::set<uint32_t>> by_where;  // body position -> classes
  for (uint32_t c = kFirstClass; c <= kLastClass; c += kClassStep)
    by_where[EWhere(EntryOf(Zero(c)))].insert(c);
  std::set<std::set<uint32_t>> shared;
  for (const auto& [where, classes] : by_where)
    if (classes.size() > 1) shared.insert(classes);
  std::set<std::set<uint32_t>> expected;
  for (const auto& g : kSharedGroups) expected.emplace(g.begin(), g.end());
  EXPECT_EQ(shared, expected);
  for (const auto& g : kSharedGroups) {
    std::set<uint32_t> ring;
    ObjRef m = Zero(g[0]);
    do {
      ring.insert(HandleOf(m));
      m = ENext(EntryOf(m));
    } while (m != Zero(g[0]) && ring.size() <= g.size());
    EXPECT_EQ(ring, std::set<uint32_t>(g.begin(), g.end())) << "one ring per group";
  }

  for (uint32_t c = kFirstClass; c <= kLastClass; c += kClassStep) {
    SCOPED_TRACE(c);
    const uint8_t* obj = ObjResolve(Zero(c));
    EXPECT_EQ(OClass(obj), kClassClass);
    EXPECT_EQ(OFixed(obj), 24);
    EXPECT_EQ(OElement(obj), 4);
    EXPECT_TRUE(OFlags(obj) & kFlagClass);
    std::vector<uint32_t> slots;
    for (uint32_t off = OFixed(obj); off + 4 <= ObjLength(Zero(c)); off += 4)
      slots.push_back(Load32(obj + off));
    EXPECT_EQ(slots, ClassMethodSlots(c));
  }
  EXPECT_EQ(EWhere(EntryOf(Zero(0x1B0))), EWhere(EntryOf(Zero(0x3A0)))) << "resolved once";
}

TEST_F(TemplateStoreTest, EngineObjectsReadBackAsBuilt) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  EXPECT_FALSE(InTemplate(Zero(kClassSizeTableHandle))) << "copied for the next save";
  EXPECT_EQ(Content(Zero(kClassSizeTableHandle)), Content(BuildClassSizeTableBody()));
  EXPECT_EQ(Content(Zero(kFieldLayoutTableHandle)), Content(BuildFieldLayoutTableBody()));

  const uint8_t* chars = ObjResolve(Zero(kCharTableHandle));
  EXPECT_EQ(OClass(chars), kCharTableClass);
  EXPECT_EQ(OFixed(chars), 24);
  EXPECT_EQ(OElement(chars), 8);
  EXPECT_EQ(test::Elements(Zero(kCharTableHandle)), CharTableElementBytes());

  struct Empty {
    uint32_t handle, cls, element;
  };
  for (const Empty& e :
       {Empty{kEmptyTextHandle, kClassText, 2}, Empty{kEmptyByteArrayHandle, kClassByteArray, 1},
        Empty{kEmptyUndoLogHandle, kClassByteArray, 1}}) {
    SCOPED_TRACE(e.handle);
    const uint8_t* obj = ObjResolve(Zero(e.handle));
    EXPECT_EQ(OClass(obj), e.cls);
    EXPECT_EQ(OFixed(obj), 24);
    EXPECT_EQ(OElement(obj), e.element);
  }
  EXPECT_EQ(ObjLength(Zero(kEmptyTextHandle)), 24u);
  EXPECT_EQ(ObjLength(Zero(kEmptyByteArrayHandle)), 24u);
  const std::vector<uint8_t> log = test::Elements(Zero(kEmptyUndoLogHandle));
  EXPECT_EQ(log.size(), 52u);
  EXPECT_EQ(log, EmptyUndoLogImage(3));
}

TEST_F(TemplateStoreTest, DocumentCopiesTheEmptyTextWithoutChangingTheTemplate) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  const ObjRef doc = test::OpenDocumentBytes(dir_, test::StoreImage(2).Build());
  ASSERT_EQ(doc, MakeRef(2, kRootHandle));
  const ObjRef text = ObjClone(Zero(kEmptyTextHandle), doc);
  StoreSave(doc);  // the document takes its own copy of the template's body
  EXPECT_EQ(EHome(EntryOf(text)), 2);
  const std::vector<uint8_t> ab = Utf16(u"ab");
  ObjInsertBytes(text, hdr::kBytes, ab.data(), static_cast<uint32_t>(ab.size()));
  StoreSave(doc);
  StoreClose(doc, kCloseStoreFile, nullptr);

  EXPECT_TRUE(InTemplate(Zero(kEmptyTextHandle)));
  EXPECT_EQ(ENext(EntryOf(Zero(kEmptyTextHandle))), Zero(kEmptyTextHandle));
  EXPECT_EQ(ObjLength(Zero(kEmptyTextHandle)), 24u);
  std::unique_ptr<File> file = OpenFile(dir_.File("doc.DL"), OpenMode::kReadWrite);
  std::unique_ptr<File> no_template;
  ASSERT_EQ(StoreOpen(file, no_template, 0, 0), doc);
  EXPECT_EQ(OClass(ObjResolve(text)), kClassText);
  EXPECT_EQ(test::Elements(text), ab);
}

TEST_F(TemplateStoreTest, SavedChangesReadBackAfterReopening) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  const ObjRef first = NewByteArray(0, {1, 2, 3});
  const ObjRef alias = ObjClone(Zero(kEmptyTextHandle), kPrefs);  // still the template's body
  StoreSave(kPrefs);
  Restart();

  ASSERT_EQ(OpenPrefs(), kPrefs);
  EXPECT_EQ(test::Elements(first), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(InTemplate(alias));
  EXPECT_EQ(EWhere(EntryOf(alias)), EWhere(EntryOf(Zero(kEmptyTextHandle))));
  EXPECT_EQ(Content(Zero(kClassSizeTableHandle)), Content(BuildClassSizeTableBody()));
  EXPECT_EQ(TField32(0, tbl::kEndOfData),
            TField32(0, tbl::kCommitted) + TField32(0, tbl::kCommitted + 8));
  const ObjRef second = NewByteArray(0, {4});
  ObjRemoveBytes(first, hdr::kBytes, 1);
  StoreSave(kPrefs);
  Restart();

  ASSERT_EQ(OpenPrefs(), kPrefs);
  EXPECT_EQ(test::Elements(first), (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(test::Elements(second), (std::vector<uint8_t>{4}));
  EXPECT_EQ(ObjLength(Zero(0x1B0)), 24u + 4 * ClassMethodSlots(0x1B0).size());
}

TEST_F(TemplateStoreTest, FileMadeOnAnotherTemplateIsRebasedOntoThisOne) {
  const std::vector<uint8_t> image = BuildTemplateImage();
  const std::vector<uint8_t> older = WithGapAfterHeader(image, 64);
  {
    std::unique_ptr<File> file = PrefsFile();
    std::unique_ptr<File> templ = std::make_unique<MemoryFile>(older, "older template");
    ASSERT_EQ(StoreOpen(file, templ, 0, kRootHandle), kPrefs);
  }
  EXPECT_EQ(Base(), image.size() + 64);
  const ObjRef made = NewByteArray(0, {7, 8});
  StoreSave(kPrefs);
  Restart();

  ASSERT_EQ(OpenPrefs(), kPrefs);
  EXPECT_EQ(Base(), image.size());
  EXPECT_EQ(test::Elements(made), (std::vector<uint8_t>{7, 8}));
  EXPECT_EQ(Content(Zero(kClassSizeTableHandle)), Content(BuildClassSizeTableBody()));
  EXPECT_EQ(Content(Zero(kFieldLayoutTableHandle)), Content(BuildFieldLayoutTableBody()));
  EXPECT_EQ(test::Elements(Zero(kEmptyUndoLogHandle)), EmptyUndoLogImage(3));
  for (uint32_t c = kFirstClass; c <= kLastClass; c += kClassStep)
    EXPECT_EQ(OClass(ObjResolve(Zero(c))), kClassClass) << c;
  // The next save commits on this template's base.
  const ObjRef more = NewByteArray(0, {9});
  StoreSave(kPrefs);
  Restart();
  ASSERT_EQ(OpenPrefs(), kPrefs);
  EXPECT_EQ(DecodeHeader(test::ReadBytes(path_).data()).base, image.size());
  EXPECT_EQ(test::Elements(made), (std::vector<uint8_t>{7, 8}));
  EXPECT_EQ(test::Elements(more), (std::vector<uint8_t>{9}));
}

}  // namespace
}  // namespace dl
