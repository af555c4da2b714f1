// The items of a receipt as the item list changes them. The last item is the remainder: it takes
// whatever the total leaves after the other items, so it is never deleted by the user, and a
// receipt always keeps at least one item. The item selection bytes (EditContext.itemSelection,
// 0x260) keep one byte per item of the open receipt; every change here keeps them that long.
#ifndef DIVVYLOOM_LEDGER_ITEM_LIST_H_
#define DIVVYLOOM_LEDGER_ITEM_LIST_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

// The item selection bytes the EditContext `context` names: 0 when it names none, or names
// anything but a selection byte array of the context's own store. The reference comes from the
// file, so every resize or write of the item selection goes through this.
ObjRef ItemSelectionOf(ObjRef context);
// ItemSelectionOf the document's EditContext.
ObjRef ItemSelectionBytes(StoreId store);

// Appends a copy of the new-receipt template's first item to `receipt`, with an unselected
// selection byte.
void AppendItem(StoreId store, ObjRef receipt);
// Removes the last item and its selection byte; the only item is never removed.
void DeleteLastItem(StoreId store, ObjRef receipt);

// Delete enabling: some item is selected and the first selected item is not the last.
bool CanDeleteItems(StoreId store, ObjRef receipt);
// Deletes every selected item but the last, giving what each charged (with its tax) to the
// remainder: divided by 1 + the remainder's rate when it is taxed, added to its amount, its typed
// bit left as it was; the total does not change. The first selected item before the delete,
// clamped to the last, becomes the one selected item; returns it (-1 when nothing was deleted).
// The caller takes the receipt out of the working balances before and refreshes them after.
int32_t DeleteSelectedItems(StoreId store, ObjRef receipt);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_ITEM_LIST_H_
