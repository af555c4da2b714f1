// Printing as a user meets it: File > Print and the Who Owns What dialog's Print through the
// Print dialog to a PDF, and the command-line switches; the pages are read back with pdftotext
// and pdfinfo.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <QComboBox>
#include <QDoubleSpinBox>

#include <QMenuBar>
#include <QPrintPreviewWidget>
#include <QSplitter>
#include "dialogs/who_owns_what_dialog.h"
#include "ledger/records.h"
#include "platform/regional_settings.h"
#include "printing/page_setup_dialog.h"
#include "printing/page_setup_values.h"
#include "printing/preview_pane.h"
#include "printing/report_content.h"
#include "resources/commands.h"
#include "tests/app/app_fixture.h"
#include "tests/app/qt_printing.h"

namespace dl::test {
namespace {

// `receipts` receipts of one to three items; the first is paid to a shop with a long name.
std::string ManyReceipts(int receipts) {
  // The household around the receipts: two active people, no categories, and defaults that the
  // items below override with their own values.
  std::string json = R"({"people":[{"name":"Ann","movedIn":null,"movedOut":null,"active":true},
    {"name":"Bob","movedIn":null,"movedOut":null,"active":true}],"categories":[],
    "defaults":{"paidBy":"Ann","chargeTo":"Split Equally","taxed":false,"taxRate":0.08},
    "receipts":[)";
  for (int r = 0; r < receipts; ++r) {
    // Receipts hold 1, 2, 3, 1, 2, 3 and so on items, so the rows differ in height and the pages
    // break at varied places.
    const int items = 1 + r % 3;
    const std::string paid_to =
        r == 0 ? "The Very Long Named Corner Shop And Delicatessen Of The High Street"
               : "Shop " + std::to_string(r);
    json += (r ? "," : "") + std::string(R"({"date":"2026-03-05","paidTo":")") + paid_to +
            R"(","paidBy":"Bob","total":)" + std::to_string(items * 1000) + R"(,"items":[)";
    // Only the second item of a receipt is owned, by Ann. Of five receipts, numbers 1, 2 and 4
    // have one, so Who Owns What lists the things 1.1, 2.1 and 4.1.
    for (int i = 0; i < items; ++i)
      json += (i ? "," : "") + std::string(R"({"amount":1000,"taxed":false,"taxRate":0.0,)") +
              R"("description":"Thing )" + std::to_string(r) + "." + std::to_string(i) +
              R"(","chargeTo":"Split Equally","ownedBy":")" + (i == 1 ? "Ann" : "nobody") + R"("})";
    json += "]}";
  }
  return json + "]}";
}

// Takes the count from the "Pages:" line of pdfinfo. It gives 0 when there is no such line, as for
// a PDF that was not written, so a check for at least one page then fails.
int PdfPages(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {pdf});
  p.waitForFinished();
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return 0;
}

