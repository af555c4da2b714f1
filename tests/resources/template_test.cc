// The built-in preferences template: the image the builder makes and the program embeds, and the
// preferences store opened on it as the program opens it (new file, reopen after saves, rebase of
// a file made on another template), plus a document taking a copy of a template object; the
// application's objects in it, and the template document it holds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <span>
#include <string>

#include "ledger/classes.h"
#include "ledger/records.h"
#include "ledger/template_objects.h"
#include "platform/memory_file.h"
#include "resources/template_store.h"
#include "store/char_table.h"
#include "store/class_sizes.h"
#include "store/field_layout.h"
#include "store/file_form.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"
#include "store/store_file.h"
#include "store/template_builder.h"
#include "store/undo_log.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

// The reference a successful open of the preferences store must return. The tests assert it with
// ASSERT right after OpenPrefs, because the later Zero() references mean nothing if the store did
// not open under this id.
constexpr ObjRef kPrefs = MakeRef(kPreferencesStore, kRootHandle);
// Names an object of the preferences store by its handle. A reference holds only store and handle,
// no address, so the same value can be used again after a restart and finds the object wherever
// its body then lies.
constexpr ObjRef Zero(Handle h) {
  return MakeRef(kPreferencesStore, Handle{h});
}

// The groups of classes whose method tables are identical and share one body.
const std::vector<std::vector<uint32_t>> kSharedGroups = {
    {0x1B0, 0x220, 0x2A0, 0x2B0, 0x2C0, 0x2D0, 0x2E0, 0x300, 0x330, 0x350, 0x3A0},
    {0x200, 0x210, 0x290, 0x320},
    {0x310, 0x3E0},
    {0x1F0, 0x390},
};

// The whole template, as the program carries it.
std::vector<uint8_t> FullImage() {
  // Builds the image afresh on each call, unlike TemplateImage(), which returns the embedded
  // bytes. Comparing the two shows whether the embedded copy still matches the class and object
  // definitions.
  return BuildTemplateImage(LedgerClasses(), LedgerTemplateObjects());
}

// The handles that hold a body in the template: the engine's and the application's.
std::set<uint32_t> BodyHandles() {
  // The header test demands an empty table entry for each handle missing from this set, apart from
  // the root, and a body for each one in it. An object added to the template therefore has to be
  // added here too, or that test fails.
  std::set<uint32_t> s;
  for (Handle h : {kClassSizeTableHandle, kEmptyByteArrayHandle, kEmptyTextHandle,
                   kEmptyUndoLogHandle, kFieldLayoutTableHandle, kCharTableHandle})
    s.insert(h.value());
  for (uint32_t c = kFirstClass; c <= kLastClass; c += kClassStep) s.insert(c);
  for (Handle h : {pref_ref::kPreferences, pref_ref::kLiveObjectMap, pref_ref::kListPrototype,
                   pref_ref::kFindSettings, pref_ref::kTemplateDocument, pref_ref::kLastDocument,
                   pref_ref::kChoicePrototype, pref_ref::kShareListPrototype,
                   pref_ref::kPersonPrototype, pref_ref::kTips})
    s.insert(h.value());
  return s;
}

// An object's bytes from its class field on: what does not depend on memory or file form.
std::vector<uint8_t> Content(const std::vector<uint8_t>& obj) {
  // Takes a body that is not in a store, such as the one SizeTableBody() returns, so that it can
  // be compared with the stored object read by the overload below. The fields before the class
  // differ between the two even when the content agrees.
  return std::vector<uint8_t>(obj.begin() + hdr::kClass, obj.end());
}
std::vector<uint8_t> Content(ObjRef r) {
  // The end comes from the object's length and not from its padded size, so the filler bytes that
  // round a body up to four do not take part in a comparison.
  const uint8_t* obj = ObjResolve(r);
  return std::vector<uint8_t>(obj + hdr::kClass, obj + ObjLength(r));
}

std::vector<uint8_t> Utf16(const std::u16string& s) {
  std::vector<uint8_t> out(2 * s.size());
  // Offsets are in bytes, two for each code unit, so u"ab" gives four bytes with the second unit
  // stored at offset 2.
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
  // The two header words move first, because the next statement finds the table through the
  // position just raised. With a gap of 64, an image of 51104 bytes gets a base of 51168, which is
  // again the length of the enlarged image.
  for (uint32_t off : {fh::kTablePosition, fh::kBase}) Store32(h + off, Load32(h + off) + gap);
  uint8_t* t = h + Load32(h + fh::kTablePosition);
  // The table carries its own copy of the header's commit fields. Its first two words are
  // positions and move with the header, while the table's length stays as it was; raised in one
  // place only, the two copies would disagree.
  for (uint32_t off : {tbl::kCommitted, tbl::kCommitted + 4})
    Store32(t + off, Load32(t + off) + gap);
  // Zero marks an entry without a body and must stay zero, since adding the gap would turn it into
  // a position. Other entries hold the position plus one, and adding the gap keeps that offset.
  // Handles that share a body each have their own entry, so each is raised by itself.
  for (uint32_t e = kRootHandle.value(); e < Load32(h + fh::kTableLength); e += kEntrySize)
    if (Load32(t + e) != 0) Store32(t + e, Load32(t + e) + gap);
  return out;
}

TEST(TemplateImageTest, BuildIsDeterministicAndIsWhatTheProgramCarries) {
  const std::vector<uint8_t> image = FullImage();
  // Two builds in one run must agree, otherwise a later mismatch with the embedded bytes could
  // come from the builder's own variation and not from changed definitions.
  EXPECT_EQ(FullImage(), image);
  const std::span<const uint8_t> embedded = TemplateImage();
  // The form of std::equal with four iterators also compares the lengths, so an embedded image
  // that is merely a prefix of the built one fails.
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), image.begin(), image.end()));
}

