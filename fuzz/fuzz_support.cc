#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>

#include "ledger/classes.h"
#include "ledger/methods.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "resources/template_store.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/store.h"
#include "tools/commands.h"

namespace dl::fuzz {

FuzzEngine::FuzzEngine(uint32_t heap_size) {
  EngineInit(LedgerClasses(), heap_size);
  InstallLedgerMethods();
  if (OpenStoreZero(std::make_unique<FaultFile>(std::vector<uint8_t>{}, "prefs")) !=
      MakeRef(0, kRootHandle))
    std::abort();  // the embedded template must always open
}

FuzzEngine::~FuzzEngine() {
  EngineReset();
}

ObjRef OpenDocument(std::span<const uint8_t> bytes) {
  // The document lives in memory; its name is in the scratch folder because opening an older
  // revision rewrites it into a real file next to it.
  std::unique_ptr<File> file = std::make_unique<FaultFile>(
      std::vector<uint8_t>(bytes.begin(), bytes.end()), ScratchFolder() + "/fuzz.DL");
  std::unique_ptr<File> none;
  return StoreOpen(file, none, 0, 0);
}

namespace {
volatile uint8_t sink;
}  // namespace

int ResolveEveryHandle(uint32_t s) {
  int resolved = 0;
  for (uint32_t h = kRootHandle + kEntrySize; h + kEntrySize <= TableLength(s); h += kEntrySize) {
    const ObjRef r = MakeRef(s, h);
    const uint8_t* e = EntryOf(r);
    if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
    try {
      const uint8_t* body = ObjResolve(r);
      const uint32_t length = ObjLength(r);
      // Touch every byte so that a body shorter than its length shows under the sanitizer.
      uint8_t sum = 0;
      for (uint32_t i = 0; i < length; ++i) sum ^= body[i];
      sink = sum;
      ++resolved;
    } catch (const std::exception&) {
    }
  }
  return resolved;
}

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern = TempFolder() + "/dl-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

void WriteScratch(const std::string& path, std::span<const uint8_t> bytes) {
  std::unique_ptr<File> f = CreateFile(path);
  if (!bytes.empty()) f->Write(0, bytes.data(), bytes.size());
  f->Close(false);
}

int CheckBytes(std::span<const uint8_t> bytes) {
  const std::string path = ScratchFolder() + "/check.DL";
  WriteScratch(path, bytes);
  std::ostringstream quiet;
  std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
  std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
  const int code = CheckCommand({path});
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
  return code;
}

}  // namespace dl::fuzz
