// Saving, undoing and closing a store. A save appends the changed bodies and a complete new
// handle table after the end of data and only then rewrites the 20 header bytes that name the
// current table; until that write the file still describes the previous state.
#ifndef DIVVYLOOM_STORE_SAVE_H_
#define DIVVYLOOM_STORE_SAVE_H_

#include <cstdint>
#include <string>

#include "store/format.h"
#include "store/store_file.h"

namespace dl {

// Records `name` (else the file's own name) and the time in the table, then writes the store.
void StoreSave(ObjRef ref, const std::string& name = std::string());
// A save as the program makes it: with no file reserve beyond what the save writes (a successful
// save restores the reserve; a failed one is rolled back with its action).
void StoreWrite(ObjRef ref);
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
// A rewrite that fails (a folder the user cannot write, a full disk) leaves the file as it was;
// the store is closed all the same and the failure is thrown after.
void StoreClose(ObjRef ref, uint32_t flags, ClosedContext* out);
// Cuts `file` back to the end of store s's committed table, dropping spilled bodies and the
// pre-extension; the committed state is untouched either way. A read-only file is left alone.
void StoreCutBack(StoreId s, File& file);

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
