// Classes and message sending over a store 0 of class objects and a document naming them: the
// sharing of method tables, the checks a send makes, the lookup under the no-eviction counter,
// the sorted collection, text and byte array methods, the store root methods, live
// registrations, rewrite reports and the generic object operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

#include "ledger/classes.h"
#include "store/char_table.h"
#include "store/class_sizes.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "tests/store/class_fixture.h"

namespace dl {
namespace {

using test::ClassStoreOptions;
using test::Elements;
using test::RefBytes;
using test::StoreImage;

constexpr ObjRef kLiveMap = MakeRef(kPreferencesStore, test::kLiveMapHandle);

// Store id 2 is the one the document gets when it is opened, which OpenDocBytes asserts. Tests can
// therefore write references to its objects, for instance into the live map, before the document
// is open.
ObjRef Doc(Handle h) {
  return MakeRef(StoreId{2}, Handle{h});
}

TEST(ClassSlotsTest, ExactlyTheDescribedClassesShareATable) {
  // This test has no fixture and so no EngineInit; the application methods are reserved here,
  // before slot tables are read and their indices passed to MethodAt.
  ReserveAppMethods(LedgerClasses().AppMethodNames());
  std::map<std::vector<uint32_t>, std::set<uint32_t>> groups;
  for (uint32_t cls = kFirstClass; cls <= kLastClass; cls += kClassStep) {
    const std::vector<uint32_t> slots = LedgerClasses().Slots(cls);
    ASSERT_GE(slots.size(), 3u) << std::hex << cls;
    for (uint32_t m : slots) {
      if (m == kNoMethod) continue;
      EXPECT_NE(MethodAt(m), nullptr) << std::hex << cls;
    }
    const std::vector<uint32_t> parent = LedgerClasses().Slots(LedgerClasses().Parent(cls));
    // Only the lengths are compared. An inherited slot may hold another method than the parent's,
    // so equal entries are not asked for.
    EXPECT_LE(parent.size(), slots.size()) << "a class extends its parent's table";
    groups[slots].insert(cls);
  }
  const std::set<std::set<uint32_t>> shared = {
      {0x1B0, 0x220, 0x2A0, 0x2B0, 0x2C0, 0x2D0, 0x2E0, 0x300, 0x330, 0x350, 0x3A0},
      {0x200, 0x210, 0x290, 0x320},
      {0x310, 0x3E0},
      {0x1F0, 0x390},
  };
  std::set<std::set<uint32_t>> found;
  // Groups of a single class are left out. Using sets of sets makes the comparison independent of
  // the order in which the groups were found.
  for (const auto& [slots, classes] : groups)
    if (classes.size() > 1) found.insert(classes);
  EXPECT_EQ(found, shared);
  // The shared tables hold 11 + 4 + 2 + 2 = 19 classes, so 20 classes have a table of their own,
  // and 20 + 4 gives 24 groups.
  EXPECT_EQ(groups.size(), 24u) << "39 classes, 19 of them in the four shared tables";

  EXPECT_EQ(LedgerClasses().Slots(0x2E0).size(), 3u);
  EXPECT_EQ(LedgerClasses().Slots(0x210).size(), 11u);
  EXPECT_EQ(LedgerClasses().Slots(0x1F0).size(), 7u);
  EXPECT_EQ(LedgerClasses().Slots(0x1A0)[7], kNoMethod) << "the base collection has no compare";
  for (uint32_t cls : {0x1C0u, 0x310u, 0x380u, 0x3E0u}) {
    ASSERT_GE(LedgerClasses().Slots(cls).size(), 16u);
    EXPECT_EQ(LedgerClasses().Slots(cls)[15], LedgerClasses().Slots(0x1C0)[15]);
  }
  const std::vector<uint32_t> store_root = LedgerClasses().Slots(0x2F0);
  for (uint32_t cls : {0x1D0u, 0x240u, 0x270u}) {
    const std::vector<uint32_t> slots = LedgerClasses().Slots(cls);
    // This must come before std::equal, which reads as many entries from slots as store_root has
    // and does no bounds check of its own on the second range.
    ASSERT_GT(slots.size(), store_root.size());
    EXPECT_TRUE(std::equal(store_root.begin(), store_root.end(), slots.begin())) << std::hex << cls;
  }
  // 0x1A8 lies between two classes and 0x410 is outside the range of the loop above; both give an
  // empty table instead of an error.
  EXPECT_TRUE(LedgerClasses().Slots(0x1A8).empty());
  EXPECT_TRUE(LedgerClasses().Slots(0x410).empty());
}

// The usual order in a test is OpenClasses, then a StoreImage filled by hand, then OpenDoc.
// Objects in the document name their class by a handle in store 0, so a send needs that store to
// be open.
class ClassesTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(LedgerClasses()); }
  void TearDown() override { EngineReset(); }

  // A failed ASSERT in a helper like this one returns only from the helper; the calling test goes
  // on and its later checks fail too.
  void OpenClasses(const ClassStoreOptions& options = {}) {
    ASSERT_EQ(test::OpenClassStore(dir_, options), MakeRef(kPreferencesStore, kRootHandle));
  }
  void OpenDoc(StoreImage& image) { OpenDocBytes(image.Build()); }
  void OpenDocBytes(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(test::OpenDocumentBytes(dir_, bytes), Doc(kRootHandle));
  }
  // A new text in the document: a clone of store 0's empty text, set from UTF-8.
  ObjRef NewText(std::string_view utf8) {
    // Handle 0 in the target stands for the document as a whole: the clone gets a handle of its
    // own there, which is the reference returned.
    const ObjRef r = ObjClone(MakeRef(kPreferencesStore, test::kEmptyTextHandle), Doc(Handle{0}));
    ObjSend<uint8_t*>(SlotOffset(10), r, utf8);
    return r;
  }
  std::string TextOf(ObjRef r) { return ObjSend<std::string>(SlotOffset(9), r); }

