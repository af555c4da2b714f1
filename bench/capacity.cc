// How large a household the program handles at its own 2 MiB object heap. scripts/capacity.sh
// runs it at several sizes together with `divvyloom-tool import`.
//
//   capacity json N OUT.json   the generated ledger of N receipts (4 persons, 1 to 3 items each,
//                              a fifth of the items with a description) as import reads it
//   capacity build N OUT.DL    the same ledger written straight into a document, in one action,
//                              at the program's heap (for sizes beyond import's input limit)
//   capacity run FILE.DL       at the program's heap, on FILE.DL in place: open and tally, scan
//                              every receipt, edit one receipt and save, Pay Up and save, Compact
//                              every receipt, undo and redo it, save, close (rewriting when
//                              advised), open and tally again
//
// Each step prints one line: its name, milliseconds, the tables' memory beside the heap (KiB).
// A step that fails prints its message and the program exits 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "bench/ledger_doc.h"
#include "bench/ledger_gen.h"
#include "document/document.h"
#include "document/engine_start.h"
#include "ledger/actions.h"
#include "ledger/balances.h"
#include "ledger/compact.h"
#include "ledger/payup.h"
#include "ledger/records.h"
#include "store/engine.h"
#include "store/store.h"
#include "store/text_ops.h"

namespace dl::bench {
namespace {

constexpr LedgerShape kHousehold{4, 3, 5};

// Runs one step and prints its line; false when it failed.
bool Step(const char* name, const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  try {
    body();
  } catch (const std::exception& e) {
    std::printf("%-22s FAILED: %s\n", name, e.what());
    return false;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-22s %10.1f ms %8zu KiB of tables\n", name, ms, Eng().heap->beside_bytes() / 1024);
  return true;
}

void Start() {
  EngineStartPrivate(kDefaultHeapSize);
  SetCollationLocale("en_US");
}

// The pay-up list as the pay-up box shows it.
void Tally(StoreId s) {
  const ObjRef sheet = BalancePair::Display::Get(MakeRef(s, doc_ref::kBalances));
  for (const PayUpLine& line : PayUpLines(sheet)) PayUpLineText(line);
}

uint32_t Count(StoreId s) {
  return ElementCount(MakeRef(s, doc_ref::kReceipts), ReceiptList::kElement);
}

int Run(const std::string& path) {
  Start();
  Document doc;
  StoreId s;
  uint32_t receipts = 0;
  bool ok = Step("open + tally", [&] {
    if (doc.Open(path) != Document::OpenResult::kOpened) throw std::runtime_error("not a store");
    s = StoreIdOf(doc.main());
    Tally(s);
    receipts = Count(s);
  });
  ok = ok && Step("scan (Who Owns What)", [&] { WhoOwnsWhat(s); });
  ok = ok && Step("edit + save", [&] {
         const ObjRef pair = MakeRef(s, doc_ref::kBalances);
         const ObjRef r = ReceiptList::Entry::Get(MakeRef(s, doc_ref::kReceipts), receipts / 2);
         doc.RunTyping(true, [&] {
           SetOpenReceipt(pair, r);
           ReceiptItem::Amount::Set(r, 0, ReceiptItem::Amount::Get(r, 0) + 1);
           Receipt::Total::Set(r, Receipt::Total::Get(r) + 1);
           bool nobody = false;
           RefreshDisplay(pair, &nobody);
         });
         doc.Save();
       });
  ok = ok && Step("Pay Up + save", [&] {
         doc.RunAction(action::kPayUp, true, [&] { PayUp(s); });
         doc.Save();
       });
  uint32_t before_compact = 0;
  ok = ok && Step("Compact all", [&] {
         // Every row but the entry row selected, as a click and a shift-click in the summary do.
         const ObjRef context = MakeRef(s, doc_ref::kEditContext);
         const uint32_t rows = before_compact = Count(s);
         for (uint32_t i = 0; i + 1 < rows; ++i) {
           const uint32_t at = record::ElementAt(context, EditContext::kElement, i);
           ObjResolveForWrite(context)[at] |= SelectionBytes::kSelected;
         }
         doc.RunAction(action::kCompact, true, [&] { CompactReceipts(s); });
       });
  ok = ok && Step("undo Compact", [&] {
         doc.Undo();
         if (Count(s) != before_compact) throw std::runtime_error("the receipts did not come back");
       });
  ok = ok && Step("redo Compact + save", [&] {
         doc.Undo();
         doc.Save();
       });
  ok = ok && Step("close", [&] { doc.Close(); });
  ok = ok && Step("open + tally again", [&] {
         if (doc.Open(path) != Document::OpenResult::kOpened)
           throw std::runtime_error("not a store");
         Tally(StoreIdOf(doc.main()));
       });
  std::printf("%u receipts: %s\n", receipts, ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

uint32_t Receipts(const char* text) {
  const long n = std::strtol(text, nullptr, 10);
  if (n <= 0 || n > 10000000) {
    std::fprintf(stderr, "capacity: not a receipt count: %s\n", text);
    std::exit(64);
  }
  return static_cast<uint32_t>(n);
}

}  // namespace
}  // namespace dl::bench

int main(int argc, char** argv) {
  using namespace dl::bench;
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "json" && argc == 4) {
    std::ofstream(argv[3], std::ios::binary)
        << LedgerJson(MakeLedger(Receipts(argv[2]), 1, kHousehold));
    return 0;
  }
  if (command == "build" && argc == 4) {
    const GenLedger g = MakeLedger(Receipts(argv[2]), 1, kHousehold);
    Start();
    return Step("build + save", [&] { WriteLedgerDocument(g, argv[3]); }) ? 0 : 1;
  }
  if (command == "run" && argc == 3) return Run(argv[2]);
  std::fprintf(
      stderr, "usage: capacity json N OUT.json | capacity build N OUT.DL | capacity run FILE.DL\n");
  return 64;
}
