// Undoable actions at document level. A document store keeps one undo step: the action begun
// most recently, labelled with a string-table id (0 = nothing to undo), and a redo toggle that
// each undo flips. Every command that changes a document begins its action before its first
// write, so the step's before-images hold exactly what the command changed. The store of the
// action in progress is remembered process-wide, so that a failed command can be rolled back.
#ifndef DIVVYLOOM_LEDGER_ACTIONS_H_
#define DIVVYLOOM_LEDGER_ACTIONS_H_

#include <cstdint>
#include <string>

#include "store/format.h"

namespace dl {

// The undo labels: string ids whose text after the last newline names the action.
namespace action {
inline constexpr uint32_t kNone = 0;  // not undoable: Can't undo
inline constexpr uint32_t kDelete = 32768;
inline constexpr uint32_t kNewReceipt = 32775;
inline constexpr uint32_t kCompact = 32776;
inline constexpr uint32_t kPayUp = 32777;
inline constexpr uint32_t kChangeSettings = 32866;
inline constexpr uint32_t kCheckTax = 32869;
inline constexpr uint32_t kCustomChargeTo = 32870;
inline constexpr uint32_t kSetup = 32902;
inline constexpr uint32_t kTyping = 32907;
inline constexpr uint32_t kSave = 57603;  // the one label that does not mark the document
inline constexpr uint32_t kPageSetup = 57605;
inline constexpr uint32_t kCut = 57635;
inline constexpr uint32_t kPaste = 57637;
}  // namespace action

// String ids of the Undo menu item.
inline constexpr uint32_t kStringCantUndo = 32863;
inline constexpr uint32_t kStringUndo = 57643;  // also the Undo command's id
inline constexpr uint32_t kStringRedo = 57644;
// The accelerator the item ends with. Its string id, 32908, is also the base of the entry error
// messages, whose code 0 has none, so the text lives here rather than in the string table.
inline constexpr char kUndoAcceleratorText[] = "\tCtrl+Z";

// DocumentMain's beginAction: begins a new undo step labelled `label` on main's store (the
// previous step becomes final), remembers that store as the one with an action in progress, and
// with `mark` sets DocumentMain.modified to 1 as the step's first change.
void BeginAction(ObjRef main, uint32_t label, bool mark);
// Gives the action in progress on r's store another label, keeping its changes (the Custom dialog
// names the Typing step it ends "Custom Charge To").
void RelabelAction(ObjRef r, uint32_t label);

// The label of r's store's step, and whether that step is undone (the next undo redoes it).
uint32_t ActionLabel(ObjRef r);
bool ActionUndone(ObjRef r);
// Undoes the step of r's store, or redoes it when it is undone.
void UndoAction(ObjRef r);

// The Undo menu item for r's store: "Can't undo" for label 0, else "&Undo " or "&Redo ", the
// label's name and "\tCtrl+Z".
std::string UndoMenuText(ObjRef r);
bool UndoEnabled(ObjRef r);

// The store of the action in progress (0 = none), and forgetting it when that store closes.
uint32_t ActionStore();
void ForgetActionStore(uint32_t store);
// After a command failed: when the store of the action in progress is open and its step holds
// changes that are not undone, undoes them; then begins an unlabelled step there (so the failed
// command cannot be redone) and releases what the interrupted operation held in the object heap.
// True when it undid the step, so the views must be rebuilt from the store.
bool RollBackFailedAction();

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_ACTIONS_H_
