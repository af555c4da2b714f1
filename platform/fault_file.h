// An in-memory File for crash and I/O-error tests. It keeps the current bytes (what reads see)
// and the durable bytes (the current bytes as of the last successful Flush), so a test can ask
// what a process crash or a power loss would leave behind.
//
// Faults are armed per kind of call, one at a time (arming again replaces it). Writes, flushes and
// set-lengths are counted from 1 since construction, failed and crashing calls included; a call
// that fails or crashes has no effect on either image.
#ifndef DIVVYLOOM_PLATFORM_FAULT_FILE_H_
#define DIVVYLOOM_PLATFORM_FAULT_FILE_H_

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/file.h"

namespace dl {

// Thrown by the call at which a simulated crash happens and by every call on the file after it.
class SimulatedCrash : public std::exception {
 public:
  const char* what() const noexcept override { return "simulated crash"; }
};

enum class FaultOp { kWrite, kFlush, kSetLength };

class FaultFile : public File {
 public:
  explicit FaultFile(std::vector<uint8_t> bytes = {}, std::string path = "fault-file");

  void Read(uint64_t position, void* buffer, size_t count) override;
  void Write(uint64_t position, const void* buffer, size_t count) override;
  uint64_t Length() override;
  void SetLength(uint64_t length) override;
  void Flush() override;
  // A counter that every successful write and set-length advances, unless set explicitly.
  FileTime LastWriteTime() override;
  void SetLastWriteTime(FileTime t) override;
  const std::string& Path() const override { return path_; }
  void Close(bool quiet) override;

  // How many calls of `op` have been made so far.
  int Count(FaultOp op) const { return arms_[Index(op)].calls; }
  // Makes call number `k` of `op` throw FileError with `cause` (code EIO, ENOSPC for kDiskFull,
  // 14 for kEndOfFile); with `sticky`, every later call of that kind fails the same way.
  void FailAt(FaultOp op, int k, FileCause cause, bool sticky);
  // Makes call number `k` of `op` crash.
  void CrashAt(FaultOp op, int k);
  void Crash() { crashed_ = true; }
  bool Crashed() const { return crashed_; }
  // The next read fails as a short read.
  void ShortNextRead() { short_next_read_ = true; }
  // Every read that needs a byte at or beyond `position` fails as a short read.
  void ShortReadsFrom(uint64_t position) { short_from_ = position; }

  // The images never grow past this; larger writes fail with kDiskFull.
  static constexpr uint64_t kMaxSize = uint64_t{1} << 30;

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  const std::vector<uint8_t>& DurableImage() const { return durable_; }
  // What a process crash leaves: the OS still writes back everything written.
  std::vector<uint8_t> ProcessCrashImage() const { return bytes_; }
  // What a power loss leaves: the durable image; with `garbage_last_sector`, the 512-byte sector
  // holding the last byte of the last unflushed write is also filled with garbage, up to the end
  // of that write or of the durable image, whichever is further.
  std::vector<uint8_t> PowerLossImage(bool garbage_last_sector) const;

 private:
  struct Arm {
    enum Kind { kNone, kFail, kCrash };
    int calls = 0;
    int at = 0;
    Kind kind = kNone;
    FileCause cause = FileCause::kGeneric;
    bool sticky = false;
  };

  static int Index(FaultOp op) { return static_cast<int>(op); }
  // Throws SimulatedCrash after a crash, FileError after Close.
  void CheckUsable() const;
  // Counts a call of `op` and throws when a fault is armed for it.
  void Enter(FaultOp op);

  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> durable_;
  std::string path_;
  Arm arms_[3];
  bool crashed_ = false;
  bool closed_ = false;
  bool short_next_read_ = false;
  uint64_t short_from_ = UINT64_MAX;
  FileTime time_ = 0;
  // The end of the last write since the last successful flush; 0 when there is none.
  uint64_t unflushed_end_ = 0;
};

// Hands a store a file it may close and destroy while the test keeps the FaultFile: every call is
// passed on, and Close does nothing.
class BorrowedFile : public File {
 public:
  explicit BorrowedFile(FaultFile* f) : f_(f) {}
  void Read(uint64_t p, void* b, size_t n) override { f_->Read(p, b, n); }
  void Write(uint64_t p, const void* b, size_t n) override { f_->Write(p, b, n); }
  uint64_t Length() override { return f_->Length(); }
  void SetLength(uint64_t n) override { f_->SetLength(n); }
  void Flush() override { f_->Flush(); }
  FileTime LastWriteTime() override { return f_->LastWriteTime(); }
  void SetLastWriteTime(FileTime t) override { f_->SetLastWriteTime(t); }
  const std::string& Path() const override { return f_->Path(); }
  void Close(bool) override {}

 private:
  FaultFile* f_;
};

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_FAULT_FILE_H_
