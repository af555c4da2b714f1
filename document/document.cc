#include "document/document.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ledger/actions.h"
#include "ledger/live_windows.h"
#include "ledger/name_order.h"
#include "ledger/records.h"
#include "platform/file.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

constexpr uint32_t kRootCloseSlot = 3;
constexpr size_t kCopyChunk = 64 * 1024;

[[noreturn]] void FailSystem(int err, const std::string& action, const std::string& path) {
  FileCause cause = FileCause::kGeneric;
  if (err == ENOENT) cause = FileCause::kNotFound;
  if (err == EACCES || err == EPERM || err == EROFS) cause = FileCause::kAccessDenied;
  if (err == ENOSPC || err == EDQUOT) cause = FileCause::kDiskFull;
  throw FileError(cause, err, path,
                  "cannot " + action + " '" + path + "': " + std::system_category().message(err));
}

// Copies all of `from` into a new file at `to` (refused when another program has `to` open) and
// returns the copy, open read-write with the lock. A failed copy is deleted.
std::unique_ptr<File> CopyToNewFile(File& from, const std::string& to) {
  std::unique_ptr<File> copy = CreateFile(to);
  try {
    std::vector<uint8_t> buffer(kCopyChunk);
    const uint64_t length = from.Length();
    for (uint64_t at = 0; at < length;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, length - at));
      from.Read(at, buffer.data(), n);
      copy->Write(at, buffer.data(), n);
      at += n;
    }
    copy->Flush();
  } catch (...) {
    copy->Close(true);
    std::remove(to.c_str());
    throw;
  }
  return copy;
}

// Moves the closed file at `from` to `to`, replacing a file there unless another program has it
// open, and returns it open read-write with the lock. Across file systems it is copied.
std::unique_ptr<File> MoveToNewFile(const std::string& from, const std::string& to) {
  if (FileExists(to)) OpenFile(to, OpenMode::kReadWrite);  // throws while someone holds it
  if (std::rename(from.c_str(), to.c_str()) == 0) return OpenFile(to, OpenMode::kReadWrite);
  if (errno != EXDEV) FailSystem(errno, "move the document to", to);
  std::unique_ptr<File> copy = CopyToNewFile(*OpenFile(from, OpenMode::kReadOnly), to);
  std::remove(from.c_str());  // a leftover temporary file is harmless
  return copy;
}

bool HoldsDocumentMain(uint32_t s) {
  const ObjRef main = MakeRef(s, kDocumentMainHandle);
  if (!HandleInTable(main)) return false;
  const uint8_t* e = EntryOf(main);
  if ((EState(e) & kStateFree) || EWhere(e) == 0) return false;
  return OClass(ObjResolve(main)) == kDocumentMainClass;
}

// Every view reads the receipt list and the selection bytes whole: a document whose lists the
// heap cannot hold is refused at open with the limit named, not at its first command.
void RequireResidentLists(uint32_t s) {
  for (const uint32_t handle : {kReceiptListHandle, doc_ref::kEditContext}) {
    const ObjRef r = MakeRef(s, handle);
    if (!HandleInTable(r) || (EState(EntryOf(r)) & kStateFree) || EWhere(EntryOf(r)) == 0)
      continue;  // a damaged document is reported by what reads it
    try {
      ObjResolve(r);
    } catch (const OutOfMemory&) {
      throw OutOfMemory(
          "This document is too large to open: its receipts need more than the program's "
          "memory holds (" +
          std::to_string(ObjLength(r) / 1024) + " KiB in one list).");
    }
  }
}

// Closes a store this class opened but did not adopt; its file stays.
void DropStore(uint32_t s) {
  try {
    StoreClose(MakeRef(s, kRootHandle), kCloseStoreFile | kCloseTemplateFile, nullptr);
  } catch (const std::exception&) {
  }
}

