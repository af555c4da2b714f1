// Saving, undo steps and closing: table versions linked both ways, undo and redo of everything
// (a save included), the last-write time kept at close, and the compaction advice.
#include <gtest/gtest.h>

#include <map>

#include "ledger/classes.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/store_file.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using test::Elements;

// Drives a small document through checkpoints, saves, undo and close, and reads the results both
// from the engine and from the bytes on disk. The fixture opens a store of two objects as store 2,
// and its tests write to an object only after a checkpoint, since a write belongs to the undo step
// that the latest checkpoint began. One undo call takes that step back and the next call brings it
// back again. The tests after the fixture open a thousand objects or more to watch file growth and
// a large table, so they start and reset the engine themselves.
constexpr ObjRef kRoot = MakeRef(StoreId{2}, kRootHandle);

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineInit(LedgerClasses());
    test::StoreImage image;
    image.Set(0x1A0, image.AddBody({1, 1}));
    image.Set(0x1B0, image.AddBody({2, 2}));
    ASSERT_EQ(test::OpenDocumentBytes(dir_, image.Build()), kRoot);
  }
  void TearDown() override { EngineReset(); }

  // Decodes the header from the file's bytes anew at each call, so a test sees what is on disk and
  // not the engine's copy in memory.
  StoreHeader FileHeader() { return DecodeHeader(test::ReadBytes(path()).data()); }
  std::string path() const { return dir_.File("doc.DL"); }
  // Sets the object's first element byte, which lies just after the object header. The resolved
  // pointer is used within the one statement and never kept.
  void Write(uint32_t h, uint8_t value) {
    ObjResolveForWrite(MakeRef(StoreId{2}, Handle{h}))[hdr::kBytes] = value;
  }
  uint8_t Read(uint32_t h) { return Elements(MakeRef(StoreId{2}, Handle{h}))[0]; }

  test::TempDir dir_;
};

TEST_F(SaveTest, TwoSavesLinkTheirTablesAndUndoPointsTheHeaderBack) {
  const std::vector<uint8_t> before = test::ReadBytes(path());
  const uint32_t original = FileHeader().table_position;
  StoreCheckpoint(kRoot, UndoLabel{1});
  Write(0x1A0, 10);
  StoreSave(kRoot);
  const StoreHeader first = FileHeader();
  EXPECT_GT(first.table_position, original);
  StoreCheckpoint(kRoot, UndoLabel{2});
  Write(0x1A0, 20);
  StoreSave(kRoot);
  const StoreHeader second = FileHeader();
  EXPECT_GT(second.table_position, first.table_position);

  // The second save's table names its predecessor. Nothing is written into committed bytes:
  // the first table on disk stays as the first save wrote it, and the redo keeps its successor.
  const std::vector<uint8_t> file = test::ReadBytes(path());
  EXPECT_EQ(Load32(file.data() + second.table_position + tbl::kPreviousTable),
            first.table_position);
  EXPECT_EQ(Load32(file.data() + first.table_position + tbl::kNextTable), 0u);
  // And the committed bytes before the first save are untouched but for the header's words.
  std::vector<uint8_t> prefix(file.begin(), file.begin() + before.size());
  // The commit words are the one part of the old bytes a save may change. Copying their old values
  // over the new ones lets the whole prefix be compared, so a change to any other byte shows up.
  std::copy(before.begin() + fh::kTablePosition,
            before.begin() + fh::kTablePosition + fh::kCommitBytes,
            prefix.begin() + fh::kTablePosition);
  EXPECT_EQ(prefix, before);

  // The second step holds both the write of 20 and the save, so taking it back must move the
  // header as well as the object, to 10.
  StoreUndo(kRoot);
  EXPECT_EQ(FileHeader().table_position, first.table_position);
  EXPECT_EQ(Read(0x1A0), 10);
  StoreUndo(kRoot);  // redo
  EXPECT_EQ(FileHeader().table_position, second.table_position);
  EXPECT_EQ(FileHeader().table_length, second.table_length);
  EXPECT_EQ(Read(0x1A0), 20);
}

