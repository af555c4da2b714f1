// The selection byte arrays and EditContext. A selection only ever changes bit 0 of its bytes, and
// is resolved for writing only when some bit really changes, so restoring the stored selection is
// not recorded as a change.
#include "ledger/item_list.h"
#include "ledger/methods.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"

namespace dl {

namespace {

struct ByteLayout {
  uint32_t fixed, count;
};

ByteLayout BytesOf(const uint8_t* obj, ObjRef ref) {
  if (OElement(obj) != 1) throw StoreError("A selection is not a byte array.");
  return {OFixed(obj), ObjLength(ref) - OFixed(obj)};
}

bool Wanted(int32_t index, uint32_t i) {
  return index >= 0 && static_cast<uint32_t>(index) == i;
}

// The item count of receipt `index` of the ReceiptList of ref's store; 0 when there is none.
uint32_t ItemCountOfReceipt(ObjRef ref, int32_t index) {
  const ObjRef receipts = MakeRef(StoreIdOf(ref), doc_ref::kReceipts);
  if (index < 0 || static_cast<uint32_t>(index) >= ElementCount(receipts, ReceiptList::kElement))
    return 0;
  const ObjRef receipt = ReceiptList::Entry::Get(receipts, static_cast<uint32_t>(index));
  return ElementCount(receipt, ReceiptItem::kSize);
}

}  // namespace

namespace selection {

int32_t FirstSelected(uint8_t* self, ObjRef ref) {
  const ByteLayout b = BytesOf(self, ref);
  for (uint32_t i = 0; i < b.count; ++i)
    if (self[b.fixed + i] & SelectionBytes::kSelected) return static_cast<int32_t>(i);
  return -1;
}

int32_t LastIndex(uint8_t* self, ObjRef ref) {
  return static_cast<int32_t>(BytesOf(self, ref).count) - 1;
}

void SelectOnly(uint8_t* self, ObjRef ref, int32_t index) {
  const ByteLayout b = BytesOf(self, ref);
  bool changes = false;
  for (uint32_t i = 0; i < b.count && !changes; ++i)
    changes = ((self[b.fixed + i] & SelectionBytes::kSelected) != 0) != Wanted(index, i);
  if (!changes) return;
  uint8_t* obj = ObjResolveForWrite(ref);
  for (uint32_t i = 0; i < b.count; ++i) {
    uint8_t& byte = obj[b.fixed + i];
    byte = Wanted(index, i) ? byte | SelectionBytes::kSelected
                            : byte & static_cast<uint8_t>(~SelectionBytes::kSelected);
  }
}

void OpenReceipt(uint8_t* self, ObjRef ref, int32_t index) {
  SelectOnly(self, ref, index);
  EditContext::FocusField::Set(ref, EditContext::kFocusDate);
  EditContext::TypingText::Set(ref, ObjRef{});
  const ObjRef items = ItemSelectionOf(ref);
  if (!items) return;
  const uint32_t count = ItemCountOfReceipt(ref, index);
  const ByteLayout b = BytesOf(ObjResolveChecked(items), items);
  if (b.count != count) ObjSetLength(items, b.fixed + count, 0);
  SelectOnly(ObjResolve(items), items, 0);
}

}  // namespace selection

int32_t ComparePairs(uint8_t* self, ObjRef, const uint8_t* key, const uint8_t* element) {
  if (OElement(self) != 8 || !key || !element) throw StoreError("A pair compare needs two pairs.");
  for (const uint32_t at : {0u, 4u}) {
    const uint32_t a = Load32(key + at), b = Load32(element + at);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

}  // namespace dl
