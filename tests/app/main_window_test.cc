// The main window as a user meets it: starting with and without documents, the file commands,
// what each command's enabling shows, and a failure in the middle of a command.
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QWhatsThis>

#include "app/failure_report.h"
#include "app/help_window.h"
#include "app/payup_box.h"
#include "app/summary_view.h"
#include "dialogs/setup_wizard.h"
#include "entry/detail_form.h"
#include "ledger/actions.h"
#include "ledger/balances.h"
#include "ledger/live_windows.h"
#include "ledger/records.h"
#include "ledger/summary.h"
#include "ledger/window_record.h"
#include "resources/commands.h"
#include "store/engine.h"
#include "store/store.h"
#include "store/template_builder.h"
#include "tests/app/app_fixture.h"
#include "values/value_text.h"

namespace dl::test {
namespace {

// An unreadable or missing file gives the same empty array as an empty file, so a caller that
// compares contents needs to know from elsewhere that the file is there.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the preferences store, not the open document's store, so the answer does not depend on
// which document the window holds at the moment.
QString LastDocument() {
  return QString::fromStdU16String(ReadText(MakeRef(kPreferencesStore, pref_ref::kLastDocument)));
}

using MainWindowTest = AppTest;

TEST_F(MainWindowTest, StartsWithANewDocumentWhenThereIsNoLastOne) {
  MainWindow& w = Start();
  EXPECT_TRUE(w.isVisible());
  // The "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it as it was set,
  // so the expected text is the same for a changed and an unchanged document, and
  // isWindowModified() has to be asked separately.
  EXPECT_EQ(w.windowTitle(), "Untitled[*] - Divvyloom");
  EXPECT_TRUE(w.document().never_saved());
  EXPECT_FALSE(w.action(cmd::kNew)->isEnabled());  // a never-saved document cannot be replaced
  EXPECT_TRUE(w.action(cmd::kSave)->isEnabled());
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "Can't undo");
  EXPECT_FALSE(w.action(cmd::kUndo)->isEnabled());
  EXPECT_EQ(w.idle_label()->text(), "For Help, press F1");
  EXPECT_FALSE(w.action(cmd::kNewReceipt)->isEnabled());  // no receipt yet: Set Up comes first
}

TEST_F(MainWindowTest, StartsWithTheFirstDatePartOfTheFormSelected) {
  MainWindow& w = Start(ImportLedger("house.DL", kHouseholdJson));
  // The focus is asked of the application, not of the form, so the cast gives null when the focus
  // is on anything but a line edit. The ASSERT that follows must stay ahead of the first use of
  // the pointer.
  auto* date = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->objectName(), "1002");
  const std::string text = date->text().toStdString();
  const DateSelection first = FirstDatePart(text);
  // An empty range would make the expected text empty, and an edit without a selection returns an
  // empty text too, so the comparison below would pass without showing anything. With start 0 and
  // end 1, substr(0, 1) is the one character expected to be selected.
  ASSERT_LT(first.start, first.end);
  EXPECT_EQ(date->selectedText().toStdString(), text.substr(first.start, first.end - first.start));
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "Can't undo");
  EXPECT_FALSE(w.isWindowModified());
}

// Three starts in a row: the first names the file, the second names nothing and has to find the
// file through the preferences, the third does the same after the file has been removed.
TEST_F(MainWindowTest, ReopensTheLastDocumentAndQuietlyReplacesOneThatIsGone) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  Start(file);
  EXPECT_EQ(LastDocument(), file);  // a document named at start becomes the last document
  Restart();
  MainWindow& again = Start();
  EXPECT_EQ(QString::fromStdString(again.document().path()), file);
  EXPECT_EQ(again.windowTitle(), "house.DL[*] - Divvyloom");

  Restart();
  QFile::remove(file);
  bool asked = false;
  // The watcher is set before Start() because a modal box runs its own event loop: a box opened
  // during the start would hold the call until something closed it.
  auto watch = AnswerNextModal([&](QWidget* box) {
    asked = true;
    box->close();
  });
  MainWindow& fresh = Start();
  // Gives queued events time to run. A question posted for later would otherwise come up only
  // after asked had been read, and the check would pass too early.
  QTest::qWait(30);
  EXPECT_FALSE(asked);
  EXPECT_TRUE(fresh.document().never_saved());
}

