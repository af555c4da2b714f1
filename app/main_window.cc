#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWhatsThis>
#include <QWindow>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/application.h"
#include "app/failure_report.h"
#include "app/payup_box.h"
#include "app/splash.h"
#include "app/summary_view.h"
#include "app/toolbar.h"
#include "dialogs/csv_import_dialog.h"
#include "dialogs/custom_dialog.h"
#include "dialogs/find_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/setup_wizard.h"
#include "dialogs/tip_dialog.h"
#include "dialogs/who_owns_what_dialog.h"
#include "document/error_messages.h"
#include "entry/detail_form.h"
#include "entry/obj_ref_edit.h"
#include "ledger/actions.h"
#include "ledger/compact.h"
#include "ledger/payup.h"
#include "ledger/records.h"
#include "ledger/summary.h"
#include "ledger/window_record.h"
#include "platform/error.h"
#include "platform/file.h"
#include "printing/page_setup_dialog.h"
#include "printing/preview_pane.h"
#include "printing/printer_setup.h"
#include "printing/report_printing.h"

namespace dl {

namespace {

// The help context of `w` or of its nearest parent that keeps one, else the main window's.
uint32_t HelpContextOf(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    const QVariant v = w->property("helpContext");
    if (v.isValid()) return v.toUInt();
  }
  return help::kMainWindow;
}

// The topic of a command's action; a command without a topic of its own opens the index.
uint32_t CommandHelpContext(const QAction* a) {
  bool numeric = false;
  const uint32_t id = a->objectName().toUInt(&numeric);
  if (!numeric || HelpTopicUrl(help::CommandContext(id)).isEmpty()) return help::kContents;
  return help::CommandContext(id);
}

// The menu item a click or a key in Click for Help mode would run, else null.
QAction* ChosenMenuItem(QMenu* menu, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton ? menu->actionAt(mouse->position().toPoint())
                                             : nullptr;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return menu->activeAction();
  }
  return nullptr;
}

constexpr StringId kStringIdle{57345};
constexpr StringId kStringSaveAs{61441};
constexpr StringId kStringUntitled{61443};
constexpr StringId kStringAskToSave{61446};
constexpr char kFileFilter[] = "Divvyloom (*.DL)";
constexpr StringId kStringNoRoomToPrint{32930};
constexpr StringId kStringCommandFailed{61705};

// X11 modifier bits of the lock keys, as key events carry them on xcb.
constexpr quint32 kX11LockMask = 0x02;
constexpr quint32 kX11Mod2Mask = 0x10;

bool Within(const QWidget* w, const QWidget* ancestor) {
  return w && ancestor && (w == ancestor || ancestor->isAncestorOf(w));
}

// The wait cursor for as long as it lives.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

bool SameFile(const QString& a, const std::string& b) {
  std::error_code ec;
  return !b.empty() && std::filesystem::equivalent(a.toStdString(), b, ec);
}

}  // namespace

MainWindow::MainWindow() {
  setObjectName(QStringLiteral("mainWindow"));
  setAcceptDrops(true);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("59648"));
  splitter_->setChildrenCollapsible(true);
  summary_ = new SummaryView(document_, splitter_);
  summary_->installEventFilter(this);
  summary_->setProperty("helpContext", help::kSummaryList);
  // The receipt form: it shows the receipt the summary opens, and what it changes redraws the
  // receipt's summary row and the balances.
  form_ = new DetailForm(
      document_, summary_, [this](const std::function<void()>& f) { return Guarded(f); },
      splitter_);
  splitter_->addWidget(summary_);
  splitter_->addWidget(form_);
  connect(summary_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { update_commands_.request(); });
  connect(summary_, &SummaryView::formFocusRequested, this,
          [this] { form_->setFocus(Qt::TabFocusReason); });
  form_->setSetupRunner([this] { return RunSetupWizard(); });
  summary_->setCommitHook([this] { return form_->checkPendingEntry(nullptr); });
  connect(form_, &DetailForm::selectionMoved, this, [this] { update_commands_.request(); });
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { update_commands_.request(); });
  connect(summary_, &SummaryView::receiptShown, form_, &DetailForm::showRow);
  connect(summary_, &SummaryView::openReceiptMoved, form_, &DetailForm::showRow);
  form_->setCustomRunner([this](ObjRef receipt, int32_t item, uint8_t field) {
    RunCustomDialog(
        document_.main(), [this](const std::function<void()>& f) { return Guarded(f); }, this,
        receipt, static_cast<uint32_t>(item), field);
  });
  connect(form_, &DetailForm::receiptEdited, this, [this] {
    payup_->reload();
    UpdateTitle();
    UpdateCommands();
  });
  setCentralWidget(splitter_);

  statusBar()->setObjectName(QStringLiteral("59393"));
  statusBar()->setProperty("helpContext", help::kStatusBar);
  idle_ = new QLabel(Text(kStringIdle), this);
  idle_->setObjectName(QStringLiteral("idleText"));
  statusBar()->addWidget(idle_, 1);
  caps_ = new QLabel(this);
  caps_->setObjectName(QStringLiteral("capsIndicator"));
  num_ = new QLabel(this);
  num_->setObjectName(QStringLiteral("numIndicator"));
  for (QLabel* l : {caps_, num_}) {
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("CAPS")) + 8);
    l->setAlignment(Qt::AlignCenter);
    statusBar()->addPermanentWidget(l);
  }

  BuildCommands();
  ConnectHandlers();

  FailureReporter::Instance().SetRecoveryHook([this] {
    if (document_.is_open()) Rebuild();
  });
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateCommands(); });
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  // Nothing of the window may run while it is being taken apart.
  disconnect(qApp, nullptr, this, nullptr);
  qApp->removeEventFilter(this);
  FailureReporter::Instance().SetRecoveryHook(nullptr);
  help_.CloseAll();
}

