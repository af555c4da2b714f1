/*
 * Rewrites one stored record in place in two phases: it checks the header sizes and collects the
 * field lists of the fixed part and the element, then applies them to the fixed part and to each
 * element in turn. Both lists must exist before the second phase starts, because that phase has no
 * way to back out.
 */
#include "store/convert.h"

#include <vector>

#include "store/bytes.h"
#include "store/class_sizes.h"
#include "store/field_layout.h"
#include "store/format.h"

namespace dl {

namespace {

using Field = ConvertField;

// The fields of one part, in program order; false unless they cover `len` bytes exactly.
bool Collect(const ConvertContext& c, uint32_t cls, FieldPart part, uint32_t len,
             std::vector<Field>* out) {
  FieldVisitor visit = [out](int type, uint32_t offset) {
    out->push_back(
        {offset, static_cast<uint8_t>(type), static_cast<uint8_t>(FieldTypeWidth(type))});
  };
  return WalkFields(c.layouts, c.layouts_len, cls, part, len, visit) == WalkResult::kOk;
}

// Collect through the context's cache. Only classes this program knows have programs, so their
// index keys the cache and a hostile class number never reaches it.
const std::vector<Field>* Fields(const ConvertContext& c, uint32_t cls, FieldPart part,
                                 uint32_t len, std::vector<Field>* scratch) {
  const int index = ClassIndex(cls);
  // Without a cache or a known class the list lives in the caller's scratch vector, so the result
  // lasts only as long as that vector.
  if (!c.fields || index < 0) return Collect(c, cls, part, len, scratch) ? scratch : nullptr;
  // The length fills bits 0 to 31, the part is bit 32 and the class index starts at bit 33, so no
  // two combinations share a key.
  const uint64_t key = uint64_t(index) << 33 | uint64_t(part == FieldPart::kElement) << 32 | len;
  auto it = c.fields->find(key);
  if (it != c.fields->end()) return &it->second;
  if (!Collect(c, cls, part, len, scratch)) return nullptr;
  // Inserting into an unordered_map doesn't move its elements, so a fixed-part list already handed
  // out survives the insertion of the element list.
  return &c.fields->emplace(key, *scratch).first->second;
}

void Swap(uint8_t* p, uint8_t width) {
  if (width == 2) Store16(p, Swap16(Load16(p)));
  if (width == 4) Store32(p, Swap32(Load32(p)));
}

void ReplaceId(const ConvertContext& c, int type, uint8_t* p) {
  if (type == kFieldOwnRef || type == kFieldRef) {
    ObjRef r = LoadRef(p);
    // With replace_id 2 and replacement_id 5, 0x020001A0 becomes 0x050001A0.
    if (r && StoreIdOf(r) == StoreId{c.replace_id})
      StoreRef(p, MakeRef(StoreId{c.replacement_id}, HandleOf(r)));
  } else if (type == kFieldStoreId) {
    if (Load8(p) == c.replace_id) Store8(p, c.replacement_id);
  }
}

void ConvertPart(const ConvertContext& c, uint8_t* base, const std::vector<Field>& fields,
                 bool is_element) {
  bool replace = c.replace_id != c.replacement_id;
  for (const Field& f : fields) {
    uint8_t* p = base + f.offset;
    if (c.swap_before) Swap(p, f.width);
    if (replace) ReplaceId(c, f.type, p);
    if (c.on_field) c.on_field(f.type, p);
  }
  if (is_element && c.on_element) c.on_element(base);
  // A second loop, because on_element may use any field of the element and needs them all still in
  // memory order.
  if (c.swap_after) {
    for (const Field& f : fields) Swap(base + f.offset, f.width);
  }
}

}  // namespace

bool ConvertObject(ConvertContext& c) {
  if (c.record == nullptr || c.length < hdr::kBytes) return false;
  uint32_t cls = Load32(c.record + hdr::kClass);
  uint16_t fixed = Load16(c.record + hdr::kFixed);
  uint16_t element = Load16(c.record + hdr::kElement);
  // Only the local copies are swapped here.
  if (c.swap_before) {
    cls = Swap32(cls);
    fixed = Swap16(fixed);
    element = Swap16(element);
  }
  // This also keeps the subtraction below from wrapping.
  if (fixed < hdr::kBytes || fixed > c.length) return false;
  // With fixed 24 and element 8, length 40 holds two elements and length 44 is rejected.
  if (element == 0 ? fixed != c.length : (c.length - fixed) % element != 0) return false;

  std::vector<Field> fixed_scratch, element_scratch;
  const std::vector<Field>* fixed_fields = Fields(c, cls, FieldPart::kFixed, fixed, &fixed_scratch);
  if (!fixed_fields) return false;
  const std::vector<Field>* element_fields = &element_scratch;
  if (element != 0) {
    element_fields = Fields(c, cls, FieldPart::kElement, element, &element_scratch);
    if (!element_fields) return false;
  }

  ConvertPart(c, c.record, *fixed_fields, false);
  // When element is 0, fixed equals the length, so the loop never runs with a zero step.
  for (uint32_t at = fixed; at < c.length; at += element) {
    ConvertPart(c, c.record + at, *element_fields, true);
  }
  return true;
}

}  // namespace dl