  test::TempDir dir_;
};

// --- Sending ---

TEST_F(ClassesTest, SendCallsTheClassMethodAndSendAsTheNamedClasses) {
  OpenClasses();
  StoreImage image;
  image.Set(0x1A0, image.AddBody({}, 0x2A0, 2));
  image.Set(0x1B0, image.AddBody(RefBytes({7, 3}), 0x260, 4));
  OpenDoc(image);
  const ObjRef widths = Doc(Handle{0x1A0}), receipts = Doc(Handle{0x1B0});
  // 0x2A0 and 0x2E0 belong to the same shared group, so their entries name one body. The send
  // loads it for 0x2A0, and the check after it looks at 0x2E0 to see that the other members of the
  // ring were updated as well.
  EXPECT_FALSE(IsResident(EWhere(EntryOf(MakeRef(kPreferencesStore, Handle{0x2A0})))));
  uint8_t* self = ObjSend<uint8_t*>(SlotOffset(kSlotRefCleared), widths);
  EXPECT_EQ(self, ObjResolve(widths));
  EXPECT_TRUE(IsResident(EWhere(EntryOf(MakeRef(kPreferencesStore, Handle{0x2E0})))))
      << "the shared class body loaded";

  // 0x260's own compare belongs to the ledger; the generic one is reachable by class.
  const std::vector<uint8_t> key = RefBytes({5});
  const uint8_t* k = key.data();
  EXPECT_THROW(ObjSend<int32_t>(SlotOffset(7), receipts, k, k), StoreError);
  const uint8_t* first = ObjResolve(receipts) + hdr::kBytes;
  // Slot 7 is taken from the table of 0x1C0, not from that of the receiver's class 0x260. Key 5 is
  // compared with the first element, 7, hence -1.
  EXPECT_EQ(ObjSendAs<int32_t>(0x1C0, SlotOffset(7), receipts, k, first), -1);

  // Asking for 1 GiB pushes the receiver out to its file, and the assertion confirms it, as the
  // refusal below would otherwise prove nothing. From here on first points into a body that has
  // left, so the last send passes k twice.
  ObjEvict(1u << 30);
  ASSERT_TRUE(InFile(EWhere(EntryOf(receipts))));
  EXPECT_THROW(ObjSendAs<int32_t>(0x1C0, SlotOffset(7), receipts, k, k), StoreError)
      << "a send to a named class needs a resident receiver";
}

TEST_F(ClassesTest, SendRefusesWhatAFileGetsWrong) {
  ClassStoreOptions options;
  // Slots 0 and 1 stay valid and the store still opens with this table; the bad index is noticed
  // only when slot 2 is sent.
  options.slots[0x2B0] = {0, 1, 0x7FFFFFF0};  // a method index this program does not have
  OpenClasses(options);
  StoreImage image;
  // 0x1A8 falls between two classes and 0x410 comes just after the last one. Handle 0x210 of store
  // 2 is a real object, set below, but it is in the document and not in store 0.
  const uint32_t bad_classes[] = {
      0x1234, 0x1A8, 0x500, 0x410, MakeRef(StoreId{2}, Handle{0x210}).value(), 0};
  // The six objects take handles 0x1A0 to 0x1F0, directly below the ones set by hand from 0x200
  // on.
  for (uint32_t i = 0; i < std::size(bad_classes); ++i)
    image.Set(0x1A0 + 16 * i, image.AddBody({}, bad_classes[i]));
  image.Set(0x200, image.AddBody({}, 0x2A0, 2));
  image.Set(0x210, image.AddBody({}, 0x1A0, 4));
  image.Set(0x220, image.AddBody({}, 0x2B0, 16));
  // This entry is in use but has no body, unlike 0x300 below, which is never set and so stays
  // free.
  image.Set(0x230, 0);
  OpenDoc(image);
  for (uint32_t i = 0; i < std::size(bad_classes); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(1), Doc(Handle(0x1A0 + 16 * i))), StoreError);
  }
  const ObjRef minimal = Doc(Handle{0x200}), collection = Doc(Handle{0x210}),
               hostile = Doc(Handle{0x220});
  // The table of 0x2A0 has three slots, 0 to 2, so slot 3 is the first one past its end.
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(3), minimal), StoreError) << "past the slots";
  EXPECT_THROW(ObjSend<uint8_t*>(MessageOffset{0x19}, minimal), StoreError) << "not a slot offset";
  EXPECT_THROW(ObjSend<uint8_t*>(MessageOffset{0x10}, minimal), StoreError) << "below slot 0";
  EXPECT_THROW(ObjSend<int32_t>(SlotOffset(1), minimal), StoreError) << "another result type";
  EXPECT_THROW(ObjSend<void>(SlotOffset(0), minimal, 1), StoreError) << "another argument type";
  EXPECT_THROW(ObjSend<void>(SlotOffset(7), collection), StoreError) << "an empty slot";
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(2), hostile), StoreError) << "an unknown method";
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(1), Doc(Handle{0x230})), StoreError) << "no body";
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(1), Doc(Handle{0x300})), StoreError) << "a free handle";
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(1), Doc(Handle{0x10000})), StoreError)
      << "past the table";
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(1), MakeRef(StoreId{8}, Handle{0x1A0})), StoreError)
      << "no store";
  // This is the slot 0 send refused above, now with a uint32_t instead of a plain int. Argument
  // types have to match the method's exactly; a send does not convert them.
  ObjSend<void>(SlotOffset(kSlotChanged), minimal, uint32_t{1});
}

