/*
 * Adds, inserts, removes and looks up receipts, changing the ReceiptList and the selection bytes
 * of the edit context side by side. A new receipt is cloned from the template object and only its
 * reference goes into the list. AddReceipt appends directly, while InsertReceipt has
 * InsertReceiptSlots open a zero slot and then fills it. ShowSelected starts from the first
 * selected row and prepares the form's focus and item selection for it.
 */
#include "ledger/receipts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ledger/item_list.h"
#include "ledger/list_state.h"
#include "ledger/methods.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"
#include "values/value_text.h"

namespace dl {

namespace {

ObjRef List(StoreId store) {
  return MakeRef(store, doc_ref::kReceipts);
}
ObjRef Context(StoreId store) {
  return MakeRef(store, doc_ref::kEditContext);
}

// The element start of r, checked to have elements of `size` bytes.
uint32_t ElementStart(ObjRef r, uint16_t size) {
  // The count is not used; the call is made because ElementCount throws when the element size
  // differs.
  ElementCount(r, size);
  return OFixed(ObjResolve(r));
}

}  // namespace

AddedReceipt AddReceipt(StoreId store) {
  const ObjRef list = List(store);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  if (n > 0) {
    const ObjRef last = ReceiptList::Entry::Get(list, n - 1);
    // The date is filled in before it is remembered on the next line, so an undated last receipt
    // does not pass a 0 on as the default date.
    if (!Receipt::Date::Get(last)) Receipt::Date::Set(last, DefaultDate());
    SetDefaultDate(Receipt::Date::Get(last));
  }
  const ObjRef receipt =
      ObjClone(MakeRef(store, doc_ref::kNewReceipt), MakeRef(store, kRootHandle));
  uint8_t slot[ReceiptList::kElement];
  StoreRef(slot, receipt);
  try {
    // The list is one object: the heap must hold it whole, and while it grows, nearly twice.
    ObjInsertBytes(list, ObjLength(list), slot, sizeof slot);
    const ObjRef context = Context(store);
    // Called for its check alone: it throws unless the context's elements have the size of a
    // selection byte.
    ElementCount(context, EditContext::kElement);
    const uint8_t unselected = 0;
    ObjInsertBytes(context, ObjLength(context), &unselected, 1);
  } catch (const OutOfMemory&) {
    throw OutOfMemory("The document holds as many receipts as the program's memory allows (" +
                      std::to_string(n) + "); compact older receipts to add more.");
  }
  // The count was taken before the insertion, so n is the position of the new last receipt.
  return {receipt, n};
}

AddedReceipt InsertReceipt(StoreId store, uint32_t index) {
  // Going first, this rejects an index past the end before a receipt is cloned. The slot holds 0
  // until Entry::Set below, so the two belong together.
  InsertReceiptSlots(store, index, 1, 0);
  const ObjRef receipt =
      ObjClone(MakeRef(store, doc_ref::kNewReceipt), MakeRef(store, kRootHandle));
  ReceiptList::Entry::Set(List(store), index, receipt);
  Receipt::Date::Set(receipt, DefaultDate());
  return {receipt, index};
}

bool IsUntouchedReceipt(StoreId store, ObjRef receipt) {
  const ObjRef model = MakeRef(store, doc_ref::kNewReceipt);
  const uint32_t length = ObjLength(receipt);
  if (length != ObjLength(model)) return false;
  const uint8_t* own = ObjResolve(receipt);
  // The bytes are copied before the model is resolved, so the comparison does not rely on the
  // first pointer outliving the second ObjResolve.
  const std::vector<uint8_t> bytes(own, own + length);
  const uint8_t* made = ObjResolve(model);
  // From the class on; the date is the summary's to fill in.
  constexpr uint32_t kDateAt = Receipt::Date::kOffset, kDateEnd = kDateAt + sizeof(uint32_t);
  // Header bytes before the class are left out of the comparison, as are the four bytes of the
  // date.
  for (uint32_t i = hdr::kClass; i < length; ++i)
    if ((i < kDateAt || i >= kDateEnd) && bytes[i] != made[i]) return false;
  return true;
}

int32_t ReceiptIndex(StoreId store, ObjRef receipt) {
  const ObjRef list = List(store);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  // Compares references, not contents, so an equal copy of a receipt is not found.
  for (uint32_t i = 0; i < n; ++i)
    if (ReceiptList::Entry::Get(list, i) == receipt) return static_cast<int32_t>(i);
  return -1;
}

void RemoveReceiptAt(StoreId store, uint32_t index) {
  const ObjRef list = List(store);
  // Read before the slot is removed; afterwards the same index would name the following receipt.
  const ObjRef receipt = ReceiptList::Entry::Get(list, index);
  const uint32_t start = ElementStart(list, ReceiptList::kElement);
  ObjRemoveBytes(list, start + index * ReceiptList::kElement, ReceiptList::kElement);
  ObjResolveChecked(receipt);
  StoreNoteWaste(receipt);
  const ObjRef context = Context(store);
  // The context may hold fewer bytes than there are receipts; a row without a byte has nothing to
  // remove.
  if (index < ElementCount(context, EditContext::kElement))
    ObjRemoveBytes(context, ElementStart(context, EditContext::kElement) + index, 1);
}

void InsertReceiptSlots(StoreId store, uint32_t index, uint32_t count, uint8_t byte) {
  const ObjRef list = List(store);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  if (index > n)
    throw StoreError(ErrorKind::kRefused, "Receipt slots are inserted past the end of the list.");
  if (count > (kMaxTableBytes / ReceiptList::kElement))
    throw StoreError(ErrorKind::kRefused, "Too many receipt slots are inserted.");
  const std::vector<uint8_t> slots(size_t{count} * ReceiptList::kElement, 0);
  ObjInsertBytes(list, ElementStart(list, ReceiptList::kElement) + index * ReceiptList::kElement,
                 slots.data(), static_cast<uint32_t>(slots.size()));
  const ObjRef context = Context(store);
  const uint32_t bytes = ElementCount(context, EditContext::kElement);
  const std::vector<uint8_t> selection(count, byte);
  // When the selection is shorter than the list, the new bytes go at its end: index 5 with 3
  // selection bytes inserts at 3.
  ObjInsertBytes(context, ElementStart(context, EditContext::kElement) + std::min(index, bytes),
                 selection.data(), count);
}

int32_t ShowSelected(StoreId store, uint8_t mode, uint32_t item) {
  const ObjRef context = Context(store);
  const ObjRef list = List(store);
  const int32_t i = FirstSelectedRow(context, ElementCount(list, ReceiptList::kElement));
  // Both cases leave before the first write, so the focus, typed text and item selection stay
  // untouched.
  if (i < 0 || mode == kKeepFormState) return i;
  EditContext::FocusWindow::Set(context, mode);
  if (mode == EditContext::kFocusFormField)
    EditContext::FocusField::Set(context, EditContext::kFocusDate);
  EditContext::TypingText::Set(context, ObjRef{});
  const ObjRef items = ItemSelectionOf(context);
  if (!items) return i;
  const uint32_t count =
      ElementCount(ReceiptList::Entry::Get(list, static_cast<uint32_t>(i)), ReceiptItem::kSize);
  SelectRowOnly(items, count, item);
  return i;
}

}  // namespace dl
