#include "store/object_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "store/bytes.h"
#include "store/format.h"

namespace dl {
namespace {

constexpr uint32_t kHeap = 64 * 1024;

uint32_t SizeAt(const ObjectHeap& h, uint32_t b) {
  return Load32(h.At(b));
}
uint8_t PadAt(const ObjectHeap& h, uint32_t b) {
  return h.At(b)[hdr::kPad];
}
uint8_t FlagsAt(const ObjectHeap& h, uint32_t b) {
  return h.At(b)[hdr::kFlags];
}

// Every block in address order, the end block last.
std::vector<uint32_t> Blocks(const ObjectHeap& h) {
  std::vector<uint32_t> out;
  for (uint32_t b = h.First();; b = h.Next(b)) {
    out.push_back(b);
    if (h.IsEnd(b)) return out;
  }
}

std::set<uint32_t> InUse(const ObjectHeap& h) {
  std::set<uint32_t> out;
  for (uint32_t b : Blocks(h))
    if (!h.IsEnd(b) && (FlagsAt(h, b) & kFlagInUse)) out.insert(b);
  return out;
}

// The owner's bytes of a block (6.. up to its size).
std::vector<uint8_t> Body(const ObjectHeap& h, uint32_t b) {
  return std::vector<uint8_t>(h.At(b) + 6, h.At(b) + SizeAt(h, b));
}

// Keeps a copy of every live block's owner bytes, follows moves through the mover and checks that
// a moved block arrives intact and that nothing held still is ever moved.
class Shadow {
 public:
  explicit Shadow(ObjectHeap& heap) : heap_(heap) {
    heap_.set_mover([this](uint32_t from, uint32_t to) { Moved(from, to); });
  }
  ~Shadow() { heap_.set_mover(nullptr); }

  // Fills the owner bytes of a fresh block with a pattern and starts tracking it.
  void Add(uint32_t b) {
    uint8_t* p = heap_.At(b);
    for (uint32_t i = 6; i < SizeAt(heap_, b); ++i) p[i] = static_cast<uint8_t>(rng_());
    live_[b] = Body(heap_, b);
  }
  void Refresh(uint32_t b) { live_[b] = Body(heap_, b); }
  void Drop(uint32_t b) { live_.erase(b); }
  void Hold(uint32_t b) { held_.insert(b); }
  void Release(uint32_t b) { held_.erase(b); }

  // Every tracked block is an in-use block with the bytes it was given, and nothing else is.
  void Verify() const {
    std::set<uint32_t> keys;
    for (const auto& [b, body] : live_) {
      keys.insert(b);
      ASSERT_EQ(Body(heap_, b), body) << "block " << b;
    }
    ASSERT_EQ(InUse(heap_), keys);
  }

  const std::map<uint32_t, std::vector<uint8_t>>& live() const { return live_; }
  uint32_t moved_bytes() const { return moved_bytes_; }
  uint32_t moves() const { return moves_; }

 private:
  void Moved(uint32_t from, uint32_t to) {
    auto it = live_.find(from);
    ASSERT_NE(it, live_.end()) << "moved an unknown block " << from;
    ASSERT_EQ(live_.count(to), 0u) << "moved onto a live block " << to;
    ASSERT_EQ(held_.count(from), 0u) << "moved a held block " << from;
    ASSERT_TRUE(FlagsAt(heap_, to) & kFlagInUse);
    ASSERT_EQ(Body(heap_, to), it->second) << "block moved " << from << " -> " << to;
    live_[to] = std::move(it->second);
    live_.erase(from);
    moved_bytes_ += SizeAt(heap_, to);
    ++moves_;
  }