// FNV-1a, 64 bits.
uint64_t Fingerprint(std::span<const uint8_t> bytes) {
  // The byte is mixed in before the multiplication, which is what makes this the 1a variant. The
  // product wraps modulo 2^64 by the rules of unsigned arithmetic, and an empty span gives the
  // starting value.
  uint64_t h = 0xCBF29CE484222325u;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

// The template every preferences file is layered on and every new document is copied from is a
// file format: its bytes (on this little-endian machine) may change only on purpose, and then
// these figures change with them.
TEST(TemplateImageTest, BytesAreThoseOfTheFileFormat) {
  const std::span<const uint8_t> image = TemplateImage();
  // The size is checked apart from the fingerprint so that a failure tells whether the image grew
  // or only its contents changed. Files layered on the template also depend on this number, as it
  // becomes their base.
  EXPECT_EQ(image.size(), 51104u);
  EXPECT_EQ(Fingerprint(image), 0xA4BD54F8EE309BC8u);
}

TEST(TemplateImageTest, HeaderTableAndBodiesAreInFileForm) {
  const std::vector<uint8_t> image = FullImage();
  const StoreHeader h = DecodeHeader(image.data());
  EXPECT_STREQ(h.name, "Divvyloom Preferences 2");
  EXPECT_EQ(h.format, kFormatValue);
  EXPECT_EQ(h.revision, kRevisionCurrent);
  // The base equals the image's length, so positions below it belong to the template and a layered
  // file's own data starts exactly there. InTemplate() in the fixture below relies on this border.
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
  // The template's own table lies wholly below the base, so it must be readable with an empty file
  // in the place where a preferences file would be.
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

  // Each entry is judged by whether its handle is expected to have a body. The root is left out
  // after the checks on state and home, as it is not an object listed in BodyHandles().
  const std::set<uint32_t> bodies = BodyHandles();
  for (uint32_t off = kRootHandle.value(); off < table.size(); off += kEntrySize) {
    SCOPED_TRACE(off);
    const uint8_t* e = t + off;
    EXPECT_EQ(EState(e), 0) << "no entry carries a state bit";
    EXPECT_EQ(EHome(e), kPreferencesStore);
    if (off == kRootHandle.value()) continue;
    if (!bodies.count(off)) {
      EXPECT_EQ(EWhere(e), 0u);
      EXPECT_EQ(ELength(e), 0u);
      // An entry's next reference forms a ring of the handles that share one body. A handle that
      // shares nothing, here one without a body, points to itself and not to null.
      EXPECT_EQ(ENext(e), Zero(Handle{off}));
      continue;
    }
    ASSERT_TRUE(InFile(EWhere(e)));
    // An entry stores its position plus one, which leaves zero free to mean that there is no body;
    // hence the subtraction before indexing the image.
    const uint8_t* b = image.data() + EWhere(e) - 1;
    const bool is_class = ClassIndex(off) >= 0;
    // The stored size is the length rounded up to a multiple of four, and the pad byte holds the
    // difference. A length of 38, for example, is stored as size 40 with pad 2, and the next line
    // gets 38 back from them.
    EXPECT_EQ(OSize(b), RoundUp4(ELength(e)));
    EXPECT_EQ(OSize(b) - b[hdr::kPad], ELength(e));
    EXPECT_EQ(OFlags(b), is_class ? kFlagInUse | kFlagClass : kFlagInUse);
    // The stamp, the self reference and the link have to be zero in the image, so that its bytes
    // do not depend on the run that built it.
    EXPECT_EQ(Load16(b + hdr::kStamp), 0);
    EXPECT_EQ(Load32(b + hdr::kSelf), 0u);
    EXPECT_EQ(OLink(b), 0u);
  }
}

// Starts the engine with the ledger's classes for each test and resets it afterwards. The
// directory and the preferences file in it last for the whole test, so Restart() followed by
// OpenPrefs() shows what really reached the file.
class TemplateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(LedgerClasses()); }
  void TearDown() override { EngineReset(); }

  std::unique_ptr<File> PrefsFile() {
    // Creates the file only at the first call of a test. After a Restart() it opens the existing
    // one without emptying it, which the tests of reopening need.
    return FileExists(path_) ? OpenFile(path_, OpenMode::kReadWrite) : CreateFile(path_);
  }
  ObjRef OpenPrefs() { return OpenStoreZero(PrefsFile()); }
  // Drops every store unsaved, as a crash would, and starts the engine again.
  void Restart() {
    // The reset discards whatever was not saved and lets go of the file, so a test can then read
    // or overwrite it. The classes are registered again because the reset engine has to know them
    // before a store is opened.
    EngineReset();
    EngineInit(LedgerClasses());
  }
  uint32_t Base() { return TField32(kPreferencesStore, tbl::kBase); }
  bool InTemplate(ObjRef r) {
    // InFile() comes first because the entry may say that the body is in memory or absent, and
    // then it holds no file position. With a base of 51104, a stored value of 51104 means position
    // 51103, the template's last byte, and 51105 is the first byte past it.
    const uint32_t where = EWhere(EntryOf(r));
    return InFile(where) && where - 1 < Base();
  }
  // A new object of store s: a clone of the empty byte array holding `bytes`.
  ObjRef NewByteArray(StoreId s, const std::vector<uint8_t>& bytes) {
    // The second argument only chooses the store that receives the new object: handle 0 serves
    // here as well as the root reference other tests pass. The clone gets a handle of its own and
    // starts empty, so the insertion at the first byte after the header gives the whole content.
    const ObjRef r = ObjClone(Zero(kEmptyByteArrayHandle), MakeRef(s, Handle{0}));
    ObjInsertBytes(r, hdr::kBytes, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return r;
  }

  // Must stay declared before path_, whose initializer calls dir_.File(), since members are
  // initialized in the order of their declaration.
  test::TempDir dir_;
  std::string path_ = dir_.File("Divvyloom.pref");
};

