#include "ledger/actions.h"

#include "ledger/methods.h"
#include "ledger/records.h"
#include "resources/strings.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"

namespace dl {

namespace {

StoreId DataStore(ObjRef r) {
  const StoreId s = DataStoreOf(StoreIdOf(r));
  if (TableOfStore(s) == nullptr)
    throw StoreError(ErrorKind::kRefused, "The document's store is not open.");
  return s;
}

// The part of string `id` after its last newline.
std::string ShortName(StringId id) {
  const char* text = LoadString(id);
  if (text == nullptr) return std::string();
  const std::string s(text);
  const size_t newline = s.rfind('\n');
  return newline == std::string::npos ? s : s.substr(newline + 1);
}

// Refused, as a send, for anything but a DocumentMain record.
void BeginAction(ObjRef main, UndoLabel label, bool mark) {
  DataStore(main);
  ObjSend<void>(SlotOffset(kSlotBeginAction), main, label, mark);
}

}  // namespace

void BeginActionMethod(uint8_t*, ObjRef ref, UndoLabel label, bool mark) {
  StoreCheckpoint(ref, label);
  if (mark) DocumentMain::Modified::Set(ref, 1);
}

ActionMark MarkAction(StoreId store) {
  return {store, StoreChangeCount(store)};
}

bool ChangedSince(const ActionMark& mark) {
  return StoreChangeCount(mark.store) != mark.changes;
}

void RunAction(ObjRef main, UndoLabel label, bool mark, const std::function<void()>& command) {
  BeginAction(main, label, mark);
  command();
}

void RunTyping(ObjRef main, bool restart, const std::function<void()>& command) {
  if (restart || ActionLabel(main) != action::kTyping || ActionUndone(main))
    BeginAction(main, action::kTyping, true);
  command();
}

void RelabelAction(ObjRef r, UndoLabel label) {
  // The table is part of every step from its checkpoint on, so this write is undone with it.
  SetTField32(DataStore(r), tbl::kUndoLabel, label.value());
}

UndoLabel ActionLabel(ObjRef r) {
  return UndoLabel{TField32(DataStore(r), tbl::kUndoLabel)};
}

bool ActionUndone(ObjRef r) {
  return (TField8(DataStore(r), tbl::kStoreState) & kStoreUndone) != 0;
}

void UndoAction(ObjRef r) {
  StoreUndo(MakeRef(DataStore(r), kRootHandle));
}

std::string UndoMenuText(ObjRef r) {
  const UndoLabel label = ActionLabel(r);
  if (label == action::kNone) return ShortName(kStringCantUndo);
  return "&" + ShortName(ActionUndone(r) ? kStringRedo : kStringUndo) + " " +
         ShortName(StringId{label.value()}) + kUndoAcceleratorText;
}

bool UndoEnabled(ObjRef r) {
  return ActionLabel(r) != action::kNone;
}

bool RollBackFailedAction(const ActionMark& since) {
  // The heap is released whatever the undo meets: the interrupted operation's blocks are garbage.
  struct RecoverAtEnd {
    ~RecoverAtEnd() { ObjRecoverHeap(); }
  } recover;
  const StoreId s = since.store;
  if (s == StoreId{} || TableOfStore(s) == nullptr || !ChangedSince(since)) return false;
  const ObjRef root = MakeRef(s, kRootHandle);
  // A step holds before-images from its checkpoint on: its log exists.
  const bool undo =
      TableOfStore(LogStoreOf(s)) != nullptr && !(TField8(s, tbl::kStoreState) & kStoreUndone);
  if (undo) StoreUndo(root);
  StoreCheckpoint(root, action::kNone);
  return undo;
}

}  // namespace dl
