/*
 * Adds and removes receipt items and resizes the item selection bytes along with them. Single
 * items come and go at the end of the receipt, while a delete by selection removes items anywhere
 * before the last and moves their charges into it. Each path finds the selection through the
 * checks of ItemSelectionOf, and a document without usable selection bytes can still gain or lose
 * its last item but refuses the delete by selection.
 */
#include "ledger/item_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ledger/item_rows.h"
#include "ledger/list_state.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

uint32_t ItemCount(ObjRef receipt) {
  return ElementCount(receipt, ReceiptItem::kSize);
}

void FitItemSelection(StoreId store, uint32_t items) {
  if (const ObjRef bytes = ItemSelectionBytes(store)) FitSelection(bytes, items);
}

}  // namespace

ObjRef ItemSelectionOf(ObjRef context) {
  // The order of the tests matters: the table entry is read only for a handle inside the table,
  // and the object is resolved for its class only once its entry is known not to be free.
  const ObjRef bytes = EditContext::ItemSelection::Get(context);
  if (!bytes || StoreIdOf(bytes) != StoreIdOf(context) || !HandleInTable(bytes) ||
      (EState(EntryOf(bytes)) & kStateFree))
    return ObjRef{};
  return OClass(ObjResolveChecked(bytes)) == SelectionBytes::kClass ? bytes : ObjRef{};
}

ObjRef ItemSelectionBytes(StoreId store) {
  return ItemSelectionOf(MakeRef(store, doc_ref::kEditContext));
}

void AppendItem(StoreId store, ObjRef receipt) {
  const ObjRef model = MakeRef(store, doc_ref::kNewReceipt);
  const uint32_t at = record::ElementAt(model, ReceiptItem::kSize, 0);
  // Copied to a local buffer first, because the insert may move blocks and leave a pointer into
  // the template stale.
  uint8_t item[ReceiptItem::kSize];
  std::memcpy(item, ObjResolve(model) + at, sizeof item);
  ObjInsertBytes(receipt, ObjLength(receipt), item, sizeof item);
  FitItemSelection(store, ItemCount(receipt));
}

void DeleteLastItem(StoreId store, ObjRef receipt) {
  const uint32_t items = ItemCount(receipt);
  if (items <= 1) return;
  // The removed item's amount is not passed on to the new last item here.
  ObjSetLength(receipt, ObjLength(receipt) - ReceiptItem::kSize, 0);
  FitItemSelection(store, items - 1);
}

bool CanDeleteItems(StoreId store, ObjRef receipt) {
  const ObjRef bytes = ItemSelectionBytes(store);
  if (!receipt || !bytes) return false;
  const uint32_t items = ItemCount(receipt);
  const int32_t first = FirstSelectedRow(bytes, items);
  // With 3 items, a first selected row of 0 or 1 allows the delete; 2 (the remainder) or -1 (none)
  // does not.
  return first >= 0 && static_cast<uint32_t>(first) + 1 < items;
}

int32_t DeleteSelectedItems(StoreId store, ObjRef receipt) {
  if (!CanDeleteItems(store, receipt)) return -1;
  const ObjRef bytes = ItemSelectionBytes(store);
  const uint32_t items = ItemCount(receipt), last = items - 1;
  std::vector<uint32_t> doomed = SelectedRows(bytes, items);
  const uint32_t first = doomed.front();
  // The rows ascend, so the remainder can only be at the back. CanDeleteItems has ruled out that
  // it is the first, so at least one row stays to delete.
  if (doomed.back() == last) doomed.pop_back();
  // Gives each item its byte before bytes are removed by row.
  FitSelection(bytes, items);

  // Summed before any removal, while the row numbers still fit the items.
  double sum = 0;
  for (uint32_t i : doomed) sum += ChargedAmount(receipt, i);
  // From the back, so that the positions still to remove do not move.
  const uint32_t start = OFixed(ObjResolveChecked(receipt));
  const uint32_t bytes_start = OFixed(ObjResolveChecked(bytes));
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    ObjRemoveBytes(receipt, start + *it * ReceiptItem::kSize, ReceiptItem::kSize);
    ObjRemoveBytes(bytes, bytes_start + *it, 1);
  }
  const uint32_t remainder = ItemCount(receipt) - 1;
  // The remainder's tax is put on top again when it is charged: 11.00 at a rate of 0.10 adds 10.00
  // to the amount, which charges 11.00.
  if (ReceiptItem::Flags::Get(receipt, remainder) & ReceiptItem::kTaxed)
    sum /= 1.0 + ReceiptItem::TaxRate::Get(receipt, remainder);
  ReceiptItem::Amount::Set(receipt, remainder, ReceiptItem::Amount::Get(receipt, remainder) + sum);
  // With rows 1 and 3 of 5 deleted, the former row 2 now stands at row 1 and becomes the selected
  // one.
  const int32_t row = static_cast<int32_t>(std::min(first, remainder));
  SelectRowOnly(bytes, remainder + 1, row);
  return row;
}

}  // namespace dl
