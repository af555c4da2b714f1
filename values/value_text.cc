/*
 * Converts amounts, percentages and dates between their stored values and text in the user's
 * regional notation. Amounts and percentages are formatted through a string of decimal digits,
 * which is rounded digit by digit and then given separators, sign and symbol. A typed amount is
 * split into tokens, its arrangement is checked, and its value is built in integers; a typed date
 * is split into fields whose order follows the locale. The parsers write their result only when
 * they return kNone, so a rejected entry leaves the caller's value alone. The one piece of shared
 * state is the remembered default date, which stands in for an empty date.
 */
#include "values/value_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "platform/clock.h"
#include "platform/regional_settings.h"

namespace dl {

namespace {

// U+00A0 in UTF-8, written for a shape's blank so that the symbol and the number stay on one line.
constexpr char kNoBreakSpace[] = "\xC2\xA0";

// Accepts ASCII digits only. Bytes of a multi-byte UTF-8 sequence don't match, so it can be
// applied to any byte of the text.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The code point at text[*i], advancing *i past it; an ill-formed sequence is U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t* i) {
  // U8_NEXT works with 32-bit offsets, which is why ParseAmount and ParseDate refuse texts longer
  // than INT32_MAX. *i must lie inside the text; the macro consumes at least one byte, so scanning
  // loops end even on ill-formed input.
  int32_t at = static_cast<int32_t>(*i);
  UChar32 c;
  U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
  *i = static_cast<size_t>(at);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

char32_t FirstCodePoint(std::string_view text) {
  size_t i = 0;
  return text.empty() ? U'\0' : NextCodePoint(text, &i);
}

// Gives one element per code point, so that the date part functions can count positions in
// characters instead of bytes.
std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) out.push_back(NextCodePoint(text, &i));
  return out;
}

// Blanks, including the no-break spaces locales write between groups and beside symbols, and the
// bidirectional marks that carry no meaning in left-to-right text.
bool IsBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x2007 || c == 0x2009 || c == 0x202F ||
         c == 0x200E || c == 0x200F || c == 0x061C;
}

// --- Decimal digit strings ---

// A non-negative decimal number as ASCII digits: whole "." fraction.
struct Decimal {
  // Most significant digit first. It may be empty or carry leading zeros until RoundDecimal strips
  // them.
  std::string whole;
  std::string fraction;
};

// Rounds half away from zero to `digits` fraction digits, padding with zeros.
void RoundDecimal(Decimal& d, size_t digits) {
  // The carry: it starts from the first dropped digit and runs leftward through the fraction into
  // the whole part. 9.995 at two digits drops the 5, turns "99" into "00" and "9" into "0", and
  // gets a 1 in front: 10.00.
  bool up = false;
  if (d.fraction.size() > digits) {
    up = d.fraction[digits] >= '5';
    d.fraction.resize(digits);
  }
  for (size_t i = d.fraction.size(); up && i-- > 0;) {
    up = d.fraction[i] == '9';
    d.fraction[i] = up ? '0' : static_cast<char>(d.fraction[i] + 1);
  }
  for (size_t i = d.whole.size(); up && i-- > 0;) {
    up = d.whole[i] == '9';
    d.whole[i] = up ? '0' : static_cast<char>(d.whole[i] + 1);
  }
  if (up) d.whole.insert(d.whole.begin(), '1');
  d.fraction.resize(digits, '0');
  // A whole part of zeros becomes empty; DecimalText relies on that to decide whether a leading
  // zero is shown.
  const size_t first = d.whole.find_first_not_of('0');
  d.whole.erase(0, first == std::string::npos ? d.whole.size() : first);
}

// Asked after rounding, so that a value which rounds to zero gets no minus sign.
bool IsZero(const Decimal& d) {
  return d.whole.find_first_not_of('0') == std::string::npos &&
         d.fraction.find_first_not_of('0') == std::string::npos;
}