TEST_F(ClassesTest, WithoutClassObjectsSendsAreRefusedAndNothingIsRegistered) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody({}, 0x2A0, 2));
  OpenDoc(image);
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(1), Doc(Handle{0x1A0})), StoreError);
  // The send to this object has just thrown, yet withdrawing it must return quietly: without store
  // 0 there is no LiveObjectMap in which it could be registered.
  ObjWithdrawLive(Doc(Handle{0x1A0}));
}

TEST_F(ClassesTest, ClassLookupUnderTheNoEvictionCounterNeverEvicts) {
  // Replaces the engine from SetUp, before any store is open, by one with a 64 KiB heap that the
  // loop below can fill.
  EngineInit(LedgerClasses(), 64 * 1024);
  OpenClasses();
  StoreImage image;
  image.Set(0x1A0, image.AddBody({}, 0x2A0, 2));
  image.Set(0x1B0, image.AddBody({1, 2}, kClassByteArray, 1));
  image.Set(0x1C0, image.AddBody({}, 0x1A0, 4));
  OpenDoc(image);
  const ObjRef minimal = Doc(Handle{0x1A0}), bytes = Doc(Handle{0x1B0}),
               collection = Doc(Handle{0x1C0});
  // The receivers are loaded while eviction is still allowed. Later they must all be resident
  // still, which shows that no lookup pushed them out.
  for (ObjRef r : {minimal, bytes, collection}) ObjResolve(r);
  ++Eng().no_evict;

  // Room in the heap: the class object is loaded by first fit.
  ObjSend<uint8_t*>(SlotOffset(1), minimal);
  EXPECT_TRUE(IsResident(EWhere(EntryOf(MakeRef(kPreferencesStore, Handle{0x2A0})))));

  // No room: the method entry is read from the file and nothing resident has to leave.
  for (uint32_t size : {4096u, 256u, 16u}) {
    while (ObjAllocQuiet(size)) Eng().heap->UnpinLast();
  }
  EXPECT_EQ(ObjSend<uint8_t*>(SlotOffset(1), bytes), HeapAt(EWhere(EntryOf(bytes))));
  // The checks on a table entry have to be the same whether it comes from the heap or from the
  // file, so an empty slot and a slot past the end are both tried here as well.
  const std::vector<uint8_t> key = RefBytes({1});
  EXPECT_THROW(ObjSend<int32_t>(SlotOffset(7), collection, key.data(), key.data()), StoreError)
      << "an empty slot read from the file";
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(40), bytes), StoreError) << "past the slots";
  // Both class objects were used but are still in the file, so their bodies were not loaded for
  // the lookup.
  EXPECT_TRUE(InFile(EWhere(EntryOf(MakeRef(kPreferencesStore, Handle{kClassByteArray})))));
  EXPECT_TRUE(InFile(EWhere(EntryOf(MakeRef(kPreferencesStore, Handle{0x1A0})))));
  for (ObjRef r : {minimal, bytes, collection}) EXPECT_TRUE(IsResident(EWhere(EntryOf(r))));
  --Eng().no_evict;
}

// --- Sorted collections ---

using Pair = std::pair<uint32_t, uint32_t>;

std::vector<uint8_t> PairBytes(const std::vector<Pair>& pairs) {
  std::vector<test::Word> words;
  for (const Pair& p : pairs) {
    words.push_back(p.first);
    words.push_back(p.second);
  }
  return RefBytes(words);
}

// Takes the elements apart as {first word, second word}, the layout PairBytes writes and the
// LiveObjectMap uses. It works on a copy of the elements; a remainder shorter than 8 bytes is
// ignored.
std::vector<Pair> Pairs(ObjRef r) {
  const std::vector<uint8_t> e = Elements(r);
  std::vector<Pair> out;
  for (size_t i = 0; i + 8 <= e.size(); i += 8) out.emplace_back(Load32(&e[i]), Load32(&e[i + 4]));
  return out;
}

std::vector<uint32_t> Words(ObjRef r) {
  const std::vector<uint8_t> e = Elements(r);
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 4 <= e.size(); i += 4) out.push_back(Load32(&e[i]));
  return out;
}

// Positions are byte offsets from the start of the body, header included, and not indices. With
// the 24-byte header, At(1, 8) is 32.
uint32_t At(uint32_t index, uint32_t element) {
  return hdr::kBytes + index * element;
}

