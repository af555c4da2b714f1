/*
 * Turns a household's receipts into the three data sets of the charts. The receipts are dated,
 * sorted and walked one date at a time; each balance change feeds a person's running line, and an
 * item's credit also feeds the paid and spending maps. Those maps and the line states live through
 * the whole walk, while the group fields of a line are reset at the end of each date. Only after
 * the walk are the lines closed, the months limited, small series merged and everything sorted by
 * name or total.
 */
#include "ledger/chart_series.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ledger/balances.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/text_ops.h"

namespace dl {

namespace {

struct DatedReceipt {
  PackedDate date;
  ObjRef receipt;
};

// A person's line while the walk builds it.
struct LineState {
  BalanceLine line;
  double balance = 0.0;
  double group_start = 0.0;  // the balance before the date being walked
  bool in_group = false;     // moved on the date being walked
};

// Months counted from January of year 0; a month out of the calendar (a foreign file) counts as
// the nearest one in it, so every date has a place and the months of the span can be counted.
uint32_t MonthIndex(PackedDate date) {
  // March 2024 gives 2024 * 12 + 3 - 1 = 24290; the clamp comes before the subtraction, so month 0
  // becomes January instead of running into the year before.
  return DateYear(date) * 12 + std::clamp(DateMonth(date), 1u, 12u) - 1;
}

PackedDate MonthStart(uint32_t index) {
  return PackDate(index / 12, index % 12 + 1, 1);
}

// An unset reference gives an empty text, which is what later sends a missing choice to the custom
// series.
std::u16string NameOrEmpty(ObjRef named) {
  return named == ObjRef{} ? std::u16string() : ReadText(named);
}

bool ByName(const std::u16string& a, const std::u16string& b) {
  return CompareText(a, b) < 0;
}

}  // namespace

ChartSeries ComputeChartSeries(StoreId store) {
  const ObjRef list = MakeRef(store, doc_ref::kReceipts);
  std::vector<DatedReceipt> receipts;
  const uint32_t count = ElementCount(list, ReceiptList::kElement);
  receipts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const ObjRef r = ReceiptList::Entry::Get(list, i);
    receipts.push_back({ReceiptDate(r), r});
  }
  std::stable_sort(receipts.begin(), receipts.end(),
                   [](const DatedReceipt& a, const DatedReceipt& b) { return a.date < b.date; });

  const std::u16string pay_up = ReadText(MakeRef(store, doc_ref::kPayUpText));
  const std::u16string custom = ReadText(MakeRef(store, doc_ref::kCustomText));
  std::map<ObjRef, LineState> lines;
  std::map<ObjRef, double> paid;
  std::map<ObjRef, std::u16string> choice_names;                  // read once per choice
  std::map<std::u16string, std::map<uint32_t, double>> spending;  // by month index
  PackedDate last_date;

  for (size_t g = 0; g < receipts.size();) {
    const PackedDate date = receipts[g].date;
    bool has_pay_up = false;
    // Pointers into `lines` stay valid while later receipts add persons, because a std::map never
    // moves its nodes.
    std::vector<LineState*> moved;
    for (; g < receipts.size() && receipts[g].date == date; ++g) {
      const ObjRef r = receipts[g].receipt;
      const bool is_pay_up = NameOrEmpty(Receipt::PaidTo::Get(r)) == pay_up;
      has_pay_up |= is_pay_up;
      // Matches no item, so the receipt's first change counts as a credit.
      uint32_t item = ~0u;
      for (const BalanceChange& c : ReceiptChanges(r, nullptr)) {
        if (c.delta == 0.0 || !std::isfinite(c.delta)) {
          // The item is noted even for a skipped change, so that a later debit of it is not taken
          // for its credit.
          item = c.item;
          continue;
        }
        if (c.person) {
          LineState& s = lines[c.person];
          if (s.line.points.empty()) {
            s.line.person = c.person;
            s.line.name = ReadText(c.person);
            s.line.points.push_back({date, true, 0.0});
          }
          if (!s.in_group) {
            s.in_group = true;
            s.group_start = s.balance;
            moved.push_back(&s);
          }
          s.balance += c.delta;
        }
        // An item's first change is its payer's credit with the item's charge.
        const bool credit = c.item != item;
        item = c.item;
        if (!credit || is_pay_up) continue;
        if (c.person) paid[c.person] += c.delta;
        const ObjRef choice = ReceiptItem::ChargeTo::Get(r, c.item);
        auto [at, added] = choice_names.try_emplace(choice);
        if (added) at->second = NameOrEmpty(choice);
        spending[at->second.empty() ? custom : at->second][MonthIndex(date)] += c.delta;
      }
    }
    // A date that moved nobody must not advance last_date, to which every line is extended.
    if (moved.empty()) continue;
    last_date = date;
    for (LineState* s : moved) {
      // A line that starts on this date already has its opening point here, so it gets no second
      // one.
      if (has_pay_up && s->line.points.back().date != date)
        s->line.points.push_back({date, true, s->group_start});
      s->line.points.push_back({date, false, s->balance});
      s->in_group = false;
    }
  }

