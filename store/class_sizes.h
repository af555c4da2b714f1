// The range of the 39 classes (store-0 handles 0x1A0 ... 0x400 in steps of 16) and the
// ClassSizeTable object, which records the fixed-part and element size of each class; 0x2E0 is the
// root of the class hierarchy. The classes themselves are defined in store/class_table.h.
#ifndef DIVVYLOOM_STORE_CLASS_SIZES_H_
#define DIVVYLOOM_STORE_CLASS_SIZES_H_

#include <cstdint>
#include <vector>

#include "store/format.h"

namespace dl {

inline constexpr uint32_t kFirstClass = 0x1A0;
inline constexpr uint32_t kLastClass = 0x400;
inline constexpr uint32_t kClassStep = 16;
inline constexpr int kClassCount = 39;
inline constexpr uint32_t kRootClass = 0x2E0;

// The ClassSizeTable object: store-0 handle, its class, and its field offsets.
inline constexpr Handle kClassSizeTableHandle{0x190};
inline constexpr uint32_t kClassSizeTableClass = 0x2D0;
namespace cst {
inline constexpr uint32_t kFirstHandle = 0x18;  // preferences store
inline constexpr uint32_t kFirstClassHandle = 0x1C;
inline constexpr uint32_t kFirstAfterClasses = 0x20;
inline constexpr uint32_t kPreferencesEnd = 0x24;  // end of its predefined handles
inline constexpr uint32_t kDocumentFirstHandle = 0x28;
inline constexpr uint32_t kDocumentFirstClass = 0x2C;
inline constexpr uint32_t kDocumentEnd = 0x30;  // end of its predefined handles
inline constexpr uint32_t kSizes = 0x34;        // per class: u16 fixed, u16 element
inline constexpr uint32_t kFixedSize = 0xD0;
}  // namespace cst

// 0 ... 38 for a class handle (high byte 0), -1 for anything else.
int ClassIndex(uint32_t cls);

class ClassTable;
// The exact bytes of the ClassSizeTable object of `classes`, in memory byte order.
std::vector<uint8_t> BuildClassSizeTableBody(const ClassTable& classes);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_CLASS_SIZES_H_
