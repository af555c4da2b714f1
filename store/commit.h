// The commit of a table version: the 20 header bytes that name it, written by a save and by the
// undo or redo of one, and the memory control fields put back when that write cannot be made.
#ifndef DIVVYLOOM_STORE_COMMIT_H_
#define DIVVYLOOM_STORE_COMMIT_H_

#include <cstdint>

#include "store/engine.h"
#include "store/format.h"

namespace dl {

// Writes the committed header words of store s's memory table (0x13C) into the file's header at
// 0x44, in the file's byte order. The caller flushes: that flush commits.
void WriteCommittedHeader(StoreId s);

// The control fields of store s's table that a save or an undone save changes before its header
// write: table versions, waste figures and statistics, reclaimable bytes, end of data, store
// state, the table's link and writable flag, and the redo's pending version. Restore() puts them
// back, so a commit that fails leaves the store as it was and a later attempt starts over.
class TableRollback {
 public:
  explicit TableRollback(StoreId s);
  void Restore() const;

 private:
  StoreId s_;
  TableTriple pending_;
  uint32_t link_, end_of_data_;
  uint8_t flags_, store_state_;
  uint8_t waste_[tbl::kLastTableLength - tbl::kWasted];  // waste figures, statistics
  uint8_t versions_[tbl::kUndoLabel - tbl::kCommitted];  // triples, reclaimable bytes
};

}  // namespace dl

#endif  // DIVVYLOOM_STORE_COMMIT_H_
