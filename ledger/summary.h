// The receipt summary without its window: one row per receipt of the ReceiptList (0x240), in list
// order, with the columns Date, Paid To, Total, Paid By and Charge To. The row selection is the
// element array of the EditContext (0x230) and the column widths the ColumnWidths record 0x2F0;
// the last receipt is the entry row, which keeps its place when sorting and is never deleted.
// Every text is read from the store when asked for; nothing is kept here.
#ifndef DIVVYLOOM_LEDGER_SUMMARY_H_
#define DIVVYLOOM_LEDGER_SUMMARY_H_

#include <cstdint>
#include <string>

#include "resources/strings.h"
#include "store/format.h"

namespace dl {

// The column string of the summary: alignment letter and title per column.
inline constexpr StringId kSummaryColumnsString{32905};
inline constexpr uint32_t kSummaryColumnCount = 5;
namespace summary_column {
inline constexpr uint8_t kDate = 0, kPaidTo = 1, kTotal = 2, kPaidBy = 3, kChargeTo = 4;
}

// A cell's text, and whether its value is one the user typed or accepted; false shows it in the
// default style (the program filled it in).
struct CellText {
  std::string text;
  bool typed;
  bool operator==(const CellText&) const = default;
};

// The number of receipts, which is the number of rows.
uint32_t SummaryRowCount(StoreId store);
// The text of column `column` of row `row` (an unknown column gives an empty typed cell).
CellText SummaryCell(StoreId store, uint32_t row, uint32_t column);
// The Charge To column of a receipt: with one item its choice's name, "Custom..." for a nameless
// choice; with more than one item "Itemized".
std::u16string ChargeToText(StoreId store, ObjRef receipt);

// Sorts every receipt but the last by `key` (summary_column; another value sorts by Date):
// stable, so receipts with equal keys keep their order, and each receipt keeps its selection.
// Stores the key in the summary's ColumnWidths and the ReceiptList, writes only what changed, and
// withdraws the EditContext's live registration so the summary re-applies the selection. Returns
// the new row of the receipt open in the form, -1 when none is.
int32_t SortReceipts(StoreId store, uint8_t key);

// The ReceiptList's compare method (slot 7): the order of two receipt references by the list's
// sortKey, without the position tie-break.
int32_t CompareReceiptsMethod(uint8_t* self, ObjRef ref, const uint8_t* key,
                              const uint8_t* element);

// Delete enabling: some row is selected and the first selected row is not the last.
bool CanDeleteReceipts(StoreId store);

struct DeletedReceipts {
  uint32_t count;     // receipts deleted
  int32_t first_row;  // the first selected row before the delete (scrolled into view), -1 = none
};
// Deletes every selected receipt but the last, after the caller began action 32768: each leaves
// the balances and the list with its selection byte (its object is released, not freed). When
// any was deleted, the first selected row (clamped to the last) becomes the one selected row and
// is shown with the focus in the summary, and the display balances are refreshed.
DeletedReceipts DeleteReceipts(StoreId store, bool* nobody_present);

// Open row: with `row` equal to the row count a new receipt is added first; row `row` becomes
// the one selected row, it is shown in `mode` with item `item` selected, and the focus goes to
// the form. Returns the receipt.
ObjRef OpenRow(StoreId store, uint32_t row, uint8_t mode, uint32_t item);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_SUMMARY_H_