// --- Commands ---

void MainWindow::BuildCommands() {
  toolbar_ = new PictureToolBar(this);
  addToolBar(toolbar_);
  const QStringList labels = Text(kStringToolbarLabels).split('\n');

  std::map<Menu, QMenu*> menus;
  std::vector<std::pair<int, QAction*>> buttons;
  for (const CommandSpec& c : Commands()) {
    auto* a = new QAction(this);
    a->setObjectName(QString::number(c.id));
    a->setStatusTip(PromptOf(c.prompt()));
    a->setToolTip(TooltipOf(c.prompt()));
    a->setWhatsThis(PromptOf(c.prompt()));
    if (c.text) a->setText(QString::fromUtf8(c.text));
    QList<QKeySequence> keys;
    for (const char* k : c.keys)
      if (k) keys.append(QKeySequence(QString::fromLatin1(k)));
    // The action's own shortcut only labels the menu item; the window's shortcuts below always
    // take the key, so a disabled command's key never reaches the focused control.
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WidgetShortcut);
    for (const QKeySequence& k : keys) {
      auto* s = new QShortcut(k, this);
      s->setContext(Qt::WindowShortcut);
      connect(s, &QShortcut::activated, this, [this, id = c.id] { Execute(id); });
    }
    connect(a, &QAction::triggered, this, [this, id = c.id] { Execute(id); });
    actions_[c.id] = a;
    if (c.menu != Menu::kNone) {
      QMenu*& m = menus[c.menu];
      if (!m) {
        m = menuBar()->addMenu(QString::fromUtf8(MenuTitle(c.menu)));
        connect(m, &QMenu::aboutToShow, this, &MainWindow::UpdateCommands);
      }
      m->addAction(a);
      if (c.separator_after) m->addSeparator();
    }
    if (c.toolbar >= 0) {
      if (c.toolbar < labels.size()) a->setIconText(labels[c.toolbar]);
      buttons.emplace_back(c.toolbar, a);
    }
  }
  std::sort(buttons.begin(), buttons.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [place, a] : buttons) {
    if (place == 6) toolbar_->AddGap();
    toolbar_->AddButton(a);
  }
  toolbar_->FinishButtons();
  payup_ = new PayUpBox(document_, toolbar_);
  payup_->setProperty("helpContext", help::kPayUpBox);
  toolbar_->SetBox(payup_);
  connect(payup_, &QComboBox::activated, this, [this] { UpdateCommands(); });
}

void MainWindow::Handle(uint32_t id, std::function<void()> handler) {
  handlers_[id] = std::move(handler);
}

