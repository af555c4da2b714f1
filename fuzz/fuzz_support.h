// What the store fuzz targets share. Every input runs on an engine of its own (a fresh heap with
// the preferences store layered on the embedded template, as the program starts), so one input
// can never leave state behind that changes how the next one runs.
#ifndef DIVVYLOOM_FUZZ_FUZZ_SUPPORT_H_
#define DIVVYLOOM_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/format.h"

namespace dl::fuzz {

// Starts the engine with store 0 open; stops it (dropping every store) when destroyed.
class FuzzEngine {
 public:
  explicit FuzzEngine(uint32_t heap_size);
  ~FuzzEngine();
  FuzzEngine(const FuzzEngine&) = delete;
  FuzzEngine& operator=(const FuzzEngine&) = delete;
};

// Opens `bytes` as a document store held in memory; returns its root, or 0 when it is not a store.
ObjRef OpenDocument(std::span<const uint8_t> bytes);

// Resolves every in-use handle of store s and reads each body from end to end. A handle whose
// body fails to resolve with an exception is skipped; returns how many resolved.
int ResolveEveryHandle(uint32_t s);

// Runs the tool's check on `bytes` (written to a scratch file), discarding what it prints.
int CheckBytes(std::span<const uint8_t> bytes);

// A folder of this process for scratch files, made on first use.
const std::string& ScratchFolder();
void WriteScratch(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace dl::fuzz

#endif  // DIVVYLOOM_FUZZ_FUZZ_SUPPORT_H_
