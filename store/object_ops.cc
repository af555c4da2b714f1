// The generic operations every stored object supports: the size of its element array, dropping
// the elements, and assigning one object's bytes to another without writing when nothing changes
// (so an unchanged assignment records no before-image and marks nothing changed).
#include <algorithm>
#include <cstring>
#include <vector>

#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

std::vector<uint8_t> BytesFrom(ObjRef ref, uint32_t from) {
  const uint8_t* obj = ObjResolve(ref);
  return std::vector<uint8_t>(obj + from, obj + ObjLength(ref));
}

// Makes dst's bytes from offset `from` on equal `bytes`; false when they already are.
bool AssignFrom(ObjRef dst, uint32_t from, const std::vector<uint8_t>& bytes) {
  const uint8_t* obj = ObjResolve(dst);
  const uint32_t length = ObjLength(dst);
  if (length - from == bytes.size() && std::equal(bytes.begin(), bytes.end(), obj + from))
    return false;
  if (bytes.size() > UINT32_MAX - from)
    throw StoreError(ErrorKind::kRefused, "An object would be too long.");
  ObjSetLength(dst, from + static_cast<uint32_t>(bytes.size()), 0);
  std::memcpy(ObjResolveForWrite(dst) + from, bytes.data(), bytes.size());
  return true;
}

}  // namespace

uint32_t ObjElementBytes(ObjRef ref) {
  const uint8_t* obj = ObjResolve(ref);
  return ObjLength(ref) - OFixed(obj);
}

void ObjClearElements(ObjRef ref) {
  ObjSetLength(ref, OFixed(ObjResolve(ref)), 0);
}

bool ObjAssignBody(ObjRef src, ObjRef dst) {
  return AssignFrom(dst, hdr::kBytes, BytesFrom(src, hdr::kBytes));
}

bool ObjAssignElements(ObjRef src, ObjRef dst) {
  const std::vector<uint8_t> elements = BytesFrom(src, OFixed(ObjResolve(src)));
  return AssignFrom(dst, OFixed(ObjResolve(dst)), elements);
}

}  // namespace dl
