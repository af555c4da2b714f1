// The Charts window's series against the balances the pay-up box and `tally` show: every line
// ends at its person's balance, a Pay Up receipt is a step, spending goes by month and Charge To
// choice, and Pay Up receipts count as nobody's spending or payment.
#include "ledger/chart_series.h"

#include <gtest/gtest.h>

#include "ledger/payup.h"
#include "tests/ledger/household_fixture.h"
#include "values/value_text.h"

namespace dl {
namespace {

using test::HouseholdTest;

constexpr PackedDate kJan10 = PackDate(2024u, 1u, 10u), kFeb20 = PackDate(2024u, 2u, 20u),
                     kApr5 = PackDate(2024u, 4u, 5u), kJun1 = PackDate(2024u, 6u, 1u);

class ChartSeriesTest : public HouseholdTest {
 protected:
  // Ann, Bob and Cal (in from 1 March), a Food category; receipts in date order, then Pay Up of
  // the first line, dated 1 June.
  void MakeHousehold() {
    ann_ = AddPersonAt(u"Ann");
    bob_ = AddPersonAt(u"Bob");
    cal_ = AddPersonAt(u"Cal", PackDate(2024u, 3u, 1u));
    const Share food[] = {{ann_, 0.6}, {bob_, 0.4}};
    const ObjRef category = AddCategory(kDoc, u"Food", food);
    AddFilledReceipt(ann_, kJan10, {{3000, Split()}});
    AddFilledReceipt(bob_, kFeb20, {{1000, category, 0.08, true}});
    AddFilledReceipt(cal_, kApr5, {{900, Split()}});
    Recompute();
    ASSERT_TRUE(SelectPayUpLine(Display(), 0));
    const PayUpResult result = PayUp(kDoc);
    ASSERT_TRUE(result.filled);
    pay_up_ = result.receipt;
    Receipt::Date::Set(pay_up_, kJun1);
    Recompute();
  }

  static const BalanceLine* LineOf(const ChartSeries& series, ObjRef person) {
    for (const BalanceLine& line : series.lines)
      if (line.person == person) return &line;
    return nullptr;
  }

  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{}, cal_ = ObjRef{}, pay_up_ = ObjRef{};
};

TEST_F(ChartSeriesTest, EveryLineEndsAtItsPersonsBalanceAndPayUpIsAStep) {
  MakeHousehold();
  const ChartSeries series = ComputeChartSeries(kDoc);

  // Exactly the display sheet's balances, the ones the pay-up box and `tally --json` show.
  const ObjRef sheet = Display();
  size_t people = 0;
  for (uint32_t i = 0; i < ElementCount(sheet, BalanceEntry::kSize); ++i) {
    const ObjRef person = BalanceEntry::Person::Get(sheet, i);
    if (!person) continue;
    ++people;
    const BalanceLine* line = LineOf(series, person);
    ASSERT_TRUE(line) << NameOf(person);
    EXPECT_EQ(line->points.back().balance, BalanceEntry::Balance::Get(sheet, i)) << NameOf(person);
    EXPECT_EQ(RoundedCents(line->points.back().balance),
              RoundedCents(BalanceEntry::Balance::Get(sheet, i)));
    EXPECT_EQ(line->points.back().date, kJun1);
  }
  EXPECT_EQ(people, 3u);
  ASSERT_EQ(series.lines.size(), 3u);
  EXPECT_EQ(series.lines[0].name, u"Ann");
  EXPECT_EQ(series.lines[2].name, u"Cal");

  // Ann: from 0 before her first receipt, one point per date her balance moved.
  const double ann_before_pay_up = 3000.0 / 2 - 1080 * 0.6 - 300;
  const std::vector<BalancePoint> ann_start = {{kJan10, true, 0.0},
                                               {kJan10, false, 1500.0},
                                               {kFeb20, false, 1500.0 - 1080 * 0.6},
                                               {kApr5, false, ann_before_pay_up}};
  const std::vector<BalancePoint>& ann = LineOf(series, ann_)->points;
  ASSERT_GE(ann.size(), ann_start.size());
  for (size_t i = 0; i < ann_start.size(); ++i) {
    EXPECT_EQ(ann[i].date, ann_start[i].date) << i;
    EXPECT_EQ(ann[i].before, ann_start[i].before) << i;
    EXPECT_NEAR(ann[i].balance, ann_start[i].balance, 1e-9) << i;
  }
  // Cal starts on the date he first takes part.
  EXPECT_EQ(LineOf(series, cal_)->points.front(), (BalancePoint{kApr5, true, 0.0}));

  // The Pay Up receipt's payer and payee step on its date, from what they had before it.
  const ObjRef debtor = Receipt::PaidBy::Get(pay_up_);
  const ObjRef creditor = ReceiptItem::ChargeTo::Get(pay_up_, 0) == OwnChoice(ann_) ? ann_ : cal_;
  for (ObjRef person : {debtor, creditor}) {
    const std::vector<BalancePoint>& points = LineOf(series, person)->points;
    ASSERT_GE(points.size(), 3u);
    const BalancePoint& before = points[points.size() - 2];
    EXPECT_EQ(before.date, kJun1);
    EXPECT_TRUE(before.before);
    EXPECT_EQ(before.balance, points[points.size() - 3].balance) << NameOf(person);
    EXPECT_NE(before.balance, points.back().balance);
  }
}

TEST_F(ChartSeriesTest, SpendingPerMonthByChoiceAndPaidTotalsLeaveOutPayUp) {
  MakeHousehold();
  const ChartSeries series = ComputeChartSeries(kDoc);

  // January to April, March without spending; the June Pay Up is no spending.
  EXPECT_EQ(series.months,
            (std::vector<PackedDate>{PackDate(2024u, 1u, 1u), PackDate(2024u, 2u, 1u),
                                     PackDate(2024u, 3u, 1u), PackDate(2024u, 4u, 1u)}));
  EXPECT_FALSE(series.earlier_months_left_out);
  ASSERT_EQ(series.spending.size(), 2u);
  EXPECT_EQ(series.spending[0].name, u"Split Equally");  // the larger total first
  EXPECT_EQ(series.spending[0].cents, (std::vector<double>{3000, 0, 0, 900}));
  EXPECT_EQ(series.spending[1].name, u"Food");
  ASSERT_EQ(series.spending[1].cents.size(), 4u);
  EXPECT_DOUBLE_EQ(series.spending[1].cents[1], 1080);  // tax included

  ASSERT_EQ(series.paid.size(), 3u);
  const std::u16string names[] = {u"Ann", u"Bob", u"Cal"};
  const double cents[] = {3000, 1080, 900};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(series.paid[i].name, names[i]);
    EXPECT_DOUBLE_EQ(series.paid[i].cents, cents[i]) << i;
  }
}

TEST_F(ChartSeriesTest, ReceiptsAreWalkedByDateWhateverTheListOrder) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob"), dee = AddPersonAt(u"Dee");
  {
    const ChartSeries empty = ComputeChartSeries(kDoc);
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_TRUE(empty.months.empty());
    EXPECT_TRUE(empty.spending.empty());
    ASSERT_EQ(empty.paid.size(), 3u);  // everyone living there, having paid nothing
    EXPECT_EQ(empty.paid[2].cents, 0.0);
  }
  AddFilledReceipt(ann, kApr5, {{1000, Split()}});
  AddFilledReceipt(bob, kJan10, {{700, OwnChoice(ann)}, {0, Split()}});
  AddFilledReceipt(dee, kJan10, {{300, Split()}});
  Recompute();
  const ChartSeries series = ComputeChartSeries(kDoc);

