// The user's conventions for writing numbers, money and dates. A record is a plain value: filled
// once from ICU's data for a locale, or set field by field by a test, and then only read. The
// record in force is looked up afresh by every call of CurrentRegionalSettings, so a change of the
// environment or of the override shows at the next redraw. All text is UTF-8; digits are always
// the ASCII digits.
#ifndef DIVVYLOOM_PLATFORM_REGIONAL_SETTINGS_H_
#define DIVVYLOOM_PLATFORM_REGIONAL_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dl {

enum class DateOrder : uint8_t { kMonthDayYear, kDayMonthYear, kYearMonthDay };

enum class MeasurementSystem : uint8_t { kMetric, kUnitedStates };

// Digit grouping of an integer part: `first` digits next to the decimal separator, then groups of
// `rest` digits (0 repeats `first`). first == 0 means no grouping. en_US is {3, 3}, en_IN {3, 2}.
struct Grouping {
  uint8_t first = 3;
  uint8_t rest = 3;
  bool operator==(const Grouping&) const = default;
};

// Placement of the currency symbol and the sign around the number, by pattern code: "$" stands for
// the currency symbol, "n" for the number and " " for a no-break space.
inline constexpr std::string_view kPositiveCurrencyShapes[] = {"$n", "n$", "$ n", "n $"};
inline constexpr std::string_view kNegativeCurrencyShapes[] = {
    "($n)", "-$n",  "$-n",  "$n-",  "(n$)", "-n$",  "n-$",   "n$-",
    "-n $", "-$ n", "n $-", "$ n-", "$ -n", "n- $", "($ n)", "(n $)"};

// The defaults are the conventions of en_US.
struct RegionalSettings {
  // Plain numbers (percentages).
  std::string decimal_separator = ".";
  std::string grouping_separator = ",";
  Grouping grouping;
  int number_digits = 2;     // fraction digits shown
  bool leading_zero = true;  // "0.5" rather than ".5"
  // Money.
  std::string currency_symbol = "$";
  std::string currency_code = "USD";  // ISO 4217
  int currency_digits = 2;            // fraction digits shown
  std::string currency_decimal_separator = ".";
  std::string currency_grouping_separator = ",";
  Grouping currency_grouping;
  int positive_currency_pattern = 0;  // index into kPositiveCurrencyShapes; others mean 0
  int negative_currency_pattern = 1;  // index into kNegativeCurrencyShapes; others mean 1
  // Short dates: day, month and year in `date_order`, joined by `date_separator`; the year always
  // has four digits, day and month two when their leading-zero flag is set.
  std::string date_separator = "/";
  DateOrder date_order = DateOrder::kMonthDayYear;
  bool day_leading_zero = false;
  bool month_leading_zero = false;
  MeasurementSystem measurement = MeasurementSystem::kUnitedStates;

  bool operator==(const RegionalSettings&) const = default;
};

// The settings in force: the override when one is set, else the user's locale from the
// environment, per group of fields: money by LC_ALL, else LC_MONETARY, else LANG; numbers the same
// with LC_NUMERIC, dates with LC_TIME, the measurement system with LC_MEASUREMENT. "C", "POSIX"
// and an unset or unknown locale mean en_US.
RegionalSettings CurrentRegionalSettings();

// Every field from ICU's data for one locale, named the POSIX way ("de_DE.UTF-8", "sr_RS@latin")
// or the ICU way ("de_DE", "en-IN"); "C" and "POSIX" mean en_US. nullopt when ICU has no data for
// the locale.
std::optional<RegionalSettings> RegionalSettingsForLocale(std::string_view name);

// Makes `settings` the ones in force for every later call; nullopt returns to the environment.
void SetRegionalOverride(std::optional<RegionalSettings> settings);

// SetRegionalOverride(RegionalSettingsForLocale(name)) when the locale is known; an unknown locale
// returns false and leaves the settings in force as they were.
bool SetRegionalLocale(std::string_view name);

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_REGIONAL_SETTINGS_H_
