// The receipts of a household document as the receipt summary keeps them: the ReceiptList
// (0x240) in display order, and one selection byte per receipt in the EditContext (0x230), in the
// same order. Every operation here keeps the two the same length.
#ifndef DIVVYLOOM_LEDGER_RECEIPTS_H_
#define DIVVYLOOM_LEDGER_RECEIPTS_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

struct AddedReceipt {
  ObjRef receipt;
  uint32_t index;  // its position in the ReceiptList
};

// Appends a new receipt, a copy of the new-receipt template (0x1E0), with an unselected row. First
// the previous last receipt gets the default date when its date is 0 (today when no default date
// is remembered), and its date becomes the default date.
AddedReceipt AddReceipt(StoreId store);

// Inserts a new receipt, a copy of the new-receipt template, at `index` (before the entry row)
// with an unselected row. It is not the last receipt, so it keeps the default date as its own.
AddedReceipt InsertReceipt(StoreId store, uint32_t index);

// True when `receipt` is as the new-receipt template made it, its date aside: nothing was typed
// into it.
bool IsUntouchedReceipt(StoreId store, ObjRef receipt);

// The position of `receipt` in the ReceiptList, or -1.
int32_t ReceiptIndex(StoreId store, ObjRef receipt);

// Takes receipt `index` out of the ReceiptList together with its selection byte. The receipt
// object is not freed: its size counts as reclaimable and a later rewrite of the store drops it,
// so undo needs only the lists' before-images.
void RemoveReceiptAt(StoreId store, uint32_t index);

// Inserts `count` slots holding 0 into the ReceiptList at `index`, with selection bytes `byte`.
void InsertReceiptSlots(StoreId store, uint32_t index, uint32_t count, uint8_t byte);

// The mode of ShowSelected that leaves the focus and the item selection as they are.
inline constexpr uint8_t kKeepFormState = 255;

// The summary's "show selected" for the first selected receipt i (nothing when none is selected;
// a row without a selection byte is not selected): unless mode is kKeepFormState, focusWindow =
// mode (0 item list, 1 form field, 2 summary), mode 1 also puts the focus on Date, what was typed
// is dropped, and the item selection gets one byte per item of receipt i with item `item` alone
// selected. Returns i, -1 when none is selected; the caller shows receipt i in the form.
int32_t ShowSelected(StoreId store, uint8_t mode, uint32_t item);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_RECEIPTS_H_
