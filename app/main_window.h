// The program's only top-level window: menus and toolbar built from the command table, a vertical
// splitter (receipt summary above, receipt form below), and the status bar. It owns the open
// document and runs every command through one place (Execute), which checks the command's rule,
// catches what the command throws, and re-evaluates every rule afterwards.
//
// Invariant: while a document is open and the window is live (not rebuilding), the window's size,
// position and summary height are those of the document's main WindowRecord: a user's change is
// written there at once (only when it differs), and every rebuild applies the record.
#ifndef DIVVYLOOM_APP_MAIN_WINDOW_H_
#define DIVVYLOOM_APP_MAIN_WINDOW_H_

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/help_window.h"
#include "app/queued_call.h"
#include "charts/charts_window.h"
#include "dialogs/find_dialog.h"
#include "dialogs/who_owns_what_dialog.h"
#include "document/command_rules.h"
#include "document/document.h"
#include "ledger/live_windows.h"
#include "ledger/owned_items.h"

class QAction;
class QLabel;
class QSplitter;

namespace dl {

class DetailForm;
class PayUpBox;
class PreviewPane;
class PrintJob;
class PictureToolBar;
class SummaryView;

class MainWindow : public QMainWindow, public LiveWindow {
  Q_OBJECT

 public:
  MainWindow();
  ~MainWindow() override;

  Document& document() { return document_; }

  // Start-up: opens the file named on the command line (its failure is reported), else the last
  // document when it can be read (silently otherwise), else a new document. False when not even
  // a new document could be made. The focus is then in the form's Date field, its first date
  // part selected (in the summary when the document has no receipt to type into).
  bool Start(const QString& named_file);
  // Once the start-up's splash has gone: the setup wizard when Start made a new document that
  // has nobody in it (finished, a first receipt opens), as after File > New. Runs at most once.
  void RunStartUpSetup();

  // File > Open of `path` as the user asked for it (a dialog, the shell, a drop): asks to save a
  // modified document first; the open document itself is only brought forward. True when `path`
  // is the open document afterwards.
  bool OpenDocument(const QString& path);
  // Files handed over from outside (the shell, a drop): the window comes forward and opens them
  // in order as File > Open does, stopping at the first that is refused or cancelled.
  void OpenRequested(const QStringList& files);

  // Runs command `id` when its rule allows it; false when it was disabled or failed.
  bool Execute(uint32_t id);
  // Re-evaluates every command's rule and the Undo text.
  void UpdateCommands();
  QAction* action(uint32_t id) const;
  // What the rules read now.
  CommandState State() const;

  // Asks to save a modified document: true to go on (saved or not wanted), false for Cancel.
  bool AskToSave();
  // The end after a termination signal: the document is closed unsaved.
  void CloseWithoutAsking();

  QSplitter* splitter() const { return splitter_; }
  PreviewPane* preview() const { return preview_; }
  SummaryView* summary() const { return summary_; }
  PayUpBox* payup_box() const { return payup_; }
  PictureToolBar* toolbar() const { return toolbar_; }
  DetailForm* form() const { return form_; }
  QLabel* idle_label() const { return idle_; }
  HelpWindows& help() { return help_; }
  // The Find window while it is open, and the Who Owns What dialog while it runs.
  FindDialog* findDialog() const { return find_dialog_; }
  WhoOwnsWhatDialog* ownersDialog() const { return owners_dialog_; }
  // The Charts window while it is open.
  ChartsWindow* chartsWindow() const { return charts_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildCommands();
  void ConnectHandlers();
  void Handle(uint32_t id, std::function<void()> handler);
  // Runs `f` in the document's dispatcher (when a document is open), reporting what it throws.
  bool Guarded(const std::function<void()>& f);
  // The window record was exchanged or the document changed wholesale: rebuild on the next turn.
  void LiveObjectChanged(ObjRef object, uint32_t context) override;

  bool OpenAtStart(const QString& named_file);
  // After New or Open: fits the window record to the screens, then rebuilds.
  void AfterLoad();
  // Every view from the store: title, window record, panes; then shown and focused.
  void Rebuild();
  void ApplyWindowRecord();
  void UpdateTitle();
  // The file's name, or "Untitled" for a document never saved.
  QString DocumentName() const;
  void RecordGeometry();
  void RememberLastDocument();
  ObjRef WindowRecordRef() const;
  // After a command that rewrote the household: the summary, the pay-up list and the title again,
  // then the warning when Split Equally found nobody on some receipt's date.
  void ShowHouseholdChange(bool nobody_present);

  // The commands.
  void FileNew();
  void FileOpen();
  bool FileSave();
  bool FileSaveAs();
  void EditUndo();
  void NewReceipt();
  void Delete();
  void PayUp();
  void Settings();
  // The setup wizard over a new document that has nobody in it yet.
  void RunSetup();
  // The setup wizard, written when finished; false when it was cancelled.
  bool RunSetupWizard();
  void Compact();
  // File > Import...: a CSV file chosen, its receipts previewed and entered as one action.
  void ImportCsv();
  void WhoOwnsWhat();
  // The Charts window, opened once and brought to the front after.
  void Charts();
  // Prints the Who Owns What list of `owned`, else the receipts, over `parent`.
  void Print(const std::vector<OwnedItem>* owned, QWidget* parent);
  // The paper, orientation and margins kept in the document, as one undoable action.
  void PageSetup();
  // The print preview of the Who Owns What list of `owned`, else of the receipts, in place of
  // the panes; menus, toolbar and every command are off until it ends.
  void Preview(const std::vector<OwnedItem>* owned);
  // Ends the preview (when one is up), giving back its job.
  std::unique_ptr<PrintJob> EndPreview();
  void Find();
  // Searches the list in front (Who Owns What while it runs, else the receipts) for the Find
  // window's text; nothing without a Find window.
  void FindNext();
  // FindNext as the Find window asks for it, outside any command.
  void FindNextRequested();
  void ContextHelp();
  void Help();
  void OtherPane();
  void WebSite();
  void About();
  void UpdateLockIndicators(quint32 native_modifiers);

  Document document_;
  std::map<uint32_t, QAction*> actions_;
  std::map<uint32_t, std::function<void()>> handlers_;
  PictureToolBar* toolbar_ = nullptr;
  QSplitter* splitter_ = nullptr;
  SummaryView* summary_ = nullptr;
  PayUpBox* payup_ = nullptr;
  DetailForm* form_ = nullptr;
  QLabel* idle_ = nullptr;
  QLabel* caps_ = nullptr;
  QLabel* num_ = nullptr;
  HelpWindows help_;
  QPointer<FindDialog> find_dialog_;
  QPointer<WhoOwnsWhatDialog> owners_dialog_;
  QPointer<ChartsWindow> charts_;
  PreviewPane* preview_ = nullptr;
  bool live_ = false;
  bool stale_ = false;  // a rebuild is due
  QueuedCall rebuild_{this, [this] { Guarded([this] { Rebuild(); }); }};
  // After the summary's selection changed (and has been written to the store).
  QueuedCall update_commands_{this, [this] { UpdateCommands(); }};
  bool closing_unasked_ = false;
  bool started_new_ = false;  // Start made a new document; its setup is still to come
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_MAIN_WINDOW_H_