TEST_F(MainWindowTest, ANamedFileThatIsNoDocumentIsReportedThenANewDocumentFollows) {
  QFile junk(Path("junk.DL"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(600, 'x'));
  // Closing writes out what QFile still buffers, so the start below meets all 600 bytes on disk.
  junk.close();
  // Has to be in place before Start(), which does not return while the message box waits for its
  // answer.
  auto seen = PressOnNextBox(QMessageBox::Ok);
  MainWindow& w = Start(Path("junk.DL"));
  EXPECT_TRUE(seen->seen);
  EXPECT_TRUE(seen->text.startsWith("Sorry, the document can't be opened"));
  EXPECT_TRUE(w.document().never_saved());
}

TEST_F(MainWindowTest, SaveAsOfANewDocumentCannotBeUndoneAndEnablesNew) {
  MainWindow& w = Start();
  const QString file = Path("first.DL");
  // The file dialog comes up inside Execute(), so the choice is arranged first. The same order
  // holds wherever a command or a start is expected to ask something.
  ChooseFileInNextDialog("saveAsDialog", file);
  ASSERT_TRUE(w.Execute(cmd::kSaveAs));
  EXPECT_TRUE(QFileInfo(file).isFile());
  EXPECT_EQ(w.windowTitle(), "first.DL[*] - Divvyloom");
  EXPECT_FALSE(w.isWindowModified());
  // Unlike a plain Save, which SaveThenUndoMarksTheDocumentModifiedAgain shows as an undoable
  // action, the first Save As leaves nothing to undo.
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "Can't undo");
  EXPECT_TRUE(w.action(cmd::kNew)->isEnabled());
  EXPECT_FALSE(w.action(cmd::kSave)->isEnabled());  // saved, and nothing changed since
  EXPECT_EQ(LastDocument(), file);
  // Ctrl+S of a new document asks for a name; here there is nothing to save.
  QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(MainWindowTest, SaveAsOfASavedDocumentLeavesTheOldFileAsLastSaved) {
  const QString old_file = ImportLedger("old.DL", kHouseholdJson);
  MainWindow& w = Start(old_file);
  const uint32_t rows = Rows();
  // Taken before Pay Up, so these bytes are the old file as it was last saved. They are compared
  // once the window is gone.
  const QByteArray before = ReadAll(old_file);
  // Makes the two files tell themselves apart: the added receipt must turn up in the copy alone,
  // so the old file reopens with rows receipts and the copy with rows + 1.
  ASSERT_TRUE(w.Execute(cmd::kPayUp));  // a change not saved into the old file
  EXPECT_TRUE(w.isWindowModified());
  const QString copy = Path("copy.DL");
  ChooseFileInNextDialog("saveAsDialog", copy);
  ASSERT_TRUE(w.Execute(cmd::kSaveAs));
  EXPECT_EQ(QString::fromStdString(w.document().path()), copy);
  EXPECT_FALSE(w.isWindowModified());
  EXPECT_EQ(LastDocument(), copy);
  StopWindow();
  // What was saved in the old file stays (only room reserved beyond it may go).
  const QByteArray after = ReadAll(old_file);
  // The old file may have become shorter but not different: after must be a leading part of
  // before. A prefix alone would also admit a file cut too short, so reopening it below and
  // counting its rows completes the proof.
  EXPECT_TRUE(before.startsWith(after));
  Start(old_file);
  EXPECT_EQ(Rows(), rows);
  StopWindow();
  Start(copy);
  EXPECT_EQ(Rows(), rows + 1);
}

TEST_F(MainWindowTest, SaveAsAsksBeforeReplacingAnotherFile) {
  const QString other = ImportLedger("other.DL", kHouseholdJson);
  const QByteArray kept = ReadAll(other);
  MainWindow& w = Start();
  // Two answers are arranged because two windows come up in turn: the file dialog picks the
  // existing file, then the question about replacing it gets No.
  ChooseFileInNextDialog("saveAsDialog", other);
  auto asked = PressOnNextBox(QMessageBox::No);
  // Either result of Execute() is accepted after the No. What must not happen is that the command
  // reports success and the document counts as saved.
  EXPECT_FALSE(w.Execute(cmd::kSaveAs) && !w.document().never_saved());
  EXPECT_TRUE(asked->seen);
  EXPECT_TRUE(asked->text.contains("other.DL"));
  EXPECT_TRUE(w.document().never_saved());
  EXPECT_EQ(ReadAll(other), kept);
}

// Save is itself an action on the undo list, and Undo works as a switch between two states. Pay Up
// makes the document modified, Ctrl+S clears that, Ctrl+Z takes the save back so it is modified
// again, and the second accelerator redoes the save.
TEST_F(MainWindowTest, SaveThenUndoMarksTheDocumentModifiedAgain) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  ASSERT_TRUE(w.Execute(cmd::kPayUp));
  EXPECT_TRUE(w.action(cmd::kSave)->isEnabled());
  QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(w.isWindowModified());
  EXPECT_FALSE(w.action(cmd::kSave)->isEnabled());
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "&Undo Save the document");
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(w.isWindowModified());
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "&Redo Save the document");
  // The second accelerator does the same.
  QTest::keyClick(&w, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_FALSE(w.isWindowModified());
}

TEST_F(MainWindowTest, AnIncompatibleFileKeepsTheOpenDocument) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  QFile junk(Path("junk.DL"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(600, 'x'));
  junk.close();
  auto seen = PressOnNextBox(QMessageBox::Ok);
  EXPECT_FALSE(w.OpenDocument(Path("junk.DL")));
  EXPECT_EQ(seen->text,
            "Sorry, the document can't be opened because it's incompatible with this verison of "
            "Divvyloom.");
  // A refused file must leave both the open document and the remembered last document alone, or
  // the next start would try the file that could not be opened.
  EXPECT_EQ(QString::fromStdString(w.document().path()), file);
  EXPECT_EQ(LastDocument(), file);
}

TEST_F(MainWindowTest, OpeningTheOpenDocumentOnlyBringsItForward) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  // Makes a needless reopening visible: leaving a modified document brings up the question about
  // saving, which the watcher below would catch.
  ASSERT_TRUE(w.Execute(cmd::kPayUp));
  const ObjRef main = w.document().main();
  // Another spelling of the same file: neither a question nor a second store.
  bool asked = false;
  auto watch = AnswerNextModal([&](QWidget* box) {
    asked = true;
    box->close();
  });
  // Turning "/./" into "//" gives a path whose text differs from the open document's while the
  // file system resolves both to the same file. Comparing path strings alone would take it for
  // another document.
  EXPECT_TRUE(w.OpenDocument(Path("./house.DL").replace("/./", "//")));
  QTest::qWait(30);
  EXPECT_FALSE(asked);
  // The same main reference as before means that the store was kept and not closed and opened
  // again, and the modified state checked next shows that the unsaved Pay Up is still there.
  EXPECT_EQ(w.document().main(), main);
  EXPECT_TRUE(w.isWindowModified());
}

TEST_F(MainWindowTest, OpenAsksToSaveAModifiedDocumentAndCancelKeepsIt) {
  const QString a = ImportLedger("a.DL", kHouseholdJson);
  const QString b = ImportLedger("b.DL", kHouseholdJson);
  MainWindow& w = Start(a);
  ASSERT_TRUE(w.Execute(cmd::kPayUp));
  auto cancel = PressOnNextBox(QMessageBox::Cancel);
  // Cancel has to stop the opening before the current document is given up, which is why the path
  // is checked again before the second try. That try answers Discard and goes through although the
  // change was not saved.
  EXPECT_FALSE(w.OpenDocument(b));
  EXPECT_EQ(cancel->text, "Save changes to a.DL?");
  EXPECT_EQ(QString::fromStdString(w.document().path()), a);
  auto discard = PressOnNextBox(QMessageBox::Discard);
  EXPECT_TRUE(w.OpenDocument(b));
  EXPECT_EQ(QString::fromStdString(w.document().path()), b);
}

