// Method lookup for ObjSend and ObjSendAs, and the engine hooks that send: withdrawing a live
// registration and reporting rewrite results at open.
#include "store/send.h"

#include <string>

#include "store/class_sizes.h"
#include "store/class_table.h"
#include "store/convert_glue.h"
#include "store/handles.h"
#include "store/store.h"

namespace dl {

namespace {

constexpr uint16_t kLiveElementBytes = 8;  // {object reference, registered address}
constexpr MessageOffset kMapFindEqual = SlotOffset(sorted_slot::kFindEqual);
constexpr MessageOffset kMapFind = SlotOffset(sorted_slot::kFind);
constexpr MessageOffset kMapRemove = SlotOffset(sorted_slot::kRemoveAt);
constexpr uint16_t kMethodEntryBytes = 4;

[[noreturn]] void Refuse(const std::string& what) {
  throw StoreError(what);
}

bool ClassObjectSound(const uint8_t* obj) {
  return OClass(obj) == kClassClass && OFixed(obj) == hdr::kBytes &&
         OElement(obj) == kMethodEntryBytes;
}

// True when a block of n bytes is free now, so that faulting in cannot evict anything: the
// engine's allocation is first fit before it reorganises.
bool FitsWithoutEviction(uint32_t n) {
  const uint32_t block = ObjAllocQuiet(n);
  if (!block) return false;
  ObjFreeBlock(block);
  Eng().heap->UnpinLast();
  return true;
}

// Reads the method entry at `offset` of a class body that stays in its file, with the class
// object's header to check it: both as one small record, converted like a loaded body.
uint32_t MethodIndexFromFile(ObjRef cls_ref, uint32_t offset) {
  const uint8_t* e = EntryOf(cls_ref);
  const uint32_t position = EWhere(e) - 1;
  const StoreId home = EHome(e);
  if (!TableOfStore(home) || IsLogStore(home)) Refuse("A class object's home store is not open.");
  uint8_t record[hdr::kBytes + kMethodEntryBytes];
  ReadLogical(home, record, hdr::kBytes, position);
  ReadLogical(home, record + hdr::kBytes, kMethodEntryBytes, position + offset);
  Store32(record + hdr::kSize, sizeof record);
  record[hdr::kPad] = 0;
  try {
    ConvertBodyFromFile(home, record, sizeof record);
  } catch (const StoreError&) {
    Refuse("A class object is damaged.");
  }
  if (!ClassObjectSound(record)) Refuse("A class object is damaged.");
  return Load32(record + hdr::kBytes);
}

// The method index at `offset` of class `cls`. The receiver's block `keep` stays in place while
// the class object is faulted in.
uint32_t MethodIndex(uint32_t cls, uint32_t offset, uint32_t keep) {
  if (ClassIndex(cls) < 0) Refuse("An object names a class this program does not have.");
  if (offset < kSlotBase || (offset - kSlotBase) % kMethodEntryBytes != 0)
    Refuse("A message offset is not a method slot.");
  const ObjRef cls_ref = MakeRef(kPreferencesStore, Handle{cls});
  if (!HandleInTable(cls_ref)) Refuse("The class objects are not loaded.");
  const uint8_t* e = EntryOf(cls_ref);
  if ((EState(e) & kStateFree) || EWhere(e) == 0 ||
      uint64_t{offset} + kMethodEntryBytes > ELength(e))
    Refuse("A class has no method slot at this offset.");
  if (InFile(EWhere(e))) {
    ObjectHeap::Pin pin(*Eng().heap, keep);
    if (Eng().no_evict > 0 && !FitsWithoutEviction(ELength(e)))
      return MethodIndexFromFile(cls_ref, offset);
    FaultIn(cls_ref);
  }
  uint8_t* obj = HeapAt(EWhere(EntryOf(cls_ref)));
  StampObject(obj);
  if (!ClassObjectSound(obj)) Refuse("A class object is damaged.");
  return Load32(obj + offset);
}

MethodCode CheckedCode(uint32_t index, const std::type_info& signature) {
  if (index == kNoMethod) Refuse("A message was sent to an empty method slot.");
  const MethodEntry* m = MethodAt(index);
  if (!m) Refuse("A class object names a method this program does not have.");
  if (!m->code) Refuse(std::string("The method \"") + m->name + "\" is not available.");
  if (*m->signature != signature)
    Refuse(std::string("A message does not match the method \"") + m->name + "\".");
  return m->code;
}

void CheckRef(ObjRef ref) {
  if (!HandleInTable(ref) || (EState(EntryOf(ref)) & kStateFree))
    Refuse("A reference names no object.");
}

enum class LiveMap { kNone, kSound, kDamaged };

// The application's map of live windows (store 0), or 0 when it keeps none.
ObjRef LiveMapRef() {
  const uint32_t handle = Classes().LiveMapHandle();
  return handle ? MakeRef(kPreferencesStore, Handle{handle}) : ObjRef{};
}

// Whether the live object map holds registrations, and whether they can be read.
LiveMap LiveMapState(ObjRef map) {
  if (!map || !HandleInTable(map)) return LiveMap::kNone;
  const uint8_t* e = EntryOf(map);
  if ((EState(e) & kStateFree) || EWhere(e) == 0) return LiveMap::kNone;
  if (ObjElementBytes(map) == 0) return LiveMap::kNone;
  const uint8_t* obj = ObjResolve(map);
  if (OElement(obj) != kLiveElementBytes || OFixed(obj) > ObjLength(map)) return LiveMap::kDamaged;
  return LiveMap::kSound;
}

void WithdrawLive(ObjRef ref) {
  const ObjRef map = LiveMapRef();
  const LiveMap state = LiveMapState(map);
  if (state == LiveMap::kNone) return;
  if (state == LiveMap::kDamaged) Refuse("The live object map is damaged.");
  uint8_t key[4];
  StoreRef(key, ref);
  const uint8_t* k = key;
  const uint32_t at = ObjSend<uint32_t>(kMapFind, map, k);
  if (at == 0) return;
  const uint32_t address = Load32(ObjResolve(map) + at + 4);
  ObjSend<void>(SlotOffset(kSlotChanged), ref, address);
  // The hook may have changed the map, and registered ref afresh: remove this registration, where
  // it is now.
  uint8_t element[kLiveElementBytes];
  StoreRef(element, ref);
  Store32(element + 4, address);
  const uint8_t* e = element;
  const uint32_t now = ObjSend<uint32_t>(kMapFindEqual, map, e);
  if (now) ObjSend<uint8_t*>(kMapRemove, map, now);
}

// The smallest handle above `after` of an object of store s that is registered in the map and
// whose entry carries the live bit now; 0 when there is none.
uint32_t NextRegistered(ObjRef map, StoreId s, uint32_t after) {
  const uint8_t* obj = ObjResolve(map);
  const uint32_t length = ObjLength(map);
  uint32_t next = 0;
  for (uint32_t at = OFixed(obj); at + kLiveElementBytes <= length; at += kLiveElementBytes) {
    const ObjRef r = LoadRef(obj + at);
    const uint32_t h = HandleOf(r).value();
    if (StoreIdOf(r) != s || h <= after || (next != 0 && h >= next) || !HandleInTable(r)) continue;
    const uint8_t state = EState(EntryOf(r));
    if ((state & kStateLive) && !(state & kStateFree)) next = h;
  }
  return next;
}

// Withdraws, in ascending handle order, the registration of every object of store s whose entry
// carries the live bit when its turn comes: what a walk over the whole table calling WithdrawLive
// for each such handle does, found through the map's few registrations instead. Change hooks may
// register or withdraw objects as it goes; each step reads the map afresh. A map that cannot be
// read is refused at the first handle with the bit, as that walk would.
void WithdrawStoreLive(StoreId s) {
  const ObjRef map = LiveMapRef();
  uint32_t after = kRootHandle.value();
  for (;;) {
    const LiveMap state = LiveMapState(map);
    if (state == LiveMap::kNone) return;
    if (state == LiveMap::kDamaged) break;
    after = NextRegistered(map, s, after);
    if (after == 0) return;
    WithdrawLive(MakeRef(s, Handle{after}));
  }
  const uint32_t length = TableLength(s);
  for (uint32_t h = after + kEntrySize; h + kEntrySize <= length; h += kEntrySize) {
    const uint8_t state = EState(EntryOf(MakeRef(s, Handle{h})));
    if ((state & kStateLive) && !(state & kStateFree)) WithdrawLive(MakeRef(s, Handle{h}));
  }
}

void ReportRewrite(ObjRef ref, int slot) {
  if (EWhere(EntryOf(ref)) == 0) return;  // no body: nobody to tell
  ObjSend<uint8_t*>(SlotOffset(static_cast<uint32_t>(slot)), ref);
}

}  // namespace

uint8_t* ObjResolveChecked(ObjRef ref) {
  CheckRef(ref);
  return ObjResolve(ref);
}

SendTarget LookupSend(MessageOffset offset, ObjRef ref, const std::type_info& signature) {
  CheckRef(ref);
  uint8_t* self = ObjResolve(ref);
  const uint32_t index = MethodIndex(OClass(self), offset.value, EWhere(EntryOf(ref)));
  return {CheckedCode(index, signature), self};
}

SendTarget LookupSendAs(uint32_t cls, MessageOffset offset, ObjRef ref,
                        const std::type_info& signature) {
  CheckRef(ref);
  const uint32_t where = EWhere(EntryOf(ref));
  if (!IsResident(where)) Refuse("A message to a named class needs a resident receiver.");
  uint8_t* self = HeapAt(where);
  StampObject(self);
  const uint32_t index = MethodIndex(cls, offset.value, where);
  return {CheckedCode(index, signature), self};
}

void SetLiveEndedHook(void (*hook)(ObjRef ref, uint32_t token)) {
  Eng().live_changed = hook;
}

void ReportLiveEnded(ObjRef ref, uint32_t token) {
  if (Eng().live_changed) Eng().live_changed(ref, token);
}

void InstallClassMethods() {
  Eng().withdraw_live = WithdrawLive;
  Eng().withdraw_store_live = WithdrawStoreLive;
  Eng().rewrite_report = ReportRewrite;
}

}  // namespace dl
