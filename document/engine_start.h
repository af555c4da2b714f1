// Starting and stopping the store engine for a run of the program: the object heap and the
// per-user preferences store (store 0), layered on the template the program carries. While it is
// open the preferences file is held with the write lock, so a second running copy of the program
// cannot open it and is told so. EngineStop saves what changed and closes it again.
#ifndef DIVVYLOOM_RESOURCES_ENGINE_START_H_
#define DIVVYLOOM_RESOURCES_ENGINE_START_H_

#include <cstdint>
#include <string>

#include "ledger/records.h"
#include "store/format.h"
#include "store/object_heap.h"

namespace dl {

inline constexpr char kPreferencesFileName[] = "Divvyloom.pref";
inline constexpr char kInstallLogName[] = "Install.log";
inline constexpr char kInstallLogPrefix[] = "File Copy: ";

// Store-0 objects the start-up and shutdown work on.
inline constexpr ObjRef kPreferencesRoot = MakeRef(kPreferencesStore, pref_ref::kPreferences);
inline constexpr ObjRef kLiveObjectMap = MakeRef(kPreferencesStore, pref_ref::kLiveObjectMap);

// Where the preferences file is looked for, in this order, and the heap to create.
struct EngineStartOptions {
  // The user's folder: $XDG_CONFIG_HOME/divvyloom, else $HOME/.config/divvyloom; created when
  // missing. Empty when neither variable names a folder.
  std::string preferences_folder;
  // The program's own folder (that of /proc/self/exe): the fallback, and where Install.log is.
  std::string program_folder;
  uint32_t heap_size = kDefaultHeapSize;

  static EngineStartOptions FromEnvironment();
};

enum class EngineStartResult {
  kOpen = 0,    // the preferences store is open
  kInUse = 1,   // another running program holds the preferences file
  kFailed = 2,  // any other failure; the engine is not running
};

// Creates the heap, installs the ledger's methods, opens (or creates) the preferences file, opens
// store 0 on it and empties the LiveObjectMap, which marks the store changed so that every run
// saves it. On failure nothing stays open.
EngineStartResult EngineStart(const EngineStartOptions& options);

// Saves the preferences store when its table has changed, closes it (rewriting it when the
// compaction advice says so; a file holding only its header is deleted) and drops the engine.
// Documents must be closed first. The engine is dropped even when saving fails; the failure is
// then rethrown.
void EngineStop();

// Starts the engine with a store 0 of its own: layered on the template alone through a new
// temporary preferences file, so the user's preferences are never opened and a tool can run
// beside the program. Throws on failure, with nothing left open.
void EngineStartPrivate(uint32_t heap_size = kDefaultHeapSize);
// Closes that store 0, deleting its file, and drops the engine.
void EngineStopPrivate();

}  // namespace dl

#endif  // DIVVYLOOM_RESOURCES_ENGINE_START_H_