TEST_F(MainWindowTest, ClosingAModifiedDocumentAsksAndCancelKeepsTheWindow) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  ASSERT_TRUE(w.Execute(cmd::kPayUp));
  auto cancel = PressOnNextBox(QMessageBox::Cancel);
  // close() returns false when the window refuses its close event, which is how Cancel reaches the
  // caller.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(cancel->seen);
  EXPECT_TRUE(w.isVisible());
  auto save = PressOnNextBox(QMessageBox::Save);
  // The window object must still exist after a successful close(), since its document is asked on
  // the next line. Saving has cleared the modified state by then.
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.document().modified());
}

TEST_F(MainWindowTest, AFailureHalfWayThroughPayUpIsReportedAndRolledBack) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  const uint32_t rows = Rows();
  // Execute() also returns false for a disabled command, as
  // CommandsWhoseWindowsComeLaterAreDisabledWithTheirPrompts shows. Knowing that Pay Up is enabled
  // ties the false below to the failure.
  ASSERT_TRUE(w.action(cmd::kPayUp)->isEnabled());
  // Pay Up settles the balances up after it has added its receipt, which tells the windows that
  // show the display sheet: one of them fails.
  struct FailingWindow : LiveWindow {
    // The exception is thrown out of a notification, so it passes through the ledger code that
    // sent it and reaches the command only when the receipt has already been added. That makes the
    // rollback below worth checking.
    void LiveObjectChanged(ObjRef, uint32_t) override {
      throw StoreError("The pay-up list cannot be drawn.");
    }
    // Keeps the registration from outliving this local object if the test is left early by an
    // exception.
    ~FailingWindow() { WithdrawLiveWindow(*this); }
  } failing;
  RegisterLive(BalancePair::Display::Get(D(doc_ref::kBalances)), failing);
  auto seen = PressOnNextBox(QMessageBox::Ok);
  EXPECT_FALSE(w.Execute(cmd::kPayUp));
  // Withdrawn by hand so that the second Pay Up meets no failing window. The destructor withdraws
  // it once more at the end of the test, so WithdrawLiveWindow must accept a window that is no
  // longer registered.
  WithdrawLiveWindow(failing);
  EXPECT_EQ(seen->text, "The pay-up list cannot be drawn.");
  // Three signs of a full rollback: the receipt is gone again, the document does not count as
  // modified, and no half-done action is left on the undo list.
  EXPECT_EQ(Rows(), rows);
  EXPECT_FALSE(w.isWindowModified());
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "Can't undo");
  EXPECT_FALSE(w.action(cmd::kUndo)->isEnabled());
  // The program goes on: Pay Up works now.
  EXPECT_TRUE(w.Execute(cmd::kPayUp));
  EXPECT_EQ(Rows(), rows + 1);
}

TEST_F(MainWindowTest, PayUpGoesInBeforeTheEmptyEntryRowWhichStaysLast) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  const StoreId store = StoreIdOf(w.document().main());
  // The imported household has four receipts and the entry row, so rows is 5 and the entry row has
  // index 4. After Pay Up there are 6 rows, with "PAY UP!" at index 4 and the entry row at 5. Undo
  // brings back 5 rows with an empty name at index 4.
  const uint32_t rows = Rows();
  ASSERT_EQ(SummaryCell(store, rows - 1, 1).text, "");
  ASSERT_TRUE(w.Execute(cmd::kPayUp));
  ASSERT_EQ(Rows(), rows + 1);
  EXPECT_EQ(SummaryCell(store, rows - 1, 1).text, "PAY UP!");
  EXPECT_EQ(SummaryCell(store, rows, 1).text, "") << "the empty entry row is still last";
  EXPECT_EQ(w.summary()->firstSelectedRow(), static_cast<int>(rows) - 1);
  // The balances have just been settled up, so there is nothing left for a second Pay Up.
  EXPECT_FALSE(w.action(cmd::kPayUp)->isEnabled());
  ASSERT_TRUE(w.Execute(cmd::kUndo));
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(SummaryCell(store, rows - 1, 1).text, "");
}

TEST_F(MainWindowTest, AWindowSavedOnAScreenThatIsGoneOpensCentredAndClipped) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  const QRect area = w.screen()->availableGeometry();
  const ObjRef record = D(doc_ref::kMainWindow);
  // Position holds x at 0 and y at 1; Rect holds the width at 2 and the height at 3. The x lies
  // 500 pixels past the right edge and the width is 300 more than the screen offers, so both have
  // to be corrected on opening. The height of 300 is kept.
  WindowRecord::Position::Set(record, 0, static_cast<int16_t>(area.right() + 500));
  WindowRecord::Position::Set(record, 1, 40);
  WindowRecord::Rect::Set(record, 2, static_cast<uint16_t>(area.width() + 300));
  WindowRecord::Rect::Set(record, 3, 300);
  WindowRecord::PaneHeight::Set(record, 250);
  // Writes the changed record into the file. The second start reads it from there, because the
  // window and its document are gone by then.
  w.document().Save();
  StopWindow();

  MainWindow& again = Start(file);
  EXPECT_EQ(again.width(), area.width());
  EXPECT_EQ(again.height(), 300);
  // The clipped width fills the area, so no room is left to centre in and x is the area's own left
  // edge. The height is centred: in an area 800 pixels high the top lies (800 - 300) / 2 = 250
  // below the area's top.
  EXPECT_EQ(again.pos(), QPoint(area.x(), area.y() + (area.height() - 300) / 2));
  // The summary keeps at most the window height less the form pane's 112 pixels; the bars of
  // the window (menu, picture toolbar, status bar) may leave less than that to show it in.
  const int room = again.splitter()->height() - again.splitter()->handleWidth();
  // The saved pane height of 250 exceeds 300 - 112 = 188, so 188 is the limit. The smaller of that
  // and the splitter's real room is what can be shown, while the record checked next holds 188
  // whichever of the two applied.
  EXPECT_EQ(again.splitter()->sizes().value(0), std::min(300 - 112, room));
  EXPECT_EQ(WindowRecord::PaneHeight::Get(D(doc_ref::kMainWindow)), 300 - 112);
}