TEST_F(TemplateStoreTest, ShortOrForeignFileBecomesANewLayeredFile) {
  const std::span<const uint8_t> image = TemplateImage();
  std::vector<uint8_t> foreign(image.begin(), image.begin() + 200);
  foreign[fh::kLayout] = 1;
  // Three ways not to be a preferences file: empty, one byte shorter than the 128-byte header, and
  // long enough but with another layout value. The last one shows that length alone does not make
  // a file acceptable.
  const std::vector<std::vector<uint8_t>> cases = {{}, std::vector<uint8_t>(127, 0xAB), foreign};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // Drops the store opened in the previous round, so that the file can be overwritten and opened
    // under the same store id once more.
    Restart();
    test::WriteBytes(path_, cases[i]);
    ASSERT_EQ(OpenPrefs(), kPrefs);
    EXPECT_EQ(Base(), image.size());
    // A new file holds nothing but its header, so the data ends one header past the base: 51104 +
    // 128 = 51232.
    EXPECT_EQ(TField32(kPreferencesStore, tbl::kEndOfData), Base() + fh::kSize);
    EXPECT_EQ(TField8(kPreferencesStore, tbl::kAssignedId), 0);
    EXPECT_TRUE(InTemplate(Zero(kEmptyTextHandle))) << "untouched objects stay in the template";
    Restart();  // release the file
    std::vector<uint8_t> header = test::ReadBytes(path_);
    // The check has to precede the resize, which would otherwise fill up a file that is too short
    // with zeros and hide the missing bytes.
    ASSERT_GE(header.size(), fh::kSize);
    header.resize(fh::kSize);
    std::vector<uint8_t> expected(image.begin(), image.begin() + fh::kSize);
    // The header of a new file is the template's with only the derived mark set. Its table
    // position therefore still points into the template, where the table is found until a save
    // writes one to the file.
    expected[fh::kDerived] = 1;
    EXPECT_EQ(header, expected);
  }
}

TEST_F(TemplateStoreTest, ClassObjectsHoldTheMethodSlotsAndShareExactlyTheListedGroups) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  // Classes that share a body have the same position in their entries, so grouping by position
  // finds the sharing without knowing the groups beforehand. Comparing sets of sets then fails for
  // a missing group, an extra one, or one with a member too many.
  std::map<uint32_t, std::set<uint32_t>> by_where;  // body position -> classes
  for (uint32_t c = kFirstClass; c <= kLastClass; c += kClassStep)
    by_where[EWhere(EntryOf(Zero(Handle{c})))].insert(c);
  std::set<std::set<uint32_t>> shared;
  for (const auto& [where, classes] : by_where)
    if (classes.size() > 1) shared.insert(classes);
  std::set<std::set<uint32_t>> expected;
  for (const auto& g : kSharedGroups) expected.emplace(g.begin(), g.end());
  EXPECT_EQ(shared, expected);
  for (const auto& g : kSharedGroups) {
    std::set<uint32_t> ring;
    ObjRef m = Zero(Handle{g[0]});
    // Equal positions alone do not prove that the entries are linked, so the ring is walked from
    // the group's first member until it returns there. The size condition stops the walk once it
    // has met more handles than the group has.
    do {
      ring.insert(HandleOf(m).value());
      m = ENext(EntryOf(m));
    } while (m != Zero(Handle{g[0]}) && ring.size() <= g.size());
    EXPECT_EQ(ring, std::set<uint32_t>(g.begin(), g.end())) << "one ring per group";
  }

  for (uint32_t c = kFirstClass; c <= kLastClass; c += kClassStep) {
    SCOPED_TRACE(c);
    const uint8_t* obj = ObjResolve(Zero(Handle{c}));
    EXPECT_EQ(OClass(obj), kClassClass);
    EXPECT_EQ(OFixed(obj), 24);
    EXPECT_EQ(OElement(obj), 4);
    EXPECT_TRUE(OFlags(obj) & kFlagClass);
    std::vector<uint32_t> slots;
    // The method slots are the elements of a class object, four bytes each after the fixed part.
    // They must equal the registered slots in number and order, since the vectors are compared
    // whole.
    for (uint32_t off = OFixed(obj); off + 4 <= ObjLength(Zero(Handle{c})); off += 4)
      slots.push_back(Load32(obj + off));
    EXPECT_EQ(slots, LedgerClasses().Slots(c));
  }
  // Checked after the loop has resolved each class: the first and the last member of the largest
  // group must still report one place, and not have received separate bodies when they were
  // resolved.
  EXPECT_EQ(EWhere(EntryOf(Zero(Handle{0x1B0}))), EWhere(EntryOf(Zero(Handle{0x3A0}))))
      << "resolved once";
}

