// The engine over small fixture stores: resolving, copy-on-write, before-images, handle growth,
// stamps, eviction with spilling, resizing, cloning and deleting.
#include <gtest/gtest.h>

#include "ledger/classes.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using test::Elements;
using test::StoreImage;

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  return std::vector<uint8_t>(v.begin(), v.end());
}

// Each test starts with a fresh engine of default heap size; those that need a small heap call
// EngineInit again with a size before opening anything. Documents opened through Open become store
// 2, the id the references below are built with.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(LedgerClasses()); }
  void TearDown() override { EngineReset(); }
  ObjRef Open(StoreImage& image, uint32_t table_bytes = kDocumentTableMin) {
    return test::OpenDocumentBytes(dir_, image.Build(table_bytes));
  }
  // Counts the entries of the store's undo log that are not free, starting with the log's root
  // entry. A store whose log has no table counts as 0.
  uint32_t LogElementsInUse(StoreId s) {
    uint8_t* t = TableOfStore(LogStoreOf(s));
    if (!t) return 0;
    uint32_t n = 0;
    for (uint32_t h = kLogRootHandle.value(); h + kLogEntrySize <= OLength(t); h += kLogEntrySize)
      if (!(t[h + ent::kState] & kStateFree)) ++n;
    return n;
  }
  test::TempDir dir_;
};

TEST_F(EngineTest, SharedBodyIsLoadedOnceForTheWholeRing) {
  StoreImage image;
  const uint32_t pos = image.AddBody(Bytes({1, 2, 3}));
  image.Share({0x1A0, 0x1B0, 0x1C0}, pos);
  const ObjRef root = Open(image);
  ASSERT_EQ(root, MakeRef(StoreId{2}, kRootHandle));
  // Only the middle member is resolved; the entries of the other two must change with it, or each
  // would load a copy of its own.
  ObjResolve(MakeRef(StoreId{2}, Handle{0x1B0}));
  const uint32_t where = EWhere(EntryOf(MakeRef(StoreId{2}, Handle{0x1A0})));
  EXPECT_TRUE(IsResident(where));
  EXPECT_EQ(EWhere(EntryOf(MakeRef(StoreId{2}, Handle{0x1B0}))), where);
  EXPECT_EQ(EWhere(EntryOf(MakeRef(StoreId{2}, Handle{0x1C0}))), where);
  EXPECT_EQ(Elements(MakeRef(StoreId{2}, Handle{0x1C0})), Bytes({1, 2, 3}));
}

TEST_F(EngineTest, WritingOneRingMemberLeavesTheOthersIntact) {
  for (bool resident : {false, true}) {
    SCOPED_TRACE(resident);
    // Starts each pass with an empty engine, so that the document is store 2 again.
    EngineInit(LedgerClasses());
    StoreImage image;
    const uint32_t pos = image.AddBody(Bytes({7, 7}));
    image.Share({0x1A0, 0x1B0, 0x1C0}, pos);
    Open(image);
    if (resident) ObjResolve(MakeRef(StoreId{2}, Handle{0x1A0}));
    uint8_t* obj = ObjResolveForWrite(MakeRef(StoreId{2}, Handle{0x1B0}));
    obj[hdr::kBytes] = 9;
    EXPECT_EQ(ENext(EntryOf(MakeRef(StoreId{2}, Handle{0x1B0}))),
              MakeRef(StoreId{2}, Handle{0x1B0}))
        << "a ring of its own";
    EXPECT_EQ(Elements(MakeRef(StoreId{2}, Handle{0x1B0})), Bytes({9, 7}));
    // Has to come before the Elements calls below, which resolve 0x1A0 and load its body. Entries
    // hold a file position plus one, as 0 stands for an empty handle.
    if (!resident) {
      EXPECT_EQ(EWhere(EntryOf(MakeRef(StoreId{2}, Handle{0x1A0}))), pos + 1)
          << "still in the file";
    }
    EXPECT_EQ(Elements(MakeRef(StoreId{2}, Handle{0x1A0})), Bytes({7, 7}));
    EXPECT_EQ(Elements(MakeRef(StoreId{2}, Handle{0x1C0})), Bytes({7, 7}));
  }
}

