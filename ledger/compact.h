// Compact: the receipts selected in the summary are replaced by a few receipts that have, for
// every person, the same net effect on the balances. Receipts with an item on the Who Owns What
// list stay (and are deselected), and the last receipt, the entry row, never takes part.
//
// The replacements are the steps of the settle-up's pairing walk over the net effect of the
// removed receipts: each records the step's creditor paying, on the debtor's behalf, the amount
// the step matched. With one creditor or one debtor those are exactly the pay-up lines; with
// several of each the line amounts can exceed a person's net balance, the matched amounts never
// do, so compacting never changes a balance (beyond rounding).
#ifndef DIVVYLOOM_LEDGER_COMPACT_H_
#define DIVVYLOOM_LEDGER_COMPACT_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

// A matched amount this small (cents) is rounding left over from a net effect of zero: it gets
// no replacement receipt.
inline constexpr double kNegligibleCents = 1e-7;

struct CompactResult {
  uint32_t removed = 0;         // receipts taken out of the list
  uint32_t added = 0;           // replacements, inserted (selected) at the first selected row
  bool nobody_present = false;  // the recomputation met Split Equally on a date nobody was in
};

// Compacts the selected rows of the document of store `store`, after the form has committed and
// the caller has begun the action. Without any selected row nothing happens. Otherwise: the
// replacements are "COMPACTED RECEIPTS", dated the latest date of the removed receipts, charged
// to the debtor's own choice; when there is none the row now at the first selected position is
// selected. Then all balances are recomputed and the first selected receipt is shown with the
// summary focused.
CompactResult CompactReceipts(StoreId store);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_COMPACT_H_