TEST_F(TemplateStoreTest, EngineObjectsReadBackAsBuilt) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  // Opening the store already takes this table out of the template, although nothing has been
  // changed yet. The other engine objects are not expected to move.
  EXPECT_FALSE(InTemplate(Zero(kClassSizeTableHandle))) << "copied for the next save";
  EXPECT_EQ(Content(Zero(kClassSizeTableHandle)), Content(LedgerClasses().SizeTableBody()));
  EXPECT_EQ(Content(Zero(kFieldLayoutTableHandle)), Content(LedgerClasses().LayoutTableBody()));

  const uint8_t* chars = ObjResolve(Zero(kCharTableHandle));
  EXPECT_EQ(OClass(chars), kClassCharTable);
  EXPECT_EQ(OFixed(chars), 24);
  EXPECT_EQ(OElement(chars), 8);
  EXPECT_EQ(test::Elements(Zero(kCharTableHandle)), CharTableElementBytes());

  struct Empty {
    Handle handle;
    uint32_t cls, element;
  };
  for (const Empty& e :
       {Empty{kEmptyTextHandle, kClassText, 2}, Empty{kEmptyByteArrayHandle, kClassByteArray, 1},
        Empty{kEmptyUndoLogHandle, kClassByteArray, 1}}) {
    SCOPED_TRACE(e.handle.value());
    const uint8_t* obj = ObjResolve(Zero(e.handle));
    EXPECT_EQ(OClass(obj), e.cls);
    EXPECT_EQ(OFixed(obj), 24);
    EXPECT_EQ(OElement(obj), e.element);
  }
  // 24 bytes is the fixed part alone, so these two have no elements. The empty undo log is not
  // checked here because even without entries it carries 52 bytes of its own.
  EXPECT_EQ(ObjLength(Zero(kEmptyTextHandle)), 24u);
  EXPECT_EQ(ObjLength(Zero(kEmptyByteArrayHandle)), 24u);
  const std::vector<uint8_t> log = test::Elements(Zero(kEmptyUndoLogHandle));
  EXPECT_EQ(log.size(), 52u);
  EXPECT_EQ(log, EmptyUndoLogImage(kEmptyUndoLogId));
}

TEST_F(TemplateStoreTest, DocumentCopiesTheEmptyTextWithoutChangingTheTemplate) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  const ObjRef doc = test::OpenDocumentBytes(dir_, test::StoreImage(2).Build());
  ASSERT_EQ(doc, MakeRef(StoreId{2}, kRootHandle));
  // The clone belongs to the document, but its body is the template's until a save. A document is
  // opened without a template, so the save has to give it a body of its own or the text could not
  // be found after reopening.
  const ObjRef text = ObjClone(Zero(kEmptyTextHandle), doc);
  StoreSave(doc);  // the document takes its own copy of the template's body
  EXPECT_EQ(EHome(EntryOf(text)), StoreId{2});
  const std::vector<uint8_t> ab = Utf16(u"ab");
  // The insertion comes after the first save on purpose: it changes the body the document now
  // owns, and the checks after closing show that the template's text kept its 24 bytes and is
  // again alone in its ring.
  ObjInsertBytes(text, hdr::kBytes, ab.data(), static_cast<uint32_t>(ab.size()));
  StoreSave(doc);
  StoreClose(doc, kCloseStoreFile, nullptr);

  EXPECT_TRUE(InTemplate(Zero(kEmptyTextHandle)));
  EXPECT_EQ(ENext(EntryOf(Zero(kEmptyTextHandle))), Zero(kEmptyTextHandle));
  EXPECT_EQ(ObjLength(Zero(kEmptyTextHandle)), 24u);
  std::unique_ptr<File> file = OpenFile(dir_.File("doc.DL"), OpenMode::kReadWrite);
  std::unique_ptr<File> no_template;
  // The null template and base 0 open the file as one that stands alone. It must get store id 2
  // again, because `text` names that store and is used unchanged in the next lines.
  ASSERT_EQ(StoreOpen(file, no_template, 0, ObjRef{}), doc);
  EXPECT_EQ(OClass(ObjResolve(text)), kClassText);
  EXPECT_EQ(test::Elements(text), ab);
}