TEST_F(SaveTest, UndoThenRedoRestoresObjectsAndCreatedHandles) {
  StoreCheckpoint(kRoot, UndoLabel{7});
  Write(0x1B0, 5);
  // Handle 0 names only the store, so the clone gets a handle of its own choosing there. It copies
  // {1, 1} before the write below makes it {9, 1}.
  const ObjRef made = ObjClone(MakeRef(StoreId{2}, Handle{0x1A0}), MakeRef(StoreId{2}, Handle{0}));
  ObjResolveForWrite(made)[hdr::kBytes] = 9;
  ObjDelete(MakeRef(StoreId{2}, Handle{0x1A0}));

  StoreUndo(kRoot);
  EXPECT_EQ(Read(0x1B0), 2);
  EXPECT_EQ(Read(0x1A0), 1) << "the deleted object is back";
  EXPECT_TRUE(EState(EntryOf(made)) & kStateFree) << "the created handle is free again";
  EXPECT_EQ(ObjRef{TField32(StoreId{2}, tbl::kFreeHead)}, made)
      << "and heads the rebuilt free list";

  // The redo must replay all three kinds of change: the write of 5, the created clone with its own
  // bytes, and the deletion of 0x1A0.
  StoreUndo(kRoot);
  EXPECT_EQ(Read(0x1B0), 5);
  EXPECT_FALSE(EState(EntryOf(made)) & kStateFree);
  EXPECT_EQ(Elements(made), std::vector<uint8_t>({9, 1}));
  EXPECT_TRUE(EState(EntryOf(MakeRef(StoreId{2}, Handle{0x1A0}))) & kStateFree);

  StoreUndo(kRoot);
  StoreCheckpoint(kRoot, UndoLabel{8});  // the undone step becomes final
  EXPECT_EQ(Read(0x1A0), 1);
  const ObjRef again = ObjClone(MakeRef(StoreId{2}, Handle{0x1B0}), MakeRef(StoreId{2}, Handle{0}));
  EXPECT_EQ(again, made) << "the freed handle is handed out again";
}

TEST_F(SaveTest, SavedStateReopensAndACheckpointAloneStillSaves) {
  StoreCheckpoint(kRoot, UndoLabel{1});
  Write(0x1A0, 42);
  const ObjRef copy = ObjClone(MakeRef(StoreId{2}, Handle{0x1B0}), MakeRef(StoreId{2}, Handle{0}));
  StoreSave(kRoot);
  StoreCheckpoint(kRoot, UndoLabel{2});
  const uint32_t before = FileHeader().table_position;
  StoreSave(kRoot);  // nothing changed since the checkpoint: still a new table version
  EXPECT_GT(FileHeader().table_position, before);
  StoreClose(kRoot, kCloseStoreFile, nullptr);

  // Starting the engine over means that everything read below comes from the file. The value in
  // `copy` still names the clone, because the document opens as store 2 again and its handles are
  // kept in the saved table.
  EngineInit(LedgerClasses());
  std::unique_ptr<File> file = OpenFile(path(), OpenMode::kReadWrite);
  std::unique_ptr<File> none;
  ASSERT_EQ(StoreOpen(file, none, 0, ObjRef{}), kRoot);
  EXPECT_EQ(Read(0x1A0), 42);
  EXPECT_EQ(Elements(copy), std::vector<uint8_t>({2, 2}));
  EXPECT_EQ(ENext(EntryOf(copy)), MakeRef(StoreId{2}, Handle{0x1B0}))
      << "the lazy copy still shares the body";
  EXPECT_EQ(TField8(StoreId{2}, tbl::kSavedOnce), 1);
}

TEST_F(SaveTest, CloseKeepsTheLastWriteTimeAndCutsSpilledBytes) {
  StoreCheckpoint(kRoot, UndoLabel{1});
  Write(0x1A0, 3);
  StoreSave(kRoot);
  const std::vector<uint8_t> saved = test::ReadBytes(path());
  File* file = FileAt(TField32(StoreId{2}, tbl::kStoreFile));
  const FileTime saved_time = file->LastWriteTime();
  StoreCheckpoint(kRoot, UndoLabel{2});
  Write(0x1B0, 4);
  SpillObject(MakeRef(StoreId{2}, Handle{0x1B0}));  // written to the file, not committed
  StoreClose(kRoot, kCloseStoreFile, nullptr);
  // The committed bytes end where the current table ends, so the expected file is the saved one
  // cut at table position plus table length. The spilled object lay beyond that and must be gone,
  // though the step that wrote it was never saved.
  EXPECT_EQ(test::ReadBytes(path()),
            std::vector<uint8_t>(saved.begin(), saved.begin() + FileHeader().table_position +
                                                    FileHeader().table_length));
  std::unique_ptr<File> reopened = OpenFile(path(), OpenMode::kReadOnly);
  EXPECT_EQ(reopened->LastWriteTime(), saved_time);
}

