// Engine start-up and shutdown: finding or creating the preferences file, recording a created one
// in Install.log, opening store 0 on the embedded template, and saving and closing it at exit.
#include "document/engine_start.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "ledger/classes.h"
#include "ledger/methods.h"
#include "platform/env.h"
#include "platform/file.h"
#include "resources/template_store.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

constexpr uint32_t kRootCloseSlot = 3;
constexpr char kTempPrefix[] = "Dl";

// True when `text` occurs in the file. Reads in bounded chunks, keeping just enough of the
// previous chunk to find a match that straddles two.
bool FileContains(File& f, const std::string& text) {
  constexpr uint64_t kChunk = 64 * 1024;
  const uint64_t length = f.Length();
  std::string window;
  for (uint64_t at = 0; at < length;) {
    const size_t n = static_cast<size_t>(std::min(kChunk, length - at));
    const size_t kept = window.size();
    window.resize(kept + n);
    f.Read(at, window.data() + kept, n);
    at += n;
    if (window.find(text) != std::string::npos) return true;
    if (window.size() >= text.size()) window.erase(0, window.size() - (text.size() - 1));
  }
  return false;
}

// Appends "File Copy: <path>" to Install.log in the program's folder unless the line is there.
// The log is a courtesy to whoever uninstalls the program: every failure is ignored.
void RegisterWithInstaller(const std::string& program_folder, const std::string& path) {
  if (program_folder.empty()) return;
  const std::string log_path = program_folder + "/" + kInstallLogName;
  const std::string line = kInstallLogPrefix + path + "\r\n";
  try {
    std::unique_ptr<File> log;
    try {
      log = OpenFile(log_path, OpenMode::kReadWrite);
    } catch (const FileError& e) {
      if (e.cause() != FileCause::kNotFound) throw;
      log = CreateFile(log_path);
    }
    if (!FileContains(*log, line)) log->Write(log->Length(), line.data(), line.size());
    log->Close(false);
  } catch (const std::exception&) {
  }
}

// Opens the preferences file in `folder`, creating it when it cannot be opened. Returns null with
// the error in *last when the folder cannot be used; a sharing violation is thrown, because then
// another running program owns the file.
std::unique_ptr<File> TryFolder(const std::string& folder, const std::string& program_folder,
                                std::optional<FileError>* last) {
  const std::string path = folder + "/" + kPreferencesFileName;
  try {
    return OpenFile(path, OpenMode::kReadWrite);
  } catch (const FileError& e) {
    if (e.cause() == FileCause::kSharingViolation) throw;
  }
  std::unique_ptr<File> file;
  try {
    file = CreateFile(path);
  } catch (const FileError& e) {
    last->emplace(e);
    return nullptr;
  }
  // The new entry survives a power loss only once its folder is flushed. A failed flush costs
  // only that, so the start goes on with the file it has.
  try {
    CurrentEnv().SyncFolder(folder);
  } catch (const FileError&) {
  }
  RegisterWithInstaller(program_folder, path);
  return file;
}

std::unique_ptr<File> OpenPreferencesFile(const EngineStartOptions& options) {
  std::optional<FileError> last;
  if (!options.preferences_folder.empty()) {
    CurrentEnv().CreateFolders(options.preferences_folder);  // a failure shows below
    if (auto f = TryFolder(options.preferences_folder, options.program_folder, &last)) return f;
  }
  if (!options.program_folder.empty()) {
    if (auto f = TryFolder(options.program_folder, options.program_folder, &last)) return f;
  }
  if (last) throw *last;
  throw FileError(FileCause::kNotFound, 0, kPreferencesFileName,
                  "No folder is available for the preferences file.");
}

}  // namespace

EngineStartOptions EngineStartOptions::FromEnvironment() {
  EngineStartOptions o;
  Env& env = CurrentEnv();
  const std::optional<std::string> config = env.GetVariable("XDG_CONFIG_HOME");
  const std::optional<std::string> home = env.GetVariable("HOME");
  // Relative values are ignored, as the base directory rules require.
  if (config && !config->empty() && (*config)[0] == '/') {
    o.preferences_folder = *config + "/divvyloom";
  } else if (home && !home->empty() && (*home)[0] == '/') {
    o.preferences_folder = *home + "/.config/divvyloom";
  }
  const std::string exe = env.ProgramPath();
  if (!exe.empty()) o.program_folder = FolderOf(exe);
  return o;
}

EngineStartResult EngineStart(const EngineStartOptions& options) {
  try {
    EngineInit(LedgerClasses(), options.heap_size);
    InstallLedgerMethods();
    if (!OpenStoreZero(OpenPreferencesFile(options))) {
      EngineReset();
      return EngineStartResult::kFailed;
    }
    // Registrations never outlive a run. Emptying writes the map even when it is empty, so the
    // store counts as changed and is saved at exit.
    ObjClearElements(kLiveObjectMap);
    return EngineStartResult::kOpen;
  } catch (const FileError& e) {
    EngineReset();
    return e.cause() == FileCause::kSharingViolation ? EngineStartResult::kInUse
                                                     : EngineStartResult::kFailed;
  } catch (...) {
    EngineReset();
    return EngineStartResult::kFailed;
  }
}

void EngineStop() {
  if (!EngineRunning()) return;
  try {
    if (uint8_t* table = TableOfStore(kPreferencesStore)) {
      if (OLink(table) == 0)
        StoreWrite(MakeRef(kPreferencesStore, kRootHandle));  // changed since last written
      ObjSend<void>(SlotOffset(kRootCloseSlot), kPreferencesRoot);
    }
  } catch (...) {
    EngineReset();
    throw;
  }
  EngineReset();
}

void EngineStartPrivate(uint32_t heap_size) {
  EngineInit(LedgerClasses(), heap_size);
  InstallLedgerMethods();
  std::string path;
  try {
    std::unique_ptr<File> file = CreateTempFile(TempFolder(), kTempPrefix);
    path = file->Path();
    if (!OpenStoreZero(std::move(file)))
      throw StoreError("The program's template cannot be opened.");
  } catch (...) {
    EngineReset();
    if (!path.empty()) DeleteFileQuietly(path);
    throw;
  }
}

void EngineStopPrivate() {
  if (!EngineRunning()) return;
  std::string path;
  if (TableOfStore(kPreferencesStore)) {
    if (File* f = FileAt(TField32(kPreferencesStore, tbl::kStoreFile))) path = f->Path();
  }
  EngineReset();  // closes the files without writing anything
  if (!path.empty()) DeleteFileQuietly(path);
}

}  // namespace dl
