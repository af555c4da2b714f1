// Links a document file can forge or a store can lose: marks of an undo step read from the file,
// references into a store that is not open, rings that do not lead back, empty entries linking 0,
// and an undone save whose header write fails. Each ends in a StoreError or FileError with the
// store as it was, never in a null table, a hang or a half-done step.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ledger/classes.h"
#include "platform/fault_file.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

constexpr StoreId kDoc{2};
constexpr ObjRef kRoot = MakeRef(kDoc, kRootHandle);

ObjRef Ref(Handle h) {
  return MakeRef(kDoc, Handle{h});
}

// A document with two plain bodies at 0x1A0 and 0x1B0 and free handles above them.
test::StoreImage TwoBodies() {
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody({1, 1}));
  image.Set(0x1B0, image.AddBody({2, 2}));
  return image;
}

uint8_t* TableEntryIn(std::vector<uint8_t>& file, uint32_t h) {
  return file.data() + Load32(file.data() + fh::kTablePosition) + h;
}

// Opens `bytes` in memory over `file` (kept by the caller, so faults can be armed on it).
ObjRef OpenOver(FaultFile* file) {
  std::unique_ptr<File> owned = std::make_unique<BorrowedFile>(file);
  std::unique_ptr<File> none;
  return StoreOpen(owned, none, 0, ObjRef{});
}

class HostileLinksTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(LedgerClasses()); }
  void TearDown() override { EngineReset(); }
};

// The "before-image recorded" mark (and the walks' marks) in a file would let the first write of
// a step skip its before-image and the undo log that step opens: wherever they stand, the step is
// still undone completely.
TEST_F(HostileLinksTest, UndoStepMarksFromTheFileAreIgnored) {
  struct Case {
    const char* where;
    uint32_t handle;
    uint8_t state;
  };
  const uint8_t marks = kStateRecorded | kStateWalkMarks;
  for (const Case& c : {Case{"table entry", kRootHandle.value(), uint8_t(marks | kStateFree)},
                        Case{"entry in use", 0x1A0, marks}, Case{"free entry", 0x190, marks}}) {
    SCOPED_TRACE(c.where);
    EngineReset();
    EngineInit(LedgerClasses());
    std::vector<uint8_t> bytes = TwoBodies().Build();
    uint8_t* e = TableEntryIn(bytes, c.handle);
    e[ent::kState] |= c.state;
    FaultFile file(bytes, "doc.DL");
    ASSERT_EQ(OpenOver(&file), kRoot);

    StoreCheckpoint(kRoot, UndoLabel{1});
    ObjResolveForWrite(Ref(Handle{0x1A0}))[hdr::kBytes] = 9;
    const ObjRef added = ObjClone(Ref(Handle{0x1B0}), kRoot);
    ASSERT_EQ(HandleOf(added), Handle{0x190u}) << "the lowest free handle is taken first";
    StoreUndo(kRoot);
    EXPECT_EQ(test::Elements(Ref(Handle{0x1A0})), (std::vector<uint8_t>{1, 1}));
    EXPECT_TRUE(EState(EntryOf(added)) & kStateFree) << "the clone is undone";
    StoreUndo(kRoot);
    EXPECT_EQ(test::Elements(Ref(Handle{0x1A0}))[0], 9);
    EXPECT_EQ(test::Elements(added), (std::vector<uint8_t>{2, 2}));
  }
}

TEST_F(HostileLinksTest, ReferencesIntoAStoreThatIsNotOpenAreRefused) {
  const ObjRef stale = Ref(Handle{0x1A0});
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"ObjResolve", [&] { ObjResolve(stale); }},
      {"ObjResolveForWrite", [&] { ObjResolveForWrite(stale); }},
      {"ObjLength", [&] { ObjLength(stale); }},
      {"ObjSetLength", [&] { ObjSetLength(stale, 40, 0); }},
      {"ObjDelete", [&] { ObjDelete(stale); }},
      {"ObjClone", [&] { ObjClone(stale, kRoot); }},
      {"StoreCheckpoint", [&] { StoreCheckpoint(kRoot, UndoLabel{1}); }},
      {"StoreSave", [&] { StoreSave(kRoot); }},
      {"StoreUndo", [&] { StoreUndo(kRoot); }},
      {"StoreClose", [&] { StoreClose(kRoot, kCloseStoreFile, nullptr); }},
  };
  // Once with no document at all, once with the document closed under its references.
  for (bool opened_then_closed : {false, true}) {
    if (opened_then_closed) {
      FaultFile file(TwoBodies().Build(), "doc.DL");
      ASSERT_EQ(OpenOver(&file), kRoot);
      StoreClose(kRoot, kCloseStoreFile, nullptr);
    }
    for (const auto& [name, call] : calls) EXPECT_THROW(call(), StoreError) << name;
  }
  FaultFile file(TwoBodies().Build(), "doc.DL");
  ASSERT_EQ(OpenOver(&file), kRoot);
  EXPECT_THROW(ObjClone(Ref(Handle{0x1A0}), MakeRef(StoreId{4}, kRootHandle)), StoreError)
      << "into store 4";
}

