/*
 * Turns an entry error code into a string id by offset from a base, so code 2 is string 32910, and
 * loads it.
 */
#include "values/entry_errors.h"

#include "resources/strings.h"

namespace dl {

StringId EntryErrorStringId(EntryError code) {
  const auto k = static_cast<uint8_t>(code);
  if (k < 1 || k > static_cast<uint8_t>(EntryError::kNobodyPresent)) return StringId{};
  return StringId{kEntryErrorStringBase + k};
}

const char* EntryErrorMessage(EntryError code) {
  const StringId id = EntryErrorStringId(code);
  return id ? LoadString(id) : nullptr;
}

}  // namespace dl
