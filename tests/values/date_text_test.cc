// FormatDate, ParseDate, TodayDate and the default date, and the date parts the arrow keys select.
#include <gtest/gtest.h>

#include <string>

#include "settings_scope.h"
#include "values/value_text.h"

namespace dl {
namespace {

using E = EntryError;

using DateTextTest = FixedToday;

// Pins down how dates pass between PackedDate values and the text a user sees or types, under
// settings the tests force. DateTextTest runs on FixedToday, which sets today to 15 June 2024 and
// clears the default date, because a missing year, a two-digit year and an empty date depend on
// them; DatePartTest needs neither. Locales and custom records are put in force by SettingsScope,
// whose end clears the override instead of bringing back an earlier one. The parsing table goes
// through ExpectDates, which also checks what happens to the target's low bits.
TEST_F(DateTextTest, FormatsTheShortDateOfEachLocale) {
  const struct {
    const char* locale;
    const char* christmas;  // 25 December 1999
    const char* second;     // 2 January 2000
  } kCases[] = {
      {"en_US", "12/25/1999", "1/2/2000"},   {"de_DE", "25.12.1999", "02.01.2000"},
      {"fr_FR", "25/12/1999", "02/01/2000"}, {"en_GB", "25/12/1999", "02/01/2000"},
      {"ja_JP", "1999/12/25", "2000/01/02"}, {"en_IN", "25/12/1999", "02/01/2000"},
  };
  for (const auto& c : kCases) {
    SettingsScope scope(c.locale);
    EXPECT_EQ(FormatDate(PackDate(1999, 12, 25)), c.christmas) << c.locale;
    EXPECT_EQ(FormatDate(PackedDate{PackDate(2000, 1, 2).value() | 0x7FF}), c.second)
        << c.locale;  // low bits ignored
  }
  SettingsScope us{RegionalSettings{}};
  // The year is padded to four digits even where day and month are not, so 999 shows as 0999.
  EXPECT_EQ(FormatDate(PackDate(999, 3, 4)), "3/4/0999");
  // Each value breaks one rule: month 13, month 0, day 0, 29 February in a common year, 31 April,
  // a year below 100. The result must be empty text, not the default date that an empty PackedDate
  // shows.
  for (PackedDate bad : {PackDate(2000, 13, 1), PackDate(2000, 0, 1), PackDate(2000, 1, 0),
                         PackDate(1999, 2, 29), PackDate(2000, 4, 31), PackDate(99, 1, 1)})
    EXPECT_EQ(FormatDate(bad), "") << bad.value();
  EXPECT_EQ(FormatDate(PackDate(2000, 2, 29)), "2/29/2000");
}

TEST_F(DateTextTest, NoDateShowsTheDefaultDateElseToday) {
  SettingsScope us{RegionalSettings{}};
  EXPECT_EQ(TodayDate(), PackDate(2024, 6, 15));
  // DefaultDate falls back on today here because SetUp cleared the remembered date.
  EXPECT_EQ(DefaultDate(), TodayDate());
  EXPECT_EQ(FormatDate(PackedDate{}), "6/15/2024");
  SetDefaultDate(PackDate(2001, 3, 4));
  EXPECT_EQ(FormatDate(PackedDate{}), "3/4/2001");
  // Moving today must not show through while a default date is set; 1 January 2030 appears once
  // the default is cleared.
  SetTodayOverride(CivilDate{2030, 1, 1});
  EXPECT_EQ(FormatDate(PackedDate{}), "3/4/2001");
  SetDefaultDate(PackedDate{});
  EXPECT_EQ(FormatDate(PackedDate{}), "1/1/2030");
}

// One ParseDate call and its outcome. Rows that expect an error leave `date` empty, as ExpectDates
// then compares with the old value.
struct DateCase {
  const char* text;
  EntryError code;
  PackedDate date;  // on kNone, without the low bits
};

// Parses into a date that already holds a value, so both outcomes can be told apart: success
// replaces year, month and day around the old low bits, an error leaves the whole value alone.
void ExpectDates(const std::string& locale, const DateCase& c) {
  SCOPED_TRACE(locale + " \"" + c.text + "\"");
  SettingsScope scope(locale);
  // 1 January 1990 is the result of no row, so an untouched target cannot pass for a parsed one.
  // 0x2A5 lies within bits 0-10 (0x7FF) and mixes ones and zeros, which exposes both clearing and
  // setting of those bits.
  const PackedDate old{PackDate(1990, 1, 1).value() | 0x2A5};
  PackedDate date = old;
  EXPECT_EQ(ParseDate(c.text, &date), c.code);
  EXPECT_EQ(date, c.code == E::kNone ? PackedDate{c.date.value() | 0x2A5}
                                     : old);  // bits 0-10 always kept
}

// Fields keep the locale's order, unless a long first field marks a year, and are not swapped to
// rescue a date: 13/1/2000 fails in en_US and 12.25.1999 in de_DE. Separators are looser, as "/",
// "-" and "." all work in en_US. A year of one or two digits is moved into the hundred-year
// window, while a longer one is taken as written, so 0099 means year 99 and fails but 100 passes.
TEST_F(DateTextTest, ParsesTheUsersOrderAndSeparator) {
  const struct {
    const char* locale;
    DateCase c;
  } kCases[] = {
      {"en_US", {"12/25/1999", E::kNone, PackDate(1999, 12, 25)}},
      {"en_US", {"1/2/2000", E::kNone, PackDate(2000, 1, 2)}},
      {"en_US", {" 01 / 02 / 2000 ", E::kNone, PackDate(2000, 1, 2)}},
      {"en_US", {"1-2-2000", E::kNone, PackDate(2000, 1, 2)}},
      {"en_US", {"1.2.2000", E::kNone, PackDate(2000, 1, 2)}},
      {"en_US", {"2000-01-02", E::kNone, PackDate(2000, 1, 2)}},  // a long first field is a year
      {"en_US", {"1/2", E::kNone, PackDate(2024, 1, 2)}},         // this year
      {"en_US", {"1/2/", E::kNone, PackDate(2024, 1, 2)}},
      {"en_US", {"2/29/2000", E::kNone, PackDate(2000, 2, 29)}},
      {"en_US", {"1/2/100", E::kNone, PackDate(100, 1, 2)}},
      {"en_US", {"1/2/4095", E::kNone, PackDate(4095, 1, 2)}},
      // Two-digit years: from 1944 to 2043 when today is in 2024.
      {"en_US", {"1/2/99", E::kNone, PackDate(1999, 1, 2)}},
      {"en_US", {"1/2/44", E::kNone, PackDate(1944, 1, 2)}},
      {"en_US", {"1/2/43", E::kNone, PackDate(2043, 1, 2)}},
      {"en_US", {"1/2/0", E::kNone, PackDate(2000, 1, 2)}},
      {"en_US", {"2/29/1900", E::kBadDate, PackedDate{}}},
      {"en_US", {"13/1/2000", E::kBadDate, PackedDate{}}},
      {"en_US", {"0/1/2000", E::kBadDate, PackedDate{}}},
      {"en_US", {"4/31/2000", E::kBadDate, PackedDate{}}},
      {"en_US", {"1/2/4096", E::kBadDate, PackedDate{}}},
      {"en_US", {"1/2/0099", E::kBadDate, PackedDate{}}},
      {"en_US", {"1/2/20000", E::kBadDate, PackedDate{}}},
      {"en_US", {"", E::kBadDate, PackedDate{}}},
      {"en_US", {"abc", E::kBadDate, PackedDate{}}},
      {"en_US", {"12", E::kBadDate, PackedDate{}}},
      {"en_US", {"/1/2", E::kBadDate, PackedDate{}}},
      {"en_US", {"1//2", E::kBadDate, PackedDate{}}},
      {"en_US", {"1/2/3/4", E::kBadDate, PackedDate{}}},
      {"en_US", {"1 2 2000", E::kBadDate, PackedDate{}}},
      {"en_US", {"12/25/1999 10:00", E::kBadDate, PackedDate{}}},
      {"de_DE", {"25.12.1999", E::kNone, PackDate(1999, 12, 25)}},
      {"de_DE", {"25/12/99", E::kNone, PackDate(1999, 12, 25)}},
      {"de_DE", {"25.12.", E::kNone, PackDate(2024, 12, 25)}},
      {"de_DE", {"12.25.1999", E::kBadDate, PackedDate{}}},
      {"ja_JP", {"1999/12/25", E::kNone, PackDate(1999, 12, 25)}},
      {"ja_JP", {"99/12/25", E::kNone, PackDate(1999, 12, 25)}},
      {"ja_JP", {"12/25", E::kNone, PackDate(2024, 12, 25)}},
      {"hu_HU", {"1999. 12. 25.", E::kNone, PackDate(1999, 12, 25)}},
  };
  for (const auto& k : kCases) ExpectDates(k.locale, k.c);
}

// Year 100 is the telling date: it is shown padded to four digits and must not be read back as a
// two-digit year.
TEST_F(DateTextTest, WhatIsShownReadsBack) {
  for (const char* locale : {"en_US", "de_DE", "fr_FR", "ja_JP", "en_IN", "hu_HU", "nl_NL"}) {
    SettingsScope scope(locale);
    for (PackedDate d : {PackDate(1999, 12, 25), PackDate(2000, 1, 2), PackDate(100, 2, 28)}) {
      // Starts without low bits, which ParseDate keeps, so the whole value can be compared with
      // `d`.
      PackedDate back;
      EXPECT_EQ(ParseDate(FormatDate(d), &back), E::kNone) << locale << " " << FormatDate(d);
      EXPECT_EQ(back, d) << locale << " " << FormatDate(d);
    }
  }
}

TEST(DatePartTest, ArrowKeysStepThroughThePartsAndWrap) {
  SettingsScope us{RegionalSettings{}};
  const struct {
    const char* text;
    int selection_start;
    int direction;
    // Start and end offsets, the end exclusive: the parts of 12/25/1999 are {0, 2}, {3, 5} and {6,
    // 10}.
    DateSelection selection;
  } kCases[] = {
      {"12/25/1999", 0, 1, {3, 5}},    // "12" -> "25"
      {"12/25/1999", 3, 1, {6, 10}},   // "25" -> "1999"
      {"12/25/1999", 6, 1, {0, 2}},    // "1999" -> "12"
      {"12/25/1999", 3, -1, {0, 2}},   // "25" -> "12"
      {"12/25/1999", 0, -1, {6, 10}},  // "12" -> "1999"
      {"12/25/1999", 6, -1, {3, 5}},   // "1999" -> "25"
      {"12/25/1999", 1, 1, {3, 5}},    // from a caret inside a part
      {"12/25/1999", 10, 1, {0, 2}},   // from the end
      {"12/25/1999", 10, -1, {3, 5}},
      {"12/25/1999", 2, -1, {0, 2}},    // a start on a separator is a boundary
      {"12/25/1999", 99, 1, {0, 2}},    // a start beyond the text counts from its end
      {"12/25/1999", -5, -1, {6, 10}},  // and one before it from the start
      {"1/2", 0, 1, {2, 3}},
      {"1/2", 2, 1, {0, 1}},
      {"1999", 0, 1, {0, 4}},  // no separator: the whole text
      {"1999", 2, -1, {0, 4}},
      {"", 0, 1, {0, 0}},
      {"", 0, -1, {0, 0}},
      {"1//2", 0, 1, {2, 2}},  // an empty part
  };
  // The start alone decides the current part. In 12/25/1999 a start of 2 touches the end of the
  // month, so a step back selects {0, 2} instead of wrapping to the year; 99 is cut to 10, inside
  // the year, and a step forward wraps to {0, 2}.
  for (const auto& c : kCases) {
    EXPECT_EQ(NextDatePart(c.text, c.selection_start, c.direction), c.selection)
        << c.text << " from " << c.selection_start << " direction " << c.direction;
  }
  EXPECT_EQ(FirstDatePart("12/25/1999"), (DateSelection{0, 2}));
  EXPECT_EQ(FirstDatePart("1999"), (DateSelection{0, 4}));
  EXPECT_EQ(FirstDatePart(""), (DateSelection{0, 0}));
}

TEST(DatePartTest, PartsFollowTheLocaleSeparatorInCharacters) {
  SettingsScope de("de_DE");
  EXPECT_EQ(NextDatePart("25.12.1999", 0, 1), (DateSelection{3, 5}));
  EXPECT_EQ(NextDatePart("12/25/1999", 0, 1), (DateSelection{0, 10}));  // "/" is no separator
  RegionalSettings s;
  s.date_separator = "\u00B7";  // two bytes, one character
  // Takes the place of the German override at once, although `de` is still alive.
  SettingsScope dot(s);
  // Counted in characters, 1 is at 0, the dot at 1 and 2 at 2. In bytes the 2 would start at 3.
  EXPECT_EQ(NextDatePart("1\u00B72\u00B72000", 0, 1), (DateSelection{2, 3}));
  EXPECT_EQ(NextDatePart("1\u00B72\u00B72000", 2, 1), (DateSelection{4, 8}));
  EXPECT_EQ(FirstDatePart("10\u00B72\u00B72000"), (DateSelection{0, 2}));
}

TEST(DatePartTest, TypedSeparatorStepsOnlyInAFullDate) {
  SettingsScope us{RegionalSettings{}};
  EXPECT_TRUE(DateSeparatorSelectsNextPart("1/2/2000", U'/'));
  EXPECT_FALSE(DateSeparatorSelectsNextPart("1/2", U'/'));
  // Stricter than ParseDate, which accepts 1-2-2000 in en_US: a typed character steps only if it
  // is the locale's own separator.
  EXPECT_FALSE(DateSeparatorSelectsNextPart("1/2/2000", U'-'));
  SettingsScope de("de_DE");
  EXPECT_TRUE(DateSeparatorSelectsNextPart("1.2.2000", U'.'));
  EXPECT_FALSE(DateSeparatorSelectsNextPart("1/2/2000", U'/'));
}

}  // namespace
}  // namespace dl
