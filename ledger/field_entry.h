// The receipt form's fields set from typed text, without the form: each change parses the text,
// writes the value into the open receipt at once with its typed bit, keeps the items adding up to
// the total through the remainder item (the last item), fills in guesses from the receipt last
// paid to the same store, moves the receipt's effect on the balances, and leaves the outcome as
// the pending entry error code in EditContext.pendingMessage. A rejected text writes nothing: the
// stored value keeps its last valid content. The caller runs each change inside its action (a
// Typing keystroke, or Check Tax for the tax check box); reporting the code when the field is
// left is the form's.
#ifndef DIVVYLOOM_LEDGER_FIELD_ENTRY_H_
#define DIVVYLOOM_LEDGER_FIELD_ENTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "store/format.h"
#include "values/entry_errors.h"

namespace dl {

// The form's fields by control id - 1000, the numbering EditContext.focusField stores.
namespace form_field {
inline constexpr uint8_t kDate = 2, kPaidTo = 4, kTotal = 6, kPaidBy = 8, kChargeTo = 12,
                         kAmount = 14, kTax = 15, kTaxRate = 16, kDescription = 18, kOwnedBy = 20;
}

struct FieldEdit {
  ObjRef receipt;  // the receipt open in the form
  int32_t item;    // the form's current item; -1 (or an item that does not exist): none, and the
                   // item fields write nothing
  // Paid To's new name object: a name not yet remembered gets one text object, which later
  // keystrokes edit, until the form records it in the PaidToList. Kept by the caller; may be null.
  ObjRef* new_paid_to = nullptr;
};

struct FieldOutcome {
  EntryError code = EntryError::kNone;  // also stored as the pending message
  bool summary_row = false;             // the receipt's summary row shows something new
  bool item_rows = false;               // item rows changed, or were appended or removed
  bool fields = false;  // values the form shows were written besides the field typed in
};

// A change of the text of `field` (any form_field but kTax) to `text`.
FieldOutcome ChangeField(StoreId store, const FieldEdit& edit, uint8_t field,
                         std::string_view text);
// The tax check box of the current item set to `taxed` by the user.
FieldOutcome ChangeTaxed(StoreId store, const FieldEdit& edit, bool taxed);

// The element of a name list (each element begins with a name reference) whose name has exactly
// the characters of `text` (case and accents count): the first element equal by the text
// comparison, found by binary search, when its code units are the same; -1 when none. Writes
// nothing. *name (when given) gets the element's name object.
int32_t FindListedName(ObjRef list, std::u16string_view text, ObjRef* name);

struct RecordedName {
  int32_t index = -1;     // the element of the Paid To list that now holds the name; -1: none
  bool inserted = false;  // a new element, else an equal name's element was replaced
};
// When the form leaves a receipt: its Paid To name is remembered with the receipt as the one
// that last used it (the element of an equal name is replaced, a new name inserted at its sorted
// place). Nothing for a receipt paid to nobody.
RecordedName RememberPaidTo(StoreId store, ObjRef receipt);

// After warning 12 was shown: the shares of the nameless custom choice that were typed as
// amounts count as percentages from now on, and the list's basis becomes 0.
void TypedAmountsBecomePercentages(ObjRef choice);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_FIELD_ENTRY_H_
