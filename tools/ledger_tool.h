// What the tool's document commands share: a session that runs the engine on a private store 0
// with one document open, names and dates in the tool's text forms, the receipts as the tool
// numbers them.
#ifndef DIVVYLOOM_TOOLS_LEDGER_TOOL_H_
#define DIVVYLOOM_TOOLS_LEDGER_TOOL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "tools/cli.h"
#include "values/packed_date.h"

namespace dl {

// The engine on a private store 0 and one Document. The destructor closes the document, ignoring
// errors, and stops the engine.
class ToolSession {
 public:
  ToolSession();
  ~ToolSession();
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;

  // Opens `path` for changing in place; a damaged-file Error when it is not a document, a
  // read-only or in-use FileError when it may only be read.
  void OpenForChange(const std::string& path);
  // Opens a private copy of `path`, so reading never changes the file or waits for its lock; a
  // damaged-file Error when it is not a document.
  void OpenForReading(const std::string& path);
  // Closes the document, reporting what its close fails at.
  void Close();

  Document& document() { return document_; }
  StoreId store() const { return StoreIdOf(document_.main()); }

 private:
  Document document_;
  std::string copy_;  // the private copy's path, removed at the end
};

// Texts as the tool reads and writes them (UTF-8) and as the store keeps them (UTF-16).
std::string Utf8Of(std::u16string_view text);
std::u16string Utf16Of(std::string_view text);

// ISO 8601 calendar dates ("2026-03-05") of packed dates; "" for 0. ParseIsoDate accepts only a
// date the calendar and the packed form hold (years 100 to 4095).
std::string IsoDate(PackedDate packed);
bool ParseIsoDate(std::string_view text, PackedDate* packed);

// Message 32877 on standard error: a Split Equally item fell on a date nobody was present.
void WarnNobodyPresent();

// The receipts as the tool numbers them (export lists them, --rows counts them): the summary's
// rows in order without the entry row, a last receipt still as New Receipt made it.
std::vector<ObjRef> LedgerReceipts(StoreId store);

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_LEDGER_TOOL_H_
