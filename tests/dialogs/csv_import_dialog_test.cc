// File > Import... as the user meets it: the file chosen, the Import window's preview of the
// receipts and of the refused rows, the mapping, date and decimal choices, the offer to add
// people, and OK entering everything as one undoable action that the balances follow.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "app/main_window.h"
#include "dialogs/csv_import_dialog.h"
#include "ledger/payup.h"
#include "ledger/records.h"
#include "platform/regional_settings.h"
#include "resources/commands.h"
#include "tests/app/app_fixture.h"
#include "tests/dialogs/dialog_fixture.h"

namespace dl {
namespace {

using test::AnswerNextModal;

// Drives the CSV import from the menu command to the pay-up lines, with files on disk and Qt mouse
// and key events. A test writes its file, opens a ledger and hands Import a callback that runs
// while the modal Import window is up. Checks of the preview belong in that callback; checks of
// the document follow once the command has returned. Widgets are found by numeric object names,
// such as "1410" for the preview and "1411" for the refused rows. A row count taken before the
// import is the measure of what was entered or undone.
constexpr char kPeople[] = R"({"people":[{"name":"Ann"},{"name":"Bob"},{"name":"Cal"}]})";

// Reads the cells top to bottom, so the result also pins the row order. A table without rows gives
// an empty list; a caller that takes first() needs at least one row.
QStringList Column(const QTableWidget* t, int column) {
  QStringList texts;
  for (int r = 0; r < t->rowCount(); ++r) texts << t->item(r, column)->text();
  return texts;
}

// Looks the widget up by object name and type together. It returns a value, so it can't use
// ASSERT, which needs a void function: a miss is recorded as a failure and null is still returned.
template <typename T>
T* Child(QWidget* parent, const char* id) {
  T* w = parent->findChild<T*>(QLatin1String(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

class CsvImportDialogTest : public test::AppTest {
 protected:
  void SetUp() override {
    // Set before the base fixture starts and cleared only after it has torn down, so the settings
    // don't change under a running window. The expected "$" texts and decimal points would
    // otherwise hang on the machine's own region.
    SetRegionalOverride(RegionalSettings{});
    AppTest::SetUp();
  }
  void TearDown() override {
    AppTest::TearDown();
    SetRegionalOverride(std::nullopt);
  }

  // The file is opened without QIODevice::Text, so the byte-order mark and the \r\n line ends
  // reach the disk untouched. Leaving the function closes the file, which flushes it before the
  // path is used.
  QString WriteFile(const QString& name, const std::string& bytes) {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return Path(name);
  }
  // Runs the command-line program and returns its standard output. The locale is fixed to match
  // the tests' US texts, the wait ends after 30 seconds, and a nonzero exit code reports what the
  // program wrote to standard error.
  static std::string Tool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral(DL_TOOL_PATH), args + QStringList{"--locale", "en_US"});
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return tool.readAllStandardOutput().toStdString();
  }

  // File > Import... on `csv`; `steps` run while the Import window is up, which is cancelled
  // afterwards unless they closed it.
  void Import(MainWindow& w, const QString& csv,
              const std::function<void(CsvImportDialog&)>& steps) {
    // All three watchers are armed before Execute, because the modal windows come up inside that
    // call and nothing after it runs until they close.
    const auto chosen = test::ChooseFileInNextDialog("importDialog", csv);
    const auto ran = test::WithNextModal(steps);
    // No message box is expected. Should one appear, it is answered with OK so that the run goes
    // on, and the check below then fails with its text.
    const auto box = test::PressOnNextBox(QMessageBox::Ok);
    EXPECT_TRUE(w.Execute(cmd::kImport));
    EXPECT_FALSE(box->seen) << box->text.toStdString();
    EXPECT_TRUE(chosen->seen) << "the file dialog";
    EXPECT_TRUE(ran->seen) << "the Import window";
  }
  static void PressOk(CsvImportDialog& d) {
    QPushButton* ok = Child<QPushButton>(&d, "1");
    // A click on a disabled button does nothing, so this check names the real cause. ASSERT leaves
    // only PressOk; the window stays up and Import cancels it.
    ASSERT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
  }

  std::vector<std::string> PayUpTexts() const {
    std::vector<std::string> texts;
    for (const PayUpLine& l : PayUpLines(D(doc_ref::kDisplayBalances)))
      texts.push_back(PayUpLineText(l));
    return texts;
  }
};

// A table of files: what the preview lists, what it refuses, and the balances after OK.
TEST_F(CsvImportDialogTest, PreviewsRefusesAndEntersAsOneAction) {
  // A member's column holds a signed net amount: 20.00,-10.00,-10.00 on a cost of 30.00 means Ann
  // paid and the others owe her 10.00 apiece. The third case adds a Zed column by appending to
  // this header before its line break.
  const std::string shares = "Date,Description,Category,Cost,Currency,Ann,Bob,Cal";
  const struct {
    const char* what;
    std::string csv;
    bool add_people;
    QStringList paid_to;  // the preview's Paid To column
    QStringList paid_by;
    QStringList refused;  // "line: reason"
    // Pay-up lines after OK. In the second case Ann nets 20 - 30 = -10 and Bob and Cal -10 + 15 =
    // 5, so she owes them $5.00 apiece. In the last, 12.50 split three ways is 4.1667: Ann owes
    // that plus 3.00, or $7.17, while Cal's 3.00 payment brings his down to $1.17.
    std::vector<std::string> lines;
  } cases[] = {
      {"two members, a byte-order mark and Windows line ends",
       "\xEF\xBB\xBF"
       "Date,Description,Category,Cost,Currency,Ann,Bob\r\n"
       "2026-03-05,Groceries,Food,30.00,USD,15.00,-15.00\r\n",
       false,
       {"Groceries"},
       {"Ann"},
       {},
       {"Bob owes Ann $15.00"}},
      {"three members, and a row with two payers",
       shares + "\n2026-03-05,Groceries,Food,30.00,USD,20.00,-10.00,-10.00\n" +
           "2026-03-06,Dinner,Food,60.00,USD,-30.00,15.00,15.00\n",
       false,
       {"Groceries", "Dinner", "Dinner"},
       {"Ann", "Bob", "Cal"},
       {},
       {"Ann owes Bob $5.00", "Ann owes Cal $5.00"}},
      {"refused rows, an unknown member added",
       shares + ",Zed\n2026-03-05,Fine,Food,30.00,USD,15.00,-15.00,,\n" +
           "2026-03-06,Stranger,Food,10.00,USD,5.00,,,-5.00\n" +
           "2026-02-30,Bad date,Food,10.00,USD,5.00,-5.00,,\n" +
           "2026-03-07,Bad amount,Food,ten,USD,5.00,-5.00,,\n" +
           "2026-03-08,Abroad,Food,10.00,EUR,5.00,-5.00,,\n",
       true,
       {"Fine", "Stranger"},
       {"Ann", "Ann"},
       {"4: bad date: \"2026-02-30\"", "5: bad amount: not an amount: \"ten\"",
        "6: the currency EUR is not the document's (USD)"},
       {"Bob owes Ann $15.00", "Zed owes Ann $5.00"}},
      {"mapped columns with the decimal comma",
       "Date,Paid To,Total,Paid By,Charge To\n05/03/2026,Shop,\"12,50\",Bob,Split Equally\n"
       "25/03/2026,Baker,\"3,00\",Cal,Ann\n",
       false,
       {"Shop", "Baker"},
       {"Bob", "Cal"},
       {},
       {"Ann owes Bob $7.17", "Cal owes Bob $1.17"}},
  };
  // Written before any file dialog lists the folder.
  QStringList files;
  for (const auto& c : cases)
    files << WriteFile(QStringLiteral("in%1.csv").arg(files.size()), c.csv);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter goes up here, so it is 1 in the first case; that is why the file is files[n - 1]
    // and the screenshot below belongs to the third case.
    MainWindow& w = Start(ImportLedger(QStringLiteral("h%1.DL").arg(++n), kPeople));
    const uint32_t before = Rows();
    Import(w, files[n - 1], [&](CsvImportDialog& d) {
      if (n == 3) test::Screenshot(&d, "csv_import");
      if (c.add_people) {
        auto* add = Child<QCheckBox>(&d, "1412");
        EXPECT_TRUE(add->isVisible());
        EXPECT_EQ(add->text(), "A&dd these people to the household: Zed");
        // Until the box is checked, Zed's receipt heads the refused list. Checking it moves that
        // receipt to the preview, so the tables are compared only after this block.
        EXPECT_EQ(Column(Child<QTableWidget>(&d, "1411"), 1).first(), "unknown person: Zed");
        // A check box reacts only on its indicator and label, so the click goes near the left
        // edge; the centre of a wide box could miss both.
        test::Click(add, QPoint(8, add->height() / 2));
        EXPECT_TRUE(add->isChecked());
      } else {
        EXPECT_FALSE(Child<QCheckBox>(&d, "1412")->isVisible());
      }
      QTableWidget* preview = Child<QTableWidget>(&d, "1410");
      EXPECT_EQ(Column(preview, 2), c.paid_to);
      EXPECT_EQ(Column(preview, 4), c.paid_by);
      QStringList refused;
      const QTableWidget* list = Child<QTableWidget>(&d, "1411");
      for (int r = 0; r < list->rowCount(); ++r)
        refused << list->item(r, 0)->text() + ": " + list->item(r, 1)->text();
      EXPECT_EQ(refused, c.refused);
      PressOk(d);
    });
    // Counts preview rows, not file lines: the dinner with two payers enters two receipts, and
    // refused rows enter none.
    EXPECT_EQ(Rows(), before + static_cast<uint32_t>(c.paid_to.size()));
    EXPECT_EQ(PayUpTexts(), c.lines);
    EXPECT_EQ(w.document().UndoMenuText(), "&Undo Import\tCtrl+Z");
    test::StopWatchers();
    StopWindow();
  }
}

// The program's own export comes back without any mapping, the balances as they were; Undo
// takes the whole import back.
TEST_F(CsvImportDialogTest, ReadsTheExportBackAndUndoesItWhole) {
  // Amounts are in cents. The second receipt adds up as 600 plus 10% tax, 60, plus 400, giving the
  // 1060 that the preview must show as $10.60.
  const std::string ledger = R"({"people":[{"name":"Ann"},{"name":"Bob"},{"name":"Cal"}],
   "categories":[{"name":"Food","shares":{"Ann":0.5,"Bob":0.5}}],
   "receipts":[
    {"date":"2026-03-05","paidTo":"Corner Shop","paidBy":"Ann","total":3000,
     "items":[{"amount":3000,"chargeTo":"Split Equally"}]},
    {"date":"2026-03-16","paidTo":"Café","paidBy":"Bob","total":1060,
     "items":[{"amount":600,"taxed":true,"taxRate":0.1,"description":"toaster","chargeTo":"Food",
               "ownedBy":"Ann"},
              {"amount":400,"chargeTo":"Cal"}]}]})";
  const QString full = ImportLedger("full.DL", ledger);
  const QString csv = WriteFile("export.csv", Tool({"export", full, "--csv"}));
  std::vector<std::string> lines;
  {
    MainWindow& w = Start(full);
    (void)w;
    // Read while the window still has the full ledger open; these are the balances the import must
    // reproduce.
    lines = PayUpTexts();
    StopWindow();
  }
  // Guards the later comparison, which two empty lists would also pass.
  ASSERT_EQ(lines.size(), 2u);
  // The same people and category but no receipts, so the balances after OK come from the import
  // alone and must be empty again after Undo.
  MainWindow& w = Start(ImportLedger("people.DL", R"({"people":[{"name":"Ann"},{"name":"Bob"},
      {"name":"Cal"}],"categories":[{"name":"Food","shares":{"Ann":0.5,"Bob":0.5}}]})"));
  const uint32_t before = Rows();
  Import(w, csv, [&](CsvImportDialog& d) {
    EXPECT_EQ(d.options().layout, CsvLayout::kExport);
    EXPECT_FALSE(Child<QWidget>(&d, "1401")->isVisible()) << "no mapping to choose";
    QTableWidget* preview = Child<QTableWidget>(&d, "1410");
    EXPECT_EQ(Column(preview, 0), (QStringList{"2", "3"})) << "the lines the receipts begin on";
    EXPECT_EQ(Column(preview, 3), (QStringList{"$30.00", "$10.60"}));
    EXPECT_EQ(Column(preview, 5), (QStringList{"Split Equally", "Itemized"}));
    EXPECT_EQ(Child<QLabel>(&d, "1413")->text(), "2 receipts will be entered.");
    PressOk(d);
  });
  EXPECT_EQ(Rows(), before + 2);
  EXPECT_EQ(PayUpTexts(), lines);
  // A single Undo must remove both receipts; an import entered as two actions would leave one
  // behind.
  w.Execute(cmd::kUndo);
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(PayUpTexts().empty());
}

