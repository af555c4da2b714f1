/*
 * Answers what the receipt table shows and carries out its row commands: sorting, deleting and
 * opening a row. Each function builds its references from fixed handles and reads the list, the
 * row selection and the balances anew. Sorting and the list's compare method share ReadSortRows
 * and CompareRows, so both order receipts alike. The selection is a byte array running parallel to
 * the list, so a change of the list's order or length has to be matched there too.
 */
#include "ledger/summary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "ledger/balances.h"
#include "ledger/list_state.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

ObjRef List(StoreId store) {
  return MakeRef(store, doc_ref::kReceipts);
}
ObjRef Context(StoreId store) {
  return MakeRef(store, doc_ref::kEditContext);
}

std::u16string TextOrEmpty(ObjRef r) {
  return r != ObjRef{} ? ReadText(r) : std::u16string();
}

CellText Cell(std::string text, uint8_t bits, uint8_t bit) {
  return {std::move(text), (bits & bit) != 0};
}

// The name a receipt sorts by under Charge To: as the column shows it, except that a nameless
// custom choice is the empty name.
std::u16string ChargeToSortName(StoreId store, ObjRef receipt) {
  // The item count decides: 3 items give the itemized text, 0 the empty name, and exactly 1 the
  // name of that item's choice.
  const uint32_t items = ElementCount(receipt, ReceiptItem::kSize);
  if (items > 1) return ReadText(MakeRef(store, doc_ref::kItemizedText));
  if (items == 0) return std::u16string();
  return TextOrEmpty(ReceiptItem::ChargeTo::Get(receipt, 0));
}

// What the order of one receipt depends on, with its names replaced by their ranks among the
// names compared, so that sorting compares numbers.
struct SortRow {
  ObjRef receipt;
  uint8_t selection;  // the whole byte travels with the receipt
  uint32_t position;
  PackedDate date;
  bool nan_total;
  double total;
  uint32_t name;     // rank of the Paid To, Paid By or Charge To name, by the key
  uint32_t paid_by;  // rank of the Paid By name, the second key of Date
};

// Ranks in the text comparison: equal names get equal ranks. Names are read once per object.
class NameRanks {
 public:
  // Returns the order of first arrival, which is not yet a rank. The map owns the text and names_
  // points at its keys; map nodes stay in place, so those pointers survive later inserts.
  uint32_t Add(std::u16string name) {
    const auto [it, added] = index_.try_emplace(std::move(name), 0u);
    if (added) it->second = static_cast<uint32_t>(names_.size()), names_.push_back(&it->first);
    return it->second;
  }
  // Turns each index Add returned into its rank.
  std::vector<uint32_t> Ranks() const {
    // Adding "Shop" and then "Bakery" gives the indexes 0 and 1; sorted, the order is {1, 0}, so
    // the ranks come out as {1, 0}.
    std::vector<uint32_t> order(names_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return CompareText(*names_[a], *names_[b]) < 0; });
    std::vector<uint32_t> rank(names_.size());
    uint32_t r = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      // The rank rises only where neighbours differ in the text comparison, so different strings
      // that compare equal share a rank and their receipts stay in place.
      if (i > 0 && CompareText(*names_[order[i - 1]], *names_[order[i]]) != 0) ++r;
      rank[order[i]] = r;
    }
    return rank;
  }

 private:
  std::map<std::u16string, uint32_t> index_;
  std::vector<const std::u16string*> names_;
};

// Reads the sort rows of `receipts` (positions in the order given).
std::vector<SortRow> ReadSortRows(StoreId store, const std::vector<ObjRef>& receipts,
                                  const std::vector<uint8_t>& selection, uint8_t key) {
  NameRanks names, payers;
  std::unordered_map<ObjRef, uint32_t> by_object, payer_of;
  // Receipts often share one name object; the cache reads its text once and hands the same index
  // to the others. A null reference is cached as the empty name.
  const auto name_of = [](NameRanks& ranks, std::unordered_map<ObjRef, uint32_t>& cache, ObjRef r) {
    const auto it = cache.find(r);
    if (it != cache.end()) return it->second;
    return cache[r] = ranks.Add(TextOrEmpty(r));
  };
  std::vector<SortRow> rows(receipts.size());
  for (uint32_t i = 0; i < receipts.size(); ++i) {
    const ObjRef r = receipts[i];
    // The result is dropped: the call is made for its check, before any field of the receipt is
    // read.
    ObjResolveChecked(r);
    SortRow& row = rows[i];
    row = {r, selection[i], i, PackedDate{}, false, 0.0, 0, 0};
    switch (key) {
      case summary_column::kPaidTo:
        row.name = name_of(names, by_object, Receipt::PaidTo::Get(r));
        break;
      case summary_column::kTotal:
        row.total = Receipt::Total::Get(r);
        row.nan_total = std::isnan(row.total);
        break;
      case summary_column::kPaidBy:
        row.name = name_of(names, by_object, Receipt::PaidBy::Get(r));
        break;
      case summary_column::kChargeTo:
        // No cache by object here, since the name follows from the item count and not from one
        // reference.
        row.name = names.Add(ChargeToSortName(store, r));
        break;
      default:
        row.date = ReceiptDate(r);
        row.paid_by = name_of(payers, payer_of, Receipt::PaidBy::Get(r));
        break;
    }
  }
  const std::vector<uint32_t> name_rank = names.Ranks(), payer_rank = payers.Ranks();
  for (SortRow& row : rows) {
    // Only the ranker the key uses was filled. The other has no ranks to index, and its field
    // stays 0 in every row.
    if (!name_rank.empty()) row.name = name_rank[row.name];
    if (!payer_rank.empty()) row.paid_by = payer_rank[row.paid_by];
  }
  return rows;
}

