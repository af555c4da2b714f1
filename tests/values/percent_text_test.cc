// FormatPercent and ParsePercent under "." and other decimal separators.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "values/value_text.h"
#include "settings_scope.h"

namespace dl {
namespace {

using E = EntryError;

// One input text and what ParsePercent must make of it. ExpectPercents reads fraction only when
// code is kNone, so the 0 in the refused rows is filler.
struct PercentCase {
  const char* text;
  EntryError code;
  double fraction;  // on kNone
};

// Starts from the default record and changes one field, so a row that fails can only be down to
// the decimal separator.
RegionalSettings WithDecimal(const char* separator) {
  RegionalSettings s;
  s.decimal_separator = separator;
  return s;
}

void ExpectPercents(const char* separator, const PercentCase& c) {
  SCOPED_TRACE(std::string("\"") + c.text + "\" with \"" + separator + "\"");
  SettingsScope scope(WithDecimal(separator));
  // 7 is a value no row expects. It must still be there after a refused text, which proves that
  // ParsePercent leaves the output alone on an error.
  double fraction = 7;
  EXPECT_EQ(ParsePercent(c.text, &fraction), c.code);
  EXPECT_EQ(fraction, c.code == E::kNone ? c.fraction : 7);
}

// Fractions are compared exactly, so 8.25 percent is expected as the product 8.25 * 0.01; the
// literal 0.0825 need not be the same double. The range includes both ends: "0" and "100" pass,
// "-1" and "100.5" do not.
TEST(ParsePercentTest, PointSeparator) {
  const PercentCase kCases[] = {
      {"8.25", E::kNone, 8.25 * 0.01},
      {"8.25%", E::kNone, 8.25 * 0.01},
      {"8.25 %", E::kNone, 8.25 * 0.01},
      {" 8.25 % ", E::kNone, 8.25 * 0.01},
      {"100", E::kNone, 1.0},
      {"0", E::kNone, 0.0},
      {".5", E::kNone, 0.005},
      {"+5", E::kNone, 0.05},
      {"1e1", E::kNone, 0.1},
      {"100.5", E::kBadPercent, 0},
      {"-1", E::kBadPercent, 0},
      {"abc", E::kBadPercent, 0},
      {"5%x", E::kBadPercent, 0},
      {"5%%", E::kBadPercent, 0},
      {"", E::kBadPercent, 0},
      {"%", E::kBadPercent, 0},
      {"+-5", E::kBadPercent, 0},
      {"--5", E::kBadPercent, 0},
      {"- 5", E::kBadPercent, 0},
      {"nan", E::kBadPercent, 0},
      {"inf", E::kBadPercent, 0},
      {"1e999", E::kBadPercent, 0},
  };
  for (const PercentCase& c : kCases) ExpectPercents(".", c);
}

TEST(ParsePercentTest, OtherSeparators) {
  const struct {
    const char* separator;
    PercentCase c;
  } kCases[] = {
      {",", {"8,25%", E::kNone, 8.25 * 0.01}},
      {",", {"8.25%", E::kNone, 8.25 * 0.01}},  // "." is always understood
      {",", {" 8,25 ", E::kNone, 8.25 * 0.01}},
      {",", {"8,2,5", E::kBadPercent, 0}},
      {",", {"8,25.", E::kBadPercent, 0}},
      {",", {",5", E::kBadPercent, 0}},  // a separator in front is not replaced
      {",", {"100,0", E::kNone, 1.0}},
      {"\u066B", {"8\u066B25", E::kNone, 8.25 * 0.01}},  // several bytes become one "."
      {"\u066B", {"8\u066B2\u066B5", E::kBadPercent, 0}},
  };
  for (const auto& k : kCases) ExpectPercents(k.separator, k.c);
}

// Rounding comes before the sign: -0.00001 is -0.001 percent, which rounds to zero and loses its
// minus. Without leading_zero 0.005 gives ".50%", but with no decimals the single zero of "0%"
// stays.
TEST(FormatPercentTest, LocaleDigitsNeverGrouped) {
  const struct {
    const char* separator;
    int digits;
    bool leading_zero;
    double fraction;
    const char* text;
  } kCases[] = {
      {".", 2, true, 0.0825, "8.25%"},
      {".", 2, true, 0.08125, "8.13%"},
      {".", 2, true, 0.5, "50.00%"},
      {".", 2, true, 1, "100.00%"},
      {".", 2, true, 0, "0.00%"},
      {".", 2, true, 123.4567891, "12345.68%"},
      {".", 2, true, -0.0825, "-8.25%"},
      {".", 2, true, -0.00001, "0.00%"},
      {".", 2, false, 0.005, ".50%"},
      {".", 0, true, 0.5, "50%"},
      {".", 0, false, 0.001, "0%"},
      {",", 1, true, 0.0825, "8,3%"},
      {"\u066B", 2, true, 0.0825, "8\u066B25%"},
      {".", 2, true, 1e300, nullptr},  // every digit of the number, no grouping
      {".", 2, true, std::numeric_limits<double>::quiet_NaN(), "%"},
  };
  for (const auto& c : kCases) {
    RegionalSettings s = WithDecimal(c.separator);
    s.number_digits = c.digits;
    s.leading_zero = c.leading_zero;
    // A mark that no expected text contains, so a grouped number could not pass unnoticed.
    s.grouping_separator = "'";
    SettingsScope scope(s);
    const std::string text = FormatPercent(c.fraction);
    if (c.text) {
      EXPECT_EQ(text, c.text) << c.fraction;
    } else {
      // 1e300 is 1e302 percent: 303 digits before the point, then the point with two decimals,
      // then the percent sign, 307 characters in all.
      EXPECT_EQ(text.size(), 303u + 3 + 1);
      EXPECT_EQ(text.find('\''), std::string::npos);
    }
  }
}

TEST(FormatPercentTest, ReadsBackInTheSameLocale) {
  for (const char* locale : {"en_US", "de_DE", "fr_FR"}) {
    SettingsScope scope(locale);
    for (double fraction : {0.0825, 0.0, 1.0, 0.333}) {
      double back = -1;
      ASSERT_EQ(ParsePercent(FormatPercent(fraction), &back), E::kNone) << locale;
      // Two decimals of a percent are steps of 0.0001 in the fraction, so rounding may move it by
      // half a step, 0.00005.
      EXPECT_NEAR(back, fraction, 0.00005) << locale;
    }
  }
}

}  // namespace
}  // namespace dl
