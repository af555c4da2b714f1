// The Who Owns What list without its window: every item of every receipt whose Owned By is not
// "nobody", in ReceiptList and item order, sorted by the column kept in the Who Owns What
// ColumnWidths record (0x330, byte 26). The list is built afresh in memory whenever it is asked
// for; only the sort column is stored.
//
// The list's search walks the rows' fields (Description, Amount, Owned By, Date; a row without a
// description has no Description field) from a start place, coming round to where it began.
#ifndef DIVVYLOOM_LEDGER_OWNED_ITEMS_H_
#define DIVVYLOOM_LEDGER_OWNED_ITEMS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/receipt_find.h"
#include "ledger/summary.h"
#include "store/format.h"

namespace dl {

inline constexpr StringId kOwnedColumnsString{32922};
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
std::vector<OwnedItem> OwnedItems(StoreId store);

// Stores `column` as the sort column (written only when it changes; the click on a header joins
// the step in progress, it begins no action) and returns the items sorted by it.
std::vector<OwnedItem> SortOwnedItems(StoreId store, uint8_t column);

// The text of a column: the description, the charged amount (tax included), the owner's name
// ("Custom" for a nameless choice) and the receipt's date, each with its typed look.
CellText OwnedItemCell(const OwnedItem& entry, uint32_t column);

// A place in the list: row, field (owned_column) and character position (UTF-16 code units).
struct OwnedMatch {
  uint32_t row;
  uint8_t field;
  uint32_t position;
  bool operator==(const OwnedMatch&) const = default;
};

// The text the search looks at in a field: the description (nullopt when there is none), the
// amount before tax (not the taxed amount the list shows), the owner's own name, the date.
std::optional<std::u16string> OwnedSearchText(const OwnedItem& entry, uint8_t field);

// Searches `rows` for `pattern`. The start row is `selected` (row 0 when it is out of range). When
// `highlight` (the last match) lies in the start row, the search moves one character on from it
// (its position is clamped to its field's text); otherwise it starts just before the start row's
// first field. It gives up after moving to another row one time more than there are rows. An
// empty pattern or list finds nothing.
std::optional<OwnedMatch> FindOwnedText(const std::vector<OwnedItem>& rows, int64_t selected,
                                        const std::optional<OwnedMatch>& highlight,
                                        std::u16string_view pattern, const FindOptions& options);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_OWNED_ITEMS_H_
