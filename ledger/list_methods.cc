// The name list methods. A list's elements are copied out before anything else is resolved,
// cloned or deleted, since those calls may move the list's block; the list is resolved again for
// every write.
#include <cstring>
#include <vector>

#include "ledger/methods.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"
#include "store/template_builder.h"

namespace dl {

namespace {

constexpr MessageOffset kTextCompareOffset = SlotOffset(kSlotTextCompare);

std::vector<ObjRef> FirstWords(ObjRef ref) {
  const NameListShape l = NameListShapeOf(ref);
  std::vector<ObjRef> words(l.count);
  for (uint32_t i = 0; i < l.count; ++i) words[i] = NameListEntry(ref, l, i);
  return words;
}

// True when r names an object of store `store` that has a body: one that deleting frees.
bool OwnedObject(ObjRef r, StoreId store) {
  if (StoreIdOf(r) != store || HandleOf(r) == kRootHandle || !HandleInTable(r)) return false;
  const uint8_t* e = EntryOf(r);
  return !(EState(e) & kStateFree) && EWhere(e) != 0;
}

// A copy of a name in the store of `where`: a plain text shares its body, anything else gives a
// new text holding its name.
ObjRef CopyName(ObjRef name, ObjRef where) {
  if (OClass(ObjResolveChecked(name)) == kClassText) return ObjClone(name, where);
  const std::u16string text = ReadText(name);
  const ObjRef copy = ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle), where);
  WriteText(copy, text);
  return copy;
}

}  // namespace

namespace namelist {

void Changed(uint8_t*, ObjRef ref, uint32_t token) {
  ReportLiveEnded(ref, token);
}

int32_t Compare(uint8_t* self, ObjRef, const uint8_t* key, const uint8_t* element) {
  if (OElement(self) < 4 || !key || !element)
    throw StoreError("A name list compare needs two elements.");
  const ObjRef name = LoadRef(key), other = LoadRef(element);
  return ObjSend<int32_t>(kTextCompareOffset, name, other);
}

uint8_t* Purge(uint8_t* self, ObjRef ref) {
  const NameListShape l = NameListShapeOf(ref);
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < l.count; ++i) zeros += Load32(self + l.fixed + i * l.element) == 0;
  if (zeros == 0) return self;
  uint8_t* obj = ObjResolveForWrite(ref);
  uint32_t to = l.fixed;
  for (uint32_t i = 0; i < l.count; ++i) {
    const uint32_t from = l.fixed + i * l.element;
    if (Load32(obj + from) == 0) continue;
    if (to != from) std::memmove(obj + to, obj + from, l.element);
    to += l.element;
  }
  ObjSetLength(ref, to, 0);
  return ObjResolve(ref);
}

void Dispose(uint8_t*, ObjRef ref) {
  const StoreId store = StoreIdOf(ref);
  for (ObjRef r : FirstWords(ref))
    if (r != ref && OwnedObject(r, store)) ObjDelete(r);
  ObjDelete(ref);
}

void CopyNames(uint8_t*, ObjRef ref, ObjRef target, ObjRef leave_out) {
  if (OElement(ObjResolveChecked(target)) != 4)
    throw StoreError("Names are copied into a list of references only.");
  std::vector<ObjRef> copies;
  for (ObjRef name : FirstWords(ref))
    if (name != leave_out) copies.push_back(CopyName(name, target));
  const uint32_t fixed = OFixed(ObjResolve(target));
  ObjSetLength(target, fixed + 4 * static_cast<uint32_t>(copies.size()), 0);
  uint8_t* obj = ObjResolveForWrite(target);
  for (size_t i = 0; i < copies.size(); ++i) StoreRef(obj + fixed + 4 * i, copies[i]);
}

}  // namespace namelist

}  // namespace dl
