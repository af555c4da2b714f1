// Store files on their own, without an open store: the 128-byte header decoded in either byte
// order, the file context that maps logical positions onto a template image and the store's own
// file, and the structural checks every handle table read from a file must pass before use.
#ifndef DIVVYLOOM_STORE_STORE_FILE_H_
#define DIVVYLOOM_STORE_STORE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "store/format.h"

namespace dl {

struct StoreHeader {
  char name[64] = {};
  uint32_t format = 0;
  uint32_t table_position = 0;
  uint32_t base = 0;
  uint32_t table_length = 0;
  uint32_t reserved = 0;
  uint32_t saved_id = 0;
  uint32_t revision = 0;
  uint8_t recorded_id = 0;
  bool other_order = false;
  uint8_t derived = 0;
  uint8_t layout = 0;
  uint8_t raw[fh::kSize] = {};  // the bytes as read
};

// Decodes 128 raw bytes; integers are taken in the file's byte order (byte 0x5C non-zero = other).
StoreHeader DecodeHeader(const uint8_t* raw);
// Encodes the header's words back into `raw` in the header's own byte order.
void EncodeHeader(StoreHeader& h);
bool HeaderValid(const StoreHeader& h, bool preferences);

// Logical positions: p < base reads the template at offset + p, else the store file at p - base.
struct FileContext {
  File* template_file = nullptr;
  File* store_file = nullptr;
  uint32_t base = 0;
  uint32_t template_offset = 0;
  void Read(void* buffer, uint32_t count, uint32_t position) const;
  // The logical position one past the last readable byte.
  uint64_t LogicalEnd() const;
};

// What a table check saw beyond soundness: the state bits of the entries in use ORed together,
// those of every entry (free ones included), and whether a free entry names a body (the file's
// leftovers, which an open clears).
struct TableFacts {
  uint8_t states = 0;
  uint8_t all_states = 0;
  bool free_with_body = false;
};

// Checks a handle table object (native byte order, store ids already those of `store_id`) against
// the file it came from. Returns an empty string when sound (and fills `facts` when given), else
// what is wrong.
std::string CheckTable(const uint8_t* table, uint32_t length, StoreId store_id,
                       uint64_t logical_end, uint32_t base, bool has_template,
                       TableFacts* facts = nullptr);

// Reads the current handle table named by `h` through `ctx` into native byte order (header words
// and entries; the control fields are left as stored) and checks it against the file. Returns
// false with `fault` set when the table is unreadable or unsound.
bool ReadTableImage(const FileContext& ctx, const StoreHeader& h, std::vector<uint8_t>* table,
                    std::string* fault);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_STORE_FILE_H_
