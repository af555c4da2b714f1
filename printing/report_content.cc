/*
 * Turns document records into a Report of plain strings. ReceiptsReport and OwnedReport both get
 * their columns from ListColumns, then append one line of cells per item in the order of those
 * columns, since cells and columns are matched by position alone. The receipts report also counts
 * the lines of each receipt, which pagination uses to keep a receipt together.
 */
#include "printing/report_content.h"

#include <string_view>

#include "ledger/item_rows.h"
#include "ledger/list_state.h"
#include "ledger/records.h"
#include "ledger/summary.h"
#include "resources/strings.h"
#include "values/value_text.h"

namespace dl {

namespace {

// The width a list gives a column the document holds no width for.
constexpr int kUnstoredWidth = 60;

// The first `count` columns of a list's column string (an alignment letter and a title per line)
// with the widths stored at `widths`.
std::vector<ReportColumn> ListColumns(StringId string_id, uint32_t count, ObjRef widths) {
  std::vector<ReportColumn> columns;
  std::string_view rest = LoadString(string_id);
  while (!rest.empty() && columns.size() < count) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A blank line is skipped before its first character is read, and does not count towards the
    // limit.
    if (line.empty()) continue;
    columns.push_back({std::string(line.substr(1)), kUnstoredWidth, line[0] == 'R'});
  }
  const std::vector<uint16_t> stored = StoredWidths(widths, count);
  // Either list may be the shorter: surplus widths are dropped, and a column without one keeps
  // kUnstoredWidth.
  for (size_t c = 0; c < stored.size() && c < columns.size(); ++c)
    columns[c].screen_width = stored[c];
  return columns;
}

}  // namespace

Report ReceiptsReport(StoreId store, bool selected_only) {
  Report report;
  report.columns = ListColumns(kSummaryColumnsString, 4, MakeRef(store, doc_ref::kSummaryWidths));
  for (ReportColumn& c :
       ListColumns(kItemColumnsString, kItemColumnCount, MakeRef(store, doc_ref::kItemWidths)))
    report.columns.push_back(std::move(c));
  const ObjRef list = MakeRef(store, doc_ref::kReceipts);
  const uint32_t rows = ElementCount(list, ReceiptList::kElement);
  const ObjRef selection = MakeRef(store, doc_ref::kEditContext);
  for (uint32_t row = 0; row < rows; ++row) {
    if (selected_only && !RowSelected(selection, row)) continue;
    const ObjRef receipt = ReceiptList::Entry::Get(list, row);
    const uint32_t items = ElementCount(receipt, ReceiptItem::kSize);
    for (uint32_t i = 0; i < items; ++i) {
      std::vector<std::string> line;
      // The lines after the first get empty strings here, so that the item cells still land in
      // their own columns.
      for (uint8_t c = summary_column::kDate; c <= summary_column::kPaidBy; ++c)
        line.push_back(i == 0 ? SummaryCell(store, row, c).text : std::string());
      // A per-item custom choice has no name and prints nothing.
      line.push_back(NameOf(ReceiptItem::ChargeTo::Get(receipt, i)));
      for (uint8_t c = item_column::kAmount; c < kItemColumnCount; ++c)
        line.push_back(ItemCell(receipt, i, c).text);
      report.lines.push_back(std::move(line));
    }
    // A receipt without items adds a 0 here and no line, so the counts still sum to the number of
    // lines, as PaginateReceipts needs.
    report.receipt_lines.push_back(items);
  }
  return report;
}

Report OwnedReport(StoreId store, const std::vector<OwnedItem>& items) {
  Report report;
  // Makes LayoutReport use a fixed number of lines per page; receipt_lines stays empty.
  report.receipts = false;
  report.columns =
      ListColumns(kOwnedColumnsString, kOwnedColumnCount, MakeRef(store, doc_ref::kWhoOwnsWidths));
  for (const OwnedItem& e : items) {
    report.lines.push_back({ItemCell(e.receipt, e.item, item_column::kDescription).text,
                            ItemCell(e.receipt, e.item, item_column::kAmount).text,
                            ItemCell(e.receipt, e.item, item_column::kOwnedBy).text,
                            FormatDate(Receipt::Date::Get(e.receipt))});
  }
  return report;
}

}  // namespace dl