TEST_F(ClassesTest, SortedInsertionsPlaceEqualKeysAsDescribed) {
  OpenClasses();
  StoreImage image;  // 0x1E0: 8-byte elements ordered by their first word
  image.Set(0x1A0, image.AddBody(PairBytes({{1, 10}, {5, 20}, {5, 30}, {9, 40}}), 0x1E0, 8));
  OpenDoc(image);
  const ObjRef c = Doc(Handle{0x1A0});
  auto insert = [&](uint32_t slot, Pair p) {
    const std::vector<uint8_t> source = PairBytes({p});
    const uint8_t* s = source.data();
    ObjSend<uint8_t*>(SlotOffset(slot), c, s);
  };
  insert(5, {5, 50});
  EXPECT_EQ(Pairs(c), (std::vector<Pair>{{1, 10}, {5, 20}, {5, 30}, {5, 50}, {9, 40}}))
      << "after every equal element";
  insert(6, {5, 60});
  EXPECT_EQ(Pairs(c), (std::vector<Pair>{{1, 10}, {5, 60}, {5, 30}, {5, 50}, {9, 40}}))
      << "the first equal element is overwritten";
  // Slot 4 adds an element only if its key is not there yet: {5, 70} changes nothing, while {7,
  // 70} goes between 5 and 9.
  insert(4, {5, 70});
  insert(4, {7, 70});
  EXPECT_EQ(Pairs(c), (std::vector<Pair>{{1, 10}, {5, 60}, {5, 30}, {5, 50}, {7, 70}, {9, 40}}));

  struct Case {
    uint32_t key;
    // The mode byte works both ways: it says which equal element to look for on the way in, and is
    // overwritten with 1 for found or 0 for not found.
    uint8_t mode;
    uint32_t position;
    uint8_t found;
  };
  // The keys are now 1, 5, 5, 5, 7, 9, so key 5 covers indices 1 to 3. A key that is missing gives
  // the position where it would go: 6 gives index 4, before the 7, and 10 gives index 6, just
  // after the last element.
  const Case cases[] = {
      {5, kSearchFirstEqual, At(1, 8), 1},  {5, kSearchLastEqual, At(3, 8), 1},
      {6, kSearchFirstEqual, At(4, 8), 0},  {0, kSearchLastEqual, At(0, 8), 0},
      {10, kSearchFirstEqual, At(6, 8), 0}, {9, kSearchLastEqual, At(5, 8), 1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.key);
    const std::vector<uint8_t> key = RefBytes({t.key});
    uint8_t mode = t.mode;
    EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(11), c, key.data(), &mode), t.position);
    EXPECT_EQ(mode, t.found);
  }
  // Slot 10 gives the first equal element, or 0 if there is none. 0 cannot be mistaken for a
  // position, because element positions start after the header.
  for (const auto& [key, position] : std::vector<Pair>{{5, At(1, 8)}, {9, At(5, 8)}, {6, 0}}) {
    const std::vector<uint8_t> k = RefBytes({key});
    EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(10), c, k.data()), position) << key;
  }
  // Slot 9 compares whole elements and not just the key: {5, 60} at index 1 has the same key but
  // is passed over for {5, 30} at index 2.
  const std::vector<uint8_t> same = PairBytes({{5, 30}});
  EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(9), c, same.data()), At(2, 8)) << "all bytes equal";
}

TEST_F(ClassesTest, SearchingAnEmptyCollectionGivesTheFirstPositionNotFound) {
  OpenClasses();
  StoreImage image;
  image.Set(0x1A0, image.AddBody({}, 0x1E0, 8));
  OpenDoc(image);
  const ObjRef c = Doc(Handle{0x1A0});
  const std::vector<uint8_t> key = PairBytes({{3, 4}});
  uint8_t mode = kSearchLastEqual;
  // Slot 11 answers with the insertion position even here, so only the mode byte tells that
  // nothing was found; slot 10 below returns 0 for the same key.
  EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(11), c, key.data(), &mode), uint32_t{hdr::kBytes});
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(10), c, key.data()), 0u);
  ObjSend<uint8_t*>(SlotOffset(5), c, key.data());
  EXPECT_EQ(Pairs(c), (std::vector<Pair>{{3, 4}}));
}

TEST_F(ClassesTest, PositionalOperationsCheckTheirPositions) {
  OpenClasses();
  StoreImage image;  // 0x1C0 with 4-byte elements: unsigned compare and slots 14, 15
  image.Set(0x1A0, image.AddBody(RefBytes({10, 20, 30}), 0x1C0, 4));
  OpenDoc(image);
  const ObjRef c = Doc(Handle{0x1A0});
  auto insert_at = [&](uint32_t value, uint32_t position) {
    const std::vector<uint8_t> v = RefBytes({value});
    ObjSend<uint8_t*>(SlotOffset(3), c, v.data(), position);
  };
  // The source may lie in the collection itself: it is copied before the collection grows.
  const uint8_t* second = ObjResolve(c) + At(1, 4);
  // Position 0 means the front, so the 20 is put before the 10. Insertion by position does not
  // keep the elements in order.
  ObjSend<uint8_t*>(SlotOffset(3), c, second, uint32_t{0});
  insert_at(40, kInsertAtEnd);
  insert_at(15, At(2, 4));
  EXPECT_EQ(Words(c), (std::vector<uint32_t>{20, 10, 15, 20, 30, 40}));
  // The first position falls in the middle of an element and the second lies one element beyond
  // the end of the six. The removal after them is refused at the end position itself, where there
  // is no element to take out.
  EXPECT_THROW(insert_at(1, At(1, 4) + 2), StoreError);
  EXPECT_THROW(insert_at(1, At(7, 4)), StoreError);
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(12), c, At(6, 4)), StoreError);
  // Removing the 20 at the front leaves the elements in ascending order, so the searches and
  // ordered insertions below start from a sorted collection.
  ObjSend<uint8_t*>(SlotOffset(12), c, At(0, 4));
  EXPECT_EQ(Words(c), (std::vector<uint32_t>{10, 15, 20, 30, 40}));

  EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(15), c, uint32_t{40}), At(4, 4));
  EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(15), c, uint32_t{99}), 0u);
  const std::vector<uint8_t> twenty = RefBytes({20}), twenty_five = RefBytes({25});
  // 20 is already there, so its element is overwritten, the count stays the same and kReplaced
  // comes back instead of a position. 25 is new and goes in at index 3, between 20 and 30.
  EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(14), c, twenty.data()), kReplaced);
  EXPECT_EQ(ObjSend<uint32_t>(SlotOffset(14), c, twenty_five.data()), At(3, 4));
  EXPECT_EQ(Words(c), (std::vector<uint32_t>{10, 15, 20, 25, 30, 40}));
}

