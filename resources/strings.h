// The program's string table: every message and label text by its numeric id, as UTF-8. The ids
// are those the documents and the rest of the program use (an entry error's message is string
// 32908 + code), so they never change once given out.
#ifndef DIVVYLOOM_RESOURCES_STRINGS_H_
#define DIVVYLOOM_RESOURCES_STRINGS_H_

#include <compare>
#include <cstdint>

namespace dl {

// A string's id in the table. It is made explicitly (StringId{32877}), so that a command id, a
// handle or a count passed where a string belongs does not compile. StringId{} (0, false) names no
// string.
class StringId {
 public:
  constexpr StringId() = default;
  constexpr explicit StringId(uint32_t value) : value_(value) {}
  constexpr uint32_t value() const { return value_; }
  constexpr explicit operator bool() const { return value_ != 0; }
  constexpr auto operator<=>(const StringId&) const = default;

 private:
  uint32_t value_ = 0;
};

// "At least one receipt charges Split Equally on a date no one was in your household ...": shown
// after an entry, a settings change or an import left such an amount with whoever paid.
inline constexpr StringId kStringNobodyPresent{32877};

// The text of string `id`, or nullptr when the table has no such string. The text lives as long
// as the program.
const char* LoadString(StringId id);

}  // namespace dl

#endif  // DIVVYLOOM_RESOURCES_STRINGS_H_
