/*
 * Turns a parsed CSV table into receipts of a document in three stages: guess how the file is laid
 * out, plan each row, then write the plan. Planning reads the store but changes nothing, and a row
 * that cannot be read carries a refusal instead of receipts. Planner and Writer look names up
 * through the same Names class, so a name accepted in the plan resolves the same way when written.
 * New people are assumed while planning and must be added to the store before the Writer looks up
 * its first name. Balances are recomputed once, after the last receipt.
 */
#include "document/csv_import.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "document/document.h"
#include "ledger/actions.h"
#include "ledger/balances.h"
#include "ledger/field_entry.h"
#include "ledger/household.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

const char* const kCsvFieldNames[csv_field::kCount] = {"Date",    "Paid To",   "Total",
                                                       "Paid By", "Charge To", "Description"};

namespace {

// The header the export writes, and the columns of the shares layout before its members.
constexpr const char* kExportHeader[] = {"Date",        "Paid To",   "Paid By", "Total",
                                         "Item",        "Amount",    "Taxed",   "Tax Rate",
                                         "Description", "Charge To", "Owned By"};
namespace ex {
// Positions in kExportHeader; the two must change together, because HeaderIs checks the order of
// the titles and the rows are then read by these numbers.
constexpr size_t kDate = 0, kPaidTo = 1, kPaidBy = 2, kTotal = 3, kItem = 4, kAmount = 5,
                 kTaxed = 6, kTaxRate = 7, kDescription = 8, kChargeTo = 9, kOwnedBy = 10;
}
constexpr const char* kSharesHeader[] = {"Date", "Description", "Category", "Cost", "Currency"};
// Also the index of the first member column, 5: the member names follow the fixed titles in the
// header row.
constexpr size_t kSharesMembers = std::size(kSharesHeader);
// Other names a mapped column's header may have.
constexpr const char* kFieldAliases[csv_field::kCount][4] = {
    {"date", "day", "when", nullptr},
    {"paid to", "payee", "store", "merchant"},
    {"total", "amount", "cost", "price"},
    {"paid by", "payer", "who paid", nullptr},
    {"charge to", "split", "charged to", "for"},
    {"description", "item", "note", "memo"},
};
// Items of one exported receipt; a household's receipts have a few.
constexpr size_t kMaxItems = 1000;

// Folds ASCII letters and leaves other bytes alone, so UTF-8 sequences pass through intact and "É"
// and "é" stay different.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Blanks around a cell, no-break spaces (U+00A0, U+202F) among them.
std::string_view Trim(std::string_view s) {
  // Each pass takes one blank off one end and starts over, so mixed runs of spaces, tabs and
  // no-break spaces go too. The no-break spaces are removed as whole UTF-8 sequences, never a byte
  // at a time. The result is a view into the caller's text and lives no longer than that text.
  for (;;) {
    if (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
      s.remove_prefix(1);
    } else if (s.starts_with("\xC2\xA0")) {
      s.remove_prefix(2);
    } else if (s.starts_with("\xE2\x80\xAF")) {
      s.remove_prefix(3);
    } else if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
      s.remove_suffix(1);
    } else if (s.ends_with("\xC2\xA0")) {
      s.remove_suffix(2);
    } else if (s.ends_with("\xE2\x80\xAF")) {
      s.remove_suffix(3);
    } else {
      return s;
    }
  }
}

// Compares the leading cells, so further columns after the expected titles are accepted; the
// shares layout depends on this for its member columns.
bool HeaderIs(const std::vector<std::string>& cells, std::span<const char* const> names) {
  if (cells.size() < names.size()) return false;
  for (size_t i = 0; i < names.size(); ++i)
    if (Lower(Trim(cells[i])) != Lower(names[i])) return false;
  return true;
}

// A short row reads as if padded with empty cells. The shared static empty string lets this return
// a reference in both cases.
const std::string& CellAt(const CsvRow& row, size_t i) {
  static const std::string kEmpty;
  return i < row.cells.size() ? row.cells[i] : kEmpty;
}

std::u16string Utf16(std::string_view s) {
  return Utf8ToUtf16(s, s.size());
}

