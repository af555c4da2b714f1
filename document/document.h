// The household document without windows: which document store is open, the file it lives in,
// and the file operations on it (new, open, save, save as, close). A document store stays open,
// and is written in place, for as long as the document is open. A new document lives in a
// temporary file until it is first saved under a name; closing it unsaved deletes that file.
//
// Every change goes through an action (RunAction: the undo step begins before the first write),
// and every command runs in one dispatcher that rolls back what a failed command began or wrote,
// and only that. Save is the action 57603, whose only change is clearing DocumentMain.modified
// before the store is written, so undoing it marks the document modified again and points the
// file back at the table version before the save. After an undo, a redo or a rollback every live
// registration of the document's objects ends (ledger/live_windows.h): the windows reload.
//
// Invariant: main() is 0, or the DocumentMain record (handle 0x220) of a document store that this
// object opened and that is still open. New and Open open the next store before they close the
// previous one, so a failure to open leaves the current document as it was. modified() equals
// DocumentMain.modified after every operation of this class. The engine must be running with
// store 0 open.
#ifndef DIVVYLOOM_APP_DOCUMENT_H_
#define DIVVYLOOM_APP_DOCUMENT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "store/format.h"
#include "store/undo.h"

namespace dl {

// Document handles this class relies on.
inline constexpr Handle kDocumentMainHandle{0x220};
inline constexpr uint32_t kDocumentMainClass = 0x240;
inline constexpr Handle kReceiptListHandle{0x240};
inline constexpr Handle kMainWindowRecordHandle{0x280};
// Store 0: the template document, a byte array whose elements are a complete document file.
inline constexpr ObjRef kTemplateDocument = MakeRef(kPreferencesStore, Handle{0x480});
// Prefix of the temporary files of new documents.
inline constexpr char kNewDocumentPrefix[] = "Dl";

// The bytes of the template document. Throws StoreError when store 0 holds none.
std::vector<uint8_t> TemplateDocumentImage();

class Document {
 public:
  enum class OpenResult {
    kOpened,
    kNotAStore,    // not a document this program can read; the current document stays
    kAlreadyOpen,  // the path names the open document's own file: nothing was done
  };

  Document() = default;
  ~Document();  // closes an open document, ignoring errors
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Makes a new document from the template in a temporary file (prefix "Dl") in `folder`, else
  // in $TMPDIR, and makes it the open one. On failure the temporary file is deleted and the current
  // document stays.
  void New(const std::string& folder = std::string());
  // Opens the regular file at `path`, read-write with the write lock, else read-only, and makes it
  // the open document. File errors throw FileError (the current document stays). A path that names
  // the open document's file, however spelt, does nothing (kAlreadyOpen).
  OpenResult Open(const std::string& path);
  // Writes the open document to its file as the undoable action 57603. Refused (StoreError) for a
  // new document, which has no name yet: it is saved with SaveAs; refused (FileError) for a
  // read-only one, which is never written, and for one whose path no longer names its file. A
  // failed write is rolled back.
  void Save();
  // Saves the open document under `path`, which becomes its path: a never-saved document is
  // written in its temporary file and moved there (an action with label 0: it cannot be undone), a
  // saved document's file is copied there and the document continues in the copy (the old file
  // keeps its last saved content). The file at `path` is replaced in one rename, never truncated or
  // deleted first, unless another program has it open. A path naming the document's own file
  // (another spelling, a link) is Save. When the file cannot be put in place, the document stays
  // in its file and keeps its path.
  void SaveAs(const std::string& path);
  // Ends every live registration of the document's objects and closes
  // the store through its DocumentMain: a never-saved store is deleted with its file, a saved one
  // is closed, and rewritten compactly when the compaction advice says so. Unsaved changes are
  // discarded. The document is forgotten even when closing fails.
  void Close();

  // Runs `command` as the undoable action `label` on the open document: a new undo step, with
  // `mark` marking the document modified (in the store and here), then the command, inside
  // Dispatch.
  void RunAction(UndoLabel label, bool mark, const std::function<void()>& command);
  // A keystroke of a bound field, inside Dispatch: joins the current Typing step unless `restart`
  // (the caret moved, the field changed, an undo came between), else begins a Typing action.
  void RunTyping(bool restart, const std::function<void()>& command);
  // The dispatcher every command runs in. When `command` throws and it began an action or wrote
  // into the current step, that step is rolled back, a step with label 0 begun ("Can't undo") and
  // the views rebuilt; a failure that changed nothing (a paint, Find, a failed sort compare)
  // leaves the user's last action and its redo as they were. The heap is recovered either way
  // and the exception rethrown. A dispatch inside another belongs to the outer one.
  void Dispatch(const std::function<void()>& command);
  // The Undo command: undoes the current step, or redoes it when it was undone, then rebuilds the
  // views. False, doing nothing, when there is no step (the command is disabled).
  bool Undo();
  bool CanUndo() const;
  // The Undo menu item's text ("&Undo Typing\tCtrl+Z", "&Redo ...", "Can't undo").
  std::string UndoMenuText() const;
  // The document's modified state (DocumentMain.modified).
  bool modified() const { return modified_; }

  bool is_open() const { return main_ != ObjRef{}; }
  // The DocumentMain reference (store id in the high byte), 0 when none is open.
  ObjRef main() const { return main_; }
  // The name given by Open or SaveAs; empty for a new document.
  const std::string& path() const { return path_; }
  bool read_only() const { return read_only_.has_value(); }
  // Throws the FileError a write to a read-only document would meet ("... is read-only", or "...
  // is in use by another program"); nothing when the document may be written.
  void RequireWritable() const;
  // Why a read-only document could not be opened for writing (kSharingViolation: another program
  // has it open); nullopt when it is not read-only.
  std::optional<FileCause> read_only_cause() const { return read_only_; }
  // True until the store is first written to a file of its own (the store's savedOnce field).
  bool never_saved() const;
  // True while the store's handle table is as it was last written (nothing to save).
  bool table_clean() const;
  // Where the store's file is now: the temporary file of a new document, else path().
  std::string StoreFilePath() const;

 private:
  StoreId store() const { return StoreIdOf(main_); }
  void RequireOpen() const;
  // Refuses a save into a file that another program moved away or deleted (it would vanish at
  // close) or replaced at the document's path: FileError of cause kNotFound.
  void RequireFileInPlace() const;
  // Makes `main` the open document and closes the previous one; a failure to close that one is
  // thrown after the switch.
  void Adopt(ObjRef main, const std::string& path, std::optional<FileCause> read_only);
  // Runs `write` as an action labelled `label` that clears `modified`; rolled back on failure.
  // path() follows the store's file afterwards.
  void WriteStore(UndoLabel label, const std::function<void()>& write);
  // Reads modified() from the store and ends every live registration of its objects.
  void Rebuild();

  ObjRef main_ = ObjRef{};
  std::string path_;
  std::optional<FileCause> read_only_;
  bool modified_ = false;
  int dispatch_depth_ = 0;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_DOCUMENT_H_