// Values outside a field's 16 bits must stop at its nearest limit instead of wrapping. Unsigned
// fields run from 0 to 65535, signed positions from -32768 to 32767. Wrapped, a width of 70000
// would be 4464, a height of -5 would be 65531, an x of -40000 would be 25536, and a pane height
// of 1 << 20 would be 0.
TEST_F(MainWindowTest, TheWindowRecordKeepsItsFieldsInRange) {
  Start();
  const ObjRef record = D(doc_ref::kMainWindow);
  WriteWindowSize(record, 70000, -5);
  WriteWindowPosition(record, -40000, 40000);
  WritePaneHeight(record, 1 << 20);
  EXPECT_EQ(WindowRecord::Rect::Get(record, 2), 65535);
  EXPECT_EQ(WindowRecord::Rect::Get(record, 3), 0);
  EXPECT_EQ(WindowRecord::Position::Get(record, 0), -32768);
  EXPECT_EQ(WindowRecord::Position::Get(record, 1), 32767);
  EXPECT_EQ(WindowRecord::PaneHeight::Get(record), 65535);
}

TEST_F(MainWindowTest, SortByPaidToKeepsTheEntryRowLast) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  ASSERT_TRUE(w.Execute(cmd::kSortByPaidTo));
  QStringList paid_to;
  // Leaves out the last row, which is the entry row. The bound is written as row + 1 < Rows() and
  // not as row < Rows() - 1, because the count is unsigned and 0 - 1 would become a huge number.
  for (uint32_t row = 0; row + 1 < Rows(); ++row)
    paid_to << QString::fromStdString(SummaryCell(StoreIdOf(w.document().main()), row, 1).text);
  EXPECT_EQ(paid_to, (QStringList{"Bakery", "Cinema", "Corner Shop", "Power Company"}));
  EXPECT_FALSE(w.isWindowModified());  // a sort is no edit
}

TEST_F(MainWindowTest, MovingTheWindowRecordsOnlyItsPosition) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  // Opening the window may already have written to its record. Saving first gives a state in which
  // Save is disabled, so that it becomes enabled below only through the move.
  QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
  const ObjRef record = D(doc_ref::kMainWindow);
  const int width = WindowRecord::Rect::Get(record, 2);
  ASSERT_FALSE(w.action(cmd::kSave)->isEnabled());
  // The record is read right after the move without waiting for events, so it has to be written
  // while the move is handled. The width is compared too, because a move must not rewrite the
  // size.
  w.move(w.pos() + QPoint(7, 5));
  EXPECT_EQ(WindowRecord::Position::Get(record, 0), w.pos().x());
  EXPECT_EQ(WindowRecord::Position::Get(record, 1), w.pos().y());
  EXPECT_EQ(WindowRecord::Rect::Get(record, 2), width);
  EXPECT_FALSE(w.isWindowModified());  // a move is no edit, but it is there to save
  EXPECT_TRUE(w.action(cmd::kSave)->isEnabled());
}

TEST_F(MainWindowTest, CommandsWhoseWindowsComeLaterAreDisabledWithTheirPrompts) {
  MainWindow& w = Start();
  // A disabled command still has to explain itself in the status bar, and calling it directly must
  // be refused as well: Execute() checks more than what the menu lets through.
  for (const uint32_t id : {cmd::kSettings, cmd::kCut}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(w.action(id)->isEnabled());
    EXPECT_FALSE(w.action(id)->statusTip().isEmpty());
    EXPECT_FALSE(w.Execute(id));
  }
  EXPECT_EQ(w.action(cmd::kSortByPaidTo)->text(), "Sort by \"Paid To\"");
  EXPECT_EQ(w.action(cmd::kSortByPaidTo)->toolTip(), "Sort by \"Paid To\"");
  EXPECT_EQ(w.action(cmd::kCopy)->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}));
  QStringList buttons;
  QToolBar* toolbar = w.findChild<QToolBar*>("59392");
  for (QAction* a : toolbar->actions()) {
    // The gap is recognised by the object name of its widget, since it has no button text to
    // compare. It enters the list as "|", which fixes its place between Help and Pay Up.
    const bool gap = toolbar->widgetForAction(a)->objectName() == "toolbarGap";
    buttons << (gap ? QStringLiteral("|") : a->iconText());
  }
  EXPECT_EQ(buttons,
            (QStringList{"Save", "Receipt", "Delete", "Sort", "Owners", "Help", "|", "Pay Up"}));
  // The box does not appear among the button texts above, so its place in the toolbar is checked
  // through its parent.
  EXPECT_EQ(w.payup_box()->parentWidget(), toolbar);
}

TEST_F(MainWindowTest, HelpOpensTopicsAndSaysSoWhenOneIsMissing) {
  MainWindow& w = Start();
  ASSERT_TRUE(w.Execute(cmd::kAtAGlance));
  // Help windows are kept by presentation: the introduction and the task topics each have their
  // own, and F1 further down opens the second kind without replacing the first.
  HelpWindow* intro = w.help().window(HelpWindow::Presentation::kIntro);
  ASSERT_TRUE(intro);
  EXPECT_TRUE(intro->toPlainText().contains("Divvyloom at a Glance"));
  QTest::keyClick(&w, Qt::Key_F1);
  HelpWindow* task = w.help().window(HelpWindow::Presentation::kTask);
  ASSERT_TRUE(task);
  EXPECT_TRUE(task->toPlainText().contains("The main window"));
  // Click for Help, then a click on the Pay Up button: its topic.
  task->close();
  QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
  ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
  QToolBar* toolbar = w.findChild<QToolBar*>("59392");
  QWidget* payup = toolbar->widgetForAction(w.action(cmd::kPayUp));
  QTest::mouseClick(payup, Qt::LeftButton);
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  // Asked for again after the close above instead of reusing the old pointer, so the test does not
  // depend on whether a closed help window is kept or made anew.
  task = w.help().window(HelpWindow::Presentation::kTask);
  ASSERT_TRUE(task);
  EXPECT_TRUE(task->toPlainText().contains("Paying up"));
  auto seen = PressOnNextBox(QMessageBox::Ok);
  // A context number without a topic: Show() reports it in a box and returns false, and does not
  // open an empty help window.
  EXPECT_FALSE(w.help().Show(0x30000, &w));
  EXPECT_EQ(seen->text, "Failed to launch help.");
}