TEST_F(TemplateStoreTest, SavedChangesReadBackAfterReopening) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  const ObjRef first = NewByteArray(kPreferencesStore, {1, 2, 3});
  const ObjRef alias = ObjClone(Zero(kEmptyTextHandle), kPrefs);  // still the template's body
  StoreSave(kPrefs);
  Restart();

  ASSERT_EQ(OpenPrefs(), kPrefs);
  EXPECT_EQ(test::Elements(first), (std::vector<uint8_t>{1, 2, 3}));
  // Within the preferences store a save does not copy a body that still lies in the template. The
  // alias keeps pointing at the position of the original, unlike the clone made for a document.
  EXPECT_TRUE(InTemplate(alias));
  EXPECT_EQ(EWhere(EntryOf(alias)), EWhere(EntryOf(Zero(kEmptyTextHandle))));
  EXPECT_EQ(Content(Zero(kClassSizeTableHandle)), Content(LedgerClasses().SizeTableBody()));
  // The committed fields hold the table's position and, eight bytes on, its length. Their sum
  // equals the end of data only if the save wrote the table behind the object bodies.
  EXPECT_EQ(TField32(kPreferencesStore, tbl::kEndOfData),
            TField32(kPreferencesStore, tbl::kCommitted) +
                TField32(kPreferencesStore, tbl::kCommitted + 8));
  // The second round saves on top of an already saved file: one object is new, another is
  // shortened from {1, 2, 3} to {2, 3}, and the untouched class 0x1B0 must still be read from the
  // template.
  const ObjRef second = NewByteArray(kPreferencesStore, {4});
  ObjRemoveBytes(first, hdr::kBytes, 1);
  StoreSave(kPrefs);
  Restart();

  ASSERT_EQ(OpenPrefs(), kPrefs);
  EXPECT_EQ(test::Elements(first), (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(test::Elements(second), (std::vector<uint8_t>{4}));
  EXPECT_EQ(ObjLength(Zero(Handle{0x1B0})), 24u + 4 * LedgerClasses().Slots(0x1B0).size());
}

TEST_F(TemplateStoreTest, FileMadeOnAnotherTemplateIsRebasedOntoThisOne) {
  const std::vector<uint8_t> image = FullImage();
  const std::vector<uint8_t> older = WithGapAfterHeader(image, 64);
  {
    std::unique_ptr<File> file = PrefsFile();
    std::unique_ptr<File> templ = std::make_unique<MemoryFile>(older, "older template");
    // Opens the store directly and not through OpenPrefs(), which would supply the embedded
    // template. The file is thereby created on a base of 51168, 64 more than the current one.
    ASSERT_EQ(StoreOpen(file, templ, 0, MakeRef(kPreferencesStore, kRootHandle)), kPrefs);
  }
  EXPECT_EQ(Base(), image.size() + 64);
  const ObjRef made = NewByteArray(kPreferencesStore, {7, 8});
  StoreSave(kPrefs);
  Restart();

  ASSERT_EQ(OpenPrefs(), kPrefs);
  // The file was saved with positions counted from the older base and is now read against 51104.
  // The saved object must be found 64 lower, and the engine's objects must come from where this
  // template has them.
  EXPECT_EQ(Base(), image.size());
  EXPECT_EQ(test::Elements(made), (std::vector<uint8_t>{7, 8}));
  EXPECT_EQ(Content(Zero(kClassSizeTableHandle)), Content(LedgerClasses().SizeTableBody()));
  EXPECT_EQ(Content(Zero(kFieldLayoutTableHandle)), Content(LedgerClasses().LayoutTableBody()));
  EXPECT_EQ(test::Elements(Zero(kEmptyUndoLogHandle)), EmptyUndoLogImage(kEmptyUndoLogId));
  for (uint32_t c = kFirstClass; c <= kLastClass; c += kClassStep)
    EXPECT_EQ(OClass(ObjResolve(Zero(Handle{c}))), kClassClass) << c;
  // The next save commits on this template's base.
  const ObjRef more = NewByteArray(kPreferencesStore, {9});
  StoreSave(kPrefs);
  Restart();
  ASSERT_EQ(OpenPrefs(), kPrefs);
  // Reads the header from the disk and not from the open store, to show that the rebase was
  // written by the save and need not be repeated at each opening.
  EXPECT_EQ(DecodeHeader(test::ReadBytes(path_).data()).base, image.size());
  EXPECT_EQ(test::Elements(made), (std::vector<uint8_t>{7, 8}));
  EXPECT_EQ(test::Elements(more), (std::vector<uint8_t>{9}));
}

// --- The application's objects ---

// True when every byte of r after its header, outside `named` (offset, width pairs), is zero.
bool OthersZero(ObjRef r, const std::vector<std::pair<uint32_t, uint32_t>>& named) {
  // Complements the checks of single fields: a stray value in an unnamed byte fails here. Offsets
  // count from the start of the object and each pair covers a half-open range, so {32, 4} excuses
  // bytes 32 to 35. With no pairs, everything after the header must be zero.
  const uint8_t* obj = ObjResolve(r);
  for (uint32_t at = hdr::kBytes; at < ObjLength(r); ++at) {
    bool in_named = false;
    for (const auto& [offset, width] : named) in_named |= at >= offset && at < offset + width;
    if (!in_named && obj[at] != 0) return false;
  }
  return true;
}

TEST_F(TemplateStoreTest, ApplicationObjectsHoldTheirTemplateValues) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  const ObjRef prefs = Zero(pref_ref::kPreferences);
  EXPECT_EQ(OClass(ObjResolve(prefs)), Preferences::kClass);
  EXPECT_EQ(ObjLength(prefs), Preferences::kFixed);
  EXPECT_EQ(Preferences::NextTip::Get(prefs), TipsText::kFirstRecord);
  EXPECT_EQ(Preferences::TipsAtStartup::Get(prefs), 1);
  EXPECT_EQ(Preferences::SplashCount::Get(prefs), 0);
  // Both amounts are exact in binary, .75 and .5 being sums of powers of two, so comparing doubles
  // for equality is sound here.
  EXPECT_EQ(Preferences::QuickStartBase::Get(prefs), 10716.75);
  EXPECT_EQ(Preferences::QuickStartShared::Get(prefs), 9396.5);
  EXPECT_EQ(Preferences::QuickStartPending::Get(prefs), 1);
  // The ranges cover just the values found nonzero above; the 16 bytes at 48 are the two amounts
  // of eight bytes each. SplashCount is left out of the list because it is zero.
  EXPECT_TRUE(OthersZero(prefs, {{32, 4}, {38, 1}, {48, 16}, {67, 1}}));

  const ObjRef find = Zero(pref_ref::kFindSettings);
  EXPECT_EQ(OClass(ObjResolve(find)), FindSettings::kClass);
  EXPECT_EQ(FindSettings::Left::Get(find), -1);
  EXPECT_EQ(FindSettings::Top::Get(find), -1);
  EXPECT_EQ(ObjLength(find), FindSettings::kFixed) << "no text";

  struct Empty {
    Handle handle;
    uint32_t cls;
  };
  for (const Empty& e :
       {Empty{pref_ref::kLiveObjectMap, 0x1E0}, Empty{pref_ref::kListPrototype, 0x300},
        Empty{pref_ref::kLastDocument, kClassText},
        Empty{pref_ref::kChoicePrototype, ChargeChoice::kClass},
        Empty{pref_ref::kShareListPrototype, ShareList::kClass},
        Empty{pref_ref::kPersonPrototype, Person::kClass}}) {
    SCOPED_TRACE(e.handle.value());
    const uint8_t* obj = ObjResolve(Zero(e.handle));
    EXPECT_EQ(OClass(obj), e.cls);
    EXPECT_EQ(OFixed(obj), LedgerClasses().Fixed(e.cls));
    EXPECT_EQ(OElement(obj), LedgerClasses().Element(e.cls));
    EXPECT_EQ(ObjLength(Zero(e.handle)), LedgerClasses().Fixed(e.cls)) << "no elements";
    EXPECT_TRUE(OthersZero(Zero(e.handle), {}));
  }
  EXPECT_EQ(OElement(ObjResolve(Zero(pref_ref::kListPrototype))), 8);

  const ObjRef doc = Zero(pref_ref::kTemplateDocument);
  EXPECT_EQ(OClass(ObjResolve(doc)), kClassByteArray);
  // The byte array holds a complete document file as its elements, so a new document can be made
  // by writing these bytes out, as the test of its fixed references does.
  EXPECT_EQ(test::Elements(doc), BuildTemplateDocument());
}