std::string Utf8(std::u16string_view s) {
  return Utf16ToUtf8(s);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// --- Guessing ---

bool DigitsAfterAre(std::string_view s, size_t at, size_t n) {
  size_t count = 0;
  while (at + count < s.size() && IsDigit(s[at + count])) ++count;
  return count == n;
}

// +1 for ".", -1 for ",", 0 when the cell does not tell.
int DecimalVote(std::string_view s) {
  // When both separators occur, the later one is the decimal: "1.234,56" votes -1. With one kind,
  // exactly three digits after its last occurrence could be grouping, so "1,234" votes 0, while
  // "12.5" votes +1.
  const size_t dot = s.rfind('.'), comma = s.rfind(',');
  if (dot != std::string_view::npos && comma != std::string_view::npos) return dot > comma ? 1 : -1;
  const size_t at = dot != std::string_view::npos ? dot : comma;
  if (at == std::string_view::npos || DigitsAfterAre(s, at + 1, 3)) return 0;
  return dot != std::string_view::npos ? 1 : -1;
}

// The columns of `table` that hold amounts and dates under options' layout.
void AmountAndDateColumns(const CsvOptions& o, size_t width, std::vector<size_t>* amounts,
                          std::vector<size_t>* dates) {
  switch (o.layout) {
    case CsvLayout::kExport:
      *amounts = {ex::kTotal, ex::kAmount};
      *dates = {ex::kDate};
      break;
    case CsvLayout::kShares:
      amounts->push_back(3);
      // Each column after the fixed ones is a member's share, so it votes on the decimal separator
      // as the cost does.
      for (size_t i = kSharesMembers; i < width; ++i) amounts->push_back(i);
      *dates = {0};
      break;
    case CsvLayout::kColumns:
      if (o.columns[csv_field::kTotal] >= 0)
        amounts->push_back(static_cast<size_t>(o.columns[csv_field::kTotal]));
      if (o.columns[csv_field::kDate] >= 0)
        dates->push_back(static_cast<size_t>(o.columns[csv_field::kDate]));
      break;
  }
}

void GuessColumns(const CsvTable& table, CsvOptions* o) {
  const std::vector<std::string>& first = table.rows.front().cells;
  bool named = false;
  for (size_t f = 0; f < csv_field::kCount; ++f) {
    // A field takes the leftmost free column whose title is one of its aliases, and fields choose
    // in their own order. "Date, Store, Amount, Note" gives date 0, paid to 1, total 2 and
    // description 3. The test on taken keeps one column from serving two fields.
    for (size_t c = 0; c < first.size() && o->columns[f] < 0; ++c) {
      const std::string header = Lower(Trim(first[c]));
      const bool taken = std::find(std::begin(o->columns), std::end(o->columns),
                                   static_cast<int>(c)) != std::end(o->columns);
      for (const char* alias : kFieldAliases[f])
        if (!taken && alias != nullptr && header == alias) o->columns[f] = static_cast<int>(c);
    }
    named = named || o->columns[f] >= 0;
  }
  // One recognised title is enough to treat the first row as a header; with none, the row counts
  // as data and is planned like the rest.
  o->header = named;
  if (named) return;
  // No header: the fields in their own order.
  for (size_t f = 0; f < csv_field::kCount; ++f)
    o->columns[f] = f < first.size() ? static_cast<int>(f) : -1;
}

}  // namespace

bool ParseCsvDate(std::string_view text, DateOrder order, PackedDate* date) {
  text = Trim(text);
  // Drops a time of day: "2024-03-05T10:00" and "2024-03-05 10:00" both leave "2024-03-05".
  if (const size_t t = text.find_first_of("T "); t != std::string_view::npos)
    text = text.substr(0, t);
  uint32_t parts[3] = {};
  size_t digits[3] = {};
  size_t part = 0;
  char separator = 0;
  for (const char c : text) {
    if (IsDigit(c)) {
      // Four digits at most per part, which also keeps the number far from overflowing. A
      // separator must follow at least one digit and match the first one used, so "3//5" and
      // "3/5-24" are refused.
      if (digits[part] >= 4) return false;
      parts[part] = parts[part] * 10 + static_cast<uint32_t>(c - '0');
      ++digits[part];
    } else if ((c == '/' || c == '-' || c == '.') && part < 2 && digits[part] > 0 &&
               (separator == 0 || separator == c)) {
      separator = c;
      ++part;
    } else {
      return false;
    }
  }
  if (part != 2 || digits[2] == 0) return false;
  // Indexes into parts, starting from month, day, year; the two tests below adjust them for the
  // other orders.
  size_t y = 2, m = 0, d = 1;
  if (order == DateOrder::kYearMonthDay) y = 0, m = 1, d = 2;
  if (order == DateOrder::kDayMonthYear) d = 0, m = 1;
  // A year has two or four digits. In month, day, year order "3/5/24" gives parts 3, 5 and 24,
  // read as 5 March 2024. The calendar check comes before packing, so a date such as 30 February
  // is refused and *date stays untouched.
  if (digits[m] > 2 || digits[d] > 2 || digits[y] == 3 || digits[y] == 1) return false;
  const uint32_t year = digits[y] == 2 ? 2000 + parts[y] : parts[y];
  if (!IsCalendarDate(year, parts[m], parts[d])) return false;
  *date = PackDate(year, parts[m], parts[d]);
  return true;
}

