// The checks behind the typed record access, and the text of text-family records.
#include "ledger/records.h"

#include <limits>

#include "store/handles.h"
#include "store/send.h"

namespace dl {

namespace record {

const uint8_t* FixedAt(ObjRef r, uint32_t offset, uint32_t width) {
  const uint8_t* obj = ObjResolveChecked(r);
  if (offset < hdr::kBytes || uint64_t{offset} + width > OFixed(obj))
    throw StoreError("A record is too short for its fields.");
  return obj;
}

uint32_t ElementAt(ObjRef r, uint16_t size, uint32_t index) {
  if (index >= ElementCount(r, size)) throw StoreError("A record has no such element.");
  return OFixed(ObjResolve(r)) + index * uint32_t{size};
}

}  // namespace record

uint32_t ElementCount(ObjRef r, uint16_t size) {
  const uint8_t* obj = ObjResolveChecked(r);
  if (OElement(obj) != size) throw StoreError("A record's elements have the wrong size.");
  return (ObjLength(r) - OFixed(obj)) / size;
}

std::u16string ReadText(ObjRef r) {
  const uint32_t n = ElementCount(r, 2);
  const uint8_t* obj = ObjResolve(r);
  const uint8_t* units = obj + OFixed(obj);
  std::u16string text(n, u'\0');
  for (uint32_t i = 0; i < n; ++i) text[i] = Load16(units + 2 * i);
  return text;
}

bool WriteText(ObjRef r, std::u16string_view text) {
  if (ReadText(r) == text) return false;
  const uint32_t fixed = OFixed(ObjResolve(r));
  if (text.size() > (std::numeric_limits<uint32_t>::max() - fixed) / 2)
    throw StoreError("A text is too long.");
  ObjSetLength(r, fixed + 2 * static_cast<uint32_t>(text.size()), 0);
  uint8_t* obj = ObjResolveForWrite(r);
  for (size_t i = 0; i < text.size(); ++i) Store16(obj + fixed + 2 * i, text[i]);
  return true;
}

}  // namespace dl
