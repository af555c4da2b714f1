/*
 * Simulates a file system in memory that can fail or stop at a chosen call. Operations that change
 * something pass through Enter, which numbers them and injects the failure or the crash. Two name
 * tables point at shared nodes: files_ is what running code sees, durable_files_ is what a power
 * loss would leave. A name moves from the first to the second when its folder is synced, while
 * content becomes durable through the node's own file. After the stop, opening a file and using a
 * handle throw SimulatedCrash.
 */
#include "platform/fault_env.h"

#include <cerrno>
#include <system_error>

namespace dl {

// An open file of the FaultEnv: passes every call to the node's FaultFile, counts each changing
// call as a possible stop, and holds the node's lock until it is closed.
class FaultEnv::Handle final : public File {
 public:
  Handle(FaultEnv* env, std::shared_ptr<Node> node, std::string path, OpenMode mode)
      : env_(env), node_(std::move(node)), path_(std::move(path)), mode_(mode) {
    // The lock is just these counts on the shared node, so handles opened through different names
    // of one node still conflict. Release undoes exactly the count taken here.
    if (mode_ == OpenMode::kReadWrite) ++node_->writers;
    if (mode_ == OpenMode::kReadOnly) ++node_->readers;
  }
  ~Handle() override { Release(); }

  void Read(uint64_t p, void* b, size_t n) override {
    Usable();
    node_->file.Read(p, b, n);
  }
  void Write(uint64_t p, const void* b, size_t n) override {
    Changing();
    node_->file.Write(p, b, n);
    // Only the latest non-empty write is remembered; an empty one leaves the earlier extent in
    // place.
    if (n > 0) node_->unflushed = Extent{p, n};
  }
  uint64_t Length() override {
    Usable();
    return node_->file.Length();
  }
  void SetLength(uint64_t n) override {
    Changing();
    node_->file.SetLength(n);
  }
  void Flush() override {
    Usable();
    // Enter comes first, so an injected failure leaves the data unflushed and the extent still
    // recorded.
    env_->Enter();
    node_->file.Flush();
    node_->unflushed.reset();
  }
  FileTime LastWriteTime() override {
    Usable();
    return node_->file.LastWriteTime();
  }
  void SetLastWriteTime(FileTime t) override {
    Usable();
    // Needs a writable handle but is not numbered as a call, so setting the time never shifts
    // which call fails or stops.
    if (mode_ != OpenMode::kReadWrite) Refuse();
    node_->file.SetLastWriteTime(t);
  }
  const std::string& Path() const override { return path_; }
  bool Writable() const override { return mode_ == OpenMode::kReadWrite; }
  std::optional<FileId> Id() override {
    Usable();
    return FileId{1, node_->inode};
  }
  void Close(bool quiet) override {
    // A second Close throws unless it is quiet; the destructor goes straight to Release and so
    // cannot throw for a closed file.
    if (!open_ && !quiet) Refuse();
    Release();
  }

 private:
  void Usable() const {
    // The stop is tested before the closed state, so after a crash every use reports
    // SimulatedCrash rather than EBADF.
    if (env_->Stopped()) throw SimulatedCrash();
    if (!open_) throw FileError(FileCause::kGeneric, EBADF, path_, path_ + ": file is closed");
  }
  void Changing() {
    Usable();
    if (mode_ != OpenMode::kReadWrite) Refuse();
    env_->Enter();
  }
  [[noreturn]] void Refuse() const { ThrowSystemError(EBADF, "write", path_); }
  void Release() {
    // Makes release idempotent: Close followed by the destructor must lower the node's count once,
    // or a later open would misjudge the lock.
    if (!open_) return;
    open_ = false;
    if (mode_ == OpenMode::kReadWrite) --node_->writers;
    if (mode_ == OpenMode::kReadOnly) --node_->readers;
  }

