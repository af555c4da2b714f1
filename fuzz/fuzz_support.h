// What the store fuzz targets share. The engine starts once per process, with the preferences
// store layered on the embedded template as the program starts it, and every input runs inside an
// InputScope, which closes each store the input opened. An input that leaves anything a later
// input could notice (store 0 changed, a guard or pin left held, a store that will not close)
// has the engine started afresh, so an input never runs on what an earlier one left behind.
#ifndef DIVVYLOOM_FUZZ_FUZZ_SUPPORT_H_
#define DIVVYLOOM_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/format.h"

namespace dl::fuzz {

// One input's run on the shared engine: store 0 open on entry, only store 0 left on exit.
class InputScope {
 public:
  InputScope();
  ~InputScope();
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;
};

// Closes every store but store 0 without writing it (what an input opened), as InputScope's end
// does; a later open in the same input then starts from the same engine as the first.
void CloseDocuments();

// Opens `bytes` as a document store held in memory; returns its root, or 0 when it is not a store.
ObjRef OpenDocument(std::span<const uint8_t> bytes);

// The bytes of store s's file as they are now, read through whatever file the store has (an older
// revision is upgraded at open into a file of its own).
std::vector<uint8_t> StoreFileBytes(StoreId s);

// Resolves every in-use handle of store s and reads each body from end to end. A handle whose
// body fails to resolve with an exception is skipped; returns how many resolved.
int ResolveEveryHandle(StoreId s);

// Runs the tool's check on `bytes` (held in memory), discarding what it prints.
int CheckBytes(std::span<const uint8_t> bytes);

// A folder of this process for scratch files, made on first use and removed at exit.
const std::string& ScratchFolder();
void WriteScratch(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace dl::fuzz

#endif  // DIVVYLOOM_FUZZ_FUZZ_SUPPORT_H_
