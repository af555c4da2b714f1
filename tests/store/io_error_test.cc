// I/O errors and full disks: a scripted session meets EIO or ENOSPC at every write, flush and
// set-length in turn, and a rewrite at every call on its temporary file and at the rename. Each
// failure must reach the caller as the FileError of the call that hit it, leave the file at its
// last committed state, and let the store go on: a later save once the fault is gone writes exactly
// the memory state, durably (so a failed flush was not taken for a successful one), or the store
// refuses cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "ledger/classes.h"
#include "platform/fault_file.h"
#include "store/handles.h"
#include "store/rewrite.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using Snapshot = std::map<uint32_t, std::vector<uint8_t>>;
constexpr StoreId kDoc{2};

std::vector<uint8_t> InitialDocument() {
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody({1, 1, 1}));
  image.Set(0x1B0, image.AddBody(std::vector<uint8_t>(300, 2)));
  image.Share({0x1C0, 0x1D0}, image.AddBody({3}));
  return image.Build();
}

// Every live handle's body in the open store.
Snapshot Contents() {
  Snapshot snap;
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= TableLength(kDoc);
       h += kEntrySize) {
    const uint8_t* e = EntryOf(MakeRef(kDoc, Handle{h}));
    if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
    snap[h] = test::Elements(MakeRef(kDoc, Handle{h}));
  }
  return snap;
}

// The content of a store file, or nothing when it does not open. Replaces the engine.
std::optional<Snapshot> Open(const std::vector<uint8_t>& bytes) {
  EngineInit(LedgerClasses());
  std::unique_ptr<File> file = std::make_unique<FaultFile>(bytes, "check.DL");
  std::unique_ptr<File> none;
  std::optional<Snapshot> snap;
  try {
    if (StoreOpen(file, none, 0, ObjRef{})) {
      // The version chain goes back: the previous table lies before the current one.
      const uint32_t previous = TField32(kDoc, tbl::kPreviousTable);
      const bool linked = TField32(kDoc, tbl::kPreviousTable + 8) != 0;
      if (!linked || previous < TField32(kDoc, tbl::kCommitted)) snap = Contents();
    }
  } catch (const std::exception&) {
  }
  EngineReset();
  return snap;
}

// What a session under one fault saw.
struct Outcome {
  int failures = 0;
  bool refused = false;
  // At each failure: the file as the OS has it and as it is durable, with the states it may hold
  // (the last committed one, or the one being saved when the commit itself was written).
  struct Stop {
    std::vector<uint8_t> bytes, durable;
    Snapshot committed, attempted;
  };
  std::vector<Stop> stops;
  Snapshot final_memory;    // the memory state before the close
  Snapshot last_committed;  // the state of the last save that succeeded
};

class Session {
 public:
  Session(FaultFile* file, FileCause cause) : file_(file), cause_(cause) {}

  // Two edited and saved steps and a close. A failed call is retried once (the fault is gone).
  Outcome Run() {
    std::unique_ptr<File> owned = std::make_unique<BorrowedFile>(file_);
    std::unique_ptr<File> none;
    root_ = StoreOpen(owned, none, 0, ObjRef{});
    committed_ = Contents();
    Do([&] { StoreCheckpoint(root_, UndoLabel{1}); });
    Do([&] { ObjResolveForWrite(MakeRef(kDoc, Handle{0x1A0}))[hdr::kBytes] = 10; });
    Do([&] { ObjSetLength(MakeRef(kDoc, Handle{0x1B0}), hdr::kBytes + 5000, 0); });
    Save();
    Do([&] { StoreCheckpoint(root_, UndoLabel{2}); });
    Do([&] { ObjResolveForWrite(MakeRef(kDoc, Handle{0x1B0}))[hdr::kBytes + 4999] = 20; });
    Do([&] { ObjSetLength(MakeRef(kDoc, Handle{0x1A0}), hdr::kBytes + 9000, 0); });
    Save();
    out_.final_memory = Contents();
    out_.last_committed = committed_;
    // A close runs to its end and then reports a failed call; it is not retried.
    try {
      StoreClose(root_, kCloseStoreFile, nullptr);
    } catch (const FileError& e) {
      EXPECT_EQ(e.cause(), cause_);
      ++out_.failures;
      out_.stops.push_back({file_->Bytes(), file_->DurableImage(), committed_, committed_});
    }
    EXPECT_EQ(TableOfStore(kDoc), nullptr) << "the store is closed";
    return out_;
  }