  FaultEnv* env_;
  std::shared_ptr<Node> node_;
  std::string path_;
  OpenMode mode_;
  bool open_ = true;
};

void FaultEnv::Enter() {
  if (stopped_) throw SimulatedCrash();
  ++calls_;
  // The count is raised before the comparison, so a failure hits one call and a retry gets a new
  // number and can succeed. When fail_ and stop_ name the same call, the failure is thrown and the
  // stop does not happen.
  if (calls_ == fail_) {
    const int code = fail_cause_ == FileCause::kDiskFull ? ENOSPC : EIO;
    throw FileError(fail_cause_, code, "",
                    std::string("injected I/O failure: ") + std::system_category().message(code));
  }
  if (calls_ != stop_) return;
  // Set before throwing, so calls made while the exception unwinds, such as cleanup deletions,
  // also throw and cannot alter the crashed state.
  stopped_ = true;
  for (auto& [path, node] : files_) node->file.Crash();
  throw SimulatedCrash();
}

std::shared_ptr<FaultEnv::Node> FaultEnv::NewNode(std::vector<uint8_t> bytes) {
  auto node = std::make_shared<Node>(std::move(bytes));
  node->inode = next_inode_++;
  return node;
}

std::shared_ptr<FaultEnv::Node> FaultEnv::Find(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

void FaultEnv::Missing(const std::string& action, const std::string& path) const {
  ThrowSystemError(ENOENT, action, path);
}

std::unique_ptr<File> FaultEnv::OpenFile(const std::string& path, OpenMode mode) {
  if (stopped_) throw SimulatedCrash();
  const std::shared_ptr<Node> node = Find(path);
  if (!node) Missing("open", path);
  // Many readers may share a node, but a writer needs it alone. For example, with one reader open,
  // another kReadOnly open succeeds and a kReadWrite open throws kSharingViolation.
  const bool conflict = (mode == OpenMode::kReadWrite && (node->writers || node->readers)) ||
                        (mode == OpenMode::kReadOnly && node->writers);
  if (conflict)
    throw FileError(FileCause::kSharingViolation, EAGAIN, path,
                    "cannot open '" + path + "': it is in use by another program");
  return std::make_unique<Handle>(this, node, path, mode);
}

std::unique_ptr<File> FaultEnv::CreateFile(const std::string& path) {
  Enter();
  std::shared_ptr<Node> node = Find(path);
  if (node && (node->writers || node->readers))
    throw FileError(FileCause::kSharingViolation, EAGAIN, path,
                    "cannot open '" + path + "': it is in use by another program");
  if (!node) {
    node = NewNode({});
    files_[path] = node;
  }
  // An existing node is reused, keeping its inode, mode and group. It is truncated directly rather
  // than through the handle, so the whole creation counts as one call, and only after the lock
  // check, so a refused creation leaves the content intact.
  auto file = std::make_unique<Handle>(this, node, path, OpenMode::kReadWrite);
  node->file.SetLength(0);
  return file;
}

std::unique_ptr<File> FaultEnv::CreateTempFile(const std::string& folder,
                                               const std::string& prefix) {
  Enter();
  std::string path;
  do {
    // The counter never goes back, so names are not reused after a deletion; the loop only skips
    // names that already exist.
    path = folder + "/" + prefix + std::to_string(next_temp_++);
  } while (files_.count(path));
  const std::shared_ptr<Node> node = NewNode({});
  node->mode = 0600;
  files_[path] = node;
  return std::make_unique<Handle>(this, node, path, OpenMode::kReadWrite);
}

void FaultEnv::RenameFile(const std::string& from, const std::string& to) {
  Enter();
  const std::shared_ptr<Node> node = Find(from);
  if (!node) Missing("move a file to", to);
  // Erasing before inserting lets a rename onto the same name keep its file. A node replaced at
  // the target lives on while a handle or durable_files_ still refers to it.
  files_.erase(from);
  files_[to] = node;
}

void FaultEnv::SyncFolder(const std::string& folder) {
  Enter();
  // The folder's entries as they are now become the ones a power loss leaves.
  std::erase_if(durable_files_, [&](const auto& entry) { return FolderOf(entry.first) == folder; });
  for (const auto& [path, node] : files_)
    if (FolderOf(path) == folder) durable_files_[path] = node;
}

void FaultEnv::DeleteFile(const std::string& path) {
  Enter();
  files_.erase(path);
}

void FaultEnv::CreateFolders(const std::string& path) {
  // Walks up through the parents, recording each, until the root or the current folder. It is not
  // a numbered call.
  for (std::string at = path; at != "/" && at != "."; at = FolderOf(at)) folders_.insert(at);
}

std::optional<FileInfo> FaultEnv::Stat(const std::string& path) {
  const std::shared_ptr<Node> node = Find(path);
  if (!node) {
    if (!folders_.count(path)) return std::nullopt;
    FileInfo info;
    info.folder = true;
    info.mode = 0755;
    return info;
  }
  FileInfo info;
  info.regular = true;
  info.mode = node->mode;
  info.gid = node->gid;
  // The same pair that Handle::Id returns, so a path can be matched with an open file.
  info.id = {1, node->inode};
  return info;
}

void FaultEnv::SetPermissions(const std::string& path, uint32_t mode, std::optional<uint32_t> gid) {
  Enter();
  const std::shared_ptr<Node> node = Find(path);
  if (!node) Missing("set the permissions of", path);
  node->mode = mode & 07777;
  if (gid) node->gid = *gid;
}

std::tm FaultEnv::LocalTimeNow() {
  std::tm t{};
  // Noon on 5 March 2026, since tm_year counts from 1900 and tm_mon from 0.
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 12;
  return t;
}

std::optional<std::string> FaultEnv::GetVariable(const std::string& name) {
  const auto it = variables_.find(name);
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

void FaultEnv::Put(const std::string& path, std::vector<uint8_t> bytes, uint32_t mode,
                   uint32_t gid) {
  // Always a fresh node with a new inode, entered in both tables at once, so the name survives a
  // power loss without SyncFolder. No call is counted, so setting up files does not shift the
  // fault numbers.
  const std::shared_ptr<Node> node = NewNode(std::move(bytes));
  node->mode = mode;
  node->gid = gid;
  files_[path] = node;
  durable_files_[path] = node;
  CreateFolders(FolderOf(path));
}

std::optional<std::vector<uint8_t>> FaultEnv::Bytes(const std::string& path) const {
  return ProcessCrashImage(path);
}

std::vector<std::string> FaultEnv::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : files_) paths.push_back(path);
  return paths;
}

std::optional<std::vector<uint8_t>> FaultEnv::ProcessCrashImage(const std::string& path) const {
  const std::shared_ptr<Node> node = Find(path);
  if (!node) return std::nullopt;
  return node->file.ProcessCrashImage();
}

std::optional<std::vector<uint8_t>> FaultEnv::PowerLossImage(const std::string& path,
                                                             bool garbage_last_sector) const {
  // Looks the name up in the durable table, not files_, so a file whose folder was never synced
  // gives nullopt even if its content was flushed.
  const auto it = durable_files_.find(path);
  if (it == durable_files_.end()) return std::nullopt;
  const std::shared_ptr<Node>& node = it->second;
  return node->file.PowerLossImage(garbage_last_sector);
}

std::optional<FaultEnv::Extent> FaultEnv::LastUnflushedWrite(const std::string& path) const {
  const std::shared_ptr<Node> node = Find(path);
  if (!node) return std::nullopt;
  return node->unflushed;
}

}  // namespace dl
