// A read-only File over bytes that live as long as the program, such as the store image compiled
// into the executable. Reads inside the bytes succeed, reads past the end fail as short reads, and
// every call that would change the file fails with kAccessDenied, so nothing can alter the bytes.
#ifndef DIVVYLOOM_PLATFORM_MEMORY_FILE_H_
#define DIVVYLOOM_PLATFORM_MEMORY_FILE_H_

#include <cstdint>
#include <span>
#include <string>

#include "platform/file.h"

namespace dl {

class MemoryFile final : public File {
 public:
  // `bytes` must outlive the file.
  MemoryFile(std::span<const uint8_t> bytes, std::string path);

  void Read(uint64_t position, void* buffer, size_t count) override;
  void Write(uint64_t position, const void* buffer, size_t count) override;
  uint64_t Length() override;
  void SetLength(uint64_t length) override;
  void Flush() override;              // nothing is ever pending
  FileTime LastWriteTime() override;  // always 0: the bytes never change
  void SetLastWriteTime(FileTime t) override;
  bool Writable() const override { return false; }
  const std::string& Path() const override { return path_; }
  void Close(bool quiet) override;

 private:
  void CheckOpen() const;
  [[noreturn]] void Refuse(const char* action) const;

  std::span<const uint8_t> bytes_;
  std::string path_;
  bool closed_ = false;
};

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_MEMORY_FILE_H_