TEST_F(MainWindowTest, F1InADialogOpensTheDialogsTopic) {
  MainWindow& w = Start();
  ASSERT_TRUE(w.Execute(cmd::kFind));
  auto* find = w.findChild<QDialog*>("findDialog");
  ASSERT_TRUE(find);
  QWidget* text = find->findChild<QWidget*>("1152");
  // Qt gives the keyboard focus only within the active window, so the dialog is made active before
  // its field asks for the focus.
  QApplication::setActiveWindow(find);
  text->setFocus();
  QTest::keyClick(text, Qt::Key_F1);
  HelpWindow* task = w.help().window(HelpWindow::Presentation::kTask);
  ASSERT_TRUE(task);
  EXPECT_TRUE(task->toPlainText().contains("Finding a receipt"));
  find->close();
}

// Click for Help, then a click on a part of the window, a menu command (a disabled one too) or
// a control of a dialog: that one's topic opens, and the mode ends.
TEST_F(MainWindowTest, ClickForHelpOpensTheTopicOfWhatIsClicked) {
  MainWindow& w = Start(ImportLedger("house.DL", kHouseholdJson));
  // Gives an empty text when no task window is open, so a topic that failed to open shows up as a
  // failed comparison and not as a null pointer.
  const auto topic = [&]() -> QString {
    HelpWindow* task = w.help().window(HelpWindow::Presentation::kTask);
    return task ? task->source().toString() : QString();
  };
  const auto click_for_help = [&] {
    // Without this the window left by the case before would still show its topic, and a click that
    // opened nothing could pass where two neighbouring cases share a page.
    w.help().CloseAll();
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
  };
  QToolBar* toolbar = w.findChild<QToolBar*>("59392");
  // The widgets are looked up once, before the loop, so they have to survive each round of help.
  // For the summary the viewport is clicked, because a Qt item view receives its mouse events
  // there.
  const struct {
    const char* what;
    QWidget* clicked;
    const char* topic;
  } cases[] = {
      {"toolbar button", toolbar->widgetForAction(w.action(cmd::kPayUp)), "payup.html"},
      {"summary list", w.summary()->viewport(), "main_window.html#summary"},
      {"form field", w.form()->findChild<QWidget*>("1004"), "receipt_form.html"},
      {"pay-up box", w.payup_box(), "payup.html"},
      {"status bar", w.idle_label(), "main_window.html#status-bar"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.clicked) << c.what;
    click_for_help();
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode()) << c.what;
    Click(c.clicked);
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode()) << c.what;
    EXPECT_EQ(topic(), QStringLiteral("qrc:/help/") + c.topic) << c.what;
  }

  // Menu commands, by a click and by Enter: their topics, and none of them runs.
  ASSERT_FALSE(w.action(cmd::kUndo)->isEnabled());
  const struct {
    const char* menu;
    uint32_t command;
    bool by_key;
    const char* topic;
  } items[] = {
      {"Edit", cmd::kFind, false, "find.html"},
      {"Edit", cmd::kUndo, false, "files.html"},
      {"File", cmd::kPageSetup, true, "print.html"},
  };
  for (const auto& c : items) {
    click_for_help();
    QMenu* m = nullptr;
    for (QAction* a : w.menuBar()->actions())
      if (a->text().remove('&') == c.menu) m = a->menu();
    ASSERT_TRUE(m) << c.menu;
    // popup() returns at once, where exec() would stay in the menu's own loop until it closed. The
    // test needs to go on in order to press the key or click the item.
    m->popup(w.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    QAction* item = w.action(c.command);
    if (c.by_key) {
      // Return acts on the item that is highlighted, so the item is made the active one first.
      m->setActiveAction(item);
      QTest::keyClick(m, Qt::Key_Return);
    } else {
      QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(item).center());
    }
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode()) << c.command;
    EXPECT_FALSE(m->isVisible()) << c.command;
    EXPECT_EQ(topic(), QStringLiteral("qrc:/help/") + c.topic) << c.command;
  }
  // The items clicked above would have opened the Find dialog and, for the print commands,
  // possibly a preview. Neither may exist, as the clicks were spent on help.
  EXPECT_FALSE(w.findDialog());  // Find did not run
  EXPECT_FALSE(w.preview());

  // A dialog: Shift+F1 in it, then a click on one of its controls. The help window closed just
  // before opens again.
  w.help().CloseAll();
  ASSERT_TRUE(w.Execute(cmd::kFind));
  auto* find = w.findChild<QDialog*>("findDialog");
  ASSERT_TRUE(find);
  QApplication::setActiveWindow(find);
  find->findChild<QWidget*>("1152")->setFocus();
  Key(Qt::Key_F1, Qt::ShiftModifier);
  ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
  auto* match_case = find->findChild<QCheckBox*>("1041");
  Click(match_case);
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  // The click must be taken before the check box sees it; otherwise asking for help would also
  // change the search setting.
  EXPECT_FALSE(match_case->isChecked());  // the click only asked for help
  EXPECT_EQ(topic(), "qrc:/help/find.html");
  find->close();
}

