/*
 * Builds a household ledger from a seed and writes such a ledger out as JSON text. MakeLedger
 * first lays down the fixed persons, categories and shops, then draws each receipt and its items
 * from one Rng in a set order, so adding, dropping or swapping a draw changes what is generated
 * after it. References between parts are plain indexes into the vectors of GenLedger, and
 * LedgerJson turns them back into names, working out each receipt's total from its items as it
 * goes.
 */
#include "bench/ledger_gen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ledger/records.h"

namespace dl::bench {

namespace {

// splitmix64: fixed output for a fixed seed on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // The state moves by a fixed step and the mixing works on a copy; unsigned arithmetic wraps, so
  // no overflow here is undefined.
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

GenLedger MakeLedger(uint32_t receipts, uint64_t seed, const LedgerShape& shape) {
  Rng rng(seed);
  GenLedger g;
  // Four is the least because the Rent category names persons 0 to 3, and six is the most because
  // kPersons has six names.
  const int count = std::clamp(shape.persons, 4, 6);
  for (int i = 0; i < count; ++i) g.persons.push_back({kPersons[i], PackedDate{}, PackedDate{}});
  if (count > 4) g.persons[4].moved_in = PackDate(2019, 6, 1);
  if (count > 5) g.persons[5].moved_out = PackDate(2023, 3, 1);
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
    // Days of the month stop at 28, so every month can hold them. Day 400 gives year 2015 + 1,
    // month 1 + 35 / 31 = 2 and day 1 + 8 = 9, so 2016-02-09.
    r.date = PackDate(2015 + day / 365, 1 + day % 365 / 31 % 12, 1 + day % 28);
    r.paid_by = static_cast<int>(rng.Below(persons));
    r.paid_to = static_cast<int>(rng.Below(static_cast<uint32_t>(g.shops.size())));
    r.total = 0;
    const uint32_t items = 1 + rng.Below(std::max(shape.max_items, 1u));
    for (uint32_t k = 0; k < items; ++k) {
      GenItem item;
      item.amount = 100.0 + rng.Below(20000);
      item.taxed = rng.Below(4) == 0;
      item.tax_rate = item.taxed ? 0.08 : 0.0;
      // The two extra values make Split Equally come up twice as often as any one target. With six
      // persons and two categories pick runs from 0 to 9: 0 and 1 split equally, 7 is person 5,
      // and 8 is the first category, number 6.
      const uint32_t pick = rng.Below(static_cast<uint32_t>(targets) + 2);
      item.charge_to = pick < 2 ? kSplitEqually : static_cast<int>(pick - 2);
      // The owner is drawn only when the first draw gives 0, so the number of draws varies from
      // item to item.
      item.owned_by = rng.Below(5) == 0 ? static_cast<int>(rng.Below(persons)) : kNoOwner;
      if (rng.Below(std::max(shape.description_one_in, 1u)) == 0) {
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

namespace {

// Writes the text unescaped, so it must hold no quote mark, backslash or control character.
void Quote(std::string& out, std::u16string_view text) {
  out += '"';
  for (const char16_t c : text) out += static_cast<char>(c);  // the generator's names are ASCII
  out += '"';
}

void Date(std::string& out, PackedDate packed) {
  if (!packed) {
    out += "null";
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "\"%04u-%02u-%02u\"", DateYear(packed), DateMonth(packed),
                DateDay(packed));
  out += text;
}

void Cents(std::string& out, double cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", cents);
  out += text;
}

}  // namespace

std::string LedgerJson(const GenLedger& g) {
  std::string out = "{\"people\":[";
  for (size_t i = 0; i < g.persons.size(); ++i) {
    out += i ? ",{\"name\":" : "{\"name\":";
    Quote(out, g.persons[i].name);
    out += ",\"movedIn\":";
    Date(out, g.persons[i].moved_in);
    out += ",\"movedOut\":";
    Date(out, g.persons[i].moved_out);
    out += "}";
  }
  out += "],\"categories\":[";
  for (size_t i = 0; i < g.categories.size(); ++i) {
    out += i ? ",{\"name\":" : "{\"name\":";
    Quote(out, g.categories[i].name);
    out += ",\"shares\":{";
    for (size_t k = 0; k < g.categories[i].shares.size(); ++k) {
      const GenShare& share = g.categories[i].shares[k];
      if (k) out += ",";
      Quote(out, g.persons[share.person].name);
      out += ':';
      out += std::to_string(share.fraction);
    }
    out += "}}";
  }
  out += "],\"receipts\":[";
  const int persons = static_cast<int>(g.persons.size());
  for (size_t i = 0; i < g.receipts.size(); ++i) {
    const GenReceipt& r = g.receipts[i];
    out += i ? ",{\"date\":" : "{\"date\":";
    Date(out, r.date);
    out += ",\"paidTo\":";
    Quote(out, g.shops[r.paid_to]);
    out += ",\"paidBy\":";
    Quote(out, g.persons[r.paid_by].name);
    double total = 0;
    // A taxed 1000 at 0.08 adds 1080. Rounding waits until the whole receipt is summed, so
    // rounding errors of single items don't pile up.
    for (const GenItem& item : r.items) total += ItemCharge(item.amount, item.tax_rate, item.taxed);
    out += ",\"total\":";
    Cents(out, std::round(total));
    out += ",\"items\":[";
    for (size_t k = 0; k < r.items.size(); ++k) {
      const GenItem& item = r.items[k];
      out += k ? ",{\"amount\":" : "{\"amount\":";
      Cents(out, item.amount);
      out += item.taxed ? ",\"taxed\":true,\"taxRate\":" : ",\"taxed\":false";
      if (item.taxed) out += std::to_string(item.tax_rate);
      if (!item.description.empty()) {
        out += ",\"description\":";
        Quote(out, item.description);
      }
      out += ",\"chargeTo\":";
      // The test for kSplitEqually has to come first: it is -1, which would pass the next test and
      // index before the first person.
      if (item.charge_to == kSplitEqually)
        out += "\"Split Equally\"";
      else if (item.charge_to < persons)
        Quote(out, g.persons[item.charge_to].name);
      else
        Quote(out, g.categories[item.charge_to - persons].name);
      out += ",\"ownedBy\":";
      if (item.owned_by == kNoOwner)
        out += "\"nobody\"";
      else
        Quote(out, g.persons[item.owned_by].name);
      out += "}";
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

}  // namespace dl::bench
