#include "bench/ledger_gen.h"

#include "ledger/records.h"

namespace dl::bench {

namespace {

// splitmix64: fixed output for a fixed seed on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t state_;
};

const char16_t* const kPersons[] = {u"Ann", u"Bob", u"Cleo", u"Dev", u"Eve", u"Finn"};
const char16_t* const kShops[] = {u"Bakery",   u"Butcher", u"Chemist",     u"Corner Shop",
                                  u"Garage",   u"Grocer",  u"Hardware",    u"Market",
                                  u"Pharmacy", u"Station", u"Supermarket", u"Utilities"};
const char16_t* const kWords[] = {u"milk", u"bread",  u"light bulbs", u"soap",  u"petrol",
                                  u"rent", u"cheese", u"batteries",   u"paint", u"coffee"};

}  // namespace

GenLedger MakeLedger(uint32_t receipts, uint64_t seed) {
  Rng rng(seed);
  GenLedger g;
  for (int i = 0; i < 6; ++i) g.persons.push_back({kPersons[i], 0, 0});
  g.persons[4].moved_in = PackDate(2019, 6, 1);
  g.persons[5].moved_out = PackDate(2023, 3, 1);
  g.categories.push_back({u"Rent", {{0, 0.25}, {1, 0.25}, {2, 0.25}, {3, 0.25}}});
  g.categories.push_back({u"Utilities", {{0, 0.5}, {1, 0.3}, {2, 0.2}}});
  for (const char16_t* s : kShops) g.shops.push_back(s);

  const int persons = static_cast<int>(g.persons.size());
  const int targets = persons + static_cast<int>(g.categories.size());
  g.receipts.reserve(receipts);
  for (uint32_t i = 0; i < receipts; ++i) {
    GenReceipt r;
    // Dates rise with the receipt's position, as a household enters them.
    const uint32_t day = i * 3650 / (receipts ? receipts : 1);
    r.date = PackDate(2015 + day / 365, 1 + day % 365 / 31 % 12, 1 + day % 28);
    r.paid_by = static_cast<int>(rng.Below(persons));
    r.paid_to = static_cast<int>(rng.Below(static_cast<uint32_t>(g.shops.size())));
    r.total = 0;
    const uint32_t items = 1 + rng.Below(4);
    for (uint32_t k = 0; k < items; ++k) {
      GenItem item;
      item.amount = 100.0 + rng.Below(20000);
      item.taxed = rng.Below(4) == 0;
      item.tax_rate = item.taxed ? 0.08 : 0.0;
      const uint32_t pick = rng.Below(static_cast<uint32_t>(targets) + 2);
      item.charge_to = pick < 2 ? kSplitEqually : static_cast<int>(pick - 2);
      item.owned_by = rng.Below(5) == 0 ? static_cast<int>(rng.Below(persons)) : kNoOwner;
      if (rng.Below(10) == 0) {
        item.description = kWords[rng.Below(10)];
        item.description += u" ";
        item.description += kWords[rng.Below(10)];
      }
      r.total += item.amount;
      r.items.push_back(std::move(item));
    }
    g.item_count += items;
    g.receipts.push_back(std::move(r));
  }
  return g;
}

}  // namespace dl::bench
