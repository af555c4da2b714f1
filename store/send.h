// Message sending and the generic operations every stored object supports. ObjSend calls the
// method that the receiver's class object holds at a message offset; ObjSendAs calls the one of a
// named class instead (a method running the implementation it overrides). Both check everything
// a document could get wrong (the class handle, the class object, the slot, the method index and
// its signature) and throw StoreError instead of calling anything doubtful.
#ifndef DIVVYLOOM_STORE_SEND_H_
#define DIVVYLOOM_STORE_SEND_H_

#include <cstdint>
#include <typeinfo>

#include "store/format.h"
#include "store/methods.h"

namespace dl {

// The method a send reaches and the receiver's pointer to call it with.
struct SendTarget {
  MethodCode code;
  uint8_t* self;
};

// Resolves ref (faulting it in, stamping it) and finds the method its class holds at `offset`,
// which must have `signature`. While the no-eviction counter is up, the class object is loaded
// only when it fits without evicting, else its method entry is read from the file.
SendTarget LookupSend(MessageOffset offset, ObjRef ref, const std::type_info& signature);
// The same with the method of class `cls`; ref must already be resident (it is only stamped).
SendTarget LookupSendAs(uint32_t cls, MessageOffset offset, ObjRef ref,
                        const std::type_info& signature);

template <typename R, typename... A>
R ObjSend(MessageOffset offset, ObjRef ref, A... args) {
  using Fn = R (*)(uint8_t*, ObjRef, A...);
  const SendTarget t = LookupSend(offset, ref, typeid(Fn));
  return reinterpret_cast<Fn>(t.code)(t.self, ref, args...);
}

template <typename R, typename... A>
R ObjSendAs(uint32_t cls, MessageOffset offset, ObjRef ref, A... args) {
  using Fn = R (*)(uint8_t*, ObjRef, A...);
  const SendTarget t = LookupSendAs(cls, offset, ref, typeid(Fn));
  return reinterpret_cast<Fn>(t.code)(t.self, ref, args...);
}

// Resolves a reference a method was given or read from a stored object: StoreError when it
// names no object of an open store (ObjResolve itself trusts its caller).
uint8_t* ObjResolveChecked(ObjRef ref);

// Generic operations on any object.
// Exact length minus the fixed part.
uint32_t ObjElementBytes(ObjRef ref);
// Drops every element: the length becomes the fixed part's.
void ObjClearElements(ObjRef ref);
// Makes dst's bytes after the header equal src's (resizing dst); false, with nothing written, when
// they already were.
bool ObjAssignBody(ObjRef src, ObjRef dst);
// Makes dst's element bytes equal src's, dst keeping its fixed part; false when already equal.
bool ObjAssignElements(ObjRef src, ObjRef dst);

// Installs the engine hooks that send messages: the withdrawal of live registrations
// (ObjWithdrawLive) and the rewrite reports at open. Called by EngineInit.
void InstallClassMethods();

// Who keeps the live windows hears through `hook` that the registration `token` of ref has ended
// (the default change hook and the name lists' report it with ReportLiveEnded).
void SetLiveEndedHook(void (*hook)(ObjRef ref, uint32_t token));
void ReportLiveEnded(ObjRef ref, uint32_t token);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_SEND_H_
