// The household workloads on our store and on SQLite, side by side in one run: each workload is
// a pair of benchmarks Ours_<Name>/<receipts> and Sqlite_<Name>/<receipts> over the same
// generated ledger (bench/ledger_gen.h). scripts/bench.sh turns their medians into ratios.
//
// Our documents run on the default, bounded object heap; SQLite on its default page cache
// (2000 KiB). The documents are generated once per size, with a large heap, into a temporary
// folder; every benchmark works on its own copy of them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ledger_doc.h"
#include "bench/ledger_gen.h"
#include "bench/sqlite_ledger.h"
#include "document/document.h"
#include "document/engine_start.h"
#include "document/receipt_entry.h"
#include "ledger/actions.h"
#include "ledger/balances.h"
#include "ledger/records.h"
#include "store/engine.h"
#include "store/save.h"
#include "store/store.h"
#include "store/text_ops.h"

namespace dl::bench {
namespace {

constexpr double kDeadFraction = 0.30;
constexpr uint32_t kBuildHeap = 64u * 1024 * 1024;
// The measuring heap: the program's own (kDefaultHeapSize, 2 MiB) unless DL_BENCH_HEAP_MIB
// names another size in MiB.
uint32_t MeasuringHeap() {
  const char* mib = std::getenv("DL_BENCH_HEAP_MIB");
  const long n = mib ? std::strtol(mib, nullptr, 10) : 0;
  return n > 0 && n < 1024 ? static_cast<uint32_t>(n) * 1024 * 1024 : kDefaultHeapSize;
}
constexpr int kEdited = 100;

std::string g_folder;

// The generated files of one size, and where its edits go.
struct Ledger {
  std::string ours, ours_dead, sqlite, sqlite_dead;
  uint32_t receipts = 0;
  int64_t last_item = 0;              // SQLite id of the last receipt's first item
  std::vector<uint32_t> edited;       // receipt indices of the 100-receipt edit
  std::vector<int64_t> edited_items;  // their first items' SQLite ids
  double ours_dead_fraction = 0;
};

void StartEngine(uint32_t heap) {
  EngineStartPrivate(heap);
  SetCollationLocale("en_US");
}

// Saves changes to 5 % of the receipts at a time until the waste figures count
// kDeadFraction of the file as dead; returns the fraction reached. Leaves the file as saved.
double AddDeadSpace(const std::string& path) {
  // Closing the document would rewrite it (that is the workload measured), so it is never
  // closed: the engine is dropped unwritten below, and the file holds the last save.
  Document& d = *new Document;
  d.Open(path);
  const ObjRef list = MakeRef(StoreIdOf(d.main()), doc_ref::kReceipts);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  double fraction = 0;
  for (uint32_t round = 0; round < 20 && fraction < kDeadFraction; ++round) {
    d.RunAction(action::kTyping, true, [&] {
      for (uint32_t i = round; i < n; i += 20) {
        const ObjRef r = ReceiptList::Entry::Get(list, i);
        ReceiptItem::Amount::Set(r, 0, ReceiptItem::Amount::Get(r, 0) + 1);
      }
    });
    d.Save();
    const WasteFigures w = StoreWasteFigures(d.main());
    fraction = 1.0 - static_cast<double>(w.live_estimate) / w.file_end;
  }
  EngineStopPrivate();
  return fraction;
}

const Ledger& Prepare(uint32_t receipts) {
  static std::map<uint32_t, Ledger> made;
  auto it = made.find(receipts);
  if (it != made.end()) return it->second;
  const GenLedger g = MakeLedger(receipts);
  Ledger l;
  const std::string base = g_folder + "/" + std::to_string(receipts);
  l.ours = base + ".DL";
  l.ours_dead = base + "-dead.DL";
  l.sqlite = base + ".sqlite";
  l.sqlite_dead = base + "-dead.sqlite";
  l.receipts = receipts;
  EngineStopPrivate();
  StartEngine(kBuildHeap);
  WriteLedgerDocument(g, l.ours);
  std::filesystem::copy_file(l.ours, l.ours_dead);
  l.ours_dead_fraction = AddDeadSpace(l.ours_dead);
  StartEngine(MeasuringHeap());

  SqliteLedger::Create(l.sqlite, g);
  std::filesystem::copy_file(l.sqlite, l.sqlite_dead);
  SqliteLedger::AddDeadSpace(l.sqlite_dead, kDeadFraction);

  std::vector<int64_t> first_item;
  int64_t next = 1;
  for (const GenReceipt& r : g.receipts) {
    first_item.push_back(next);
    next += static_cast<int64_t>(r.items.size());
  }
  l.last_item = first_item.back();
  for (int i = 0; i < kEdited; ++i) {
    const uint32_t index = static_cast<uint32_t>(uint64_t{receipts} * i / kEdited);
    l.edited.push_back(index);
    l.edited_items.push_back(first_item[index]);
  }
  return made.emplace(receipts, std::move(l)).first->second;
}

// A working copy of `path`, replaced on every call.
std::string Copy(const std::string& path, const char* name) {
  const std::string to = g_folder + "/" + name;
  std::filesystem::remove(to);
  std::filesystem::remove(to + "-wal");
  std::filesystem::remove(to + "-shm");
  std::filesystem::copy_file(path, to);
  return to;
}

double KiB(double bytes) {
  return bytes / 1024.0;
}

// The memory figures of our side: the heap's peak use (sampled after every iteration), the
// handle table and the file.
class OursMemory {
 public:
  void Sample() {
    const uint32_t now = Eng().heap->allocated();
    if (now > peak_) peak_ = now;
  }
  void Report(benchmark::State& state, StoreId store, const std::string& path) {
    state.counters["heap_KiB"] = KiB(Eng().heap->size());
    state.counters["heap_peak_KiB"] = KiB(peak_);
    state.counters["table_KiB"] = KiB(ObjLength(MakeRef(store, kRootHandle)));
    state.counters["file_KiB"] = KiB(static_cast<double>(std::filesystem::file_size(path)));
    ReportRss(state);
  }
  static void ReportRss(benchmark::State& state) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["rss_peak_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  }

 private:
  uint32_t peak_ = 0;
};

void SqliteReport(benchmark::State& state, const std::string& path) {
  state.counters["sqlite_mem_peak_KiB"] = KiB(static_cast<double>(SqliteMemoryHighWater()));
  state.counters["file_KiB"] = KiB(static_cast<double>(std::filesystem::file_size(path)));
  OursMemory::ReportRss(state);
}

// An open copy of a generated document.
struct OpenDoc {
  explicit OpenDoc(const std::string& source) : path(Copy(source, "work.DL")) {
    if (doc.Open(path) != Document::OpenResult::kOpened) throw std::runtime_error("not a store");
    store = StoreIdOf(doc.main());
    pair = MakeRef(store, doc_ref::kBalances);
    list = MakeRef(store, doc_ref::kReceipts);
  }
  ObjRef Receipt(uint32_t index) const { return ReceiptList::Entry::Get(list, index); }
  ObjRef LastReceipt() const { return Receipt(ElementCount(list, ReceiptList::kElement) - 1); }
  // One keystroke in the open receipt r, within the Typing step: the amount of its first item
  // written, the display sheet refreshed and settled up.
  void Keystroke(ObjRef r, double amount) {
    SetOpenReceipt(pair, r);
    ReceiptItem::Amount::Set(r, 0, amount);
    bool nobody = false;
    RefreshDisplay(pair, &nobody);
  }

