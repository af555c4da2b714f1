/*
 * Maps an entry error to its message: codes 1 to 13 give string ids 32909 to 32921, others 0 or
 * nullptr.
 */
#include "values/entry_errors.h"

#include "resources/strings.h"

namespace dl {

uint32_t EntryErrorStringId(EntryError code) {
  const auto k = static_cast<uint8_t>(code);
  if (k < 1 || k > static_cast<uint8_t>(EntryError::kNobodyPresent)) return 0;
  return kEntryErrorStringBase + k;
}

const char* EntryErrorMessage(EntryError code) {
  const uint32_t id = EntryErrorStringId(code);
  return id ? LoadString(id) : nullptr;
}

}  // namespace dl
