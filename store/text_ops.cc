#include "store/text_ops.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/locale.h"
#include "store/char_table.h"

namespace dl {

namespace {

bool IsDigitChar(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The open collator and the locale it was opened for. A locale whose collator failed to open is
// remembered with a null collator, so the failure is not retried on every comparison.
struct CollatorCache {
  std::string locale;
  UCollator* collator = nullptr;
  // Tells an empty cache from one that remembers a failure; the collator is null in both.
  bool valid = false;
  ~CollatorCache() {
    if (collator) ucol_close(collator);
  }
};

CollatorCache& Cache() {
  static CollatorCache cache;
  return cache;
}

// The cache owns the returned collator and closes it when another locale is asked for, so callers
// must not close it or keep it across calls. Null means the caller has to compare some other way.
UCollator* CollatorFor(const std::string& locale) {
  CollatorCache& cache = Cache();
  if (cache.valid && cache.locale == locale) return cache.collator;
  if (cache.collator) ucol_close(cache.collator);
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open(locale.c_str(), &status);
  if (U_SUCCESS(status)) {
    // Primary strength ignores case, marks, kana type and width; shifted variables up to symbols
    // ignore spaces, punctuation and symbols.
    ucol_setAttribute(c, UCOL_STRENGTH, UCOL_PRIMARY, &status);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    ucol_setMaxVariable(c, UCOL_REORDER_CODE_SYMBOL, &status);
  }
  // Catches a failed open and a failed setting alike, since ICU calls do nothing once status holds
  // an error. A collator with half its settings is closed rather than used.
  if (U_FAILURE(status)) {
    if (c) ucol_close(c);
    c = nullptr;
  }
  cache.locale = locale;
  cache.collator = c;
  cache.valid = true;
  return c;
}

int Sign(int v) {
  return (v > 0) - (v < 0);
}

char16_t Upper(char16_t c) {
  const CharEntry* e = LookupChar(c);
  // An entry whose uppercase is 0 has none, so the character stands for itself, as does one
  // missing from the table.
  return e && e->upper ? e->upper : c;
}

bool IsNonWordChar(char16_t c) {
  const CharEntry* e = LookupChar(c);
  // A character missing from the table counts as part of a word, so a match beside it is not a
  // whole word.
  return e && e->cls == kCharNonWord;
}

// The caller must ensure that start + pattern.size() does not exceed the text. Only the text is
// uppercased here; when ignoring case the pattern must already be, or its lowercase letters would
// never match.
bool MatchesAt(std::u16string_view text, std::u16string_view pattern, size_t start,
               bool ignore_case, bool whole_word) {
  for (size_t k = 0; k < pattern.size(); ++k) {
    const char16_t c = ignore_case ? Upper(text[start + k]) : text[start + k];
    if (c != pattern[k]) return false;
  }
  if (!whole_word) return true;
  const size_t end = start + pattern.size();
  // The text's start and end count as word boundaries, so a neighbour is tested just where one
  // exists.
  if (start > 0 && !IsNonWordChar(text[start - 1])) return false;
  if (end < text.size() && !IsNonWordChar(text[end])) return false;
  return true;
}

}  // namespace

std::u16string FormatNumber(float value, int decimals) {
  const int d = std::clamp(decimals, 0, kMaxDecimals);
  if (std::isnan(value)) return u"nan";
  std::u16string out;
  double v = value;
  // Working on the magnitude makes rounding go away from zero for both signs. NaN is handled
  // earlier because it would fail this comparison.
  if (v < 0) {
    out += u'-';
    v = -v;
  }
  if (std::isinf(v)) return out + u"inf";
  // Adding half a unit and cutting later does the rounding, carries included: 999.96 with 1
  // decimal becomes 1000.01, cut to 1000.0 and written as "1000".
  v += 0.5 / std::pow(10.0, d);
  // The exact decimal expansion of v: a double no smaller than the half unit added above has at
  // most 120 fraction digits, and a float's magnitude at most 39 integer digits.
  char buf[200];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 130);
  const char* digits = buf;
  const char* end = r.ptr;
  const char* point = std::find(digits, end, '.');
  // A lone zero before the point is dropped, so 0.5 with 1 decimal (0.55 after the addition) comes
  // out as ".5".
  if (!(point - digits == 1 && digits[0] == '0')) out.append(digits, point);
  if (d > 0 && point != end) {
    const char* frac = point + 1;
    // d is at most 20 while 130 fraction digits were written, so this stays within the buffer.
    const char* frac_end = frac + d;
    while (frac_end > frac && frac_end[-1] == '0') --frac_end;
    if (frac_end > frac) {
      out += u'.';
      out.append(frac, frac_end);
    }
  }
  return out;
}

// Copies the accepted characters to ASCII and converts them in one go, while i tracks how much was
// consumed. "-12.5kg" collects "-12.5" and leaves 2 characters; "1e5" gives 1 and leaves 2, as
// exponents aren't read.
ParsedNumber ParseNumber(std::u16string_view text) {
  // The number's characters, as ASCII for from_chars (which takes no "+").
  std::string number;
  size_t i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') number += '-';
    ++i;
  }
  for (; i < text.size() && IsDigitChar(text[i]); ++i) number += static_cast<char>(text[i]);
  if (i < text.size() && text[i] == u'.') {
    number += '.';
    for (++i; i < text.size() && IsDigitChar(text[i]); ++i) number += static_cast<char>(text[i]);
  }
  long double value = 0;
  const char* first = number.data();
  const char* last = first + number.size();
  const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::fixed);
  // from_chars leaves value untouched on this error, so the result is chosen from the digits: a
  // non-zero one before the point means too large, otherwise too small, giving zero.
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for long double: infinity when any integer digit is non-zero.
    const char* point = std::find(first, last, '.');
    const bool large =
        std::find_if(first, point, [](char c) { return c >= '1' && c <= '9'; }) != point;
    value = large ? HUGE_VALL : 0;
    if (!number.empty() && number[0] == '-') value = -value;
  } else if (r.ec != std::errc()) {
    // A sign or point without digits is still consumed: "-abc" gives 0 with 3 characters left.
    value = 0;  // no digits
  }
  return {value, text.size() - i};
}

