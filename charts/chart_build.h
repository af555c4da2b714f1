// A household's series (ledger/chart_series.h) as a Qt chart of one of three kinds: each person's
// balance over time as a line (dates on the horizontal axis), the spending of every month stacked
// by Charge To choice, and the total each person paid as a bar. Amounts show in currency units
// (cents / 100). The chart keeps nothing of the document: it is built afresh for every drawing.
#ifndef DIVVYLOOM_CHARTS_CHART_BUILD_H_
#define DIVVYLOOM_CHARTS_CHART_BUILD_H_

#include <QString>

#include "ledger/chart_series.h"

class QChart;

namespace dl {

enum class ChartKind { kBalances, kSpending, kPaid };
inline constexpr ChartKind kChartKinds[] = {ChartKind::kBalances, ChartKind::kSpending,
                                            ChartKind::kPaid};

// The kind's name, as the kind box and the chart's title show it.
QString ChartKindName(ChartKind kind);

// A new chart of `kind` over `series`, owned by the caller. A chart with nothing to draw says so
// in its title.
QChart* BuildChart(const ChartSeries& series, ChartKind kind);

}  // namespace dl

#endif  // DIVVYLOOM_CHARTS_CHART_BUILD_H_