// Reads an amount into whole cents, or sets *why and leaves *cents alone. With ',' as the decimal,
// "(1.234,5 €)" loses its parentheses and becomes negative, the number runs from the first digit
// to the last, '.' is skipped as grouping, and 1234 with fraction 50 gives -123450.
bool ParseCsvAmount(std::string_view text, char decimal, double* cents, std::string* why) {
  const char group = decimal == ',' ? '.' : ',';
  const auto bad = [&](const std::string& reason) {
    *why = reason + ": \"" + std::string(Trim(text)) + "\"";
    return false;
  };
  // No-break spaces group digits or part a symbol from the number, as blanks do.
  std::string spaced(text);
  for (const std::string_view nbsp : {"\xC2\xA0", "\xE2\x80\xAF"})
    for (size_t at; (at = spaced.find(nbsp)) != std::string::npos;)
      spaced.replace(at, nbsp.size(), " ");
  std::string_view s = Trim(spaced);
  if (s.empty()) return bad("no amount");
  bool negative = false;
  if (s.front() == '(' && s.back() == ')') {
    negative = true;
    s = Trim(s.substr(1, s.size() - 2));
  }
  // From the first digit (or a decimal separator before it) to the last is the number; around
  // it a sign and a currency symbol or code.
  size_t begin = s.find_first_of("0123456789");
  const size_t last = s.find_last_of("0123456789");
  if (begin == std::string_view::npos) return bad("not an amount");
  // Lets ".50" read as 50 cents; otherwise the separator would count as text before the number and
  // be refused below.
  if (begin > 0 && s[begin - 1] == decimal) --begin;
  // The sign may stand on either side, as in "-5" or "5-", but once. Parentheses have already set
  // negative, so "(-5)" is refused rather than turned back to positive. Other characters, such as
  // a currency symbol, are ignored.
  for (const std::string_view side : {s.substr(0, begin), s.substr(last + 1)}) {
    for (const char c : side) {
      if (c == '-' && !negative)
        negative = true;
      else if (c == '-' || c == decimal || c == group || IsDigit(c))
        return bad("not an amount");
    }
  }
  int64_t whole = 0, fraction = 0;
  int fraction_digits = -1;  // -1: no decimal separator yet
  for (const char c : s.substr(begin, last + 1 - begin)) {
    if (IsDigit(c) && fraction_digits < 0) {
      // Tested before the multiplication so that a long run of digits cannot overflow whole. The
      // value may still end up past the limit here; the exact test follows the loop.
      if (whole > static_cast<int64_t>(kMaxAmountCents / 100)) return bad("out of range");
      whole = whole * 10 + (c - '0');
    } else if (IsDigit(c)) {
      if (fraction_digits == 2) {
        // Digits after the cents must be zeros: "12.3400" reads as 1234 cents, while "12.345" is
        // refused instead of being rounded.
        if (c != '0') return bad("fractions of a cent");
        continue;
      }
      fraction = fraction * 10 + (c - '0');
      ++fraction_digits;
    } else if (c == decimal && fraction_digits < 0) {
      // From here on grouping characters and a second decimal separator are refused, because both
      // are tested against fraction_digits.
      fraction_digits = 0;
    } else if (fraction_digits >= 0 || (c != group && c != ' ' && c != '\'')) {
      return bad("not an amount");
    }
  }
  // A single decimal digit counts tens of cents: "7.5" has fraction 5, made 50, for 750 cents.
  if (fraction_digits == 1) fraction *= 10;
  const double value = static_cast<double>(whole) * 100.0 + static_cast<double>(fraction);
  // The sign is applied after this test and not to a zero, so "-0.00" yields 0 rather than
  // negative zero.
  if (value > kMaxAmountCents) return bad("out of range");
  *cents = negative && value != 0 ? -value : value;
  return true;
}

// The steps build on each other: the layout decides which columns hold amounts and dates, and
// those cells then decide the decimal separator and the date order. An empty table returns early
// with the regional settings.
CsvOptions GuessCsvOptions(const CsvTable& table) {
  CsvOptions o;
  const RegionalSettings regional = CurrentRegionalSettings();
  o.currency = regional.currency_code;
  o.decimal = regional.currency_decimal_separator == "," ? ',' : '.';
  if (table.rows.empty()) return o;
  const std::vector<std::string>& first = table.rows.front().cells;
  if (HeaderIs(first, kExportHeader)) {
    o.layout = CsvLayout::kExport;
  } else if (HeaderIs(first, kSharesHeader) && first.size() > kSharesMembers) {
    o.layout = CsvLayout::kShares;
  } else {
    GuessColumns(table, &o);
  }
  std::vector<size_t> amounts, dates;
  AmountAndDateColumns(o, first.size(), &amounts, &dates);
  const size_t from = o.header ? 1 : 0;
  // Amounts vote across all data rows, so one odd cell is outvoted; a tie, or no telling cell,
  // keeps the regional separator.
  int votes = 0;
  for (size_t r = from; r < table.rows.size(); ++r)
    for (const size_t c : amounts) votes += DecimalVote(CellAt(table.rows[r], c));
  if (votes != 0) o.decimal = votes > 0 ? '.' : ',';
  // The locale's order first, then year first, then the other two: the first that reads every
  // date, else the one that reads the most.
  std::vector<DateOrder> orders = {regional.date_order, DateOrder::kYearMonthDay,
                                   DateOrder::kMonthDayYear, DateOrder::kDayMonthYear};
  size_t best_count = 0;
  o.date_order = regional.date_order;
  // Since a later order must read strictly more dates to win, ties go to the earlier one. A file
  // with just 03/04/2024 keeps the locale's order; a further row of 25/12/2024 tips it to day
  // first.
  for (const DateOrder order : orders) {
    size_t read = 0;
    for (size_t r = from; r < table.rows.size(); ++r) {
      PackedDate d;
      for (const size_t c : dates) read += ParseCsvDate(CellAt(table.rows[r], c), order, &d);
    }
    if (read > best_count) best_count = read, o.date_order = order;
  }
  return o;
}

size_t CsvPlan::ReceiptCount() const {
  size_t n = 0;
  for (const CsvRowPlan& r : rows) n += r.receipts.size();
  return n;
}

size_t CsvPlan::RefusedCount() const {
  return static_cast<size_t>(std::count_if(rows.begin(), rows.end(),
                                           [](const CsvRowPlan& r) { return !r.refusal.empty(); }));
}

namespace {

// Names in the order CompareText gives them, so that a name is found as the program compares it.
struct TextLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return CompareText(a, b) < 0;
  }
};
using NameSet = std::set<std::u16string, TextLess>;

// The names of one document: its people, its Charge To and Owned By choices. Each list is read
// once, into an index by name: a file may name thousands of people, a few on every row.
class Names {
 public:
  Names(StoreId store, std::span<const std::u16string> assumed)
      : s_(store), assumed_(assumed.begin(), assumed.end()) {}

  ObjRef Ref(Handle handle) const { return MakeRef(s_, handle); }

