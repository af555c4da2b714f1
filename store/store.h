// The object store's operations on references: resolving, allocating, resizing, cloning and
// deleting objects, and opening stores. A pointer returned by a resolve is valid only until the
// next call that may allocate, evict or move objects; code that keeps one longer holds a Pin.
#ifndef DIVVYLOOM_STORE_STORE_H_
#define DIVVYLOOM_STORE_STORE_H_

#include <cstdint>
#include <memory>

#include "platform/file.h"
#include "store/engine.h"
#include "store/format.h"

namespace dl {

// Resolving (a resident object is stamped; a body in a file is faulted in first).
uint8_t* ObjResolve(ObjRef r);
uint8_t* ObjResolveForWrite(ObjRef r);
uint8_t* FaultIn(ObjRef r);
// Withdraws the live-window registration of r (the engine's hook; no-op when none is set).
void ObjWithdrawLive(ObjRef r);

// Heap blocks. ObjAlloc never returns empty-handed (throws OutOfMemory); ObjAllocQuiet is first
// fit only and returns 0 when nothing fits. Both return a heap offset.
uint32_t ObjAlloc(uint32_t n);
uint32_t ObjAllocQuiet(uint32_t n);
void ObjFreeBlock(uint32_t block);
// A block for a store's table, beside the circle of evictable objects (flags in use and never
// evicted); raises FileError (too many open files) when every table span is taken.
uint32_t AllocTableBlock(uint32_t n);
bool ObjEvict(uint32_t bytes);
void ObjRecoverHeap();

// Objects. Offsets are byte offsets from the start of the object, header included.
ObjRef ObjClone(ObjRef src, ObjRef where);
void ObjSetLength(ObjRef r, uint32_t n, uint32_t capacity);
void ObjGrow(ObjRef r, int64_t delta);
void ObjInsertBytes(ObjRef r, uint32_t at, const void* source, uint32_t count);
void ObjRemoveBytes(ObjRef r, uint32_t at, uint32_t count);
void ObjDelete(ObjRef r);
// r is referred to again by the caller: its rewrite mark goes, so the next rewrite keeps it (a
// rewrite frees what still carries the mark that the one before gave every object no kept body
// owned). Undoable with the step.
void ObjInUseAgain(ObjRef r);
// Exact length of r's body.
uint32_t ObjLength(ObjRef r);

// Stores. StoreOpen takes ownership of the files; templateFile may be null (standalone store).
// rootRef is 0x180 for the preferences store and 0 for a document. Returns the root reference, or
// 0 when the file is not a usable store (the files are then returned to the caller unharmed:
// `file` and `templateFile` are left untouched when 0 is returned).
ObjRef StoreOpen(std::unique_ptr<File>& file, std::unique_ptr<File>& templateFile,
                 uint32_t templateOffset, ObjRef rootRef);

// Sends the rewrite reports of a freshly opened store (state 0x80: a plain reference was cleared;
// 0x04: the body was converted to new class sizes) and clears the bits.
void ReportRewriteResults(StoreId store);
// Re-points handle entries and the store array when the heap moves a block.
void InstallHeapMover();

// Logical positions: below the store's base from the template, else from its own file.
void ReadLogical(StoreId store, void* buffer, uint32_t count, uint32_t position);
void WriteLogical(StoreId store, const void* buffer, uint32_t count, uint32_t position);

// Counts `delta` bytes into (or out of) the store's projected end and keeps the file pre-extended.
void CountProjected(StoreId store, int64_t delta);

// Where the next append to store s's file goes: the first append after a commit starts on a
// fresh sector of the file, so a write torn by a power loss never takes committed bytes with it.
inline constexpr uint32_t kSectorSize = 512;
uint32_t AppendPosition(StoreId s);

// Writes a resident changed object in file form at its home store's end of data (eviction, save).
void SpillObject(ObjRef r);

// Makes the table of data store s writable in the current step (opening its undo log).
void MakeTableWritable(StoreId s);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_STORE_H_
