// The file form of what every writer of store files (spill, save, rewrite, the template
// generator) puts down the same way: an object's header and the texts of a table.
#ifndef DIVVYLOOM_STORE_FILE_FORM_H_
#define DIVVYLOOM_STORE_FILE_FORM_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/bytes.h"
#include "store/format.h"

namespace dl {

// Size rounded up to 4 with the pad, only the in-use flag and the class mark, no stamp, self or
// link: in a file these belong to nobody.
inline void SetFileFormHeader(uint8_t* body, uint32_t length) {
  const uint32_t size = RoundUp4(length);
  Store32(body + hdr::kSize, size);
  body[hdr::kPad] = static_cast<uint8_t>(size - length);
  body[hdr::kFlags] = (body[hdr::kFlags] & kFlagClass) | kFlagInUse;
  Store16(body + hdr::kStamp, 0);
  Store32(body + hdr::kSelf, 0);
  Store32(body + hdr::kLink, 0);
}

// The two texts among a table's control fields (the save time at 0x7C, the file name at 0xBC): a
// 16-bit count, then `capacity` UTF-16 unit slots, those past the text zero. A save counts units;
// the templates count bytes (twice as large), as files made from them always have. Nothing in the
// engine reads the count, so a reader takes the units before the first zero slot.
inline constexpr uint32_t kSaveTimeUnits = 31;
inline constexpr uint32_t kFileNameUnits = 63;

enum class TextCount { kUnits, kBytes };

// Writes at most `capacity` units of `text`.
inline void WriteTableText(uint8_t* at, uint32_t capacity, std::u16string_view text,
                           TextCount counted) {
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(text.size(), capacity));
  Store16(at, static_cast<uint16_t>(counted == TextCount::kBytes ? 2 * count : count));
  for (uint32_t i = 0; i < capacity; ++i) Store16(at + 2 + 2 * i, i < count ? text[i] : 0);
}

// The text as stored, whichever way its count was written.
inline std::u16string ReadTableText(const uint8_t* at, uint32_t capacity) {
  std::u16string text;
  for (uint32_t i = 0; i < capacity; ++i) {
    const char16_t unit = Load16(at + 2 + 2 * i);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace dl

#endif  // DIVVYLOOM_STORE_FILE_FORM_H_
