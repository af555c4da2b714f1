// divvyloom-tool compact-receipts FILE.DL --rows 0,1,2: selects those receipts (and only those),
// numbered from 0 as export lists them, runs Compact and saves the document, as the Receipts menu
// followed by Save does. The entry row, the empty last receipt, is not numbered.
#include <algorithm>

#include "ledger/actions.h"
#include "ledger/compact.h"
#include "ledger/records.h"
#include "tools/commands.h"
#include "tools/ledger_tool.h"

namespace dl {

namespace {

// "0,1,2": row numbers below `count`.
std::vector<uint32_t> ParseRows(const std::string& text, uint32_t count) {
  std::vector<uint32_t> rows;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, comma - at);
    uint64_t v = 0;
    if (part.empty() || part.size() > 9)
      throw InputError("--rows", "not a row number: '" + part + "'");
    for (const char c : part) {
      if (c < '0' || c > '9') throw InputError("--rows", "not a row number: '" + part + "'");
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v >= count)
      throw InputError(
          "--rows", "row " + part + " does not exist (" +
                        (count == 0 ? std::string("the document has no receipts")
                                    : "the receipts are rows 0 to " + std::to_string(count - 1)) +
                        ")");
    rows.push_back(static_cast<uint32_t>(v));
    at = comma + 1;
  }
  return rows;
}

}  // namespace

int CompactReceiptsCommand(const ToolArgs& args) {
  const std::string* rows_arg = args.Value("--rows");
  if (rows_arg == nullptr) throw UsageError("--rows is required");
  const std::string& path = args.files[0];
  ToolSession session;
  session.OpenForChange(path);
  Document& doc = session.document();
  const StoreId s = session.store();
  const ObjRef context = MakeRef(s, doc_ref::kEditContext);
  const uint32_t count = ElementCount(MakeRef(s, doc_ref::kReceipts), ReceiptList::kElement);
  if (ElementCount(context, EditContext::kElement) != count)
    throw Error(ErrorKind::kDamaged,
                path + ": the summary's selection does not match its receipts");
  const uint32_t numbered = static_cast<uint32_t>(LedgerReceipts(s).size());
  std::vector<uint32_t> rows = ParseRows(*rows_arg, numbered);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Compact is enabled for two selected rows or more whose second is not the last row.
  if (rows.size() < 2 || rows[1] == count - 1)
    throw InputError("--rows",
                     "Compact needs two rows or more, the second not the document's last receipt");
  // Selecting rows is a click in the summary, not an action of its own.
  for (uint32_t i = 0; i < count; ++i) {
    const bool selected = std::binary_search(rows.begin(), rows.end(), i);
    const uint32_t at = record::ElementAt(context, EditContext::kElement, i);
    const uint8_t byte = ObjResolve(context)[at];
    const uint8_t want =
        selected ? (byte | SelectionBytes::kSelected) : (byte & ~SelectionBytes::kSelected);
    if (want != byte) ObjResolveForWrite(context)[at] = want;
  }
  CompactResult result;
  doc.RunAction(action::kCompact, true, [&] { result = CompactReceipts(s); });
  if (result.nobody_present) WarnNobodyPresent();
  doc.Save();
  session.Close();
  Say("wrote " + path + ": " + Counted(result.removed, "receipt") + " compacted into " +
      std::to_string(result.added));
  return kExitOk;
}

}  // namespace dl
