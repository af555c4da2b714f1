// The calendar date as the stored records hold it, a PackedDate: year in bits 20-31, month (1-12)
// in bits 16-19, day (1-31) in bits 11-15. Bits 0-10 are zero in dates the program makes and are
// kept when a date is retyped. 0 means no date. Packed dates order as unsigned integers in
// calendar order. The calendar of the type runs from year 100 to year 4095.
#ifndef DIVVYLOOM_VALUES_PACKED_DATE_H_
#define DIVVYLOOM_VALUES_PACKED_DATE_H_

#include <compare>
#include <cstdint>

namespace dl {

// Made explicitly (PackedDate{v}, or PackDate), so that a count, a reference or any other number
// passed where a date belongs does not compile. PackedDate{} is no date and tests false.
class PackedDate {
 public:
  constexpr PackedDate() = default;
  constexpr explicit PackedDate(uint32_t value) : value_(value) {}
  constexpr uint32_t value() const { return value_; }
  constexpr explicit operator bool() const { return value_ != 0; }
  constexpr auto operator<=>(const PackedDate&) const = default;

 private:
  uint32_t value_ = 0;
};

inline constexpr int64_t kMinDateYear = 100;
inline constexpr int64_t kMaxDateYear = 4095;

constexpr PackedDate PackDate(uint32_t year, uint32_t month, uint32_t day) {
  return PackedDate{year << 20 | (month & 0xF) << 16 | (day & 0x1F) << 11};
}
constexpr uint32_t DateYear(PackedDate date) {
  return date.value() >> 20;
}
constexpr uint32_t DateMonth(PackedDate date) {
  return (date.value() >> 16) & 0xF;
}
constexpr uint32_t DateDay(PackedDate date) {
  return (date.value() >> 11) & 0x1F;
}

// The Gregorian calendar's.
constexpr bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
// Days of `month` (1-12) in `year`.
constexpr int64_t DaysInMonth(int64_t year, int64_t month) {
  constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}
// Whether the day exists in the calendar a PackedDate can hold.
constexpr bool IsCalendarDate(int64_t year, int64_t month, int64_t day) {
  return year >= kMinDateYear && year <= kMaxDateYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

}  // namespace dl

#endif  // DIVVYLOOM_VALUES_PACKED_DATE_H_
