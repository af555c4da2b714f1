// The Charts window as the user meets it: opened from the View menu over a household, its three
// kinds chosen in the kind box, drawing afresh after a change and its undo, and Export... writing
// PNG and SVG pictures (asking before it replaces one).
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedBarSeries>
#include <cstdlib>
#include <map>

#include "charts/charts_window.h"
#include "ledger/records.h"
#include "resources/commands.h"
#include "store/handles.h"
#include "tests/app/app_fixture.h"

namespace dl {
namespace {

using test::AppTest;
using test::ChooseFileInNextDialog;
using test::PressOnNextBox;
using test::WaitFor;

// Three people over four months: shared shopping, a Food category, Cal's own book, and a Pay Up
// of Cal's to Ann in March.
constexpr char kChartsJson[] = R"({
  "people":[{"name":"Ann","movedIn":null,"movedOut":null,"active":true},
            {"name":"Bob","movedIn":null,"movedOut":null,"active":true},
            {"name":"Cal","movedIn":null,"movedOut":null,"active":true}],
  "categories":[{"name":"Food","shares":{"Ann":0.5,"Bob":0.25,"Cal":0.25},"active":true}],
  "defaults":{"paidBy":"Ann","chargeTo":"Split Equally","taxed":false,"taxRate":0.08},
  "receipts":[
    {"date":"2026-01-04","paidTo":"Corner Shop","paidBy":"Ann","total":9000,
     "items":[{"amount":9000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Split Equally","ownedBy":"nobody"}]},
    {"date":"2026-01-20","paidTo":"Market","paidBy":"Bob","total":4000,
     "items":[{"amount":4000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Food","ownedBy":"nobody"}]},
    {"date":"2026-02-11","paidTo":"Power Company","paidBy":"Ann","total":6000,
     "items":[{"amount":6000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Split Equally","ownedBy":"nobody"}]},
    {"date":"2026-03-01","paidTo":"PAY UP!","paidBy":"Cal","total":5000,
     "items":[{"amount":5000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Ann","ownedBy":"nobody"}]},
    {"date":"2026-03-15","paidTo":"Book Nook","paidBy":"Ann","total":1200,
     "items":[{"amount":1200,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Cal","ownedBy":"nobody"}]},
    {"date":"2026-04-02","paidTo":"Market","paidBy":"Cal","total":3000,
     "items":[{"amount":3000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Food","ownedBy":"nobody"}]}]})";

void Screenshot(QWidget* w, const char* name) {
  if (const char* dir = std::getenv("DL_SCREENSHOT_DIR"))
    w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

class ChartsWindowTest : public AppTest {
 protected:
  ChartsWindow& Open(MainWindow& w) {
    EXPECT_TRUE(w.Execute(cmd::kCharts));
    ChartsWindow* charts = w.chartsWindow();
    EXPECT_TRUE(charts && QTest::qWaitForWindowExposed(charts));
    return *charts;
  }

  // Each person's balance in units, as the display sheet keeps it.
  std::map<QString, double> SheetBalances() const {
    std::map<QString, double> out;
    const ObjRef sheet = D(doc_ref::kDisplayBalances);
    for (uint32_t i = 0; i < ElementCount(sheet, BalanceEntry::kSize); ++i) {
      const ObjRef person = BalanceEntry::Person::Get(sheet, i);
      if (person)
        out[QString::fromStdString(NameOf(person))] = BalanceEntry::Balance::Get(sheet, i) / 100.0;
    }
    return out;
  }

  // The last point of every line the chart draws, by name.
  static std::map<QString, double> LineEnds(const ChartsWindow& charts) {
    std::map<QString, double> out;
    for (QAbstractSeries* s : charts.view()->chart()->series())
      if (auto* line = qobject_cast<QLineSeries*>(s); line && line->count() > 0)
        out[line->name()] = line->points().back().y();
    return out;
  }

  static QStringList SetNames(const ChartsWindow& charts) {
    QStringList names;
    for (QAbstractSeries* s : charts.view()->chart()->series())
      if (auto* bars = qobject_cast<QAbstractBarSeries*>(s))
        for (QBarSet* set : bars->barSets()) names << set->label();
    return names;
  }
};

TEST_F(ChartsWindowTest, OpensFromTheViewMenuAndDrawsEachKind) {
  MainWindow& w = Start(ImportLedger("charts.DL", kChartsJson));
  ChartsWindow& charts = Open(w);
  EXPECT_EQ(charts.windowTitle(), "Charts");

  // Balances over time: every line ends at the balance the pay-up box works from.
  EXPECT_EQ(charts.kindBox()->currentText(), "Balances over time");
  EXPECT_EQ(LineEnds(charts), SheetBalances());
  EXPECT_EQ(LineEnds(charts).size(), 3u);
  // Cal's Pay Up on 1 March is an upright step: two points a minute apart.
  for (QAbstractSeries* s : charts.view()->chart()->series()) {
    auto* line = qobject_cast<QLineSeries*>(s);
    if (line->name() != "Cal") continue;
    const QList<QPointF> points = line->points();
    const qreal march1 = QDate(2026, 3, 1).startOfDay().toMSecsSinceEpoch();
    int at = -1;
    for (int i = 0; i < points.size(); ++i)
      if (points[i].x() == march1) at = i;
    ASSERT_GT(at, 0);
    EXPECT_EQ(points[at - 1].x(), march1 - 60 * 1000);
    EXPECT_DOUBLE_EQ(points[at].y() - points[at - 1].y(), 50.0);
  }
  Screenshot(&charts, "charts_balances");

  // The kind box, by keyboard: spending stacked by Charge To choice, the Pay Up left out.
  charts.kindBox()->setFocus();
  QTest::keyClick(charts.kindBox(), Qt::Key_Down);
  EXPECT_EQ(charts.kindBox()->currentText(), "Spending per month");
  QList<QAbstractSeries*> series = charts.view()->chart()->series();
  ASSERT_EQ(series.size(), 1);
  EXPECT_TRUE(qobject_cast<QStackedBarSeries*>(series[0]));
  EXPECT_EQ(SetNames(charts), (QStringList{"Split Equally", "Food", "Cal"}));
  const QBarSet* food = qobject_cast<QAbstractBarSeries*>(series[0])->barSets()[1];
  ASSERT_EQ(food->count(), 4);  // January to April
  EXPECT_EQ(food->at(0), 40.0);
  EXPECT_EQ(food->at(2), 0.0);
  EXPECT_EQ(food->at(3), 30.0);
  Screenshot(&charts, "charts_spending");

  QTest::keyClick(charts.kindBox(), Qt::Key_Down);
  EXPECT_EQ(charts.kindBox()->currentText(), "Who paid how much");
  const QBarSet* paid =
      qobject_cast<QAbstractBarSeries*>(charts.view()->chart()->series()[0])->barSets()[0];
  ASSERT_EQ(paid->count(), 3);
  EXPECT_EQ(paid->at(0), 162.0);  // Ann
  EXPECT_EQ(paid->at(1), 40.0);   // Bob
  EXPECT_EQ(paid->at(2), 30.0);   // Cal, his Pay Up not counted
  Screenshot(&charts, "charts_paid");

  // F1 there opens its help topic.
  QApplication::setActiveWindow(&charts);
  QTest::keyClick(charts.kindBox(), Qt::Key_F1);
  HelpWindow* help = w.help().window(HelpWindow::Presentation::kTask);
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->toPlainText().contains("Export...")) << help->toPlainText().toStdString();

  // The command again brings the same window to the front.
  EXPECT_TRUE(w.Execute(cmd::kCharts));
  EXPECT_EQ(w.chartsWindow(), &charts);
  EXPECT_EQ(w.findChildren<ChartsWindow*>().size(), 1);
}

TEST_F(ChartsWindowTest, DrawsAfreshAfterAChangeAndItsUndo) {
  MainWindow& w = Start(ImportLedger("charts.DL", kChartsJson));
  ChartsWindow& charts = Open(w);
  const std::map<QString, double> before = SheetBalances();
  ASSERT_EQ(LineEnds(charts), before);

  // Pay Up records the first line: the lines follow the new balances.
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(w.Execute(cmd::kPayUp));
  ASSERT_NE(SheetBalances(), before);
  EXPECT_TRUE(WaitFor([&] { return LineEnds(charts) == SheetBalances(); }));

  ASSERT_TRUE(w.Execute(cmd::kUndo));
  ASSERT_EQ(SheetBalances(), before);
  EXPECT_TRUE(WaitFor([&] { return LineEnds(charts) == before; }));
}

TEST_F(ChartsWindowTest, ExportsPngAndSvgAndAsksBeforeReplacingAFile) {
  MainWindow& w = Start(ImportLedger("charts.DL", kChartsJson));
  ChartsWindow& charts = Open(w);

  const QString png = Path("chart.png"), svg = Path("chart.SVG");
  ASSERT_TRUE(charts.exportTo(png));
  const QImage image(png);
  EXPECT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), charts.view()->viewport()->size() * charts.devicePixelRatioF());
  ASSERT_TRUE(charts.exportTo(svg));
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("Balances over time"));

  // Another suffix, or a folder that is not there, is refused with a message.
  for (const QString& path : {Path("chart.txt"), Path("missing/chart.png")}) {
    auto seen = PressOnNextBox(QMessageBox::Ok);
    EXPECT_FALSE(charts.exportTo(path)) << path.toStdString();
    EXPECT_TRUE(seen->seen) << path.toStdString();
    EXPECT_FALSE(QFile::exists(path));
  }

  // Export...: a name without a suffix is a PNG; a file that is there is replaced only when the
  // user says so.
  auto chosen = ChooseFileInNextDialog(Path("picked"));
  QTest::mouseClick(charts.findChild<QPushButton*>("export"), Qt::LeftButton);
  EXPECT_TRUE(chosen->seen);
  EXPECT_FALSE(QImage(Path("picked.png")).isNull());

  charts.kindBox()->setCurrentIndex(2);
  const auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray old_png = read(png);
  chosen = ChooseFileInNextDialog(png);
  auto asked = PressOnNextBox(QMessageBox::No);
  QTest::mouseClick(charts.findChild<QPushButton*>("export"), Qt::LeftButton);
  EXPECT_TRUE(chosen->seen);
  EXPECT_TRUE(asked->seen);
  EXPECT_TRUE(asked->text.contains("chart.png")) << asked->text.toStdString();
  EXPECT_EQ(read(png), old_png);
  ASSERT_TRUE(charts.exportTo(png));
  EXPECT_NE(read(png), old_png);
}

// Receipts centuries apart (a typing slip) draw the last months only, and the title says so.
TEST_F(ChartsWindowTest, SpendingOverCenturiesDrawsTheLastMonths) {
  std::string json = kChartsJson;
  json.replace(json.find("2026-01-04"), 10, "0100-01-04");
  MainWindow& w = Start(ImportLedger("charts.DL", json));
  ChartsWindow& charts = Open(w);
  charts.kindBox()->setCurrentIndex(1);
  EXPECT_EQ(charts.view()->chart()->title(),
            QStringLiteral("Spending per month, the last %1 months").arg(kMaxSpendingMonths));
  const auto* bars = qobject_cast<QAbstractBarSeries*>(charts.view()->chart()->series()[0]);
  ASSERT_TRUE(bars);
  EXPECT_EQ(bars->barSets()[0]->count(), static_cast<int>(kMaxSpendingMonths));
  Screenshot(&charts, "charts_centuries");
}

}  // namespace
}  // namespace dl
