// The CSV import's plan of a file of mapped columns, at two sizes, in a new household of one
// person (Ann): the file's rows paid by Ann, or each by a person the household does not have (the
// names the Import window offers to add), on the program's object heap.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/run_benchmarks.h"
#include "document/csv_import.h"
#include "document/csv_table.h"
#include "document/document.h"
#include "ledger/actions.h"
#include "ledger/household.h"
#include "store/handles.h"

namespace dl::bench {
namespace {

std::string g_folder;

// range(0) rows; range(1): 0 paid by Ann, 1 each by another unknown person.
void BM_CsvPlan(benchmark::State& state) {
  const auto rows = static_cast<size_t>(state.range(0));
  const bool unknown = state.range(1) != 0;
  std::string text = "Date,Paid To,Total,Paid By\n";
  for (size_t i = 0; i < rows; ++i)
    text += "2026-03-05,Shop " + std::to_string(i % 50) + ",12.50," +
            (unknown ? "Person " + std::to_string(i) : std::string("Ann")) + "\n";
  Document doc;
  doc.New();
  doc.RunAction(action::kSetup, true, [&] { AddPerson(StoreIdOf(doc.main()), u"Ann"); });
  const CsvTable table = ReadCsv(text);
  const CsvOptions options = GuessCsvOptions(table);
  for (auto _ : state)
    benchmark::DoNotOptimize(PlanCsvImport(StoreIdOf(doc.main()), table, options));
  doc.Close();
}
BENCHMARK(BM_CsvPlan)
    ->ArgsProduct({{1000, 20000}, {0, 1}})
    ->ArgNames({"rows", "unknown"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dl::bench

int main(int argc, char** argv) {
  return dl::bench::RunDocumentBenchmarks(argc, argv, "csv", &dl::bench::g_folder);
}
