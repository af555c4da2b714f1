// FormatAmount and ParseAmount: the order of ParseAmount's checks, the forms the locales write and
// accept, rounding to the currency digits and every currency pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "settings_scope.h"
#include "values/value_text.h"

namespace dl {
namespace {

using E = EntryError;

// One row of a parse table, filled by position. On rows that expect an error the last column is
// ignored, because ExpectParses then looks for its own marker value instead.
struct ParseCase {
  const char* text;
  // 0 accepts both signs, 1 rejects amounts below zero and -1 rejects amounts above zero.
  int required_sign;
  EntryError code;
  double cents;  // on kNone
};

// Sets no locale itself, so the caller must hold a SettingsScope while it runs. The trace prints
// the text in quotes, which keeps blank and empty rows readable in a failure.
void ExpectParses(const ParseCase& c) {
  SCOPED_TRACE(std::string("\"") + c.text + "\" sign " + std::to_string(c.required_sign));
  // No row expects 777 cents. A failed parse must therefore leave it in place, and a successful
  // parse that forgets to write its result is caught too.
  double cents = 777;
  EXPECT_EQ(ParseAmount(c.text, c.required_sign, &cents), c.code);
  EXPECT_EQ(cents, c.code == E::kNone ? c.cents : 777);
  // -0.0 equals 0.0, so the comparison above cannot tell them apart and the sign bit has to be
  // tested separately. The "-0" row depends on this.
  if (cents == 0) {
    EXPECT_FALSE(std::signbit(cents));  // never -0
  }
}

TEST(ParseAmountTest, ChecksRunInTheirOrder) {
  SettingsScope us{RegionalSettings{}};
  // Where a row breaks two rules, the code it expects fixes which check comes first. "12.3400" is
  // 123400 ten-thousandths, exactly 1234 cents, while "12.345" leaves half a cent and is refused,
  // not rounded. 922337203685477.58 still fits the 64-bit count and fails on range, but .5808 is
  // one unit past its positive end and counts as bad text. Leading zeros do not add to the size,
  // and empty text is zero even when a sign is required.
  const ParseCase kCases[] = {
      {"", 0, E::kNone, 0},
      {"", 1, E::kNone, 0},
      {"abc", 0, E::kBadAmount, 0},
      {"12.34", 0, E::kNone, 1234},
      {"$12.345", 0, E::kFractionalCents, 0},
      {"12.3400", 0, E::kNone, 1234},
      {"12.340001", 0, E::kFractionalCents, 0},
      // The range is +-(2^53 - 1) cents.
      {"90071992547409.91", 0, E::kNone, 9007199254740991},
      {"90071992547409.92", 0, E::kAmountOutOfRange, 0},
      {"-90071992547409.91", 0, E::kNone, -9007199254740991},
      {"-90071992547409.92", 0, E::kAmountOutOfRange, 0},
      // The 64-bit ten-thousandths end at +922337203685477.5807 and -922337203685477.5808.
      {"922337203685477.58", 0, E::kAmountOutOfRange, 0},
      {"922337203685477.5808", 0, E::kBadAmount, 0},
      {"-922337203685477.58", 0, E::kAmountOutOfRange, 0},
      {"-922337203685477.5809", 0, E::kBadAmount, 0},
      {"1000000000000000", 0, E::kBadAmount, 0},
      {"0000000000000000000012", 0, E::kNone, 1200},
      // Overflow before fraction, fraction before range, range before sign.
      {"922337203685477.5808", 1, E::kBadAmount, 0},
      {"90071992547409.925", 0, E::kFractionalCents, 0},
      {"12.345", -1, E::kFractionalCents, 0},
      {"-90071992547409.92", 1, E::kAmountOutOfRange, 0},
      // The sign; zero passes either way.
      {"-5", 1, E::kPositiveRequired, 0},
      {"0", 1, E::kNone, 0},
      {"-0", 1, E::kNone, 0},
      {"5", -1, E::kNegativeRequired, 0},
      {"0", -1, E::kNone, 0},
      {"-5", -1, E::kNone, -500},
      {"5", 1, E::kNone, 500},
  };
  for (const ParseCase& c : kCases) ExpectParses(c);
}

TEST(ParseAmountTest, SignsSymbolsAndSeparatorsOfUsText) {
  SettingsScope us{RegionalSettings{}};
  const ParseCase kCases[] = {
      {"$1,234.56", 0, E::kNone, 123456}, {" $ 12.34 ", 0, E::kNone, 1234},
      {"12.34$", 0, E::kNone, 1234},      {".5", 0, E::kNone, 50},
      {"5.", 0, E::kNone, 500},           {"+12", 0, E::kNone, 1200},
      {"-$12.34", 0, E::kNone, -1234},    {"$-12.34", 0, E::kNone, -1234},
      {"12.34-", 0, E::kNone, -1234},     {"$12.34-", 0, E::kNone, -1234},
      {"($12.34)", 0, E::kNone, -1234},   {"( 12.34 $ )", 0, E::kNone, -1234},
      {"\u221212", 0, E::kNone, -1200},   {"   ", 0, E::kBadAmount, 0},
      {"$", 0, E::kBadAmount, 0},         {"-", 0, E::kBadAmount, 0},
      {".", 0, E::kBadAmount, 0},         {",5", 0, E::kBadAmount, 0},
      {"1,", 0, E::kBadAmount, 0},        {"1.2.3", 0, E::kBadAmount, 0},
      {"12 34", 0, E::kBadAmount, 0},     {"--5", 0, E::kBadAmount, 0},
      {"-5-", 0, E::kBadAmount, 0},       {"(-5)", 0, E::kBadAmount, 0},
      {"($5", 0, E::kBadAmount, 0},       {"$(5)", 0, E::kBadAmount, 0},
      {"$5$", 0, E::kBadAmount, 0},       {"5 \u20AC", 0, E::kBadAmount, 0},
      {"1e3", 0, E::kBadAmount, 0},
  };
  for (const ParseCase& c : kCases) ExpectParses(c);
}

TEST(ParseAmountTest, WhatOtherLocalesWrite) {
  struct Case {
    const char* locale;
    ParseCase parse;
  };
  // Results are in hundredths whatever the currency's digits, so 1235 yen gives 123500. Group
  // sizes are not enforced: German "12.34" drops the point and becomes 1234 euros, or 123400
  // cents. A symbol may stand on the side the locale does not use, as in the French row with the
  // euro sign in front, but another currency's symbol is refused.
  const Case kCases[] = {
      {"de_DE", {"1.234,56 \u20AC", 0, E::kNone, 123456}},
      {"de_DE", {"1234,56", 0, E::kNone, 123456}},
      {"de_DE", {"-12,50\u20AC", 0, E::kNone, -1250}},
      {"de_DE", {"12,345", 0, E::kFractionalCents, 0}},
      {"de_DE", {"12.34", 0, E::kNone, 123400}},            // "." groups in German
      {"fr_FR", {"1 234,56 \u20AC", 0, E::kNone, 123456}},  // a plain space groups too
      {"fr_FR", {"1\u202F234,56\u00A0\u20AC", 0, E::kNone, 123456}},
      {"fr_FR", {"\u20AC1234", 0, E::kNone, 123400}},
      {"en_GB", {"\u00A312.34", 0, E::kNone, 1234}},
      {"en_GB", {"$12.34", 0, E::kBadAmount, 0}},
      {"ja_JP", {"\uFFE51,235", 0, E::kNone, 123500}},
      {"ja_JP", {"1235", 0, E::kNone, 123500}},
      {"en_IN", {"\u20B912,34,567.89", 0, E::kNone, 123456789}},
      {"de_CH", {"CHF 1'234.50", 0, E::kNone, 123450}},  // a plain apostrophe groups too
      {"nl_NL", {"\u20AC -12,50", 0, E::kNone, -1250}},
      {"fr_CH", {"12,50 CHF", 0, E::kNone, 1250}},  // the plain-number decimal separator
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    // Built inside the loop so that each row is parsed under its own locale.
    SettingsScope locale(c.locale);
    ExpectParses(c.parse);
  }
}

TEST(FormatAmountTest, LocalesWriteTheirOwnForms) {
  struct Case {
    const char* locale;
    const char* positive;  // 1234567.89
    const char* negative;
    const char* zero;
  };
  // The yen row has no decimals, so 1234567.89 rounds up to 1,234,568. Indian grouping takes three
  // digits first and then twos, and the Dutch form puts the minus after the symbol.
  const Case kCases[] = {
      {"en_US", "$1,234,567.89", "-$1,234,567.89", "$0.00"},
      {"de_DE", "1.234.567,89\u00A0\u20AC", "-1.234.567,89\u00A0\u20AC", "0,00\u00A0\u20AC"},
      {"fr_FR", "1\u202F234\u202F567,89\u00A0\u20AC", "-1\u202F234\u202F567,89\u00A0\u20AC",
       "0,00\u00A0\u20AC"},
      {"en_GB", "\u00A31,234,567.89", "-\u00A31,234,567.89", "\u00A30.00"},
      {"ja_JP", "\uFFE51,234,568", "-\uFFE51,234,568", "\uFFE50"},
      {"en_IN", "\u20B912,34,567.89", "-\u20B912,34,567.89", "\u20B90.00"},
      {"nl_NL", "\u20AC\u00A01.234.567,89", "\u20AC\u00A0-1.234.567,89", "\u20AC\u00A00,00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    SettingsScope locale(c.locale);
    EXPECT_EQ(FormatAmount(123456789), c.positive);
    EXPECT_EQ(FormatAmount(-123456789), c.negative);
    EXPECT_EQ(FormatAmount(0), c.zero);
    // What is shown reads back as the shown amount.
    for (double cents : {123456789.0, -123456789.0, 0.0, 100.0, -7.0}) {
      double back = 0;
      // ASSERT rather than EXPECT, since after a failed parse the comparison of the amount below
      // would mean nothing. It ends the whole test, including the locales still to come.
      ASSERT_EQ(ParseAmount(FormatAmount(cents), 0, &back), E::kNone) << FormatAmount(cents);
      // Without currency digits the text has already lost the hundredths, so the expectation is
      // rounded in the same way: 123456789 cents becomes 1234568 yen, or 123456800. For -7 cents
      // this yields -0.0, which still compares equal to the zero read back.
      const double shown =
          LocaleSettings(c.locale).currency_digits == 0 ? std::round(cents / 100) * 100 : cents;
      EXPECT_EQ(back, shown) << FormatAmount(cents);
    }
  }
}

TEST(FormatAmountTest, RoundsHalfAwayFromZeroToTheCurrencyDigits) {
  RegionalSettings s;
  struct Case {
    int digits;
    double cents;
    const char* text;
  };
  // 1234.5678 cents is 12.345678 dollars. The six-digit row expects 12.345600, so places after the
  // fourth are dropped before the text is rounded to the currency digits: 12.3456 gives 12.346
  // with three digits and 12.35 with two. Halves move away from zero, as 12.50 becomes 13 with no
  // digits.
  const Case kCases[] = {
      {2, 1234.5678, "$12.35"},
      {2, -1234.5678, "-$12.35"},
      {2, 1234.4999, "$12.34"},
      {2, 99999.5, "$1,000.00"},  // the carry runs into the integer part
      {2, -0.4, "$0.00"},         // rounds to zero: no sign
      {2, 9007199254740991, "$90,071,992,547,409.91"},
      {0, 1250, "$13"},
      {0, 1249, "$12"},
      {3, 1234.5678, "$12.346"},
      {6, 1234.5678, "$12.345600"},  // the currency type holds ten-thousandths
      // Beyond the 64-bit ten-thousandths the value saturates; NaN shows as zero.
      {2, 1e300, "$922,337,203,685,477.58"},
      {2, -std::numeric_limits<double>::infinity(), "-$922,337,203,685,477.58"},
      {2, std::numeric_limits<double>::quiet_NaN(), "$0.00"},
  };
  for (const Case& c : kCases) {
    // Set before the scope is built, so that the scope receives the row's digit count.
    s.currency_digits = c.digits;
    SettingsScope scope(s);
    EXPECT_EQ(FormatAmount(c.cents), c.text) << c.cents << " with " << c.digits;
  }
}

TEST(RoundedCentsTest, WholeCentsAsTheTextShowsThem) {
  const struct {
    double cents;
    // An integer because the saturated result, 92233720368547758, lies beyond 2^53 and has no
    // exact double.
    int64_t rounded;
  } kCases[] = {
      {1234.5678, 1235},
      {-1234.5678, -1235},
      {1234.4999, 1234},
      {0.5, 1},
      {-0.5, -1},
      {-1.3e-08, 0},  // floating-point noise of a settled balance
      {9007199254740991, 9007199254740991},
      {1e300, 92233720368547758},  // saturates with the ten-thousandths
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(RoundedCents(c.cents), c.rounded) << c.cents;
}

TEST(FormatAmountTest, GroupingAndLeadingZero) {
  RegionalSettings s;
  const struct {
    // The first number is the size of the group next to the decimal separator, the second the size
    // of the groups further left. {3, 2} turns 123456789.01 into 12,34,56,789.01, {4, 4} turns
    // 1234567.89 into 123,4567.89, and {0, 0} writes no separators.
    Grouping grouping;
    bool leading_zero;
    double cents;
    const char* text;
  } kCases[] = {
      {{0, 0}, true, 123456789, "$1234567.89"},  {{3, 2}, true, 12345678901, "$12,34,56,789.01"},
      {{4, 4}, true, 123456789, "$123,4567.89"}, {{3, 3}, false, 50, "$.50"},
      {{3, 3}, true, 100000, "$1,000.00"},
  };
  for (const auto& c : kCases) {
    // Both fields are assigned on each pass, so no row inherits a value from the one before.
    s.currency_grouping = c.grouping;
    s.leading_zero = c.leading_zero;
    SettingsScope scope(s);
    EXPECT_EQ(FormatAmount(c.cents), c.text);
  }
}

TEST(FormatAmountTest, EveryCurrencyPatternReadsBack) {
  RegionalSettings s;
  // Runs 4 positive by 16 negative patterns with both signs, 128 round trips. The text itself is
  // not compared here; a pattern whose minus or parentheses were not understood would fail the
  // parse or come back as +1234.
  for (int p = 0; p < 4; ++p) {
    for (int n = 0; n < 16; ++n) {
      s.positive_currency_pattern = p;
      s.negative_currency_pattern = n;
      SettingsScope scope(s);
      for (double cents : {1234.0, -1234.0}) {
        double back = 0;
        EXPECT_EQ(ParseAmount(FormatAmount(cents), 0, &back), E::kNone) << FormatAmount(cents);
        EXPECT_EQ(back, cents) << FormatAmount(cents);
      }
    }
  }
  const struct {
    // -1 marks the column a row does not exercise. The values 99 and -7 are out of range on
    // purpose and expect the plain "-$12.34" and "$12.34".
    int positive, negative;
    const char* text;  // of -12.34, or of 12.34 for a positive pattern
  } kShapes[] = {
      {-1, 0, "($12.34)"},        {-1, 1, "-$12.34"},  {-1, 8, "-12.34\u00A0$"},
      {-1, 15, "(12.34\u00A0$)"}, {-1, 99, "-$12.34"}, {3, -1, "12.34\u00A0$"},
      {-7, -1, "$12.34"},
  };
  for (const auto& c : kShapes) {
    s.positive_currency_pattern = c.positive;
    s.negative_currency_pattern = c.negative;
    SettingsScope scope(s);
    // The negative column picks the amount: 0 or more formats -1234, and -1 formats 1234 so that
    // the positive pattern shows.
    EXPECT_EQ(FormatAmount(c.negative >= 0 ? -1234 : 1234), c.text);
  }
}

}  // namespace
}  // namespace dl