// Every command F1 or Click for Help reaches, and every dialog, has a topic with a title, and
// every link between topics leads to one.
TEST(HelpTopicsTest, EveryCommandAndDialogHasATopicAndEveryLinkResolves) {
  // The list is gathered from the command table and the help context arrays themselves, so a new
  // command or dialog is checked without touching this test.
  std::vector<uint32_t> contexts = {help::kAtAGlance, help::kQuickStart, help::kContents,
                                    help::kMainWindow};
  for (const CommandSpec& c : Commands()) contexts.push_back(help::CommandContext(c.id));
  contexts.insert(contexts.end(), std::begin(help::kDialogContexts),
                  std::end(help::kDialogContexts));
  contexts.insert(contexts.end(), std::begin(help::kControlContexts),
                  std::end(help::kControlContexts));
  for (uint32_t context : contexts) {
    const QString url = HelpTopicUrl(context);
    ASSERT_FALSE(url.isEmpty()) << "no topic for context " << std::hex << context;
    QTextBrowser page;
    // QTextBrowser loads the page from the program's resources. A page that is missing or has no
    // title gives an empty document title, so one check covers both.
    page.setSource(QUrl(url));
    EXPECT_FALSE(page.documentTitle().isEmpty()) << url.toStdString();
  }
  for (const QFileInfo& f : QDir(":/help").entryInfoList()) {
    QFile file(f.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Captures the target up to the closing quote or a "#", so "main_window.html#summary" is
    // looked up as "main_window.html". Whether the anchor exists in that page is not checked.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)"));
    for (auto m = href.globalMatch(html); m.hasNext();) {
      const QString target = m.next().captured(1);
      // The target is looked up as a resource beside the other pages, so a topic may link only to
      // other topics: an outside address would be counted as a missing file here.
      EXPECT_TRUE(QFile::exists(":/help/" + target))
          << f.fileName().toStdString() << " -> " << target.toStdString();
    }
  }
}

TEST(WebAddressTest, OnlyAbsoluteHttpAddressesAreOpened) {
  const struct {
    const char* address;
    bool opened;
  } cases[] = {
      {"https://divvyloom.org/", true}, {"http://example.org/news?x=1", true},
      {"file:///etc/passwd", false},    {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},   {"https://", false},
      {"divvyloom.org", false},         {"ftp://example.org/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.opened) << c.address;
  // The built-in address has to pass the same test, because the web site command falls back on it
  // when the preferences hold none.
  EXPECT_TRUE(IsWebAddress(kWebSiteAddress));
}

}  // namespace
}  // namespace dl::test

namespace dl::test {
namespace {

// A real household in the main window. The picture is written where DL_SCREENSHOT names (for
// looking at it); the test checks that the window draws its panes.
TEST_F(MainWindowTest, DrawsARealHousehold) {
  // Any new receipt should keep the sums of this one: items add up to their total, as 2200 + 1500
  // + 900 = 4600 for Market, and shares add up to 1. The items charge in each way the format is
  // used here: a category, a person, a table of shares, or nothing, which leaves the default.
  const std::string json = R"({
    "people":[{"name":"Ann","active":true},{"name":"Bob","active":true},
              {"name":"Cleo","active":true}],
    "categories":[{"name":"Food","shares":{"Ann":0.4,"Bob":0.4,"Cleo":0.2},"active":true}],
    "defaults":{"paidBy":"Ann","chargeTo":"Split Equally","taxed":false,"taxRate":0.08},
    "receipts":[
      {"date":"2026-03-01","paidTo":"Corner Shop","paidBy":"Ann","total":3250,
       "items":[{"amount":3250,"chargeTo":"Food"}]},
      {"date":"2026-03-02","paidTo":"City Power and Light Company, Northern District Office",
       "paidBy":"Bob","total":8400,"items":[{"amount":8400}]},
      {"date":"2026-03-04","paidTo":"Bakery","paidBy":"Cleo","total":1275,
       "items":[{"amount":1275}]},
      {"date":"2026-03-05","paidTo":"Hardware Store","paidBy":"Ann","total":4599,
       "items":[{"amount":4599,"description":"ladder",
                 "chargeTo":{"Ann":0.5,"Bob":0.25,"Cleo":0.25}}]},
      {"date":"2026-03-07","paidTo":"Market","paidBy":"Bob","total":4600,
       "items":[{"amount":2200,"chargeTo":"Food"},{"amount":1500,"chargeTo":"Cleo"},
                {"amount":900}]},
      {"date":"2026-03-09","paidTo":"Internet","paidBy":"Cleo","total":4999,
       "items":[{"amount":4999}]},
      {"date":"2026-03-11","paidTo":"Pizza Place","paidBy":"Ann","total":3600,
       "items":[{"amount":3600}]},
      {"date":"2026-03-14","paidTo":"Water Utility","paidBy":"Bob","total":3120,
       "items":[{"amount":3120}]},
      {"date":"2026-03-18","paidTo":"Cinema","paidBy":"Cleo","total":2700,
       "items":[{"amount":2700,"chargeTo":"Food"}]},
      {"date":"2026-03-21","paidTo":"Garden Centre","paidBy":"Ann","total":1899,
       "items":[{"amount":1899}]}]})";
  const QString file = ImportLedger("house.DL", json);
  MainWindow& w = Start(file);
  w.resize(760, 640);
  w.splitter()->setSizes({250, 330});
  QTest::qWait(20);
  const QImage shot = w.grab().toImage();
  // A grabbed pixmap counts device pixels while the window size counts logical ones, so the size
  // is multiplied by the ratio: at a ratio of 2 a window of 760 by 640 gives 1520 by 1280.
  EXPECT_EQ(shot.size(), w.size() * w.devicePixelRatio());
  if (const char* out = std::getenv("DL_SCREENSHOT")) shot.save(QString::fromLocal8Bit(out));
  // With the items that name no charge split equally, Bob has paid about 3646 more than his part,
  // while Ann is behind by about 276 and Cleo by about 3370. Two people owe one, which takes two
  // payments.
  EXPECT_EQ(w.payup_box()->count(), 2);
  EXPECT_TRUE(w.action(cmd::kPayUp)->isEnabled());
}

}  // namespace
}  // namespace dl::test

namespace dl::test {
namespace {

// A window whose every paint fails: reported once, after the paint, whatever the repaints.
TEST(FailureReportTest, APaintThatAlwaysFailsIsReportedOnceOutsideThePaint) {
  struct Broken : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override {
      ++paints;
      // Qt does not catch what an event handler throws, so the program's own code has to catch
      // this before it gets back to Qt's event loop.
      throw StoreError("A receipt cannot be read.");
    }
  } broken;
  broken.resize(200, 100);
  int boxes = 0;
  bool inside_paint = false;
  // A repeating timer is used and not a watcher for the next box, because the test has to count
  // boxes: a second report would be closed and counted as well.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      // Once true it stays true, so a single box opened while a paint was still running fails the
      // test at the end. The depth is read while the box is up, which is when it matters.
      inside_paint = inside_paint || FailureReporter::Instance().paint_depth() > 0;
      EXPECT_EQ(box->text(), "A receipt cannot be read.");
      broken.update();  // the box over the window makes it paint again
      box->close();
    }
  });
  answer.start(5);
  broken.show();
  for (int i = 0; i < 10; ++i) {
    // repaint() paints at once and so fails at once. The wait after it lets a report that was put
    // off come up and the timer close it before the next round.
    broken.repaint();
    QTest::qWait(10);
  }
  // More than one paint must have failed, or a single box would prove nothing about holding back
  // repeated reports.
  EXPECT_GT(broken.paints, 1);
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(inside_paint);
}

}  // namespace
}  // namespace dl::test