TEST_F(ClassesTest, SortOrdersByTheClassCompare) {
  OpenClasses();
  std::mt19937 rng(7);
  // With 200 values below 50 there are bound to be duplicates, and the fixed seed gives the same
  // input on each run. Equal elements are identical words, so the result does not depend on how
  // the sort orders them.
  std::vector<uint32_t> values(200);
  for (uint32_t& v : values) v = rng() % 50;
  StoreImage image;
  image.Set(0x1A0, image.AddBody(RefBytes({values.begin(), values.end()}), 0x3D0, 4));
  OpenDoc(image);
  ObjSend<void>(SlotOffset(13), Doc(Handle{0x1A0}));
  std::sort(values.begin(), values.end());
  EXPECT_EQ(Words(Doc(Handle{0x1A0})), values);
}

// --- Texts, byte arrays and the character table ---

TEST_F(ClassesTest, NewTextsAreClonesOfTheEmptyText) {
  OpenClasses();
  StoreImage image;
  OpenDoc(image);
  const ObjRef t = NewText("Zoë pays €5");
  EXPECT_EQ(TextOf(t), "Zoë pays €5");
  // The length counts 2-byte characters: 11 of them make 22 bytes, although the UTF-8 source takes
  // 14 bytes for the same text.
  EXPECT_EQ(ObjElementBytes(t), 2u * 11);
  EXPECT_EQ(OClass(ObjResolve(t)), kClassText);
  // Setting the clone must leave the empty text in store 0 as it was, since later clones start
  // from it.
  EXPECT_EQ(ObjElementBytes(MakeRef(kPreferencesStore, test::kEmptyTextHandle)), 0u);
}

TEST_F(ClassesTest, FormatsAndParsesNumbers) {
  OpenClasses();
  StoreImage image;
  OpenDoc(image);
  const ObjRef t = NewText("");
  // The number of decimals is an upper limit: trailing zeros go, and the point with them if
  // nothing follows it, so 3.0 with two decimals is "3". A zero before the point is dropped too.
  const struct {
    float value;
    int32_t decimals;
    const char* text;
  } cases[] = {{0.5f, 1, ".5"}, {2.50f, 2, "2.5"}, {3.0f, 2, "3"}, {-12.0f, 0, "-12"}};
  for (const auto& c : cases) {
    ObjSend<uint8_t*>(SlotOffset(5), t, c.value, c.decimals);
    EXPECT_EQ(TextOf(t), c.text) << c.value;
  }
  ObjSend<uint8_t*>(SlotOffset(10), t, std::string_view("-12.5x"));
  // Parsing stops at the x; the one character left over is what rest counts.
  const ParsedNumber n = ObjSend<ParsedNumber>(SlotOffset(8), t);
  EXPECT_EQ(n.value, -12.5L);
  EXPECT_EQ(n.rest, 1u);
}

TEST_F(ClassesTest, FindWorksInByteOffsetsAndPreparesThePattern) {
  OpenClasses();
  StoreImage image;
  OpenDoc(image);
  const ObjRef pattern = NewText("aRt");
  struct Case {
    const char* text;
    bool forward, ignore_case, whole_word;
    uint32_t from;
    bool found;
    uint32_t position;
  };
  // Characters are 2 bytes wide and the first is at 24, so index i is at 24 + 2 * i. In "party
  // art." the whole-word search passes over index 1 and finds index 6, as the full stop ends the
  // word. A failed forward search leaves the end position and a failed backward one 22, but a
  // backward search started at 0 leaves 0.
  const Case cases[] = {
      {"party", true, true, true, 24, false, 24 + 2 * 5},  // not found: the end
      {"party", true, true, false, 24, true, 24 + 2 * 1},
      {"party art.", true, true, true, 24, true, 24 + 2 * 6},
      {"the art", true, true, true, 0, true, 24 + 2 * 4},
      {"art party", false, true, true, 24 + 2 * 9, true, 24},
      {"party", false, true, true, 24 + 2 * 4, false, 24 - 2},  // one before the first
      {"party", false, true, false, 0, false, 0},
  };
  // Declared outside the loop, so that the calls after the first get a pattern already marked as
  // prepared and must still find it.
  bool prepared = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ObjRef t = NewText(c.text);
    // Passed by pointer: it holds the start of the search before the call and the result after it,
    // so each case needs a fresh copy.
    uint32_t position = c.from;
    EXPECT_EQ(ObjSend<bool>(SlotOffset(7), t, pattern, c.forward, &position, c.ignore_case,
                            c.whole_word, &prepared),
              c.found);
    EXPECT_EQ(position, c.position);
    EXPECT_TRUE(prepared);
  }
  EXPECT_EQ(TextOf(pattern), "ART") << "prepared in the pattern object";
  // A separate flag is needed because prepared is already true from the loop and describes the
  // other pattern.
  bool fresh = false;
  uint32_t position = 24;
  const ObjRef exact = NewText("art");
  EXPECT_FALSE(
      ObjSend<bool>(SlotOffset(7), NewText("party"), exact, true, &position, false, true, &fresh));
  EXPECT_EQ(TextOf(exact), "art") << "not ignoring case leaves the pattern";
}

