// divvyloom-tool compact FILE: rewrites a document the way closing it does when the compaction
// advice says so: dead objects, handles and table versions dropped, one previous table version
// kept. Prints "bytes before -> bytes after". Rewrite reports found in the file stay in it for the
// program to deliver at its next open. A rewrite that cannot be done fails with its reason.
#include <iostream>
#include <memory>
#include <vector>

#include "ledger/classes.h"
#include "platform/file.h"
#include "store/engine.h"
#include "store/save.h"
#include "store/store.h"
#include "store/store_files.h"
#include "tools/commands.h"

namespace dl {

int CompactCommand(const ToolArgs& args) {
  const std::string& path = args.files[0];
  struct Engine {
    Engine() { EngineInit(LedgerClasses()); }
    ~Engine() { EngineReset(); }
  } engine;
  std::unique_ptr<File> file = OpenFile(path, OpenMode::kReadWrite);
  const uint64_t before = file->Length();
  const ObjRef root = StoreOpenToRewrite(std::move(file));
  if (!root) throw Error(ErrorKind::kDamaged, path + " is not a store");
  StoreClose(root, kCloseRewrite | kCloseStoreFile | kCloseTemplateFile, nullptr);
  const uint64_t after = OpenFile(path, OpenMode::kReadOnly)->Length();
  std::cout << before << " -> " << after << "\n";
  Say("wrote " + path);
  return kExitOk;
}

}  // namespace dl
