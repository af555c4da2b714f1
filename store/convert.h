// Converting one stored object in place between file form and memory form: byte order and the
// store id inside references and store id bytes. The object's header gives its class and sizes;
// the class's programs in the FieldLayoutTable give the type of every field. A record whose class,
// sizes or programs do not describe it exactly is rejected before any byte of it is changed.
#ifndef DIVVYLOOM_STORE_CONVERT_H_
#define DIVVYLOOM_STORE_CONVERT_H_

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace dl {

struct ConvertField {
  uint32_t offset;
  uint8_t type;
  uint8_t width;
};

// The field lists ConvertObject collected, by class, part and part length, for a caller that
// converts many objects against one layouts table; valid for that table only.
using FieldCache = std::unordered_map<uint64_t, std::vector<ConvertField>>;

struct ConvertContext {
  uint8_t* record = nullptr;         // the object, header first
  uint32_t length = 0;               // its exact length
  const uint8_t* layouts = nullptr;  // FieldLayoutTable object, memory form
  uint32_t layouts_len = 0;
  bool swap_before = false;  // swap 2- and 4-byte fields before the handlers (reading)
  bool swap_after = false;   // swap 2- and 4-byte fields after the handlers (writing)
  // A reference (types 9, 10; never the null reference) whose high byte is replace_id and a
  // store id byte (type 11) equal to replace_id get replacement_id.
  uint8_t replace_id = 0;
  uint8_t replacement_id = 0;
  // Called for every field after the id handler, in memory byte order.
  std::function<void(int type, uint8_t* field)> on_field;
  // Called for every element after its fields, before swap_after (the save's handle entries).
  std::function<void(uint8_t* element)> on_element;
  FieldCache* fields = nullptr;  // optional: reuse the field lists of earlier calls

  void SetLayouts(std::span<const uint8_t> table) {
    layouts = table.data();
    layouts_len = static_cast<uint32_t>(table.size());
  }
};

// Converts the header, the fixed part and then each element. False, with the record untouched,
// for a record the layouts cannot walk: too short, unknown class, sizes inconsistent with the
// length or with the class's programs.
bool ConvertObject(ConvertContext& c);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_CONVERT_H_