TEST_F(ClassesTest, TextsCompareAndConvertThroughByteArrays) {
  SetCollationLocale("en_US");
  OpenClasses();
  StoreImage image;
  image.Set(0x1A0, image.AddBody({'G', 'r', 0xC3, 0xBC, 'n'}, kClassByteArray, 1));
  OpenDoc(image);
  const ObjRef apple = NewText("apple"), banana = NewText("Banana"), upper = NewText("APPLE");
  // The order is that of the language and not of the character codes, by which 'B' (0x42) would
  // come before 'a' (0x61). Upper and lower case count as equal, hence 0 for "apple" and "APPLE".
  EXPECT_EQ(ObjSend<int32_t>(SlotOffset(6), apple, banana), -1);
  EXPECT_EQ(ObjSend<int32_t>(SlotOffset(6), banana, apple), 1);
  EXPECT_EQ(ObjSend<int32_t>(SlotOffset(6), apple, upper), 0);
  EXPECT_THROW(ObjSend<int32_t>(SlotOffset(6), apple, Doc(Handle{0x300})), StoreError);

  const ObjRef bytes = Doc(Handle{0x1A0});
  const ObjRef t = NewText("");
  ObjSend<uint8_t*>(SlotOffset(3), t, bytes);
  EXPECT_EQ(TextOf(t), "Grün");
  // The opposite direction: the text is written to the byte array as UTF-8 and replaces what was
  // there. The five bytes of the old word give way to four, three for the euro sign and one for
  // the digit.
  ObjSend<void>(SlotOffset(4), NewText("€5"), bytes);
  const std::string euro = "€5";
  EXPECT_EQ(Elements(bytes), std::vector<uint8_t>(euro.begin(), euro.end()));
  SetCollationLocale("");
}

TEST_F(ClassesTest, ByteArraysAppend) {
  OpenClasses();
  StoreImage image;
  image.Set(0x1A0, image.AddBody({1}, kClassByteArray, 1));
  image.Set(0x1B0, image.AddBody({3, 'a', 'b', 'c', 9}, kClassByteArray, 1));
  OpenDoc(image);
  const ObjRef b = Doc(Handle{0x1A0}), other = Doc(Handle{0x1B0});
  ObjSend<uint8_t*>(SlotOffset(3), b, uint8_t{2});
  ObjSend<uint8_t*>(SlotOffset(5), b, "xy");
  ObjSend<uint8_t*>(SlotOffset(4), b, other);
  // Slot 6 appends a string with a length byte in front, found at the given position in the other
  // array. The 3 there selects 'a', 'b', 'c'; neither the length byte nor the 9 after them is
  // copied.
  ObjSend<uint8_t*>(SlotOffset(6), b, other, uint32_t{hdr::kBytes});
  EXPECT_EQ(Elements(b),
            (std::vector<uint8_t>{1, 2, 'x', 'y', 3, 'a', 'b', 'c', 9, 'a', 'b', 'c'}));
  // At offset 4 the byte 9 is read as a length that runs past the end, offset 5 is the end itself,
  // where there is no length byte, and the largest position would wrap around if anything were
  // added to it.
  for (uint32_t at : {hdr::kBytes + 4, hdr::kBytes + 5, 0xFFFFFFFFu}) {
    EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(6), b, other, at), StoreError) << at;
  }
  const ObjRef t = NewText("x");
  EXPECT_THROW(ObjSendAs<uint8_t*>(kClassByteArray, SlotOffset(3), t, uint8_t{1}), StoreError)
      << "a text has 2-byte elements";
}

TEST_F(ClassesTest, CharacterTableLooksCodesUp) {
  OpenClasses();
  StoreImage image;
  image.Set(0x1A0, image.AddBody(CharTableElementBytes(), 0x3B0, kCharElementBytes));
  OpenDoc(image);
  for (uint16_t code : {uint16_t{'a'}, uint16_t{','}, uint16_t{0xE9}, uint16_t{0xE000}}) {
    SCOPED_TRACE(code);
    const uint8_t* e = ObjSend<const uint8_t*>(SlotOffset(3), Doc(Handle{0x1A0}), code);
    const CharEntry* expected = LookupChar(code);
    // A code missing from one table has to be missing from the other. Checking this first also
    // keeps the reads below from going through a null pointer.
    ASSERT_EQ(e == nullptr, expected == nullptr);
    if (!e) continue;
    EXPECT_EQ(Load16(e), code);
    EXPECT_EQ(Load16(e + 2), expected->upper);
    EXPECT_EQ(e[7], expected->cls);
  }
}

// --- Store roots, live registrations and rewrite reports ---

TEST_F(ClassesTest, StoreRootMethodsWriteAdviseAndClose) {
  for (uint8_t saved_once : {0, 1}) {
    SCOPED_TRACE(int{saved_once});
    // Each round closes its document and needs stores of its own, so it starts from a new engine.
    EngineInit(LedgerClasses());
    const ObjRef root = Doc(Handle{0x220});
    ClassStoreOptions options;
    options.live = {{root, 77}};
    OpenClasses(options);
    StoreImage image;
    const uint32_t pos = image.AddBody({0, 0, 0, 0}, 0x2F0, 0);
    image.Set(0x220, pos);
    std::vector<uint8_t> file = image.Build();
    // Moves the end of the fixed part to 28, the 24-byte header plus the four bytes given to
    // AddBody, so that those bytes count as fields of the object and not as elements.
    Store16(file.data() + pos + hdr::kFixed, 28);
    file[Load32(file.data() + fh::kTablePosition) + tbl::kSavedOnce] = saved_once;
    OpenDocBytes(file);

    ObjSend<void>(SlotOffset(5), root, uint8_t{9});
    EXPECT_EQ(ObjResolve(root)[hdr::kBytes], 9);
    EXPECT_FALSE(ObjSend<bool>(SlotOffset(4), root));
    // This closes the store that root is in, so root must not be resolved afterwards. The checks
    // that follow look only at the store table, the map in store 0 and the file.
    ObjSend<void>(SlotOffset(3), root);
    EXPECT_EQ(TableOfStore(StoreId{2}), nullptr);
    EXPECT_EQ(ObjElementBytes(kLiveMap), 0u) << "the root's own registration is withdrawn";
    EXPECT_EQ(FileExists(dir_.File("doc.DL")), saved_once == 1) << "a never saved store goes";
  }
}

