// The POSIX Env. Sharing is enforced with open-file-description locks over the whole file: they
// belong to the open description rather than the process, so two opens in one process conflict
// exactly as two processes do, and closing the descriptor releases the lock.
#include "platform/env.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace dl {

namespace {

constexpr int kShortReadCode = 14;
constexpr uint64_t kMaxOffset = std::numeric_limits<off_t>::max();

// True when [position, position + count) does not fit in off_t.
bool OutOfRange(uint64_t position, size_t count) {
  return count > kMaxOffset || position > kMaxOffset - count;
}

[[noreturn]] void FailErrno(const std::string& action, const std::string& path) {
  ThrowSystemError(errno, action, path);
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
  ThrowSystemError(err, "lock", path);
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, bool writable = true)
      : fd_(fd), path_(std::move(path)), writable_(writable) {}
  bool Writable() const override { return writable_; }
  std::optional<FileId> Id() override {
    const struct stat st = Stat();
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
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
    if (OutOfRange(position, count)) ThrowSystemError(EFBIG, "write", path_);
    auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
      ssize_t n = pwrite(fd, p, count, static_cast<off_t>(position));
      if (n < 0) {
        if (errno == EINTR) continue;
        FailErrno("write", path_);
      }
      if (n == 0) ThrowSystemError(EIO, "write", path_);  // no progress
      p += n;
      position += static_cast<uint64_t>(n);
      count -= static_cast<size_t>(n);
    }
  }

  uint64_t Length() override { return static_cast<uint64_t>(Stat().st_size); }

  void SetLength(uint64_t length) override {
    int fd = Fd();
    RequireWritable("resize");
    if (OutOfRange(length, 0)) ThrowSystemError(EFBIG, "resize", path_);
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
      ThrowSystemError(EBADF, "close", path_);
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
    if (fd_ < 0) ThrowSystemError(EBADF, "use closed file", path_);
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
    ThrowSystemError(err, "open", path);
  }
  return fd;
}

}  // namespace

std::unique_ptr<File> PosixEnv::OpenFile(const std::string& path, OpenMode mode) {
  const bool write = mode == OpenMode::kReadWrite;
  int fd = OpenRegular(path, write ? O_RDWR : O_RDONLY);
  if (mode != OpenMode::kReadUnlocked) Lock(fd, write, path);
  return std::make_unique<PosixFile>(fd, path, write);
}

std::unique_ptr<File> PosixEnv::CreateFile(const std::string& path) {
  // Truncated only once the lock is held, so a file another program has open keeps its contents.
  int fd = OpenRegular(path, O_RDWR | O_CREAT);
  Lock(fd, true, path);
  auto file = std::make_unique<PosixFile>(fd, path);
  file->SetLength(0);
  return file;
}

std::unique_ptr<File> PosixEnv::CreateTempFile(const std::string& folder,
                                               const std::string& prefix) {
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

void PosixEnv::RenameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) FailErrno("move a file to", to);
}

void PosixEnv::SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) FailErrno("open folder", folder);
  if (fsync(fd) != 0) {
    int err = errno;
    close(fd);
    ThrowSystemError(err, "flush folder", folder);
  }
  close(fd);
}

void PosixEnv::DeleteFile(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) FailErrno("delete", path);
}

void PosixEnv::CreateFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
}

std::optional<FileInfo> PosixEnv::Stat(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  FileInfo info;
  info.regular = S_ISREG(st.st_mode);
  info.folder = S_ISDIR(st.st_mode);
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.gid = static_cast<uint32_t>(st.st_gid);
  info.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return info;
}

std::string PosixEnv::ResolveLinks(const std::string& path) {
  // Each link's target is read relative to the folder it lies in; a loop gives up on the chain.
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) return at;
    at = target.is_absolute() ? target.string() : FolderOf(at) + "/" + target.string();
  }
  return path;
}

void PosixEnv::SetPermissions(const std::string& path, uint32_t mode, std::optional<uint32_t> gid) {
  // The group first: changing it may clear the set-group-id bit, which the mode then restores.
  if (gid && chown(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(*gid)) != 0 &&
      errno != EPERM)
    FailErrno("set the group of", path);
  if (chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0)
    FailErrno("set the permissions of", path);
}

uint32_t PosixEnv::NewFileMode() {
  // umask can only be read by setting it; the program is single-threaded where files are made.
  const mode_t mask = umask(022);
  umask(mask);
  return 0666u & ~static_cast<uint32_t>(mask);
}

std::tm PosixEnv::LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) local = std::tm{};
  return local;
}

std::optional<std::string> PosixEnv::GetVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixEnv::ProgramPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

namespace {

Env*& Current() {
  static PosixEnv posix;
  static Env* current = &posix;
  return current;
}

}  // namespace

Env& CurrentEnv() {
  return *Current();
}

ScopedEnv::ScopedEnv(Env* env) : previous_(Current()) {
  Current() = env;
}

ScopedEnv::~ScopedEnv() {
  Current() = previous_;
}

}  // namespace dl