// A file without a header: the guessed mapping reads a name as the total; choosing the right
// columns and the decimal comma in the window puts the preview right, and Cancel enters nothing.
TEST_F(CsvImportDialogTest, TheMappingAndTheFormsAreTheUsersToChange) {
  MainWindow& w = Start(ImportLedger("h.DL", kPeople));
  const uint32_t before = Rows();
  // The quotes keep 1,250 in one field. Its comma is a thousands separator at first, giving
  // $1,250.00, and a decimal comma after the change below, giving $1.25.
  Import(w, WriteFile("bare.csv", "2026-03-05,Shop,Ann,\"1,250\"\n"), [&](CsvImportDialog& d) {
    EXPECT_FALSE(Child<QCheckBox>(&d, "1407")->isChecked());
    QTableWidget* preview = Child<QTableWidget>(&d, "1410");
    QTableWidget* refused = Child<QTableWidget>(&d, "1411");
    EXPECT_EQ(preview->rowCount(), 0);
    EXPECT_EQ(Column(refused, 1), (QStringList{"bad amount: not an amount: \"Ann\""}));
    EXPECT_FALSE(Child<QPushButton>(&d, "1")->isEnabled());
    auto* total = Child<QComboBox>(&d, "1403");
    auto* paid_by = Child<QComboBox>(&d, "1404");
    // The guess takes the columns in the order date, paid to, total, paid by, so "Ann" in column 3
    // fails as an amount. One step down for the total and one up for the payer swaps columns 3 and
    // 4.
    EXPECT_EQ(total->currentText(), "Column 3");
    total->setFocus();
    QTest::keyClick(total, Qt::Key_Down);
    paid_by->setFocus();
    QTest::keyClick(paid_by, Qt::Key_Up);
    EXPECT_EQ(total->currentText(), "Column 4");
    EXPECT_EQ(paid_by->currentText(), "Column 3");
    EXPECT_EQ(Column(preview, 3), (QStringList{"$1,250.00"})) << "a point by the locale";
    auto* decimal = Child<QComboBox>(&d, "1409");
    decimal->setFocus();
    QTest::keyClick(decimal, Qt::Key_Down);
    EXPECT_EQ(Column(preview, 3), (QStringList{"$1.25"}));
    EXPECT_EQ(Column(preview, 4), (QStringList{"Ann"}));
    EXPECT_EQ(refused->rowCount(), 0);
    test::Screenshot(&d, "csv_import_columns");
    QTest::mouseClick(Child<QPushButton>(&d, "2"), Qt::LeftButton);
  });
  EXPECT_EQ(Rows(), before);
}