  // The person of that name, active or not; 0 when none.
  ObjRef Person(const std::u16string& name) const {
    for (const Handle list : {doc_ref::kPersons, doc_ref::kInactivePersons})
      if (const ObjRef p = Listed(list, name)) return p;
    return ObjRef{};
  }
  // A Charge To choice of that name (Split Equally, a person's own, a category), active or not.
  ObjRef Choice(const std::u16string& name) const {
    for (const Handle list : {doc_ref::kChargeChoices, doc_ref::kInactiveChoices}) {
      const ObjRef c = Listed(list, name);
      // The Custom choice is passed over so that it reads as not found; ChargeTo can then refuse
      // it with its own reason instead of accepting a name without shares.
      if (c && c != Ref(doc_ref::kCustomChoice)) return c;
    }
    return ObjRef{};
  }
  // Why `name` cannot be a new person's (as Settings checks names), "" when it can.
  std::string Unfit(const std::u16string& name) const {
    // Settles whether an unknown name may be offered as a new person. Reserved names and existing
    // choices are turned down, which keeps a category such as one used in Charge To from also
    // becoming a person.
    if (name.empty()) return "a person's name is empty";
    for (const Handle reserved :
         {doc_ref::kNobody, doc_ref::kSplitEqually, doc_ref::kCustomChoice, doc_ref::kCustomText})
      if (CompareText(name, ReadText(Ref(reserved))) == 0)
        return "\"" + Utf16ToUtf8(name) + "\" is no person's name";
    if (Choice(name)) return "\"" + Utf16ToUtf8(name) + "\" is a category, not a person";
    return "";
  }
  ObjRef OwnedBy(const std::u16string& name) const {
    // An empty owner means nobody. The two reserved names are matched before people are searched.
    if (name.empty() || CompareText(name, ReadText(Ref(doc_ref::kNobody))) == 0)
      return Ref(doc_ref::kNobody);
    if (CompareText(name, ReadText(Ref(doc_ref::kSplitEqually))) == 0)
      return Ref(doc_ref::kSplitEqually);
    return Person(name);
  }
  bool Assumed(const std::u16string& name) const { return assumed_.count(name) != 0; }
  bool KnownPerson(const std::u16string& name) const { return Person(name) || Assumed(name); }
  // An assumed person counts as a Charge To choice too, because a person has a choice of their own
  // name once added.
  bool KnownChoice(const std::u16string& name) const { return Choice(name) || Assumed(name); }

 private:
  // The first entry of list `handle` with that name; 0 when none.
  ObjRef Listed(Handle handle, const std::u16string& name) const {
    // The index is built the first time a list is asked for and never refreshed, so names added to
    // the store later are not found by this object. For duplicates, try_emplace keeps the first
    // entry in list order.
    auto [index, fresh] = lists_.try_emplace(handle.value());
    if (fresh) {
      const ObjRef list = Ref(handle);
      for (uint32_t i = 0; i < ElementCount(list, 4); ++i)
        if (const ObjRef r = RefList::Entry::Get(list, i))
          index->second.try_emplace(ReadText(r), r);
    }
    const auto it = index->second.find(name);
    return it == index->second.end() ? ObjRef{} : it->second;
  }

  StoreId s_;
  NameSet assumed_;
  mutable std::map<uint32_t, std::map<std::u16string, ObjRef, TextLess>> lists_;  // by handle
};

// Builds one plan from one table; plan_ and the counters accumulate, so an object serves a single
// call of Plan. For the export layout, open_ carries the receipt in progress from row to row,
// while the other two layouts finish within a row.
class Planner {
 public:
  Planner(StoreId store, const CsvOptions& o, std::span<const std::u16string> assumed)
      : names_(store, assumed), o_(o) {}

  CsvPlan Plan(const CsvTable& table) {
    plan_.error = table.error;
    // The two fixed layouts were recognised by their header, so their first row is always skipped;
    // mapped columns may have none.
    const size_t from = o_.layout == CsvLayout::kColumns && !o_.header ? 0 : 1;
    if (o_.layout == CsvLayout::kColumns && o_.columns[csv_field::kDate] < 0)
      plan_.error = "no column is mapped to the date";
    else if (o_.layout == CsvLayout::kColumns && o_.columns[csv_field::kTotal] < 0)
      plan_.error = "no column is mapped to the total";
    // A missing mapping ends the plan before any row, as each would be refused for the same
    // reason. A table that arrives with its own error is still planned for the rows it holds.
    if (!plan_.error.empty() && table.error.empty()) return plan_;
    for (size_t r = from; r < table.rows.size() && !full_; ++r) {
      const CsvRow& row = table.rows[r];
      switch (o_.layout) {
        case CsvLayout::kExport:
          ExportRow(row);
          break;
        case CsvLayout::kShares:
          SharesRow(row, table.rows.front());
          break;
        case CsvLayout::kColumns:
          ColumnsRow(row);
          break;
      }
    }
    // A receipt is closed when the next one starts, so the last one has to be closed here.
    if (open_ != nullptr) FinishExported();
    return plan_;
  }

 private:
  // --- Checks shared by the layouts ---