 private:
  // Runs a call; a FileError must be the injected one, and the retry must not fail again.
  template <typename F>
  bool Do(F&& call, const Snapshot* attempted = nullptr) {
    try {
      call();
      return true;
    } catch (const StoreError&) {
      out_.refused = true;  // after an earlier failed flush
      return false;
    } catch (const FileError& e) {
      EXPECT_EQ(e.cause(), cause_);
      ++out_.failures;
      out_.stops.push_back(
          {file_->Bytes(), file_->DurableImage(), committed_, attempted ? *attempted : committed_});
    }
    try {
      call();
      return true;
    } catch (const StoreError&) {
      out_.refused = true;
      return false;
    }
  }

  void Save() {
    const Snapshot memory = Contents();
    if (Do([&] { StoreSave(root_); }, &memory)) committed_ = memory;
  }

  FaultFile* file_;
  FileCause cause_;
  ObjRef root_ = ObjRef{};
  Snapshot committed_;
  Outcome out_;
};

TEST(IoErrorTest, EveryFailureIsReportedAndTheFileKeepsItsCommittedState) {
  const std::vector<uint8_t> initial = InitialDocument();
  for (FileCause cause : {FileCause::kGeneric, FileCause::kDiskFull}) {
    for (FaultOp op : {FaultOp::kWrite, FaultOp::kFlush, FaultOp::kSetLength}) {
      int faults = 0, refusals = 0;
      for (int k = 1;; ++k) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(op) << " call " << k
                                        << (cause == FileCause::kDiskFull ? " ENOSPC" : " EIO"));
        EngineInit(LedgerClasses());
        FaultFile file(initial, "doc.DL");
        file.FailAt(op, k, cause, false);
        const Outcome outcome = Session(&file, cause).Run();
        const std::vector<uint8_t> durable = file.DurableImage();
        EngineReset();
        if (outcome.failures == 0) break;
        ++faults;
        for (const Outcome::Stop& stop : outcome.stops) {
          for (const auto* image : {&stop.bytes, &stop.durable}) {
            const std::optional<Snapshot> s = Open(*image);
            ASSERT_TRUE(s.has_value()) << "the file opens after the failure";
            EXPECT_TRUE(*s == stop.committed || *s == stop.attempted)
                << "the file holds the last committed state";
          }
        }
        const std::optional<Snapshot> s = Open(durable);
        ASSERT_TRUE(s.has_value());
        if (outcome.refused) {
          ++refusals;
          EXPECT_EQ(op, FaultOp::kFlush) << "only a failed flush stops the saving";
          EXPECT_EQ(*s, outcome.last_committed) << "the refused store closed at its last commit";
        } else {
          EXPECT_EQ(*s, outcome.final_memory) << "the later save made the memory state durable";
        }
      }
      EXPECT_GT(faults, 0);
      EXPECT_EQ(refusals > 0, op == FaultOp::kFlush) << "a failed flush ends the saving";
    }
  }
}

