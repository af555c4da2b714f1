#include "store/convert_glue.h"

#include <cstring>
#include <vector>

#include "store/class_table.h"
#include "store/convert.h"
#include "store/engine.h"
#include "store/handles.h"

namespace dl {

namespace {

void Convert(uint8_t* obj, uint32_t length, bool reading, uint8_t from, uint8_t to, bool swap) {
  ConvertContext c;
  c.record = obj;
  c.length = length;
  c.SetLayouts(Classes().LayoutTableBody());
  c.swap_before = reading && swap;
  c.swap_after = !reading && swap;
  c.replace_id = from;
  c.replacement_id = to;
  // Read into a heap block, the size and pad belong to the heap, not to the file: keep them.
  uint8_t block_header[5];
  std::memcpy(block_header, obj, sizeof block_header);
  const bool ok = ConvertObject(c);
  // On writing, the converted size must reach the file, so only reading puts the heap's five bytes
  // back.
  if (reading) std::memcpy(obj, block_header, sizeof block_header);
  if (!ok) throw StoreError("A stored object does not match its class.");
}

// Converts a body of store s read from its file (`reading`) or about to be written there: between
// the store id the file was recorded with and the one it was given, swapping byte order when the
// file's differs.
void ConvertBody(StoreId s, uint8_t* obj, uint32_t length, bool reading) {
  const uint8_t* t = TableOfStore(s);
  const uint8_t recorded = t[tbl::kRecordedId], assigned = t[tbl::kAssignedId];
  const bool swap = t[tbl::kByteOrder] != 0;
  if (recorded == assigned && !swap) return;
  Convert(obj, length, reading, reading ? recorded : assigned, reading ? assigned : recorded, swap);
}

}  // namespace

bool StoreNeedsConversion(StoreId s) {
  const uint8_t* t = TableOfStore(s);
  return t[tbl::kRelocate] != 0 || t[tbl::kByteOrder] != 0;
}

void ConvertBodyFromFile(StoreId s, uint8_t* obj, uint32_t length) {
  ConvertBody(s, obj, length, true);
}

void ConvertBodyToFile(StoreId s, uint8_t* obj, uint32_t length) {
  ConvertBody(s, obj, length, false);
}

}  // namespace dl