// The order by `key`, a total order on the rows' values (NaN totals after every number); equal
// values compare 0.
int CompareRows(const SortRow& a, const SortRow& b, uint8_t key) {
  const auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (key) {
    case summary_column::kTotal:
      // A NaN is neither less nor greater than any number and would pass as equal to all of them,
      // which breaks the ordering std::stable_sort requires. The flag settles these cases first.
      if (a.nan_total != b.nan_total) return a.nan_total ? 1 : -1;
      return a.nan_total ? 0 : cmp(a.total, b.total);
    case summary_column::kPaidTo:
    case summary_column::kPaidBy:
    case summary_column::kChargeTo:
      return cmp(a.name, b.name);
    default:
      return a.date != b.date ? cmp(a.date, b.date) : cmp(a.paid_by, b.paid_by);
  }
}

uint8_t ValidKey(uint8_t key) {
  return key < kSummaryColumnCount ? key : summary_column::kDate;
}

}  // namespace

uint32_t SummaryRowCount(StoreId store) {
  return ElementCount(List(store), ReceiptList::kElement);
}

// Differs from the sort name only for a single item whose choice is null or nameless: that shows
// the custom choice's text but sorts as empty.
std::u16string ChargeToText(StoreId store, ObjRef receipt) {
  const uint32_t items = ElementCount(receipt, ReceiptItem::kSize);
  if (items != 1) return ChargeToSortName(store, receipt);
  std::u16string name = TextOrEmpty(ReceiptItem::ChargeTo::Get(receipt, 0));
  return name.empty() ? ReadText(MakeRef(store, doc_ref::kCustomChoice)) : name;
}

CellText SummaryCell(StoreId store, uint32_t row, uint32_t column) {
  const ObjRef r = ReceiptList::Entry::Get(List(store), row);
  const uint8_t confirmed = column < kSummaryColumnCount ? Receipt::Confirmed::Get(r) : 0;
  switch (column) {
    case summary_column::kDate:
      return Cell(FormatDate(Receipt::Date::Get(r)), confirmed, Receipt::kDateConfirmed);
    case summary_column::kPaidTo:
      return Cell(Utf16ToUtf8(TextOrEmpty(Receipt::PaidTo::Get(r))), confirmed,
                  Receipt::kPaidToConfirmed);
    case summary_column::kTotal:
      return Cell(FormatAmount(Receipt::Total::Get(r)), confirmed, Receipt::kTotalConfirmed);
    case summary_column::kPaidBy:
      return Cell(Utf16ToUtf8(TextOrEmpty(Receipt::PaidBy::Get(r))), confirmed,
                  Receipt::kPaidByConfirmed);
    case summary_column::kChargeTo: {
      const std::string text = Utf16ToUtf8(ChargeToText(store, r));
      // With no item or several there is no single flag to ask, so the cell counts as typed.
      if (ElementCount(r, ReceiptItem::kSize) != 1) return {text, true};
      return Cell(text, ReceiptItem::Flags::Get(r, 0), ReceiptItem::kChargeToConfirmed);
    }
    default:
      return {std::string(), true};
  }
}