TEST_F(EngineTest, TwoWritesInOneStepRecordOneBeforeImageAndCopyOnce) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody(Bytes({1})));
  Open(image);
  const ObjRef r = MakeRef(StoreId{2}, Handle{0x1A0});
  uint8_t* first = ObjResolveForWrite(r);
  const uint32_t logged = LogElementsInUse(StoreId{2});
  EXPECT_EQ(logged, 2u) << "the table and the object";
  uint8_t* second = ObjResolveForWrite(r);
  EXPECT_EQ(first, second);
  EXPECT_EQ(LogElementsInUse(StoreId{2}), logged);
  StoreCheckpoint(MakeRef(StoreId{2}, kRootHandle), UndoLabel{});
  EXPECT_EQ(LogElementsInUse(StoreId{2}), 1u) << "a new step holds only the table";
  ObjResolveForWrite(r);
  EXPECT_EQ(LogElementsInUse(StoreId{2}), 2u);
}

TEST_F(EngineTest, ShortTableHandsOutHandlesFromTheMinimumLengthOn) {
  StoreImage image;
  const uint32_t pos = image.AddBody(Bytes({5}));
  // An entry that is empty but not free. Left out, 0x190 would be chained as a free handle and the
  // first clone would take it instead of lengthening the table.
  image.Set(0x190, 0);
  image.Set(0x1A0, pos);
  Open(image, 0x1B0);
  EXPECT_EQ(TableLength(StoreId{2}), 0x1B0u);
  // Handle 0 in the second argument leaves the choice of handle to the engine. The table ends at
  // 0x1B0, yet the first clone gets 0x340 and the second the entry after it, 0x350.
  const ObjRef a = ObjClone(MakeRef(StoreId{2}, Handle{0x1A0}), MakeRef(StoreId{2}, Handle{0}));
  const ObjRef b = ObjClone(MakeRef(StoreId{2}, Handle{0x1A0}), MakeRef(StoreId{2}, Handle{0}));
  EXPECT_EQ(HandleOf(a), Handle{0x340u});
  EXPECT_EQ(HandleOf(b), Handle{0x350u});
  EXPECT_EQ(Elements(b), Bytes({5}));
}

TEST_F(EngineTest, StampCounterWraps) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody(Bytes({1})));
  image.Set(0x1B0, image.AddBody(Bytes({2})));
  Open(image);
  ObjResolve(MakeRef(StoreId{2}, Handle{0x1A0}));
  // The counter has 16 bits: the next use of another object takes it from 65535 to 0, and the
  // return to 0x1A0 at the end takes it to 1.
  Eng().stamp = 65535;
  uint8_t* obj = ObjResolve(MakeRef(StoreId{2}, Handle{0x1B0}));
  EXPECT_EQ(Eng().stamp, 0);
  EXPECT_EQ(Load16(obj + hdr::kStamp), 0);
  ObjResolve(MakeRef(StoreId{2}, Handle{0x1B0}));
  EXPECT_EQ(Eng().stamp, 0) << "repeated use does not advance the counter";
  EXPECT_EQ(Load16(ObjResolve(MakeRef(StoreId{2}, Handle{0x1A0})) + hdr::kStamp), 1);
}

TEST_F(EngineTest, EvictionSpillsAChangedObjectAndReadsItBack) {
  EngineInit(LedgerClasses(), 64 * 1024);
  StoreImage image;
  image.Set(0x1A0, image.AddBody(Bytes({1, 2, 3, 4})));
  Open(image);
  const std::vector<uint8_t> header_before = test::ReadBytes(dir_.File("doc.DL"));
  const ObjRef r = MakeRef(StoreId{2}, Handle{0x1A0});
  ObjResolveForWrite(r)[hdr::kBytes] = 42;
  StoreCheckpoint(MakeRef(StoreId{2}, kRootHandle),
                  UndoLabel{});  // the object is now changed but not writable
  // Fill the heap with new objects until the changed one has to go.
  for (int i = 0; i < 200 && IsResident(EWhere(EntryOf(r))); ++i) {
    const ObjRef c = ObjClone(r, MakeRef(StoreId{2}, Handle{0}));
    // The new length gives the clone a body of its own instead of a share in r's. 200 clones of
    // 1024 bytes would be 204,800 bytes, over three times the 65,536 byte heap, so the loop's
    // limit is ample.
    ObjSetLength(c, 1024, 0);
  }
  ASSERT_TRUE(InFile(EWhere(EntryOf(r)))) << "the changed object was evicted";
  EXPECT_EQ(Elements(r)[0], 42);
  // Only the first fh::kSize bytes are compared, since spilling may change the rest of the file.
  const std::vector<uint8_t> after = test::ReadBytes(dir_.File("doc.DL"));
  EXPECT_TRUE(std::equal(header_before.begin(), header_before.begin() + fh::kSize, after.begin()))
      << "the header still names the committed table";
}

