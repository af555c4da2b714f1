// The generated ledger as a household document of our store, made the way the program makes one
// (a new document from the template, persons and categories through ledger/household.h, receipts
// as copies of the new-receipt template), and the read-side workloads on an open document.
#ifndef DIVVYLOOM_BENCH_LEDGER_DOC_H_
#define DIVVYLOOM_BENCH_LEDGER_DOC_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "bench/ledger_gen.h"
#include "store/format.h"

namespace dl::bench {

// Writes g as a document at `path`, balances computed. The engine must be running, with a heap
// large enough for the whole ledger (the build holds every receipt resident until the save).
void WriteLedgerDocument(const GenLedger& g, const std::string& path);

// Writes the generated ledger of `receipts` receipts at `path` as the program leaves it for the
// user: with an empty entry row after the last receipt. Runs on a private engine with a heap large
// enough for the build, then starts the private engine again at the program's heap.
void WriteEntryRowDocument(uint32_t receipts, const std::string& path);

// The entry-row document of `receipts` receipts in `folder`, written the first time it is asked
// for and named by its size; the collation is en_US afterwards, as the benchmarks measure under.
const std::string& EntryRowDocumentFile(const std::string& folder, uint32_t receipts);

// The display sheet as the pay-up list shows it: every line's balance, person name and
// counterpart name read once. Returns the number of entries.
uint32_t ReadTally(StoreId store);

// Who Owns What: every item whose owner is a person, collected as (receipt, item, owner,
// amount). Returns the number of such items.
size_t WhoOwnsWhat(StoreId store);

// Every field of every receipt compared once: date and total, the paid-to name, and each item's
// amount, description, Charge To and Owned By names. Returns the number of matching fields.
size_t FindAll(StoreId store, std::u16string_view needle, double number);

}  // namespace dl::bench

#endif  // DIVVYLOOM_BENCH_LEDGER_DOC_H_
