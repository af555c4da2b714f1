#include "document/document.h"

#include <cerrno>
#include <memory>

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
#include "store/store_files.h"

namespace dl {

namespace {

constexpr uint32_t kRootCloseSlot = 3;

bool HoldsDocumentMain(StoreId s) {
  const ObjRef main = MakeRef(s, kDocumentMainHandle);
  if (!HandleInTable(main)) return false;
  const uint8_t* e = EntryOf(main);
  if ((EState(e) & kStateFree) || EWhere(e) == 0) return false;
  return OClass(ObjResolve(main)) == kDocumentMainClass;
}

// Every view reads the receipt list and the selection bytes whole: a document whose lists the
// heap cannot hold is refused at open with the limit named, not at its first command.
void RequireResidentLists(StoreId s) {
  for (const Handle handle : {kReceiptListHandle, doc_ref::kEditContext}) {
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
void DropStore(StoreId s) {
  try {
    StoreClose(MakeRef(s, kRootHandle), kCloseStoreFile | kCloseTemplateFile, nullptr);
  } catch (const std::exception&) {
  }
}

// Opens a document store on `file` and returns its DocumentMain reference, or 0 when the file
// holds no document this program can read (the file is then closed). A store that opened but
// failed afterwards is closed again before the error is thrown.
ObjRef OpenDocumentStore(std::unique_ptr<File> file) {
  const ObjRef root = StoreOpenOwned(std::move(file));
  if (!root) return ObjRef{};
  const StoreId s = StoreIdOf(root);
  try {
    if (!HoldsDocumentMain(s)) {
      DropStore(s);
      return ObjRef{};
    }
    RequireResidentLists(s);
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

void Document::New(const std::string& folder) {
  const std::vector<uint8_t> image = TemplateDocumentImage();
  std::unique_ptr<File> file =
      CreateTempFile(folder.empty() ? TempFolder() : folder, kNewDocumentPrefix);
  const std::string temp = file->Path();
  ObjRef main = ObjRef{};
  try {
    file->Write(0, image.data(), image.size());
    main = OpenDocumentStore(std::move(file));
    if (!main) throw StoreError("The program's template document cannot be opened.");
  } catch (...) {
    DeleteFileQuietly(temp);
    throw;
  }
  Adopt(main, std::string(), std::nullopt);
}

Document::OpenResult Document::Open(const std::string& path) {
  if (is_open() && SameFile(path, StoreFilePath())) return OpenResult::kAlreadyOpen;
  std::unique_ptr<File> file;
  std::optional<FileCause> read_only;
  try {
    file = OpenFile(path, OpenMode::kReadWrite);
  } catch (const FileError& e) {
    file = OpenFile(path, OpenMode::kReadOnly);
    read_only = e.cause();
  }
  const ObjRef main = OpenDocumentStore(std::move(file));
  if (!main) return OpenResult::kNotAStore;
  Adopt(main, path, read_only);
  return OpenResult::kOpened;
}

void Document::Save() {
  RequireOpen();
  if (path_.empty())
    throw StoreError(ErrorKind::kRefused, "A new document is saved under a name first.");
  RequireWritable();  // a read-only document is never written
  RequireFileInPlace();
  WriteStore(action::kSave, [&] { StoreWrite(main_); });
}

void Document::SaveAs(const std::string& path) {
  RequireOpen();
  const std::string current = StoreFilePath();
  // In place only while `path` still names the open file: one another program moved away (or
  // replaced) is not where the user asked the document to be.
  File* file = FileAt(TField32(store(), tbl::kStoreFile));
  if ((path == current || SameFile(path, current)) && (!file || PathNamesFile(path, *file))) {
    RequireWritable();
    path_ = current;
    WriteStore(action::kSave, [&] { StoreWrite(main_); });
    return;
  }
  if (never_saved()) {
    // A moved temporary file has no earlier table version of its own to go back to.
    WriteStore(action::kNone, [&] { StoreSaveAsMove(main_, path); });
  } else {
    WriteStore(action::kSave, [&] { StoreSaveAsCopy(main_, path); });
  }
}

void Document::RequireWritable() const {
  if (!read_only_) return;
  const bool busy = *read_only_ == FileCause::kSharingViolation;
  throw FileError(busy ? ErrorKind::kInUse : ErrorKind::kReadOnly,
                  busy ? FileCause::kSharingViolation : FileCause::kAccessDenied,
                  busy ? EAGAIN : EACCES, path_,
                  "cannot change '" + path_ +
                      "': " + (busy ? "it is in use by another program" : "it is read-only"));
}

void Document::RequireFileInPlace() const {
  File* file = FileAt(TField32(store(), tbl::kStoreFile));
  if (file && !PathNamesFile(path_, *file))
    throw FileError(FileCause::kNotFound, ENOENT, path_,
                    "cannot save '" + path_ + "': it was moved or deleted by another program");
}

void Document::Close() {
  if (!main_) return;
  const ObjRef main = main_;
  main_ = ObjRef{};
  path_.clear();
  read_only_.reset();
  CloseDocumentStore(main);
}

void Document::RunAction(UndoLabel label, bool mark, const std::function<void()>& command) {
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
    if (main_) modified_ = DocumentMain::Modified::Get(main_) != 0;
    throw;
  }
  if (main_) modified_ = DocumentMain::Modified::Get(main_) != 0;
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
  if (!main_) throw StoreError(ErrorKind::kRefused, "No document is open.");
}

void Document::Adopt(ObjRef main, const std::string& path, std::optional<FileCause> read_only) {
  const ObjRef previous = main_;
  main_ = main;
  path_ = path;
  read_only_ = read_only;
  modified_ = DocumentMain::Modified::Get(main) != 0;
  if (previous) CloseDocumentStore(previous);
}

void Document::WriteStore(UndoLabel label, const std::function<void()>& write) {
  // The document's path follows the store's file wherever the write left it, also after a
  // failure: a copy put in place before a failed save is where the document now lives.
  auto follow_file = [&] {
    if (!main_ || never_saved()) return;
    const std::string at = StoreFilePath();
    if (at == path_) return;
    path_ = at;
    read_only_.reset();
  };
  try {
    RunAction(label, false, [&] {
      DocumentMain::Modified::Set(main_, 0);
      write();
    });
  } catch (...) {
    follow_file();
    throw;
  }
  follow_file();
}

void Document::Rebuild() {
  if (!main_) return;
  modified_ = DocumentMain::Modified::Get(main_) != 0;
  WithdrawStoreLive(store());
}

}  // namespace dl