void MainWindow::ConnectHandlers() {
  Handle(cmd::kNew, [this] { FileNew(); });
  Handle(cmd::kOpen, [this] { FileOpen(); });
  Handle(cmd::kSave, [this] { FileSave(); });
  Handle(cmd::kSaveAs, [this] { FileSaveAs(); });
  Handle(cmd::kExit, [this] { close(); });
  Handle(cmd::kUndo, [this] { EditUndo(); });
  Handle(cmd::kNewReceipt, [this] { NewReceipt(); });
  Handle(cmd::kDelete, [this] { Delete(); });
  Handle(cmd::kCut, [this] { form_->cut(); });
  Handle(cmd::kCopy, [this] { form_->copy(); });
  Handle(cmd::kPaste, [this] { form_->paste(); });
  Handle(cmd::kSortByDate, [this] { summary_->sort(summary_column::kDate); });
  Handle(cmd::kSortByPaidTo, [this] { summary_->sort(summary_column::kPaidTo); });
  Handle(cmd::kPayUp, [this] { PayUp(); });
  Handle(cmd::kSettings, [this] { Settings(); });
  Handle(cmd::kCompact, [this] { Compact(); });
  Handle(cmd::kImport, [this] { ImportCsv(); });
  Handle(cmd::kWhoOwnsWhat, [this] { WhoOwnsWhat(); });
  Handle(cmd::kCharts, [this] { Charts(); });
  Handle(cmd::kPrint, [this] { Print(nullptr, this); });
  Handle(cmd::kPageSetup, [this] { PageSetup(); });
  Handle(cmd::kPrintPreview, [this] { Preview(nullptr); });
  Handle(cmd::kFind, [this] { Find(); });
  Handle(cmd::kFindNext, [this] { FindNext(); });
  Handle(cmd::kAtAGlance, [this] { help_.Show(help::kAtAGlance, this); });
  Handle(cmd::kHelpTopics, [this] { help_.Show(help::kContents, this); });
  Handle(cmd::kContextHelp, [this] { ContextHelp(); });
  Handle(cmd::kHelp, [this] { Help(); });
  // Two panes: the next one and the previous one are both the other one.
  Handle(cmd::kNextPane, [this] { OtherPane(); });
  Handle(cmd::kPreviousPane, [this] { OtherPane(); });
  Handle(cmd::kWebSite, [this] { WebSite(); });
  Handle(cmd::kAbout, [this] { About(); });
  Handle(cmd::kTipOfTheDay, [this] {
    TipOfTheDayDialog dialog(this);
    dialog.exec();
  });
}