  ChartSeries out;
  for (auto& [person, s] : lines) {
    if (s.line.points.back().date != last_date)
      s.line.points.push_back({last_date, false, s.balance});
    out.lines.push_back(std::move(s.line));
  }
  std::stable_sort(
      out.lines.begin(), out.lines.end(),
      [](const BalanceLine& a, const BalanceLine& b) { return ByName(a.name, b.name); });

  if (!spending.empty()) {
    uint32_t first = ~0u, last = 0;
    for (const auto& [name, months] : spending) {
      first = std::min(first, months.begin()->first);
      last = std::max(last, months.rbegin()->first);
    }
    // Months 100 to 340 are 241 months: the difference of 240 meets the limit, and first becomes
    // 340 - 239 = 101.
    out.earlier_months_left_out = last - first >= kMaxSpendingMonths;
    if (out.earlier_months_left_out) first = last - (kMaxSpendingMonths - 1);
    for (uint32_t m = first; m <= last; ++m) out.months.push_back(MonthStart(m));
    struct Named {
      double total = 0.0;
      const std::u16string* name;
      const std::map<uint32_t, double>* months;
    };
    std::vector<Named> order;
    for (const auto& [name, months] : spending) {
      // Every charge of this name lies before the kept months, so it would only be an empty
      // series.
      if (months.rbegin()->first < first) continue;
      Named n{0.0, &name, &months};
      for (auto m = months.lower_bound(first); m != months.end(); ++m) n.total += m->second;
      order.push_back(n);
    }
    std::stable_sort(order.begin(), order.end(), [](const Named& a, const Named& b) {
      return a.total != b.total ? a.total > b.total : ByName(*a.name, *b.name);
    });
    for (size_t i = 0; i < order.size(); ++i) {
      // With 13 names, index 11 opens the shared series and indexes 11 and 12 both add to it
      // through back(); with 12 names, index 11 keeps its own.
      if (i + 1 == kMaxSpendingSeries && order.size() > kMaxSpendingSeries)
        out.spending.push_back({kOtherChoices, std::vector<double>(out.months.size(), 0.0)});
      if (i + 1 < kMaxSpendingSeries || order.size() <= kMaxSpendingSeries)
        out.spending.push_back({*order[i].name, std::vector<double>(out.months.size(), 0.0)});
      for (auto m = order[i].months->lower_bound(first); m != order[i].months->end(); ++m)
        out.spending.back().cents[m->first - first] += m->second;
    }
  }

  const ObjRef persons = MakeRef(store, doc_ref::kPersons);
  // Persons who paid nothing get a zero row; totals already gathered stay as they are.
  for (uint32_t i = 0; i < ElementCount(persons, RefList::kElement); ++i)
    paid.try_emplace(RefList::Entry::Get(persons, i), 0.0);
  for (const auto& [person, cents] : paid) out.paid.push_back({person, ReadText(person), cents});
  std::stable_sort(out.paid.begin(), out.paid.end(),
                   [](const PaidTotal& a, const PaidTotal& b) { return ByName(a.name, b.name); });
  return out;
}

}  // namespace dl
