// The Who Owns What list without its window: every item of every receipt whose Owned By is not
// "nobody", in ReceiptList and item order, sorted by the column kept in the Who Owns What
// ColumnWidths record (0x330, byte 26). The list is built afresh in memory whenever it is asked
// for; only the sort column is stored.
#ifndef DIVVYLOOM_LEDGER_OWNED_ITEMS_H_
#define DIVVYLOOM_LEDGER_OWNED_ITEMS_H_

#include <cstdint>
#include <vector>

#include "ledger/summary.h"
#include "store/format.h"

namespace dl {

inline constexpr uint32_t kOwnedColumnsString = 32922;
inline constexpr uint32_t kOwnedColumnCount = 4;
namespace owned_column {
inline constexpr uint8_t kDescription = 0, kAmount = 1, kOwnedBy = 2, kDate = 3;
}

struct OwnedItem {
  ObjRef receipt;
  uint32_t item;
  bool operator==(const OwnedItem&) const = default;
};

// The owned items of the document of `store`, sorted by the stored column (ascending, stable).
std::vector<OwnedItem> OwnedItems(uint32_t store);

// Stores `column` as the sort column (written only when it changes; the click on a header joins
// the step in progress, it begins no action) and returns the items sorted by it.
std::vector<OwnedItem> SortOwnedItems(uint32_t store, uint8_t column);

// The text of a column: the description, the charged amount (tax included), the owner's name
// ("Custom" for a nameless choice) and the receipt's date, each with its typed look.
CellText OwnedItemCell(const OwnedItem& entry, uint32_t column);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_OWNED_ITEMS_H_