QAction* MainWindow::action(uint32_t id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

CommandState MainWindow::State() const {
  CommandState s;
  try {
    ReadDocumentState(document_, &s);
  } catch (const std::exception&) {
    // A document whose records cannot be read offers only what needs none of them.
    s = CommandState();
    s.document_open = document_.is_open();
  }
  s.main_window_active = isActiveWindow();
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  s.clipboard_text = clip != nullptr && clip->hasText();
  const QWidget* f = QApplication::focusWidget();
  if (Within(f, summary_)) {
    s.focus = FocusedView::kSummary;
    s.focused_view_can_delete = SummaryCanDelete(s);
  } else if (Within(f, form_)) {
    s.focus = FocusedView::kReceiptForm;
    s.focused_view_can_delete = form_->canDelete();
    s.edit_focused = form_->editFocused();
    s.edit_selection = form_->editHasSelection();
  }
  return s;
}

void MainWindow::UpdateCommands() {
  const CommandState s = State();
  for (const CommandSpec& c : Commands()) {
    QAction* a = actions_[c.id];
    a->setEnabled(!preview_ && handlers_.count(c.id) && CommandEnabled(c.rule, s));
  }
  QString undo = Text(kStringCantUndo);
  if (document_.is_open()) {
    try {
      // The accelerator shows through the action's shortcut.
      undo = QString::fromStdString(document_.UndoMenuText()).section('\t', 0, 0);
    } catch (const std::exception&) {
    }
  }
  actions_[cmd::kUndo]->setText(undo);
}

bool MainWindow::Execute(uint32_t id) {
  const CommandSpec* command = FindCommand(id);
  const auto handler = handlers_.find(id);
  // While the preview is up no command runs: the document stays as it is previewed.
  if (preview_ || command == nullptr || handler == handlers_.end() ||
      !CommandEnabled(command->rule, State()))
    return false;
  // A command first commits the receipt form's field, which may refuse; Undo and the edit
  // commands act on the field as it is.
  const bool on_field = id == cmd::kUndo || id == cmd::kCut || id == cmd::kCopy ||
                        id == cmd::kPaste ||
                        (id == cmd::kDelete && Within(QApplication::focusWidget(), form_));
  if (!on_field && !form_->checkPendingEntry(nullptr)) return false;
  const bool ok = Guarded(handler->second);
  if (stale_) Guarded([this] { Rebuild(); });
  // The document's modified state is settled once the dispatch has ended.
  UpdateTitle();
  UpdateCommands();
  return ok;
}

bool MainWindow::Guarded(const std::function<void()>& f) {
  return RunGuarded([&] {
    if (document_.is_open())
      document_.Dispatch(f);
    else
      f();
  });
}

void MainWindow::LiveObjectChanged(ObjRef, uint32_t) {
  stale_ = true;
  rebuild_.request();
}

// --- Documents ---

bool MainWindow::Start(const QString& named_file) {
  if (!OpenAtStart(named_file)) return false;
  auto* date = form_->findChild<DateObjRefEdit*>(QStringLiteral("1002"));
  if (date != nullptr && date->isEnabled()) {
    date->setFocus(Qt::OtherFocusReason);
    date->selectFirstPart();
  }
  return true;
}

bool MainWindow::OpenAtStart(const QString& named_file) {
  QString file = named_file;
  if (file.isEmpty()) {
    // The remembered document opens only when it is still a regular file; anything else (gone,
    // a pipe, a device) counts as missing.
    std::u16string last;
    try {
      last = ReadText(MakeRef(kPreferencesStore, pref_ref::kLastDocument));
    } catch (const std::exception&) {
    }
    const QString path = QString::fromStdU16String(last);
    if (!path.isEmpty() && QFileInfo(path).isFile()) file = path;
  }
  if (!file.isEmpty()) {
    const QString path = QFileInfo(file).absoluteFilePath();
    try {
      if (document_.Open(path.toStdString()) == Document::OpenResult::kOpened) {
        RememberLastDocument();
      } else if (!named_file.isEmpty()) {
        ShowMessage(this, Text(kIncompatibleDocumentMessage));
      }
    } catch (...) {
      // Only a document the user named is worth a message; the last one is quietly replaced.
      if (!named_file.isEmpty()) ShowMessage(this, FailureText(std::current_exception()));
    }
  }
  if (document_.is_open() && Guarded([this] { AfterLoad(); })) return true;
  // Nothing opened, or what opened cannot be shown (its failure was reported): a new document.
  try {
    document_.New();
  } catch (const std::exception&) {
    return false;
  }
  started_new_ = true;
  return Guarded([this] { AfterLoad(); });
}

bool MainWindow::OpenDocument(const QString& file) {
  const QString path = QFileInfo(file).absoluteFilePath();
  if (document_.is_open() && SameFile(path, document_.StoreFilePath())) {
    // The open document itself: only brought forward.
    raise();
    activateWindow();
    return true;
  }
  if (!AskToSave()) return false;
  try {
    WaitCursor wait;
    if (document_.Open(path.toStdString()) != Document::OpenResult::kOpened) {
      ShowMessage(this, Text(kIncompatibleDocumentMessage));
      return false;
    }
  } catch (const Error& e) {
    // A file that turns out damaged while it opens is as unreadable as one that is no store.
    ShowMessage(this, e.kind() == ErrorKind::kDamaged ? Text(kIncompatibleDocumentMessage)
                                                      : FailureText(std::current_exception()));
    return false;
  } catch (...) {
    ShowMessage(this, FailureText(std::current_exception()));
    return false;
  }
  RememberLastDocument();
  AfterLoad();
  return true;
}

bool MainWindow::AskToSave() {
  if (!document_.is_open() || !document_.modified()) return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Divvyloom"),
                  Text(kStringAskToSave).arg(DocumentName()),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("askToSave"));
  box.button(QMessageBox::Discard)->setText(QStringLiteral("Don't Save"));
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save: {
      bool saved = false;
      Guarded([&] { saved = FileSave(); });
      return saved;
    }
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

void MainWindow::FileNew() {
  if (!AskToSave()) return;
  document_.New();
  AfterLoad();
  RunSetup();
}

void MainWindow::ShowHouseholdChange(bool nobody_present) {
  summary_->reload();
  payup_->reload();
  // The charts name the persons and choices, which a household change may rename.
  if (charts_) charts_->reload();
  UpdateTitle();
  if (nobody_present) ShowMessage(this, Text(kStringNobodyPresent), false);
}

void MainWindow::RunSetup() {
  if (ElementCount(MakeRef(StoreIdOf(document_.main()), doc_ref::kPersons), RefList::kElement) > 0)
    return;
  form_->setUp();
}

void MainWindow::RunStartUpSetup() {
  if (!started_new_ || !isVisible()) return;
  started_new_ = false;
  if (document_.is_open()) RunSetup();
}

bool MainWindow::RunSetupWizard() {
  SetupWizard wizard(document_, this);
  if (wizard.exec() != QDialog::Accepted) return false;
  wizard.Write();
  form_->reloadNameBoxes();
  ShowHouseholdChange(false);
  return true;
}

void MainWindow::FileOpen() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("openDialog"));
  dialog.setWindowTitle(QStringLiteral("Open"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(QString::fromLatin1(kFileFilter));
  if (!document_.path().empty())
    dialog.setDirectory(QFileInfo(QString::fromStdString(document_.path())).absolutePath());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenDocument(dialog.selectedFiles().first());
}

bool MainWindow::FileSave() {
  if (document_.never_saved()) return FileSaveAs();
  if (document_.read_only()) {
    // A document opened read-only is never written: it can only be saved under another name.
    ShowMessage(this, Text(kFileAccessDeniedMessage).arg(QString::fromStdString(document_.path())));
    return FileSaveAs();
  }
  try {
    WaitCursor wait;
    document_.Save();
  } catch (...) {
    // The save was rolled back: the document is modified again (the title follows).
    UpdateTitle();
    throw;
  }
  UpdateTitle();
  return true;
}

bool MainWindow::FileSaveAs() {
  QFileDialog dialog(this, Text(kStringSaveAs));
  dialog.setObjectName(QStringLiteral("saveAsDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromLatin1(kFileFilter));
  dialog.setDefaultSuffix(QStringLiteral("DL"));
  if (!document_.path().empty()) dialog.selectFile(QString::fromStdString(document_.path()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
  try {
    WaitCursor wait;
    document_.SaveAs(path.toStdString());
  } catch (...) {
    UpdateTitle();
    throw;
  }
  RememberLastDocument();
  UpdateTitle();
  return true;
}

void MainWindow::CloseWithoutAsking() {
  closing_unasked_ = true;
  close();
}

void MainWindow::RememberLastDocument() {
  WriteText(MakeRef(kPreferencesStore, pref_ref::kLastDocument),
            QString::fromStdString(document_.path()).toStdU16String());
}

void MainWindow::EditUndo() {
  document_.Undo();
  Rebuild();
  summary_->scrollTo(summary_->model()->index(std::max(summary_->firstSelectedRow(), 0), 0));
}

void MainWindow::NewReceipt() {
  // The first time it brings the user to the last receipt; from there, or in a document without
  // receipts, it adds one as its own action.
  const int last = static_cast<int>(SummaryRowCount(StoreIdOf(document_.main()))) - 1;
  if (last < 0 || summary_->firstSelectedRow() == last)
    document_.RunAction(action::kNewReceipt, true, [&] { summary_->openRow(last + 1, 1, 0); });
  else
    summary_->openRow(last, 1, 0);
}

void MainWindow::Delete() {
  if (Within(QApplication::focusWidget(), summary_))
    summary_->deleteReceipts();
  else if (Within(QApplication::focusWidget(), form_))
    form_->deleteSelection();
  payup_->reload();
}

void MainWindow::Settings() {
  SettingsDialog dialog(document_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const SettingsAccepted result = dialog.Write();
  form_->reloadNameBoxes();
  ShowHouseholdChange(result.nobody_present);
}

void MainWindow::PayUp() {
  PayUpResult result{};
  document_.RunAction(action::kPayUp, true,
                      [&] { result = dl::PayUp(StoreIdOf(document_.main())); });
  ShowHouseholdChange(result.nobody_present);
}

void MainWindow::Compact() {
  CompactResult result{};
  document_.RunAction(action::kCompact, true,
                      [&] { result = CompactReceipts(StoreIdOf(document_.main())); });
  ShowHouseholdChange(result.nobody_present);
}

void MainWindow::ImportCsv() {
  QFileDialog dialog(this, QStringLiteral("Import"));
  dialog.setObjectName(QStringLiteral("importDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(
      {QStringLiteral("CSV files (*.csv *.CSV)"), QStringLiteral("All files (*)")});
  if (!document_.path().empty())
    dialog.setDirectory(QFileInfo(QString::fromStdString(document_.path())).absolutePath());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  CsvImportDialog importer(document_, ReadCsv(ReadWholeFile(path.toStdString(), kMaxCsvBytes)),
                           QFileInfo(path).fileName(), this);
  if (importer.exec() != QDialog::Accepted) return;
  const CsvImported done = importer.Write();
  form_->reloadNameBoxes();
  summary_->reload();
  payup_->reload();
  UpdateTitle();
  if (done.nobody_present) ShowMessage(this, Text(kStringNobodyPresent), false);
}

void MainWindow::WhoOwnsWhat() {
  WhoOwnsWhatDialog dialog(document_, this);
  connect(&dialog, &WhoOwnsWhatDialog::receiptOpenRequested, this, [this](int row, int item) {
    summary_->openRow(row, EditContext::kFocusFormField, item);
  });
  connect(&dialog, &WhoOwnsWhatDialog::findRequested, this, [this] {
    if (form_->checkPendingEntry(nullptr)) Guarded([this] { Find(); });
  });
  connect(&dialog, &WhoOwnsWhatDialog::findNextRequested, this, &MainWindow::FindNextRequested);
  connect(&dialog, &WhoOwnsWhatDialog::printRequested, this, [this, &dialog] {
    const std::vector<OwnedItem> items = dialog.list()->items();
    Guarded([&] { Print(&items, &dialog); });
  });
  const QPointer<WhoOwnsWhatDialog> previous = owners_dialog_;
  owners_dialog_ = &dialog;
  // A window-modal dialog blocks every window whose transient parent is the main window: the Find
  // window stays usable above it while it is its transient parent.
  dialog.winId();
  if (find_dialog_ && find_dialog_->windowHandle())
    find_dialog_->windowHandle()->setTransientParent(dialog.windowHandle());
  struct Restore {
    MainWindow* w;
    QPointer<WhoOwnsWhatDialog> previous;
    ~Restore() {
      w->owners_dialog_ = previous;
      if (w->find_dialog_ && w->find_dialog_->windowHandle())
        w->find_dialog_->windowHandle()->setTransientParent(w->windowHandle());
    }
  } restore{this, previous};
  std::optional<std::vector<OwnedItem>> preview;
  connect(&dialog, &WhoOwnsWhatDialog::previewRequested, this,
          [&] { preview = dialog.list()->items(); });
  dialog.exec();
  if (preview) Preview(&*preview);
}

void MainWindow::Charts() {
  if (!charts_) charts_ = new ChartsWindow(document_, this);
  charts_->show();
  charts_->raise();
  charts_->activateWindow();
}

void MainWindow::Print(const std::vector<OwnedItem>* owned, QWidget* parent) {
  PrintWithDialog(document_, DocumentName(), owned, summary_->firstSelectedRow() >= 0, nullptr,
                  parent);
}

void MainWindow::Preview(const std::vector<OwnedItem>* owned) {
  const PageSetupValues values = ReadPageSetup(document_.main());
  std::unique_ptr<QPrinter> printer = PrinterFor(values);
  if (!printer) {
    ShowMessage(this, Text(kStringCommandFailed));
    return;
  }
  std::unique_ptr<PrintJob> job = MakeJob(document_, DocumentName(), owned);
  if (!job->Begin(*printer, values.margins)) {
    ShowMessage(this, Text(kStringNoRoomToPrint));
    return;
  }
  preview_ = new PreviewPane(std::move(job), std::move(printer), values.margins, this);
  connect(preview_, &PreviewPane::closeRequested, this, [this] { EndPreview(); });
  connect(preview_, &PreviewPane::printRequested, this, [this] {
    // What is printed is what was previewed.
    const std::unique_ptr<PrintJob> job = EndPreview();
    Guarded([&] { PrintWithDialog(document_, DocumentName(), nullptr, false, job.get(), this); });
  });
  takeCentralWidget();  // the panes stay as they are, out of sight
  splitter_->hide();
  setCentralWidget(preview_);
  preview_->show();
  menuBar()->hide();
  toolbar_->hide();
  layout()->activate();
  UpdateCommands();
  preview_->setFocus();
}

std::unique_ptr<PrintJob> MainWindow::EndPreview() {
  if (!preview_) return nullptr;
  std::unique_ptr<PrintJob> job = preview_->takeJob();
  takeCentralWidget();
  preview_->hide();
  preview_->deleteLater();  // it may be running the button that ended it
  preview_ = nullptr;
  setCentralWidget(splitter_);
  splitter_->show();
  menuBar()->show();
  toolbar_->show();
  UpdateCommands();
  summary_->setFocus();
  return job;
}

void MainWindow::PageSetup() {
  const ObjRef main = document_.main();
  const PageSetupValues values = ReadPageSetup(main);
  const std::unique_ptr<QPrinter> printer = PrinterFor(values);
  if (!printer) return;  // no printer: nothing to set up
  PageSetupDialog dialog(values, *printer, CurrentRegionalSettings().measurement, this);
  if (dialog.exec() != QDialog::Accepted) return;
  document_.RunAction(action::kPageSetup, true, [&] { WritePageSetup(main, dialog.values()); });
  UpdateTitle();
}

void MainWindow::Find() {
  if (find_dialog_) {
    find_dialog_->raise();
    find_dialog_->activateWindow();
    return;
  }
  find_dialog_ = new FindDialog(this);
  connect(find_dialog_, &FindDialog::findNextRequested, this, &MainWindow::FindNextRequested);
  if (owners_dialog_ && owners_dialog_->isVisible()) {
    find_dialog_->winId();
    find_dialog_->windowHandle()->setTransientParent(owners_dialog_->windowHandle());
  }
  find_dialog_->show();
  find_dialog_->activateWindow();
}

void MainWindow::FindNext() {
  if (!find_dialog_) return;
  find_dialog_->setNotFound(false);
  const std::u16string text = find_dialog_->text();
  const FindOptions options = find_dialog_->options();
  const bool found = owners_dialog_ && owners_dialog_->isVisible()
                         ? owners_dialog_->find(text, options)
                         : summary_->find(text, options);
  // The search may have ended the window (a failure report, the window closed meanwhile).
  if (find_dialog_) find_dialog_->setNotFound(!found);
}

void MainWindow::FindNextRequested() {
  // As the Find Next command: the form's field is committed first, and may refuse.
  if (!form_->checkPendingEntry(nullptr)) return;
  Guarded([this] { FindNext(); });
  if (stale_) Guarded([this] { Rebuild(); });
  UpdateTitle();
  UpdateCommands();
}

// --- Rebuilding from the store ---

ObjRef MainWindow::WindowRecordRef() const {
  return MakeRef(StoreIdOf(document_.main()), doc_ref::kMainWindow);
}

void MainWindow::AfterLoad() {
  live_ = false;
  std::vector<ScreenArea> screens;
  size_t primary = 0;
  const QList<QScreen*> all = QGuiApplication::screens();
  for (QScreen* s : all) {
    const QRect a = s->availableGeometry();
    if (s == QGuiApplication::primaryScreen()) primary = screens.size();
    screens.push_back({a.x(), a.y(), a.width(), a.height()});
  }
  const ObjRef record = WindowRecordRef();
  WindowShape shape = ReadWindowShape(record);
  // A stored shape narrower than the receipt form (the template's, or one saved at a smaller
  // font) opens widened to fit it, and where the window is high enough for the whole form the
  // summary pane gives way to it; the work area still bounds the window. Only the opening does
  // this: the user may make the window smaller afterwards.
  layout()->activate();
  const QSize form = form_->sizeHint();
  shape.width = std::max(shape.width, form.width() + width() - splitter_->width());
  const int panes = shape.height - (height() - splitter_->height()) - splitter_->handleWidth();
  if (panes >= form.height())
    shape.pane_height = std::min(shape.pane_height, panes - form.height());
  WriteWindowShape(record, shape);
  // Under Wayland the compositor places the window: the stored position is neither used nor
  // changed.
  FitMainWindowRecord(record, {screens, primary, CompositorPlacesWindows()});
  Rebuild();
  summary_->setFocus();
}

void MainWindow::Rebuild() {
  live_ = false;
  setUpdatesEnabled(false);
  struct Live {
    MainWindow* w;
    ~Live() {
      w->setUpdatesEnabled(true);
      w->live_ = true;
      w->update();
    }
  } live{this};
  stale_ = false;
  UpdateTitle();
  if (!document_.is_open()) return;
  RegisterLive(WindowRecordRef(), *this);
  ApplyWindowRecord();
  const Notifications::Quiet quiet(form_->notifications());
  summary_->reload();
  payup_->reload();
  if (!isVisible()) show();
}

void MainWindow::ApplyWindowRecord() {
  const WindowShape shape = ReadWindowShape(WindowRecordRef());
  if (shape.width > 0 && shape.height > 0) resize(shape.width, shape.height);
  if (!CompositorPlacesWindows() && !shape.never_placed()) move(shape.x, shape.y);
  layout()->activate();
  const int available = splitter_->height() - splitter_->handleWidth();
  const int pane = std::clamp(shape.pane_height, 0, std::max(0, available));
  splitter_->setSizes({pane, std::max(0, available - pane)});
}

QString MainWindow::DocumentName() const {
  return document_.path().empty() ? Text(kStringUntitled)
                                  : QFileInfo(QString::fromStdString(document_.path())).fileName();
}

void MainWindow::UpdateTitle() {
  setWindowTitle(DocumentName() + QStringLiteral("[*] - Divvyloom"));
  setWindowModified(document_.is_open() && document_.modified());
}

void MainWindow::RecordGeometry() {
  if (!live_ || !document_.is_open() || isMinimized()) return;
  Guarded([this] {
    const ObjRef record = WindowRecordRef();
    WriteWindowSize(record, width(), height());
    if (!CompositorPlacesWindows()) WriteWindowPosition(record, pos().x(), pos().y());
  });
  UpdateCommands();  // a changed record is something to save
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  RecordGeometry();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  RecordGeometry();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == summary_ && event->type() == QEvent::Resize && live_ && document_.is_open() &&
      !isMinimized()) {
    Guarded([this] { WritePaneHeight(WindowRecordRef(), summary_->height()); });
    UpdateCommands();
  }
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      QGuiApplication::platformName() == QLatin1String("xcb")) {
    UpdateLockIndicators(static_cast<QKeyEvent*>(event)->nativeModifiers());
  }
  // F1 and Shift+F1 in a dialog of its own window (the window's shortcuts do not reach there).
  auto* widget = qobject_cast<QWidget*>(watched);
  const auto in_dialog = [&] {
    return widget && widget->window() != this &&
           widget->window()->property("helpContext").isValid();
  };
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
      in_dialog()) {
    const Qt::KeyboardModifiers modifiers = static_cast<QKeyEvent*>(event)->modifiers();
    if (modifiers == Qt::NoModifier) {
      help_.Show(HelpContextOf(widget), this);
      return true;
    }
    if (modifiers == Qt::ShiftModifier) {
      QWhatsThis::enterWhatsThisMode();
      return true;
    }
  }
  // Click for Help: what is clicked opens its help topic instead of a tip.
  if (event->type() == QEvent::WhatsThis && widget && (in_dialog() || isAncestorOf(widget))) {
    // A toolbar button stands for its command.
    const auto* button = qobject_cast<QToolButton*>(widget);
    const QAction* command = button ? button->defaultAction() : nullptr;
    help_.Show(
        command && command->parent() == this ? CommandHelpContext(command) : HelpContextOf(widget),
        this);
    return true;
  }
  // A menu item chosen in Click for Help mode opens its command's topic (a menu shows a tip of
  // its own there and runs nothing).
  if (auto* menu = qobject_cast<QMenu*>(watched); menu && QWhatsThis::inWhatsThisMode()) {
    if (QAction* item = ChosenMenuItem(menu, event); item && item->parent() == this) {
      help_.Show(CommandHelpContext(item), this);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::UpdateLockIndicators(quint32 native_modifiers) {
  caps_->setText(native_modifiers & kX11LockMask ? QStringLiteral("CAP") : QString());
  num_->setText(native_modifiers & kX11Mod2Mask ? QStringLiteral("NUM") : QString());
}

// --- The frame's own events ---

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!closing_unasked_ && !AskToSave()) {
    event->ignore();
    return;
  }
  help_.CloseAll();
  if (find_dialog_) find_dialog_->close();
  // The splash goes with the window (it counts itself in the preferences as it goes, so at the
  // latest with the window, before the preferences close).
  if (SplashWindow* splash = SplashWindow::current()) {
    splash->hide();
    splash->deleteLater();
  }
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (preview_) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  for (const QUrl& u : urls)
    if (!u.isLocalFile()) return;
  event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  QStringList files;
  for (const QUrl& u : urls)
    if (u.isLocalFile()) files << u.toLocalFile();
  OpenRequested(files);
}

void MainWindow::OpenRequested(const QStringList& files) {
  EndPreview();
  raise();
  activateWindow();
  Guarded([&] {
    // Each file replaces the one before; a refusal or Cancel ends the sequence.
    for (const QString& f : files)
      if (!OpenDocument(f)) break;
  });
  if (stale_) Guarded([this] { Rebuild(); });
  UpdateTitle();
  UpdateCommands();
}

// --- Help and the small commands ---

void MainWindow::Help() {
  // The topic of the active dialog, else of the focused control, else the main window's.
  help_.Show(HelpContextOf(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                             : QApplication::focusWidget()),
             this);
}

void MainWindow::ContextHelp() {
  QWhatsThis::enterWhatsThisMode();
}

void MainWindow::OtherPane() {
  if (Within(QApplication::focusWidget(), summary_))
    form_->setFocus(Qt::TabFocusReason);
  else
    summary_->setFocus(Qt::TabFocusReason);
}

void MainWindow::WebSite() {
  const QString address = WebSiteAddress();
  if (IsWebAddress(address)) QDesktopServices::openUrl(QUrl(address));
}

void MainWindow::About() {
  // The splash stays enabled, so it stays until the user's next key or click.
  SplashWindow::Enable(true);
  SplashWindow::Show(this);
}

}  // namespace dl
