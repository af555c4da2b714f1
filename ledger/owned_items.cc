/*
 * Collects the items of all receipts whose owner is not the nobody choice, sorts them by one
 * column, and supplies the text of their cells and a text search over them. Sorting returns only
 * receipt references and item numbers, so cells and searches read the current values from the
 * store. The search works on the row vector the caller passes in, and its row numbers hold only
 * for that vector.
 */
#include "ledger/owned_items.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ledger/item_rows.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

ObjRef Widths(StoreId store) {
  return MakeRef(store, doc_ref::kWhoOwnsWidths);
}

// What a row sorts by, read once per row.
struct Key {
  OwnedItem entry;
  // Of this member and those below, only the ones for the column being sorted are filled; the rest
  // keep their defaults.
  bool has_description;
  std::u16string text;  // description or owner name
  double amount;
  PackedDate date;
};

// Rows without a description come after all rows with one and tie with each other. On a tie the
// stable sort keeps the order of collection, so two rows of the same date stay in receipt and item
// order.
int Compare(const Key& a, const Key& b, uint8_t column) {
  switch (column) {
    case owned_column::kDescription:
      if (a.has_description != b.has_description) return a.has_description ? -1 : 1;
      return a.has_description ? CompareText(a.text, b.text) : 0;
    case owned_column::kAmount:
      return a.amount < b.amount ? -1 : (b.amount < a.amount ? 1 : 0);
    case owned_column::kOwnedBy:
      return CompareText(a.text, b.text);
    default:
      return a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
  }
}

std::vector<OwnedItem> Sorted(StoreId store, uint8_t column) {
  const ObjRef list = MakeRef(store, doc_ref::kReceipts);
  const ObjRef nobody = MakeRef(store, doc_ref::kNobody);
  std::vector<Key> keys;
  for (uint32_t i = 0; i < ElementCount(list, ReceiptList::kElement); ++i) {
    const ObjRef r = ReceiptList::Entry::Get(list, i);
    for (uint32_t item = 0; item < ElementCount(r, ReceiptItem::kSize); ++item) {
      const ObjRef owner = ReceiptItem::OwnedBy::Get(r, item);
      // A null owner is not nobody: such an item is kept, and under Owned By it sorts as empty
      // text.
      if (owner == nobody) continue;
      Key k{{r, item}, false, {}, 0.0, PackedDate{}};
      if (column == owned_column::kDescription) {
        const ObjRef d = ReceiptItem::Description::Get(r, item);
        k.has_description = d != ObjRef{};
        if (d) k.text = ReadText(d);
      } else if (column == owned_column::kOwnedBy) {
        k.text = owner != ObjRef{} ? ReadText(owner) : std::u16string();
      } else if (column == owned_column::kAmount) {
        k.amount = ChargedAmount(r, item);
      } else {
        k.date = Receipt::Date::Get(r);
      }
      keys.push_back(std::move(k));
    }
  }
  // NaN amounts from a foreign file would break the order: they sort after every number.
  if (column == owned_column::kAmount)
    for (Key& k : keys)
      if (k.amount != k.amount) k.amount = std::numeric_limits<double>::infinity();
  std::stable_sort(keys.begin(), keys.end(),
                   [column](const Key& a, const Key& b) { return Compare(a, b, column) < 0; });
  std::vector<OwnedItem> items;
  items.reserve(keys.size());
  for (const Key& k : keys) items.push_back(k.entry);
  return items;
}

// The fields a row has, in walk order.
std::vector<uint8_t> Fields(const OwnedItem& e) {
  // Amount, Owned By and Date are always present, so a row has at least three fields and the
  // search can land on its first or last one without a check.
  std::vector<uint8_t> fields;
  if (ReceiptItem::Description::Get(e.receipt, e.item))
    fields.push_back(owned_column::kDescription);
  for (uint8_t f : {owned_column::kAmount, owned_column::kOwnedBy, owned_column::kDate})
    fields.push_back(f);
  return fields;
}

// The column may come from the store or the caller; 4, for example, is out of range and becomes
// Description.
uint8_t ValidColumn(uint8_t column) {
  return column < kOwnedColumnCount ? column : owned_column::kDescription;
}

}  // namespace

std::vector<OwnedItem> OwnedItems(StoreId store) {
  return Sorted(store, ValidColumn(ColumnWidths::SortColumn::Get(Widths(store))));
}

std::vector<OwnedItem> SortOwnedItems(StoreId store, uint8_t column) {
  column = ValidColumn(column);
  ColumnWidths::SortColumn::Set(Widths(store), column);
  return Sorted(store, column);
}