  std::string path;
  Document doc;
  StoreId store;
  ObjRef pair, list;
};

uint32_t Size(const benchmark::State& state) {
  return static_cast<uint32_t>(state.range(0));
}

// --- Open and tally ---

void Ours_OpenTally(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  const std::string path = Copy(l.ours, "work.DL");
  OursMemory mem;
  for (auto _ : state) {
    Document doc;
    doc.Open(path);
    benchmark::DoNotOptimize(ReadTally(StoreIdOf(doc.main())));
    mem.Sample();
    state.PauseTiming();
    mem.Report(state, StoreIdOf(doc.main()), path);
    doc.Close();
    state.ResumeTiming();
  }
}

void Sqlite_OpenTally(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  const std::string path = Copy(l.sqlite, "work.sqlite");
  SqliteMemoryHighWater();
  for (auto _ : state) {
    auto db = std::make_unique<SqliteLedger>(path);
    benchmark::DoNotOptimize(db->Tally());
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  SqliteReport(state, path);
}

// --- One keystroke ---

void Ours_Keystroke(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  OpenDoc d(l.ours);
  const ObjRef r = d.LastReceipt();
  OursMemory mem;
  double amount = 1;
  for (auto _ : state) {
    d.doc.RunTyping(false, [&] { d.Keystroke(r, amount += 1); });
    mem.Sample();
  }
  mem.Report(state, d.store, d.path);
}

void Sqlite_Keystroke(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  const std::string path = Copy(l.sqlite, "work.sqlite");
  SqliteLedger db(path);
  SqliteMemoryHighWater();
  double amount = 1;
  db.Begin();
  for (auto _ : state) {
    db.EditItemAmount(l.last_item, amount += 1);
    benchmark::DoNotOptimize(db.Tally());
  }
  db.Commit();
  SqliteReport(state, path);
}

// The same keystroke typed into the receipt form's Total field, without the window: the change
// protocol (typing text and selection recorded), the parse, the remainder item, the balances and
// every field the form shows refilled as text. No SQLite counterpart: it measures the form's own
// cost over the store's.
class TextOnlyForm : public ReceiptFormControls {
 public:
  std::string Text(uint8_t field) const override { return text_[field]; }
  void SetText(uint8_t field, std::string_view text) override { text_[field] = text; }
  TextSelection Selection(uint8_t field) const override {
    const auto n = static_cast<uint32_t>(text_[field].size());
    return {n, n};
  }
  void SetSelection(uint8_t, TextSelection) override {}
  void SetTyped(uint8_t, bool) override {}
  void SetEnabled(uint8_t, bool) override {}
  bool TaxChecked() const override { return false; }
  void SetTaxChecked(bool) override {}
  void FillNameList(uint8_t) override {}
  void PaidToNameRecorded(uint32_t, bool) override {}
  void SetNextButton(NextButton) override {}
  void Focus(uint8_t) override {}
  void FocusSummary() override {}
  void HoldFocus(uint8_t) override {}
  void ShowItems() override {}
  void ShowItemRow(uint32_t) override {}
  void ShowSummaryRow() override {}
  void OpenSummaryRow(uint32_t, uint8_t) override {}
  bool RunSetup() override { return false; }
  void ShowEntryError(EntryError) override {}
  void RunCustomDialog(uint8_t) override {}
  void PostCheck() override {}

 private:
  mutable std::string text_[32];
};

void Ours_FormKeystroke(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  OpenDoc d(l.ours);
  TextOnlyForm form;
  Notifications notifications;
  ReceiptEntry entry(d.doc, form, notifications);
  entry.SetReceipt(d.LastReceipt());
  OursMemory mem;
  int cents = 100;
  for (auto _ : state) {
    form.SetText(form_field::kTotal, std::to_string(++cents % 100000) + ".25");
    entry.TextEdited(form_field::kTotal);
    mem.Sample();
  }
  mem.Report(state, d.store, d.path);
}

// --- Save ---

void Ours_SaveAfterKeystroke(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  OpenDoc d(l.ours);
  const ObjRef r = d.LastReceipt();
  OursMemory mem;
  double amount = 1;
  for (auto _ : state) {
    state.PauseTiming();
    d.doc.RunAction(action::kTyping, true, [&] { d.Keystroke(r, amount += 1); });
    state.ResumeTiming();
    d.doc.Save();
    mem.Sample();
  }
  mem.Report(state, d.store, d.path);
}

void Sqlite_SaveAfterKeystroke(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  const std::string path = Copy(l.sqlite, "work.sqlite");
  SqliteLedger db(path);
  SqliteMemoryHighWater();
  double amount = 1;
  for (auto _ : state) {
    state.PauseTiming();
    db.Begin();
    db.EditItemAmount(l.last_item, amount += 1);
    benchmark::DoNotOptimize(db.Tally());
    state.ResumeTiming();
    db.Commit();
  }
  SqliteReport(state, path);
}

void Ours_SaveAfter100(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  OpenDoc d(l.ours);
  OursMemory mem;
  double amount = 1;
  for (auto _ : state) {
    state.PauseTiming();
    amount += 1;
    d.doc.RunAction(action::kTyping, true, [&] {
      for (uint32_t index : l.edited) d.Keystroke(d.Receipt(index), amount);
    });
    state.ResumeTiming();
    d.doc.Save();
    mem.Sample();
  }
  mem.Report(state, d.store, d.path);
}

void Sqlite_SaveAfter100(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  const std::string path = Copy(l.sqlite, "work.sqlite");
  SqliteLedger db(path);
  SqliteMemoryHighWater();
  double amount = 1;
  for (auto _ : state) {
    state.PauseTiming();
    amount += 1;
    db.Begin();
    for (int64_t item : l.edited_items) {
      db.EditItemAmount(item, amount);
      benchmark::DoNotOptimize(db.Tally());
    }
    state.ResumeTiming();
    db.Commit();
  }
  SqliteReport(state, path);
}

// --- Full recompute ---

void Ours_RecomputeAll(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  OpenDoc d(l.ours);
  OursMemory mem;
  for (auto _ : state) {
    bool nobody = false;
    d.doc.RunTyping(false, [&] { RecomputeAll(d.list, d.pair, &nobody); });
    mem.Sample();
  }
  mem.Report(state, d.store, d.path);
}

void Sqlite_RecomputeAll(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  const std::string path = Copy(l.sqlite, "work.sqlite");
  SqliteLedger db(path);
  SqliteMemoryHighWater();
  db.Begin();
  for (auto _ : state) {
    db.RecomputeAll();
    benchmark::DoNotOptimize(db.Tally());
  }
  db.Commit();
  SqliteReport(state, path);
}

// --- Who Owns What and Find ---

void Ours_WhoOwnsWhat(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  OpenDoc d(l.ours);
  OursMemory mem;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WhoOwnsWhat(d.store));
    mem.Sample();
  }
  mem.Report(state, d.store, d.path);
}

void Sqlite_WhoOwnsWhat(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  const std::string path = Copy(l.sqlite, "work.sqlite");
  SqliteLedger db(path);
  SqliteMemoryHighWater();
  for (auto _ : state) benchmark::DoNotOptimize(db.WhoOwnsWhat());
  SqliteReport(state, path);
}

// A needle and a number that match nothing, so every field is compared.
constexpr char16_t kNeedle[] = u"zebra";
constexpr double kNumber = -1.5;

void Ours_Find(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  OpenDoc d(l.ours);
  OursMemory mem;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindAll(d.store, kNeedle, kNumber));
    mem.Sample();
  }
  mem.Report(state, d.store, d.path);
}