// The whole output of pdfinfo, which the tests search for the page size.
QString PdfInfo(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {pdf});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of page `page`, laid out as printed.
QString PdfText(const QString& pdf, int page) {
  QProcess p;
  // The same number as first and last page picks out one page. -layout keeps the columns side by
  // side, and the final "-" sends the text to standard output.
  p.start(QStringLiteral("pdftotext"),
          {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Accepts the next Print dialog, after `adjust` has changed its settings.
std::shared_ptr<ModalSeen> AcceptNextPrintDialog(std::function<void(QPrintDialog*)> adjust = {}) {
  // The Print dialog is modal and holds up the command that opens it, so its answer is set up
  // beforehand: call this before running the command. The second function picks out Print dialogs
  // only, which is why the cast in the first one can be relied on. The result tells whether the
  // dialog came.
  return AnswerNextModal(
      [adjust](QWidget* w) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        if (adjust) adjust(dialog);
        dialog->accept();
      },
      [](QWidget* w) { return qobject_cast<QPrintDialog*>(w) != nullptr; });
}

using PrintTest = AppTest;

TEST_F(PrintTest, ReceiptsPrintOnPagesWithHeaderAndFooterEach) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(40)));
  // The tests leave the output name alone, so the PDF gets the document's name and folder:
  // house.DL prints to house.pdf.
  const QString pdf = Path("house.pdf");
  const auto seen = AcceptNextPrintDialog();
  EXPECT_TRUE(w.Execute(cmd::kPrint));
  EXPECT_TRUE(seen->seen);
  const int pages = PdfPages(pdf);
  // At least two pages are needed, or the loop below would not show that header and footer repeat.
  ASSERT_GE(pages, 2);
  // Letter paper in points: 8.5 * 72 = 612 and 11 * 72 = 792.
  EXPECT_TRUE(PdfInfo(pdf).contains("612 x 792 pts")) << PdfInfo(pdf).toStdString();
  for (int p = 1; p <= pages; ++p) {
    // The gaps between the headings depend on the column widths, so the pattern accepts any number
    // of spaces.
    const QString text = PdfText(pdf, p);
    SCOPED_TRACE(p);
    EXPECT_TRUE(
        text.contains(QRegularExpression("Date +Paid To +Total +Paid By +Charge To +Amount "
                                         "+Tax +Description +Owned By")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("File: house.DL"));
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages)));
  }
  const QString first = PdfText(pdf, 1);
  // The shop's long name is cut to the width of its column and ends in dots.
  EXPECT_TRUE(first.contains("The Very Long Named")) << first.toStdString();
  EXPECT_FALSE(first.contains("Of The High Street"));
  EXPECT_TRUE(first.contains("...")) << first.toStdString();
  // Untaxed items print a zero tax; Owned By prints Ann's items only.
  EXPECT_TRUE(first.contains(QRegularExpression("\\$10\\.00 +\\$0\\.00 +Thing 1\\.1 +Ann")))
      << first.toStdString();
  // A receipt's own columns stand only on the line of its first item.
  EXPECT_TRUE(
      first.contains(QRegularExpression("\\n +Split Equally +\\$10\\.00 +\\$0\\.00 +Thing 1\\.1")))
      << first.toStdString();
}

TEST_F(PrintTest, APageRangePrintsThosePagesOnly) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(60)));
  // The widgets are found by object name. A failed ASSERT ends only this function, after which the
  // dialog is still accepted with whatever it holds.
  AcceptNextPrintDialog([](QPrintDialog* d) {
    auto* range = d->findChild<QRadioButton*>("printRange");
    auto* from = d->findChild<QSpinBox*>("from");
    auto* to = d->findChild<QSpinBox*>("to");
    ASSERT_TRUE(range && from && to);
    range->click();
    from->setValue(2);
    to->setValue(2);
  });
  EXPECT_TRUE(w.Execute(cmd::kPrint));
  ASSERT_EQ(PdfPages(Path("house.pdf")), 1);
  // The single page printed keeps the number it has in the whole document, and the total still
  // counts the pages that were left out.
  EXPECT_TRUE(PdfText(Path("house.pdf"), 1).contains(QRegularExpression("Page 2 of [2-9]")));
}

// Presses the print progress window's Cancel once it shows page `page`, and keeps the pages it
// showed.
class CancelAtPage : public QObject {
 public:
  // The filter sits on the application, so it sees events of the progress window although that
  // window doesn't exist yet. Create the object before starting the print.
  explicit CancelAtPage(int page) : wanted_(QStringLiteral("Page %1").arg(page)) {
    qApp->installEventFilter(this);
  }
  // Taken off again so that a later print in the same test runs undisturbed.
  ~CancelAtPage() override { qApp->removeEventFilter(this); }
  bool pressed() const { return pressed_; }
  const QStringList& shown() const { return shown_; }

 protected:
  // Reacts to the painting of the page label, the moment at which its text really is on screen.
  // Labels elsewhere are told apart by the name of their window. It returns false throughout, so
  // the label is still painted as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || event->type() != QEvent::Paint || label->objectName() != "page" ||
        label->window()->objectName() != "30722")
      return false;
    // A label may be painted more than once with the same text, so each text is kept only once.
    if (!shown_.contains(label->text())) shown_ << label->text();
    if (!pressed_ && label->text() == wanted_) {
      // Set before the click, because the click can cause further paint events that come back into
      // this filter.
      pressed_ = true;
      QTest::mouseClick(label->window()->findChild<QPushButton*>("2"), Qt::LeftButton);
    }
    return false;
  }

 private:
  QString wanted_;
  bool pressed_ = false;
  QStringList shown_;
};

