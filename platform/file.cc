// POSIX files. Sharing is enforced with open-file-description locks over the whole file: they
// belong to the open description rather than the process, so two opens in one process conflict
// exactly as two processes do, and closing the descriptor releases the lock.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace dl {

namespace {

ErrorKind KindOf(FileCause cause, int code) {
  if (cause == FileCause::kSharingViolation) return ErrorKind::kInUse;
  if (code == EROFS) return ErrorKind::kReadOnly;
  return ErrorKind::kIo;
}

}  // namespace

FileError::FileError(FileCause cause, int code, const std::string& path, const std::string& what)
    : FileError(KindOf(cause, code), cause, code, path, what) {}

FileError::FileError(ErrorKind kind, FileCause cause, int code, const std::string& path,
                     const std::string& what)
    : Error(kind, what), cause_(cause), code_(code), path_(path) {}

namespace {

constexpr int kShortReadCode = 14;
constexpr uint64_t kMaxOffset = std::numeric_limits<off_t>::max();

// True when [position, position + count) does not fit in off_t.
bool OutOfRange(uint64_t position, size_t count) {
  return count > kMaxOffset || position > kMaxOffset - count;
}

FileCause CauseOf(int err) {
  switch (err) {
    case ENOENT:
      return FileCause::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileCause::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return FileCause::kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return FileCause::kDiskFull;
    default:
      return FileCause::kGeneric;
  }
}

[[noreturn]] void Fail(FileCause cause, int err, const std::string& action,
                       const std::string& path) {
  throw FileError(cause, err, path,
                  "cannot " + action + " '" + path + "': " + std::system_category().message(err));
}

[[noreturn]] void FailErrno(const std::string& action, const std::string& path) {
  int err = errno;
  Fail(CauseOf(err), err, action, path);
}

// Takes the whole-file lock on a fresh descriptor, closing it when the lock is refused.
void Lock(int fd, bool write, const std::string& path) {
  struct flock lock = {};
  lock.l_type = write ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long the file grows
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return;
  int err = errno;
  close(fd);
  if (err == EAGAIN || err == EACCES) {
    throw FileError(FileCause::kSharingViolation, err, path,
                    "cannot open '" + path + "': it is in use by another program");
  }
  Fail(CauseOf(err), err, "lock", path);
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, bool writable = true)
      : fd_(fd), path_(std::move(path)), writable_(writable) {}
  bool Writable() const override { return writable_; }
  ~PosixFile() override { Close(true); }

  void Read(uint64_t position, void* buffer, size_t count) override {
    int fd = Fd();
    if (OutOfRange(position, count)) ShortRead();  // past any possible end
    if (count <= kSmallRead) {
      if (!InWindow(position, count)) {
        const bool follows = position >= last_end_ && position - last_end_ < kWindow;
        if (follows) FillWindow(fd, position);
      }
      last_end_ = position + count;
      if (InWindow(position, count)) {
        std::memcpy(buffer, window_.get() + (position - window_start_), count);
        return;
      }
    }
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
      ssize_t n = pread(fd, p, count, static_cast<off_t>(position));
      if (n < 0) {
        if (errno == EINTR) continue;
        FailErrno("read", path_);
      }
      if (n == 0) ShortRead();
      p += n;
      position += static_cast<uint64_t>(n);
      count -= static_cast<size_t>(n);
    }
  }

  void Write(uint64_t position, const void* buffer, size_t count) override {
    int fd = Fd();
    RequireWritable("write");
    window_size_ = 0;
    if (OutOfRange(position, count)) Fail(FileCause::kGeneric, EFBIG, "write", path_);
    auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
      ssize_t n = pwrite(fd, p, count, static_cast<off_t>(position));
      if (n < 0) {
        if (errno == EINTR) continue;
        FailErrno("write", path_);
      }
      if (n == 0) Fail(FileCause::kGeneric, EIO, "write", path_);  // no progress
      p += n;
      position += static_cast<uint64_t>(n);
      count -= static_cast<size_t>(n);
    }
  }

  uint64_t Length() override { return static_cast<uint64_t>(Stat().st_size); }

  void SetLength(uint64_t length) override {
    int fd = Fd();
    RequireWritable("resize");
    if (OutOfRange(length, 0)) Fail(FileCause::kGeneric, EFBIG, "resize", path_);
    window_size_ = 0;
    while (ftruncate(fd, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) FailErrno("resize", path_);
    }
  }

  // Not retried: after a failed fdatasync the kernel may have dropped the dirty pages, so a second
  // call could succeed without the data being on disk.
  void Flush() override {
    if (fdatasync(Fd()) != 0) FailErrno("flush", path_);
  }

  FileTime LastWriteTime() override {
    struct stat st = Stat();
    return static_cast<FileTime>(st.st_mtim.tv_sec) * kNanos + st.st_mtim.tv_nsec;
  }

  void SetLastWriteTime(FileTime t) override {
    int fd = Fd();
    FileTime seconds = t / kNanos;
    FileTime nanos = t % kNanos;
    if (nanos < 0) {
      nanos += kNanos;
      seconds -= 1;
    }
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;  // leave the access time alone
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanos);
    if (futimens(fd, times) != 0) FailErrno("set the modification time of", path_);
  }

  const std::string& Path() const override { return path_; }

  void Close(bool quiet) override {
    if (fd_ < 0) {
      if (quiet) return;
      Fail(FileCause::kGeneric, EBADF, "close", path_);
    }
    int fd = fd_;
    fd_ = -1;
    window_.reset();
    window_size_ = 0;
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (close(fd) != 0 && !quiet) FailErrno("close", path_);
  }

 private:
  static constexpr FileTime kNanos = 1000000000;

  int Fd() const {
    if (fd_ < 0) Fail(FileCause::kGeneric, EBADF, "use closed file", path_);
    return fd_;
  }

  struct stat Stat() const {
    struct stat st;
    if (fstat(Fd(), &st) != 0) FailErrno("inspect", path_);
    return st;
  }

  // A descriptor opened read-only would fail with EBADF; the cause the user can act on is that
  // the file was opened read-only.
  void RequireWritable(const char* action) const {
    if (writable_) return;
    throw FileError(ErrorKind::kReadOnly, FileCause::kAccessDenied, EBADF, path_,
                    std::string("cannot ") + action + " '" + path_ + "': it is open read-only");
  }

  [[noreturn]] void ShortRead() const {
    throw FileError(FileCause::kEndOfFile, kShortReadCode, path_,
                    "cannot read '" + path_ + "': unexpected end of file");
  }

  bool InWindow(uint64_t position, size_t count) const {
    return window_size_ > 0 && position >= window_start_ &&
           position - window_start_ + count <= window_size_;
  }

  // Reads up to kWindow bytes at `position` into the window. A failure or the end of the file
  // only leaves less in it: the read that follows reports any error itself.
  void FillWindow(int fd, uint64_t position) {
    window_size_ = 0;
    if (!window_) window_ = std::make_unique<uint8_t[]>(kWindow);
    ssize_t n;
    do {
      n = pread(fd, window_.get(), kWindow, static_cast<off_t>(position));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return;
    window_start_ = position;
    window_size_ = static_cast<size_t>(n);
  }

  int fd_;
  const std::string path_;
  const bool writable_;
  // Small reads that follow one another through the file, as a walk over many stored objects
  // makes them, are served from one window read ahead: one system call for many reads. Any write
  // or change of length empties the window, so it never differs from the file.
  static constexpr size_t kWindow = 32 * 1024;
  static constexpr size_t kSmallRead = 4 * 1024;
  std::unique_ptr<uint8_t[]> window_;
  uint64_t window_start_ = 0;
  size_t window_size_ = 0;
  uint64_t last_end_ = std::numeric_limits<uint64_t>::max();  // end of the last small read
};

