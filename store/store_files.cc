#include "store/store_files.h"

#include <exception>
#include <utility>

#include "platform/env.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"

namespace dl {

namespace {

// What a save under another name starts from: the data store of the reference, the slot of its
// open file and the path to write (links resolved). Refuses a store without a file, and a target
// that another program has open or that is not a regular file.
struct SaveAsStart {
  StoreId store;
  uint32_t index;
  File* file;
  std::string target;
};

SaveAsStart StartSaveAs(ObjRef ref, const std::string& path) {
  const StoreId s = DataStoreOf(StoreIdOf(ref));
  const uint32_t index = TField32(s, tbl::kStoreFile);
  File* file = FileAt(index);
  if (!file) throw StoreError(ErrorKind::kIo, "The store has no file to save to.");
  std::string target = CurrentEnv().ResolveLinks(path);
  if (FileExists(target)) OpenFile(target, OpenMode::kReadWrite);
  return {s, index, file, std::move(target)};
}

}  // namespace

ObjRef StoreOpenOwned(std::unique_ptr<File> file) {
  bool open_before[kStoreCount];
  for (uint32_t s = 0; s < kStoreCount; ++s) open_before[s] = Eng().tables[s] != 0;
  std::unique_ptr<File> no_template;
  try {
    return StoreOpen(file, no_template, 0, ObjRef{});
  } catch (...) {
    // The store may already own the file, for instance when a report sent at open failed.
    for (uint32_t s = 2; s < kStoreCount; s += 2) {
      if (open_before[s] || !Eng().tables[s]) continue;
      try {
        StoreClose(MakeRef(StoreId{s}, kRootHandle), kCloseStoreFile | kCloseTemplateFile, nullptr);
      } catch (const std::exception&) {
      }
    }
    throw;
  }
}

ObjRef StoreOpenToRewrite(std::unique_ptr<File> file) {
  struct Silenced {
    decltype(Engine::rewrite_report) saved = Eng().rewrite_report;
    Silenced() {
      Eng().rewrite_report = [](ObjRef, int) {};
    }
    ~Silenced() { Eng().rewrite_report = saved; }
  } silenced;
  return StoreOpenOwned(std::move(file));
}

void StoreSaveAsCopy(ObjRef ref, const std::string& path) {
  const auto [s, index, old, target] = StartSaveAs(ref, path);
  std::unique_ptr<File> copy = CopyToTempFile(*old, FolderOf(target), PermissionsFor(target));
  const std::string copy_path = copy->Path();
  copy->Close(true);
  try {
    ReplaceFile(copy_path, target);
  } catch (...) {
    if (FileExists(copy_path)) {
      DeleteFileQuietly(copy_path);
      throw;
    }
    // Renamed, only the folder flush failed: the copy is in place.
  }
  std::unique_ptr<File> moved = OpenFile(path, OpenMode::kReadWrite);
  std::unique_ptr<File> previous = ReleaseFile(index);
  Eng().files[index] = std::move(moved);
  // The old file keeps exactly its last saved state, as a close would leave it.
  if (previous->Writable()) {
    try {
      StoreCutBack(s, *previous);
      previous->SetLastWriteTime(static_cast<FileTime>(Load64(TableOfStore(s) + tbl::kWriteTime)));
    } catch (const FileError&) {
    }
  }
  previous->Close(true);
  StoreWrite(ref);
}

void StoreSaveAsMove(ObjRef ref, const std::string& path) {
  const auto [s, index, file, target] = StartSaveAs(ref, path);
  const Permissions permissions = PermissionsFor(target);
  Eng().file_reserve = 0;
  StoreSave(ref, BaseName(path));
  const std::string temp = file->Path();
  try {
    MoveFile(*file, target, permissions);
  } catch (...) {
    if (FileExists(temp)) {
      // Not moved: the store goes on in its temporary file, never saved under a name.
      SetTField8(s, tbl::kSavedOnce, 0);
      throw;
    }
    // Moved, only the folder flush failed: the file is in place.
  }
  // The open file holds the lock on what is now `path`; it is reopened under that name.
  ReleaseFile(index)->Close(true);
  Eng().files[index] = OpenFile(path, OpenMode::kReadWrite);
}

}  // namespace dl