// A rounded Decimal in a locale's notation, without sign.
std::string DecimalText(const Decimal& d, bool leading_zero, Grouping grouping,
                        std::string_view decimal_separator, std::string_view grouping_separator) {
  std::string whole = d.whole;
  // Without fraction digits a zero is written even if the locale omits leading zeros, or the text
  // would be empty.
  if (whole.empty() && (leading_zero || d.fraction.empty())) whole = "0";
  std::string out;
  // Groups are counted from the right: the first size applies once, then the second repeats. With
  // sizes 3 and 2, 1234567 becomes 12,34,567. A second size of 0 repeats the first, and a first
  // size of 0 turns grouping off.
  size_t group = grouping.first;
  size_t in_group = 0;
  for (size_t i = whole.size(); i-- > 0;) {
    // The separator goes in just before a further digit is written, so none ends up in front of
    // the number.
    if (group != 0 && in_group == group) {
      out.insert(0, grouping_separator);
      in_group = 0;
      group = grouping.rest ? grouping.rest : grouping.first;
    }
    out.insert(out.begin(), whole[i]);
    ++in_group;
  }
  if (!d.fraction.empty()) out.append(decimal_separator).append(d.fraction);
  return out;
}

// --- Amounts ---

// cents * 100 truncated toward zero: the amount in the 64-bit fixed-point currency type.
int64_t TenThousandths(double cents) {
  const double v = cents * 100.0;
  // These checks must precede the cast, since converting NaN or an out-of-range double to an
  // integer is undefined. The upper bound is 2^63 because INT64_MAX itself has no exact double.
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Fills a currency pattern: $ stands for the symbol, n for the number, and other characters are
// copied. A blank is dropped when there is no symbol to set apart.
std::string ApplyShape(std::string_view shape, std::string_view symbol, std::string_view number) {
  std::string out;
  for (char c : shape) {
    if (c == '$') {
      out.append(symbol);
    } else if (c == 'n') {
      out.append(number);
    } else if (c == ' ') {
      if (!symbol.empty()) out.append(kNoBreakSpace);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The length of separator `sep` at text[i], or 0. A blank separator matches any blank and a
// typographic apostrophe a plain one, since that is what keyboards type.
size_t SeparatorAt(std::string_view text, size_t i, std::string_view sep) {
  // An empty separator must not match, as a match of length 0 couldn't be told from none.
  if (sep.empty() || i >= text.size()) return 0;
  if (text.substr(i).starts_with(sep)) return sep.size();
  size_t sep_end = 0;
  const char32_t want = NextCodePoint(sep, &sep_end);
  // The looser comparison below covers separators of a single code point; longer ones have to
  // match exactly.
  if (sep_end != sep.size()) return 0;
  size_t end = i;
  const char32_t have = NextCodePoint(text, &end);
  const bool apostrophe = (want == U'\'' || want == 0x2019) && (have == U'\'' || have == 0x2019);
  // The length returned is that of the character in the text, not of the separator: a typed space
  // standing for U+202F counts 1 byte, not 3.
  return (IsBlank(want) && IsBlank(have)) || apostrophe ? end - i : 0;
}

// The separators an amount may use: the locale's money separators, and its plain-number ones
// where they differ and cannot be mistaken for the other kind.
struct AmountSeparators {
  std::vector<std::string> decimal;
  std::vector<std::string> grouping;

  static size_t MatchAny(const std::vector<std::string>& list, std::string_view text, size_t i) {
    for (const std::string& sep : list)
      if (size_t n = SeparatorAt(text, i, sep)) return n;
    return 0;
  }
  size_t Decimal(std::string_view text, size_t i) const { return MatchAny(decimal, text, i); }
  size_t Group(std::string_view text, size_t i) const { return MatchAny(grouping, text, i); }
};

// The order of the four additions sets the priority: a separator is left out if it matches one
// already taken for the other kind. If money uses "." for decimals and "," for groups, a
// plain-number decimal "," is dropped, because "1,234" could then be read two ways.
AmountSeparators SeparatorsFor(const RegionalSettings& s) {
  AmountSeparators seps;
  const auto add = [](std::vector<std::string>& list, const std::string& sep,
                      const std::vector<std::string>& other) {
    if (sep.empty()) return;
    // Compared in both directions, so that equivalent blanks or apostrophes count as a clash
    // whichever side holds which form.
    for (const std::string& o : other)
      if (SeparatorAt(sep, 0, o) == sep.size() || SeparatorAt(o, 0, sep) == o.size()) return;
    list.push_back(sep);
  };
  add(seps.decimal, s.currency_decimal_separator, {});
  add(seps.grouping, s.currency_grouping_separator, seps.decimal);
  add(seps.decimal, s.decimal_separator, seps.grouping);
  add(seps.grouping, s.grouping_separator, seps.decimal);
  return seps;
}

enum class Token : uint8_t { kOpen, kClose, kSign, kSymbol, kNumber };

// The lexical form of a typed amount: its tokens, its digits and whether a sign or parentheses
// made it negative.
struct AmountText {
  std::vector<Token> tokens;
  // A second number would run into the digits of the first here; Tokenize then rejects the text
  // because it counts two number tokens.
  Decimal digits;
  // Meaningful only once Tokenize has returned true; parentheses set it after the arrangement has
  // been checked.
  bool minus = false;
};

// Reads from *i and leaves it at the first character that isn't part of the number. With "," for
// groups and "." for decimals, "1,234.50" gives whole "1234" and fraction "50". Group sizes aren't
// checked, so "12,34" reads as 1234.
bool ScanNumber(std::string_view text, size_t* i, const AmountSeparators& seps, Decimal* d) {
  bool point = false;
  while (*i < text.size()) {
    const char c = text[*i];
    if (IsDigit(c)) {
      (point ? d->fraction : d->whole).push_back(c);
      ++*i;
      continue;
    }
    if (!point) {
      // No digit has to follow, so "5." reads as 5. After the point neither kind of separator is
      // accepted.
      if (const size_t n = seps.Decimal(text, *i)) {
        point = true;
        *i += n;
        continue;
      }
      const size_t n = seps.Group(text, *i);
      // A group separator counts only between digits. Where groups are parted by blanks, this
      // leaves the blank before a trailing symbol to Tokenize.
      if (n && !d->whole.empty() && *i + n < text.size() && IsDigit(text[*i + n])) {
        *i += n;
        continue;
      }
    }
    break;
  }
  return !d->whole.empty() || !d->fraction.empty();
}

// A digit, or a decimal separator and a digit (".5").
bool StartsNumber(std::string_view text, size_t i, const AmountSeparators& seps) {
  if (IsDigit(text[i])) return true;
  const size_t n = seps.Decimal(text, i);
  return n && i + n < text.size() && IsDigit(text[i + n]);
}

// Works in two passes: the first cuts the text into tokens and collects the digits, the second
// checks how the tokens are arranged. Text of blanks alone yields no number token and is refused.
bool Tokenize(std::string_view text, const RegionalSettings& s, AmountText* out) {
  const AmountSeparators seps = SeparatorsFor(s);
  for (size_t i = 0; i < text.size();) {
    size_t next = i;
    const char32_t c = NextCodePoint(text, &next);
    if (IsBlank(c)) {
      i = next;
    } else if (!s.currency_symbol.empty() && text.substr(i).starts_with(s.currency_symbol)) {
      // The symbol is tried before signs and digits, so that a symbol containing such a character
      // is taken as a whole.
      out->tokens.push_back(Token::kSymbol);
      i += s.currency_symbol.size();
    } else if (c == U'(' || c == U')') {
      out->tokens.push_back(c == U'(' ? Token::kOpen : Token::kClose);
      i = next;
    } else if (c == U'+' || c == U'-' || c == 0x2212) {
      out->tokens.push_back(Token::kSign);
      // The last sign wins here, but a text with two signs is refused below. 0x2212 is the
      // typographic minus.
      out->minus = c != U'+';
      i = next;
    } else if (StartsNumber(text, i, seps)) {
      if (!ScanNumber(text, &i, seps, &out->digits)) return false;
      out->tokens.push_back(Token::kNumber);
    } else {
      return false;
    }
  }
  // One number; around it at most one symbol and one sign in any order, or parentheses around
  // everything in place of the sign.
  std::vector<Token>& t = out->tokens;
  const bool parens = t.size() >= 2 && t.front() == Token::kOpen && t.back() == Token::kClose;
  int numbers = 0, signs = 0, symbols = 0;
  for (size_t k = parens ? 1 : 0; k < t.size() - (parens ? 1 : 0); ++k) {
    // Only one outer pair is allowed: "(5)" passes, while "((5))" and "(5" fail here.
    if (t[k] == Token::kOpen || t[k] == Token::kClose) return false;
    numbers += t[k] == Token::kNumber;
    signs += t[k] == Token::kSign;
    symbols += t[k] == Token::kSymbol;
  }
  if (numbers != 1 || signs > 1 || symbols > 1 || (parens && signs)) return false;
  if (parens) out->minus = true;
  return true;
}

// --- Dates ---

std::string Padded(int value, size_t width) {
  // Expects a value that isn't negative; a text already longer than the width is left whole.
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Part selection works on a single code point. For a separator such as ". " that is the dot, and
// the blank then belongs to the following part.
char32_t DateSeparatorChar(const RegionalSettings& s) {
  return s.date_separator.empty() ? U'/' : FirstCodePoint(s.date_separator);
}

// The locale's separator without blanks, then the ones every locale accepts.
std::vector<std::string> DateSeparators(const RegionalSettings& s) {
  std::vector<std::string> seps;
  std::string own;
  for (size_t i = 0; i < s.date_separator.size();) {
    const size_t at = i;
    // Blanks can be dropped because DateFields skips them on both sides of a separator: ". " is
    // matched as ".".
    if (!IsBlank(NextCodePoint(s.date_separator, &i))) own.append(s.date_separator, at, i - at);
  }
  if (!own.empty()) seps.push_back(own);
  for (const char* common : {"/", "-", "."})
    if (own != common) seps.push_back(common);
  return seps;
}

size_t SkipBlanks(std::string_view text, size_t i) {
  while (i < text.size()) {
    size_t next = i;
    if (!IsBlank(NextCodePoint(text, &next))) break;
    i = next;
  }
  return i;
}

// Splits a date text into its one to four digit fields.
bool DateFields(std::string_view text, const RegionalSettings& s, std::vector<std::string>* out) {
  // *out must start empty, since its size serves as the field count. Each separator is looked up
  // on its own, so "3/4-2024" is accepted too.
  const std::vector<std::string> seps = DateSeparators(s);
  size_t i = SkipBlanks(text, 0);
  while (i < text.size()) {
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // Refuses a missing field, one of more than four digits, and a fourth field.
    if (i == start || i - start > 4 || out->size() == 3) return false;
    out->emplace_back(text.substr(start, i - start));
    i = SkipBlanks(text, i);
    if (i == text.size()) break;
    const auto sep = std::find_if(seps.begin(), seps.end(), [&](const std::string& sep) {
      return text.substr(i).starts_with(sep);
    });
    if (sep == seps.end()) return false;
    i = SkipBlanks(text, i + sep->size());  // a separator may also end the text
  }
  return out->size() >= 2;
}

// DateFields lets through at most four digits, so the int can't overflow.
int FieldValue(const std::string& field) {
  int value = 0;
  for (char c : field) value = value * 10 + (c - '0');
  return value;
}

// A year of one or two digits lies in the hundred years from 80 years before this year.
int FullYear(const std::string& field) {
  const int value = FieldValue(field);
  // Three or four digits are taken literally, so "0024" is the year 24, which IsCalendarDate then
  // refuses.
  if (field.size() > 2) return value;
  const int base = LocalToday().year - 80;
  // The remainder of a negative number is negative in C++, hence the second step. In 2024 the base
  // is 1944: "44" gives 1944 and "43" gives 2043.
  return base + ((value - base) % 100 + 100) % 100;
}

// Process-wide; zero means that nothing is remembered and today's date applies.
std::atomic<PackedDate> g_default_date{PackedDate{}};

}  // namespace

// Rounds half away from zero after cutting to hundredths of a cent: 12.5 becomes 1250 units and
// then 13, while 12.49999 becomes 1249 units and then 12.
int64_t RoundedCents(double cents) {
  const int64_t units = TenThousandths(cents);
  // Negated as unsigned, because the magnitude of INT64_MIN doesn't fit a signed 64-bit integer.
  const uint64_t magnitude =
      units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  const int64_t whole = static_cast<int64_t>((magnitude + 50) / 100);
  return units < 0 ? -whole : whole;
}

std::string FormatAmount(double cents) {
  const RegionalSettings s = CurrentRegionalSettings();
  const int64_t units = TenThousandths(cents);
  const uint64_t magnitude =
      units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  // One currency unit is 10000 units here. 123456 cents are 12345600 units, giving whole "1234"
  // and fraction "5600", which two digits cut to "56". The padding keeps 40 units as "0040".
  Decimal d{std::to_string(magnitude / 10000), Padded(static_cast<int>(magnitude % 10000), 4)};
  RoundDecimal(d, static_cast<size_t>(std::clamp(s.currency_digits, 0, 9)));
  const std::string number =
      DecimalText(d, s.leading_zero, s.currency_grouping, s.currency_decimal_separator,
                  s.currency_grouping_separator);
  std::string_view shape;
  // The sign is decided after rounding: -0.4 cents at two digits is zero and takes the positive
  // shape.
  if (units < 0 && !IsZero(d)) {
    const int p = s.negative_currency_pattern;
    // A pattern number outside the table falls back to a fixed entry instead of reading past the
    // end.
    shape = kNegativeCurrencyShapes[p >= 0 && p < std::ssize(kNegativeCurrencyShapes) ? p : 1];
  } else {
    const int p = s.positive_currency_pattern;
    shape = kPositiveCurrencyShapes[p >= 0 && p < std::ssize(kPositiveCurrencyShapes) ? p : 0];
  }
  return ApplyShape(shape, s.currency_symbol, number);
}

EntryError ParseAmount(std::string_view text, int required_sign, double* cents) {
  // An empty entry counts as zero, whichever sign is required; an entry of blanks alone is refused
  // by Tokenize.
  if (text.empty()) {
    *cents = 0;
    return EntryError::kNone;
  }
  AmountText amount;
  if (text.size() > INT32_MAX || !Tokenize(text, CurrentRegionalSettings(), &amount))
    return EntryError::kBadAmount;
  // In ten-thousandths, the currency type's unit: at most 15 integer digits, and the magnitude
  // within the signed 64-bit range.
  const Decimal& d = amount.digits;
  // Leading zeros mustn't count toward the digit limit. If there are only zeros, the search
  // returns npos and the minimum yields an empty view.
  const std::string_view whole =
      std::string_view(d.whole).substr(std::min(d.whole.size(), d.whole.find_first_not_of('0')));
  // Fifteen digits plus the four decimals added below make at most 19, which fits uint64_t without
  // overflow.
  if (whole.size() > 15) return EntryError::kBadAmount;
  uint64_t magnitude = 0;
  for (char c : whole) magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
  // Scales to four decimals, filling with zeros: "1.5" becomes 15000. Later decimals are ignored
  // here and caught by below_cent.
  for (size_t k = 0; k < 4; ++k)
    magnitude =
        magnitude * 10 + (k < d.fraction.size() ? static_cast<uint64_t>(d.fraction[k] - '0') : 0);
  // The negative side of the 64-bit range reaches one unit further than the positive side.
  const uint64_t limit = amount.minus ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (magnitude > limit) return EntryError::kBadAmount;
  // Any non-zero digit after the cents is a fraction of a cent, also beyond the fourth decimal.
  const bool below_cent =
      d.fraction.size() > 2 && d.fraction.find_first_not_of('0', 2) != std::string::npos;
  if (below_cent) return EntryError::kFractionalCents;
  // Exact, since entries with a fraction of a cent have been refused above.
  const uint64_t whole_cents = magnitude / 100;
  if (whole_cents > static_cast<uint64_t>(kMaxAmountCents)) return EntryError::kAmountOutOfRange;
  // Zero satisfies either required sign, so "0" and "-0" both pass.
  if (whole_cents != 0 && required_sign > 0 && amount.minus) return EntryError::kPositiveRequired;
  if (whole_cents != 0 && required_sign < 0 && !amount.minus) return EntryError::kNegativeRequired;
  // The range check above keeps the count within what a double holds exactly. A typed "-0" is
  // stored as plain zero, not as negative zero.
  const double value = static_cast<double>(whole_cents);
  *cents = amount.minus && whole_cents != 0 ? -value : value;
  return EntryError::kNone;
}

// 0.125 becomes 12.5 and, with two number digits and a decimal point, "12.50%". Rounding is done
// on the digits, as for amounts, and there is no grouping.
std::string FormatPercent(double fraction) {
  const RegionalSettings s = CurrentRegionalSettings();
  const double value = fraction * 100;
  // "%.15f" without the C library's locale: at most 309 integer digits.
  char buffer[400];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 15);
  // Infinity and NaN have no digits to split, so they give a bare percent sign.
  if (r.ec != std::errc() || !std::isfinite(value)) return "%";
  std::string_view number(buffer, static_cast<size_t>(r.ptr - buffer));
  const bool minus = number.front() == '-';
  if (minus) number.remove_prefix(1);
  const size_t point = number.find('.');
  Decimal d{std::string(number.substr(0, point)), point == std::string_view::npos
                                                      ? std::string()
                                                      : std::string(number.substr(point + 1))};
  RoundDecimal(d, static_cast<size_t>(std::clamp(s.number_digits, 0, 9)));
  // As with amounts, a value that rounds to zero loses its minus.
  std::string text = minus && !IsZero(d) ? "-" : "";
  text += DecimalText(d, s.leading_zero, Grouping{0, 0}, s.decimal_separator, "");
  return text + "%";
}

// Accepts 0 to 100 with an optional percent sign and stores the fraction, so "12.5%" gives 0.125.
// A point is accepted in every locale, because the locale's own separator is turned into one
// first.
EntryError ParsePercent(std::string_view text, double* fraction) {
  const RegionalSettings s = CurrentRegionalSettings();
  std::string copy(text);
  const std::string& sep = s.decimal_separator;
  if (!sep.empty() && sep != ".") {
    // A separator at the very start is left alone, so ",5" is no number.
    const size_t at = copy.find(sep);
    if (at != std::string::npos && at != 0) {
      copy.replace(at, sep.size(), ".");
      // Only one decimal separator may occur; a second one makes the entry invalid.
      if (copy.find(sep, at + 1) != std::string::npos) return EntryError::kBadPercent;
    }
  }
  // As strtod in the classic locale: leading white space, one sign, then a decimal or exponent
  // number, infinity or NaN.
  const char* p = copy.data();
  const char* end = p + copy.size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool minus = false;
  if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
  // from_chars reads a minus itself, so without this check "--5" would be negated twice and pass
  // as 5.
  if (p < end && (*p == '+' || *p == '-')) return EntryError::kBadPercent;
  double value = 0;
  const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec != std::errc()) return EntryError::kBadPercent;
  if (minus) value = -value;
  p = r.ptr;
  while (p < end && *p == ' ') ++p;
  if (p < end && *p == '%') ++p;
  while (p < end && *p == ' ') ++p;
  // Written as a negated range test because NaN fails every comparison and is thus refused, as
  // infinity is. Anything left after the percent sign is refused as well.
  if (p != end || !(value >= 0 && value <= 100)) return EntryError::kBadPercent;
  *fraction = value * 0.01;
  return EntryError::kNone;
}

std::string FormatDate(PackedDate date) {
  // An empty date is shown as the default date, not as blank text.
  if (!date) date = DefaultDate();
  const int year = static_cast<int>(DateYear(date));
  const int month = static_cast<int>(DateMonth(date));
  const int day = static_cast<int>(DateDay(date));
  // Stored bits may spell a day that doesn't exist; such a date gives empty text.
  if (!IsCalendarDate(year, month, day)) return "";
  const RegionalSettings s = CurrentRegionalSettings();
  const std::string d = Padded(day, s.day_leading_zero ? 2 : 1);
  const std::string m = Padded(month, s.month_leading_zero ? 2 : 1);
  const std::string y = Padded(year, 4);
  const std::string& sep = s.date_separator;
  switch (s.date_order) {
    case DateOrder::kDayMonthYear:
      return d + sep + m + sep + y;
    case DateOrder::kYearMonthDay:
      return y + sep + m + sep + d;
    case DateOrder::kMonthDayYear:
      break;
  }
  return m + sep + d + sep + y;
}

EntryError ParseDate(std::string_view text, PackedDate* date) {
  const RegionalSettings s = CurrentRegionalSettings();
  std::vector<std::string> f;
  if (text.size() > INT32_MAX || !DateFields(text, s, &f)) return EntryError::kBadDate;
  int year, month, day;
  if (f.size() == 2) {
    // With two fields the year is this year. The month comes first unless the locale puts the day
    // first, also where the year normally leads.
    year = LocalToday().year;
    const bool day_first = s.date_order == DateOrder::kDayMonthYear;
    day = FieldValue(f[day_first ? 0 : 1]);
    month = FieldValue(f[day_first ? 1 : 0]);
  } else if (f[0].size() >= 3 || s.date_order == DateOrder::kYearMonthDay) {
    // A first field of three or four digits is taken as the year in any locale, so "2024-3-5" is 5
    // March everywhere.
    year = FullYear(f[0]);
    month = FieldValue(f[1]);
    day = FieldValue(f[2]);
  } else {
    const bool day_first = s.date_order == DateOrder::kDayMonthYear;
    day = FieldValue(f[day_first ? 0 : 1]);
    month = FieldValue(f[day_first ? 1 : 0]);
    year = FullYear(f[2]);
  }
  // Also catches days the month lacks, such as 31 April or 29 February outside a leap year.
  if (!IsCalendarDate(year, month, day)) return EntryError::kBadDate;
  // Bits 0-10 of the old *date are carried over into the new one, so *date is an input as well and
  // must hold a valid object.
  const PackedDate typed = PackDate(static_cast<uint32_t>(year), static_cast<uint32_t>(month),
                                    static_cast<uint32_t>(day));
  *date = PackedDate{(date->value() & 0x7FF) | typed.value()};
  return EntryError::kNone;
}

PackedDate TodayDate() {
  const CivilDate today = LocalToday();
  return PackDate(static_cast<uint32_t>(today.year), static_cast<uint32_t>(today.month),
                  static_cast<uint32_t>(today.day));
}

PackedDate DefaultDate() {
  // Loaded once, so that the test and the returned value agree even if another thread stores a
  // date in between.
  const PackedDate remembered = g_default_date.load();
  return remembered ? remembered : TodayDate();
}

// Storing an empty date makes DefaultDate return today again.
void SetDefaultDate(PackedDate date) {
  g_default_date.store(date);
}

// Finds the part after the caret (direction above 0) or before it, wrapping at the ends; positions
// count code points. In "12/31/2024", forward from 0 selects 3 to 5, forward from 6 wraps to 0 to
// 2, and backward from 0 wraps to 6 to 10.
DateSelection NextDatePart(std::string_view text, int selection_start, int direction) {
  const char32_t sep = DateSeparatorChar(CurrentRegionalSettings());
  std::u32string t = CodePoints(text);
  // Leaves room for the appended blank, so that n can't overflow.
  const int length = static_cast<int>(std::min<size_t>(t.size(), INT_MAX - 2));
  t.resize(static_cast<size_t>(length));
  t.push_back(U' ');  // scanned with one blank appended
  const int n = length + 1;
  // A caret at the very end indexes the appended blank, which keeps the first read inside the
  // string.
  int i = std::clamp(selection_start, 0, length);
  DateSelection sel;
  if (direction > 0) {
    while (i != n && t[static_cast<size_t>(i)] != sep) ++i;
    // No separator to the right means the caret was in the last part, so the first one is next. A
    // text without separators is selected whole.
    sel.start = i == n ? 0 : i + 1;
    i = sel.start;
    while (i != n && t[static_cast<size_t>(i)] != sep) ++i;
    sel.end = i;
  } else {
    while (i != -1 && t[static_cast<size_t>(i)] != sep) --i;
    if (i == -1) {
      sel.end = n;
      i = n - 1;  // wrapped to the appended blank
    } else {
      sel.end = i;
      --i;
    }
    while (i != -1 && t[static_cast<size_t>(i)] != sep) --i;
    sel.start = i + 1;
  }
  // The edit control keeps a selection inside its text.
  sel.start = std::min(sel.start, length);
  // A scan that ran to the end has counted the appended blank, which isn't in the control's text.
  sel.end = std::min(sel.end, length);
  return sel;
}

DateSelection FirstDatePart(std::string_view text) {
  const char32_t sep = DateSeparatorChar(CurrentRegionalSettings());
  const std::u32string t = CodePoints(text);
  // find returns npos when there is no separator; the minimum then selects the whole text.
  const size_t end = std::min(t.find(sep), t.size());
  return DateSelection{0, static_cast<int>(std::min<size_t>(end, INT_MAX))};
}

bool DateSeparatorSelectsNextPart(std::string_view text, char32_t typed) {
  const char32_t sep = DateSeparatorChar(CurrentRegionalSettings());
  if (typed != sep) return false;
  const std::u32string t = CodePoints(text);
  // Two separators mean that all three parts are already delimited. For "3/4" the result is false,
  // as a second separator is still due.
  return std::count(t.begin(), t.end(), sep) >= 2;
}

}  // namespace dl