// Cancel in the progress window stops the print there, and the PDF it was writing does not take
// the place of what was there; a print that runs to its end does, with that file's permissions.
TEST_F(PrintTest, CancelStopsThePrintAndLeavesNoHalfWrittenFile) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(60)));
  const QString pdf = Path("house.pdf");
  // Reads the PDF anew at each call, and gives an empty array when it can't be opened.
  const auto contents = [&] {
    QFile file(pdf);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  {
    QFile older(pdf);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an older print");
  }
  // Permissions with group reading, so that the finished print at the end can be shown to have
  // taken them over.
  ASSERT_TRUE(QFile::setPermissions(pdf, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  // Hidden files are listed as well, or a temporary file whose name starts with a dot would go
  // unnoticed.
  const QStringList before = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
  // Cancels once on the first page and once on a later one, when some output has been made
  // already.
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    const CancelAtPage cancel(page);
    const auto seen = AcceptNextPrintDialog();
    w.Execute(cmd::kPrint);
    EXPECT_TRUE(seen->seen);
    ASSERT_TRUE(cancel.pressed());
    // Cancelled at page 2, the window has shown pages 1 and 2. A third text would mean that the
    // print went on.
    EXPECT_EQ(cancel.shown().size(), page) << "no page after Cancel";
    EXPECT_EQ(contents(), "an older print");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), before)
        << "nothing left beside it";
  }
  // The cancelling object went out of scope with the loop, so this print reaches its end and takes
  // the older file's place.
  const auto seen = AcceptNextPrintDialog();
  w.Execute(cmd::kPrint);
  EXPECT_GE(PdfPages(pdf), 2);
  // Qt reports the rights of the current user next to those of the owner. Here they are the same
  // person, so both sets of flags are expected.
  EXPECT_EQ(QFile::permissions(pdf), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                         QFile::ReadUser | QFile::WriteUser);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), before);
}

TEST_F(PrintTest, WhoOwnsWhatPrintsItsListInTheOrderShown) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(5)));
  // Two modal windows are nested here. The dialog's steps are set up before the command, and the
  // Print dialog's answer inside them, just before the click that opens it.
  const auto seen = WithNextModal<WhoOwnsWhatDialog>([](WhoOwnsWhatDialog& dialog) {
    AcceptNextPrintDialog();
    QTest::mouseClick(dialog.findChild<QPushButton*>("57607"), Qt::LeftButton);
  });
  w.Execute(cmd::kWhoOwnsWhat);
  ASSERT_TRUE(seen->seen);
  const QString text = PdfText(Path("house.pdf"), 1);
  EXPECT_TRUE(text.contains(QRegularExpression("Description +Amount +Owned By +Date")))
      << text.toStdString();
  // Sorted by description: the items owned by Ann, each on its line, amounts before tax.
  EXPECT_TRUE(text.contains(QRegularExpression(
      "Thing 1\\.1 +\\$10\\.00 +Ann +3/5/2026\\s+Thing 2\\.1 +\\$10\\.00 +Ann +3/5/2026")))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Page 1 of 1"));
}

// A print the printer cannot finish (here the PDF's name is taken by a folder) says why, naming
// the file, and leaves nothing beside the document.
TEST_F(PrintTest, AFailedPrintSaysWhyAndLeavesNothingBehind) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(3)));
  // A folder under the PDF's name can't be replaced by a file, which makes the print fail at its
  // end.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("house.pdf"));
  const QStringList before = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden);
  // Both answers are set up before the command, since the Print dialog and the error box come up
  // one after the other while it runs.
  const auto printed = AcceptNextPrintDialog();
  const auto said = PressOnNextBox(QMessageBox::Ok);
  w.Execute(cmd::kPrint);
  ASSERT_TRUE(printed->seen);
  ASSERT_TRUE(said->seen) << "a failed print is reported";
  EXPECT_EQ(
      said->text,
      QStringLiteral("An unexpected error occurred while accessing %1.").arg(Path("house.pdf")));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
  // Printing, even when it fails, doesn't count as a change to the document.
  EXPECT_FALSE(w.isWindowModified());
}

TEST_F(PrintTest, AnEmptyDocumentPrintsTheHeaderAndFooterOnOnePage) {
  MainWindow& w = Start(ImportLedger(
      "empty.DL",
      R"({"people":[],"categories":[],"defaults":{"paidBy":null,"chargeTo":"Split Equally","taxed":false,"taxRate":0.0},"receipts":[]})"));
  AcceptNextPrintDialog();
  EXPECT_TRUE(w.Execute(cmd::kPrint));
  // No rows still make one page, not none.
  EXPECT_EQ(PdfPages(Path("empty.pdf")), 1);
  EXPECT_TRUE(PdfText(Path("empty.pdf"), 1).contains("Page 1 of 1"));
}

