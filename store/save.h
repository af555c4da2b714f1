// Saving, undoing and closing a store. A save appends the changed bodies and a complete new
// handle table after the end of data and only then rewrites the 20 header bytes that name the
// current table; until that write the file still describes the previous state.
#ifndef DIVVYLOOM_STORE_SAVE_H_
#define DIVVYLOOM_STORE_SAVE_H_

#include <cstdint>

#include "store/format.h"
#include "store/store_file.h"

namespace dl {

void StoreSave(ObjRef ref);
// Undoes the current step, or redoes it when it was undone.
void StoreUndo(ObjRef ref);

// StoreClose flags.
inline constexpr uint32_t kCloseRewrite = 0x01;
inline constexpr uint32_t kCloseStoreFile = 0x04;
inline constexpr uint32_t kCloseTemplateFile = 0x08;
inline constexpr uint32_t kCloseDelete = 0x10;

struct ClosedContext {
  std::string path;
  uint32_t base = 0;
  uint8_t recorded_id = 0;
};
void StoreClose(ObjRef ref, uint32_t flags, ClosedContext* out);

// Adds an object's aligned length to the bytes the application reports reclaimable.
void StoreNoteWaste(ObjRef ref);
struct WasteFigures {
  uint32_t file_end;
  int64_t live_estimate;
};
WasteFigures StoreWasteFigures(ObjRef ref);
// The compaction advice: rewrite when more than 10240 bytes and a quarter of the file are waste.
bool StoreAdvisesRewrite(ObjRef ref);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_SAVE_H_