  bool Refuse(CsvRowPlan& row, const std::string& why) {
    // The first reason is the one kept. Clearing the receipts invalidates references into them, so
    // a caller must stop using its PlannedReceipt after a refusal; the false result lets a check
    // refuse and return in one step.
    if (row.refusal.empty()) row.refusal = why;
    row.receipts.clear();
    return false;
  }
  bool Date(CsvRowPlan& row, std::string_view text, PackedDate* date) {
    if (ParseCsvDate(text, o_.date_order, date)) return true;
    return Refuse(row, "bad date: \"" + std::string(Trim(text)) + "\"");
  }
  bool Amount(CsvRowPlan& row, std::string_view text, double* cents) {
    std::string why;
    if (ParseCsvAmount(text, o_.decimal, cents, &why)) return true;
    return Refuse(row, "bad amount: " + why);
  }
  // `name` is a copy: the refusal clears the row's receipts, which may hold it.
  void Unknown(CsvRowPlan& row, std::u16string name) {
    // A name that cannot be a person's refuses the row without being listed. Others are listed
    // once however many rows use them, up to kMaxCsvNewPeople, and the row is refused until the
    // plan is made again with them assumed.
    if (const std::string unfit = names_.Unfit(name); !unfit.empty())
      return void(Refuse(row, "not a person: " + unfit));
    Refuse(row, "unknown person: " + Utf8(name));
    if (unknown_.size() < kMaxCsvNewPeople && unknown_.insert(name).second)
      plan_.unknown_people.push_back(name);
  }
  bool Person(CsvRowPlan& row, const std::u16string& name) {
    if (names_.KnownPerson(name)) return true;
    Unknown(row, name);
    return false;
  }
  bool ChargeTo(CsvRowPlan& row, const std::u16string& name) {
    if (names_.KnownChoice(name)) return true;
    if (CompareText(name, ReadText(names_.Ref(doc_ref::kCustomText))) == 0 ||
        CompareText(name, ReadText(names_.Ref(doc_ref::kCustomChoice))) == 0)
      return Refuse(row, "the file holds no shares for a Custom charge");
    Unknown(row, name);
    return false;
  }
  std::u16string DefaultPayer() const {
    // The payer preset in the document's new-receipt model; empty when the model has none.
    const ObjRef payer = Receipt::PaidBy::Get(names_.Ref(doc_ref::kNewReceipt));
    return payer != ObjRef{} ? ReadText(payer) : std::u16string();
  }

  // --- The program's own export: one row per item ---

  void ExportRow(const CsvRow& cells) {
    const std::string item = std::string(Trim(CellAt(cells, ex::kItem)));
    // Rows numbered 1, 2, 3 form one receipt: after item 1 open_items_ is 1, so "2" continues it.
    // Another "1" always starts a new receipt, and any other number out of sequence gets a row of
    // its own that is refused. An item past kMaxItems falls into that case too.
    const bool continues = item != "1" && open_ != nullptr && open_items_ < kMaxItems &&
                           item == std::to_string(open_items_ + 1);
    if (!continues) {
      // Must come before the push_back below, which may move the rows and leave open_ dangling.
      if (open_ != nullptr) FinishExported();
      plan_.rows.push_back({cells.line, {PlannedReceipt{}}, ""});
      open_ = &plan_.rows.back();
      open_items_ = 0;
      if (item != "1") Refuse(*open_, "item " + item + " does not follow an item 1");
    }
    // Counted even when the receipt is already refused, so that its remaining items join it
    // instead of each being reported as a stray.
    ++open_items_;
    CsvRowPlan& row = *open_;
    if (!row.refusal.empty()) return;
    PlannedReceipt& r = row.receipts.front();
    // Date, payee, payer and total are taken from the receipt's first row; on the rows that
    // continue it those cells are not read.
    if (!continues) {
      if (!Date(row, CellAt(cells, ex::kDate), &r.date)) return;
      r.paid_to = Utf16(Trim(CellAt(cells, ex::kPaidTo)));
      r.paid_by = Utf16(Trim(CellAt(cells, ex::kPaidBy)));
      if (!r.paid_by.empty() && !Person(row, r.paid_by)) return;
      if (!Amount(row, CellAt(cells, ex::kTotal), &r.total)) return;
    }
    PlannedItem it;
    if (!Amount(row, CellAt(cells, ex::kAmount), &it.amount)) return;
    const std::string taxed = Lower(Trim(CellAt(cells, ex::kTaxed)));
    if (taxed != "yes" && taxed != "no")
      return void(Refuse(row, "Taxed is neither yes nor no: \"" + taxed + "\""));
    it.taxed = taxed == "yes";
    const std::string rate(Trim(CellAt(cells, ex::kTaxRate)));
    // An empty rate is allowed and leaves the item's default in place.
    if (!rate.empty() && ParsePercent(rate, &it.tax_rate) != EntryError::kNone)
      return void(Refuse(row, "bad tax rate: \"" + rate + "\""));
    it.description = Utf16(Trim(CellAt(cells, ex::kDescription)));
    it.charge_to = Utf16(Trim(CellAt(cells, ex::kChargeTo)));
    if (!ChargeTo(row, it.charge_to)) return;
    it.owned_by = Utf16(Trim(CellAt(cells, ex::kOwnedBy)));
    if (CompareText(it.owned_by, ReadText(names_.Ref(doc_ref::kCustomText))) == 0)
      return void(Refuse(row, "the file holds no shares for a Custom owner"));
    // An owner who is assumed has no object in the store yet, hence the second test beside
    // OwnedBy.
    if (!names_.OwnedBy(it.owned_by) && !names_.Assumed(it.owned_by))
      return Unknown(row, it.owned_by);
    r.items.push_back(std::move(it));
  }

  // The items' charges add up to the total within half a cent each, as the JSON import demands:
  // the payer is credited with the charges, not the total.
  void FinishExported() {
    // Two items, 1000 taxed at 0.07 and 500 untaxed, charge 1570. The tolerance is 1 cent for two
    // items, so a total of 1570 passes and 1572 is refused.
    CsvRowPlan& row = *open_;
    open_ = nullptr;
    if (!row.refusal.empty()) return;
    const PlannedReceipt& r = row.receipts.front();
    double charges = 0;
    for (const PlannedItem& it : r.items)
      charges += it.taxed ? it.amount * (1 + it.tax_rate) : it.amount;
    if (std::fabs(charges - r.total) > 0.5 * static_cast<double>(r.items.size()))
      Refuse(row, "bad amount: the items add up to " + FormatAmount(charges) +
                      ", but the total is " + FormatAmount(r.total));
  }