// Opens a document store on `file` and returns its DocumentMain reference, or 0 when the file
// holds no document this program can read (the file is then closed). A store that opened but
// failed afterwards is closed again before the error is thrown.
ObjRef OpenDocumentStore(std::unique_ptr<File> file) {
  bool open_before[kStoreCount];
  for (uint32_t s = 0; s < kStoreCount; ++s) open_before[s] = Eng().tables[s] != 0;
  std::unique_ptr<File> no_template;
  ObjRef root;
  try {
    root = StoreOpen(file, no_template, 0, 0);
  } catch (...) {
    // The store may already own the file, for instance when a report sent at open failed.
    for (uint32_t s = 2; s < kStoreCount; s += 2)
      if (!open_before[s] && Eng().tables[s]) DropStore(s);
    throw;
  }
  if (root == 0) return 0;
  const uint32_t s = StoreIdOf(root);
  bool readable;
  try {
    readable = HoldsDocumentMain(s);
  } catch (...) {
    DropStore(s);
    throw;
  }
  if (!readable) {
    DropStore(s);
    return 0;
  }
  try {
    RequireResidentLists(s);
  } catch (...) {
    DropStore(s);
    throw;
  }
  try {
    // Sorted under another locale's collation, the name lists would not find their names.
    ResortNameLists(s);
  } catch (...) {
    DropStore(s);
    throw;
  }
  return MakeRef(s, kDocumentMainHandle);
}

// Runs the close clean-up of a document's main record, which closes the store.
void CloseDocumentStore(ObjRef main) {
  WithdrawStoreLive(StoreIdOf(main));
  ObjSend<void>(SlotOffset(kRootCloseSlot), main);
}

}  // namespace

std::vector<uint8_t> TemplateDocumentImage() {
  if (!HandleInTable(kTemplateDocument) || EWhere(EntryOf(kTemplateDocument)) == 0 ||
      (EState(EntryOf(kTemplateDocument)) & kStateFree))
    throw StoreError("The program's template holds no document.");
  const uint8_t* obj = ObjResolve(kTemplateDocument);
  return std::vector<uint8_t>(obj + OFixed(obj), obj + ObjLength(kTemplateDocument));
}

Document::~Document() {
  try {
    Close();
  } catch (const std::exception&) {
  }
}

void Document::New() {
  const std::vector<uint8_t> image = TemplateDocumentImage();
  std::unique_ptr<File> file = CreateTempFile(TempFolder(), kNewDocumentPrefix);
  const std::string temp = file->Path();
  ObjRef main = 0;
  try {
    file->Write(0, image.data(), image.size());
    main = OpenDocumentStore(std::move(file));
    if (main == 0) throw StoreError("The program's template document cannot be opened.");
  } catch (...) {
    std::remove(temp.c_str());
    throw;
  }
  Adopt(main, std::string(), false);
}

Document::OpenResult Document::Open(const std::string& path) {
  std::unique_ptr<File> file;
  bool read_only = false;
  try {
    file = OpenFile(path, OpenMode::kReadWrite);
  } catch (const FileError&) {
    file = OpenFile(path, OpenMode::kReadOnly);
    read_only = true;
  }
  const ObjRef main = OpenDocumentStore(std::move(file));
  if (main == 0) return OpenResult::kNotAStore;
  Adopt(main, path, read_only);
  return OpenResult::kOpened;
}

void Document::Save() {
  RequireOpen();
  if (path_.empty())
    throw StoreError(ErrorKind::kRefused, "A new document is saved under a name first.");
  WriteStore(action::kSave);
}

