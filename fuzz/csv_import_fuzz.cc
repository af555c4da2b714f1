// A CSV file through the whole import: read, its layout and forms guessed (the first byte may
// override the date order and the decimal separator), planned against a household of two,
// previewed, and entered with its unknown people into the document. Every row is accepted or
// refused, the document gains exactly the planned receipts, and it still saves and opens again;
// never a crash, a hang or another exception than the engine's own limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "document/csv_import.h"
#include "document/csv_table.h"
#include "document/document.h"
#include "fuzz/fuzz_support.h"
#include "ledger/household.h"
#include "ledger/records.h"
#include "platform/file.h"
#include "platform/regional_settings.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/save.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dl;
  static const bool settings = [] {
    SetRegionalOverride(RegionalSettings{});
    return true;
  }();
  (void)settings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CsvTable table = ReadCsv(text);
  CsvOptions options = GuessCsvOptions(table);
  if (size > 0 && (data[0] & 0x80) != 0) {
    options.decimal = (data[0] & 1) ? ',' : '.';
    options.date_order = static_cast<DateOrder>((data[0] >> 1) % 3);
  }
  fuzz::InputScope scope;
  const ObjRef root = fuzz::OpenDocument(TemplateDocumentImage());
  if (!root) std::abort();  // the template document always opens
  const StoreId s = StoreIdOf(root);
  std::vector<uint8_t> saved;
  try {
    AddPerson(s, u"Ann");
    AddPerson(s, u"Bob");
    const CsvPlan plan = PlanCsvImport(s, table, options);
    for (const CsvRowPlan& row : plan.rows)
      if (!row.refusal.empty() && !row.receipts.empty()) std::abort();  // refused, or receipts
    const CsvPlan assumed = PlanCsvImport(s, table, options, plan.unknown_people);
    for (const CsvRowPlan& row : assumed.rows)
      for (const PlannedReceipt& r : row.receipts) PlannedReceiptCells(s, r);
    const uint32_t before = ElementCount(MakeRef(s, doc_ref::kReceipts), ReceiptList::kElement);
    const CsvImported done = EnterCsvImport(s, table, options, plan.unknown_people);
    if (done.receipts != assumed.ReceiptCount()) std::abort();  // what was planned is entered
    const uint32_t after = ElementCount(MakeRef(s, doc_ref::kReceipts), ReceiptList::kElement);
    if (after < before + done.receipts) std::abort();
    Eng().file_reserve = 0;  // as the program saves
    StoreSave(root);
    saved = fuzz::StoreFileBytes(s);
  } catch (const StoreError&) {
    return 0;  // more receipts than the handle table holds, a text longer than a text can be
  } catch (const OutOfMemory&) {
    return 0;
  }
  fuzz::CloseDocuments();
  if (!fuzz::OpenDocument(saved)) std::abort();  // an imported document always opens
  return 0;
}
