// Today's local calendar date and the local date and time as text, from the Env's clock unless a
// test has fixed the date. Nothing else in the program reads the clock, so a fixed date makes
// every date rule reproducible.
#ifndef DIVVYLOOM_PLATFORM_CLOCK_H_
#define DIVVYLOOM_PLATFORM_CLOCK_H_

#include <optional>
#include <string>

namespace dl {

// A Gregorian calendar date: month 1 to 12, day 1 to 31.
struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CivilDate&) const = default;
};

// The local date now (the time zone of the environment), or the fixed date when one is set.
CivilDate LocalToday();

// Fixes the date LocalToday returns; nullopt returns to the system clock.
void SetTodayOverride(std::optional<CivilDate> date);

// The local date and time now in the C library's date-and-time representation ("%c").
std::string LocalDateTimeText();

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_CLOCK_H_
