// The JSON ledger into a document and the ledger out of one, on an open document store and
// without files: what the import and export commands run (and the fuzz targets drive).
#ifndef DIVVYLOOM_TOOLS_LEDGER_IO_H_
#define DIVVYLOOM_TOOLS_LEDGER_IO_H_

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "tools/json_reader.h"

namespace dl {

// Fills store s, a new document as the template makes it, from the ledger `root`; returns how
// many receipts it holds. Throws InputError (naming the place) for input the import refuses.
// *nobody_present, when given, is set when a Split Equally item falls on a date nobody lived in
// the household.
size_t ImportLedger(StoreId s, const JsonValue& root, bool* nobody_present = nullptr);

// Writes the ledger of document store s as the JSON ImportLedger reads, or one CSV row per item.
void ExportLedgerJson(StoreId s, std::ostream& out);
void ExportLedgerCsv(StoreId s, std::ostream& out);

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_LEDGER_IO_H_
