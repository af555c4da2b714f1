// Takes the user guide's pictures from the real program: the household document named on the
// command line (scripts/screenshots.sh imports tests/screenshots/household.json into it) opens in
// the main window, and each window is opened through the window's own commands and grabbed.
//   screenshots HOUSE.DL EXPENSES.CSV OUT_DIR
// EXPENSES.CSV is the file File > Import... is shown over (tests/screenshots/expenses.csv).
// The engine runs on private preferences (XDG_CONFIG_HOME, set by the script), in en_US with a
// fixed default date and the light Fusion look, so every run draws the same pictures.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/application.h"
#include "app/main_window.h"
#include "app/summary_view.h"
#include "charts/charts_window.h"
#include "dialogs/csv_import_dialog.h"
#include "dialogs/custom_dialog.h"
#include "dialogs/setup_wizard.h"
#include "document/engine_start.h"
#include "entry/detail_form.h"
#include "entry/item_list_view.h"
#include "ledger/field_entry.h"
#include "platform/locale.h"
#include "platform/regional_settings.h"
#include "printing/preview_pane.h"
#include "values/packed_date.h"
#include "values/value_text.h"

namespace dl {
namespace {

QString out_dir;
int failures = 0;

void Save(QWidget* w, const char* name) {
  QTest::qWait(50);  // layouts and queued repaints settle first
  const QString path = QDir(out_dir).filePath(QString::fromLatin1(name) + ".png");
  if (!w->grab().save(path)) {
    std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    ++failures;
    return;
  }
  std::printf("%s\n", qPrintable(path));
}

// Runs `open`, which shows modal windows; `answer` is called with each one as it comes up and
// returns true once it has closed the last of them. A run where that never happened is a failure.
void WithModal(const char* what, const std::function<void()>& open,
               const std::function<bool(QWidget*)>& answer) {
  QTimer timer;
  timer.setInterval(20);
  QWidget* last = nullptr;
  bool done = false;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || w == last || !w->isVisible()) return;
    last = w;
    done = answer(w);
    if (done) timer.stop();
  });
  timer.start();
  open();
  if (!done) {
    std::fprintf(stderr, "screenshots: %s did not come up\n", what);
    ++failures;
  }
}

// Grabs the modal window `open` shows, then cancels it.
void GrabModal(const std::function<void()>& open, const char* name) {
  WithModal(name, open, [name](QWidget* w) {
    Save(w, name);
    static_cast<QDialog*>(w)->reject();
    return true;
  });
}

void Click(QWidget* viewport, const QRect& cell) {
  QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
}

