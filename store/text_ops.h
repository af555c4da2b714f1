// Text algorithms over UTF-16 strings, free of any store type: number formatting and parsing,
// collation, pattern search and the conversions to and from the 8-bit text (UTF-8). Positions are
// counted in UTF-16 code units.
#ifndef DIVVYLOOM_STORE_TEXT_OPS_H_
#define DIVVYLOOM_STORE_TEXT_OPS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/locale.h"  // SetCollationLocale: the locale CompareText follows

namespace dl {

// FormatNumber treats a larger count of decimals as this many.
inline constexpr int kMaxDecimals = 20;

// value with `decimals` fraction digits: a "-" for negative values, then the magnitude plus half a
// unit of the last place, truncated; no integer digits when it is below 1; trailing fraction
// zeros are dropped, and the "." with them when none is left (0.5, 1 -> ".5"; 3, 2 -> "3";
// 0, 2 -> ""). A negative count means 0. Infinities and NaN give "inf", "-inf" and "nan".
std::u16string FormatNumber(float value, int decimals);

struct ParsedNumber {
  long double value;
  size_t rest;  // characters after the number
};

// An optional "+" or "-", digits, and after a "." fraction digits; the first other character ends
// the number. Text without digits gives 0.
ParsedNumber ParseNumber(std::u16string_view text);

// -1, 0 or 1 by the collation of the user's locale, ignoring case, marks, symbols, punctuation,
// kana type and width. Without a collator, the UTF-8 forms are compared byte by byte.
int CompareText(std::u16string_view a, std::u16string_view b);

// The position one character before the first character of a text.
inline constexpr size_t kBeforeFirst = static_cast<size_t>(-1);

// Searches text for pattern from pos, forward or backward, and reports whether it was found.
// Found: pos is the match's start. Not found: pos is text.size() going forward and kBeforeFirst
// going backward; a backward search from kBeforeFirst finds nothing and leaves pos as it is.
// A start past the last possible start is moved back to it.
//
// Unless `prepared`, the pattern is prepared first: copied into pattern_buffer with every
// character that has an uppercase form replaced by it when ignoring case (unchanged otherwise),
// prepared is set, and pattern_buffer is searched; the caller keeps it as the pattern from then
// on. With `prepared` set, pattern is searched as given and pattern_buffer is not touched.
// Ignoring case maps each text character to its uppercase form. A whole word match needs both
// neighbours, where present, to be non-word characters of the character table.
bool FindText(std::u16string_view text, std::u16string_view pattern, bool forward, size_t& pos,
              bool ignore_case, bool whole_word, bool& prepared, std::u16string& pattern_buffer);

// UTF-8 to UTF-16, at most `capacity` code units (a surrogate pair is never split); each
// ill-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view bytes, size_t capacity);
// The same for the whole text.
std::u16string Utf8ToUtf16(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes "?".
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_TEXT_OPS_H_