TEST_F(TemplateStoreTest, TipsAreCountedRecordsOfOurTexts) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  const ObjRef tips = Zero(pref_ref::kTips);
  const uint8_t* obj = ObjResolve(tips);
  ASSERT_EQ(OClass(obj), TipsText::kClass);
  ASSERT_EQ(OFixed(obj), TipsText::kFirstRecord);
  const uint32_t end = ObjLength(tips);
  std::vector<std::u16string> found;
  uint32_t at = TipsText::kFirstRecord;  // as Tip of the Day walks it, by object offsets
  while (at < end) {
    ASSERT_LE(at + 2, end);
    // Each record is a 16-bit count of bytes, not of characters, followed by the UTF-16 text. A
    // tip of three characters has a count of 6 and the next record starts 8 bytes on. A zero or
    // odd count is refused, as it would mean an empty tip or half a character.
    const uint16_t n = Load16(ObjResolve(tips) + at);
    ASSERT_TRUE(n > 0 && n % 2 == 0) << at;
    ASSERT_LE(at + 2 + n, end) << "a record runs past the end";
    std::u16string text;
    for (uint32_t i = 0; i < n; i += 2) text.push_back(Load16(ObjResolve(tips) + at + 2 + i));
    found.push_back(text);
    at += 2 + n;
  }
  EXPECT_EQ(at, end) << "the last record ends the object";
  EXPECT_EQ(found.size(), 49u);
  EXPECT_EQ(found, TipTexts());
}

// --- The template document ---

// The handles of the document template that windows may show.
const std::set<uint32_t> kLiveHandles = {0x1A0, 0x1E0, 0x210, 0x220, 0x230, 0x240, 0x260,
                                         0x280, 0x2A0, 0x2B0, 0x2C0, 0x2F0, 0x300, 0x330};

TEST(TemplateDocumentTest, ImageIsACompleteNeverSavedDocumentFile) {
  const std::vector<uint8_t> image = BuildTemplateDocument();
  // The size is the sum of the parts checked below: 0x588 bytes of header and bodies and 0x340 of
  // table make 1416 + 832 = 2248.
  ASSERT_EQ(image.size(), 2248u);
  const StoreHeader h = DecodeHeader(image.data());
  EXPECT_STREQ(h.name, "Divvyloom Document 2");
  EXPECT_EQ(h.format, kFormatValue);
  EXPECT_EQ(h.revision, kRevisionCurrent);
  // Base 0 and the null template in the context below go together: a document holds its bodies
  // itself, so its positions count from the start of its own file.
  EXPECT_EQ(h.base, 0u);
  EXPECT_EQ(h.table_position, 0x588u);
  EXPECT_EQ(h.table_length, 0x340u);
  EXPECT_EQ(h.recorded_id, 2);
  EXPECT_EQ(h.saved_id, 2u);
  EXPECT_EQ(h.layout, kLayoutValue);
  EXPECT_EQ(h.derived, 0);
  EXPECT_FALSE(h.other_order);
  EXPECT_TRUE(HeaderValid(h, false));

  MemoryFile file(image, "template document");
  FileContext ctx{nullptr, &file, 0, 0};
  std::vector<uint8_t> table;
  std::string fault;
  ASSERT_TRUE(ReadTableImage(ctx, h, &table, &fault)) << fault;
  ASSERT_EQ(table.size(), 0x340u);
  const uint8_t* t = table.data();
  EXPECT_EQ(Load32(t + tbl::kFreeHead), 0u);
  EXPECT_EQ(t[tbl::kSavedOnce], 0);
  EXPECT_EQ(t[tbl::kStoreState], 0);
  EXPECT_EQ(t[tbl::kGenerations], 1);
  EXPECT_EQ(Load16(t + tbl::kGranule), 0x800);
  EXPECT_EQ(Load16(t + tbl::kSlack), 0x1000);
  // "Never Saved" has 11 characters and "Empty Document" 14, which gives 22 and 28 in bytes.
  // ReadTableText must nevertheless return the texts without anything behind them.
  EXPECT_EQ(Load16(t + tbl::kSaveTimeText), 22) << "the template counts bytes";
  EXPECT_EQ(Load16(t + tbl::kFileNameText), 28);
  EXPECT_EQ(ReadTableText(t + tbl::kSaveTimeText, kSaveTimeUnits), u"Never Saved");
  EXPECT_EQ(ReadTableText(t + tbl::kFileNameText, kFileNameUnits), u"Empty Document");
  EXPECT_EQ(0,
            std::memcmp(t + tbl::kCommitted, image.data() + fh::kTablePosition, fh::kCommitBytes));

  // Every handle 0x190-0x330 has a body of its own; together they fill 0x80-0x587 exactly.
  std::map<uint32_t, uint32_t> bodies;  // position -> length
  // Starts one entry past the root, which has no object body. The map orders the bodies by
  // position, as their order in the file need not be that of the handles.
  for (uint32_t off = kRootHandle.value() + kEntrySize; off < table.size(); off += kEntrySize) {
    SCOPED_TRACE(off);
    const uint8_t* e = t + off;
    EXPECT_EQ(EState(e), kLiveHandles.count(off) ? kStateLive : 0);
    EXPECT_EQ(EHome(e), StoreId{2});
    EXPECT_EQ(ENext(e), MakeRef(StoreId{2}, Handle{off}));
    ASSERT_TRUE(InFile(EWhere(e)));
    const uint8_t* b = image.data() + EWhere(e) - 1;
    EXPECT_EQ(OSize(b) - b[hdr::kPad], ELength(e));
    EXPECT_EQ(OFlags(b), kFlagInUse);
    EXPECT_EQ(OLink(b), 0u);
    bodies[EWhere(e) - 1] = ELength(e);
  }
  // Each body must begin where the one before it ends, rounded up to four. The bodies come to 1288
  // bytes that way, and 128 + 1288 = 1416 = 0x588, where the table starts, so a gap, an overlap or
  // a shared body would show.
  uint32_t next = fh::kSize;
  for (const auto& [pos, length] : bodies) {
    EXPECT_EQ(pos, next);
    next = pos + RoundUp4(length);
  }
  EXPECT_EQ(next, 0x588u);
}

