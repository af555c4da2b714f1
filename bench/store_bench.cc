// The engine's hot paths: resolving a resident object, faulting a body in from the file, and
// allocating when the heap is fragmented.
#include <benchmark/benchmark.h>

#include "ledger/classes.h"
#include "resources/template_store.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

// A document of `count` small byte arrays at handles 0x340 on.
ObjRef OpenDocument(const test::TempDir& dir, int count) {
  test::StoreImage image;
  for (int i = 0; i < count; ++i)
    image.Set(0x340 + 16 * i, image.AddBody(std::vector<uint8_t>(40, static_cast<uint8_t>(i))));
  return test::OpenDocumentBytes(dir, image.Build());
}

void BM_ResolveResident(benchmark::State& state) {
  EngineInit(LedgerClasses());
  test::TempDir dir;
  OpenDocument(dir, 64);
  for (int i = 0; i < 64; ++i)
    ObjResolve(MakeRef(StoreId{2}, Handle(0x340 + 16 * static_cast<uint32_t>(i))));
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ObjResolve(MakeRef(StoreId{2}, Handle(0x340 + 16 * static_cast<uint32_t>(i++ & 63)))));
  }
  EngineReset();
}
BENCHMARK(BM_ResolveResident);

void BM_FaultIn(benchmark::State& state) {
  EngineInit(LedgerClasses());
  test::TempDir dir;
  const int count = 20000;
  OpenDocument(dir, count);
  int i = 0;
  for (auto _ : state) {
    const ObjRef r = MakeRef(StoreId{2}, Handle(0x340 + 16 * static_cast<uint32_t>(i)));
    if (!InFile(EWhere(EntryOf(r)))) {
      state.PauseTiming();
      EngineInit(LedgerClasses());
      OpenDocument(dir, count);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(ObjResolve(r));
    i = (i + 1) % count;
  }
  EngineReset();
}
BENCHMARK(BM_FaultIn);

void BM_AllocateFragmented(benchmark::State& state) {
  EngineInit(LedgerClasses());
  test::TempDir dir;
  OpenDocument(dir, 1);
  const ObjRef proto = MakeRef(StoreId{2}, Handle{0x340});
  // Fill the heap with objects of mixed sizes, then free every other one.
  std::vector<ObjRef> made;
  for (int i = 0; i < 12000; ++i) {
    const ObjRef c = ObjClone(proto, MakeRef(StoreId{2}, Handle{0}));
    ObjSetLength(c, 40 + (i % 5) * 24, 0);
    made.push_back(c);
  }
  for (size_t i = 0; i < made.size(); i += 2) ObjDelete(made[i]);
  for (auto _ : state) {
    const uint32_t block = ObjAlloc(96);
    ObjFreeBlock(block);
    Eng().heap->UnpinLast();
  }
  EngineReset();
}
BENCHMARK(BM_AllocateFragmented);

// One changed object, then a save: the cost of the table written by every save grows with the
// number of handles.
void BM_SaveAfterOneChange(benchmark::State& state) {
  EngineInit(LedgerClasses());
  test::TempDir dir;
  const ObjRef root = OpenDocument(dir, static_cast<int>(state.range(0)));
  uint8_t v = 0;
  for (auto _ : state) {
    StoreCheckpoint(root, UndoLabel{1});
    ObjResolveForWrite(MakeRef(StoreId{2}, Handle{0x340}))[hdr::kBytes] = ++v;
    StoreSave(root);
  }
  EngineReset();
}
BENCHMARK(BM_SaveAfterOneChange)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(40);

// A close that rewrites the store, keeping one previous table version.
void BM_Rewrite(benchmark::State& state) {
  test::TempDir dir;
  for (auto _ : state) {
    state.PauseTiming();
    EngineInit(LedgerClasses());
    const ObjRef root = OpenDocument(dir, static_cast<int>(state.range(0)));
    for (int i = 0; i < 3; ++i) {
      StoreCheckpoint(root, UndoLabel{1});
      ObjResolveForWrite(
          MakeRef(StoreId{2}, Handle(0x340 + 16 * static_cast<uint32_t>(i))))[hdr::kBytes] = 1;
      StoreSave(root);
    }
    state.ResumeTiming();
    StoreClose(root, kCloseRewrite | kCloseStoreFile, nullptr);
    state.PauseTiming();
    EngineReset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Rewrite)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(5);

// A send to a resident object of a document, its class resident in store 0.
void BM_SendResident(benchmark::State& state) {
  EngineInit(LedgerClasses());
  test::TempDir dir;
  OpenStoreZero(CreateFile(dir.File("prefs")));
  OpenDocument(dir, 1);
  const ObjRef r = MakeRef(StoreId{2}, Handle{0x340});
  ObjSend<uint8_t*>(SlotOffset(kSlotSizesConverted), r);
  for (auto _ : state)
    benchmark::DoNotOptimize(ObjSend<uint8_t*>(SlotOffset(kSlotSizesConverted), r));
  EngineReset();
}
BENCHMARK(BM_SendResident);

}  // namespace
}  // namespace dl

BENCHMARK_MAIN();