TEST_F(PrintTest, PreviewShowsThePagesInTheWindowAndNothingElseRuns) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(60)));
  w.resize(900, 700);
  ASSERT_TRUE(w.Execute(cmd::kPrintPreview));
  PreviewPane* p = w.preview();
  ASSERT_TRUE(p);
  // The preview takes the place of the window's usual contents, and commands such as New Receipt
  // are refused until it is closed.
  EXPECT_EQ(w.centralWidget(), p);
  EXPECT_FALSE(w.menuBar()->isVisible());
  EXPECT_FALSE(w.action(cmd::kSave)->isEnabled());
  EXPECT_FALSE(w.Execute(cmd::kNewReceipt));
  const int pages = p->pages()->pageCount();
  // With three pages or more, going to the last one passes through a page on which neither end has
  // been reached.
  ASSERT_GE(pages, 3);
  // The page buttons stop at the ends.
  EXPECT_EQ(p->currentPage(), 1);
  EXPECT_FALSE(p->button("previous")->isEnabled());
  EXPECT_FALSE(p->button("zoomOut")->isEnabled());
  // From page 1, one press less than there are pages leads to the last page.
  for (int i = 1; i < pages; ++i) p->button("next")->trigger();
  EXPECT_EQ(p->currentPage(), pages);
  EXPECT_FALSE(p->button("next")->isEnabled());
  EXPECT_TRUE(p->button("previous")->isEnabled());
  // The button's text names what the next press does, so it offers one page while two are shown.
  p->button("pages")->trigger();
  EXPECT_EQ(p->button("pages")->text(), "&One Page");
  // Two steps in reach the closest view. The two steps out further down undo them before the page
  // view is switched back.
  p->button("zoomIn")->trigger();
  p->button("zoomIn")->trigger();
  EXPECT_FALSE(p->button("zoomIn")->isEnabled());
  p->button("zoomOut")->trigger();
  p->button("zoomOut")->trigger();
  p->button("pages")->trigger();
  p->button("previous")->trigger();
  // Saves a picture for looking at by eye when the variable is set, and otherwise does nothing.
  if (const char* dir = std::getenv("DL_SCREENSHOT_DIR"))
    w.grab().save(QDir(dir).filePath("preview.png"));

  // Closing must bring back both the former contents and the commands.
  p->button("close")->trigger();
  EXPECT_EQ(w.preview(), nullptr);
  EXPECT_EQ(w.centralWidget(), w.splitter());
  EXPECT_TRUE(w.menuBar()->isVisible());
  EXPECT_TRUE(w.action(cmd::kNewReceipt)->isEnabled());
}

TEST_F(PrintTest, PrintFromThePreviewPrintsWhatWasPreviewed) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(40)));
  ASSERT_TRUE(w.Execute(cmd::kPrintPreview));
  // Counted before printing, because the print closes the preview and the pane is gone afterwards.
  const int pages = w.preview()->pages()->pageCount();
  const auto seen = AcceptNextPrintDialog();
  w.preview()->button("print")->trigger();
  EXPECT_TRUE(seen->seen);
  EXPECT_EQ(w.preview(), nullptr);
  EXPECT_EQ(PdfPages(Path("house.pdf")), pages);
}

TEST_F(PrintTest, WhoOwnsWhatPreviewEndsTheDialogAndShowsTheList) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(5)));
  // The button ends the dialog from inside, so Execute returns with the preview already in the
  // main window.
  AnswerNextModal(
      [](QWidget* modal) {
        QTest::mouseClick(modal->findChild<QPushButton*>("57609"), Qt::LeftButton);
      },
      ModalIs<WhoOwnsWhatDialog>());
  w.Execute(cmd::kWhoOwnsWhat);
  ASSERT_TRUE(w.preview());
  EXPECT_EQ(w.preview()->pages()->pageCount(), 1);
  const auto seen = AcceptNextPrintDialog();
  // Printing from here must give the list that was previewed, with its own headings, and not the
  // receipts.
  w.preview()->button("print")->trigger();
  EXPECT_TRUE(PdfText(Path("house.pdf"), 1).contains(QRegularExpression("Description +Amount")));
}

