/*
 * Compiles the generated entries into a constant array, finds one by binary search on its code,
 * and packs them all into the stored object's element layout.
 */
#include "store/char_table.h"

#include <algorithm>

#include "store/bytes.h"

namespace dl {

namespace {

constexpr CharEntry kEntries[] = {
#include "char_table_data.inc"
};

}  // namespace

std::span<const CharEntry> CharTableEntries() {
  return kEntries;
}

const CharEntry* LookupChar(uint16_t code) {
  const CharEntry* it = std::lower_bound(std::begin(kEntries), std::end(kEntries), code,
                                         [](const CharEntry& e, uint16_t c) { return e.code < c; });
  return it != std::end(kEntries) && it->code == code ? it : nullptr;
}

std::vector<uint8_t> CharTableElementBytes() {
  std::vector<uint8_t> out(std::size(kEntries) * kCharElementBytes);
  uint8_t* p = out.data();
  for (const CharEntry& e : kEntries) {
    // Written field by field because CharEntry lacks the zero field at offset 4, so its memory
    // could not be copied whole.
    Store16(p, e.code);
    Store16(p + 2, e.upper);
    Store16(p + 4, 0);
    Store8(p + 6, e.mac_roman);
    Store8(p + 7, e.cls);
    p += kCharElementBytes;
  }
  return out;
}

}  // namespace dl