  ObjectHeap& heap_;
  std::map<uint32_t, std::vector<uint8_t>> live_;
  std::set<uint32_t> held_;
  std::mt19937 rng_{7};
  uint32_t moved_bytes_ = 0;
  uint32_t moves_ = 0;
};

TEST(ObjectHeapTest, FreshLayout) {
  ObjectHeap h(kHeap);
  EXPECT_EQ(h.First(), 16u);
  EXPECT_EQ(SizeAt(h, 16), kHeap - 16);
  EXPECT_EQ(FlagsAt(h, 16), 0);
  const uint32_t end = h.Next(16);
  EXPECT_EQ(end, kHeap);
  EXPECT_TRUE(h.IsEnd(end));
  EXPECT_EQ(FlagsAt(h, end), 0x2D);
  EXPECT_EQ(SizeAt(h, end), 0u - (kHeap - 16));
  EXPECT_EQ(h.Next(end), h.First());
  EXPECT_EQ(h.allocated(), 16u);
  EXPECT_EQ(h.Rover(), 16u);
  EXPECT_EQ(h.Check(), "");

  EXPECT_THROW(ObjectHeap(60), std::invalid_argument);
  EXPECT_THROW(ObjectHeap(1026), std::invalid_argument);
}

// Blocks beside the circle (the stores' tables) keep their offset while they grow, keep their
// bytes, take nothing from the circle, and give their span back when freed.
TEST(ObjectHeapTest, BlocksBesideTheCircleGrowInPlace) {
  ObjectHeap h(kHeap);
  const uint32_t a = h.AllocBeside(0x190);
  const uint32_t b = h.AllocBeside(0x34);
  ASSERT_TRUE(h.IsBeside(a) && h.IsBeside(b) && !h.IsBeside(h.First()));
  EXPECT_EQ(a % 2, 0u);
  EXPECT_EQ(b - a, ObjectHeap::kBesideSpan);
  EXPECT_EQ(FlagsAt(h, a), kFlagInUse | kFlagNeverEvict);
  h.At(a)[0x18F] = 7;
  ASSERT_TRUE(h.ResizeInPlace(a, 4 * kHeap));
  EXPECT_EQ(SizeAt(h, a), 4 * kHeap);
  EXPECT_EQ(h.At(a)[0x18F], 7);
  EXPECT_EQ(h.At(a)[4 * kHeap - 1], 0) << "grown bytes are zero";
  EXPECT_FALSE(h.ResizeInPlace(a, ObjectHeap::kBesideSpan + 4));
  EXPECT_EQ(h.allocated(), 16u);
  EXPECT_EQ(h.Check(), "");
  h.Free(a);
  EXPECT_EQ(h.AllocBeside(0x190), a) << "a freed span is taken again";
  while (h.AllocBeside(16) != 0) {
  }
  EXPECT_GT(h.beside_bytes(), 0u);
}

TEST(ObjectHeapTest, FirstFitStartsAtTheRover) {
  ObjectHeap h(kHeap);
  uint32_t b[4];
  for (uint32_t& x : b) x = h.AllocQuiet(40);
  EXPECT_EQ(b[0], 16u);
  EXPECT_EQ(b[1], 56u);
  EXPECT_EQ(h.allocated(), 16u + 4 * 40);
  const uint32_t tail = h.Next(b[3]);
  EXPECT_EQ(h.Rover(), tail) << "after a split the scan goes on at the tail";
  h.Free(b[0]);
  h.Free(b[2]);

  // b[0] and b[2] are free, but the scan starts at the tail and takes from it.
  EXPECT_EQ(h.AllocQuiet(40), tail);
  // A block taken whole (nothing split off) moves the rover to the second block after it: here
  // past the end block to the first block, from which the scan finds the holes in order.
  const uint32_t rest = h.Next(tail);
  EXPECT_EQ(h.AllocQuiet(SizeAt(h, rest)), rest);
  EXPECT_EQ(h.Rover(), h.First());
  EXPECT_EQ(h.AllocQuiet(40), b[0]);
  EXPECT_EQ(h.Rover(), b[2]);
  EXPECT_EQ(h.AllocQuiet(40), b[2]);
  EXPECT_EQ(h.Check(), "");
}

TEST(ObjectHeapTest, TakingSplitsTailsAndSetsPad) {
  struct Case {
    uint32_t n, size, pad;
  };
  // A free block of 100 bytes held between two in-use blocks.
  const Case cases[] = {
      {100, 100, 0}, {97, 100, 3},  {88, 100, 12},  // the rest (< 16) goes to the pad
      {84, 84, 0},   {85, 100, 15},                 // 16 left: split; 12 left after 88: pad
      {5, 16, 11},                                  // at least 16 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ObjectHeap h(kHeap);
    const uint32_t a = h.AllocQuiet(100);
    const uint32_t guard = h.AllocQuiet(100);
    ASSERT_EQ(h.AllocQuiet(kHeap - 16 - 200), h.Next(guard));  // nothing else is free
    h.Free(a);
    const uint32_t before = h.allocated();
    ASSERT_EQ(h.AllocQuiet(c.n), a);
    EXPECT_EQ(SizeAt(h, a), c.size);
    EXPECT_EQ(PadAt(h, a), c.pad);
    EXPECT_EQ(FlagsAt(h, a), kFlagInUse);
    EXPECT_EQ(h.allocated(), before + c.size);
    if (c.size < 100) {
      EXPECT_EQ(h.Next(a), a + c.size);
      EXPECT_EQ(FlagsAt(h, h.Next(a)), 0);
      EXPECT_EQ(SizeAt(h, h.Next(a)), 100 - c.size);
    }
    EXPECT_EQ(h.Check(), "");
  }

  // A small object taken from a large block keeps a small pad.
  ObjectHeap h(kHeap);
  const uint32_t b = h.AllocQuiet(1001);
  EXPECT_EQ(SizeAt(h, b), 1004u);
  EXPECT_EQ(PadAt(h, b), 3);
  EXPECT_EQ(h.AllocQuiet(kHeap), 0u);
  EXPECT_EQ(h.AllocQuiet(0xFFFFFFFFu), 0u);
}

TEST(ObjectHeapTest, CoalescesFreeRunsAndMovesTheRover) {
  ObjectHeap h(kHeap);
  uint32_t b[5];
  for (uint32_t& x : b) x = h.AllocQuiet(40);
  const uint32_t rest = h.AllocQuiet(kHeap - 16 - 16 - 5 * 40);
  ASSERT_NE(rest, 0u);
  h.Free(b[0]);
  ASSERT_EQ(h.AllocQuiet(40), b[0]);
  ASSERT_EQ(h.Rover(), b[2]);
  h.Free(b[1]);
  h.Free(b[2]);

  // The scan starts at b[2], goes round and b[1] swallows it: the rover follows, the walk ends.
  EXPECT_EQ(h.AllocQuiet(200), 0u);
  EXPECT_EQ(h.Rover(), b[1]);
  EXPECT_EQ(SizeAt(h, b[1]), 80u);
  EXPECT_EQ(h.LargestFreeSeen(), 80u);
  EXPECT_EQ(h.Check(), "");
  EXPECT_EQ(h.AllocQuiet(80), b[1]);
  EXPECT_EQ(h.Check(), "");
}

TEST(ObjectHeapTest, FreeClearsTheHeader) {
  ObjectHeap h(kHeap);
  const uint32_t b = h.AllocQuiet(64);
  std::fill(h.At(b) + 6, h.At(b) + 64, 0xAB);
  h.At(b)[hdr::kFlags] |= kFlagWritable | kFlagNeverEvict;
  h.Free(b);
  EXPECT_EQ(SizeAt(h, b), 64u);
  for (uint32_t i = 4; i < 16; ++i) EXPECT_EQ(h.At(b)[i], 0) << i;
#ifndef NDEBUG
  for (uint32_t i = 16; i < 64; ++i) EXPECT_EQ(h.At(b)[i], 0xDD) << i;
#endif
  EXPECT_EQ(h.allocated(), 16u);
  EXPECT_EQ(h.Check(), "");
}

// A heap of 256-byte blocks, full to the end, with every `free_every`-th block freed.
struct Striped {
  Striped() : heap(kHeap), shadow(heap) {
    while (uint32_t b = heap.AllocQuiet(256)) {
      blocks.push_back(b);
      shadow.Add(b);
    }
    // Take the rest too, so that nothing else is free.
    if (uint32_t b = heap.AllocQuiet(heap.LargestFreeSeen())) shadow.Add(b);
    heap.UnpinLast();
    heap.UnpinLast();
  }
  void FreeBlock(uint32_t b) {
    heap.Free(b);
    shadow.Drop(b);
  }

