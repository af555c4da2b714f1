// One keystroke in the receipt form's Total field, as the user makes it: the key event delivered
// to the focused field of the real main window, through the entry rules into the store, then the
// pay-up box and the receipt's summary row repainted. At two sizes of household, on the
// program's 2 MiB object heap: the cost must not grow with the document.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/payup_box.h"
#include "app/summary_view.h"
#include "bench/ledger_doc.h"
#include "bench/ledger_gen.h"
#include "document/document.h"
#include "document/engine_start.h"
#include "entry/detail_form.h"
#include "ledger/receipts.h"
#include "ledger/summary.h"
#include "store/object_heap.h"
#include "store/text_ops.h"

namespace dl::bench {
namespace {

std::string g_folder;

const std::string& DocumentFile(uint32_t receipts) {
  return EntryRowDocumentFile(g_folder, receipts);
}

void Press(QWidget* w, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Each iteration is two keystrokes in the entry row's Total: a digit, then Backspace.
void BM_FormKeystrokeInTotal(benchmark::State& state) {
  const std::string copy = g_folder + "/work.DL";
  std::filesystem::remove(copy);
  std::filesystem::copy_file(DocumentFile(static_cast<uint32_t>(state.range(0))), copy);
  auto w = std::make_unique<MainWindow>();
  if (!w->Start(QString::fromStdString(copy))) {
    state.SkipWithError("the document did not open");
    return;
  }
  w->resize(760, 520);
  const int last = w->summary()->model()->rowCount() - 1;
  w->summary()->openRow(last, 1, 0);
  QWidget* total = w->form()->fieldWidget(6);
  total->setFocus();
  static_cast<QLineEdit*>(total)->end(false);
  QApplication::processEvents();
  for (auto _ : state) {
    for (const auto& [key, text] :
         {std::pair{Qt::Key_1, QStringLiteral("1")}, std::pair{Qt::Key_Backspace, QString()}}) {
      Press(QApplication::focusWidget(), key, text);
      w->payup_box()->repaint();
      w->summary()->viewport()->repaint();
    }
  }
  w->document().Close();
}
BENCHMARK(BM_FormKeystrokeInTotal)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dl::bench

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("dl-form-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The main window keeps its preferences in a folder of its own.
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  QApplication app(argc, argv);
  dl::bench::g_folder = folder.string();
  dl::EngineStartPrivate(dl::kDefaultHeapSize);
  dl::SetCollationLocale("en_US");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dl::EngineStopPrivate();
  std::filesystem::remove_all(folder);
  return 0;
}
