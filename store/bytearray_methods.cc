// The byte array methods: appending bytes to an object of 1-byte elements. What is appended is
// copied before the receiver grows, since it may lie in a block that moves.
#include <cstring>
#include <vector>

#include "store/handles.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

uint8_t* Append(uint8_t* self, ObjRef ref, const std::vector<uint8_t>& bytes) {
  if (OElement(self) != 1) throw StoreError("Appending bytes to an object that is no byte array.");
  if (bytes.empty()) return self;
  ObjInsertBytes(ref, ObjLength(ref), bytes.data(), static_cast<uint32_t>(bytes.size()));
  return ObjResolve(ref);
}

}  // namespace

namespace bytearray {

uint8_t* AppendByte(uint8_t* self, ObjRef ref, uint8_t value) {
  return Append(self, ref, std::vector<uint8_t>{value});
}

uint8_t* AppendElements(uint8_t*, ObjRef ref, ObjRef other) {
  const uint8_t* obj = ObjResolveChecked(other);
  const uint32_t fixed = OFixed(obj);
  std::vector<uint8_t> bytes(obj + fixed, obj + ObjLength(other));
  return Append(ObjResolve(ref), ref, bytes);
}

uint8_t* AppendString(uint8_t* self, ObjRef ref, const char* text) {
  if (!text) throw StoreError("No string was given.");
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  return Append(self, ref, std::vector<uint8_t>(p, p + std::strlen(text)));
}

uint8_t* AppendCounted(uint8_t*, ObjRef ref, ObjRef other, uint32_t at) {
  const uint8_t* obj = ObjResolveChecked(other);
  const uint32_t length = ObjLength(other);
  if (at >= length || length - at - 1 < obj[at])
    throw StoreError("A counted string runs past the end of its object.");
  std::vector<uint8_t> bytes(obj + at + 1, obj + at + 1 + obj[at]);
  return Append(ObjResolve(ref), ref, bytes);
}

}  // namespace bytearray

}  // namespace dl