int CompareText(std::u16string_view a, std::u16string_view b) {
  UCollator* collator = CollatorFor(CollationLocale());
  // ICU takes 32-bit signed lengths, so longer texts use the byte comparison too.
  if (collator && a.size() <= INT32_MAX && b.size() <= INT32_MAX) {
    return Sign(ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size())));
  }
  // string::compare promises just the sign of its result, hence the reduction to -1, 0 or 1.
  return Sign(Utf16ToUtf8(a).compare(Utf16ToUtf8(b)));
}

bool FindText(std::u16string_view text, std::u16string_view pattern, bool forward, size_t& pos,
              bool ignore_case, bool whole_word, bool& prepared, std::u16string& pattern_buffer) {
  if (!prepared) {
    std::u16string p(pattern);  // a copy first: pattern may view pattern_buffer
    if (ignore_case)
      for (char16_t& c : p) c = Upper(c);
    pattern_buffer = std::move(p);
    pattern = pattern_buffer;
    prepared = true;
  }
  if (forward) {
    // Without this test the unsigned subtraction below would wrap for a pattern longer than the
    // text.
    if (pattern.size() <= text.size()) {
      const size_t last = text.size() - pattern.size();
      // In "abcab" the last start for "ab" is 3, so a search from 4 is moved back and matches at
      // 3. The start itself is tried, so a caller looking for the next match must advance the
      // position first.
      for (size_t s = std::min(pos, last); s <= last; ++s) {
        if (MatchesAt(text, pattern, s, ignore_case, whole_word)) {
          pos = s;
          return true;
        }
      }
    }
    pos = text.size();
    return false;
  }
  // kBeforeFirst is the largest size_t, so without this exit the min below would turn it into the
  // last start and search the whole text again.
  if (pos == kBeforeFirst) return false;
  if (pattern.size() <= text.size()) {
    const size_t last = text.size() - pattern.size();
    // Testing before decrementing lets s reach 0 and stop there without the unsigned counter
    // wrapping.
    for (size_t s = std::min(pos, last) + 1; s-- > 0;) {
      if (MatchesAt(text, pattern, s, ignore_case, whole_word)) {
        pos = s;
        return true;
      }
    }
  }
  pos = kBeforeFirst;
  return false;
}

std::u16string Utf8ToUtf16(std::string_view bytes, size_t capacity) {
  std::u16string out;
  out.reserve(std::min(bytes.size(), capacity));
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    UChar32 c;
    // Advances i past the sequence read, by at least one byte even when it is ill-formed, so the
    // loop ends.
    U8_NEXT_OR_FFFD(s, i, n, c);
    const size_t units = U16_LENGTH(c);
    // Checked before anything is appended, so a character needing two units is left out whole when
    // one unit of room remains. Conversion stops there, even if a later character would fit.
    if (out.size() + units > capacity) break;
    if (units == 1) {
      out += static_cast<char16_t>(c);
    } else {
      out += U16_LEAD(c);
      out += U16_TRAIL(c);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  // Every UTF-16 code unit comes from at least one byte.
  return Utf8ToUtf16(bytes, bytes.size());
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  const char16_t* s = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    UChar32 c;
    // Joins a valid pair into one code point; an unpaired half comes back as itself, which the
    // next test catches.
    U16_NEXT(s, i, n, c);
    if (U_IS_SURROGATE(c)) {
      out += '?';
      continue;
    }
    uint8_t buf[U8_MAX_LENGTH];
    size_t len = 0;
    U8_APPEND_UNSAFE(buf, len, c);
    out.append(reinterpret_cast<const char*>(buf), len);
  }
  return out;
}

}  // namespace dl
