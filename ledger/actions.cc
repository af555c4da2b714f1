#include "ledger/actions.h"

#include "ledger/records.h"
#include "resources/strings.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"

namespace dl {

namespace {

uint32_t action_store = 0;

uint32_t DataStore(ObjRef r) {
  const uint32_t s = DataStoreOf(StoreIdOf(r));
  if (TableOfStore(s) == nullptr)
    throw StoreError(ErrorKind::kRefused, "The document's store is not open.");
  return s;
}

// The part of string `id` after its last newline.
std::string ShortName(uint32_t id) {
  const char* text = LoadString(id);
  if (text == nullptr) return std::string();
  const std::string s(text);
  const size_t newline = s.rfind('\n');
  return newline == std::string::npos ? s : s.substr(newline + 1);
}

}  // namespace

void BeginAction(ObjRef main, uint32_t label, bool mark) {
  const uint32_t s = DataStore(main);
  StoreCheckpoint(main, label);
  action_store = s;
  if (mark) DocumentMain::Modified::Set(main, 1);
}

void RelabelAction(ObjRef r, uint32_t label) {
  // The table is part of every step from its checkpoint on, so this write is undone with it.
  SetTField32(DataStore(r), tbl::kUndoLabel, label);
}

uint32_t ActionLabel(ObjRef r) {
  return TField32(DataStore(r), tbl::kUndoLabel);
}

bool ActionUndone(ObjRef r) {
  return (TField8(DataStore(r), tbl::kStoreState) & kStoreUndone) != 0;
}

void UndoAction(ObjRef r) {
  StoreUndo(MakeRef(DataStore(r), kRootHandle));
}

std::string UndoMenuText(ObjRef r) {
  const uint32_t label = ActionLabel(r);
  if (label == action::kNone) return ShortName(kStringCantUndo);
  return "&" + ShortName(ActionUndone(r) ? kStringRedo : kStringUndo) + " " + ShortName(label) +
         kUndoAcceleratorText;
}

bool UndoEnabled(ObjRef r) {
  return ActionLabel(r) != action::kNone;
}

uint32_t ActionStore() {
  return action_store;
}

void ForgetActionStore(uint32_t store) {
  if (action_store == store) action_store = 0;
}

bool RollBackFailedAction() {
  // The heap is released whatever the undo meets: the interrupted operation's blocks are garbage.
  struct RecoverAtEnd {
    ~RecoverAtEnd() { ObjRecoverHeap(); }
  } recover;
  const uint32_t s = action_store;
  if (s == 0 || TableOfStore(s) == nullptr) return false;
  const ObjRef root = MakeRef(s, kRootHandle);
  // A step holds before-images from its checkpoint on: its log exists.
  const bool undo =
      TableOfStore(s + 1) != nullptr && !(TField8(s, tbl::kStoreState) & kStoreUndone);
  if (undo) StoreUndo(root);
  StoreCheckpoint(root, action::kNone);
  return undo;
}

}  // namespace dl
