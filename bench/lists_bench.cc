// The receipt summary at two sizes of household, on the program's 2 MiB object heap: a repaint
// of the visible rows after a keystroke changed the receipt being typed (the cost must not grow
// with the document: rows are read only when drawn), and sorting every receipt by a column.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/summary_view.h"
#include "bench/ledger_doc.h"
#include "bench/ledger_gen.h"
#include "bench/run_benchmarks.h"
#include "document/document.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "ledger/summary.h"

namespace dl::bench {
namespace {

std::string g_folder;

const std::string& DocumentFile(uint32_t receipts) {
  return EntryRowDocumentFile(g_folder, receipts);
}

// The summary of a working copy of the document, shown at the main window's size.
struct Summary {
  explicit Summary(uint32_t receipts) {
    const std::string copy = g_folder + "/work.DL";
    std::filesystem::remove(copy);
    std::filesystem::copy_file(DocumentFile(receipts), copy);
    doc.Open(copy);
    view = std::make_unique<SummaryView>(doc);
    view->resize(551, 220);
    view->show();
    view->reload();
    QApplication::processEvents();
  }
  ~Summary() {
    view.reset();
    doc.Close();
  }
  StoreId store() const { return StoreIdOf(doc.main()); }
  Document doc;
  std::unique_ptr<SummaryView> view;
};

// The entry row's total retyped, then the visible rows painted from the store, as after each
// keystroke in the Total field (the entry row scrolled into view, where receipts are typed).
void BM_SummaryRepaintAfterKeystroke(benchmark::State& state) {
  Summary s(static_cast<uint32_t>(state.range(0)));
  const int last = s.view->model()->rowCount() - 1;
  s.view->scrollToBottom();
  const ObjRef entry =
      ReceiptList::Entry::Get(MakeRef(s.store(), doc_ref::kReceipts), static_cast<uint32_t>(last));
  double cents = 0;
  for (auto _ : state) {
    Receipt::Total::Set(entry, cents += 1);
    s.view->refreshRow(last);
    s.view->viewport()->repaint();
  }
}
BENCHMARK(BM_SummaryRepaintAfterKeystroke)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Sorting alternately by Paid By and by Date, so every run moves the receipts, then showing the
// sorted rows.
void BM_SummarySort(benchmark::State& state) {
  Summary s(static_cast<uint32_t>(state.range(0)));
  int key = summary_column::kPaidBy;
  for (auto _ : state) {
    s.view->sort(key);
    s.view->viewport()->repaint();
    key = key == summary_column::kPaidBy ? summary_column::kDate : summary_column::kPaidBy;
  }
}
BENCHMARK(BM_SummarySort)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dl::bench

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return dl::bench::RunDocumentBenchmarks(argc, argv, "lists", &dl::bench::g_folder);
}