  // --- The shares layout ---

  void SharesRow(const CsvRow& cells, const CsvRow& header) {
    // A member's cell is their net for the row: above zero they are owed money, below zero they
    // owe it. The row becomes one receipt per payer, each with a single item holding custom
    // shares.
    plan_.rows.push_back({cells.line, {}, ""});
    CsvRowPlan& row = plan_.rows.back();
    PackedDate date;
    if (!Date(row, CellAt(cells, 0), &date)) return;
    double cost = 0;
    if (!Amount(row, CellAt(cells, 3), &cost)) return;
    const std::string currency(Trim(CellAt(cells, 4)));
    if (!currency.empty() && Lower(currency) != Lower(o_.currency))
      return void(
          Refuse(row, "the currency " + currency + " is not the document's (" + o_.currency + ")"));
    struct Net {
      std::u16string person;
      double cents;
    };
    std::vector<Net> payers, owers;
    double sum = 0;
    for (size_t c = kSharesMembers; c < header.cells.size(); ++c) {
      const std::string_view text = Trim(CellAt(cells, c));
      double net = 0;
      if (!text.empty() && !Amount(row, text, &net)) return;
      // A member with a blank or zero cell takes no part, so an unknown name in the header does
      // not refuse rows that do not concern it.
      if (net == 0) continue;
      const std::u16string person = Utf16(Trim(header.cells[c]));
      if (!Person(row, person)) continue;  // every unknown member is listed
      sum += net;
      (net > 0 ? payers : owers).push_back({person, net});
    }
    if (!row.refusal.empty()) return;
    // Allows one cent per member taking part for rounding in the file: three shares may miss zero
    // by up to 3 cents.
    if (std::fabs(sum) > static_cast<double>(payers.size() + owers.size()))
      return void(Refuse(
          row, "bad amount: the members' shares add up to " + FormatAmount(sum) + ", not to zero"));
    if (payers.empty()) {
      if (cost != 0) Refuse(row, "bad amount: nobody paid " + FormatAmount(cost));
      return;  // a row that moves no money enters nothing
    }
    // A row makes a receipt per payer with a share per member who owes: bounded in all, as the
    // rows are, since the columns would multiply them.
    const size_t shares = payers.size() * std::max<size_t>(owers.size(), 1) + 1;
    // Checked before anything is built. Three payers and ten who owe count as 3 * 10 + 1 = 31
    // shares. Setting full_ ends the loop in Plan, and the plan's error names the line where it
    // stopped, unless the table already had an error.
    if (receipts_ + payers.size() > kMaxCsvRows || shares_ + shares > kMaxCsvShares) {
      full_ = true;
      const std::string why = "line " + std::to_string(row.line) + ": the file makes more than " +
                              std::to_string(kMaxCsvRows) + " receipts or " +
                              std::to_string(kMaxCsvShares) + " shares";
      if (plan_.error.empty()) plan_.error = why;
      return void(Refuse(row, why));
    }
    receipts_ += payers.size();
    shares_ += shares;
    PlannedItem item;
    item.description = Utf16(Trim(CellAt(cells, 2)));
    const std::u16string paid_to = Utf16(Trim(CellAt(cells, 1)));
    const auto receipt = [&](const std::u16string& payer, double total,
                             std::vector<PlannedShare> shares) {
      // Sorts the shares by name as CompareText orders them, independent of the column order in
      // the file.
      std::sort(shares.begin(), shares.end(), [](const PlannedShare& a, const PlannedShare& b) {
        return CompareText(a.person, b.person) < 0;
      });
      PlannedItem it = item;
      it.amount = total;
      it.custom = std::move(shares);
      row.receipts.push_back({date, paid_to, payer, total, {std::move(it)}});
    };
    double owed = 0;
    for (const Net& o : owers) owed -= o.cents;
    // With a cost of 3000, a payer at +2000 and two members at -1000 each, owed is 2000 and own is
    // 1000, giving three shares of 1000. If the cost is below what is owed, the proportional split
    // below is used.
    if (payers.size() == 1 && cost >= owed) {
      // The payer paid the whole cost: their own part is what the others do not owe (the cents
      // by which the members' shares miss zero included, so that the parts add up to the cost).
      std::vector<PlannedShare> shares;
      for (const Net& o : owers) shares.push_back({o.person, -o.cents});
      const double own = cost - owed;
      if (own != 0) shares.push_back({payers[0].person, own});
      return receipt(payers[0].person, cost, std::move(shares));
    }
    // Each payer is owed their net by the members who owe, in proportion to what each owes; the
    // last takes the cents the rounding leaves.
    for (const Net& p : payers) {
      std::vector<PlannedShare> shares;
      double given = 0;
      // Payers at 600 and 300, with members at -500 and -400, make owed 900. The first receipt
      // splits into round(500 * 600 / 900) = 333 and the remaining 267, the second into 167 and
      // 133, so the two members bear 500 and 400 in all.
      for (size_t i = 0; i < owers.size(); ++i) {
        const double part =
            i + 1 == owers.size() ? p.cents - given : std::round(-owers[i].cents * p.cents / owed);
        given += part;
        if (part != 0) shares.push_back({owers[i].person, part});
      }
      // Reached when cents within the tolerance are owed to payers but nobody owes them, such as
      // two payers at +1. The payer then bears their own amount, so that the item still has a
      // share.
      if (owers.empty()) shares.push_back({p.person, p.cents});
      receipt(p.person, p.cents, std::move(shares));
    }
  }

  // --- Mapped columns ---