// The rewrite's temporary file: its calls go to a FaultFile, so faults can be armed on them, and
// closing it writes the bytes to `path`, the real file the replacement renames. With
// `folder_in_the_way` the path is a folder, so the rename fails.
class SpooledTemp : public File {
 public:
  SpooledTemp(std::string path, bool folder_in_the_way)
      : path_(std::move(path)), folder_(folder_in_the_way) {
    if (folder_) std::filesystem::create_directory(path_);
  }
  FaultFile& image() { return image_; }
  void Read(uint64_t p, void* b, size_t n) override { image_.Read(p, b, n); }
  void Write(uint64_t p, const void* b, size_t n) override { image_.Write(p, b, n); }
  uint64_t Length() override { return image_.Length(); }
  void SetLength(uint64_t n) override { image_.SetLength(n); }
  void Flush() override { image_.Flush(); }
  FileTime LastWriteTime() override { return image_.LastWriteTime(); }
  void SetLastWriteTime(FileTime t) override { image_.SetLastWriteTime(t); }
  const std::string& Path() const override { return path_; }
  void Close(bool quiet) override {
    image_.Close(quiet);
    if (!quiet && !folder_) test::WriteBytes(path_, image_.Bytes());
  }

 private:
  std::string path_;
  bool folder_;
  FaultFile image_;
};

// The bodies of a store file in any handle order (a rewrite renumbers handles).
std::optional<std::vector<std::vector<uint8_t>>> Bodies(const std::vector<uint8_t>& bytes) {
  const std::optional<Snapshot> s = Open(bytes);
  if (!s) return std::nullopt;
  std::vector<std::vector<uint8_t>> bodies;
  for (const auto& [h, body] : *s) bodies.push_back(body);
  std::sort(bodies.begin(), bodies.end());
  return bodies;
}

TEST(IoErrorTest, FailedRewriteLeavesTheStoreFileAsItWas) {
  test::TempDir dir;
  const std::string path = dir.File("doc.DL");
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody(std::vector<uint8_t>(70000, 4)));  // beyond the copy buffer
  image.Set(0x1B0, image.AddBody({7}));
  image.Set(0x300, image.AddBody({8, 9}));
  const std::vector<uint8_t> original = image.Build();
  const auto bodies = Bodies(original);
  ASSERT_TRUE(bodies.has_value());
  auto leftovers = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    return names;
  };

  for (FileCause cause : {FileCause::kGeneric, FileCause::kDiskFull}) {
    for (FaultOp op : {FaultOp::kWrite, FaultOp::kFlush, FaultOp::kSetLength}) {
      for (int k = 1;; ++k) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(op) << " call " << k);
        test::WriteBytes(path, original);
        test::TempFileEnv env([&](const std::string& folder, const std::string& prefix) {
          auto temp = std::make_unique<SpooledTemp>(folder + "/" + prefix + "spool", false);
          temp->image().FailAt(op, k, cause, false);
          return temp;
        });
        bool failed = false;
        EngineInit(LedgerClasses());
        try {
          StoreRewrite(OpenFile(path, OpenMode::kReadWrite), nullptr, 0, 1)->Close(false);
        } catch (const FileError& e) {
          EXPECT_EQ(e.cause(), cause);
          failed = true;
        }
        EngineReset();
        EXPECT_EQ(leftovers(), std::vector<std::string>{"doc.DL"}) << "no temporary file is left";
        const std::vector<uint8_t> after = test::ReadBytes(path);
        if (failed) {
          EXPECT_EQ(after, original);
          continue;
        }
        EXPECT_EQ(Bodies(after), bodies) << "the rewritten file holds the same objects";
        break;
      }
    }
  }

  // The rename fails: the store file is still the one it was.
  test::WriteBytes(path, original);
  test::TempFileEnv env([](const std::string& folder, const std::string& prefix) {
    return std::make_unique<SpooledTemp>(folder + "/" + prefix + "spool", true);
  });
  EngineInit(LedgerClasses());
  EXPECT_THROW(StoreRewrite(OpenFile(path, OpenMode::kReadWrite), nullptr, 0, 1), FileError);
  EngineReset();
  EXPECT_EQ(test::ReadBytes(path), original);
}

}  // namespace
}  // namespace dl
