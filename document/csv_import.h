// Receipts from a CSV file into the open document. Three layouts are read: the program's own
// export (one row per item, as `divvyloom-tool export --csv` writes it), the shares layout that
// shared-expense services export (Date, Description, Category, Cost, Currency, then one column per
// member holding that member's net share of the row, positive for what the member paid beyond
// it), and any other table whose columns are mapped to Date, Paid To, Total, Paid By, Charge To and
// Description. The plan says for every source row the receipts it becomes, or why it is refused;
// nothing is written until WriteCsvImport, which enters the accepted rows as one undoable action.
//
// A shares row becomes one receipt paid by its one member with a positive net and charged to the
// others (and the payer's own part of the cost) as Custom amounts; a row with several positive
// members becomes one receipt per payer, each for that payer's net and charged to the members who
// owe in proportion to what they owe. Its Description is the receipt's Paid To, its Category the
// item's description.
#ifndef DIVVYLOOM_DOCUMENT_CSV_IMPORT_H_
#define DIVVYLOOM_DOCUMENT_CSV_IMPORT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/csv_table.h"
#include "platform/regional_settings.h"
#include "store/format.h"
#include "values/packed_date.h"

namespace dl {

class Document;

enum class CsvLayout : uint8_t { kExport, kShares, kColumns };

// A plan holds at most kMaxCsvRows receipts and kMaxCsvShares Custom shares; the shares rows past
// that bound are not planned (the plan's error says so).
inline constexpr size_t kMaxCsvShares = 500000;
// The people a plan offers to add: a household's worth, as the JSON import allows. Rows naming
// further unknown people are refused all the same.
inline constexpr size_t kMaxCsvNewPeople = 1000;

// The fields a mapped column can fill.
namespace csv_field {
inline constexpr size_t kDate = 0, kPaidTo = 1, kTotal = 2, kPaidBy = 3, kChargeTo = 4,
                        kDescription = 5, kCount = 6;
}
// Their names as headers and the mapping shows them.
extern const char* const kCsvFieldNames[csv_field::kCount];

struct CsvOptions {
  CsvLayout layout = CsvLayout::kColumns;
  // kColumns: the column each field is read from, -1 for none; whether the first row is a header.
  int columns[csv_field::kCount] = {-1, -1, -1, -1, -1, -1};
  bool header = true;
  DateOrder date_order = DateOrder::kYearMonthDay;
  char decimal = '.';  // '.' or ','
  // The document's currency (ISO 4217): shares rows in another one are refused.
  std::string currency = "USD";
};

// The layout from the first row, the date order and decimal separator from the data (the regional
// settings' where the data leaves them open), the currency from the regional settings.
CsvOptions GuessCsvOptions(const CsvTable& table);

// Reads a date in `order`, its parts joined by "/", "-" or "." (a time after it is ignored; a
// two-digit year is 2000 and later); false when it is none.
bool ParseCsvDate(std::string_view text, DateOrder order, PackedDate* date);
// Reads an amount with `decimal` as its separator (the other of "." and "," groups digits, as do
// blanks and "'"), a currency symbol or code before or after, a sign or parentheses; whole cents.
// On failure *why gets the reason.
bool ParseCsvAmount(std::string_view text, char decimal, double* cents, std::string* why);

struct PlannedShare {
  std::u16string person;
  double cents;
};

struct PlannedItem {
  double amount = 0;  // cents, before tax
  bool taxed = false;
  double tax_rate = 0;
  std::u16string description;
  std::u16string charge_to;          // a choice's name; empty: the shares below
  std::vector<PlannedShare> custom;  // Custom amounts, adding up to the amount
  std::u16string owned_by;           // a person's name, "Split Equally"; empty: nobody
};

struct PlannedReceipt {
  PackedDate date;
  std::u16string paid_to, paid_by;
  double total = 0;
  std::vector<PlannedItem> items;
};

struct CsvRowPlan {
  size_t line = 0;  // the file's line where the row (an exported receipt: its first item) begins
  std::vector<PlannedReceipt> receipts;
  std::string refusal;  // why the row is refused; empty when it is accepted
};

struct CsvPlan {
  std::vector<CsvRowPlan> rows;
  // Names no person or choice has, in file order; at most kMaxCsvNewPeople.
  std::vector<std::u16string> unknown_people;
  std::string error;  // the table's own (ReadCsv), or the layout's
  size_t ReceiptCount() const;
  size_t RefusedCount() const;
};

// The plan for `table` in document store `store`; the names in `assumed_people` count as people
// (the ones the caller offers to add).
CsvPlan PlanCsvImport(StoreId store, const CsvTable& table, const CsvOptions& options,
                      std::span<const std::u16string> assumed_people = {});

// A planned receipt's Date, Paid To, Total, Paid By and Charge To as the summary shows them.
std::vector<std::string> PlannedReceiptCells(StoreId store, const PlannedReceipt& receipt);

struct CsvImported {
  size_t receipts = 0;
  size_t people = 0;            // people added
  bool nobody_present = false;  // a Split Equally item fell on a date nobody lived there
};

// Enters every accepted row of the plan into document store `store`, inside the action the caller
// began: the people of `people` are added first, moved in on the earliest date of the receipts;
// the receipts go before the entry row in file order, their Paid To names are remembered, and
// every balance is recomputed.
CsvImported EnterCsvImport(StoreId store, const CsvTable& table, const CsvOptions& options,
                           std::span<const std::u16string> people);

// EnterCsvImport as the action Import (action::kImport), adding the plan's unknown people when
// `add_people`. Nothing is done (and no action begun) when no receipt would be entered.
CsvImported WriteCsvImport(Document& doc, const CsvTable& table, const CsvOptions& options,
                           bool add_people);

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_CSV_IMPORT_H_