TEST_F(TemplateStoreTest, TemplateDocumentOpensWithEveryFixedReference) {
  ASSERT_EQ(OpenPrefs(), kPrefs);
  // Opens the copy held in the preferences object, not a freshly built one, so the test follows
  // the bytes the program would use for a new document.
  ASSERT_EQ(test::OpenDocumentBytes(dir_, test::Elements(Zero(pref_ref::kTemplateDocument))),
            MakeRef(StoreId{2}, kRootHandle));
  auto d = [](Handle h) { return MakeRef(StoreId{2}, h); };

  struct Shape {
    uint32_t handle, cls, length;
  };
  // Lengths are the fixed part plus the elements. The text at 0x1B0 has 18 characters, 24 + 36 =
  // 60; the list at 0x2A0 has three references, 24 + 12 = 36; five column widths give 28 + 10 =
  // 38.
  const Shape shapes[] = {
      {0x190, kClassSizeTableClass, 208},
      {0x1A0, RefList::kClass, 32},
      {0x1B0, kClassText, 60},
      {0x1C0, ChargeChoice::kClass, 46},
      {0x1D0, kClassText, 36},
      {0x1E0, Receipt::kClass, 80},
      {0x1F0, PlainRefList::kClass, 24},
      {0x200, PlainRefList::kClass, 24},
      {0x210, ColumnWidths::kClass, 38},
      {0x220, DocumentMain::kClass, 80},
      {0x230, EditContext::kClass, 44},
      {0x240, ReceiptList::kClass, 28},
      {0x250, kClassText, 24},
      {0x260, SelectionBytes::kClass, 24},
      {0x270, kClassText, 40},
      {0x280, WindowRecord::kMainClass, 56},
      {0x290, kClassText, 36},
      {0x2A0, RefList::kClass, 36},
      {0x2B0, RefList::kClass, 24},
      {0x2C0, PaidToList::kClass, 24},
      {0x2D0, kClassText, 38},
      {0x2E0, ChargeChoice::kClass, 54},
      {0x2F0, ColumnWidths::kClass, 38},
      {0x300, BalanceSheet::kClass, 56},
      {0x310, BalanceSheet::kClass, 56},
      {0x320, BalancePair::kClass, 36},
      {0x330, ColumnWidths::kClass, 36},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.handle);
    const uint8_t* obj = ObjResolve(d(Handle{s.handle}));
    EXPECT_EQ(OClass(obj), s.cls);
    EXPECT_EQ(OFixed(obj), LedgerClasses().Fixed(s.cls));
    EXPECT_EQ(OElement(obj), LedgerClasses().Element(s.cls));
    EXPECT_EQ(ObjLength(d(Handle{s.handle})), s.length);
    EXPECT_EQ(EState(EntryOf(d(Handle{s.handle}))), kLiveHandles.count(s.handle) ? kStateLive : 0);
  }
  EXPECT_EQ(Content(d(doc_ref::kClassSizes)), Content(LedgerClasses().SizeTableBody()));

  const std::pair<Handle, std::u16string> texts[] = {
      {doc_ref::kCompactedText, u"COMPACTED RECEIPTS"},
      {doc_ref::kCustomChoice, u"Custom..."},
      {doc_ref::kCustomText, u"Custom"},
      {doc_ref::kEmptyText, u""},
      {doc_ref::kItemizedText, u"Itemized"},
      {doc_ref::kNobody, u"nobody"},
      {doc_ref::kPayUpText, u"PAY UP!"},
      {doc_ref::kSplitEqually, u"Split Equally"},
  };
  for (const auto& [handle, text] : texts) EXPECT_EQ(ReadText(d(handle)), text) << handle.value();
  for (Handle choice : {doc_ref::kCustomChoice, doc_ref::kSplitEqually})
    EXPECT_FALSE(ChargeChoice::Shares::Get(d(choice)));
  // The references are compared as raw elements, so their order counts as well as their presence.
  EXPECT_EQ(test::Elements(d(doc_ref::kChargeChoices)),
            test::RefBytes({d(doc_ref::kCustomChoice), d(doc_ref::kSplitEqually)}));
  EXPECT_EQ(
      test::Elements(d(doc_ref::kOwnedByChoices)),
      test::RefBytes({d(doc_ref::kCustomChoice), d(doc_ref::kNobody), d(doc_ref::kSplitEqually)}));

  const ObjRef receipt = d(doc_ref::kNewReceipt);
  EXPECT_EQ(ReceiptItem::ChargeTo::Get(receipt, 0), d(doc_ref::kSplitEqually));
  EXPECT_EQ(ReceiptItem::OwnedBy::Get(receipt, 0), d(doc_ref::kNobody));
  // The new receipt already has one item, which starts at offset 48. Its two references, to the
  // charge choice and the owner, take bytes 68 to 75 and are the only nonzero part.
  EXPECT_TRUE(OthersZero(receipt, {{48 + 20, 8}})) << "total, date, payer, tax all zero";

  const std::pair<Handle, std::vector<uint16_t>> widths[] = {
      {doc_ref::kItemWidths, {98, 75, 59, 150, 98}},
      {doc_ref::kSummaryWidths, {70, 170, 75, 98, 98}},
      {doc_ref::kWhoOwnsWidths, {150, 75, 98, 70}},
  };
  for (const auto& [handle, columns] : widths) {
    std::vector<uint16_t> stored;
    for (uint32_t i = 0; i < ElementCount(d(handle), 2); ++i)
      stored.push_back(ColumnWidths::Width::Get(d(handle), i));
    EXPECT_EQ(stored, columns) << handle.value();
    EXPECT_EQ(ColumnWidths::SortColumn::Get(d(handle)), 0);
  }

  const ObjRef main = d(doc_ref::kMain);
  // Two rectangles in points, both a full Letter page: 612 by 792 at 72 to the inch is 8.5 by 11
  // inches. The margins below are in points too, so 72 is one inch.
  const float area[] = {0, 0, 612, 792, 0, 0, 612, 792};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(DocumentMain::PageArea::Get(main, i), area[i]);
  const float margins[] = {72, 72, 72, 82};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(DocumentMain::Margins::Get(main, i), margins[i]);
  // Eight floats from offset 28 and four from 64 take 32 and 16 bytes. The bytes between them, 60
  // to 63, stay outside the ranges and so must be zero.
  EXPECT_TRUE(OthersZero(main, {{28, 32}, {64, 16}})) << "not modified, portrait, paper code 0";

  const ObjRef context = d(doc_ref::kEditContext);
  EXPECT_EQ(EditContext::ItemSelection::Get(context), d(doc_ref::kItemSelection));
  EXPECT_EQ(EditContext::FocusField::Get(context), 2);
  EXPECT_EQ(EditContext::FocusWindow::Get(context), 1);
  EXPECT_TRUE(OthersZero(context, {{32, 4}, {41, 2}}));
  EXPECT_TRUE(OthersZero(d(doc_ref::kReceipts), {})) << "sort key Date, no receipts";

  const ObjRef window = d(doc_ref::kMainWindow);
  const uint16_t rect[] = {0, 0, 551, 446};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(WindowRecord::Rect::Get(window, i), rect[i]);
  EXPECT_EQ(WindowRecord::Position::Get(window, 0), -1);
  EXPECT_EQ(WindowRecord::Position::Get(window, 1), -1);
  const uint8_t* w = ObjResolve(window);
  // These values are read by raw offset, so the test pins their place in the file as well as their
  // contents. They lie inside the range from 28 to 53 that the zero check below excuses.
  EXPECT_EQ(std::vector<uint16_t>({Load16(w + 36), Load16(w + 38), Load16(w + 40)}),
            std::vector<uint16_t>({8, 128, 8}));
  EXPECT_EQ(w[42], 2);
  EXPECT_EQ(w[43], 6);
  EXPECT_EQ(WindowRecord::ItemWidths::Get(window), d(doc_ref::kItemWidths));
  EXPECT_EQ(WindowRecord::SummaryWidths::Get(window), d(doc_ref::kSummaryWidths));
  EXPECT_EQ(WindowRecord::PaneHeight::Get(window), 87);
  EXPECT_TRUE(OthersZero(window, {{28, 26}}));

  for (Handle sheet : {doc_ref::kDisplayBalances, doc_ref::kWorkingBalances}) {
    // LinesEnd is an offset from the start of the object, so a sheet without lines holds the size
    // of its fixed part and not zero.
    EXPECT_EQ(BalanceSheet::LinesEnd::Get(d(sheet)), BalanceSheet::kFixed) << sheet.value();
    EXPECT_TRUE(OthersZero(d(sheet), {{44, 4}})) << sheet.value();
  }
  const ObjRef pair = d(doc_ref::kBalances);
  EXPECT_FALSE(BalancePair::OpenReceipt::Get(pair));
  EXPECT_EQ(BalancePair::Display::Get(pair), d(doc_ref::kDisplayBalances));
  EXPECT_EQ(BalancePair::Working::Get(pair), d(doc_ref::kWorkingBalances));
  for (Handle list : {doc_ref::kInactiveChoices, doc_ref::kInactivePersons, doc_ref::kPersons,
                      doc_ref::kPaidToNames, doc_ref::kItemSelection})
    EXPECT_EQ(ObjElementBytes(d(list)), 0u) << list.value();
}

int RunTool(const std::string& command, const std::string& out) {
  // Only the standard output goes to the file, and each run replaces what was there. A tool that
  // does not exit normally yields -1, which cannot be mistaken for an exit status.
  const int status = std::system((std::string(DL_TOOL_PATH) + " " + command + " >" + out).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TemplateDocumentTest, ToolDumpsItAndChecksItClean) {
  test::TempDir dir;
  const std::string path = dir.File("template.DL");
  test::WriteBytes(path, BuildTemplateDocument());
  const std::string out = dir.File("out.txt");
  ASSERT_EQ(RunTool("dump " + path, out), 0);
  const std::vector<uint8_t> dump = test::ReadBytes(out);
  EXPECT_NE(std::string(dump.begin(), dump.end()).find("\"name\":\"Divvyloom Document 2\""),
            std::string::npos);
  // The second run overwrites the dump, so an empty file here means that the check itself printed
  // nothing. Exit status and output are tested separately.
  EXPECT_EQ(RunTool("check " + path, out), 0);
  EXPECT_TRUE(test::ReadBytes(out).empty()) << "no findings";
}

}  // namespace
}  // namespace dl
