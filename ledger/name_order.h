// The order of a document's name lists under the collation in use. Every name list (the active
// and inactive persons and Charge To choices, the Owned By choices, the remembered Paid To names)
// is kept sorted by the text comparison of the user's locale and searched by binary search; a
// document sorted under another locale's collation would give wrong answers. Opening a document
// puts its lists back in order.
#ifndef DIVVYLOOM_LEDGER_NAME_ORDER_H_
#define DIVVYLOOM_LEDGER_NAME_ORDER_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

// Re-sorts, stably, every name list of the document of `store` whose names are out of order under
// the current collation, writing only the lists that change. This is not an undoable action: it
// writes into the step in progress (the unlabelled one of a store just opened) and leaves
// DocumentMain.modified alone. A name that cannot be read sorts as the empty name. Returns the
// number of lists re-sorted.
uint32_t ResortNameLists(StoreId store);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_NAME_ORDER_H_