namespace dl::test {
namespace {

TEST_F(MainWindowTest, NewReceiptFirstGoesToTheLastReceiptThenAddsOne) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  // With the imported household rows is 5. The first New Receipt moves from row 1 to the entry row
  // at index 4 and adds nothing; the second is given from that last row, so it appends a sixth
  // receipt and selects index 5.
  const uint32_t rows = Rows();
  w.summary()->openRow(1, 1, 0);  // an earlier receipt in the form
  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(w.summary()->firstSelectedRow(), static_cast<int>(rows) - 1);
  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));
  EXPECT_EQ(Rows(), rows + 1);
  EXPECT_EQ(w.summary()->firstSelectedRow(), static_cast<int>(rows));
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "&Undo Open a new receipt");
  EXPECT_TRUE(w.isWindowModified());
}

TEST_F(MainWindowTest, NewReceiptIsAnActionOfItsOwn) {
  MainWindow& w = Start(ImportLedger("house.DL", kHouseholdJson));
  EXPECT_TRUE(w.Execute(cmd::kPayUp));
  // Counted after Pay Up, so it is 6 here: four receipts, Pay Up's at index 4 and the entry row at
  // 5. The second New Receipt makes it 7 and Undo brings it back to 6, which leaves Pay Up's
  // receipt at rows - 2.
  const uint32_t rows = Rows();
  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));  // to the entry row
  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));  // a new one after it
  ASSERT_EQ(Rows(), rows + 1);
  ASSERT_TRUE(w.Execute(cmd::kUndo));
  EXPECT_EQ(Rows(), rows) << "Undo takes the new receipt and leaves Pay Up's receipt";
  EXPECT_EQ(SummaryCell(StoreIdOf(w.document().main()), rows - 2, 1).text, "PAY UP!");
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "&Redo Open a new receipt");
}

TEST_F(MainWindowTest, SelectingRowsInTheSummaryDrivesDeleteAndCompact) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  SummaryView* summary = w.summary();
  summary->setFocus();
  QTest::keyClick(summary, Qt::Key_Home);
  // The enabled state is waited for and not read at once, because it may be brought up to date
  // only when the event loop runs. A fixed delay would be either too short or slow.
  EXPECT_TRUE(WaitFor([&] { return w.action(cmd::kDelete)->isEnabled(); }));
  EXPECT_FALSE(w.action(cmd::kCompact)->isEnabled());
  QTest::keyClick(summary, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_TRUE(WaitFor([&] { return w.action(cmd::kCompact)->isEnabled(); }));
  // Compact takes the two receipts (Bob's 30.00 and 60.00) into one that moves the same money.
  const uint32_t rows = Rows();
  // Two selected rows become one, so the count falls by one. One selected row was not enough to
  // enable the command, as checked above.
  ASSERT_TRUE(w.Execute(cmd::kCompact));
  EXPECT_EQ(Rows(), rows - 1);
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "&Undo Compact Recipts");
  QTest::keyClick(summary, Qt::Key_End);
  EXPECT_TRUE(WaitFor([&] { return !w.action(cmd::kDelete)->isEnabled(); }))
      << "the entry row alone";
  // F6 goes to the form's pane and back; Delete there acts on the field's text, not the summary.
  QTest::keyClick(&w, Qt::Key_F6);
  EXPECT_FALSE(summary->hasFocus());
  // isAncestorOf() is asked because the focus lands on one of the form's controls and not on the
  // form itself.
  EXPECT_TRUE(w.form()->isAncestorOf(QApplication::focusWidget()));
  EXPECT_TRUE(w.action(cmd::kDelete)->isEnabled());  // the entry row's date
  QTest::keyClick(&w, Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_TRUE(summary->hasFocus());
}

TEST_F(MainWindowTest, DroppedFilesOpenAsFileOpenDoes) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  // The events are made by hand and sent straight to the window, in the order a real drag delivers
  // them. They hold only a pointer to the mime data, which therefore has to live until both have
  // been handled.
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
  EXPECT_EQ(QString::fromStdString(w.document().path()), file);
  QMimeData web;
  web.setUrls({QUrl("https://example.org/house.DL")});
  QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &refused);
  // An address on the web is not a local file, so the window must turn it down on entering, before
  // a drop is possible.
  EXPECT_FALSE(refused.isAccepted());
}