// A prototype read from a file may name no object: outside the table, free, or empty. A clone of
// it is refused before anything changes (a clone of an empty entry linked the two into a ring of
// empty entries, which the save then wrote and the next open refused).
TEST_F(HostileLinksTest, ClonesOfReferencesThatNameNoObjectAreRefused) {
  test::StoreImage image = TwoBodies();
  image.Set(0x1C0, 0);
  FaultFile file(image.Build(), "doc.DL");
  ASSERT_EQ(OpenOver(&file), kRoot);
  StoreCheckpoint(kRoot, UndoLabel{1});
  for (const uint32_t h : {0x1C0u, 0x1D0u, 0x1000u}) {
    SCOPED_TRACE(h);
    EXPECT_THROW(ObjClone(Ref(Handle{h}), kRoot), StoreError);
  }
  EXPECT_EQ(ENext(EntryOf(Ref(Handle{0x1C0}))), Ref(Handle{0x1C0}))
      << "the empty entry joined no ring";
  StoreSave(kRoot);
  EngineReset();
  EngineInit(LedgerClasses());
  FaultFile saved(file.Bytes(), "doc.DL");
  EXPECT_EQ(OpenOver(&saved), kRoot);
}

// An empty entry of a file may link 0 (the format's all-zero handle): a save writes it as it
// stands instead of following the link into store 0's table.
TEST_F(HostileLinksTest, EmptyEntriesLinkingZeroSaveAndReopen) {
  test::StoreImage image = TwoBodies();
  image.Set(0x1C0, 0);
  std::vector<uint8_t> bytes = image.Build();
  Store32(TableEntryIn(bytes, 0x1C0) + ent::kNext, 0);
  FaultFile file(bytes, "doc.DL");
  ASSERT_EQ(OpenOver(&file), kRoot);
  StoreCheckpoint(kRoot, UndoLabel{1});
  ObjResolveForWrite(Ref(Handle{0x1A0}))[hdr::kBytes] = 7;
  StoreSave(kRoot);
  EngineReset();
  EngineInit(LedgerClasses());
  FaultFile saved(file.Bytes(), "doc.DL");
  ASSERT_EQ(OpenOver(&saved), kRoot);
  EXPECT_EQ(test::Elements(Ref(Handle{0x1A0}))[0], 7);
}

// A ring that does not lead back to where a walk started ends the walk with StoreError; the save
// is refused without committing, and saves again once the ring is whole.
TEST_F(HostileLinksTest, ASaveMeetingARingThatDoesNotCloseIsRefused) {
  test::StoreImage image = TwoBodies();
  image.Share({0x1C0, 0x1D0}, image.AddBody({3}));
  FaultFile file(image.Build(), "doc.DL");
  ASSERT_EQ(OpenOver(&file), kRoot);
  StoreCheckpoint(kRoot, UndoLabel{1});
  ObjResolveForWrite(Ref(Handle{0x1B0}))[hdr::kBytes] = 5;
  const std::vector<uint8_t> header(file.Bytes().begin(), file.Bytes().begin() + fh::kSize);
  const uint32_t committed = TField32(kDoc, tbl::kCommitted);

  SetNext(EntryOf(Ref(Handle{0x1C0})), Ref(Handle{0x1D0}));
  SetNext(EntryOf(Ref(Handle{0x1D0})), Ref(Handle{0x1D0}));  // 0x1C0 -> 0x1D0 -> 0x1D0 -> ...
  EXPECT_THROW(StoreSave(kRoot), StoreError);
  EXPECT_EQ(std::vector<uint8_t>(file.Bytes().begin(), file.Bytes().begin() + fh::kSize), header);
  EXPECT_EQ(TField32(kDoc, tbl::kCommitted), committed);

  SetNext(EntryOf(Ref(Handle{0x1D0})), Ref(Handle{0x1C0}));
  StoreSave(kRoot);
  EngineReset();
  EngineInit(LedgerClasses());
  FaultFile saved(file.Bytes(), "doc.DL");
  ASSERT_EQ(OpenOver(&saved), kRoot);
  EXPECT_EQ(test::Elements(Ref(Handle{0x1B0}))[0], 5);
  EXPECT_EQ(test::Elements(Ref(Handle{0x1D0})), std::vector<uint8_t>{3});
}