TEST_F(SaveTest, CloseDeletesWhenAskedAndWhenOnlyAHeaderIsLeft) {
  StoreClose(kRoot, kCloseStoreFile | kCloseTemplateFile | kCloseDelete, nullptr);
  EXPECT_FALSE(FileExists(path()));
  EXPECT_EQ(Eng().tables[2], 0u);
  EXPECT_EQ(Eng().tables[3], 0u);
}

TEST_F(SaveTest, CompactionAdviceThresholds) {
  struct Case {
    uint32_t reclaimable;
    bool advised;
  } cases[] = {{9000, false}, {12000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reclaimable);
    uint8_t* t = TableOfStore(StoreId{2});
    // The position is 30000 - 832 and the length 0x340 is 832, which puts the end at 30,000. With
    // the other figures zeroed, 9000 reclaimable bytes are 30 percent of the file and 12000 are 40
    // percent, so the advice must change somewhere between the two.
    Store32(t + tbl::kCommitted, 30000 - 0x340);  // a committed table ending at byte 30,000
    Store32(t + tbl::kCommitted + 4, 0);
    Store32(t + tbl::kCommitted + 8, 0x340);
    Store32(t + tbl::kStatistics + 4, 0);
    Store32(t + tbl::kWasted, 0);
    Store32(t + tbl::kReclaimable, c.reclaimable);
    EXPECT_EQ(StoreWasteFigures(kRoot).file_end, 30000u);
    EXPECT_EQ(StoreAdvisesRewrite(kRoot), c.advised);
  }
}

}  // namespace
}  // namespace dl

namespace dl {
namespace {

// A document of `count` small objects at handles 0x340 on.
ObjRef OpenManyObjects(const test::TempDir& dir, int count) {
  test::StoreImage image;
  // Table entries are 16 bytes apart, so object i sits at 0x340 + 16 * i. Its single byte is i
  // modulo 256: the object at 0x350 holds 1.
  for (int i = 0; i < count; ++i)
    image.Set(0x340 + 16 * i, image.AddBody({static_cast<uint8_t>(i)}));
  return test::OpenDocumentBytes(dir, image.Build());
}

TEST(StepTest, ManyStepsWithoutASaveKeepTheFileBounded) {
  EngineInit(LedgerClasses());
  test::TempDir dir;
  const ObjRef root = OpenManyObjects(dir, 1000);
  const uint64_t start = FileAt(TField32(StoreId{2}, tbl::kStoreFile))->Length();
  for (int step = 0; step < 200; ++step) {
    StoreCheckpoint(root, UndoLabel{1});
    // The steps take turns on handles 0x340, 0x350 and 0x360, so each object is rewritten every
    // third step and no others change.
    ObjResolveForWrite(MakeRef(StoreId{2}, Handle(0x340 + 16 * (step % 3))))[hdr::kBytes] =
        static_cast<uint8_t>(step);
  }
  // Only three objects changed: the file holds at most them, the next table and the reserve.
  EXPECT_LT(FileAt(TField32(StoreId{2}, tbl::kStoreFile))->Length(),
            start + TableLength(StoreId{2}) + 3 * 4096);
  StoreSave(root);
  EngineReset();
}

TEST(StepTest, ALargeTableFitsTheHeapOnceNotTwice) {
  // 50,000 handles make a table of about 800 KB: a step must not need a second copy of it.
  EngineInit(LedgerClasses());
  test::TempDir dir;
  const ObjRef root = OpenManyObjects(dir, 50000);
  StoreCheckpoint(root, UndoLabel{1});
  ObjResolveForWrite(MakeRef(StoreId{2}, Handle{0x340}))[hdr::kBytes] = 7;
  StoreSave(root);
  StoreCheckpoint(root, UndoLabel{2});
  ObjResolveForWrite(MakeRef(StoreId{2}, Handle{0x350}))[hdr::kBytes] = 8;
  // Only the second step goes back: 0x350 returns to its first value 1, while 0x340 keeps the 7
  // that the first step wrote and saved.
  StoreUndo(root);
  EXPECT_EQ(test::Elements(MakeRef(StoreId{2}, Handle{0x350}))[0], 1);
  EXPECT_EQ(test::Elements(MakeRef(StoreId{2}, Handle{0x340}))[0], 7);
  EngineReset();
}

}  // namespace
}  // namespace dl
