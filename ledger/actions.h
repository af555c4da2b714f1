// Undoable actions at document level. A document store keeps one undo step: the action begun
// most recently, labelled with an UndoLabel, a string-table id (kNone = nothing to undo), and a
// redo toggle that each undo flips. Every command that changes a document runs as an action
// (RunAction), which begins the step before the command's first write, so the step's before-images
// hold exactly what the command changed. A failed command is rolled back only when it changed the
// store.
#ifndef DIVVYLOOM_LEDGER_ACTIONS_H_
#define DIVVYLOOM_LEDGER_ACTIONS_H_

#include <cstdint>
#include <functional>
#include <string>

#include "resources/strings.h"
#include "store/format.h"
#include "store/undo.h"

namespace dl {

// The undo labels: string ids whose text after the last newline names the action.
namespace action {
inline constexpr UndoLabel kNone{};  // not undoable: Can't undo
inline constexpr UndoLabel kDelete{32768};
inline constexpr UndoLabel kNewReceipt{32775};
inline constexpr UndoLabel kCompact{32776};
inline constexpr UndoLabel kPayUp{32777};
inline constexpr UndoLabel kChangeSettings{32866};
inline constexpr UndoLabel kCheckTax{32869};
inline constexpr UndoLabel kCustomChargeTo{32870};
inline constexpr UndoLabel kSetup{32902};
inline constexpr UndoLabel kTyping{32907};
inline constexpr UndoLabel kImport{32960};
inline constexpr UndoLabel kSave{57603};  // the one label that does not mark the document
inline constexpr UndoLabel kPageSetup{57605};
inline constexpr UndoLabel kCut{57635};
inline constexpr UndoLabel kPaste{57637};
}  // namespace action

// String ids of the Undo menu item.
inline constexpr StringId kStringCantUndo{32863};
inline constexpr StringId kStringUndo{57643};  // also the Undo command's id
inline constexpr StringId kStringRedo{57644};
// The accelerator the item ends with. Its string id, 32908, is also the base of the entry error
// messages, whose code 0 has none, so the text lives here rather than in the string table.
inline constexpr char kUndoAcceleratorText[] = "\tCtrl+Z";

// Where a document store stood when a command was dispatched: a reading of the engine's change
// counter of that store. A later reading that differs means something since then began an undo
// step or wrote into the current one.
struct ActionMark {
  StoreId store;
  uint32_t changes = 0;
};
ActionMark MarkAction(StoreId store);
bool ChangedSince(const ActionMark& mark);

// Runs `command` as a new undoable action of main's store: begins an undo step labelled `label`
// (the previous step becomes final) and, with `mark`, sets DocumentMain.modified to 1 as the
// step's first change; then runs the command. Beginning and running are one call, so a command
// cannot write into the step of the action before it. A failure is the dispatcher's to roll back
// (MarkAction before, RollBackFailedAction after; Document::Dispatch does both).
void RunAction(ObjRef main, UndoLabel label, bool mark, const std::function<void()>& command);
// A keystroke in a bound field: it joins the current step when that is a Typing step not undone
// and `restart` is clear (the keystroke follows the previous one in the same field); otherwise it
// begins a new Typing action that marks the document. A keystroke that joined and failed changed
// the step, so its rollback takes the whole Typing step.
void RunTyping(ObjRef main, bool restart, const std::function<void()>& command);
// Gives the action in progress on r's store another label, keeping its changes (the Custom dialog
// names the Typing step it ends "Custom Charge To").
void RelabelAction(ObjRef r, UndoLabel label);

// The label of r's store's step, and whether that step is undone (the next undo redoes it).
UndoLabel ActionLabel(ObjRef r);
bool ActionUndone(ObjRef r);
// Undoes the step of r's store, or redoes it when it is undone.
void UndoAction(ObjRef r);

// The Undo menu item for r's store: "Can't undo" for action::kNone, else "&Undo " or "&Redo ", the
// label's name and "\tCtrl+Z".
std::string UndoMenuText(ObjRef r);
bool UndoEnabled(ObjRef r);

// After a command dispatched at `since` failed. Only when the store has changed since then (the
// command began an action, or wrote into the current step, even as a keystroke that joined a
// Typing step): when the step holds changes that are not undone, undoes them, then begins an
// unlabelled step (so the failed command cannot be redone). A command that began and wrote
// nothing leaves the step and its redo toggle alone: the user's previous action stays. Either
// way the object heap is released of what the interrupted operation held. True when it undid the
// step, so the views must be rebuilt from the store.
bool RollBackFailedAction(const ActionMark& since);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_ACTIONS_H_
