// divvyloom-tool compact-receipts FILE.DL --rows 0,1,2: selects those rows of the receipt summary
// (and only those), runs Compact and saves the document, as the Receipts menu followed by Save
// does.
#include <iostream>

#include "ledger/actions.h"
#include "ledger/compact.h"
#include "ledger/records.h"
#include "tools/commands.h"
#include "tools/ledger_tool.h"

namespace dl {

namespace {

constexpr const char* kUsage =
    "usage: divvyloom-tool compact-receipts FILE.DL --rows R,R,... [--locale NAME]\n";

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
      throw InputError("--rows", "row " + part + " does not exist (the summary has " +
                                     std::to_string(count) + " rows)");
    rows.push_back(static_cast<uint32_t>(v));
    at = comma + 1;
  }
  return rows;
}

}  // namespace

int CompactReceiptsCommand(const std::vector<std::string>& args) {
  ToolArgs parsed;
  if (!ParseToolArgs(args, 1, {}, {"--rows"}, kUsage, &parsed)) return kExitUsage;
  if (!parsed.values.count("--rows")) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  return RunToolCommand("compact-receipts", [&] {
    ToolSession session(parsed);
    session.OpenForChange(parsed.files[0]);
    Document& doc = session.document();
    const uint32_t s = session.store();
    const ObjRef context = MakeRef(s, doc_ref::kEditContext);
    const uint32_t count = ElementCount(MakeRef(s, doc_ref::kReceipts), ReceiptList::kElement);
    if (ElementCount(context, EditContext::kElement) != count)
      throw InputError(parsed.files[0], "the summary's selection does not match its receipts");
    const std::vector<uint32_t> rows = ParseRows(parsed.values.at("--rows"), count);
    std::vector<bool> selected(count, false);
    for (const uint32_t r : rows) selected[r] = true;
    // Compact is enabled for two selected rows or more whose second is not the last row.
    std::vector<uint32_t> chosen;
    for (uint32_t i = 0; i < count; ++i)
      if (selected[i]) chosen.push_back(i);
    if (chosen.size() < 2 || chosen[1] == count - 1)
      throw InputError("--rows",
                       "Compact needs two selected rows or more, the second not the last row");
    // Selecting rows is a click in the summary, not an action of its own.
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = record::ElementAt(context, EditContext::kElement, i);
      const uint8_t byte = ObjResolve(context)[at];
      const uint8_t want =
          selected[i] ? (byte | SelectionBytes::kSelected) : (byte & ~SelectionBytes::kSelected);
      if (want != byte) ObjResolveForWrite(context)[at] = want;
    }
    CompactResult result;
    doc.RunAction(action::kCompact, true, [&] { result = CompactReceipts(s); });
    if (result.nobody_present) WarnNobodyPresent();
    doc.Save();
    return 0;
  });
}

}  // namespace dl
