/*
 * Keeps a file in memory as two byte vectors: writes and set-lengths change the current one, and a
 * flush copies it over the durable one. Each of these calls first passes through Enter, which
 * counts it and throws when a fault is armed for that count, before either vector has been
 * touched. Reads are not counted; they fail through their own short-read switches. After a crash
 * or a close, CheckUsable makes reads, changes and time calls throw.
 */
#include "platform/fault_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace dl {

namespace {

constexpr int kEio = 5;
constexpr int kEbadf = 9;
constexpr int kShortReadCode = 14;
constexpr int kEnospc = 28;
constexpr uint64_t kSector = 512;

int CodeOf(FileCause cause) {
  switch (cause) {
    case FileCause::kDiskFull:
      return kEnospc;
    case FileCause::kEndOfFile:
      return kShortReadCode;
    default:
      return kEio;
  }
}

}  // namespace

FaultFile::FaultFile(std::vector<uint8_t> bytes, std::string path)
    : bytes_(std::move(bytes)), durable_(bytes_), path_(std::move(path)) {}

void FaultFile::CheckUsable() const {
  if (crashed_) throw SimulatedCrash();
  if (closed_) throw FileError(FileCause::kGeneric, kEbadf, path_, path_ + ": file is closed");
}

void FaultFile::Enter(FaultOp op) {
  CheckUsable();
  Arm& arm = arms_[Index(op)];
  ++arm.calls;
  if (arm.kind == Arm::kNone) return;
  // Without sticky only the exact count matches. Arming at 2 after three writes therefore never
  // fires, while a sticky fault armed the same way fails the fourth write and those after it.
  if (arm.calls != arm.at && !(arm.sticky && arm.calls > arm.at)) return;
  if (arm.kind == Arm::kCrash) {
    crashed_ = true;
    throw SimulatedCrash();
  }
  throw FileError(arm.cause, CodeOf(arm.cause), path_, path_ + ": injected I/O failure");
}

void FaultFile::FailAt(FaultOp op, int k, FileCause cause, bool sticky) {
  Arm& arm = arms_[Index(op)];
  arm.at = k;
  arm.kind = Arm::kFail;
  arm.cause = cause;
  arm.sticky = sticky;
}

void FaultFile::CrashAt(FaultOp op, int k) {
  Arm& arm = arms_[Index(op)];
  arm.at = k;
  arm.kind = Arm::kCrash;
  arm.sticky = false;
}

void FaultFile::Read(uint64_t position, void* buffer, size_t count) {
  CheckUsable();
  // The range is checked by subtraction so that a huge count cannot wrap around. The sum in the
  // last test is evaluated only once the range is known to lie inside the file.
  bool short_read = short_next_read_ || position > bytes_.size() ||
                    count > bytes_.size() - position ||
                    (count > 0 && position + count > short_from_);
  // Cleared before the throw, so one request fails one read.
  short_next_read_ = false;
  if (short_read) {
    throw FileError(FileCause::kEndOfFile, kShortReadCode, path_, path_ + ": short read");
  }
  if (count > 0) std::memcpy(buffer, bytes_.data() + position, count);
}

void FaultFile::Write(uint64_t position, const void* buffer, size_t count) {
  Enter(FaultOp::kWrite);
  // Enter has already counted an empty write, but it leaves the time and the unflushed end alone.
  if (count == 0) return;
  if (position > kMaxSize || count > kMaxSize - position) {
    throw FileError(FileCause::kDiskFull, kEnospc, path_, path_ + ": image too large");
  }
  uint64_t end = position + count;
  // Growing fills any gap between the old end and position with zeros.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position, buffer, count);
  unflushed_end_ = end;
  ++time_;
}

uint64_t FaultFile::Length() {
  CheckUsable();
  return bytes_.size();
}

void FaultFile::SetLength(uint64_t length) {
  Enter(FaultOp::kSetLength);
  if (length > kMaxSize) {
    throw FileError(FileCause::kDiskFull, kEnospc, path_, path_ + ": image too large");
  }
  bytes_.resize(length);
  ++time_;
}

void FaultFile::Flush() {
  Enter(FaultOp::kFlush);
  durable_ = bytes_;
  unflushed_end_ = 0;
}

FileTime FaultFile::LastWriteTime() {
  CheckUsable();
  return time_;
}

void FaultFile::SetLastWriteTime(FileTime t) {
  CheckUsable();
  time_ = t;
}

void FaultFile::Close(bool quiet) {
  if (quiet) {
    closed_ = true;
    return;
  }
  CheckUsable();
  closed_ = true;
}

std::vector<uint8_t> FaultFile::PowerLossImage(bool garbage_last_sector) const {
  std::vector<uint8_t> image = durable_;
  if (!garbage_last_sector || unflushed_end_ == 0) return image;
  // Rounds the last written byte down to the start of its sector: a write ending at 1024 gives
  // 512, one ending at 1025 gives 1024.
  uint64_t sector = (unflushed_end_ - 1) / kSector * kSector;
  uint64_t size = std::max<uint64_t>(image.size(), unflushed_end_);
  image.resize(size);
  // A fixed pseudo-random fill keeps failures reproducible.
  uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(sector);
  for (uint64_t i = sector; i < std::min(sector + kSector, size); ++i) {
    state = state * 1664525u + 1013904223u;
    image[i] = static_cast<uint8_t>(state >> 24);
  }
  return image;
}

}  // namespace dl
