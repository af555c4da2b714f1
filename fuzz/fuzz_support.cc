#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "ledger/classes.h"
#include "ledger/methods.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/memory_file.h"
#include "resources/template_store.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "tools/commands.h"

namespace dl::fuzz {

namespace {

// What store 0 must look like between inputs: for every entry its length, ring link, home and
// state, and whether its body has changes no file holds.
struct EntrySignature {
  uint32_t length;
  ObjRef next;
  StoreId home;
  uint8_t state;
  bool changed;
  bool operator==(const EntrySignature&) const = default;
};

EntrySignature SignatureOf(uint32_t h) {
  const uint8_t* e = EntryOf(MakeRef(kPreferencesStore, Handle{h}));
  const uint32_t where = EWhere(e);
  return {ELength(e), ENext(e), EHome(e), EState(e),
          IsResident(where) && OLink(HeapAt(where)) == 0};
}

std::vector<EntrySignature> g_store_zero;

bool StoreZeroAsStarted() {
  if (TableLength(kPreferencesStore) != kRootHandle.value() + g_store_zero.size() * kEntrySize)
    return false;
  for (size_t i = 0; i < g_store_zero.size(); ++i)
    if (!(SignatureOf(kRootHandle.value() + static_cast<uint32_t>(i) * kEntrySize) ==
          g_store_zero[i]))
      return false;
  return true;
}

void StartEngine() {
  EngineInit(LedgerClasses(), kDefaultHeapSize);
  InstallLedgerMethods();
  if (OpenStoreZero(std::make_unique<FaultFile>(std::vector<uint8_t>{}, "prefs")) !=
      MakeRef(kPreferencesStore, kRootHandle))
    std::abort();  // the embedded template must always open
  g_store_zero.clear();
  for (uint32_t h = kRootHandle.value(); h + kEntrySize <= TableLength(kPreferencesStore);
       h += kEntrySize)
    g_store_zero.push_back(SignatureOf(h));
}

// True when the engine is as StartEngine left it, up to which bodies are resident.
bool EngineClean() {
  const Engine& e = Eng();
  if (e.no_evict != 0 || e.file_reserve != 4096 || !e.tables[0]) return false;
  for (uint32_t s = 1; s < kStoreCount; ++s)
    if (e.tables[s]) return false;
  return StoreZeroAsStarted();
}

}  // namespace

void CloseDocuments() {
  for (uint32_t s = 2; s < kStoreCount; s += 2)
    if (Eng().tables[s] || Eng().tables[s + 1]) {
      if (!Eng().tables[s]) return;  // a log without its store: only a restart clears it
      StoreClose(MakeRef(StoreId{s}, kRootHandle), kCloseStoreFile, nullptr);
    }
  ObjRecoverHeap();
}

InputScope::InputScope() {
  if (!EngineRunning()) StartEngine();
}

InputScope::~InputScope() {
  bool clean = false;
  try {
    CloseDocuments();
    clean = EngineClean();
  } catch (const std::exception&) {
  }
  if (!clean) {
    EngineReset();
    StartEngine();
  }
}

ObjRef OpenDocument(std::span<const uint8_t> bytes) {
  // The document lives in memory; its name is in the scratch folder because opening an older
  // revision rewrites it into a real file next to it.
  std::unique_ptr<File> file = std::make_unique<FaultFile>(
      std::vector<uint8_t>(bytes.begin(), bytes.end()), ScratchFolder() + "/fuzz.DL");
  std::unique_ptr<File> none;
  return StoreOpen(file, none, 0, ObjRef{});
}

namespace {
volatile uint8_t sink;
}  // namespace

std::vector<uint8_t> StoreFileBytes(StoreId s) {
  File* file = FileAt(TField32(s, tbl::kStoreFile));
  std::vector<uint8_t> bytes(file->Length());
  file->Read(0, bytes.data(), bytes.size());
  return bytes;
}

int ResolveEveryHandle(StoreId s) {
  int resolved = 0;
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= TableLength(s);
       h += kEntrySize) {
    const ObjRef r = MakeRef(s, Handle{h});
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
  static const std::string* folder = [] {
    auto* path = new std::string(TempFolder() + "/dl-fuzz-XXXXXX");
    if (!mkdtemp(path->data())) std::abort();
    // libFuzzer ends a run with exit(), so the folder goes with the process.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return path;
  }();
  return *folder;
}

void WriteScratch(const std::string& path, std::span<const uint8_t> bytes) {
  std::unique_ptr<File> f = CreateFile(path);
  if (!bytes.empty()) f->Write(0, bytes.data(), bytes.size());
  f->Close(false);
}

int CheckBytes(std::span<const uint8_t> bytes) {
  std::ostringstream quiet;
  std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
  std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
  const int code = CheckStoreFile(std::make_unique<MemoryFile>(bytes, "check.DL"));
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
  return code;
}

}  // namespace dl::fuzz
