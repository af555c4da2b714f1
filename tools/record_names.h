// The names of the stored records and of their fields, by class and field offset, so that a dump
// reads "Receipt.total" instead of an offset. Fields without a meaning (reserved bytes, the object
// header) have no name.
#ifndef DIVVYLOOM_TOOLS_RECORD_NAMES_H_
#define DIVVYLOOM_TOOLS_RECORD_NAMES_H_

#include <cstdint>

#include "store/field_layout.h"

namespace dl {

// The record name of class `cls` ("Receipt"), or nullptr for a class without one.
const char* RecordName(uint32_t cls);

// The name of the field at `offset` of the fixed part (offset from the start of the object) or
// of an element (offset from the start of the element) of class `cls`, such as "Receipt.total"
// or "ReceiptItem.amount"; nullptr when the field has none.
const char* FieldName(uint32_t cls, FieldPart part, uint32_t offset);

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_RECORD_NAMES_H_
