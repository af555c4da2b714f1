// The ledger's own methods that need no window: the name lists that feed the type-ahead boxes
// (their change hook, compare, purge, dispose and copy names) and the selection byte arrays with
// EditContext. Their slots are in the ledger's class registry (ledger/classes.h);
// InstallLedgerMethods gives them their code, and every user of the engine calls it after
// EngineInit, before the first send. The methods follow the engine's calling convention (self, ref,
// arguments); the inline functions below send the messages, so a class that overrides a slot gets
// its own method.
#ifndef DIVVYLOOM_LEDGER_METHODS_H_
#define DIVVYLOOM_LEDGER_METHODS_H_

#include <cstdint>

#include "ledger/classes.h"
#include "store/format.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/undo.h"

namespace dl {

// Installs the code of every ledger method; installing again changes nothing.
void InstallLedgerMethods();

// Slots of the ledger methods.
inline constexpr uint32_t kSlotFirstSelected = 3;
inline constexpr uint32_t kSlotLastIndex = 4;
inline constexpr uint32_t kSlotSelectOnly = 5;
inline constexpr uint32_t kSlotNameCompare = 7;
inline constexpr uint32_t kSlotDispose = 8;
inline constexpr uint32_t kSlotCopyNames = 16;

// The name lists (RefList 0x380, the plain lists 0x3E0 and PaidToList 0x310): each element begins
// with a reference to a named object (a text, a person, a choice), sorted by the text comparison.
namespace namelist {
// Slot 0: passes the registration's end to the live windows (ledger/live_windows.h).
void Changed(uint8_t* self, ObjRef ref, uint32_t token);
// Slot 7: the text comparison of the key's name with the element's name.
int32_t Compare(uint8_t* self, ObjRef ref, const uint8_t* key, const uint8_t* element);
// Slot 2 (0x3E0, 0x310, 0x3D0): removes every element whose first word is 0.
uint8_t* Purge(uint8_t* self, ObjRef ref);
// Slot 8 (RefList, 0x230, 0x1E0): deletes every object of the list's store that an element's first
// word refers to, then the list.
void Dispose(uint8_t* self, ObjRef ref);
// Slot 16 (RefList): makes `target` (any store, 4-byte elements) hold, in order, a copy of every
// name of the list except `leave_out`: a plain text shares the name's body, any other named
// object becomes a new plain text holding its name.
void CopyNames(uint8_t* self, ObjRef ref, ObjRef target, ObjRef leave_out);
}  // namespace namelist

// The selection byte arrays (0x340): bit 0 of byte i says whether row i is selected.
namespace selection {
// Slot 3: the index of the first selected byte, -1 when none.
int32_t FirstSelected(uint8_t* self, ObjRef ref);
// Slot 4: the element count minus one.
int32_t LastIndex(uint8_t* self, ObjRef ref);
// Slot 5: selects byte `index` only (none when it names no byte), writing only when a bit changes.
void SelectOnly(uint8_t* self, ObjRef ref, int32_t index);
// EditContext's slot 5: selects receipt `index` only and opens it in the form: the Date field gets
// the focus, nothing typed is kept, and the item selection bytes get one byte per item of that
// receipt (none for no receipt) with item 0 selected. Only bytes that change are written.
void OpenReceipt(uint8_t* self, ObjRef ref, int32_t index);
}  // namespace selection

// The sorted lists of reference pairs (0x3F0), slot 7: by the first reference, then the second,
// as unsigned numbers.
int32_t ComparePairs(uint8_t* self, ObjRef ref, const uint8_t* key, const uint8_t* element);

// DocumentMain's slot 6, beginAction: a new undo step labelled `label` on the record's store (the
// previous step becomes final); with `mark`, DocumentMain.modified = 1 as the step's first change.
// Sent by RunAction (ledger/actions.h), never by a command itself.
inline constexpr uint32_t kSlotBeginAction = 6;
void BeginActionMethod(uint8_t* self, ObjRef ref, UndoLabel label, bool mark);

// Sending them.
inline int32_t FirstSelected(ObjRef bytes) {
  return ObjSend<int32_t>(SlotOffset(kSlotFirstSelected), bytes);
}
inline int32_t LastIndex(ObjRef bytes) {
  return ObjSend<int32_t>(SlotOffset(kSlotLastIndex), bytes);
}
inline void SelectOnly(ObjRef bytes, int32_t index) {
  ObjSend<void>(SlotOffset(kSlotSelectOnly), bytes, index);
}
inline void DisposeList(ObjRef list) {
  ObjSend<void>(SlotOffset(kSlotDispose), list);
}
inline void CopyNames(ObjRef list, ObjRef target, ObjRef leave_out) {
  ObjSend<void>(SlotOffset(kSlotCopyNames), list, target, leave_out);
}

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_METHODS_H_