// Takes the addresses the program hands to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  // QDesktopServices calls this by its name through Qt's meta-object system. It has to remain a
  // slot taking a QUrl, and renaming it means changing the "open" strings where it is registered.
  void open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, TheWebSiteCommandOpensTheKeptAddressAndPromptsShowInTheStatusBar) {
  MainWindow& w = Start();
  const ObjRef prefs = MakeRef(kPreferencesStore, pref_ref::kPreferences);
  // One text object, owned by the root of the preferences store, serves the cases that keep an
  // address. Each round rewrites it, so only one object is made however many cases there are.
  const ObjRef text = ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle),
                               MakeRef(kPreferencesStore, kRootHandle));
  struct Case {
    const char* name;
    ObjRef kept;
    std::u16string address;
    QList<QUrl> opened;
  } const cases[] = {
      {"nothing kept: the project's page", ObjRef{}, u"", {QUrl(kWebSiteAddress)}},
      {"a kept address", text, u"https://example.org/news", {QUrl("https://example.org/news")}},
      {"an empty text: the project's page", text, u"", {QUrl(kWebSiteAddress)}},
      {"only the web is opened", text, u"file:///etc/passwd", {}},
      {"a relative address is not opened", text, u"example.org", {}},
      {"a reference into another store",
       MakeRef(StoreId{2}, Handle{0x220}),
       u"",
       {QUrl(kWebSiteAddress)}},
      {"a reference to nothing",
       MakeRef(kPreferencesStore, Handle{0xFFFF0}),
       u"",
       {QUrl(kWebSiteAddress)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(text, c.address);
    Preferences::HomePage::Set(prefs, c.kept);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    // Files are caught as well, so an address that wrongly got through would show up in the list
    // and not be opened on the machine running the test.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    ASSERT_TRUE(w.Execute(cmd::kWebSite));
    // Handlers are removed before the catcher goes out of scope at the end of the round, as Qt
    // keeps a pointer to it.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(catcher.urls, c.opened);
  }
  // Takes the last case's reference to nothing out of the preferences before the window is used
  // further.
  Preferences::HomePage::Set(prefs, ObjRef{});
  // Hovering a command shows its prompt; the idle text is under it again afterwards.
  QWidget* save = w.findChild<QToolBar*>("59392")->widgetForAction(w.action(cmd::kSave));
  QTest::mouseMove(save, save->rect().center());
  EXPECT_EQ(w.statusBar()->currentMessage(), w.action(cmd::kSave)->statusTip());
  EXPECT_TRUE(w.statusBar()->currentMessage().startsWith("Saves receipts you've entered"));
  w.statusBar()->clearMessage();
  EXPECT_TRUE(w.idle_label()->isVisible());
}

TEST_F(MainWindowTest, ATemplateSizedWindowOpensWideEnoughForTheWholeForm) {
  MainWindow& w = Start();  // a new document: the template's record, never placed
  QTest::qWait(20);
  const QWidget* next = w.form()->fieldWidget(form_field::kNextButton);
  const QWidget* tax = w.form()->fieldWidget(form_field::kTax);
  for (const QWidget* c : {next, tax}) {
    // The control's own position is relative to its parent, so its corner is mapped to the window.
    // contains() then asks for the whole rectangle, so a control cut off at the edge fails.
    const QRect in_window(c->mapTo(&w, QPoint(0, 0)), c->size());
    EXPECT_TRUE(w.rect().contains(in_window)) << c->objectName().toStdString();
  }
  EXPECT_GE(w.form()->height(), w.form()->sizeHint().height());
  const ObjRef record = D(doc_ref::kMainWindow);
  EXPECT_EQ(WindowRecord::Rect::Get(record, 2), w.width());  // the record holds what is shown
  EXPECT_EQ(WindowRecord::Rect::Get(record, 3), w.height());
  if (const char* dir = std::getenv("DL_SCREENSHOT_DIR"))
    w.grab().save(QString::fromUtf8(dir) + "/template_window.png");

  // Only the opening grows the window: the user may still make it narrower than the form.
  w.resize(400, 300);
  // The smaller width must be both shown and recorded. A minimum size set on the window at opening
  // would make the first check fail.
  EXPECT_EQ(w.width(), 400);
  EXPECT_EQ(WindowRecord::Rect::Get(record, 2), 400);
}

}  // namespace
}  // namespace dl::test

#include "main_window_test.moc"

namespace dl::test {
namespace {

using StartUpSetupTest = AppTest;

// Used as the filter of a watcher, so that the answer goes to the wizard and another modal window
// is not mistaken for it.
bool IsSetupWizard(QWidget* w) {
  return qobject_cast<SetupWizard*>(w) != nullptr;
}

TEST_F(StartUpSetupTest, ANewEmptyDocumentGetsTheWizardOnceAndFinishOpensAReceipt) {
  MainWindow& w = Start();
  auto seen = AnswerNextModal(
      [](QWidget* wizard) {
        const char* dir = std::getenv("DL_SCREENSHOTS");
        if (dir != nullptr)
          wizard->grab().save(QString::fromLocal8Bit(dir) + "/startup-wizard.png");
        // The watcher only accepts windows that passed IsSetupWizard, which makes the static cast
        // valid. The pages are then walked up to the last id, so the test does not depend on how
        // many there are.
        auto* sheet = static_cast<SetupWizard*>(wizard);
        sheet->next();
        sheet->findChild<QLineEdit*>("1050")->setText("Ann");
        QTest::mouseClick(sheet->findChild<QPushButton*>("1033"), Qt::LeftButton);
        while (sheet->currentId() != sheet->pageIds().last()) sheet->next();
        sheet->accept();
      },
      IsSetupWizard);
  // Called directly by the test, and it returns only when the wizard has closed, so the checks
  // below can read the finished document straight away.
  w.RunStartUpSetup();
  EXPECT_TRUE(seen->seen);
  EXPECT_EQ(ElementCount(D(doc_ref::kPersons), RefList::kElement), 1u);
  EXPECT_EQ(Rows(), 1u) << "a first receipt to type into";
  EXPECT_TRUE(w.form()->receipt());

  // Only the start's own new document, and only once.
  StopWatchers();
  // This watcher has no filter on purpose: any modal window at all would count as the wizard being
  // offered twice. Rejecting it keeps a failing run from hanging.
  auto again = AnswerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
  w.RunStartUpSetup();
  QTest::qWait(20);
  EXPECT_FALSE(again->seen);
}

TEST_F(StartUpSetupTest, CancelWritesNothingAndADocumentWithPeopleGetsNoWizard) {
  MainWindow& fresh = Start();
  auto cancelled =
      AnswerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); }, IsSetupWizard);
  fresh.RunStartUpSetup();
  EXPECT_TRUE(cancelled->seen);
  // Cancel must leave neither a person nor a receipt behind, although the wizard was already open
  // over the document.
  EXPECT_EQ(ElementCount(D(doc_ref::kPersons), RefList::kElement), 0u);
  EXPECT_EQ(Rows(), 0u);
  StopWatchers();
  StopWindow();

  // Here the document is named at the start and already has people, so both reasons for offering
  // the wizard are missing.
  MainWindow& w = Start(ImportLedger("house.DL", kHouseholdJson));
  auto seen = AnswerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
  w.RunStartUpSetup();
  QTest::qWait(20);
  EXPECT_FALSE(seen->seen);
}

}  // namespace
}  // namespace dl::test