  ObjectHeap heap;
  Shadow shadow;
  std::vector<uint32_t> blocks;
};

TEST(ObjectHeapTest, SlideCompactGathersFreeSpaceAroundHeldBlocks) {
  Striped s;
  for (size_t i = 1; i < s.blocks.size(); i += 2) s.FreeBlock(s.blocks[i]);
  // Hold three blocks in three ways; the run bounded by them still has room.
  const uint32_t by_pin = s.blocks[20], by_flag = s.blocks[40], tables = s.blocks[60];
  ObjectHeap::Pin pin(s.heap, by_pin);
  s.heap.BeginReorganisation();
  s.heap.SetPinned(by_flag);
  s.heap.At(tables)[hdr::kFlags] |= kFlagNeverEvict;
  s.shadow.Refresh(tables);
  for (uint32_t b : {by_pin, by_flag, tables}) s.shadow.Hold(b);

  const uint32_t n = 2000;
  const uint32_t got = s.heap.SlideCompact(n, kHeap);
  ASSERT_NE(got, 0u);
  EXPECT_EQ(FlagsAt(s.heap, got), 0);
  EXPECT_GE(SizeAt(s.heap, got), n);
  for (uint32_t b : {by_pin, by_flag, tables})
    EXPECT_TRUE(got + SizeAt(s.heap, got) <= b || got > b);
  EXPECT_GT(s.shadow.moves(), 0u);
  EXPECT_EQ(s.heap.Check(), "");
  s.shadow.Verify();

  s.heap.Take(got, n);
  EXPECT_EQ(SizeAt(s.heap, got), 2000u);
  s.shadow.Add(got);
  EXPECT_EQ(s.heap.Check(), "");
  s.shadow.Verify();
}

TEST(ObjectHeapTest, HeldBlocksNeverMove) {
  // One block between the only two holes: neither compaction can join them without moving it.
  enum Hold { kNothing, kPinList, kPinOnly, kPinAndBegin, kSetPinned, kNeverEvict };
  for (Hold how : {kNothing, kPinList, kPinOnly, kPinAndBegin, kSetPinned, kNeverEvict}) {
    SCOPED_TRACE(how);
    Striped s;
    const uint32_t held = s.blocks.back();
    const uint32_t before = s.blocks[s.blocks.size() - 2];
    const uint32_t after = s.heap.Next(held);
    s.FreeBlock(before);
    s.FreeBlock(after);
    std::unique_ptr<ObjectHeap::Pin> pin;
    if (how == kPinList) {
      s.FreeBlock(held);
      ASSERT_EQ(s.heap.AllocQuiet(256), before);  // first fit from the rover at First()
      ASSERT_EQ(s.heap.AllocQuiet(256), held);    // still listed
      s.shadow.Add(before);
      s.shadow.Add(held);
      s.heap.Free(before);
      s.shadow.Drop(before);
    }
    if (how == kPinOnly || how == kPinAndBegin)
      pin = std::make_unique<ObjectHeap::Pin>(s.heap, held);
    if (how == kPinAndBegin) s.heap.BeginReorganisation();
    if (how == kSetPinned) s.heap.SetPinned(held);
    if (how == kNeverEvict) s.heap.At(held)[hdr::kFlags] |= kFlagNeverEvict;
    if (how != kNothing) s.shadow.Hold(held);

    const uint32_t n = 256 + 240;
    const uint32_t slid = s.heap.SlideCompact(n, kHeap);
    EXPECT_EQ(slid != 0, how == kNothing);
    if (how != kNothing) {
      EXPECT_EQ(s.heap.Relocate(n), 0u);
    }
    EXPECT_EQ(s.shadow.moves(), how == kNothing ? 1u : 0u);
    EXPECT_EQ(s.heap.Check(), "");
    s.shadow.Verify();
  }
}

TEST(ObjectHeapTest, SlideCompactRespectsTheBudget) {
  // Up front, 16-byte holes between 256-byte blocks: much to move. Further on, two holes with one
  // block between them.
  struct Case {
    uint32_t n, budget;
    bool found;
  };
  const Case cases[] = {
      {512, 0, false},     // no single hole of 512 and nothing may move
      {512, 255, false},   // the one block between the two holes is 256 bytes
      {512, 256, true},    // the holes further on
      {600, 256, false},   // the front has the bytes but needs far more moving
      {600, 20000, true},  // the front, moving a lot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.budget);
    Striped t;
    for (size_t i = 0; i < 40; ++i) {
      t.heap.ResizeInPlace(t.blocks[i], 240);
      t.shadow.Refresh(t.blocks[i]);
    }
    t.FreeBlock(t.blocks[200]);
    t.FreeBlock(t.blocks[202]);
    ASSERT_EQ(kHeap - t.heap.allocated(), 40 * 16 + 2 * 256u);
    const uint32_t got = t.heap.SlideCompact(c.n, c.budget);
    EXPECT_EQ(got != 0, c.found);
    EXPECT_LE(t.shadow.moved_bytes(), c.budget);
    if (got) {
      EXPECT_GE(SizeAt(t.heap, got), c.n);
    } else {
      EXPECT_EQ(t.shadow.moves(), 0u);
    }
    EXPECT_EQ(t.heap.Check(), "");
    t.shadow.Verify();
  }
}

TEST(ObjectHeapTest, RelocateClearsAWindowBetweenPins) {
  // A pin every 8 blocks, two free blocks in every group: no run holds 2048 free bytes.
  Striped s;
  std::vector<std::unique_ptr<ObjectHeap::Pin>> pins;
  for (size_t i = 0; i < s.blocks.size(); ++i) {
    if (i % 8 == 0) {
      pins.push_back(std::make_unique<ObjectHeap::Pin>(s.heap, s.blocks[i]));
      s.shadow.Hold(s.blocks[i]);
    } else if (i % 8 == 3 || i % 8 == 6) {
      s.FreeBlock(s.blocks[i]);
    }
  }
  s.heap.BeginReorganisation();
  const uint32_t n = 1500;
  ASSERT_EQ(s.heap.SlideCompact(n, kHeap), 0u);
  EXPECT_EQ(s.shadow.moves(), 0u);

  const uint32_t got = s.heap.Relocate(n);
  ASSERT_NE(got, 0u);
  EXPECT_GE(SizeAt(s.heap, got), n);
  EXPECT_EQ(FlagsAt(s.heap, got), 0);
  EXPECT_EQ(s.heap.Check(), "");
  s.shadow.Verify();
  s.heap.Take(got, n);
  s.shadow.Add(got);
  EXPECT_EQ(s.heap.Check(), "");
  s.shadow.Verify();
}

TEST(ObjectHeapTest, RelocateFillsHolesWhenNoWindowClears) {
  // Pins every 8 blocks over the first three quarters, two holes per group. Any window of 8192
  // bytes needs more than the 24 largest holes can take; filling every hole from further on
  // gathers the free space in the unpinned last quarter.
  Striped s;
  std::vector<std::unique_ptr<ObjectHeap::Pin>> pins;
  for (size_t i = 0; i < 192; ++i) {
    if (i % 8 == 0) {
      pins.push_back(std::make_unique<ObjectHeap::Pin>(s.heap, s.blocks[i]));
      s.shadow.Hold(s.blocks[i]);
    } else if (i % 8 == 3 || i % 8 == 6) {
      s.FreeBlock(s.blocks[i]);
    }
  }
  s.heap.BeginReorganisation();
  const uint32_t n = 8192;
  ASSERT_EQ(s.heap.SlideCompact(n, kHeap), 0u);
  const uint32_t got = s.heap.Relocate(n);
  ASSERT_NE(got, 0u);
  EXPECT_GE(SizeAt(s.heap, got), n);
  EXPECT_GT(got, s.blocks[184]);
  EXPECT_EQ(s.heap.Check(), "");
  s.shadow.Verify();

  // With every movable block held too, nothing can make room.
  for (uint32_t b : InUse(s.heap)) s.heap.SetPinned(b);
  const uint32_t moves = s.shadow.moves();
  EXPECT_EQ(s.heap.Relocate(kHeap / 2), 0u);
  EXPECT_EQ(s.shadow.moves(), moves);
  EXPECT_EQ(s.heap.Check(), "");
}

TEST(ObjectHeapTest, ResizeInPlace) {
  struct Case {
    const char* what;
    uint32_t freed;  // blocks freed after the block (not merged: Free leaves that to the scan)
    uint32_t n;
    bool ok;
    uint32_t size, pad;
  };
  const Case cases[] = {
      {"grow, split the rest", 1, 300, true, 300, 0},
      {"grow, rest to the pad", 1, 500, true, 512, 12},
      {"grow exactly", 1, 511, true, 512, 1},
      {"grow too far", 1, 520, false, 256, 0},
      {"grow over two free blocks", 2, 700, true, 700, 0},
      {"grow into the first of two", 2, 300, true, 300, 0},
      {"grow, neighbour in use", 0, 260, false, 256, 0},
      {"shrink, split", 0, 200, true, 200, 0},
      {"shrink a little", 0, 245, true, 256, 11},
      {"shrink into freed neighbour", 1, 100, true, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Striped s;
    const uint32_t b = s.blocks[10];
    for (uint32_t i = 0; i < c.freed; ++i) s.FreeBlock(s.blocks[11 + i]);
    const uint32_t before = s.heap.allocated();
    EXPECT_EQ(s.heap.ResizeInPlace(b, c.n), c.ok);
    EXPECT_EQ(SizeAt(s.heap, b), c.size);
    EXPECT_EQ(PadAt(s.heap, b), c.pad);
    EXPECT_EQ(s.heap.allocated(), before + c.size - 256);
    EXPECT_EQ(s.heap.Check(), "");
    // The bytes the block kept are untouched, and a tail split off has joined the free space
    // after it.
    const uint32_t keep = std::min(c.size, 256u) - 6;
    const auto& body = s.shadow.live().at(b);
    EXPECT_TRUE(std::equal(body.begin(), body.begin() + keep, s.heap.At(b) + 6));
    const uint32_t after = s.heap.Next(b);
    if (std::find(s.blocks.begin(), s.blocks.end(), after) == s.blocks.end()) {
      EXPECT_EQ(FlagsAt(s.heap, after), 0);
      EXPECT_TRUE(FlagsAt(s.heap, s.heap.Next(after)) & kFlagInUse);
    }
  }

  ObjectHeap h(kHeap);
  const uint32_t b = h.AllocQuiet(64);
  EXPECT_FALSE(h.ResizeInPlace(b, kHeap));
  EXPECT_TRUE(h.ResizeInPlace(b, kHeap - 28));  // 12 bytes would be left: they join the pad
  EXPECT_EQ(h.Next(b), kHeap);
  EXPECT_EQ(PadAt(h, b), 12);
  EXPECT_EQ(h.Check(), "");
}

TEST(ObjectHeapTest, PinListAndRecover) {
  ObjectHeap h(kHeap);
  const uint32_t a = h.AllocQuiet(40);
  const uint32_t b = h.AllocQuiet(40);
  h.UnpinLast();  // b is attached
  const uint32_t c = h.AllocQuiet(40);
  const uint32_t d = h.AllocQuiet(40);  // list full of a, c: a is dropped
  std::vector<uint32_t> freed;
  h.Recover([&](uint32_t x) {
    EXPECT_TRUE(FlagsAt(h, x) & kFlagInUse);
    freed.push_back(x);
  });
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<uint32_t>{c, d}));
  EXPECT_EQ(InUse(h), (std::set<uint32_t>{a, b}));
  EXPECT_EQ(h.Rover(), h.First());
  EXPECT_EQ(h.Check(), "");

