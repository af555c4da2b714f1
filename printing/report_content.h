// What the two printed reports hold, read from a document store: their columns (titles and
// alignment from the lists' column strings, widths from the lists' stored column widths) and
// their lines. No Qt here.
#ifndef DIVVYLOOM_PRINTING_REPORT_CONTENT_H_
#define DIVVYLOOM_PRINTING_REPORT_CONTENT_H_

#include <cstdint>
#include <vector>

#include "ledger/owned_items.h"
#include "printing/report_layout.h"

namespace dl {

// The receipts report: every receipt of the ReceiptList in order (with `selected_only`, only
// the rows selected in the summary), one line per item; the receipt's own columns (Date, Paid To,
// Total, Paid By) on the line of its first item.
Report ReceiptsReport(StoreId store, bool selected_only);

// The Who Owns What report of `items` in their order: Description, Amount (before tax), Owned By,
// Date.
Report OwnedReport(StoreId store, const std::vector<OwnedItem>& items);

}  // namespace dl

#endif  // DIVVYLOOM_PRINTING_REPORT_CONTENT_H_