void Document::SaveAs(const std::string& path) {
  RequireOpen();
  const std::string current = StoreFilePath();
  std::error_code ec;
  if (path == current || std::filesystem::equivalent(path, current, ec)) {
    path_ = current;
    WriteStore(action::kSave);
    return;
  }
  const uint32_t index = TField32(store(), tbl::kStoreFile);
  std::unique_ptr<File> file;
  const bool moving = never_saved();
  if (moving) {
    FileAt(index)->Close(true);
    try {
      file = MoveToNewFile(current, path);
    } catch (...) {
      // The store goes on in its file, wherever the failure left it.
      const bool moved = !FileExists(current);
      Eng().files[index] =
          OpenFile(moved ? path : current,
                   read_only_ && !moved ? OpenMode::kReadOnly : OpenMode::kReadWrite);
      throw;
    }
  } else {
    File* old = FileAt(index);
    file = CopyToNewFile(*old, path);
    // The old file keeps exactly its last saved state, as a close would leave it.
    const uint8_t* t = TableOfStore(store());
    const uint32_t end = Load32(t + tbl::kCommitted) + Load32(t + tbl::kCommitted + 8);
    const uint32_t base = Load32(t + tbl::kBase);
    const FileTime written = static_cast<FileTime>(Load64(t + tbl::kWriteTime));
    try {
      if (end >= base) old->SetLength(end - base);
      old->SetLastWriteTime(written);
    } catch (const FileError&) {
    }
    old->Close(true);
  }
  Eng().files[index] = std::move(file);
  path_ = path;
  read_only_ = false;
  // A moved temporary file has no earlier table version of its own to go back to.
  WriteStore(moving ? action::kNone : action::kSave);
}

void Document::Close() {
  if (main_ == 0) return;
  const ObjRef main = main_;
  main_ = 0;
  path_.clear();
  read_only_ = false;
  CloseDocumentStore(main);
}

void Document::RunAction(uint32_t label, bool mark, const std::function<void()>& command) {
  Dispatch([&] { dl::RunAction(main_, label, mark, command); });
}

void Document::RunTyping(bool restart, const std::function<void()>& command) {
  Dispatch([&] { dl::RunTyping(main_, restart, command); });
}

void Document::Dispatch(const std::function<void()>& command) {
  RequireOpen();
  if (dispatch_depth_ > 0) {
    command();
    return;
  }
  const ActionMark mark = MarkAction(store());
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  };
  try {
    Depth depth(dispatch_depth_);
    command();
  } catch (...) {
    if (RollBackFailedAction(mark)) Rebuild();
    if (main_ != 0) modified_ = DocumentMain::Modified::Get(main_) != 0;
    throw;
  }
  if (main_ != 0) modified_ = DocumentMain::Modified::Get(main_) != 0;
}

bool Document::Undo() {
  if (!CanUndo()) return false;
  UndoAction(main_);
  Rebuild();
  return true;
}

bool Document::CanUndo() const {
  return is_open() && UndoEnabled(main_);
}

std::string Document::UndoMenuText() const {
  RequireOpen();
  return dl::UndoMenuText(main_);
}

bool Document::never_saved() const {
  RequireOpen();
  return TField8(store(), tbl::kSavedOnce) == 0;
}

bool Document::table_clean() const {
  RequireOpen();
  return (TableOfStore(store())[hdr::kFlags] & kFlagWritable) == 0;
}

std::string Document::StoreFilePath() const {
  RequireOpen();
  const File* f = FileAt(TField32(store(), tbl::kStoreFile));
  return f ? f->Path() : std::string();
}

void Document::RequireOpen() const {
  if (main_ == 0) throw StoreError(ErrorKind::kRefused, "No document is open.");
}

void Document::Adopt(ObjRef main, const std::string& path, bool read_only) {
  const ObjRef previous = main_;
  main_ = main;
  path_ = path;
  read_only_ = read_only;
  modified_ = DocumentMain::Modified::Get(main) != 0;
  if (previous != 0) CloseDocumentStore(previous);
}

void Document::WriteStore(uint32_t label) {
  RunAction(label, false, [&] {
    DocumentMain::Modified::Set(main_, 0);
    // The save needs no room beyond what it writes; a successful save restores the reserve, a
    // failed one the rollback.
    Eng().file_reserve = 0;
    StoreSave(main_);
  });
}

void Document::Rebuild() {
  if (main_ == 0) return;
  modified_ = DocumentMain::Modified::Get(main_) != 0;
  WithdrawStoreLive(store());
}

}  // namespace dl