  const BalanceLine* line = LineOf(series, ann);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->points.front(), (BalancePoint{kJan10, true, 0.0}));
  ASSERT_EQ(line->points.size(), 3u);  // both January receipts make one point
  EXPECT_EQ(line->points[1].date, kJan10);
  EXPECT_NEAR(line->points[1].balance, -800, 1e-9);
  EXPECT_EQ(line->points[2].date, kApr5);
  for (ObjRef person : {ann, bob, dee})
    EXPECT_NEAR(LineOf(series, person)->points.back().balance, *BalanceOf(Display(), person), 1e-9);
  // A zero item is no spending; a person's own choice is a series of its own.
  ASSERT_EQ(series.spending.size(), 2u);
  EXPECT_EQ(series.spending[0].name, u"Split Equally");
  EXPECT_EQ(series.spending[1].name, u"Ann");
  EXPECT_EQ(series.spending[1].cents, (std::vector<double>{700, 0, 0, 0}));
}

// Dates at the ends of the calendar, and out of it, as a foreign file may hold them: the months
// are counted (no walk past the last year), only the last kMaxSpendingMonths of them are kept,
// and a chart of many choices keeps the largest.
TEST_F(ChartSeriesTest, ManyMonthsAndManyChoicesStayBounded) {
  const ObjRef ann = AddPersonAt(u"Ann");
  const size_t choices = kMaxSpendingSeries + 3;
  for (size_t i = 0; i < choices; ++i) {
    const Share all[] = {{ann, 1.0}};
    const std::u16string name = u"Choice " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    AddFilledReceipt(ann, PackDate(4090u, 5u, 1u),
                     {{100.0 * (i + 1), AddCategory(kDoc, name, all)}});
  }
  AddFilledReceipt(ann, PackDate(4095u, 15u, 31u), {{1, Split()}});
  AddFilledReceipt(ann, PackDate(100u, 0u, 0u), {{1, Split()}});
  // A choice spent on only before the months kept has no series.
  const Share all[] = {{ann, 1.0}};
  AddFilledReceipt(ann, PackDate(2024u, 5u, 1u), {{9999, AddCategory(kDoc, u"Long ago", all)}});
  const ChartSeries series = ComputeChartSeries(kDoc);

  ASSERT_EQ(series.months.size(), kMaxSpendingMonths);
  EXPECT_TRUE(series.earlier_months_left_out);
  EXPECT_EQ(series.months.front(), PackDate(4076u, 1u, 1u));
  EXPECT_EQ(series.months.back(), PackDate(4095u, 12u, 1u));
  ASSERT_EQ(series.spending.size(), kMaxSpendingSeries);
  EXPECT_EQ(series.spending[0].name, u"Choice O");  // the largest
  const SpendingSeries& other = series.spending.back();
  EXPECT_EQ(other.name, kOtherChoices);
  // The four smallest choices and Split Equally's cent of the months kept, together.
  double total = 0;
  for (double c : other.cents) total += c;
  EXPECT_DOUBLE_EQ(total, 100 + 200 + 300 + 400 + 1);
  for (const SpendingSeries& s : series.spending) EXPECT_EQ(s.cents.size(), kMaxSpendingMonths);
}

}  // namespace
}  // namespace dl