CellText OwnedItemCell(const OwnedItem& e, uint32_t column) {
  const uint8_t flags = ReceiptItem::Flags::Get(e.receipt, e.item);
  switch (column) {
    case owned_column::kDescription: {
      const ObjRef d = ReceiptItem::Description::Get(e.receipt, e.item);
      return {NameOf(d), (flags & ReceiptItem::kDescriptionConfirmed) != 0};
    }
    case owned_column::kAmount:
      return {FormatAmount(ChargedAmount(e.receipt, e.item)),
              (flags & ReceiptItem::kAmountConfirmed) != 0};
    case owned_column::kOwnedBy:
      return {Utf16ToUtf8(ChoiceText(ReceiptItem::OwnedBy::Get(e.receipt, e.item))),
              (flags & ReceiptItem::kOwnedByConfirmed) != 0};
    case owned_column::kDate:
      // The date belongs to the receipt, so its flag comes from there and is the same for all
      // items of one receipt.
      return {FormatDate(Receipt::Date::Get(e.receipt)),
              (Receipt::Confirmed::Get(e.receipt) & Receipt::kDateConfirmed) != 0};
    default:
      return {std::string(), true};
  }
}

std::optional<std::u16string> OwnedSearchText(const OwnedItem& e, uint8_t field) {
  switch (field) {
    case owned_column::kDescription: {
      const ObjRef d = ReceiptItem::Description::Get(e.receipt, e.item);
      if (!d) return std::nullopt;
      return ReadText(d);
    }
    case owned_column::kAmount:
      return Utf8ToUtf16(FormatAmount(ReceiptItem::Amount::Get(e.receipt, e.item)));
    case owned_column::kOwnedBy: {
      const ObjRef owner = ReceiptItem::OwnedBy::Get(e.receipt, e.item);
      return owner != ObjRef{} ? ReadText(owner) : std::u16string();
    }
    default:
      return Utf8ToUtf16(FormatDate(Receipt::Date::Get(e.receipt)));
  }
}

std::optional<OwnedMatch> FindOwnedText(const std::vector<OwnedItem>& rows, int64_t selected,
                                        const std::optional<OwnedMatch>& highlight,
                                        std::u16string_view pattern, const FindOptions& o) {
  if (pattern.empty() || rows.empty()) return std::nullopt;
  const size_t n = rows.size();
  size_t row =
      selected >= 0 && static_cast<uint64_t>(selected) < n ? static_cast<size_t>(selected) : 0;
  std::vector<uint8_t> fields = Fields(rows[row]);
  // The walk stands at fields[k] of `row`; k = -1 (forward) or 0 (backward) before the first
  // step is the place just before the row's first field.
  ptrdiff_t k = o.forward ? -1 : 0;
  size_t moves = 0;
  // Moves one field on, wrapping between the last and first rows, and returns false on row move n
  // + 1. With 3 rows and start row 1, a forward walk visits rows 1, 2, 0 and 1 and stops at the
  // fourth move. The second visit to the start row covers the fields and characters before the
  // start place.
  const auto step = [&] {
    if (o.forward) {
      if (++k < static_cast<ptrdiff_t>(fields.size())) return true;
      row = (row + 1) % n;
      fields = Fields(rows[row]);
      k = 0;
    } else {
      if (--k >= 0) return true;
      row = (row + n - 1) % n;
      fields = Fields(rows[row]);
      k = static_cast<ptrdiff_t>(fields.size()) - 1;
    }
    return ++moves <= n;
  };

  std::u16string text;
  size_t pos = 0;
  bool partial = false;  // the start field, searched from one character past the last match
  if (highlight && highlight->row == row) {
    const auto at = std::find(fields.begin(), fields.end(), highlight->field);
    if (at != fields.end()) {
      k = at - fields.begin();
      text = OwnedSearchText(rows[row], highlight->field).value_or(std::u16string());
      const size_t start = std::min<size_t>(highlight->position, text.size());
      if (o.forward) {
        pos = start + 1;
        // Comparing the sizes first keeps the unsigned subtraction from wrapping. With 10
        // characters of text and a pattern of 4, a last match at 5 restarts at 6, the last place
        // the pattern fits; one at 6 goes on to the next field.
        partial = pattern.size() <= text.size() && pos <= text.size() - pattern.size();
      } else {
        pos = start == 0 ? kBeforeFirst : start - 1;
        // Nothing lies before a match at position 0, so the walk steps to the previous field
        // instead.
        partial = start > 0;
      }
    }
  }
  // A partial start field is searched once without a step; each later pass steps first and takes
  // the whole field, from its end when going backward.
  for (;;) {
    if (!partial) {
      if (!step()) return std::nullopt;
      text = OwnedSearchText(rows[row], fields[static_cast<size_t>(k)]).value_or(std::u16string());
      pos = o.forward ? 0 : text.size();
    }
    partial = false;
    if (FindInField(text, pattern, o, pos))
      return OwnedMatch{static_cast<uint32_t>(row), fields[static_cast<size_t>(k)],
                        static_cast<uint32_t>(pos)};
  }
}

}  // namespace dl
