// The Find walk over the receipts: every field of every receipt, in the order the receipt form
// shows them, starting from the field that has the focus and coming round to where it began.
//
// Forward order: Date, Paid To, Total, Paid By, then for each item Charge To, Amount, tax rate,
// Description, Owned By; after the last item the next receipt's Date; after the last receipt the
// first. Backward is the exact reverse. Paid To, Paid By and Description fields that refer to
// nothing are skipped. Dates, amounts and tax rates are searched in their display text. Positions
// are UTF-16 code units. The walk moves to another receipt at most (receipts + 1) times.
#ifndef DIVVYLOOM_LEDGER_RECEIPT_FIND_H_
#define DIVVYLOOM_LEDGER_RECEIPT_FIND_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/format.h"

namespace dl {

// The searchable fields, by their EditContext.focusField value (control id - 1000).
namespace find_field {
inline constexpr uint8_t kDate = 2, kPaidTo = 4, kTotal = 6, kPaidBy = 8;
inline constexpr uint8_t kChargeTo = 12, kAmount = 14, kTaxRate = 16, kDescription = 18,
                         kOwnedBy = 20;
}  // namespace find_field

struct FindOptions {
  bool forward = true;
  bool match_case = false;
  bool whole_word = false;
};

struct TextMatch {
  uint32_t receipt;
  uint32_t item;  // 0 for the receipt's own fields
  uint8_t field;  // find_field
  uint32_t position;
  bool operator==(const TextMatch&) const = default;
};

// Searches one field's text for `pattern` from `pos` in the options' direction (case ignored
// unless match_case); found: pos is the match's start.
bool FindInField(std::u16string_view text, std::u16string_view pattern, const FindOptions& options,
                 size_t& pos);

// Searches the receipts of store `store` for `text`. The start: the first selected receipt (0
// when none), the first selected item of the item selection (0 when none or out of range), and
// the field by EditContext.focusWindow: the item list starts at Charge To, the summary (or any
// other value) at Date, the form at focusField (a field that is not searchable starts at the next
// one that is). Only when the form's own field is the start, the search begins one character
// after (backward: before) selStart in what is being typed (typingText) when there is any;
// otherwise the start field is searched whole. An empty text finds nothing.
std::optional<TextMatch> FindReceiptText(StoreId store, std::u16string_view text,
                                         const FindOptions& options);

// Shows a match of `length` characters: its receipt becomes the one selected and open, its item
// the one selected, the field's text becomes what is being typed with the match selected and
// the focus in that field, no message is pending, and the EditContext's live registration is
// withdrawn so the windows show it.
void ShowTextMatch(StoreId store, const TextMatch& match, uint32_t length);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_RECEIPT_FIND_H_