  std::string Field(const CsvRow& cells, size_t field) const {
    // An unmapped field reads as empty, the same as a blank cell, so the callers' fallbacks cover
    // both.
    const int c = o_.columns[field];
    return c < 0 ? std::string() : std::string(Trim(CellAt(cells, static_cast<size_t>(c))));
  }

  void ColumnsRow(const CsvRow& cells) {
    plan_.rows.push_back({cells.line, {PlannedReceipt{}}, ""});
    CsvRowPlan& row = plan_.rows.back();
    PlannedReceipt& r = row.receipts.front();
    if (!Date(row, Field(cells, csv_field::kDate), &r.date)) return;
    if (!Amount(row, Field(cells, csv_field::kTotal), &r.total)) return;
    r.paid_to = Utf16(Field(cells, csv_field::kPaidTo));
    r.paid_by = Utf16(Field(cells, csv_field::kPaidBy));
    if (r.paid_by.empty()) r.paid_by = DefaultPayer();
    if (r.paid_by.empty()) return void(Refuse(row, "nobody paid: no Paid By"));
    if (!Person(row, r.paid_by)) return;
    PlannedItem it;
    // The whole total becomes one untaxed item unless PlannedItem's defaults say otherwise, so
    // there are no parts to check against the total.
    it.amount = r.total;
    it.description = Utf16(Field(cells, csv_field::kDescription));
    it.charge_to = Utf16(Field(cells, csv_field::kChargeTo));
    // Falls back to the choice of the new-receipt model's first item, then to Split Equally. The
    // chosen name is checked below like one from the file.
    if (it.charge_to.empty()) {
      const ObjRef choice = ReceiptItem::ChargeTo::Get(names_.Ref(doc_ref::kNewReceipt), 0);
      it.charge_to =
          choice != ObjRef{} ? ReadText(choice) : ReadText(names_.Ref(doc_ref::kSplitEqually));
    }
    if (!ChargeTo(row, it.charge_to)) return;
    r.items.push_back(std::move(it));
  }

  Names names_;
  // Held by reference, so the options must outlive the planner; PlanCsvImport builds and uses it
  // in one expression.
  const CsvOptions& o_;
  CsvPlan plan_;
  NameSet unknown_;             // plan_.unknown_people
  CsvRowPlan* open_ = nullptr;  // the exported receipt whose items are being read
  size_t open_items_ = 0;
  size_t receipts_ = 0, shares_ = 0;  // made by the shares rows
  bool full_ = false;                 // they reached their bound: no further row is planned
};

// --- Writing ---

class Writer {
 public:
  // No people are assumed here: by now each name in the plan has to be found in the store itself,
  // so new people are added before a Writer looks anything up.
  explicit Writer(StoreId store) : s_(store), names_(store, {}) {}

  ObjRef Ref(Handle handle) const { return MakeRef(s_, handle); }

  void Write(const PlannedReceipt& p, ObjRef r) {
    Receipt::Date::Set(r, p.date);
    Receipt::PaidTo::Set(r, PaidTo(p.paid_to));
    Receipt::PaidBy::Set(r, p.paid_by.empty() ? ObjRef{} : names_.Person(p.paid_by));
    Receipt::Total::Set(r, p.total);
    Receipt::Confirmed::Set(r, Receipt::kDateConfirmed | Receipt::kPaidByConfirmed |
                                   Receipt::kPaidToConfirmed | Receipt::kTotalConfirmed);
    // The receipt is expected to hold one item already, so the loop appends from the second on.
    // All the slots exist before Item fills any of them.
    const std::vector<uint8_t> blank = ItemBytes();
    for (size_t i = 1; i < p.items.size(); ++i)
      ObjInsertBytes(r, ObjLength(r), blank.data(), ReceiptItem::kSize);
    for (size_t i = 0; i < p.items.size(); ++i) Item(r, static_cast<uint32_t>(i), p.items[i]);
    RememberPaidTo(s_, r);
  }

 private:
  std::vector<uint8_t> ItemBytes() const {
    // The model item's bytes are returned as a copy, so no pointer into the store is held while
    // Write makes the receipt longer.
    const ObjRef model = Ref(doc_ref::kNewReceipt);
    const uint32_t at = record::ElementAt(model, ReceiptItem::kSize, 0);
    const uint8_t* obj = ObjResolve(model);
    return std::vector<uint8_t>(obj + at, obj + at + ReceiptItem::kSize);
  }

  ObjRef NewText(std::u16string_view text) {
    const ObjRef t = ObjClone(Ref(doc_ref::kEmptyText), Ref(kRootHandle));
    WriteText(t, text);
    return t;
  }

  // The remembered name object of that name, else a new one (remembered once written).
  ObjRef PaidTo(const std::u16string& name) {
    if (name.empty()) return ObjRef{};
    ObjRef listed = ObjRef{};
    if (FindListedName(Ref(doc_ref::kPaidToNames), name, &listed) >= 0) {
      // A listed name object is shared by the receipts that use it, and is marked as in use again
      // before being handed out.
      ObjInUseAgain(listed);
      return listed;
    }
    return NewText(name);
  }

  ObjRef Custom(const PlannedItem& it) {
    std::vector<Share> shares;
    // Shares are stored as fractions of the item: 1000 of 3000 becomes one third. The amount is
    // kept as the basis beside them, and a zero amount gives fractions of 0 instead of a division
    // by zero.
    for (const PlannedShare& s : it.custom)
      shares.push_back({names_.Person(s.person), it.amount != 0 ? s.cents / it.amount : 0.0});
    const ObjRef list = NewShareList(s_, shares, ShareEntry::kTypedAmount);
    ShareList::Basis::Set(list, it.amount);
    const ObjRef choice =
        ObjClone(MakeRef(kPreferencesStore, pref_ref::kChoicePrototype), Ref(kRootHandle));
    ChargeChoice::Shares::Set(choice, list);
    return choice;
  }

