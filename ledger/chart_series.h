// What the Charts window draws, without its window: from a household document, in one walk over
// its receipts in date order (receipts of one date in ReceiptList order), replaying each receipt's
// balance changes (ledger/balances.h, ReceiptChanges):
//
// - balance lines: one per person, from 0 just before the first date the person's balance moves,
//   a point with the balance at the end of every date on which it moved, and a last point at the
//   last such date of the household. A date with a Pay Up receipt (Paid To "PAY UP!") also has a
//   point just before it, with the balance before that date, so the settling shows as a step.
//   Each person's balances are summed in the order a rebuild of the balance sheet sums them when
//   the list is in date order, so the last point is then exactly the sheet's balance.
// - spending: for every calendar month from the first to the last with spending, the charges (tax
//   included) of the items of every receipt but the Pay Up ones, one series per Charge To choice
//   name (nameless choices, the custom ones, go together as "Custom"), the largest total first;
//   beyond kMaxSpendingSeries names, the smallest go together as kOtherChoices, so that a chart
//   stays readable and its size grows with the months only. At most the last kMaxSpendingMonths
//   months are kept (the totals and their order are those of the months kept): a household whose
//   dates span centuries (a typing slip, a foreign file) still draws at once.
// - paid: per person, the charges of the items of the receipts they paid, Pay Up receipts not
//   counted.
//
// A change of 0 (an empty entry row) draws nothing; a change that is not a finite number (a foreign
// file) is left out of every series. Persons and choice names sort by the text comparison of names;
// the spending series from the largest total down. A month out of the calendar (a foreign file)
// counts as the nearest one in it.
#ifndef DIVVYLOOM_LEDGER_CHART_SERIES_H_
#define DIVVYLOOM_LEDGER_CHART_SERIES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/format.h"
#include "values/packed_date.h"

namespace dl {

struct BalancePoint {
  PackedDate date;
  bool before;     // just before `date`: the balance the date's receipts start from
  double balance;  // cents
  bool operator==(const BalancePoint&) const = default;
};

struct BalanceLine {
  ObjRef person;
  std::u16string name;
  std::vector<BalancePoint> points;
};

inline constexpr size_t kMaxSpendingSeries = 12;
inline constexpr uint32_t kMaxSpendingMonths = 240;
inline constexpr char16_t kOtherChoices[] = u"Other choices";

struct SpendingSeries {
  std::u16string name;        // the Charge To choice's
  std::vector<double> cents;  // one per month of ChartSeries::months
};

struct PaidTotal {
  ObjRef person;
  std::u16string name;
  double cents;
};

struct ChartSeries {
  std::vector<BalanceLine> lines;
  std::vector<PackedDate> months;  // the first day of each month, consecutive
  std::vector<SpendingSeries> spending;
  bool earlier_months_left_out = false;  // spending before `months` is not in `spending`
  std::vector<PaidTotal> paid;
};

// The series of the document of store `store`.
ChartSeries ComputeChartSeries(StoreId store);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_CHART_SERIES_H_
