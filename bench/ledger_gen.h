// A deterministic household ledger as plain structs, the same input for both stores the
// benchmarks compare. The same seed and size give the same ledger on every machine: the random
// numbers come from a fixed 64-bit generator, never from a standard distribution.
//
// Charge To targets are numbered: kSplitEqually, 0..persons-1 for a person's own choice (that
// person alone), persons + k for category k.
#ifndef DIVVYLOOM_BENCH_LEDGER_GEN_H_
#define DIVVYLOOM_BENCH_LEDGER_GEN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "values/packed_date.h"

namespace dl::bench {

inline constexpr int kSplitEqually = -1;
inline constexpr int kNoOwner = -1;

struct GenPerson {
  std::u16string name;
  PackedDate moved_in;   // packed date; 0 = always
  PackedDate moved_out;  // packed date; 0 = never
};

struct GenShare {
  int person;
  double fraction;
};

struct GenCategory {
  std::u16string name;
  std::vector<GenShare> shares;
};

struct GenItem {
  double amount;  // cents
  double tax_rate;
  bool taxed;
  int charge_to;
  int owned_by;                // a person, or kNoOwner
  std::u16string description;  // empty = none
};

struct GenReceipt {
  PackedDate date;  // packed date, never 0
  int paid_by;
  int paid_to;  // a shop
  double total;
  std::vector<GenItem> items;
};

struct GenLedger {
  std::vector<GenPerson> persons;
  std::vector<GenCategory> categories;
  std::vector<std::u16string> shops;
  std::vector<GenReceipt> receipts;
  size_t item_count = 0;
};

// The shape of a generated household. The defaults are the benchmarks' household.
struct LedgerShape {
  int persons = 6;                   // 4 to 6; a fifth moves in late, a sixth moves out early
  uint32_t max_items = 4;            // each receipt has 1 to max_items items
  uint32_t description_one_in = 10;  // one item in this many has a description
};

// `receipts` receipts of the given shape, 2 categories, 12 shops; a fifth of the items have an
// owner, a quarter are taxed.
GenLedger MakeLedger(uint32_t receipts, uint64_t seed = 1, const LedgerShape& shape = {});

// The ledger as `divvyloom-tool import` reads it (amounts in cents; each receipt's total is its
// items' charges, tax included, rounded to whole cents).
std::string LedgerJson(const GenLedger& g);

// The charge of an item: its amount, times 1 + the tax rate when taxed.
inline double ItemCharge(double amount, double tax_rate, bool taxed) {
  return taxed ? (tax_rate + 1.0) * amount : amount;
}

}  // namespace dl::bench

#endif  // DIVVYLOOM_BENCH_LEDGER_GEN_H_
