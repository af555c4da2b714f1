// Shortening cell text to its column: "..." after the longest beginning that fits, never less
// than the first character, and never half a character.
#include "app/text_fit.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "tests/app/qt_printing.h"

namespace dl {
namespace {

TEST(FitTextTest, ShortensToTheLongestBeginningThatFits) {
  const QFontMetrics m(QFont(QStringLiteral("DejaVu Sans"), 10));
  const QString text = QStringLiteral("Corner Shop");
  const int full = m.horizontalAdvance(text), dots = m.horizontalAdvance(QStringLiteral("..."));
  const int corner = m.horizontalAdvance(QStringLiteral("Corner"));
  struct Case {
    const char* name;
    QString text;
    int width, allowance;
    QString shown;
  } const cases[] = {
      {"fits exactly", text, full + 4, 4, text},
      {"one pixel short", text, full + 3, 4, QStringLiteral("Corner Sh...")},
      {"room for a word", text, corner + dots + 12, 12, QStringLiteral("Corner...")},
      {"too narrow for anything", text, 3, 12, QStringLiteral("C...")},
      {"a single character", QStringLiteral("W"), 1, 4, QStringLiteral("W...")},
      {"empty stays empty", QString(), 0, 12, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitText(c.text, m, c.width, c.allowance), c.shown);
  }
}

TEST(FitTextTest, RemovesWholeGraphemeClusters) {
  const QFontMetrics m(QFont(QStringLiteral("DejaVu Sans"), 10));
  const QString pairs = QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
  // One letter with two marks, then four with one.
  const QString marks =
      QString::fromUtf8("e\xCC\x81\xCC\xA7") + QString::fromUtf8("e\xCC\x81").repeated(4);
  EXPECT_EQ(FitText(pairs, m, 1, 4), QString::fromUtf8("\xF0\x9F\x98\x80") + "...");
  EXPECT_EQ(FitText(marks, m, 1, 4), QString::fromUtf8("e\xCC\x81\xCC\xA7") + "...");
  // Room for two clusters: the second comes with its mark or not at all.
  const QString two = marks.left(5);
  const int room = m.horizontalAdvance(two) + m.horizontalAdvance(QStringLiteral("...")) + 4;
  EXPECT_EQ(FitText(marks, m, room, 4), two + "...");
}

}  // namespace
}  // namespace dl
