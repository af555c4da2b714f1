// The entry error codes: the small numbers by which the parsing routines and the receipt form
// report a rejected entry. Documents store them as a byte (the pending message of the edit
// context), so the numbers never change. The message of code k is string 32908 + k.
#ifndef DIVVYLOOM_ENTRY_ENTRY_ERRORS_H_
#define DIVVYLOOM_ENTRY_ENTRY_ERRORS_H_

#include <cstdint>

#include "resources/strings.h"

namespace dl {

enum class EntryError : uint8_t {
  kNone = 0,
  kBadDate = 1,
  kBadAmount = 2,  // not an amount, or beyond the currency type
  kNegativeRequired = 3,
  kPositiveRequired = 4,
  kShareAboveItem = 5,  // a custom share above the item amount
  kFractionalCents = 6,
  kNoDescription = 7,  // an owned item without description
  kChargeToUnknown = 8,
  kPersonUnknown = 9,      // Paid By or Owned By names nobody in the household
  kAmountOutOfRange = 10,  // beyond plus or minus (2^53 - 1) cents
  kBadPercent = 11,
  kFixedShareToPercent = 12,  // a fixed custom share became a percentage
  kNobodyPresent = 13,        // Split Equally on a date nobody lived in the household
  kCustomChargeTo = 14,       // a request to open the Custom dialog; no message
  kCustomOwnedBy = 15,        // the same for Owned By
};

inline constexpr uint32_t kEntryErrorStringBase = 32908;

// The string id of a code's message, or none for a code without one (0, 14, 15 and any byte above).
StringId EntryErrorStringId(EntryError code);

// The message text of a code, or nullptr for a code without one.
const char* EntryErrorMessage(EntryError code);

}  // namespace dl

#endif  // DIVVYLOOM_ENTRY_ENTRY_ERRORS_H_