// Changing an object larger than half the heap: its before-image stays in the file, so the step
// never needs two copies resident, and undo and redo bring back each version.
TEST_F(EngineTest, ObjectLargerThanHalfTheHeapChangesAndUndoes) {
  EngineInit(LedgerClasses(), 64 * 1024);
  StoreImage image;
  // Two copies would need 81,920 bytes of a 65,536 byte heap.
  image.Set(0x1A0, image.AddBody(std::vector<uint8_t>(40 * 1024, 1)));
  Open(image);
  const ObjRef r = MakeRef(StoreId{2}, Handle{0x1A0});
  const ObjRef root = MakeRef(StoreId{2}, kRootHandle);
  StoreCheckpoint(root, UndoLabel{1});
  // Makes the object resident first, so that the write meets a copy already in the heap.
  ObjResolve(r);
  ObjResolveForWrite(r)[hdr::kBytes + 7] = 2;
  EXPECT_EQ(Elements(r)[7], 2);
  StoreUndo(root);
  EXPECT_EQ(Elements(r), std::vector<uint8_t>(40 * 1024, 1));
  // StoreUndo right after an undo is the redo: it brings the 2 back.
  StoreUndo(root);
  EXPECT_EQ(Elements(r)[7], 2);
  StoreSave(root);
  EXPECT_EQ(Elements(r)[7], 2);
}

TEST_F(EngineTest, PinnedObjectIsNotMovedByCompaction) {
  EngineInit(LedgerClasses(), 64 * 1024);
  StoreImage image;
  image.Set(0x1A0, image.AddBody(std::vector<uint8_t>(100, 3)));
  Open(image);
  const ObjRef r = MakeRef(StoreId{2}, Handle{0x1A0});
  const uint8_t* held = ObjResolve(r);
  const uint32_t block = EWhere(EntryOf(r));
  // The pin holds until the end of the test body, so it is gone before TearDown resets the heap it
  // refers to.
  ObjectHeap::Pin pin(*Eng().heap, block);
  std::vector<ObjRef> made;
  for (int i = 0; i < 300; ++i) {
    const ObjRef c = ObjClone(r, MakeRef(StoreId{2}, Handle{0}));
    // Lengths run from 100 to 340 bytes, and every third round deletes the object in the middle of
    // the list, which leaves gaps of differing sizes between blocks still in use.
    ObjSetLength(c, 100 + (i % 7) * 40, 0);
    made.push_back(c);
    if (i % 3 == 0) {
      ObjDelete(made[made.size() / 2]);
      made.erase(made.begin() + made.size() / 2);
    }
  }
  EXPECT_EQ(EWhere(EntryOf(r)), block);
  // Reads through the old pointer, which would catch a move that the entry does not show.
  EXPECT_EQ(held[hdr::kBytes + 50], 3);
}

TEST_F(EngineTest, InsertAndRemoveBytesAtBothEnds) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody(Bytes({2, 3})));
  Open(image);
  const ObjRef r = MakeRef(StoreId{2}, Handle{0x1A0});
  const uint8_t one = 1, four = 4;
  // Offsets count from the start of the object, so hdr::kBytes is the first element and
  // hdr::kBytes + 2 the end. Appending 4 first gives 2, 3, 4; the insert in front then gives 1, 2,
  // 3, 4.
  ObjInsertBytes(r, hdr::kBytes + 2, &four, 1);
  ObjInsertBytes(r, hdr::kBytes, &one, 1);
  EXPECT_EQ(Elements(r), Bytes({1, 2, 3, 4}));
  ObjRemoveBytes(r, hdr::kBytes, 1);
  ObjRemoveBytes(r, hdr::kBytes + 2, 1);
  EXPECT_EQ(Elements(r), Bytes({2, 3}));
  // Two bytes from the second element would run one past the end; offset 10 in the next call lies
  // before the first element.
  EXPECT_THROW(ObjRemoveBytes(r, hdr::kBytes + 1, 2), StoreError);
  EXPECT_THROW(ObjInsertBytes(r, 10, &one, 1), StoreError);
}