// Runs the Page Setup command; `steps` run while its window is up, which is then cancelled unless
// they closed it.
void WithPageSetup(MainWindow& w, const std::function<void(PageSetupDialog*)>& steps) {
  const auto seen = WithNextModal<PageSetupDialog>([steps](PageSetupDialog& d) { steps(&d); });
  w.Execute(cmd::kPageSetup);
  EXPECT_TRUE(seen->seen);
}

// The margin as the dialog shows it, rounded to the decimals of its field.
double Margin(PageSetupDialog* d, const char* name) {
  return d->findChild<QDoubleSpinBox*>(name)->value();
}

// Fixture for tests that choose the units of measurement themselves, whatever the settings of the
// machine they run on.
class PageSetupTest : public AppTest {
 protected:
  void TearDown() override {
    // The override applies to the whole process, so it is removed here or the next test would
    // inherit its units.
    SetRegionalOverride(std::nullopt);
    AppTest::TearDown();
  }
  // Sets the units for dialogs opened from now on. Call it before the Page Setup command, and
  // again to change units between two openings.
  static void UseUnits(MeasurementSystem m) {
    RegionalSettings r;
    r.measurement = m;
    SetRegionalOverride(r);
  }
};

TEST_F(PageSetupTest, ShowsTheMarginsInTheUsersUnits) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(2)));
  UseUnits(MeasurementSystem::kMetric);
  WithPageSetup(w, [](PageSetupDialog* d) {
    // Metric margins are kept in hundredths of a millimetre, so 2893 is 28.93 mm. In the second
    // half of the test the same margin appears in thousandths of an inch: 28.93 / 25.4 = 1.139, or
    // 1139.
    EXPECT_DOUBLE_EQ(Margin(d, "leftMargin"), 25.40);
    EXPECT_DOUBLE_EQ(Margin(d, "bottomMargin"), 28.93);
    EXPECT_EQ(d->marginUnits(3), 2893);
    EXPECT_EQ(d->findChild<QComboBox*>("paperSize")->currentText(), "Letter / ANSI A");
    if (const char* dir = std::getenv("DL_SCREENSHOT_DIR"))
      d->grab().save(QDir(dir).filePath("page_setup.png"));
  });
  UseUnits(MeasurementSystem::kUnitedStates);
  WithPageSetup(w, [](PageSetupDialog* d) {
    EXPECT_DOUBLE_EQ(Margin(d, "topMargin"), 1.000);
    EXPECT_DOUBLE_EQ(Margin(d, "bottomMargin"), 1.139);
    EXPECT_EQ(d->marginUnits(3), 1139);
  });
  EXPECT_FALSE(w.isWindowModified());  // Cancel changed nothing
}

TEST_F(PageSetupTest, OkKeepsPaperAndMarginsInTheDocumentAsAnUndoableStep) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(2)));
  UseUnits(MeasurementSystem::kMetric);
  const ObjRef main = w.document().main();
  const PageSetupValues before = ReadPageSetup(main);
  // Changes paper, direction and one margin together, so that a single undo has to take back all
  // three.
  WithPageSetup(w, [](PageSetupDialog* d) {
    auto* paper = d->findChild<QComboBox*>("paperSize");
    paper->setCurrentIndex(paper->findText("A4"));
    d->findChild<QRadioButton*>("landscape")->click();
    d->findChild<QDoubleSpinBox*>("leftMargin")->setValue(10.00);
    d->accept();
  });
  const PageSetupValues after = ReadPageSetup(main);
  EXPECT_EQ(after.paper_code, 9);  // A4
  EXPECT_TRUE(after.landscape);
  EXPECT_GT(after.paper_width, after.paper_height);
  // Landscape swaps the sides, so the width is the long side of A4: 297 mm * 72 / 25.4 = 841.9
  // points.
  EXPECT_NEAR(after.paper_width, 842, 0.5);
  // Margins are stored in points, 2540 hundredths of a millimetre to 72 points. 1000 of them make
  // about 28.35 points.
  EXPECT_FLOAT_EQ(after.margins[0], 1000 * 72.0f / 2540);
  EXPECT_FLOAT_EQ(after.margins[3], 2893 * 72.0f / 2540);  // as the dialog showed it
  EXPECT_TRUE(w.isWindowModified());

  // The print must follow the new setup without the Print dialog being changed.
  AcceptNextPrintDialog();
  EXPECT_TRUE(w.Execute(cmd::kPrint));
  EXPECT_TRUE(PdfInfo(Path("house.pdf")).contains("842 x 595 pts"))
      << PdfInfo(Path("house.pdf")).toStdString();

  EXPECT_TRUE(w.action(cmd::kUndo)->text().contains("Page Setup"));
  ASSERT_TRUE(w.Execute(cmd::kUndo));
  EXPECT_EQ(ReadPageSetup(w.document().main()), before);
  // The same command works as redo right after an undo, so the new setup is back before it is
  // saved.
  ASSERT_TRUE(w.Execute(cmd::kUndo));  // redo
  ASSERT_TRUE(w.Execute(cmd::kSave));
  // Reads the file in a newly started window, which shows that the setup is stored in the document
  // and not just held in memory.
  Restart();
  MainWindow& again = Start(Path("house.DL"));
  EXPECT_EQ(ReadPageSetup(again.document().main()), after);
}

