// The file layer under the store: positioned reads and writes on one open file, with the
// durability and sharing rules the store relies on. Every operation reports failure by throwing
// FileError; none returns a partial success silently.
#ifndef DIVVYLOOM_PLATFORM_FILE_H_
#define DIVVYLOOM_PLATFORM_FILE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/error.h"

namespace dl {

// Why a file operation failed. kGeneric carries the system error code in FileError::code().
enum class FileCause {
  kGeneric,
  kNotFound,
  kAccessDenied,
  kSharingViolation,  // another process holds a conflicting lock
  kTooManyOpenFiles,
  kDiskFull,
  kEndOfFile,  // short read: generic cause with system code 14, as the store reports it
};

// A failed file call. Its kind follows the cause: a sharing violation is kInUse, a read-only
// file system or a file opened read-only kReadOnly, anything else kIo.
class FileError : public Error {
 public:
  FileError(FileCause cause, int code, const std::string& path, const std::string& what);
  FileError(ErrorKind kind, FileCause cause, int code, const std::string& path,
            const std::string& what);
  FileCause cause() const { return cause_; }
  int code() const { return code_; }
  const std::string& path() const { return path_; }

 private:
  FileCause cause_;
  int code_;
  std::string path_;
};

// Which file a path or an open file is: its device and inode.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Last-modification time in nanoseconds since the Unix epoch.
using FileTime = int64_t;

// One open file. Reads past the end throw a short-read FileError; writes extend the file.
class File {
 public:
  virtual ~File() = default;
  virtual void Read(uint64_t position, void* buffer, size_t count) = 0;
  virtual void Write(uint64_t position, const void* buffer, size_t count) = 0;
  virtual uint64_t Length() = 0;
  virtual void SetLength(uint64_t length) = 0;
  // Makes every write so far durable (fdatasync). A failed flush leaves the state unknown.
  virtual void Flush() = 0;
  virtual FileTime LastWriteTime() = 0;
  virtual void SetLastWriteTime(FileTime t) = 0;
  virtual const std::string& Path() const = 0;
  // False for a file opened read-only: writes and set-length would fail.
  virtual bool Writable() const { return true; }
  // Which file this is on its file system; nullopt for a file that lives elsewhere (in memory).
  virtual std::optional<FileId> Id() { return std::nullopt; }
  // Closes the descriptor; later calls throw. Errors are reported unless quiet.
  virtual void Close(bool quiet) = 0;
};

enum class OpenMode {
  kReadWrite,     // write lock on the whole file: others can neither write nor lock it
  kReadOnly,      // read lock: others may read, nobody may take the write lock
  kReadUnlocked,  // no lock: reads beside a program that holds the write lock
};

// The cause of a system error code (errno).
FileCause FileCauseOf(int err);
// Throws FileError "cannot <action> '<path>': <the system's text for err>" with FileCauseOf(err).
[[noreturn]] void ThrowSystemError(int err, const std::string& action, const std::string& path);

// These go through the Env in force (platform/env.h).
// Opens an existing regular file. Throws kSharingViolation when another process holds a
// conflicting lock.
std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode);
// Creates (or truncates) a file and opens it read-write with the write lock.
std::unique_ptr<File> CreateFile(const std::string& path);
// Creates a new, uniquely named file "<folder>/<prefix>XXXXXX" opened read-write with the lock.
std::unique_ptr<File> CreateTempFile(const std::string& folder, const std::string& prefix);

// The whole content of a regular file, read without a lock, so a reader runs beside a program
// that holds the file. More than `limit` bytes is refused (cause kGeneric, code EFBIG).
std::string ReadWholeFile(const std::string& path, uint64_t limit);

void DeleteFile(const std::string& path);  // missing file is not an error
// DeleteFile for a file whose removal is a courtesy (a leftover temporary file): errors are
// dropped.
void DeleteFileQuietly(const std::string& path);
bool FileExists(const std::string& path);
// True when both paths name one file (the same device and inode), whatever their spelling.
bool SameFile(const std::string& a, const std::string& b);
// False when `path` no longer names the open `file` (another program moved or deleted it, or put
// another file there); true when it does, or when the file has no identity to compare.
bool PathNamesFile(const std::string& path, File& file);

// The permission bits and group a file written at `target` gets: those of the file there (when
// there is one), else the mode of a file the user creates (0666 less the umask).
struct Permissions {
  uint32_t mode = 0;
  std::optional<uint32_t> gid;
};
Permissions PermissionsFor(const std::string& target);

// Durable replacement. Until the one rename that completes it, `target` is exactly what it was;
// after it, the complete new file. Nothing is ever deleted or truncated first.
// Replaces `target` by the closed file `source` (in the same folder), which its writer flushed:
// renamed over target, the folder flushed.
void ReplaceFile(const std::string& source, const std::string& target);
// Moves the open file `from` to `to`: flushed, given `permissions`, renamed over `to`, the folder
// flushed. Across file systems it is copied into a temporary file beside `to`, which then replaces
// `to`, and the file at from.Path() is deleted once that is done. `from` stays open either way;
// its Path() is no longer where the file is.
void MoveFile(File& from, const std::string& to, const Permissions& permissions);
// Writes `bytes` as the whole file at `path`: into a temporary file beside it with
// PermissionsFor(path), which then replaces it with ReplaceFile.
void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);
// Copies all of `from` into a new temporary file in `folder` with `permissions`, flushed, and
// returns it open read-write with the lock. A failed copy is deleted.
std::unique_ptr<File> CopyToTempFile(File& from, const std::string& folder,
                                     const Permissions& permissions);
// The folder for new temporary documents: $TMPDIR, else /tmp.
std::string TempFolder();
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_FILE_H_
