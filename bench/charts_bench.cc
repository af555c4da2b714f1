// The Charts window's work at two sizes of household, on the program's 2 MiB object heap: the
// series read from the document in one walk over the receipts, and a first drawing of each kind
// of chart from them (the chart built and painted at the window's size).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ledger_doc.h"
#include "bench/run_benchmarks.h"
#include "charts/chart_build.h"
#include "document/document.h"
#include "ledger/chart_series.h"
#include "store/handles.h"

namespace dl::bench {
namespace {

std::string g_folder;

// A working copy of the generated document of `receipts` receipts, open.
struct OpenDocument {
  explicit OpenDocument(uint32_t receipts) {
    const std::string copy = g_folder + "/work.DL";
    std::filesystem::remove(copy);
    std::filesystem::copy_file(EntryRowDocumentFile(g_folder, receipts), copy);
    doc.Open(copy);
  }
  ~OpenDocument() { doc.Close(); }
  StoreId store() const { return StoreIdOf(doc.main()); }
  Document doc;
};

void BM_ChartSeries(benchmark::State& state) {
  OpenDocument d(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ComputeChartSeries(d.store()));
}
BENCHMARK(BM_ChartSeries)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Series read, chart built and painted at the window's chart size: what opening the window or
// choosing another kind costs. range(1) is the ChartKind.
void BM_ChartFirstDraw(benchmark::State& state) {
  OpenDocument d(static_cast<uint32_t>(state.range(0)));
  const auto kind = static_cast<ChartKind>(state.range(1));
  QChartView view;
  view.setRenderHint(QPainter::Antialiasing);
  view.resize(740, 460);
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QChart* old = view.chart();
    view.setChart(BuildChart(ComputeChartSeries(d.store()), kind));
    delete old;
    QPainter painter(&image);
    view.render(&painter);
  }
}
BENCHMARK(BM_ChartFirstDraw)
    ->ArgsProduct({{1000, 50000}, {0, 1, 2}})
    ->ArgNames({"receipts", "kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dl::bench

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return dl::bench::RunDocumentBenchmarks(argc, argv, "charts", &dl::bench::g_folder);
}
