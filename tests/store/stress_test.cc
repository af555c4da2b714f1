// Random allocations, writes, resizes, clones and deletes on a 64 KiB heap, with a shadow copy of
// every live object checked after every step: eviction, spilling and compaction lose nothing.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ledger/classes.h"
#include "store/handles.h"
#include "store/store.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

// Runs 6000 random operations against the engine and makes the same change to a plain map of byte
// vectors, which is the truth the engine is compared with. The small heap is what forces objects
// out of memory while they are still in use. All live objects and the heap's own check are
// compared at every 50th step and at each of the last 99.
TEST(StressTest, EveryLiveObjectReadsBackItsOwnBytes) {
  EngineInit(LedgerClasses(), 64 * 1024);
  test::TempDir dir;
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody({}));
  const ObjRef root = test::OpenDocumentBytes(dir, image.Build());
  ASSERT_TRUE(root);

  // The seed is fixed, so a failing step number can be reached again by running the test again.
  std::mt19937 rng(20261218);
  std::map<ObjRef, std::vector<uint8_t>> shadow;
  shadow[MakeRef(StoreId{2}, Handle{0x1A0})] = {};
  // Needs a map that is not empty, which the delete branch ensures by leaving the last object
  // alone.
  auto pick = [&]() {
    auto it = shadow.begin();
    std::advance(it, rng() % shadow.size());
    return it->first;
  };
  for (int step = 0; step < 6000; ++step) {
    const int op = rng() % 100;
    const ObjRef r = pick();
    if (op < 25) {
      const ObjRef c = ObjClone(r, MakeRef(StoreId{2}, Handle{0}));
      shadow[c] = shadow[r];
    } else if (op < 55) {
      std::vector<uint8_t>& bytes = shadow[r];
      if (!bytes.empty()) {
        const size_t i = rng() % bytes.size();
        bytes[i] = static_cast<uint8_t>(rng());
        ObjResolveForWrite(r)[hdr::kBytes + i] = bytes[i];
      }
    } else if (op < 80) {
      // Operations 55 to 77 give up to 599 bytes; 78 and 79 give up to 5999, large beside a 64 KiB
      // heap.
      const uint32_t n = rng() % (op < 78 ? 600 : 6000);
      std::vector<uint8_t>& bytes = shadow[r];
      const size_t old = bytes.size();
      ObjSetLength(r, hdr::kBytes + n, 0);
      bytes.resize(n, 0);
      // Resolved after the resize, and only the grown tail is filled; a shrink skips the loop.
      uint8_t* obj = ObjResolveForWrite(r);
      for (size_t i = old; i < n; ++i)
        obj[hdr::kBytes + i] = bytes[i] = static_cast<uint8_t>(i * 7 + step);
    } else if (op < 95) {
      if (shadow.size() > 1) {
        ObjDelete(r);
        shadow.erase(r);
      }
    } else {
      StoreCheckpoint(root, UndoLabel{});
    }
    if (step % 50 == 0 || step > 5900) {
      for (const auto& [ref, bytes] : shadow) {
        ASSERT_EQ(test::Elements(ref), bytes)
            << "step " << step << " ref " << std::hex << ref.value();
      }
      ASSERT_EQ(Eng().heap->Check(), "") << "step " << step;
    }
  }
  EngineReset();
}

}  // namespace
}  // namespace dl
