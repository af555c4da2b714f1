// The file form of an object's header: what a body written to a store file carries in its first
// 16 bytes, whoever writes it (spill, save, rewrite, the template generator).
#ifndef DIVVYLOOM_STORE_FILE_FORM_H_
#define DIVVYLOOM_STORE_FILE_FORM_H_

#include <cstdint>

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

}  // namespace dl

#endif  // DIVVYLOOM_STORE_FILE_FORM_H_