TEST_F(ClassesTest, WithdrawingSendsTheChangeHookAndDropsTheRegistration) {
  ClassStoreOptions options;
  options.live = {
      {Doc(Handle{0x1A0}), 0x1111}, {Doc(Handle{0x1B0}), 0x2222}, {Doc(Handle{0x1C0}), 0x3333}};
  options.slots[0x330] = {kNoMethod, 1, 1};  // its change hook is refused
  OpenClasses(options);
  StoreImage image;
  image.Set(0x1A0, image.AddBody({}, 0x2A0, 2));
  image.Set(0x1B0, image.AddBody({}, 0x2A0, 2));
  image.SetState(0x1B0, kStateLive);
  image.Set(0x1C0, image.AddBody({}, 0x330, 32));
  image.Set(0x1D0, image.AddBody({}, 0x2A0, 2));
  OpenDoc(image);

  // 0x1A0 is registered but has no live bit; a direct withdrawal goes by the map and not by the
  // bit. Deleting 0x1B0 further down depends on the bit, which is why only that entry has it.
  ObjWithdrawLive(Doc(Handle{0x1A0}));
  EXPECT_EQ(Pairs(kLiveMap), (std::vector<Pair>{{Doc(Handle{0x1B0}).value(), 0x2222},
                                                {Doc(Handle{0x1C0}).value(), 0x3333}}));
  ObjWithdrawLive(Doc(Handle{0x1D0}));
  EXPECT_EQ(Pairs(kLiveMap).size(), 2u) << "not registered: nothing sent, nothing removed";
  EXPECT_THROW(ObjWithdrawLive(Doc(Handle{0x1C0})), StoreError) << "slot 0 is sent";
  EXPECT_EQ(Pairs(kLiveMap).size(), 2u) << "removed only after the hook ran";
  ObjDelete(Doc(Handle{0x1B0}));
  EXPECT_EQ(Pairs(kLiveMap), (std::vector<Pair>{{Doc(Handle{0x1C0}).value(), 0x3333}}))
      << "deleting a handle with the live bit withdraws it";
}

TEST_F(ClassesTest, ClosingWithdrawsTheRegistrationsOfEntriesWithTheLiveBit) {
  ClassStoreOptions options;
  options.live = {{Doc(Handle{0x1A0}), 0x1111},
                  {Doc(Handle{0x1B0}), 0x2222},
                  {Doc(Handle{0x1C0}), 0x3333},
                  {MakeRef(StoreId{4}, Handle{0x1A0}), 0x4444}};
  OpenClasses(options);
  StoreImage image;
  for (uint32_t h : {0x1A0, 0x1B0, 0x1C0, 0x1D0}) image.Set(h, image.AddBody({}, 0x2A0, 2));
  // Bits and registrations differ on purpose: 0x1B0 is registered without the bit and so stays in
  // the map, while 0x1D0 has the bit without a registration, which closing has to put up with.
  for (uint32_t h : {0x1A0, 0x1C0, 0x1D0}) image.SetState(h, kStateLive);
  OpenDoc(image);
  StoreClose(Doc(kRootHandle), kCloseStoreFile, nullptr);
  EXPECT_EQ(Pairs(kLiveMap),
            (std::vector<Pair>{{Doc(Handle{0x1B0}).value(), 0x2222},
                               {MakeRef(StoreId{4}, Handle{0x1A0}).value(), 0x4444}}))
      << "an entry without the bit and another store's object stay registered";
}

// A change hook that registers Doc(Handle{0x1C0}) when Doc(Handle{0x1A0})'s registration (address
// 0x1111) is withdrawn; any other call does nothing, as slot 0 does by default.
void RegisterAnother(uint8_t*, ObjRef ref, uint32_t address) {
  if (ref != Doc(Handle{0x1A0}) || address != 0x1111) return;
  uint8_t element[8];
  StoreRef(element, Doc(Handle{0x1C0}));
  Store32(element + 4, 0x5555);
  // Argument types must match exactly, and the array itself would be passed as a uint8_t*. The
  // copy gives the const uint8_t* that the insertion method takes.
  const uint8_t* source = element;
  ObjSend<uint8_t*>(SlotOffset(4), kLiveMap, source);
}