int Shoot(const QString& house, const QString& expenses) {
  MainWindow w;
  if (!w.Start(house)) {
    std::fprintf(stderr, "screenshots: cannot open %s\n", qPrintable(house));
    return 1;
  }
  w.UpdateCommands();
  w.resize(780, 660);
  w.show();
  w.activateWindow();
  if (!QTest::qWaitForWindowActive(&w)) return 1;
  w.splitter()->setSizes({215, 380});
  Save(&w, "main_window");

  // The itemized receipt (row 4 of household.json) with its taxed item selected.
  SummaryView* summary = w.summary();
  if (summary->displayedText(4, 4) != QLatin1String("Itemized")) {
    std::fprintf(stderr, "screenshots: row 4 is not the itemized receipt\n");
    return 1;
  }
  Click(summary->viewport(), summary->visualRect(summary->model()->index(4, 1)));
  ItemListView* items = w.form()->itemList();
  Click(items->viewport(), items->visualRect(items->model()->index(1, 0)));
  Save(w.form(), "receipt_form");

  // The Custom dialog over its custom item, as choosing "Custom..." in Charge To opens it.
  const ObjRef receipt = w.form()->receipt();
  GrabModal(
      [&] {
        RunCustomDialog(
            w.document().main(),
            [&](const std::function<void()>& f) {
              w.document().Dispatch(f);
              return true;
            },
            &w, receipt, 2, form_field::kChargeTo);
      },
      "custom_dialog");

  GrabModal([&] { w.Execute(cmd::kSettings); }, "settings");
  GrabModal([&] { w.Execute(cmd::kWhoOwnsWhat); }, "who_owns_what");

  // File > Import... of a small CSV file: the file chosen, then the Import window over it.
  WithModal(
      "import", [&] { w.Execute(cmd::kImport); },
      [&](QWidget* m) {
        if (auto* files = qobject_cast<QFileDialog*>(m)) {
          files->setDirectory(QFileInfo(expenses).absolutePath());
          // The name box keeps its text while it has the focus: the name is typed there.
          files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
              ->setText(QFileInfo(expenses).fileName());
          static_cast<QDialog*>(files)->accept();
          return false;
        }
        if (qobject_cast<CsvImportDialog*>(m) == nullptr) return false;
        Save(m, "import");
        static_cast<QDialog*>(m)->reject();
        return true;
      });

  // Pay Up on the first line of the tally: the "PAY UP!" receipt shows in the charts and the
  // printout.
  if (!w.Execute(cmd::kPayUp)) {
    std::fprintf(stderr, "screenshots: Pay Up failed\n");
    return 1;
  }
  // View > Charts, each kind of chart in turn.
  w.Execute(cmd::kCharts);
  ChartsWindow* charts = w.chartsWindow();
  const char* chart_names[] = {"charts_balances", "charts_spending", "charts_paid"};
  if (charts == nullptr || charts->kindBox()->count() != 3) {
    std::fprintf(stderr, "screenshots: no Charts window with its three kinds\n");
    return 1;
  }
  for (int kind = 0; kind < 3; ++kind) {
    charts->kindBox()->setCurrentIndex(kind);
    QTest::qWait(300);  // past the window's pause before it redraws
    Save(charts, chart_names[kind]);
  }
  charts->close();

  w.Execute(cmd::kPrintPreview);
  if (w.preview() == nullptr) {
    std::fprintf(stderr, "screenshots: no print preview\n");
    return 1;
  }
  // At full size, so that the printed text can be read, in a window as wide as the page.
  w.resize(900, 660);
  w.preview()->findChild<QAction*>(QStringLiteral("zoomIn"))->trigger();
  for (QScrollBar* bar : w.preview()->findChildren<QScrollBar*>()) bar->setValue(bar->minimum());
  Save(&w, "print_preview");
  w.preview()->findChild<QAction*>(QStringLiteral("close"))->trigger();
  QTest::qWait(20);

  // File > New, its question answered "Don't Save" (when it asks); the setup wizard then comes up
  // and gets its people typed in.
  WithModal(
      "setup_wizard", [&] { w.Execute(cmd::kNew); },
      [](QWidget* m) {
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
          box->button(QMessageBox::Discard)->click();
          return false;
        }
        auto* wizard = qobject_cast<SetupWizard*>(m);
        if (wizard == nullptr) return false;
        wizard->next();
        auto* name = wizard->findChild<QLineEdit*>(QStringLiteral("1050"));
        auto* add = wizard->findChild<QPushButton*>(QStringLiteral("1033"));
        for (const char* person : {"Ann", "Bob", "Cleo"}) {
          name->clear();
          QTest::keyClicks(name, QString::fromLatin1(person));
          add->click();
        }
        Save(wizard, "setup_wizard");
        wizard->reject();
        return true;
      });
  w.document().Close();
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace dl

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  dl::Application app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: screenshots HOUSE.DL EXPENSES.CSV OUT_DIR\n");
    return 64;
  }
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setPalette(QApplication::style()->standardPalette());
  dl::SetCollationLocale("en_US");
  dl::SetRegionalLocale("en_US");
  dl::SetDefaultDate(dl::PackDate(2026, 3, 31));
  dl::out_dir = QString::fromLocal8Bit(argv[3]);
  QDir().mkpath(dl::out_dir);
  if (dl::EngineStart(dl::EngineStartOptions::FromEnvironment()) != dl::EngineStartResult::kOpen) {
    std::fprintf(stderr, "screenshots: the engine did not start\n");
    return 1;
  }
  const int status = dl::Shoot(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(),
                               QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
  dl::EngineStop();
  return status;
}
