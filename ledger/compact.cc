/*
 * Turns the net effect of the selected receipts into a few fresh ones. CompactReceipts applies
 * each selected receipt to a cleared sheet and removes it, lets PairingWalk match creditors with
 * debtors on that sheet, then fills one clone of the new-receipt template per match. The Display
 * sheet of the balance pair serves as the scratch sheet, so its earlier contents are lost on the
 * way and RecomputeAll has to follow once the list is final.
 */
#include "ledger/compact.h"

#include <algorithm>
#include <vector>

#include "ledger/balances.h"
#include "ledger/methods.h"
#include "ledger/payup.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

// True when an item of the receipt is owned by someone: the receipt is on the Who Owns What list.
bool HasOwnedItem(ObjRef receipt, ObjRef nobody) {
  const uint32_t n = ElementCount(receipt, ReceiptItem::kSize);
  for (uint32_t i = 0; i < n; ++i)
    if (ReceiptItem::OwnedBy::Get(receipt, i) != nobody) return true;
  return false;
}

// The summary's selection byte of row i (unselected when the selection is too short).
bool RowSelected(ObjRef context, uint32_t i) {
  if (i >= ElementCount(context, EditContext::kElement)) return false;
  const uint8_t* obj = ObjResolve(context);
  return obj[OFixed(obj) + i] & SelectionBytes::kSelected;
}

// The bit is flipped with an exclusive or, which works because the guard has already returned when
// the row is in the wanted state. A row past the end of the selection is left alone.
void SetRowSelected(ObjRef context, uint32_t i, bool selected) {
  if (i >= ElementCount(context, EditContext::kElement) || RowSelected(context, i) == selected)
    return;
  uint8_t* obj = ObjResolveForWrite(context);
  obj[OFixed(obj) + i] ^= SelectionBytes::kSelected;
}

// A replacement: the creditor paid `amount` for the debtor.
ObjRef NewReplacement(StoreId store, const MatchedPair& pair, PackedDate date) {
  const ObjRef receipt =
      ObjClone(MakeRef(store, doc_ref::kNewReceipt), MakeRef(store, kRootHandle));
  if (ElementCount(receipt, ReceiptItem::kSize) == 0)
    throw StoreError("The new-receipt template has no item.");
  Receipt::Total::Set(receipt, pair.amount);
  Receipt::PaidBy::Set(receipt, pair.creditor);
  Receipt::Date::Set(receipt, date);
  Receipt::PaidTo::Set(receipt, MakeRef(store, doc_ref::kCompactedText));
  ReceiptItem::Amount::Set(receipt, 0, pair.amount);
  // At a rate of 0 the item charges exactly the matched amount, taxed or not, and so agrees with
  // the total.
  ReceiptItem::TaxRate::Set(receipt, 0, 0.0);
  ReceiptItem::Description::Set(receipt, 0, ObjRef{});
  ReceiptItem::ChargeTo::Set(receipt, 0, OwnChargeChoice(pair.debtor));
  ReceiptItem::OwnedBy::Set(receipt, 0, MakeRef(store, doc_ref::kNobody));
  return receipt;
}

}  // namespace

CompactResult CompactReceipts(StoreId store) {
  CompactResult result;
  const ObjRef list = MakeRef(store, doc_ref::kReceipts);
  const ObjRef context = MakeRef(store, doc_ref::kEditContext);
  const ObjRef pair = MakeRef(store, doc_ref::kBalances);
  const ObjRef nobody = MakeRef(store, doc_ref::kNobody);
  const int32_t first = FirstSelected(context);
  if (first < 0) return result;
  const uint32_t f = static_cast<uint32_t>(first);

  const ObjRef scratch = BalancePair::Display::Get(pair);
  ClearSheet(scratch);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  // Runs from row n - 2 down to 0, since removing a row shifts just the rows after it, which have
  // been visited by then. With n = 5 the rows are 3, 2, 1, 0.
  for (uint32_t row = n >= 2 ? n - 1 : 0; row-- > 0;) {
    if (!RowSelected(context, row)) continue;
    const ObjRef receipt = ReceiptList::Entry::Get(list, row);
    if (HasOwnedItem(receipt, nobody)) {
      SetRowSelected(context, row, false);
      continue;
    }
    bool ignored = false;
    ApplyReceipt(scratch, receipt, true, &ignored);
    RemoveReceiptAt(store, row);
    ++result.removed;
  }

  std::vector<MatchedPair> pairs = PairingWalk(scratch);
  // The negated comparison drops a NaN amount as well.
  std::erase_if(pairs, [](const MatchedPair& p) { return !(p.amount > kNegligibleCents); });
  // Largest first, ties in the order of the walk: 500 and 2000 cents give 2000 at row f and 500 at
  // f + 1.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const MatchedPair& a, const MatchedPair& b) { return a.amount > b.amount; });
  if (pairs.empty()) {
    SetRowSelected(context, f, true);
  } else {
    const PackedDate date = BalanceSheet::LatestDate::Get(scratch);
    InsertReceiptSlots(store, f, static_cast<uint32_t>(pairs.size()), SelectionBytes::kSelected);
    for (uint32_t j = 0; j < pairs.size(); ++j)
      ReceiptList::Entry::Set(list, f + j, NewReplacement(store, pairs[j], date));
    result.added = static_cast<uint32_t>(pairs.size());
  }

  RecomputeAll(list, pair, &result.nobody_present);
  ShowSelected(store, EditContext::kFocusSummary, 0);
  return result;
}

}  // namespace dl
