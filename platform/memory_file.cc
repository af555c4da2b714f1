/*
 * Serves reads from a span of bytes and turns down whatever would change them. Reading, length,
 * time and flush calls first check that the file is still open; the changing calls go through
 * Refuse, which throws a read-only error. Flush has nothing to write, and the modification time is
 * a constant 0.
 */
#include "platform/memory_file.h"

#include <cstring>
#include <utility>

namespace dl {

namespace {

constexpr int kEacces = 13;
constexpr int kEbadf = 9;
constexpr int kShortReadCode = 14;

}  // namespace

MemoryFile::MemoryFile(std::span<const uint8_t> bytes, std::string path)
    : bytes_(bytes), path_(std::move(path)) {}

void MemoryFile::CheckOpen() const {
  if (closed_) throw FileError(FileCause::kGeneric, kEbadf, path_, path_ + ": file is closed");
}

void MemoryFile::Refuse(const char* action) const {
  // Checked first, so a closed file is reported as closed, not as read-only.
  CheckOpen();
  throw FileError(ErrorKind::kReadOnly, FileCause::kAccessDenied, kEacces, path_,
                  std::string("cannot ") + action + " '" + path_ + "': the file is read-only");
}

void MemoryFile::Read(uint64_t position, void* buffer, size_t count) {
  CheckOpen();
  // Subtracting after the position check keeps a huge count from wrapping around.
  if (position > bytes_.size() || count > bytes_.size() - position)
    throw FileError(FileCause::kEndOfFile, kShortReadCode, path_,
                    "cannot read '" + path_ + "': unexpected end of file");
  if (count > 0) std::memcpy(buffer, bytes_.data() + position, count);
}

void MemoryFile::Write(uint64_t, const void*, size_t) {
  Refuse("write");
}

uint64_t MemoryFile::Length() {
  CheckOpen();
  return bytes_.size();
}

void MemoryFile::SetLength(uint64_t) {
  Refuse("resize");
}

void MemoryFile::Flush() {
  CheckOpen();
}

FileTime MemoryFile::LastWriteTime() {
  CheckOpen();
  return 0;
}

void MemoryFile::SetLastWriteTime(FileTime) {
  Refuse("touch");
}

void MemoryFile::Close(bool quiet) {
  // A quiet close may be repeated; a loud one on a closed file throws.
  if (!quiet) CheckOpen();
  closed_ = true;
}

}  // namespace dl
