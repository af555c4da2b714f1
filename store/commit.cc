/*
 * Copies the committed table version from a store's memory table to its file header, and snapshots
 * the control fields that change on the way there. A TableRollback must be built before those
 * fields change, since Restore puts back what the constructor read.
 */
#include "store/commit.h"

#include <cstring>

#include "store/handles.h"
#include "store/store.h"

namespace dl {

void WriteCommittedHeader(StoreId s) {
  const uint8_t* t = OpenTableOf(s);
  const bool swap = t[tbl::kByteOrder] != 0;
  uint8_t words[fh::kCommitBytes];
  for (uint32_t i = 0; i < fh::kCommitBytes; i += 4) {
    // Swapped in the local buffer, so the memory table keeps memory byte order.
    const uint32_t v = Load32(t + tbl::kCommitted + i);
    Store32(words + i, swap ? Swap32(v) : v);
  }
  WriteLogical(s, words, sizeof words, Load32(t + tbl::kBase) + fh::kTablePosition);
}

TableRollback::TableRollback(StoreId s) : s_(s), pending_(Eng().pending_next[s.value()]) {
  const uint8_t* t = OpenTableOf(s);
  link_ = Load32(t + hdr::kLink);
  end_of_data_ = Load32(t + tbl::kEndOfData);
  flags_ = t[hdr::kFlags] & kFlagWritable;
  store_state_ = t[tbl::kStoreState];
  std::memcpy(waste_, t + tbl::kWasted, sizeof waste_);
  std::memcpy(versions_, t + tbl::kCommitted, sizeof versions_);
}

void TableRollback::Restore() const {
  uint8_t* t = OpenTableOf(s_);
  Store32(t + hdr::kLink, link_);
  Store32(t + tbl::kEndOfData, end_of_data_);
  // Only the writable bit goes back; the other flags keep their current values.
  t[hdr::kFlags] = (t[hdr::kFlags] & ~kFlagWritable) | flags_;
  t[tbl::kStoreState] = store_state_;
  std::memcpy(t + tbl::kWasted, waste_, sizeof waste_);
  std::memcpy(t + tbl::kCommitted, versions_, sizeof versions_);
  Eng().pending_next[s_.value()] = pending_;
}

}  // namespace dl
