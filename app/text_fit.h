// Fitting cell text into a list column. The lists shorten a text that does not fit with "..."
// (three full stops, not the ellipsis character) and never cut a character in two: text is
// removed in whole grapheme clusters, so a surrogate pair or a letter with its combining marks
// stays whole or goes whole.
#ifndef DIVVYLOOM_APP_TEXT_FIT_H_
#define DIVVYLOOM_APP_TEXT_FIT_H_

#include <QFontMetrics>
#include <QString>

namespace dl {

// The mark that ends the text of a value the program filled in (shown in the default style).
inline constexpr QChar kDefaultStyleMark = QChar(1);

// `text` as it fits in `width` pixels with `allowance` pixels to spare: unchanged when its width
// plus the allowance is at most `width` (or it is empty); otherwise the longest beginning whose
// width plus the allowance plus the width of "..." fits, but at least the first grapheme cluster,
// followed by "...". Widths are measured with `metrics`.
QString FitText(const QString& text, const QFontMetrics& metrics, int width, int allowance);

}  // namespace dl

#endif  // DIVVYLOOM_APP_TEXT_FIT_H_