TEST_F(PageSetupTest, OkRefusesMarginsThatLeaveNoRoomAndKeepsTheWindowOpen) {
  MainWindow& w = Start(ImportLedger("house.DL", ManyReceipts(2)));
  UseUnits(MeasurementSystem::kUnitedStates);
  const PageSetupValues before = ReadPageSetup(w.document().main());
  // Kept outside the steps, so that the text of the message can still be checked once the window
  // has closed.
  std::shared_ptr<ModalSeen> said;
  WithPageSetup(w, [&](PageSetupDialog* d) {
    // The two margins add up to 9 inches, more than the 8.5 inches of Letter paper.
    d->findChild<QDoubleSpinBox*>("leftMargin")->setValue(4.5);
    d->findChild<QDoubleSpinBox*>("rightMargin")->setValue(4.5);
    // Set up before accept, which shows the message and returns only after it was answered.
    said = PressOnNextBox(QMessageBox::Ok);
    d->accept();
    EXPECT_TRUE(d->isVisible());
  });
  ASSERT_TRUE(said);
  EXPECT_TRUE(said->text.contains("too little room")) << said->text.toStdString();
  EXPECT_EQ(ReadPageSetup(w.document().main()), before);
  EXPECT_FALSE(w.isWindowModified());
}

// The printing switches, as a script runs them: no window, an exit status, a PDF when no printer
// is installed.
TEST_F(PrintTest, TheSwitchesPrintWithoutAWindowAndSaySo) {
  const QString doc = ImportLedger("house.DL", ManyReceipts(40));
  const struct {
    QStringList args;
    int status;
    QString pdf;   // written, when the status is 0
    QString said;  // on stderr, when it is 1
  } cases[] = {
      {{"--print", doc}, 0, Path("house.pdf"), {}},
      {{"--print-to", Path("out.pdf"), doc}, 0, Path("out.pdf"), {}},
      {{"--print-to", "No Such Printer", doc}, 1, {}, "there is no printer named No Such Printer"},
      {{"--print", Path("missing.DL")}, 1, {}, "nothing was printed"},
      {{"--print-to", Path("gone/out.pdf"), doc},
       1,
       {},
       "nothing was printed: " + Path("gone/out.pdf") + " was not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess p;
    // The program runs as a process of its own, with the display variables removed, so a switch
    // that tried to open a window would fail here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");  // a print needs no screen
    env.remove("DISPLAY");
    // Points the preferences to a folder that doesn't exist. The check after the loop finds it if
    // a run created it.
    env.insert("XDG_CONFIG_HOME", Path("print-cfg"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(DL_PROGRAM_PATH), c.args);
    // A print that waited for an answer from the user would never end by itself, so the wait is
    // limited to 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString said = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), c.status) << said.toStdString();
    EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
    if (c.status == 0) {
      EXPECT_GE(PdfPages(c.pdf), 2);
      EXPECT_TRUE(PdfText(c.pdf, 1).contains("File: house.DL"));
    }
  }
  // Neither run kept preferences of the user's.
  EXPECT_FALSE(QDir(Path("print-cfg")).exists());
}

}  // namespace
}  // namespace dl::test
