/*
 * Maps class handles to dense indices and lays out the object that records every class's sizes.
 * The builder places each pair by that same index, so the table follows handle order, and bytes it
 * doesn't store stay zero.
 */
#include "store/class_sizes.h"

#include "store/bytes.h"
#include "store/class_table.h"
#include "store/format.h"

namespace dl {

int ClassIndex(uint32_t cls) {
  // The lower bound is tested first, so the unsigned subtraction cannot wrap.
  if (cls < kFirstClass || cls > kLastClass || (cls - kFirstClass) % kClassStep != 0) return -1;
  return static_cast<int>((cls - kFirstClass) / kClassStep);
}

std::vector<uint8_t> BuildClassSizeTableBody(const ClassTable& classes) {
  std::vector<uint8_t> body(cst::kFixedSize, 0);
  uint8_t* p = body.data();
  Store32(p + hdr::kSize, RoundUp4(cst::kFixedSize));
  Store8(p + hdr::kPad, static_cast<uint8_t>(RoundUp4(cst::kFixedSize) - cst::kFixedSize));
  Store8(p + hdr::kFlags, kFlagInUse);
  Store32(p + hdr::kClass, kClassSizeTableClass);
  Store16(p + hdr::kFixed, cst::kFixedSize);
  Store16(p + hdr::kElement, 0);
  Store32(p + cst::kFirstHandle, kRootHandle.value());
  Store32(p + cst::kFirstClassHandle, kFirstClass);
  Store32(p + cst::kFirstAfterClasses, kLastClass + kClassStep);
  Store32(p + cst::kPreferencesEnd, kPreferencesTableMin);
  Store32(p + cst::kDocumentFirstHandle, kRootHandle.value());
  Store32(p + cst::kDocumentFirstClass, kFirstClass);
  Store32(p + cst::kDocumentEnd, kDocumentTableMin);
  for (uint32_t cls = kFirstClass; cls <= kLastClass; cls += kClassStep) {
    // Class 0x2E0 has index 20, so its pair sits at 0x34 + 80 = 0x84; the pair of 0x400 ends
    // exactly at 0xD0.
    const uint32_t at = cst::kSizes + 4 * static_cast<uint32_t>(ClassIndex(cls));
    Store16(p + at, classes.Fixed(cls));
    Store16(p + at + 2, classes.Element(cls));
  }
  return body;
}

}  // namespace dl
