/*
 * Tells windows when an object they show has changed. A registration has two halves under one
 * token: an {object, token} element in the preferences store's map, and the list of windows kept
 * in memory. A change reported by the engine, or the withdrawal of a whole store, ends the
 * registration and calls its windows once; a window that wants to hear more must register again.
 * Withdrawing a window drops its pairs without a call.
 */
#include "ledger/live_windows.h"

#include <map>
#include <unordered_set>
#include <vector>

#include "ledger/records.h"
#include "store/bytes.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/send.h"

namespace dl {

namespace {

constexpr uint32_t kElementBytes = 8;  // {object, token}
constexpr MessageOffset kInsertSorted = SlotOffset(sorted_slot::kInsertSorted);
constexpr MessageOffset kFindEqual = SlotOffset(sorted_slot::kFindEqual);
constexpr MessageOffset kRemoveAt = SlotOffset(sorted_slot::kRemoveAt);

struct Pair {
  LiveWindow* window;
  uint32_t context;
};

struct Registration {
  ObjRef object;
  std::vector<Pair> pairs;
};

// `by_token` holds the memory half of each registration. `alive` holds windows that have
// registered and are not yet destroyed, whether or not they still have pairs.
struct Registry {
  std::map<uint32_t, Registration> by_token;
  std::unordered_set<const LiveWindow*> alive;
  uint32_t next_token = 1;
};

Registry& Reg() {
  static Registry registry;
  return registry;
}

ObjRef Map() {
  return MakeRef(kPreferencesStore, pref_ref::kLiveObjectMap);
}

// The engine is asked first, then the handle, and only then is the table entry read.
bool MapOpen() {
  if (!EngineRunning() || !HandleInTable(Map())) return false;
  const uint8_t* e = EntryOf(Map());
  return !(EState(e) & kStateFree) && EWhere(e) != 0;
}

// Insert and find both build their element here, so the two agree on its layout.
void Element(uint8_t (&bytes)[kElementBytes], ObjRef object, uint32_t token) {
  StoreRef(bytes, object);
  Store32(bytes + 4, token);
}

void RemoveElement(ObjRef object, uint32_t token) {
  // With the map closed there is nothing to remove; callers still drop their memory half.
  if (!MapOpen()) return;
  uint8_t bytes[kElementBytes];
  Element(bytes, object, token);
  const uint8_t* e = bytes;
  if (const uint32_t at = ObjSend<uint32_t>(kFindEqual, Map(), e))
    ObjSend<uint8_t*>(kRemoveAt, Map(), at);
}

// The token of this registry under which `object` stands in the map, 0 when none.
uint32_t TokenOf(ObjRef object) {
  if (!MapOpen()) return 0;
  const uint8_t* map = ObjResolve(Map());
  const uint32_t length = ObjLength(Map());
  if (OElement(map) != kElementBytes || OFixed(map) > length) return 0;
  for (uint32_t at = OFixed(map); at + kElementBytes <= length; at += kElementBytes) {
    if (LoadRef(map + at) != object) continue;
    const uint32_t token = Load32(map + at + 4);
    // An element whose token this registry does not know is passed over, and the scan goes on to
    // later elements of the same object.
    if (Reg().by_token.count(token)) return token;
  }
  return 0;
}

// Ends the registration `token`, then tells its windows (those still alive when their turn
// comes: an earlier one may have destroyed a later one).
void End(uint32_t token) {
  const auto it = Reg().by_token.find(token);
  if (it == Reg().by_token.end()) return;
  // Moved out and erased before the windows are called, since a call may register the object again
  // or withdraw windows and so change the table. A new registration made there gets a new token
  // and is not touched by this loop.
  const Registration ended = std::move(it->second);
  Reg().by_token.erase(it);
  for (const Pair& p : ended.pairs)
    if (Reg().alive.count(p.window)) p.window->LiveObjectChanged(ended.object, p.context);
}

// The engine's change hook: the map element {ref, token} is removed by the engine afterwards.
void Changed(ObjRef, uint32_t token) {
  End(token);
}

}  // namespace

LiveWindow::~LiveWindow() {
  WithdrawLiveWindow(*this);
  // Needed besides the withdrawal: a running End works on its own copy of the pairs, which the
  // withdrawal cannot reach, and checks `alive` before each call.
  Reg().alive.erase(this);
}

void RegisterLive(ObjRef object, LiveWindow& window, uint32_t context) {
  if (!MapOpen()) throw StoreError(ErrorKind::kRefused, "The live object map is not open.");
  ObjResolveChecked(object);
  Reg().alive.insert(&window);
  // An object already in the map gets no second element; further windows share its token. The same
  // window may join again with another context and is then called once for each.
  if (const uint32_t token = TokenOf(object)) {
    std::vector<Pair>& pairs = Reg().by_token[token].pairs;
    for (const Pair& p : pairs)
      if (p.window == &window && p.context == context) return;
    pairs.push_back({&window, context});
    return;
  }
  uint32_t token = Reg().next_token++;
  // 0 means "no token" in TokenOf, so it is skipped when the counter wraps round.
  if (token == 0) token = Reg().next_token++;
  uint8_t bytes[kElementBytes];
  Element(bytes, object, token);
  const uint8_t* e = bytes;
  // The map comes first: if the insert throws, no memory half is left without its element.
  ObjSend<uint8_t*>(kInsertSorted, Map(), e);
  Reg().by_token[token] = {object, {{&window, context}}};
}

bool IsRegisteredLive(ObjRef object, const LiveWindow& window, uint32_t context) {
  for (const auto& [token, r] : Reg().by_token) {
    if (r.object != object) continue;
    for (const Pair& p : r.pairs)
      if (p.window == &window && p.context == context) return true;
  }
  return false;
}

void WithdrawLiveWindow(const LiveWindow& window) {
  for (auto it = Reg().by_token.begin(); it != Reg().by_token.end();) {
    std::vector<Pair>& pairs = it->second.pairs;
    std::erase_if(pairs, [&](const Pair& p) { return p.window == &window; });
    if (!pairs.empty()) {
      ++it;
      continue;
    }
    // The last window is gone, so the map element goes too; otherwise the object would stay listed
    // with nobody to tell.
    RemoveElement(it->second.object, it->first);
    it = Reg().by_token.erase(it);
  }
}

void WithdrawStoreLive(StoreId store) {
  // Collected first, because End erases from the table and the windows it calls may change it
  // further.
  std::vector<std::pair<uint32_t, ObjRef>> ending;
  for (const auto& [token, r] : Reg().by_token)
    if (StoreIdOf(r.object) == store) ending.push_back({token, r.object});
  for (const auto& [token, object] : ending) {
    // The engine removes the element itself only after its own change hook; on this path it must
    // be done here.
    RemoveElement(object, token);
    End(token);
  }
}

void InstallLiveWindows() {
  SetLiveEndedHook(Changed);
}

}  // namespace dl
