// Crash consistency of saving: a scripted session is stopped at every write, flush and set-length
// in turn, and both what a process crash leaves and what a power loss leaves (unflushed writes
// dropped) must open at exactly one of the committed states, never a mixture.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "ledger/classes.h"
#include "platform/fault_file.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using Snapshot = std::map<uint32_t, std::vector<uint8_t>>;

// Each body is the target of a change in the session below: 0x1A0 is written and later lengthened,
// 0x1B0 is written at its far end, and the body shared by 0x1C0 and 0x1D0 is cloned through one
// handle before the other is deleted.
std::vector<uint8_t> InitialDocument() {
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody({1, 1, 1}));
  image.Set(0x1B0, image.AddBody(std::vector<uint8_t>(300, 2)));
  const uint32_t shared = image.AddBody({3});
  image.Share({0x1C0, 0x1D0}, shared);
  return image.Build();
}

// The content of a store file: every handle's body, or nothing when it does not open.
std::optional<Snapshot> Open(const std::vector<uint8_t>& bytes) {
  EngineInit(LedgerClasses());
  std::unique_ptr<File> file = std::make_unique<FaultFile>(bytes, "snapshot.DL");
  std::unique_ptr<File> none;
  std::optional<Snapshot> snap;
  try {
    const ObjRef root = StoreOpen(file, none, 0, ObjRef{});
    if (root) {
      snap.emplace();
      // The scan starts one entry after the root, whose entry names the table itself: object
      // contents are compared, not where a save put them.
      for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= TableLength(StoreId{2});
           h += kEntrySize) {
        const uint8_t* e = EntryOf(MakeRef(StoreId{2}, Handle{h}));
        // Such entries have no body to resolve. Leaving them out makes a deleted handle differ
        // from one whose body has no elements.
        if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
        (*snap)[h] = test::Elements(MakeRef(StoreId{2}, Handle{h}));
      }
    }
  } catch (const std::exception&) {
    // An exception halfway through the scan would leave a partial snapshot, which must count as
    // not opening.
    snap.reset();
  }
  EngineReset();
  return snap;
}

// Two saved steps and a close; `states` receives the file's bytes after each commit.
void Session(FaultFile* file, std::vector<std::vector<uint8_t>>* states) {
  std::unique_ptr<File> owned = std::make_unique<BorrowedFile>(file);
  std::unique_ptr<File> none;
  const ObjRef root = StoreOpen(owned, none, 0, ObjRef{});
  StoreCheckpoint(root, UndoLabel{1});
  ObjResolveForWrite(MakeRef(StoreId{2}, Handle{0x1A0}))[hdr::kBytes] = 10;
  const ObjRef made = ObjClone(MakeRef(StoreId{2}, Handle{0x1C0}), MakeRef(StoreId{2}, Handle{0}));
  ObjGrow(made, 100);
  StoreSave(root);
  if (states) states->push_back(file->Bytes());
  StoreCheckpoint(root, UndoLabel{2});
  ObjResolveForWrite(MakeRef(StoreId{2}, Handle{0x1B0}))[hdr::kBytes + 299] = 20;
  ObjDelete(MakeRef(StoreId{2}, Handle{0x1D0}));
  ObjSetLength(MakeRef(StoreId{2}, Handle{0x1A0}), hdr::kBytes + 1000, 0);
  StoreSave(root);
  if (states) states->push_back(file->Bytes());
  StoreClose(root, kCloseStoreFile, nullptr);
}

TEST(CrashTest, EveryStopOpensAtACommittedState) {
  const std::vector<uint8_t> initial = InitialDocument();
  std::vector<std::vector<uint8_t>> states{initial};
  EngineInit(LedgerClasses());
  FaultFile clean(initial, "doc.DL");
  Session(&clean, &states);
  EngineReset();
  std::vector<Snapshot> committed;
  for (const auto& bytes : states) {
    std::optional<Snapshot> s = Open(bytes);
    ASSERT_TRUE(s.has_value());
    committed.push_back(*s);
  }
  ASSERT_NE(committed[0], committed[1]);
  ASSERT_NE(committed[1], committed[2]);

  int stops = 0;
  for (FaultOp op : {FaultOp::kWrite, FaultOp::kFlush, FaultOp::kSetLength}) {
    // No upper bound is needed: once k exceeds the number of such operations in the session, the
    // run completes and the break below ends the loop. With five flushes, k = 1 to 5 would crash
    // and k = 6 get through.
    for (int k = 1;; ++k) {
      EngineInit(LedgerClasses());
      FaultFile file(initial, "doc.DL");
      file.CrashAt(op, k);
      bool crashed = false;
      try {
        Session(&file, nullptr);
      } catch (const SimulatedCrash&) {
        crashed = true;
      }
      // Both images are taken before EngineReset, so nothing the reset does to the file can show
      // in them. The reset must in turn come before Open, which starts an engine of its own.
      const std::vector<uint8_t> process = file.ProcessCrashImage();
      const std::vector<uint8_t> power = file.PowerLossImage(false);
      EngineReset();
      if (!crashed) break;
      ++stops;
      for (const auto* image : {&process, &power}) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(op) << " k " << k
                                        << (image == &power ? " power loss" : " process crash"));
        std::optional<Snapshot> s = Open(*image);
        ASSERT_TRUE(s.has_value()) << "the file must open";
        EXPECT_TRUE(*s == committed[0] || *s == committed[1] || *s == committed[2])
            << "the content is exactly one committed state";
      }
    }
  }
  // Guards against an empty pass: if the armed crashes never fired, each loop would break at k = 1
  // without checking an image.
  EXPECT_GT(stops, 10);
}

}  // namespace
}  // namespace dl