TEST_F(ClassesTest, ClosingWithdrawsWhatChangeHooksRegisterOnTheWay) {
  // Classes 0x310 and 0x3E0 share one table, so this hook stands behind slot 0 of both; the
  // document below has only an object of 0x3E0.
  InstallMethod(AppMethod::kNameListChanged, MakeMethod(RegisterAnother, "register another"));
  ClassStoreOptions options;
  // 0x1C0 is not registered at first, only its live bit is set. It enters the map while 0x1A0 is
  // being withdrawn, so a close that listed the registrations once at the start would leave it
  // behind.
  options.live = {{Doc(Handle{0x1A0}), 0x1111}};
  OpenClasses(options);
  StoreImage image;
  image.Set(0x1A0, image.AddBody({}, 0x3E0, 4));  // a name list: slot 0 is the hook above
  image.Set(0x1C0, image.AddBody({}, 0x2A0, 2));
  for (uint32_t h : {0x1A0, 0x1C0}) image.SetState(h, kStateLive);
  OpenDoc(image);
  StoreClose(Doc(kRootHandle), kCloseStoreFile, nullptr);
  EXPECT_EQ(Pairs(kLiveMap), std::vector<Pair>{}) << "no registration of the closed store is left";
}

TEST_F(ClassesTest, ClosingAStoreWithoutLiveEntriesIgnoresADamagedMap) {
  ClassStoreOptions options;
  options.live = {{MakeRef(StoreId{4}, Handle{0x1A0}), 0x4444}};
  std::vector<uint8_t> prefs = test::ClassStoreBytes(options);
  const uint32_t table = Load32(prefs.data() + fh::kTablePosition);
  // A handle is the byte offset of its entry from the start of the table, and the entry stores the
  // body's position plus one, hence the subtraction.
  const uint32_t map =
      Load32(prefs.data() + table + test::kLiveMapHandle.value() + ent::kWhere) - 1;
  Store16(prefs.data() + map + hdr::kElement, 4);  // elements of the wrong size
  test::WriteBytes(dir_.File("prefs"), prefs);
  std::unique_ptr<File> file = OpenFile(dir_.File("prefs"), OpenMode::kReadWrite), none;
  ASSERT_EQ(StoreOpen(file, none, 0, MakeRef(kPreferencesStore, kRootHandle)),
            MakeRef(kPreferencesStore, kRootHandle));
  StoreImage image;
  // No entry of this document has the live bit, so closing it has no need of the map and must not
  // fail over the wrong element size.
  image.Set(0x1A0, image.AddBody({}, 0x2A0, 2));
  OpenDoc(image);
  EXPECT_NO_THROW(StoreClose(Doc(kRootHandle), kCloseStoreFile, nullptr));
  EXPECT_EQ(TableOfStore(StoreId{2}), nullptr);
}

TEST_F(ClassesTest, RewriteReportsAtOpenSendSlotOneOrTwo) {
  // Class 0x350 answers slot 2 and refuses slot 1: a report the object's class cannot take is
  // dropped (the file is outside input), and either way the bits are cleared at open.
  for (uint8_t state : {kStateRefCleared, kStateSizesConverted, uint8_t{0x84}}) {
    SCOPED_TRACE(int{state});
    EngineInit(LedgerClasses());
    ClassStoreOptions options;
    // By default 0x350 shares its body with 0x2A0. The changed vector gives it a body of its own,
    // so the object at 0x1B0 still has the unchanged table.
    options.slots[0x350] = {0, kNoMethod, 1};
    OpenClasses(options);
    StoreImage image;
    image.Set(0x1A0, image.AddBody({}, 0x350, 2));
    image.SetState(0x1A0, state);
    image.Set(0x1B0, image.AddBody({}, 0x2A0, 2));
    image.SetState(0x1B0, 0x84);
    OpenDoc(image);
    EXPECT_EQ(EState(EntryOf(Doc(Handle{0x1A0}))), 0);
    EXPECT_EQ(EState(EntryOf(Doc(Handle{0x1B0}))), 0);
  }
}

// --- Generic operations ---

TEST_F(ClassesTest, AssignWritesOnlyWhatChanges) {
  OpenClasses();
  StoreImage image;
  image.Set(0x1A0, image.AddBody({1, 2, 3}));
  image.Set(0x1B0, image.AddBody({1, 2, 3}));
  image.Set(0x1C0, image.AddBody({9}));
  const uint32_t pos = image.AddBody({7, 7, 7, 7, 5});
  image.Set(0x1D0, pos);
  std::vector<uint8_t> file = image.Build();
  // The five bytes become four of fixed part, ending at 24 + 4 = 28, and a single element byte,
  // the 5.
  Store16(file.data() + pos + hdr::kFixed, 28);
  OpenDocBytes(file);
  const ObjRef a = Doc(Handle{0x1A0}), same = Doc(Handle{0x1B0}), other = Doc(Handle{0x1C0}),
               fixed = Doc(Handle{0x1D0});

  // The bodies are equal, so the result is false and the target is left untouched; the state bit
  // checked next would show a recorded before-image.
  EXPECT_FALSE(ObjAssignBody(a, same));
  EXPECT_FALSE(EState(EntryOf(same)) & kStateRecorded) << "no before-image, no write";
  EXPECT_TRUE(ObjAssignBody(a, other));
  EXPECT_EQ(Elements(other), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(EState(EntryOf(other)) & kStateRecorded);

  EXPECT_EQ(ObjElementBytes(fixed), 1u);
  EXPECT_TRUE(ObjAssignElements(a, fixed));
  // The same assignment again: the elements now match, so nothing is written and the result is
  // false.
  EXPECT_FALSE(ObjAssignElements(a, fixed));
  EXPECT_EQ(Elements(fixed), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ObjResolve(fixed)[hdr::kBytes + 3], 7) << "the fixed part stays";
  // Clearing removes the elements only; the length falls back to 28, the end of the fixed part.
  ObjClearElements(fixed);
  EXPECT_EQ(ObjLength(fixed), 28u);
  EXPECT_EQ(ObjElementBytes(fixed), 0u);
}

}  // namespace
}  // namespace dl