void Sqlite_Find(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  const std::string path = Copy(l.sqlite, "work.sqlite");
  SqliteLedger db(path);
  SqliteMemoryHighWater();
  for (auto _ : state) benchmark::DoNotOptimize(db.Find("zebra", kNumber));
  SqliteReport(state, path);
}

// --- Rewrite of a document with 30 % dead space ---

void Ours_Rewrite(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  double before = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = Copy(l.ours_dead, "work.DL");
    Document doc;
    doc.Open(path);
    if (!StoreAdvisesRewrite(doc.main())) throw std::runtime_error("no rewrite advised");
    before = static_cast<double>(std::filesystem::file_size(path));
    state.ResumeTiming();
    doc.Close();
    state.PauseTiming();
    after = static_cast<double>(std::filesystem::file_size(path));
    state.ResumeTiming();
  }
  state.counters["dead_fraction"] = l.ours_dead_fraction;
  state.counters["file_before_KiB"] = KiB(before);
  state.counters["file_after_KiB"] = KiB(after);
  OursMemory::ReportRss(state);
}

void Sqlite_Rewrite(benchmark::State& state) {
  const Ledger& l = Prepare(Size(state));
  double before = 0, after = 0;
  SqliteMemoryHighWater();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = Copy(l.sqlite_dead, "work.sqlite");
    auto db = std::make_unique<SqliteLedger>(path);
    before = static_cast<double>(std::filesystem::file_size(path));
    state.ResumeTiming();
    db->Vacuum();
    state.PauseTiming();
    db.reset();
    after = static_cast<double>(std::filesystem::file_size(path));
    state.ResumeTiming();
  }
  state.counters["file_before_KiB"] = KiB(before);
  state.counters["file_after_KiB"] = KiB(after);
  state.counters["sqlite_mem_peak_KiB"] = KiB(static_cast<double>(SqliteMemoryHighWater()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
}
void SaveSizes(benchmark::internal::Benchmark* b) {
  Sizes(b);
  b->Iterations(40);
}
void RewriteSizes(benchmark::internal::Benchmark* b) {
  Sizes(b);
  b->Iterations(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK(Ours_OpenTally)->Apply(Sizes);
BENCHMARK(Sqlite_OpenTally)->Apply(Sizes);
BENCHMARK(Ours_Keystroke)->Apply(Sizes);
BENCHMARK(Sqlite_Keystroke)->Apply(Sizes);
BENCHMARK(Ours_FormKeystroke)->Apply(Sizes);
BENCHMARK(Ours_SaveAfterKeystroke)->Apply(SaveSizes);
BENCHMARK(Sqlite_SaveAfterKeystroke)->Apply(SaveSizes);
BENCHMARK(Ours_SaveAfter100)->Apply(SaveSizes);
BENCHMARK(Sqlite_SaveAfter100)->Apply(SaveSizes);
BENCHMARK(Ours_RecomputeAll)->Apply(Sizes);
BENCHMARK(Sqlite_RecomputeAll)->Apply(Sizes);
BENCHMARK(Ours_WhoOwnsWhat)->Apply(Sizes);
BENCHMARK(Sqlite_WhoOwnsWhat)->Apply(Sizes);
BENCHMARK(Ours_Find)->Apply(Sizes);
BENCHMARK(Sqlite_Find)->Apply(Sizes);
BENCHMARK(Ours_Rewrite)->Apply(RewriteSizes);
BENCHMARK(Sqlite_Rewrite)->Apply(RewriteSizes);

}  // namespace
}  // namespace dl::bench

int main(int argc, char** argv) {
  using namespace dl;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char folder[] = "/tmp/dl-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  bench::g_folder = folder;
  int rc = 0;
  try {
    bench::StartEngine(bench::MeasuringHeap());
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compare_bench: %s\n", e.what());
    rc = 1;
  }
  EngineStopPrivate();
  std::filesystem::remove_all(bench::g_folder);
  benchmark::Shutdown();
  return rc;
}
