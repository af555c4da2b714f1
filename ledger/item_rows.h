// The item list of the open receipt without its window: one row per ReceiptItem, the last being
// the remainder item, with the columns Charge To, Amount, Tax, Description and Owned By. The
// texts are read from the store when asked for; each comes with its typed look.
#ifndef DIVVYLOOM_LEDGER_ITEM_ROWS_H_
#define DIVVYLOOM_LEDGER_ITEM_ROWS_H_

#include <cstdint>
#include <string>

#include "ledger/summary.h"
#include "store/format.h"

namespace dl {

// The column string of the item list (alignment letter and title per column).
inline constexpr StringId kItemColumnsString{32876};
inline constexpr uint32_t kItemColumnCount = 5;
namespace item_column {
inline constexpr uint8_t kChargeTo = 0, kAmount = 1, kTax = 2, kDescription = 3, kOwnedBy = 4;
}

// A Charge To or Owned By value as the item list, Who Owns What and the export show it: its name,
// "Custom" (the document's text 0x1D0) for a nameless custom choice, empty for none.
std::u16string ChoiceText(ObjRef choice);

// The amount item `item` of `receipt` charges: amount x (1 + taxRate) when taxed, else amount.
double ChargedAmount(ObjRef receipt, uint32_t item);

// The text of column `column` of item row `item` of `receipt` (an unknown column gives an empty
// typed cell). Owned By is empty for "nobody"; Tax is amount x taxRate when taxed, else zero.
CellText ItemCell(ObjRef receipt, uint32_t item, uint32_t column);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_ITEM_ROWS_H_