  void Item(ObjRef r, uint32_t i, const PlannedItem& it) {
    ReceiptItem::Amount::Set(r, i, it.amount);
    ReceiptItem::TaxRate::Set(r, i, it.tax_rate);
    ReceiptItem::Description::Set(r, i,
                                  it.description.empty() ? ObjRef{} : NewText(it.description));
    // An empty charge_to is how the shares layout marks an item with custom shares; it gets a
    // choice object of its own.
    ReceiptItem::ChargeTo::Set(r, i,
                               it.charge_to.empty() ? Custom(it) : names_.Choice(it.charge_to));
    ReceiptItem::OwnedBy::Set(r, i, names_.OwnedBy(it.owned_by));
    uint8_t flags = ReceiptItem::Flags::Get(r, i) | ReceiptItem::kAmountConfirmed |
                    ReceiptItem::kDescriptionConfirmed | ReceiptItem::kChargeToConfirmed |
                    ReceiptItem::kOwnedByConfirmed;
    // The flags start from what the item already holds, so kTaxed has to be cleared as well as
    // set.
    flags = it.taxed ? flags | ReceiptItem::kTaxed : flags & ~ReceiptItem::kTaxed;
    ReceiptItem::Flags::Set(r, i, flags);
  }

  StoreId s_;
  Names names_;
};

}  // namespace

CsvPlan PlanCsvImport(StoreId store, const CsvTable& table, const CsvOptions& options,
                      std::span<const std::u16string> assumed_people) {
  return Planner(store, options, assumed_people).Plan(table);
}

std::vector<std::string> PlannedReceiptCells(StoreId store, const PlannedReceipt& r) {
  std::u16string charge_to;
  if (r.items.size() > 1)
    charge_to = ReadText(MakeRef(store, doc_ref::kItemizedText));
  else if (!r.items.empty())
    charge_to = r.items[0].charge_to.empty() ? ReadText(MakeRef(store, doc_ref::kCustomChoice))
                                             : r.items[0].charge_to;
  // Same order as the first five of kCsvFieldNames: date, paid to, total, paid by, charge to. An
  // itemized receipt shows the itemized text in place of one item's choice.
  return {FormatDate(r.date), Utf8(r.paid_to), FormatAmount(r.total), Utf8(r.paid_by),
          Utf8(charge_to)};
}

namespace {

// Enters `plan`, made with `people` assumed, before they are added: adding them leaves the names
// the plan was checked against as they were, so the plan holds as it is.
CsvImported EnterPlan(StoreId s, const CsvPlan& plan, std::span<const std::u16string> people) {
  CsvImported done;
  if (!people.empty()) {
    // New people are moved in at the earliest date in the plan, so that none of the imported
    // receipts predates them. An unset date tests false, which lets the first receipt supply the
    // initial value.
    PackedDate earliest;
    for (const CsvRowPlan& row : plan.rows)
      for (const PlannedReceipt& r : row.receipts)
        if (!earliest || r.date < earliest) earliest = r.date;
    for (const std::u16string& name : people) {
      const NewPerson added = AddPerson(s, name);
      Person::MovedIn::Set(added.person, earliest);
      ++done.people;
    }
  }
  // Made after the people are added, because its name index is read once and would miss later
  // additions.
  Writer writer(s);
  const ObjRef receipts = MakeRef(s, doc_ref::kReceipts);
  for (const CsvRowPlan& row : plan.rows) {
    for (const PlannedReceipt& r : row.receipts) {
      const uint32_t count = ElementCount(receipts, ReceiptList::kElement);
      // The count is read afresh each time since every insertion lengthens the list; count - 1 is
      // the index of its last row. An empty list has no such row, so its first receipt is added
      // instead.
      const AddedReceipt added = count == 0 ? AddReceipt(s) : InsertReceipt(s, count - 1);
      writer.Write(r, added.receipt);
      ++done.receipts;
    }
  }
  // The counts are equal just when the list started empty: 3 receipts entered beside 1 existing
  // row make 4.
  if (ElementCount(receipts, ReceiptList::kElement) == done.receipts)
    AddReceipt(s);  // the entry row the document had none of
  RecomputeAll(receipts, MakeRef(s, doc_ref::kBalances), &done.nobody_present);
  return done;
}

}  // namespace

// Plans and enters in one go without starting an action of its own. The people given are added as
// they stand, even if no row in the plan mentions them.
CsvImported EnterCsvImport(StoreId s, const CsvTable& table, const CsvOptions& options,
                           std::span<const std::u16string> people) {
  return EnterPlan(s, PlanCsvImport(s, table, options, people), people);
}

CsvImported WriteCsvImport(Document& doc, const CsvTable& table, const CsvOptions& options,
                           bool add_people) {
  const StoreId s = StoreIdOf(doc.main());
  std::vector<std::u16string> people;
  // The first plan serves to collect the unknown names; the second assumes them, so rows refused
  // for those names alone are now planned.
  if (add_people) people = PlanCsvImport(s, table, options).unknown_people;
  const CsvPlan plan = PlanCsvImport(s, table, options, people);
  CsvImported done;
  // With no receipts to enter, no action is run and no people are added.
  if (plan.ReceiptCount() == 0) return done;
  // People, receipts and balances change inside one action, so the import is a single step of the
  // document.
  doc.RunAction(action::kImport, true, [&] { done = EnterPlan(s, plan, people); });
  return done;
}

}  // namespace dl