// Opens without blocking so a FIFO cannot hang the call, then refuses anything but a regular file.
int OpenRegular(const std::string& path, int flags) {
  // 0666 less the umask: the mode of a file that O_CREAT makes.
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) FailErrno("open", path);
  struct stat st;
  int status;
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else if ((status = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    err = errno;
  }
  if (err != 0) {
    close(fd);
    Fail(CauseOf(err), err, "open", path);
  }
  return fd;
}

}  // namespace

std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) {
  bool write = mode == OpenMode::kReadWrite;
  int fd = OpenRegular(path, write ? O_RDWR : O_RDONLY);
  Lock(fd, write, path);
  return std::make_unique<PosixFile>(fd, path, write);
}

std::unique_ptr<File> CreateFile(const std::string& path) {
  // Truncated only once the lock is held, so a file another program has open keeps its contents.
  int fd = OpenRegular(path, O_RDWR | O_CREAT);
  Lock(fd, true, path);
  auto file = std::make_unique<PosixFile>(fd, path);
  file->SetLength(0);
  return file;
}

std::unique_ptr<File> CreateTempFile(const std::string& folder, const std::string& prefix) {
  std::string path = folder + "/" + prefix + "XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) FailErrno("create a file in", folder + "/" + prefix);
  try {
    Lock(fd, true, path);
  } catch (...) {
    unlink(path.c_str());
    throw;
  }
  return std::make_unique<PosixFile>(fd, path);
}

std::string ReadWholeFile(const std::string& path, uint64_t limit) {
  const int fd = OpenRegular(path, O_RDONLY);
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      Fail(CauseOf(err), err, "read", path);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
    if (content.size() > limit) {
      close(fd);
      throw FileError(
          FileCause::kGeneric, EFBIG, path,
          "cannot read '" + path + "': it is larger than " + std::to_string(limit >> 20) + " MiB");
    }
  }
  close(fd);
  return content;
}

void ReplaceFile(const std::string& source, const std::string& target) {
  int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailErrno("open", source);
  if (fsync(fd) != 0) {
    int err = errno;
    close(fd);
    Fail(CauseOf(err), err, "flush", source);
  }
  close(fd);
  if (rename(source.c_str(), target.c_str()) != 0) FailErrno("replace", target);
  // The rename itself is durable only once the folder holding the entry is flushed.
  std::string folder = FolderOf(target);
  fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) FailErrno("open folder", folder);
  if (fsync(fd) != 0) {
    int err = errno;
    close(fd);
    Fail(CauseOf(err), err, "flush folder", folder);
  }
  close(fd);
}

void DeleteFile(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) FailErrno("delete", path);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = env != nullptr && env[0] != '\0' ? env : "/tmp";
  size_t end = folder.find_last_not_of('/');
  return end == std::string::npos ? "/" : folder.substr(0, end + 1);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  size_t end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace dl
