/*
 * Turns a ready-made ChartSeries into a QChart. BuildChart creates the chart with its default
 * title and legend place and passes it to the builder for the chosen kind, which adds the series,
 * then the axes, then attaches the two. Amounts come in as cents and go through Units; the
 * builders note the lowest and highest amount on the way so that AmountAxis can cover them. A kind
 * without data ends in NothingToDraw instead, and no state is kept between calls.
 */
#include "charts/chart_build.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QLocale>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/regional_settings.h"
#include "values/value_text.h"

namespace dl {

namespace {

// A step's "just before": this long before the date's midnight, so the step draws upright.
constexpr qint64 kBeforeMs = 60 * 1000;

// 16200 cents become 162.0; the division is in double, so parts of a cent survive.
double Units(double cents) {
  return cents / 100.0;
}

// The day of a date, a day out of the calendar (a foreign file) taken as the nearest one in it.
QDate DateOf(PackedDate date) {
  // The month is clamped before DaysInMonth is asked about it, and the day last, since its limit
  // depends on both: 31 February 2025 becomes 28 February 2025. QDate has no year 0, hence the
  // lower bound of 1.
  const int year = std::max(1, static_cast<int>(DateYear(date)));
  const int month = std::clamp(static_cast<int>(DateMonth(date)), 1, 12);
  const int days = static_cast<int>(DaysInMonth(year, month));
  return QDate(year, month, std::clamp(static_cast<int>(DateDay(date)), 1, days));
}

// The day within `month` does not show in the label.
QString MonthLabel(PackedDate month) {
  return QLocale().toString(DateOf(month), QStringLiteral("MMM yyyy"));
}

// The amount axis, in currency units, with its symbol in the title, over [low, high] and 0.
QValueAxis* AmountAxis(double low, double high) {
  auto* axis = new QValueAxis;
  // The symbol is read while the chart is built, so a chart already on screen keeps the one it was
  // drawn with.
  axis->setTitleText(QStringLiteral("Amount (%1)")
                         .arg(QString::fromStdString(CurrentRegionalSettings().currency_symbol)));
  axis->setLabelFormat(QStringLiteral("%.2f"));
  // Zero is always in the range: amounts from 20 to 50 give an axis from 0.
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  // After the two lines above, low equals high only when both are 0; the axis then runs from 0 to
  // 1 instead of having no height.
  if (low == high) high = low + 1.0;
  axis->setRange(low, high);
  // Must follow setRange, because it widens the range just set to round tick values.
  axis->applyNiceNumbers();
  return axis;
}

// Runs before any series or axis is added, so the chart stays empty under this title.
void NothingToDraw(QChart* chart, ChartKind kind) {
  chart->setTitle(ChartKindName(kind) + QStringLiteral(": no receipts to chart yet"));
  chart->legend()->hide();
}

// One pass over the points fills the lines and finds the span of dates and amounts; the axes are
// made after it, and all lines share them so that balances can be compared.
void AddBalances(QChart* chart, const ChartSeries& series) {
  if (series.lines.empty()) return NothingToDraw(chart, ChartKind::kBalances);
  qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
  double low = 0.0, high = 0.0;
  std::vector<QLineSeries*> lines;
  for (const BalanceLine& line : series.lines) {
    auto* s = new QLineSeries;
    s->setName(QString::fromStdU16String(line.name));
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(line.points.size()));
    for (const BalancePoint& p : line.points) {
      // A step on 5 March goes from 4 March 23:59 to 5 March 00:00 local time, which looks
      // vertical at the scale of days.
      const qint64 ms =
          DateOf(p.date).startOfDay().toMSecsSinceEpoch() - (p.before ? kBeforeMs : 0);
      first = std::min(first, ms);
      last = std::max(last, ms);
      low = std::min(low, Units(p.balance));
      high = std::max(high, Units(p.balance));
      points.append(QPointF(static_cast<qreal>(ms), Units(p.balance)));
    }
    s->replace(points);
    // The chart owns the series from here on; `lines` merely remembers them for attaching the
    // axes.
    chart->addSeries(s);
    lines.push_back(s);
  }
  auto* time = new QDateTimeAxis;
  auto* amount = AmountAxis(low, high);
  chart->addAxis(time, Qt::AlignBottom);
  chart->addAxis(amount, Qt::AlignLeft);
  // A series can be attached only to an axis its chart already holds, so this loop follows both
  // addAxis calls.
  for (QLineSeries* s : lines) {
    s->attachAxis(time);
    s->attachAxis(amount);
  }
  // Under 90 days the ticks name days; from exactly 90 days on, month and year are enough.
  const bool short_span = last - first < qint64{90} * 24 * 3600 * 1000;
  time->setFormat(short_span ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM yyyy"));
  time->setTickCount(6);
  // A single moment would give a range of no width, so it is stretched to one day.
  if (first == last) last = first + qint64{24} * 3600 * 1000;
  time->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
}

// A bar chart over `categories`, the sets already filled and added to `bars`; the bars reach
// from `low` to `high`.
void AddBars(QChart* chart, QAbstractBarSeries* bars, const QStringList& categories, double low,
             double high) {
  // The chart takes ownership of `bars`. Value i of each set is drawn over category i, so callers
  // fill both in the same order.
  chart->addSeries(bars);
  auto* axis = new QBarCategoryAxis;
  axis->append(categories);
  // Up to 12 labels, such as a year of months, stay level; more are turned upright to fit.
  if (categories.size() > 12) axis->setLabelsAngle(-90);
  chart->addAxis(axis, Qt::AlignBottom);
  auto* amount = AmountAxis(low, high);
  chart->addAxis(amount, Qt::AlignLeft);
  bars->attachAxis(axis);
  bars->attachAxis(amount);
}

void AddSpending(QChart* chart, const ChartSeries& series) {
  if (series.months.empty()) return NothingToDraw(chart, ChartKind::kSpending);
  auto* bars = new QStackedBarSeries;
  // A stack reaches from the sum of its negative parts to the sum of its positive ones.
  std::vector<double> below(series.months.size(), 0.0), above(series.months.size(), 0.0);
  for (const SpendingSeries& s : series.spending) {
    // With parts of 50, 30 and -20 in a month the stack reaches from -20 to 80, so the sums set
    // the axis, not the largest part. The second bound keeps a series longer than the month list
    // from writing past the sums.
    for (size_t m = 0; m < s.cents.size() && m < below.size(); ++m)
      (s.cents[m] < 0 ? below[m] : above[m]) += Units(s.cents[m]);
    auto* set = new QBarSet(QString::fromStdU16String(s.name));
    QList<qreal> values;
    values.reserve(static_cast<qsizetype>(s.cents.size()));
    for (double cents : s.cents) values.append(Units(cents));
    set->append(values);
    bars->append(set);
  }
  QStringList months;
  for (PackedDate m : series.months) months.append(MonthLabel(m));
  // The early return for empty months guarantees that min_element and max_element have an element
  // to point to.
  AddBars(chart, bars, months, *std::min_element(below.begin(), below.end()),
          *std::max_element(above.begin(), above.end()));
  if (series.earlier_months_left_out)
    chart->setTitle(ChartKindName(ChartKind::kSpending) +
                    QStringLiteral(", the last %1 months").arg(series.months.size()));
}

// All persons share one set, with one category each; value and name are appended in the same turn
// of the loop, which keeps them paired.
void AddPaid(QChart* chart, const ChartSeries& series) {
  if (series.paid.empty()) return NothingToDraw(chart, ChartKind::kPaid);
  auto* bars = new QBarSeries;
  auto* set = new QBarSet(QStringLiteral("Paid"));
  QStringList names;
  double low = 0.0, high = 0.0;
  for (const PaidTotal& p : series.paid) {
    set->append(Units(p.cents));
    low = std::min(low, Units(p.cents));
    high = std::max(high, Units(p.cents));
    // The name with the amount in the currency format: "Ann ($162.00)".
    names.append(QStringLiteral("%1 (%2)").arg(QString::fromStdU16String(p.name),
                                               QString::fromStdString(FormatAmount(p.cents))));
  }
  bars->append(set);
  AddBars(chart, bars, names, low, high);
  // With a single set the legend would show nothing but "Paid".
  chart->legend()->hide();
}

}  // namespace

QString ChartKindName(ChartKind kind) {
  switch (kind) {
    case ChartKind::kBalances:
      return QStringLiteral("Balances over time");
    case ChartKind::kSpending:
      return QStringLiteral("Spending per month");
    case ChartKind::kPaid:
      return QStringLiteral("Who paid how much");
  }
  // Reached only by a value outside the enumerators; leaving out a default case lets compilers
  // warn about a kind without a name.
  return QString();
}

QChart* BuildChart(const ChartSeries& series, ChartKind kind) {
  auto* chart = new QChart;
  // This title stands unless a builder replaces it, for want of data or because earlier months
  // were left out.
  chart->setTitle(ChartKindName(kind));
  chart->legend()->setAlignment(Qt::AlignBottom);
  switch (kind) {
    case ChartKind::kBalances:
      AddBalances(chart, series);
      break;
    case ChartKind::kSpending:
      AddSpending(chart, series);
      break;
    case ChartKind::kPaid:
      AddPaid(chart, series);
      break;
  }
  return chart;
}

}  // namespace dl