TEST_F(EngineTest, CloneThenWriteLeavesTheSource) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody(Bytes({6, 6})));
  image.SetState(0x1A0, kStateLive);
  Open(image);
  const ObjRef src = MakeRef(StoreId{2}, Handle{0x1A0});
  const ObjRef c = ObjClone(src, MakeRef(StoreId{2}, Handle{0}));
  EXPECT_TRUE(EState(EntryOf(c)) & kStateLive) << "the live bit travels with the copy";
  EXPECT_EQ(Elements(c), Bytes({6, 6}));
  ObjResolveForWrite(c)[hdr::kBytes] = 1;
  ObjGrow(c, 2);
  EXPECT_EQ(Elements(c), Bytes({1, 6, 0, 0}));
  EXPECT_EQ(Elements(src), Bytes({6, 6}));
}

TEST_F(EngineTest, DeletingSharedAndUnsharedBodies) {
  StoreImage image;
  const uint32_t pos = image.AddBody(Bytes({8}));
  image.Share({0x1A0, 0x1B0}, pos);
  image.Set(0x1C0, image.AddBody(Bytes({9})));
  Open(image);
  StoreCheckpoint(MakeRef(StoreId{2}, kRootHandle), UndoLabel{});
  const ObjRef a = MakeRef(StoreId{2}, Handle{0x1A0}), b = MakeRef(StoreId{2}, Handle{0x1B0}),
               c = MakeRef(StoreId{2}, Handle{0x1C0});
  ObjResolve(a);
  ObjDelete(a);
  EXPECT_TRUE(EState(EntryOf(a)) & kStateFree);
  EXPECT_EQ(Elements(b), Bytes({8})) << "the other handle keeps the body";
  // Either b is alone in its ring or its next member lies in store 3; a link back to the deleted
  // a, in store 2, would fail both.
  EXPECT_EQ(ENext(EntryOf(b)) == b || StoreIdOf(ENext(EntryOf(b))) == StoreId{3}, true);
  const uint32_t allocated = Eng().heap->allocated();
  ObjResolve(c);
  EXPECT_GT(Eng().heap->allocated(), allocated);
  ObjDelete(c);
  StoreCheckpoint(MakeRef(StoreId{2}, kRootHandle),
                  UndoLabel{});  // the before-image goes with the step
  EXPECT_EQ(Eng().tables[3] != 0, true);
  const ObjRef reused = ObjClone(b, MakeRef(StoreId{2}, Handle{0}));
  EXPECT_EQ(reused, c) << "the last freed handle is handed out first";
}

}  // namespace
}  // namespace dl

namespace dl {
namespace {

TEST(ReadOnlyTest, ADocumentOpenedReadOnlyCanBeChangedInMemory) {
  EngineInit(LedgerClasses(), 64 * 1024);
  test::TempDir dir;
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody({1, 2}));
  test::WriteBytes(dir.File("ro.DL"), image.Build());
  const std::vector<uint8_t> before = test::ReadBytes(dir.File("ro.DL"));
  std::unique_ptr<File> file = OpenFile(dir.File("ro.DL"), OpenMode::kReadOnly);
  std::unique_ptr<File> none;
  ASSERT_EQ(StoreOpen(file, none, 0, ObjRef{}), MakeRef(StoreId{2}, kRootHandle));
  const ObjRef r = MakeRef(StoreId{2}, Handle{0x1A0});
  ObjResolveForWrite(r)[hdr::kBytes] = 9;
  // The clones are changed objects as well, so they have to stay in memory too: 100 of 400 bytes
  // take about 40,000 of the heap's 65,536 bytes.
  for (int i = 0; i < 100; ++i)
    ObjSetLength(ObjClone(r, MakeRef(StoreId{2}, Handle{0})), 400, 0);  // heap pressure
  EXPECT_EQ(test::Elements(r)[0], 9) << "a changed object of a read-only store stays resident";
  EXPECT_EQ(test::ReadBytes(dir.File("ro.DL")), before);
  EngineReset();
}

}  // namespace
}  // namespace dl
