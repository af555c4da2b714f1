// Live windows: a window that shows a stored object registers for it, with a context of its own,
// and hears when that registration ends: the object was deleted, its store closed, an undo or
// redo exchanged it (the engine's change hook, slot 0 of the object's class), or the document
// was changed wholesale (WithdrawStoreLive, after an undo, a redo or a rollback). The window then
// reloads from the store and registers again for what it goes on showing. Ordinary writes tell
// nobody: the code that writes refreshes what it affects.
//
// A registration is the object's element {object, token} in the LiveObjectMap (store 0, 0x420);
// the registry maps the token to the windows and contexts registered under it. Invariant: the map
// holds at most one element per object with a token of this registry, every such token names at
// least one (window, context) pair, and every pair the registry holds has its element in the map.
// The windows are plain C++ interfaces (the Qt windows implement them); nothing here knows Qt.
#ifndef DIVVYLOOM_LEDGER_LIVE_WINDOWS_H_
#define DIVVYLOOM_LEDGER_LIVE_WINDOWS_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

class LiveWindow {
 public:
  LiveWindow() = default;
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  // The registration of `object` that this window made with `context` has ended. The object may
  // be gone (deleted, its store closed): the window reads the store afresh before it uses it.
  virtual void LiveObjectChanged(ObjRef object, uint32_t context) = 0;

 protected:
  // Withdraws, silently, whatever this window still has registered.
  ~LiveWindow();
};

// Registers `window` for `object` (an object of an open store) with `context`. Registering the
// same pair again changes nothing.
void RegisterLive(ObjRef object, LiveWindow& window, uint32_t context = 0);
bool IsRegisteredLive(ObjRef object, const LiveWindow& window, uint32_t context = 0);
// Withdraws every registration of `window`, telling nobody.
void WithdrawLiveWindow(const LiveWindow& window);
// Ends every registration of an object of store `store`, telling each window: what an undo, a
// redo or a rollback does to every view of a document.
void WithdrawStoreLive(StoreId store);

// Connects the registry to the engine's change hooks; InstallLedgerMethods calls it.
void InstallLiveWindows();

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_LIVE_WINDOWS_H_