int32_t SortReceipts(StoreId store, uint8_t key) {
  // Corrected before use, so a key of 5 or more is stored as Date as well as sorted by it.
  key = ValidKey(key);
  const ObjRef list = List(store), context = Context(store);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  const uint32_t bytes = ElementCount(context, EditContext::kElement);

  // Everything is read and sorted in memory first: a receipt that cannot be read stops the sort
  // before anything is written.
  std::vector<ObjRef> receipts(n);
  // The selection array may be shorter or longer than the list; rows without a byte count as 0.
  std::vector<uint8_t> selection(n, 0);
  {
    const uint8_t* obj = ObjResolve(list);
    for (uint32_t i = 0; i < n; ++i) receipts[i] = LoadRef(obj + OFixed(obj) + 4 * i);
    const uint8_t* sel = ObjResolve(context);
    for (uint32_t i = 0; i < std::min(n, bytes); ++i) selection[i] = sel[OFixed(sel) + i];
  }
  std::vector<SortRow> rows;
  // With one receipt or none, rows stays empty and the loops below do nothing; pop_back also needs
  // a non-empty vector.
  if (n > 1) {
    receipts.pop_back();  // the entry row stays last
    rows = ReadSortRows(store, receipts, selection, key);
    std::stable_sort(rows.begin(), rows.end(), [key](const SortRow& a, const SortRow& b) {
      return CompareRows(a, b, key) < 0;
    });
  }

  ColumnWidths::SortColumn::Set(MakeRef(store, doc_ref::kSummaryWidths), key);
  if (n == 0) return -1;
  ReceiptList::SortKey::Set(list, key);
  bool moved = false;
  // Each row remembers its old position, so {0, 2, 1} is found moved at index 1, while {0, 1, 2}
  // leaves the list unwritten.
  for (uint32_t i = 0; i < rows.size() && !moved; ++i) moved = rows[i].position != i;
  if (moved) {
    uint8_t* obj = ObjResolveForWrite(list);
    for (uint32_t i = 0; i < rows.size(); ++i) StoreRef(obj + OFixed(obj) + 4 * i, rows[i].receipt);
  }
  // A selection of the wrong length is refitted even when no receipt moved. FitSelection comes
  // first because the loop needs a byte for each sorted row.
  if (moved || bytes != n) {
    FitSelection(context, n);
    uint8_t* sel = ObjResolveForWrite(context);
    for (uint32_t i = 0; i < rows.size(); ++i) sel[OFixed(sel) + i] = rows[i].selection;
  }
  ObjWithdrawLive(context);
  // Looked up after the list is written, so the index is the new one.
  const ObjRef open = BalancePair::OpenReceipt::Get(MakeRef(store, doc_ref::kBalances));
  return open != ObjRef{} ? ReceiptIndex(store, open) : -1;
}

// Only two names are ranked, giving ranks 0 and 1 or a shared 0, which is enough for the sign. The
// selection bytes are fillers that the comparison ignores.
int32_t CompareReceiptsMethod(uint8_t* self, ObjRef ref, const uint8_t* key,
                              const uint8_t* element) {
  if (OElement(self) != ReceiptList::kElement || !key || !element)
    throw StoreError("A receipt compare needs two receipts.");
  const uint8_t sort_key = ValidKey(ReceiptList::SortKey::Get(ref));
  const std::vector<ObjRef> two = {LoadRef(key), LoadRef(element)};
  const std::vector<SortRow> rows = ReadSortRows(StoreIdOf(ref), two, {0, 0}, sort_key);
  return CompareRows(rows[0], rows[1], sort_key);
}

bool CanDeleteReceipts(StoreId store) {
  const uint32_t n = SummaryRowCount(store);
  const int32_t first = FirstSelectedRow(Context(store), n);
  // With 4 rows, a first selected row of 2 allows the delete (3 < 4), while 3, the entry row, does
  // not.
  return first >= 0 && static_cast<uint32_t>(first) + 1 < n;
}

DeletedReceipts DeleteReceipts(StoreId store, bool* nobody_present) {
  const ObjRef context = Context(store), pair = MakeRef(store, doc_ref::kBalances);
  const uint32_t n = SummaryRowCount(store);
  std::vector<uint32_t> doomed = SelectedRows(context, n);
  // Taken before the entry row is dropped, so selecting only that row returns count 0 with its row
  // number. Using front and back relies on SelectedRows giving ascending rows.
  DeletedReceipts result{0, doomed.empty() ? -1 : static_cast<int32_t>(doomed.front())};
  if (!doomed.empty() && doomed.back() == n - 1) doomed.pop_back();  // never the entry row
  if (doomed.empty()) return result;
  FitSelection(context, n);
  // Back to front, so the row numbers still to come stay valid: of rows 1 and 3, removing 3 first
  // leaves 1 where it was.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    RemoveReceipt(pair, ReceiptList::Entry::Get(List(store), *it));
    RemoveReceiptAt(store, *it);
  }
  result.count = static_cast<uint32_t>(doomed.size());
  const uint32_t rows = n - result.count;
  // With 5 rows and 1 and 3 deleted, 3 remain and row 1 becomes the selected one.
  SelectRowOnly(context, rows, std::min<int64_t>(result.first_row, int64_t{rows} - 1));
  ShowSelected(store, EditContext::kFocusSummary, 0);
  RefreshDisplay(pair, nobody_present);
  return result;
}

ObjRef OpenRow(StoreId store, uint32_t row, uint8_t mode, uint32_t item) {
  uint32_t n = SummaryRowCount(store);
  if (row > n) throw StoreError(ErrorKind::kRefused, "There is no such receipt row.");
  // The new receipt is added before the selection is made, so that SelectRowOnly gets the grown
  // count.
  if (row == n) n = AddReceipt(store).index + 1;
  const ObjRef context = Context(store);
  SelectRowOnly(context, n, row);
  ShowSelected(store, mode, item);
  // Set after ShowSelected, so the form field has the last word on the focus.
  EditContext::FocusWindow::Set(context, EditContext::kFocusFormField);
  return ReceiptList::Entry::Get(List(store), row);
}

}  // namespace dl