// Undoing a save points the header back at the table version before it, and redoing it at the
// one the save wrote, whatever those tables' own stored words say (here the older table names
// no version at all, and a next version far outside the file).
TEST_F(HostileLinksTest, UndoAndRedoOfASaveNameTheVersionsThemselves) {
  std::vector<uint8_t> bytes = TwoBodies().Build();
  const uint32_t table = Load32(bytes.data() + fh::kTablePosition);
  for (uint32_t i = 0; i < 12; i += 4)
    Store32(bytes.data() + table + tbl::kNextTable + i, 0x7F000000);
  FaultFile file(bytes, "doc.DL");
  ASSERT_EQ(OpenOver(&file), kRoot);
  StoreCheckpoint(kRoot, UndoLabel{1});
  ObjResolveForWrite(Ref(Handle{0x1A0}))[hdr::kBytes] = 9;
  StoreSave(kRoot);
  const uint32_t saved_table = DecodeHeader(file.Bytes().data()).table_position;

  auto reopened_first_byte = [&] {
    FaultFile copy(file.Bytes(), "copy.DL");
    std::unique_ptr<File> owned = std::make_unique<BorrowedFile>(&copy);
    std::unique_ptr<File> none;
    const ObjRef other = StoreOpen(owned, none, 0, ObjRef{});
    EXPECT_TRUE(other) << "the file names a version that opens";
    const uint8_t value = other ? test::Elements(MakeRef(StoreIdOf(other), Handle{0x1A0}))[0] : 0;
    if (other) StoreClose(other, kCloseStoreFile, nullptr);
    return value;
  };
  StoreUndo(kRoot);
  EXPECT_EQ(DecodeHeader(file.Bytes().data()).table_position, table);
  EXPECT_EQ(reopened_first_byte(), 1);
  StoreUndo(kRoot);
  EXPECT_EQ(DecodeHeader(file.Bytes().data()).table_position, saved_table);
  EXPECT_EQ(reopened_first_byte(), 9);
}

// Undoing a saved step rewrites the header: when that write fails the step stays as it was
// (entries, header, bookkeeping) and the undo can be repeated; when the flush after it fails, the
// store saves and undoes no more.
TEST_F(HostileLinksTest, AnUndoneSaveWhoseHeaderWriteFailsLeavesTheStepAsItWas) {
  for (FaultOp op : {FaultOp::kWrite, FaultOp::kFlush}) {
    SCOPED_TRACE(op == FaultOp::kWrite ? "write" : "flush");
    EngineReset();
    EngineInit(LedgerClasses());
    FaultFile file(TwoBodies().Build(), "doc.DL");
    ASSERT_EQ(OpenOver(&file), kRoot);
    StoreCheckpoint(kRoot, UndoLabel{1});
    ObjResolveForWrite(Ref(Handle{0x1A0}))[hdr::kBytes] = 9;
    StoreSave(kRoot);
    const std::vector<uint8_t> saved_header(file.Bytes().begin(), file.Bytes().begin() + fh::kSize);
    const uint32_t end = TField32(kDoc, tbl::kEndOfData);

    file.FailAt(op, file.Count(op) + 1, FileCause::kGeneric, false);
    EXPECT_THROW(StoreUndo(kRoot), FileError);
    if (op == FaultOp::kWrite) {
      EXPECT_EQ(std::vector<uint8_t>(file.Bytes().begin(), file.Bytes().begin() + fh::kSize),
                saved_header);
      EXPECT_EQ(test::Elements(Ref(Handle{0x1A0}))[0], 9);
      EXPECT_FALSE(TField8(kDoc, tbl::kStoreState) & kStoreUndone);
      EXPECT_EQ(TField32(kDoc, tbl::kEndOfData), end);
      StoreUndo(kRoot);  // the fault is gone
      EXPECT_EQ(test::Elements(Ref(Handle{0x1A0}))[0], 1);
      EXPECT_NE(DecodeHeader(file.Bytes().data()).table_position,
                DecodeHeader(saved_header.data()).table_position);
      StoreUndo(kRoot);
      EXPECT_EQ(test::Elements(Ref(Handle{0x1A0}))[0], 9);
      EXPECT_EQ(std::vector<uint8_t>(file.Bytes().begin(), file.Bytes().begin() + fh::kSize),
                saved_header);
    } else {
      EXPECT_THROW(StoreUndo(kRoot), StoreError);
      EXPECT_THROW(StoreSave(kRoot), StoreError);
    }
  }
}

}  // namespace
}  // namespace dl
