// The program's one interface to the operating system: files and folders, the clock, environment
// variables and the program's own path. Nothing outside platform/ calls the OS for these; it asks
// the Env in force, which is the POSIX one unless a test has put another in its place (an in-memory
// file system that injects faults and crashes, a fixed clock). The free functions of file.h and
// clock.h are the everyday way in; they go through CurrentEnv().
#ifndef DIVVYLOOM_PLATFORM_ENV_H_
#define DIVVYLOOM_PLATFORM_ENV_H_

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/file.h"

namespace dl {

// What a path names, symbolic links followed.
struct FileInfo {
  bool regular = false;
  bool folder = false;
  uint32_t mode = 0;  // permission bits (07777)
  uint32_t gid = 0;
  FileId id;
  bool SameFileAs(const FileInfo& o) const { return id == o.id; }
};

class Env {
 public:
  virtual ~Env() = default;

  // Opens an existing regular file without blocking (a FIFO or a device is refused, never waited
  // on). Throws kSharingViolation when another process holds a conflicting lock.
  virtual std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) = 0;
  // Creates (or truncates, once the lock is held) a regular file with NewFileMode(), open
  // read-write with the write lock.
  virtual std::unique_ptr<File> CreateFile(const std::string& path) = 0;
  // Creates a new file "<folder>/<prefix>XXXXXX" with mode 0600, open read-write with the lock.
  virtual std::unique_ptr<File> CreateTempFile(const std::string& folder,
                                               const std::string& prefix) = 0;
  // rename(2): `to` is replaced in one step. Across file systems it throws with code EXDEV.
  virtual void RenameFile(const std::string& from, const std::string& to) = 0;
  // Makes the creations, renames and deletions in `folder` durable.
  virtual void SyncFolder(const std::string& folder) = 0;
  virtual void DeleteFile(const std::string& path) = 0;  // a missing file is not an error
  // Creates the folder and any missing parents. Failures are not reported: they show when a file
  // is made there.
  virtual void CreateFolders(const std::string& path) = 0;
  // What `path` names; nullopt when nothing does.
  virtual std::optional<FileInfo> Stat(const std::string& path) = 0;
  // The path a chain of symbolic links at `path` ends in; `path` itself when it is no link.
  virtual std::string ResolveLinks(const std::string& path) = 0;
  // Sets the permission bits of `path` and, when given, its group; a group the user may not give
  // the file is left as it is.
  virtual void SetPermissions(const std::string& path, uint32_t mode,
                              std::optional<uint32_t> gid) = 0;
  // The mode a file the user creates gets: 0666 less the umask.
  virtual uint32_t NewFileMode() = 0;

  // The local time now, in the time zone of the environment.
  virtual std::tm LocalTimeNow() = 0;
  virtual std::optional<std::string> GetVariable(const std::string& name) = 0;
  // The program's executable (what /proc/self/exe names); empty when unknown.
  virtual std::string ProgramPath() = 0;
};

// The operating system itself. Tests derive from it to replace a few calls and keep the rest.
class PosixEnv : public Env {
 public:
  std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) override;
  std::unique_ptr<File> CreateFile(const std::string& path) override;
  std::unique_ptr<File> CreateTempFile(const std::string& folder,
                                       const std::string& prefix) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void SyncFolder(const std::string& folder) override;
  void DeleteFile(const std::string& path) override;
  void CreateFolders(const std::string& path) override;
  std::optional<FileInfo> Stat(const std::string& path) override;
  std::string ResolveLinks(const std::string& path) override;
  void SetPermissions(const std::string& path, uint32_t mode, std::optional<uint32_t> gid) override;
  uint32_t NewFileMode() override;
  std::tm LocalTimeNow() override;
  std::optional<std::string> GetVariable(const std::string& name) override;
  std::string ProgramPath() override;
};

// The Env in force.
Env& CurrentEnv();

// Puts `env` in force for the guard's lifetime (tests); the previous one returns at its end.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_ENV_H_
