// An in-memory file system for crash and I/O-error tests of the shipped code. Every file is a
// FaultFile (current and durable bytes); every file and folder call the program makes through the
// Env lands here. A test can stop the run before any one changing call (a write, set-length or
// flush of any file; a create, rename, delete, folder flush or permission change), as if the
// process died there: that call and every later one throw SimulatedCrash; or make that one call
// fail as an I/O error does. File contents are
// durable as of each file's last flush, and a folder's entries (files created, renamed into it or
// deleted) as of its last folder flush: a power loss leaves the durable ones.
// Sharing follows the POSIX Env: a read-write open takes the write lock, a read-only open a read
// lock, and a conflicting open is a sharing violation. Folders exist once a file was put in them
// or they were created.
#ifndef DIVVYLOOM_PLATFORM_FAULT_ENV_H_
#define DIVVYLOOM_PLATFORM_FAULT_ENV_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fault_file.h"

namespace dl {

class FaultEnv : public Env {
 public:
  // The mode of a file the user creates: the simulated umask is 022.
  static constexpr uint32_t kNewFileMode = 0644;

  std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) override;
  std::unique_ptr<File> CreateFile(const std::string& path) override;
  std::unique_ptr<File> CreateTempFile(const std::string& folder,
                                       const std::string& prefix) override;
  void RenameFile(const std::string& from, const std::string& to) override;
  void SyncFolder(const std::string& folder) override;
  void DeleteFile(const std::string& path) override;
  void CreateFolders(const std::string& path) override;
  std::optional<FileInfo> Stat(const std::string& path) override;
  std::string ResolveLinks(const std::string& path) override { return path; }
  void SetPermissions(const std::string& path, uint32_t mode, std::optional<uint32_t> gid) override;
  uint32_t NewFileMode() override { return kNewFileMode; }
  std::tm LocalTimeNow() override;
  std::optional<std::string> GetVariable(const std::string& name) override;
  std::string ProgramPath() override { return "/opt/divvyloom/divvyloom"; }

  // The files as the test sets them up and reads them back.
  void Put(const std::string& path, std::vector<uint8_t> bytes, uint32_t mode = kNewFileMode,
           uint32_t gid = 100);
  std::optional<std::vector<uint8_t>> Bytes(const std::string& path) const;
  bool Exists(const std::string& path) const { return files_.count(path) != 0; }
  std::vector<std::string> Paths() const;
  void SetVariable(const std::string& name, std::string value) { variables_[name] = value; }

  // Call number `call` of the changing calls (counted from 1) stops the run; 0: none.
  void StopAt(int call) { stop_ = call; }
  // Call number `call` of the changing calls fails with `cause` (EIO, ENOSPC for kDiskFull) and
  // has no effect; the calls after it work.
  void FailAt(int call, FileCause cause) {
    fail_ = call;
    fail_cause_ = cause;
  }
  int Calls() const { return calls_; }
  bool Stopped() const { return stopped_; }
  // What a process crash leaves of `path` (every write), and what a power loss leaves (the
  // durable entry's durable bytes, optionally with the sector of the last unflushed write filled
  // with garbage); nullopt when no file (or no durable entry) is there.
  std::optional<std::vector<uint8_t>> ProcessCrashImage(const std::string& path) const;
  std::optional<std::vector<uint8_t>> PowerLossImage(const std::string& path,
                                                     bool garbage_last_sector) const;
  // Where and how long the last write to `path` since its last flush was; nullopt when none.
  struct Extent {
    uint64_t position = 0;
    size_t count = 0;
  };
  std::optional<Extent> LastUnflushedWrite(const std::string& path) const;

  // One changing call: counted, and the stop when it is the one. Used by the files too.
  void Enter();

 private:
  struct Node {
    explicit Node(std::vector<uint8_t> bytes) : file(std::move(bytes)) {}
    FaultFile file;
    uint32_t mode = kNewFileMode;
    uint32_t gid = 100;
    uint64_t inode = 0;
    int writers = 0;
    int readers = 0;
    std::optional<Extent> unflushed;
  };
  class Handle;

  std::shared_ptr<Node> NewNode(std::vector<uint8_t> bytes);
  std::shared_ptr<Node> Find(const std::string& path) const;
  [[noreturn]] void Missing(const std::string& action, const std::string& path) const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::map<std::string, std::shared_ptr<Node>> durable_files_;  // the entries a power loss leaves
  std::set<std::string> folders_{"/"};
  std::map<std::string, std::string> variables_;
  uint64_t next_inode_ = 1;
  int next_temp_ = 0;
  int stop_ = 0;
  int fail_ = 0;
  FileCause fail_cause_ = FileCause::kGeneric;
  int calls_ = 0;
  bool stopped_ = false;
};

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_FAULT_ENV_H_
