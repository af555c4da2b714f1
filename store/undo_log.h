// The undo log of a data store s: a memory-only store with id s + 1 whose 20-byte elements are the
// before-images of the handles written in the current step (16 bytes of entry, then the saved
// reference). Element 0 (handle 0x20) always saves the data store's own table entry.
#ifndef DIVVYLOOM_STORE_UNDO_LOG_H_
#define DIVVYLOOM_STORE_UNDO_LOG_H_

#include <cstdint>
#include <vector>

#include "store/format.h"

namespace dl {

// The 52-byte empty log table as the template carries it, for store id `log_id`.
std::vector<uint8_t> EmptyUndoLogImage(StoreId log_id);

// Creates the log of data store s when it has none (never for a store that keeps no log).
void OpenUndoLog(StoreId s);
// Records the before-image of r in its store's log unless the store keeps none.
void RecordBeforeImage(ObjRef r);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_UNDO_LOG_H_
