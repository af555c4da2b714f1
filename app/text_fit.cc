#include "app/text_fit.h"

#include <QTextBoundaryFinder>
#include <vector>

namespace dl {

namespace {

const QString kDots = QStringLiteral("...");

// The ends of the grapheme clusters of text, ascending (the last is text.size()).
std::vector<int> ClusterEnds(const QString& text) {
  std::vector<int> ends;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() > 0) ends.push_back(static_cast<int>(finder.position()));
  return ends;
}

}  // namespace

QString FitText(const QString& text, const QFontMetrics& metrics, int width, int allowance) {
  if (text.isEmpty() || metrics.horizontalAdvance(text) + allowance <= width) return text;
  const int spare = allowance + metrics.horizontalAdvance(kDots);
  const std::vector<int> ends = ClusterEnds(text);
  // A prefix grows no narrower as it gets longer, so the longest beginning that fits is found by
  // bisection over the cluster ends: the one removing one cluster at a time would stop at. The
  // first cluster stays whatever its width.
  size_t fits = 0, wide = ends.size() - 1;  // ends[fits] is kept; ends[wide] is known too wide
  while (wide - fits > 1) {
    const size_t mid = fits + (wide - fits) / 2;
    if (metrics.horizontalAdvance(text.left(ends[mid])) + spare <= width)
      fits = mid;
    else
      wide = mid;
  }
  return text.left(ends[fits]) + kDots;
}

}  // namespace dl
