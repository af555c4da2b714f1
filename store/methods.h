// The program's method table and message sending. A class object (store 0, class 0x220) holds,
// per slot, an index into this table (0xFFFFFFFF for an empty slot); the template's class objects
// are generated from ClassMethodSlots, so the indices always match the running program. A method
// is called with the receiver's pointer, the receiver's reference and the sender's arguments:
//   R method(uint8_t* self, ObjRef ref, A... args)
// and every table entry records its signature, so a send with the wrong argument or result types
// is refused instead of calling through a mismatched pointer.
#ifndef DIVVYLOOM_STORE_METHODS_H_
#define DIVVYLOOM_STORE_METHODS_H_

#include <cstdint>
#include <vector>

#include "store/format.h"

namespace dl {

inline constexpr uint32_t kNoMethod = 0xFFFFFFFFu;
inline constexpr uint32_t kSlotBase = 0x18;  // message offset of slot 0
inline constexpr uint32_t SlotOffset(uint32_t slot) { return kSlotBase + 4 * slot; }

// The method index of every slot of class `cls` (kNoMethod for an empty slot), exactly as the
// template's class object of that class holds them. Classes with equal vectors share one body.
std::vector<uint32_t> ClassMethodSlots(uint32_t cls);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_METHODS_H_
