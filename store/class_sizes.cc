#include "store/class_sizes.h"

#include "store/bytes.h"
#include "store/format.h"

namespace dl {

namespace {

struct ClassInfo {
  uint16_t fixed;
  uint16_t element;
  uint16_t parent;  // 0 for the root
};

// Indexed by (class - 0x1A0) / 16.
constexpr ClassInfo kClasses[kClassCount] = {
    {24, 0, 0x2E0},    // 0x1A0 sorted collection
    {32, 16, 0x2E0},   // 0x1B0 handle table base
    {24, 0, 0x1A0},    // 0x1C0
    {48, 0, 0x2F0},    // 0x1D0
    {24, 8, 0x230},    // 0x1E0
    {24, 1, 0x2E0},    // 0x1F0 byte array
    {28, 2, 0x210},    // 0x200
    {24, 2, 0x2E0},    // 0x210 text
    {24, 4, 0x2E0},    // 0x220 class
    {24, 4, 0x1A0},    // 0x230
    {80, 0, 0x2F0},    // 0x240
    {44, 1, 0x340},    // 0x250
    {28, 4, 0x1A0},    // 0x260
    {68, 0, 0x1D0},    // 0x270
    {56, 0, 0x3C0},    // 0x280
    {28, 2, 0x210},    // 0x290
    {28, 2, 0x2E0},    // 0x2A0
    {32, 16, 0x2E0},   // 0x2B0
    {384, 16, 0x1B0},  // 0x2C0 HandleTable
    {208, 0, 0x2E0},   // 0x2D0 ClassSizeTable
    {24, 0, 0},        // 0x2E0 root
    {28, 0, 0x2E0},    // 0x2F0 store root
    {24, 8, 0x2E0},    // 0x300
    {24, 8, 0x3E0},    // 0x310
    {32, 2, 0x210},    // 0x320
    {48, 32, 0x2E0},   // 0x330
    {24, 1, 0x2E0},    // 0x340
    {24, 2, 0x2E0},    // 0x350
    {56, 24, 0x1A0},   // 0x360
    {36, 0, 0x2E0},    // 0x370
    {24, 4, 0x1C0},    // 0x380
    {192, 1, 0x1F0},   // 0x390 FieldLayoutTable
    {32, 20, 0x1B0},   // 0x3A0 UndoLog table
    {24, 8, 0x2E0},    // 0x3B0 character table
    {44, 0, 0x2E0},    // 0x3C0
    {24, 4, 0x1A0},    // 0x3D0
    {24, 4, 0x1C0},    // 0x3E0
    {24, 8, 0x1A0},    // 0x3F0
    {24, 1, 0x2E0},    // 0x400
};

}  // namespace

int ClassIndex(uint32_t cls) {
  if (cls < kFirstClass || cls > kLastClass || (cls - kFirstClass) % kClassStep != 0) return -1;
  return static_cast<int>((cls - kFirstClass) / kClassStep);
}

uint32_t ParentOf(uint32_t cls) {
  int i = ClassIndex(cls);
  return i < 0 ? 0 : kClasses[i].parent;
}

uint16_t ClassFixed(uint32_t cls) {
  int i = ClassIndex(cls);
  return i < 0 ? 0 : kClasses[i].fixed;
}

uint16_t ClassElement(uint32_t cls) {
  int i = ClassIndex(cls);
  return i < 0 ? 0 : kClasses[i].element;
}

std::vector<uint8_t> BuildClassSizeTableBody() {
  std::vector<uint8_t> body(cst::kFixedSize, 0);
  uint8_t* p = body.data();
  Store32(p + hdr::kSize, RoundUp4(cst::kFixedSize));
  Store8(p + hdr::kPad, static_cast<uint8_t>(RoundUp4(cst::kFixedSize) - cst::kFixedSize));
  Store8(p + hdr::kFlags, kFlagInUse);
  Store32(p + hdr::kClass, kClassSizeTableClass);
  Store16(p + hdr::kFixed, cst::kFixedSize);
  Store16(p + hdr::kElement, 0);
  Store32(p + cst::kFirstHandle, kRootHandle);
  Store32(p + cst::kFirstClassHandle, kFirstClass);
  Store32(p + cst::kFirstAfterClasses, kLastClass + kClassStep);
  Store32(p + cst::kPreferencesEnd, kPreferencesTableMin);
  Store32(p + cst::kDocumentFirstHandle, kRootHandle);
  Store32(p + cst::kDocumentFirstClass, kFirstClass);
  Store32(p + cst::kDocumentEnd, kDocumentTableMin);
  for (int i = 0; i < kClassCount; ++i) {
    Store16(p + cst::kSizes + 4 * i, kClasses[i].fixed);
    Store16(p + cst::kSizes + 4 * i + 2, kClasses[i].element);
  }
  return body;
}

}  // namespace dl
