// The store engine's process-wide state: the program's classes, the object heap, the store array,
// the use-stamp counter, the no-eviction counter, the file reserve and the open files of every
// store. All of it is owned by one Engine; the Obj*/Store* operations reach it through Eng().
// Single-threaded by design.
#ifndef DIVVYLOOM_STORE_ENGINE_H_
#define DIVVYLOOM_STORE_ENGINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "store/format.h"
#include "store/object_heap.h"

namespace dl {

// Raised when the heap cannot hold a block even after eviction and compaction. Callers that know
// which limit was reached raise it again with a message naming that limit.
class OutOfMemory : public Error {
 public:
  OutOfMemory() : Error(ErrorKind::kOutOfMemory, "Out of memory.") {}
  explicit OutOfMemory(const std::string& what) : Error(ErrorKind::kOutOfMemory, what) {}
};

// Raised by the store and the ledger. Without a kind it reports damaged data: a check on what a
// file holds failed (a ring that does not close, an object that does not match its class). A
// refused operation (a table that would reach 2^24 bytes, a call the state does not allow) is
// raised with kRefused.
class StoreError : public Error {
 public:
  explicit StoreError(const std::string& what) : Error(ErrorKind::kDamaged, what) {}
  StoreError(ErrorKind kind, const std::string& what) : Error(kind, what) {}
};

inline constexpr uint32_t kNoFile = 0xFFFFFFFFu;

// A table version in a file: its logical position, the base it was written with, its length.
struct TableTriple {
  uint32_t position = 0, base = 0, length = 0;
};

class ClassTable;

struct Engine {
  const ClassTable* classes = nullptr;  // the program's classes, handed over at start
  std::unique_ptr<ObjectHeap> heap;
  uint32_t tables[kStoreCount] = {};  // heap offset of each open store's table block, 0 = none
  uint16_t stamp = 0;
  int no_evict = 0;
  uint32_t move_budget = 0;
  uint32_t file_reserve = 4096;
  std::vector<std::unique_ptr<File>> files;
  // The version that replaced a table lying in the template, kept for a redo of the save.
  TableTriple pending_next[kStoreCount];  // the table's file fields index this
  // A flush of the store's file failed: what it wrote since its last commit may be lost, so the
  // store saves no more (set by StoreSave, cleared when a store opens under the id).
  bool flush_failed[kStoreCount] = {};
  // Counts, per store id, every write access (ObjResolveForWrite, which every change of an object
  // or a table goes through) and every new undo step. Code that must know whether something it
  // ran changed a store compares two readings; the value itself means nothing.
  uint32_t changes[kStoreCount] = {};
  // Called by ObjWithdrawLive for a handle that carries state 0x20.
  void (*withdraw_live)(ObjRef) = nullptr;
  // Withdraws, in handle order, every registration of an object of the store whose entry carries
  // state 0x20 (what ObjWithdrawLive does for each such handle, at the cost of the registrations).
  void (*withdraw_store_live)(StoreId store) = nullptr;
  // Told by the default change hook (slot 0) that the registration `token` of ref has ended; the
  // application's registry of live windows sets it.
  void (*live_changed)(ObjRef ref, uint32_t token) = nullptr;
  // Sends slot 1 (sizes converted) or slot 2 (reference cleared) to an object after a rewrite.
  void (*rewrite_report)(ObjRef, int slot) = nullptr;
};

// The running engine; every store operation reaches it on its hot path, so this is inline.
extern Engine* g_engine;
inline Engine& Eng() {
  return *g_engine;
}

// Keeps the heap from evicting (and so from writing) objects while it lives: a table or a write
// buffer is being put together from resident bodies.
struct NoEvictGuard {
  NoEvictGuard() { ++Eng().no_evict; }
  ~NoEvictGuard() { --Eng().no_evict; }
  NoEvictGuard(const NoEvictGuard&) = delete;
  NoEvictGuard& operator=(const NoEvictGuard&) = delete;
};

inline const ClassTable& Classes() {
  return *g_engine->classes;
}

// Starts the engine for a program whose classes are `classes` (which must outlive it): creates
// the heap (tests choose its size), empties the store array and reserves the entries of the
// application's methods.
void EngineInit(const ClassTable& classes, uint32_t heap_size = kDefaultHeapSize);
// Drops every store and file without writing anything, and the heap.
void EngineReset();
bool EngineRunning();

// File registry: the store's table fields hold these indices.
uint32_t RegisterFile(std::unique_ptr<File> f);
File* FileAt(uint32_t index);
std::unique_ptr<File> ReleaseFile(uint32_t index);

// Stamps an object as just used (advancing the counter only when it differs).
void StampObject(uint8_t* obj);
void StampFresh(uint8_t* obj);

inline uint8_t* HeapAt(uint32_t block) {
  return Eng().heap->At(block);
}

}  // namespace dl

#endif  // DIVVYLOOM_STORE_ENGINE_H_
