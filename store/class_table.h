// The program's classes: for each of the 39 classes (store-0 handles 0x1A0 ... 0x400) its parent,
// the types of its fields, the method of each slot it adds or overrides and, for a dump, the
// names of its record and fields. The engine defines its own classes (the root, the handle
// tables, class objects, texts, collections, byte arrays, the store root and its engine tables);
// the application hands it the rest in a ClassRegistry at start. Everything else is derived from
// these definitions: the sizes (the header plus the fields), the ClassSizeTable and
// FieldLayoutTable objects, and the method vector of every class object.
//
// A ClassTable keeps these invariants, checked when it is built (std::logic_error otherwise):
// every class is defined exactly once; every parent chain reaches the root; a parent's fixed
// fields begin each child's; every named field starts where a field of the layout starts.
#ifndef DIVVYLOOM_STORE_CLASS_TABLE_H_
#define DIVVYLOOM_STORE_CLASS_TABLE_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "store/class_sizes.h"
#include "store/field_layout.h"
#include "store/format.h"

namespace dl {

// `count` consecutive fields of one type, in record order; a count above 1 is one repetition of
// the layout's byte code, so how fields are grouped here is part of the FieldLayoutTable's bytes.
struct FieldRun {
  uint8_t type;
  uint8_t count = 1;
};

inline constexpr FieldRun kRunByte{kFieldByte}, kRunU16{kFieldU16}, kRunU32{kFieldU32},
    kRunF64{kFieldF64}, kRunCode{kFieldCode}, kRunOwnRef{kFieldOwnRef}, kRunRef{kFieldRef},
    kRunStoreId{kFieldStoreId};
constexpr FieldRun Repeat(int type, int count) {
  return {static_cast<uint8_t>(type), static_cast<uint8_t>(count)};
}

// The name of the field at `offset`: from the start of the object for the fixed part, from the
// start of the element for elements.
struct FieldName {
  uint32_t offset;
  const char* name;
};

// Slot `slot` of a class calls method `method` of the program's method table (kNoMethod: none).
struct SlotMethod {
  uint32_t slot;
  uint32_t method;
};

struct ClassDef {
  uint32_t cls;
  uint32_t parent;                    // 0 for the root only
  std::span<const FieldRun> fixed;    // the fields after the header
  std::span<const FieldRun> element;  // empty: the class has no elements
  std::span<const SlotMethod> slots;  // what the class adds to or overrides in its parent's
  const char* name = nullptr;         // the record's name, for a dump
  std::span<const FieldName> fixed_names = {};
  std::span<const FieldName> element_names = {};
};

constexpr uint32_t RunsWidth(std::span<const FieldRun> runs) {
  uint32_t width = 0;
  for (const FieldRun& r : runs) width += FieldTypeWidth(r.type) * r.count;
  return width;
}
constexpr uint16_t FixedSizeOf(const ClassDef& c) {
  return static_cast<uint16_t>(hdr::kBytes + RunsWidth(c.fixed));
}
constexpr uint16_t ElementSizeOf(const ClassDef& c) {
  return static_cast<uint16_t>(RunsWidth(c.element));
}
// The type of the field that starts at `offset` of the part (fixed: from the start of the object,
// past the header), or kFieldNone when no field starts there.
constexpr int FieldTypeAt(const ClassDef& c, FieldPart part, uint32_t offset) {
  uint32_t at = part == FieldPart::kFixed ? hdr::kBytes : 0;
  for (const FieldRun& r : part == FieldPart::kFixed ? c.fixed : c.element) {
    for (int i = 0; i < r.count; ++i, at += FieldTypeWidth(r.type))
      if (at == offset) return r.type;
  }
  return kFieldNone;
}

// What the application hands the engine: its classes, the names of its methods (method i of the
// application is entry method::kFirstApp + i of the program's method table; the application
// installs their code with InstallAppMethod) and the store-0 handle of the map of live windows
// (0 when it keeps none).
struct ClassRegistry {
  std::span<const ClassDef> classes;
  std::span<const char* const> method_names;
  uint32_t live_map_handle = 0;
};

class ClassTable {
 public:
  // The engine's own classes together with the application's; throws std::logic_error unless
  // the two define every class once and keep the invariants above.
  explicit ClassTable(const ClassRegistry& application);
  ClassTable(const ClassTable&) = delete;
  ClassTable& operator=(const ClassTable&) = delete;

  // The definition of class `cls`, or nullptr for anything that is not a class.
  const ClassDef* Find(uint32_t cls) const;
  // The parent class, or 0 for the root and for anything that is not a class.
  uint32_t Parent(uint32_t cls) const;
  // Fixed-part size (header included) and element size (0 = no elements); 0 for a non-class.
  uint16_t Fixed(uint32_t cls) const;
  uint16_t Element(uint32_t cls) const;
  // The method index of every slot of class `cls` (kNoMethod for an empty slot), exactly as its
  // class object holds them: its parent's vector with its own slots applied. Classes with equal
  // vectors share one class object body. Empty for anything that is not a class.
  const std::vector<uint32_t>& Slots(uint32_t cls) const;

  // The record name of class `cls`, or nullptr.
  const char* RecordName(uint32_t cls) const;
  // The name of the field at `offset` of the part, such as "Receipt.total"; nullptr for none.
  const char* FieldNameAt(uint32_t cls, FieldPart part, uint32_t offset) const;

  // The exact bytes of the ClassSizeTable and FieldLayoutTable objects, in memory byte order.
  const std::vector<uint8_t>& SizeTableBody() const { return size_table_; }
  const std::vector<uint8_t>& LayoutTableBody() const { return layout_table_; }

  std::span<const char* const> AppMethodNames() const { return app_methods_; }
  uint32_t LiveMapHandle() const { return live_map_; }

 private:
  std::array<const ClassDef*, kClassCount> defs_{};
  std::array<uint16_t, kClassCount> fixed_{}, element_{};  // derived once: rewrite asks per body
  std::array<std::vector<uint32_t>, kClassCount> slots_;
  std::vector<uint8_t> size_table_;
  std::vector<uint8_t> layout_table_;
  std::span<const char* const> app_methods_;
  uint32_t live_map_;
};

}  // namespace dl

#endif  // DIVVYLOOM_STORE_CLASS_TABLE_H_
