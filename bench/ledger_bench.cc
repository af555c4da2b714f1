// The ledger's balance work in documents of 1k, 10k and 50k receipts among 6 people: one edit of
// the open receipt as the receipt form makes it (setOpenReceipt, the write, refreshDisplay), whose
// cost should not grow with the document, and the full recomputation that Pay Up, Compact and
// Settings do. The heap is 16 MiB: the default 2 MiB cannot hold the handle table of 50k receipts
// while it grows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ledger/balances.h"
#include "ledger/classes.h"
#include "ledger/household.h"
#include "ledger/methods.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "resources/template_store.h"
#include "store/handles.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "store/undo.h"
#include "tests/store/fixture.h"
#include "values/value_text.h"

namespace dl {
namespace {

constexpr StoreId kDoc{2};
constexpr int kPeople = 6;
constexpr uint32_t kHeapSize = 16u << 20;

// A new document of `receipts` receipts among kPeople people: one to three items each, charged
// to Split Equally, a person or a category, some taxed; balances recomputed, one step taken.
void OpenLedger(const test::TempDir& dir, int receipts) {
  EngineInit(LedgerClasses(), kHeapSize);
  InstallLedgerMethods();
  SetCollationLocale("en_US");
  SetDefaultDate(PackDate(2024u, 7u, 1u));
  OpenStoreZero(CreateFile(dir.File("prefs")));
  test::OpenDocumentBytes(dir,
                          test::Elements(MakeRef(kPreferencesStore, pref_ref::kTemplateDocument)));
  std::vector<ObjRef> people, choices = {MakeRef(kDoc, doc_ref::kSplitEqually)};
  std::vector<Share> shares;
  for (int i = 0; i < kPeople; ++i) {
    const NewPerson p = AddPerson(kDoc, u"Person " + std::u16string(1, u'A' + i));
    people.push_back(p.person);
    choices.push_back(p.choice);
    shares.push_back({p.person, 1.0 / kPeople});
  }
  choices.push_back(AddCategory(kDoc, u"Household", shares));
  uint32_t seed = 1;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < receipts; ++i) {
    if (i % 256 == 0) StoreCheckpoint(MakeRef(kDoc, kRootHandle), UndoLabel{});
    const ObjRef r = AddReceipt(kDoc).receipt;
    Receipt::PaidBy::Set(r, people[next(kPeople)]);
    Receipt::Date::Set(r, PackDate(2024u, 1u + next(12), 1u + next(28)));
    const std::vector<uint8_t> first = [&] {
      const uint8_t* obj = ObjResolve(r);
      return std::vector<uint8_t>(obj + OFixed(obj), obj + OFixed(obj) + ReceiptItem::kSize);
    }();
    const uint32_t items = 1 + next(3);
    for (uint32_t k = 1; k < items; ++k)
      ObjInsertBytes(r, ObjLength(r), first.data(), ReceiptItem::kSize);
    for (uint32_t k = 0; k < items; ++k) {
      ReceiptItem::Amount::Set(r, k, 100.0 + next(100000));
      ReceiptItem::ChargeTo::Set(r, k, choices[next(static_cast<uint32_t>(choices.size()))]);
      if (next(4) == 0) {
        ReceiptItem::TaxRate::Set(r, k, 0.08);
        ReceiptItem::Flags::Set(r, k, ReceiptItem::Flags::Get(r, k) | ReceiptItem::kTaxed);
      }
    }
  }
  RecomputeAll(MakeRef(kDoc, doc_ref::kReceipts), MakeRef(kDoc, doc_ref::kBalances), nullptr);
  StoreCheckpoint(MakeRef(kDoc, kRootHandle), UndoLabel{});
}

void CloseLedger() {
  EngineReset();
  SetCollationLocale("");
  SetDefaultDate(PackedDate{});
}

// Each iteration opens another of 16 receipts, changes its first item's amount and refreshes the
// display, as one action; the checkpoint between actions is not timed.
void BM_EditOpenReceipt(benchmark::State& state) {
  test::TempDir dir;
  const int receipts = static_cast<int>(state.range(0));
  OpenLedger(dir, receipts);
  const ObjRef list = MakeRef(kDoc, doc_ref::kReceipts), pair = MakeRef(kDoc, doc_ref::kBalances);
  uint32_t i = 0;
  for (auto _ : state) {
    const ObjRef r = ReceiptList::Entry::Get(list, static_cast<uint32_t>(receipts - 1 - (i % 16)));
    SetOpenReceipt(pair, r);
    ReceiptItem::Amount::Set(r, 0, 100.0 + (i % 997));
    bool nobody = false;
    RefreshDisplay(pair, &nobody);
    benchmark::DoNotOptimize(nobody);
    ++i;
    state.PauseTiming();
    StoreCheckpoint(MakeRef(kDoc, kRootHandle), UndoLabel{});
    state.ResumeTiming();
  }
  CloseLedger();
}
BENCHMARK(BM_EditOpenReceipt)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_RecomputeAll(benchmark::State& state) {
  test::TempDir dir;
  OpenLedger(dir, static_cast<int>(state.range(0)));
  const ObjRef list = MakeRef(kDoc, doc_ref::kReceipts), pair = MakeRef(kDoc, doc_ref::kBalances);
  for (auto _ : state) {
    bool nobody = false;
    RecomputeAll(list, pair, &nobody);
    benchmark::DoNotOptimize(nobody);
    state.PauseTiming();
    StoreCheckpoint(MakeRef(kDoc, kRootHandle), UndoLabel{});
    state.ResumeTiming();
  }
  CloseLedger();
}
BENCHMARK(BM_RecomputeAll)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dl

BENCHMARK_MAIN();