// A file of more unknown people than a household has: a household's worth is offered, the Add
// box names the first few and counts the rest, and the window keeps its width.
TEST_F(CsvImportDialogTest, ManyUnknownPeopleAreCountedNotAllNamed) {
  MainWindow& w = Start(ImportLedger("h.DL", kPeople));
  std::string csv = "Date,Paid To,Total,Paid By\n";
  // Five distinct names more than the limit, one receipt for each, so that the offer has to stop
  // short of the file's people.
  for (size_t i = 0; i < kMaxCsvNewPeople + 5; ++i)
    csv += "2026-03-05,Shop,1.00,P" + std::to_string(i) + "\n";
  Import(w, WriteFile("many.csv", csv), [&](CsvImportDialog& d) {
    auto* add = Child<QCheckBox>(&d, "1412");
    EXPECT_TRUE(add->isVisible());
    // Eight names are spelled out, and the count covers the rest of the offer, not of the file:
    // the five people over the limit are left out of it.
    EXPECT_EQ(add->text(),
              QStringLiteral("A&dd these people to the household: P0, P1, P2, P3, P4, P5, P6, P7, "
                             "and %1 more")
                  .arg(kMaxCsvNewPeople - 8));
    EXPECT_LT(d.width(), 1200);
    test::Screenshot(&d, "csv_import_many");
    // The Add box is still unchecked, so the whole file is refused, and OK stays disabled with
    // nothing to enter. The callback leaves the window open and Import cancels it.
    EXPECT_EQ(Child<QTableWidget>(&d, "1411")->rowCount(), static_cast<int>(kMaxCsvNewPeople + 5));
    EXPECT_FALSE(Child<QPushButton>(&d, "1")->isEnabled());
  });
}

}  // namespace
}  // namespace dl
