// The FieldLayoutTable: a byte code that lists the type of every field of every class, and the
// interpreter that walks it. A program is read forward while the fields it describes are laid out
// backward from the end of the record (the fixed part, or one element):
//   b < 0x80        with the next byte, a target t = b + 128 * next: continue at t; t = 0 ends;
//   0x80 ... 0xBF   one field of type b - 0x80 (0x81, type 1, only closes a repetition);
//   b >= 0xC0       a count, 6 bits a byte, least significant first; then a group of fields up to
//                   its matching 0x81, repeated count times ("count, type, 0x81": count fields).
// Every fixed-part program ends in the header program at 0xC0. The walk never reads outside the
// table, never lays a field outside the record and takes a bounded number of steps, so a hostile
// table or record ends it with an error instead of a crash or a hang.
#ifndef DIVVYLOOM_STORE_FIELD_LAYOUT_H_
#define DIVVYLOOM_STORE_FIELD_LAYOUT_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "store/format.h"

namespace dl {

// Field types.
inline constexpr int kFieldNone = 0;   // no data
inline constexpr int kFieldClose = 1;  // closes a repetition
inline constexpr int kFieldByte = 2;
inline constexpr int kFieldU16 = 3;
inline constexpr int kFieldU32 = 4;
inline constexpr int kFieldWide = 5;  // 8 bytes, used by no class
inline constexpr int kFieldF32 = 6;
inline constexpr int kFieldF64 = 7;
inline constexpr int kFieldCode = 8;      // method entry
inline constexpr int kFieldOwnRef = 9;    // owning ObjRef, followed by the rewrite
inline constexpr int kFieldRef = 10;      // plain ObjRef
inline constexpr int kFieldStoreId = 11;  // store id byte
inline constexpr int kFieldTypeCount = 12;

// The FieldLayoutTable object: store-0 handle, its class, and its field offsets.
inline constexpr Handle kFieldLayoutTableHandle{0x510};
inline constexpr uint32_t kFieldLayoutTableClass = 0x390;
namespace flt {
inline constexpr uint32_t kPrograms = 0x18;  // per class: u16 fixed program, u16 element program
inline constexpr uint32_t kWidths = 0xB4;    // one byte per field type
inline constexpr uint32_t kHeaderProgram = 0xC0;
inline constexpr uint32_t kFixedSize = 0xC0;
}  // namespace flt

enum class FieldPart { kFixed, kElement };

enum class WalkResult {
  kOk,          // the fields cover the record exactly
  kNoProgram,   // not a class, no program for this part, or the table is too short
  kBadProgram,  // malformed byte code, a target outside the table, or too many steps
  kOverrun,     // the program describes more bytes than the record holds
  kUnderrun,    // the program ended before the start of the record
};

// Width in bytes of a field of type `type`; 0 for types without data and for unknown types.
constexpr uint32_t FieldTypeWidth(int type) {
  constexpr uint8_t kWidths[kFieldTypeCount] = {0, 0, 1, 2, 4, 8, 4, 8, 4, 4, 4, 1};
  return type >= 0 && type < kFieldTypeCount ? kWidths[type] : 0;
}

// Called for each field with data, in program order (descending offsets); `offset` is from the
// start of the record.
using FieldVisitor = std::function<void(int type, uint32_t offset)>;

// Walks the program of class `cls` for `part` over a record of `record_len` bytes.
WalkResult WalkFields(const uint8_t* layouts, uint32_t layouts_len, uint32_t cls, FieldPart part,
                      uint32_t record_len, const FieldVisitor& visit);

class ClassTable;
// The exact bytes of the FieldLayoutTable object of `classes`, in memory byte order.
std::vector<uint8_t> BuildFieldLayoutTableBody(const ClassTable& classes);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_FIELD_LAYOUT_H_
