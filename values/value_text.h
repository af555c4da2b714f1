// The text forms of money amounts, percentages and dates. Every amount, percentage and date the
// program shows or accepts passes through these functions, which follow the regional settings in
// force at the moment of the call (CurrentRegionalSettings). Parsing never changes the caller's
// value unless it succeeds.
//
// Amounts are doubles holding cents; every typed amount is whole cents within
// +-kMaxAmountCents, derived amounts may carry fractions of a cent. Percentages are doubles holding
// the fraction (0.0825 for 8.25 %).
#ifndef DIVVYLOOM_ENTRY_VALUE_TEXT_H_
#define DIVVYLOOM_ENTRY_VALUE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "values/entry_errors.h"
#include "values/packed_date.h"

namespace dl {

// 2^53 - 1: the largest whole number of cents a double holds exactly.
inline constexpr double kMaxAmountCents = 9007199254740991.0;

// The display text of an amount: its ten-thousandths (truncated toward zero; beyond the 64-bit
// range they saturate, NaN is 0) rounded half away from zero to the currency digits, with the
// currency symbol, grouping and sign pattern. A value that rounds to zero shows without a sign.
std::string FormatAmount(double cents);

// The amount in whole cents as its text shows it at two currency digits: its ten-thousandths
// rounded half away from zero, saturating like them; a value that rounds to zero is 0.
int64_t RoundedCents(double cents);

// Reads an amount as the user's locale writes it: the currency symbol before or after the number
// or absent, grouping and decimal separators, a leading or trailing sign or parentheses, blanks
// around. required_sign > 0 accepts only amounts >= 0, < 0 only amounts <= 0, 0 any. The checks,
// in this order: "" is 0 cents; text that is no amount or beyond the 64-bit ten-thousandths gives
// kBadAmount; a fraction of a cent kFractionalCents; beyond +-kMaxAmountCents kAmountOutOfRange;
// then the sign, kPositiveRequired or kNegativeRequired. On kNone *cents holds the amount.
EntryError ParseAmount(std::string_view text, int required_sign, double* cents);

// fraction * 100 with the plain-number digits, leading zero and decimal separator of the locale,
// never grouped, then "%": 0.0825 gives "8.25%", 0.08125 "8.13%".
std::string FormatPercent(double fraction);

// A number from 0 to 100 with the locale's decimal separator (or "."), optionally followed by
// blanks and one "%": kNone with *fraction = number * 0.01, else kBadPercent.
EntryError ParsePercent(std::string_view text, double* fraction);

// The short date text of a date; no date (PackedDate{}) shows the default date. A date the calendar
// cannot hold (month or day out of range, year below 100) gives "".
std::string FormatDate(PackedDate date);

// Reads day, month and year in the locale's order, joined by its separator or by "/", "-" or ".";
// a first field of three or more digits is a year (year-month-day), a missing year is this year,
// and a two-digit year falls in the hundred years from 80 years ago. On success *date gets the
// new day, month and year and keeps its bits 0-10; on kBadDate it is unchanged.
EntryError ParseDate(std::string_view text, PackedDate* date);

// Today's local date (platform/clock.h), bits 0-10 zero.
PackedDate TodayDate();

// The in-memory default date shown for a date of 0: the date last remembered with SetDefaultDate
// in this run of the program, or today's date when none is (SetDefaultDate(PackedDate{}) forgets
// it).
PackedDate DefaultDate();
void SetDefaultDate(PackedDate date);

// A selection in a date field, in characters (code points) of its text, within the text.
struct DateSelection {
  int start = 0;
  int end = 0;
  bool operator==(const DateSelection&) const = default;
};

// The selection the right (direction > 0) or left (direction <= 0) arrow key puts on a date
// text whose selection starts at selection_start: the next or previous part between the date
// separator's first characters, wrapping around from the last part to the first and back.
DateSelection NextDatePart(std::string_view text, int selection_start, int direction);

// The text's first part: from the start up to the first separator, or the whole text.
DateSelection FirstDatePart(std::string_view text);

// Whether typing character `typed` into a date field holding `text` inserts nothing and acts as
// the right arrow: it is the separator and the text already holds two or more of them.
bool DateSeparatorSelectsNextPart(std::string_view text, char32_t typed);

}  // namespace dl

#endif  // DIVVYLOOM_ENTRY_VALUE_TEXT_H_
