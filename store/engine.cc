/*
 * Creates and drops the one Engine behind g_engine and works on its file registry and use-stamp
 * counter. EngineInit has to run before the file and stamp functions, which reach the Engine
 * through Eng(). A file's index holds until ReleaseFile empties its slot or the engine is reset.
 */
#include "store/engine.h"

#include "store/bytes.h"
#include "store/class_table.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

Engine* g_engine = nullptr;

bool EngineRunning() {
  return g_engine != nullptr;
}

void EngineInit(const ClassTable& classes, uint32_t heap_size) {
  EngineReset();
  ReserveAppMethods(classes.AppMethodNames());
  g_engine = new Engine;
  g_engine->classes = &classes;
  g_engine->heap = std::make_unique<ObjectHeap>(heap_size);
  g_engine->move_budget = heap_size / 8;
  InstallHeapMover();
  InstallClassMethods();
}

void EngineReset() {
  delete g_engine;
  g_engine = nullptr;
}

uint32_t RegisterFile(std::unique_ptr<File> f) {
  auto& files = Eng().files;
  for (uint32_t i = 0; i < files.size(); ++i) {
    // Slots are refilled, not erased, so the indices of other files never shift.
    if (!files[i]) {
      files[i] = std::move(f);
      return i;
    }
  }
  files.push_back(std::move(f));
  return static_cast<uint32_t>(files.size() - 1);
}

File* FileAt(uint32_t index) {
  auto& files = Eng().files;
  if (index >= files.size() || !files[index]) return nullptr;
  return files[index].get();
}

std::unique_ptr<File> ReleaseFile(uint32_t index) {
  auto& files = Eng().files;
  if (index >= files.size()) return nullptr;
  return std::move(files[index]);
}

void StampObject(uint8_t* obj) {
  Engine& e = Eng();
  // Repeated use of the newest object leaves the 16-bit counter alone: at 7, an object stamped 4
  // gets 8.
  if (Load16(obj + hdr::kStamp) != e.stamp) {
    ++e.stamp;
    Store16(obj + hdr::kStamp, e.stamp);
  }
}

void StampFresh(uint8_t* obj) {
  Engine& e = Eng();
  ++e.stamp;
  Store16(obj + hdr::kStamp, e.stamp);
}

}  // namespace dl
