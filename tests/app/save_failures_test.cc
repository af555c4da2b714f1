// Saves that cannot write: one that fails (the disk is full) leaves the document marked modified:
// the title keeps its mark, Save stays enabled and closing still asks, and a later save works. A
// document the user may not write opens read-only, and Save says so and offers Save As.
#include <cerrno>

#include "ledger/records.h"
#include "platform/env.h"
#include "platform/file.h"
#include "resources/commands.h"
#include "tests/app/app_fixture.h"

namespace dl::test {
namespace {

// The real files, except one: its writes and flushes fail while `full` is set, and with
// `read_only` it cannot be opened for writing.
class FullDiskEnv : public Env {
 public:
  explicit FullDiskEnv(Env& base) : base_(base) {}
  // Compared character by character with the name given to OpenFile, so another spelling of the
  // same file, such as a relative one, would get the plain file and no failures.
  std::string path;
  // May change while the file is open: wrapped files refer to this flag instead of copying it, so
  // the next write sees the new value.
  bool full = false;
  bool read_only = false;

  std::unique_ptr<File> OpenFile(const std::string& p, OpenMode mode) override {
    // Only a read-write open is refused. A read-only open of the same path falls through to the
    // real file, which lets the document still be shown.
    if (p == path && read_only && mode == OpenMode::kReadWrite)
      throw FileError(FileCause::kAccessDenied, EACCES, p, "Permission denied");
    std::unique_ptr<File> f = base_.OpenFile(p, mode);
    if (p != path) return f;
    return std::make_unique<FullDiskFile>(std::move(f), full);
  }
  std::unique_ptr<File> CreateFile(const std::string& p) override { return base_.CreateFile(p); }
  // Temporary files are not wrapped, so writing to one succeeds even while `full` is set; only a
  // file opened by `path` through OpenFile can fail.
  std::unique_ptr<File> CreateTempFile(const std::string& folder,
                                       const std::string& prefix) override {
    return base_.CreateTempFile(folder, prefix);
  }
  void RenameFile(const std::string& from, const std::string& to) override {
    base_.RenameFile(from, to);
  }
  void SyncFolder(const std::string& folder) override { base_.SyncFolder(folder); }
  void DeleteFile(const std::string& p) override { base_.DeleteFile(p); }
  void CreateFolders(const std::string& p) override { base_.CreateFolders(p); }
  std::optional<FileInfo> Stat(const std::string& p) override { return base_.Stat(p); }
  std::string ResolveLinks(const std::string& p) override { return base_.ResolveLinks(p); }
  void SetPermissions(const std::string& p, uint32_t mode, std::optional<uint32_t> gid) override {
    base_.SetPermissions(p, mode, gid);
  }
  uint32_t NewFileMode() override { return base_.NewFileMode(); }
  std::tm LocalTimeNow() override { return base_.LocalTimeNow(); }
  std::optional<std::string> GetVariable(const std::string& name) override {
    return base_.GetVariable(name);
  }
  std::string ProgramPath() override { return base_.ProgramPath(); }

 private:
  class FullDiskFile : public File {
   public:
    FullDiskFile(std::unique_ptr<File> f, const bool& full) : f_(std::move(f)), full_(full) {}
    void Read(uint64_t at, void* buffer, size_t count) override { f_->Read(at, buffer, count); }
    void Write(uint64_t at, const void* buffer, size_t count) override {
      // The check comes before the real write, so a refused write leaves the bytes on disk as they
      // were.
      Check();
      f_->Write(at, buffer, count);
    }
    uint64_t Length() override { return f_->Length(); }
    void SetLength(uint64_t length) override {
      Check();
      f_->SetLength(length);
    }
    void Flush() override {
      Check();
      f_->Flush();
    }
    FileTime LastWriteTime() override { return f_->LastWriteTime(); }
    void SetLastWriteTime(FileTime t) override { f_->SetLastWriteTime(t); }
    const std::string& Path() const override { return f_->Path(); }
    bool Writable() const override { return f_->Writable(); }
    // Closing makes no check of its own, so the file can be let go while the disk counts as full.
    void Close(bool quiet) override { f_->Close(quiet); }

   private:
    void Check() {
      if (full_) throw FileError(FileCause::kDiskFull, ENOSPC, Path(), "No space left on device");
    }
    std::unique_ptr<File> f_;
    // Refers to the env's own flag, so the env must outlive each file it has wrapped.
    const bool& full_;
  };

  Env& base_;
};

using FailedSaveTest = AppTest;

TEST_F(FailedSaveTest, KeepsTheDocumentModified) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  FullDiskEnv env(CurrentEnv());
  env.path = file.toStdString();
  // Declared after `env`, so it is destroyed first, while `env` still exists.
  ScopedEnv scoped(&env);
  MainWindow& w = Start(file);
  ASSERT_TRUE(w.Execute(cmd::kPayUp));
  // Set only now, so that opening the document and entering the change run without failures.
  env.full = true;
  // The answer is arranged before the command, because the message box would otherwise hold
  // Execute in its modal loop.
  auto seen = PressOnNextBox(QMessageBox::Ok);
  EXPECT_FALSE(w.Execute(cmd::kSave));
  EXPECT_TRUE(seen->text.contains("house.DL")) << seen->text.toStdString();
  EXPECT_TRUE(w.isWindowModified());
  EXPECT_TRUE(w.document().modified());
  EXPECT_TRUE(w.action(cmd::kSave)->isEnabled());
  auto cancel = PressOnNextBox(QMessageBox::Cancel);
  EXPECT_FALSE(w.close());
  EXPECT_EQ(cancel->text, "Save changes to house.DL?");
  // The same window and document go on: clearing the flag is all the retry needs.
  env.full = false;
  EXPECT_TRUE(w.Execute(cmd::kSave));
  EXPECT_FALSE(w.isWindowModified());
  // The window ends here, not in the fixture's teardown, because `env` goes at the end of this
  // body and the document's file may still refer to it.
  StopWindow();
}

TEST_F(FailedSaveTest, AReadOnlyDocumentIsSavedOnlyUnderAnotherName) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  // The bytes from before the window starts, to compare with at the end.
  const QByteArray kept = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  FullDiskEnv env(CurrentEnv());
  env.path = file.toStdString();
  env.read_only = true;
  ScopedEnv scoped(&env);
  MainWindow& w = Start(file);
  ASSERT_TRUE(w.document().read_only());
  ASSERT_TRUE(w.Execute(cmd::kPayUp));
  auto denied = PressOnNextBox(QMessageBox::Ok);
  const QString copy = Path("mine.DL");
  // Save meets two modal windows in turn, the refusal and then the file dialog, so both answers
  // are in place before it runs.
  ChooseFileInNextDialog("saveAsDialog", copy);
  EXPECT_TRUE(w.Execute(cmd::kSave));
  EXPECT_EQ(denied->text, "Access to " + file + " was denied.");
  EXPECT_EQ(QString::fromStdString(w.document().path()), copy);
  EXPECT_FALSE(w.isWindowModified());
  StopWindow();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The payment went only into the copy.
  EXPECT_EQ(f.readAll(), kept);
}

}  // namespace
}  // namespace dl::test