  // Emptied: a second Recover frees nothing, and a block freed while listed is not freed again.
  h.Recover([&](uint32_t) { ADD_FAILURE(); });
  const uint32_t e = h.AllocQuiet(40);
  h.Free(e);
  h.Recover([&](uint32_t) { ADD_FAILURE(); });
  EXPECT_EQ(h.Check(), "");

  // UnpinLast clears the newest entry first, then the one before it.
  const uint32_t f = h.AllocQuiet(40);
  const uint32_t g = h.AllocQuiet(40);
  h.UnpinLast();
  freed.clear();
  h.Recover([&](uint32_t x) { freed.push_back(x); });
  EXPECT_EQ(freed, (std::vector<uint32_t>{f}));
  EXPECT_TRUE(FlagsAt(h, g) & kFlagInUse);
  h.AllocQuiet(40);
  h.AllocQuiet(40);
  h.UnpinLast();
  h.UnpinLast();
  h.Recover([&](uint32_t) { ADD_FAILURE(); });
}

TEST(ObjectHeapTest, BeginReorganisationPinsHeldBlocks) {
  Striped s;
  const uint32_t a = s.blocks[1], b = s.blocks[2], stale = s.blocks[3];
  s.heap.SetPinned(stale);
  auto p1 = std::make_unique<ObjectHeap::Pin>(s.heap, a);
  auto p2 = std::make_unique<ObjectHeap::Pin>(s.heap, a);
  s.FreeBlock(s.blocks[4]);
  const uint32_t listed = s.heap.AllocQuiet(100);
  ASSERT_EQ(listed, s.blocks[4]);
  s.shadow.Add(listed);
  p2.reset();  // a is still held by p1

  s.heap.BeginReorganisation();
  EXPECT_TRUE(FlagsAt(s.heap, a) & kFlagPinned);
  EXPECT_TRUE(FlagsAt(s.heap, listed) & kFlagPinned);
  EXPECT_FALSE(FlagsAt(s.heap, b) & kFlagPinned);
  EXPECT_FALSE(FlagsAt(s.heap, stale) & kFlagPinned);
  EXPECT_EQ(FlagsAt(s.heap, Blocks(s.heap).back()), 0x2D);
  EXPECT_EQ(s.heap.Check(), "");

  p1.reset();
  s.heap.BeginReorganisation();
  EXPECT_FALSE(FlagsAt(s.heap, a) & kFlagPinned);
}

// Random allocation, freeing, resizing and compaction on a small heap; after every step each
// live block holds its bytes and the heap is sound.
TEST(ObjectHeapTest, RandomizedAgainstShadow) {
  ObjectHeap heap(16 * 1024);
  Shadow shadow(heap);
  std::mt19937 rng(12345);
  auto pick = [&](const auto& m) {
    auto it = m.begin();
    std::advance(it, rng() % m.size());
    return it->first;
  };
  auto length = [&] { return rng() % 4 == 0 ? 24 + rng() % 1500 : 16 + rng() % 120; };
  std::vector<std::unique_ptr<ObjectHeap::Pin>> pins;
  std::vector<uint32_t> pinned;
  uint32_t allocs = 0, compactions = 0, relocations = 0;

  for (int step = 0; step < 6000; ++step) {
    SCOPED_TRACE(step);
    const uint32_t op = rng() % 100;
    if (op < 45) {
      const uint32_t n = length();
      uint32_t b = heap.AllocQuiet(n);
      if (!b) {
        heap.BeginReorganisation();
        b = heap.SlideCompact(n, rng() % 4096);
        if (b) ++compactions;
        if (!b && (b = heap.Relocate(n))) ++relocations;
        if (b) heap.Take(b, n);
      }
      if (b) {
        ASSERT_GE(SizeAt(heap, b), n);
        ASSERT_LE(SizeAt(heap, b) - n, 18u);
        ASSERT_EQ(PadAt(heap, b), SizeAt(heap, b) - n);
        shadow.Add(b);
        ++allocs;
      }
      if (rng() % 2) heap.UnpinLast();
    } else if (op < 80 && !shadow.live().empty()) {
      const uint32_t b = pick(shadow.live());
      if (std::find(pinned.begin(), pinned.end(), b) == pinned.end()) {
        shadow.Drop(b);
        heap.Free(b);
      }
    } else if (op < 92 && !shadow.live().empty()) {
      const uint32_t b = pick(shadow.live());
      const uint32_t n = length();
      if (heap.ResizeInPlace(b, n)) {
        ASSERT_EQ(PadAt(heap, b), SizeAt(heap, b) - n);
        shadow.Add(b);
      }
    } else if (op < 96 && !shadow.live().empty()) {
      if (pins.size() < 3) {
        const uint32_t b = pick(shadow.live());
        pins.push_back(std::make_unique<ObjectHeap::Pin>(heap, b));
        pinned.push_back(b);
        shadow.Hold(b);
      } else {
        pins.clear();
        for (uint32_t b : pinned) shadow.Release(b);
        pinned.clear();
      }
    } else if (op < 98) {
      heap.BeginReorganisation();
      const uint32_t n = length();
      if (const uint32_t b = rng() % 2 ? heap.SlideCompact(n, 2048) : heap.Relocate(n)) {
        ASSERT_EQ(FlagsAt(heap, b), 0);
        ASSERT_GE(SizeAt(heap, b), n);
      }
    } else {
      heap.Recover([&](uint32_t b) { shadow.Drop(b); });
    }
    ASSERT_EQ(heap.Check(), "");
    shadow.Verify();
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(allocs, 1000u);
  EXPECT_GT(compactions, 0u);
  EXPECT_GT(relocations, 0u);
}

}  // namespace
}  // namespace dl
