// The object heap's block allocator: first fit from a rover with lazy coalescing, the pin list,
// and the compactions (sliding under a budget, relocation into holes) used by reorganisation.
//
// Every walk goes forward in address order and stops at the end block, or goes once around the
// circle, so each visits a block a bounded number of times. A debug build keeps bytes 16.. of
// every free block filled with kPoison; Check() verifies it.
#include "store/object_heap.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "store/bytes.h"
#include "store/format.h"

namespace dl {

namespace {

constexpr uint8_t kPoison = 0xDD;
constexpr uint8_t kEndFlags = kFlagEndBlock | kFlagInUse | kFlagPinned | kFlagNeverEvict;
constexpr size_t kWindowHoles = 24;
#ifdef NDEBUG
constexpr bool kPoisonFree = false;
#else
constexpr bool kPoisonFree = true;
#endif

// The block size that holds n bytes. Callers make sure n <= the heap size, so this cannot wrap.
uint32_t Need(uint32_t n) {
  return std::max(kMinBlock, RoundUp4(n));
}

// A block of `size` bytes fits into `room` when it fills it or leaves a whole free block behind.
bool Fits(uint32_t size, uint32_t room) {
  return size == room || size + kMinBlock <= room;
}

}  // namespace

ObjectHeap::ObjectHeap(uint32_t size) {
  if (size < 64 || size % 4 != 0 || size > (1u << 30))
    throw std::invalid_argument("The heap size must be a multiple of 4 from 64 bytes to 1 GiB.");
  size_ = size;
  // Every span starts a multiple of kBesideSpan above the circle and ends below 2^32.
  beside_first_ = (first_ + size + kBesideSpan - 1) / kBesideSpan * kBesideSpan;
  beside_.resize((uint64_t{1} << 32) / kBesideSpan - beside_first_ / kBesideSpan);
  // Zeroed by calloc: a heap of some size comes as fresh zero pages, touched only once used.
  storage_.reset(static_cast<uint8_t*>(std::calloc(size_t{size} + first_, 1)));
  if (!storage_) throw std::bad_alloc();
  base_ = storage_.get();
  const uint32_t end = first_ + size - kMinBlock;
  MarkFree(first_, size - kMinBlock);
  uint8_t* e = At(end);
  Store32(e + hdr::kSize, 0u - (size - kMinBlock));
  Store8(e + hdr::kFlags, kEndFlags);
  allocated_ = kMinBlock;
}

uint32_t ObjectHeap::AllocBeside(uint32_t n) {
  assert(n >= kMinBlock && n <= kBesideSpan);
  for (size_t i = 0; i < beside_.size(); ++i) {
    if (!beside_[i].empty()) continue;
    const uint32_t block = beside_first_ + static_cast<uint32_t>(i) * kBesideSpan;
    SetBesideLength(block, n);
    Store8(At(block) + hdr::kFlags, kFlagInUse | kFlagNeverEvict);
    return block;
  }
  return 0;
}

void ObjectHeap::SetBesideLength(uint32_t block, uint32_t n) {
  std::vector<uint8_t>& span = beside_[(block - beside_first_) / kBesideSpan];
  const uint32_t size = Need(n);
  // Tables grow a few entries at a time: room grows by a quarter, so growing stays linear
  // overall without doubling a large table's memory for one more entry.
  if (size > span.capacity()) span.reserve(std::max<size_t>(size, span.capacity() * 5 / 4));
  span.resize(size);
  Store32(span.data() + hdr::kSize, size);
  Store8(span.data() + hdr::kPad, static_cast<uint8_t>(size - n));
}

size_t ObjectHeap::beside_bytes() const {
  size_t bytes = 0;
  for (const std::vector<uint8_t>& span : beside_) bytes += span.capacity();
  return bytes;
}

uint32_t ObjectHeap::Next(uint32_t block) const {
  return block + SizeOf(block);
}

bool ObjectHeap::IsEnd(uint32_t block) const {
  return (Load8(At(block) + hdr::kFlags) & kFlagEndBlock) != 0;
}

uint32_t ObjectHeap::SizeOf(uint32_t block) const {
  return Load32(At(block) + hdr::kSize);
}

bool ObjectHeap::IsFree(uint32_t block) const {
  return (Load8(At(block) + hdr::kFlags) & kFlagInUse) == 0;
}

bool ObjectHeap::Listed(uint32_t block) const {
  return block == pin_list_[0] || block == pin_list_[1] ||
         std::find(pins_.begin(), pins_.end(), block) != pins_.end();
}

bool ObjectHeap::IsMovable(uint32_t block) const {
  const uint8_t flags = Load8(At(block) + hdr::kFlags);
  if (!(flags & kFlagInUse)) return false;
  if (flags & (kFlagEndBlock | kFlagPinned | kFlagNeverEvict)) return false;
  return !Listed(block);
}

bool ObjectHeap::IsLiveBlock(uint32_t block) const {
  uint32_t b = first_;
  while (b < block && !IsEnd(b)) b = Next(b);
  return b == block && !IsEnd(b) && !IsFree(b);
}

void ObjectHeap::Poison(uint32_t from, uint32_t to) {
  if (kPoisonFree && from < to) std::memset(At(from), kPoison, to - from);
}

void ObjectHeap::WriteFreeHeader(uint32_t block, uint32_t size) {
  uint8_t* p = At(block);
  Store32(p + hdr::kSize, size);
  std::memset(p + hdr::kPad, 0, kMinBlock - hdr::kPad);
}

void ObjectHeap::MarkFree(uint32_t block, uint32_t size) {
  WriteFreeHeader(block, size);
  Poison(block + kMinBlock, block + size);
}

void ObjectHeap::Absorb(uint32_t block) {
  uint32_t size = SizeOf(block);
  uint32_t next = block + size;
  while (IsFree(next)) {  // the end block is in use, so this stops before it
    const uint32_t s = SizeOf(next);
    if (rover_ == next) rover_ = block;
    Poison(next, next + kMinBlock);
    size += s;
    next += s;
  }
  Store32(At(block) + hdr::kSize, size);
}

void ObjectHeap::KeepRover(uint32_t lo, uint32_t hi) {
  if (rover_ > lo && rover_ < hi) rover_ = lo;
}

void ObjectHeap::Move(uint32_t from, uint32_t to) {
  const uint32_t size = SizeOf(from);
  std::memmove(At(to) + hdr::kPad, At(from) + hdr::kPad, size - hdr::kPad);
  Store32(At(to) + hdr::kSize, size);
}

void ObjectHeap::ReportMove(uint32_t from, uint32_t to) {
  if (mover_) mover_(from, to);
}

void ObjectHeap::AddToPinList(uint32_t block) {
  int slot;
  if (pin_list_[0] == 0) {
    slot = 0;
  } else if (pin_list_[1] == 0) {
    slot = 1;
  } else {
    slot = 1 - last_slot_;  // both full: the older entry is dropped
  }
  pin_list_[slot] = block;
  last_slot_ = slot;
}

uint32_t ObjectHeap::AllocQuiet(uint32_t n) {
  largest_free_ = 0;
  if (n > size_) return 0;
  const uint32_t need = Need(n);
  const uint32_t start = rover_;
  uint32_t b = start;
  do {
    if (IsFree(b)) {
      Absorb(b);
      const uint32_t size = SizeOf(b);
      largest_free_ = std::max(largest_free_, size);
      if (size >= need) {
        Take(b, n);
        return b;
      }
      if (b < start && b + size > start) break;  // swallowed the starting block: circle done
    }
    b = Next(b);
  } while (b != start);
  return 0;
}

void ObjectHeap::Take(uint32_t block, uint32_t n) {
  const uint32_t need = Need(n);
  uint8_t* p = At(block);
  uint32_t size = SizeOf(block);
  assert(IsFree(block) && size >= need);
  const bool split = size - need >= kMinBlock;
  if (split) {
    WriteFreeHeader(block + need, size - need);
    size = need;
    Store32(p + hdr::kSize, size);
  }
  Store8(p + hdr::kPad, static_cast<uint8_t>(size - n));
  Store8(p + hdr::kFlags, kFlagInUse);
  allocated_ += size;
  AddToPinList(block);
  // The next scan starts at the split-off tail, where the next block most likely fits; stepping
  // past it would make every allocation walk the whole circle of blocks in use.
  rover_ = split ? Next(block) : Next(Next(block));
}

void ObjectHeap::Free(uint32_t block) {
  if (IsBeside(block)) {
    std::vector<uint8_t>().swap(beside_[(block - beside_first_) / kBesideSpan]);
    return;
  }
  assert(Contains(block) && !IsFree(block) && !IsEnd(block));
  const uint32_t size = SizeOf(block);
  allocated_ -= size;
  MarkFree(block, size);
}

bool ObjectHeap::ResizeInPlace(uint32_t block, uint32_t n) {
  if (IsBeside(block)) {
    if (n > kBesideSpan) return false;
    SetBesideLength(block, n);
    return true;
  }
  assert(Contains(block) && !IsFree(block) && !IsEnd(block));
  if (n > size_) return false;
  const uint32_t need = Need(n);
  const uint32_t size = SizeOf(block);
  uint8_t* p = At(block);
  if (need <= size) {
    uint32_t kept = size;
    if (size - need >= kMinBlock) {
      kept = need;
      Store32(p + hdr::kSize, kept);
      MarkFree(block + kept, size - kept);
      Absorb(block + kept);
      allocated_ -= size - kept;
    }
    Store8(p + hdr::kPad, static_cast<uint8_t>(kept - n));
    return true;
  }

  uint32_t room = size;
  uint32_t next = block + size;
  while (room < need && IsFree(next)) {
    room += SizeOf(next);
    next += SizeOf(next);
  }
  if (room < need) return false;
  KeepRover(block, next);
  uint32_t grown = room;
  if (room - need >= kMinBlock) {
    grown = need;
    WriteFreeHeader(block + grown, room - grown);
    Absorb(block + grown);
  }
  Store32(p + hdr::kSize, grown);
  Store8(p + hdr::kPad, static_cast<uint8_t>(grown - n));
  allocated_ += grown - size;
  return true;
}

void ObjectHeap::BeginReorganisation() {
  for (uint32_t b = first_; !IsEnd(b); b = Next(b)) {
    if (IsFree(b)) continue;
    uint8_t* flags = At(b) + hdr::kFlags;
    Store8(flags, static_cast<uint8_t>(Load8(flags) & ~kFlagPinned));
    if (Listed(b)) Store8(flags, Load8(flags) | kFlagPinned);
  }
}

void ObjectHeap::SetPinned(uint32_t block) {
  uint8_t* flags = At(block) + hdr::kFlags;
  Store8(flags, Load8(flags) | kFlagPinned);
}

uint32_t ObjectHeap::SlideCompact(uint32_t n, uint32_t budget) {
  if (n > size_) return 0;
  const uint32_t need = Need(n);
  // Window [s, e): starts at a free block (in-use blocks in front of it would not move) and holds
  // only free and movable blocks. e only advances and s advances on every retry.
  uint32_t s = first_;
  while (!IsEnd(s)) {
    if (!IsFree(s)) {
      s = Next(s);
      continue;
    }
    uint32_t e = s;
    uint32_t free = 0;
    uint32_t used = 0;
    for (;;) {
      while (free < need && (IsFree(e) || IsMovable(e))) {
        (IsFree(e) ? free : used) += SizeOf(e);
        e = Next(e);
      }
      if (free < need) break;  // e is pinned or the end block: this run is too small
      if (used <= budget) return Slide(s, e, need);
      // Too much to move: drop half the count's worth of blocks from the front and go on.
      const uint32_t skip = used / 2;
      uint32_t skipped = 0;
      do {
        (IsFree(s) ? free : used) -= SizeOf(s);
        skipped += SizeOf(s);
        s = Next(s);
      } while (skipped < skip && s != e);
      while (s != e && !IsFree(s)) {
        used -= SizeOf(s);
        s = Next(s);
      }
      if (s == e) break;
    }
    s = e;
  }
  return 0;
}

uint32_t ObjectHeap::Slide(uint32_t s, uint32_t e, uint32_t need) {
  KeepRover(s, e);
  uint32_t hole = s;
  uint32_t free = SizeOf(s);
  uint32_t b = s + free;
  while (free < need) {
    const uint32_t size = SizeOf(b);
    if (IsFree(b)) {
      Poison(b, b + kMinBlock);
      free += size;
      Store32(At(hole) + hdr::kSize, free);
      b += size;
      continue;
    }
    const uint32_t to = hole;
    Move(b, to);
    hole += size;
    WriteFreeHeader(hole, free);
    // What the block left behind and the new free header does not cover joins the poisoned rest.
    Poison(std::max(b, hole + kMinBlock), b + size);
    ReportMove(b, to);
    b = hole + free;
  }
  return hole;
}

uint32_t ObjectHeap::Relocate(uint32_t n) {
  if (n > size_) return 0;
  const uint32_t need = Need(n);
  if (const uint32_t b = ClearWindow(need)) return b;
  return FillHoles(need);
}

// Window clearing: find blocks [w, e) of >= need bytes, all free or movable, whose in-use blocks
// all fit into the largest holes outside the window; move them there and free the window.
uint32_t ObjectHeap::ClearWindow(uint32_t need) {
  struct Hole {
    uint32_t at;
    uint32_t size;
    uint32_t planned;
    uint32_t filled;
  };
  std::vector<Hole> holes;
  for (uint32_t b = first_; !IsEnd(b); b = Next(b)) {
    if (!IsFree(b)) continue;
    Absorb(b);
    if (SizeOf(b) >= need) return b;
    holes.push_back({b, SizeOf(b), 0, 0});
  }
  if (holes.size() > kWindowHoles) {
    std::nth_element(holes.begin(), holes.begin() + kWindowHoles, holes.end(),
                     [](const Hole& a, const Hole& b) { return a.size > b.size; });
    holes.resize(kWindowHoles);
  }

  std::vector<std::pair<uint32_t, size_t>> plan;  // (block, hole index)
  uint32_t w = first_;
  uint32_t e = first_;
  uint32_t covered = 0;  // bytes of [w, e)
  while (!IsEnd(w)) {
    while (covered < need && (IsFree(e) || IsMovable(e))) {
      covered += SizeOf(e);
      e = Next(e);
    }
    if (covered < need) {  // e cannot move: start again after it
      if (IsEnd(e)) break;
      w = e = Next(e);
      covered = 0;
      continue;
    }
    for (Hole& h : holes) h.planned = 0;
    plan.clear();
    uint32_t failed = 0;
    for (uint32_t b = w; b != e; b = Next(b)) {
      if (IsFree(b)) continue;
      const uint32_t size = SizeOf(b);
      size_t best = holes.size();
      for (size_t i = 0; i < holes.size(); ++i) {
        const Hole& h = holes[i];
        if (h.at >= w && h.at < e) continue;
        const uint32_t room = h.size - h.planned;
        if (Fits(size, room) &&
            (best == holes.size() || room < holes[best].size - holes[best].planned))
          best = i;
      }
      if (best == holes.size()) {
        failed = b;
        break;
      }
      holes[best].planned += size;
      plan.emplace_back(b, best);
    }
    if (failed) {
      const uint32_t restart = Next(failed);
      while (w != restart) {
        covered -= SizeOf(w);
        w = Next(w);
      }
      continue;
    }

    KeepRover(w, e);
    for (const auto& [b, i] : plan) {
      Hole& h = holes[i];
      const uint32_t size = SizeOf(b);
      const uint32_t to = h.at + h.filled;
      Move(b, to);
      h.filled += size;
      if (h.filled < h.size) WriteFreeHeader(to + size, h.size - h.filled);
      MarkFree(b, size);
      ReportMove(b, to);
    }
    MarkFree(w, e - w);
    return w;
  }
  return 0;
}

// Hole filling, one pass in address order: each free block swallows the movable blocks after it
// by sliding them down; a hole stopped by an immovable block is filled with movable blocks from
// further on that fit it. Every block moves at most once, always to a lower address.
uint32_t ObjectHeap::FillHoles(uint32_t need) {
  uint32_t h = first_;
  while (!IsEnd(h)) {
    if (!IsFree(h)) {
      h = Next(h);
      continue;
    }
    Absorb(h);
    const uint32_t room = SizeOf(h);
    if (room >= need) return h;
    const uint32_t b = h + room;
    if (IsMovable(b)) {
      const uint32_t size = SizeOf(b);
      KeepRover(h, b + size);
      Move(b, h);
      WriteFreeHeader(h + size, room);
      Poison(std::max(b, h + size + kMinBlock), b + size);
      ReportMove(b, h);
      h += size;
      continue;
    }
    if (IsEnd(b)) break;

    // A block that does not fit the hole never fits it once it shrinks, so the search only goes
    // forward.
    uint32_t left = room;
    uint32_t prev = b;
    uint32_t c = Next(b);
    while (left > 0 && !IsEnd(c)) {
      const uint32_t size = SizeOf(c);
      if (!IsMovable(c) || !Fits(size, left)) {
        prev = c;
        c = Next(c);
        continue;
      }
      Move(c, h);
      left -= size;
      if (left > 0) WriteFreeHeader(h + size, left);
      MarkFree(c, size);
      ReportMove(c, h);
      h += size;
      if (IsFree(prev)) c = prev;
      Absorb(c);
      if (SizeOf(c) >= need) return c;
      prev = c;
      c = Next(c);
    }
    h = b;
  }
  return 0;
}

void ObjectHeap::UnpinLast() {
  pin_list_[last_slot_] = 0;
  last_slot_ = 1 - last_slot_;
}

void ObjectHeap::Recover(const std::function<void(uint32_t block)>& on_free) {
  for (uint32_t& slot : pin_list_) {
    const uint32_t b = slot;
    slot = 0;
    if (b == 0 || !IsLiveBlock(b)) continue;
    if (on_free) on_free(b);
    Free(b);
  }
  rover_ = first_;
}

ObjectHeap::Pin::Pin(ObjectHeap& heap, uint32_t block) : heap_(heap), block_(block) {
  heap_.pins_.push_back(block_);
}

ObjectHeap::Pin::~Pin() {
  auto it = std::find(heap_.pins_.begin(), heap_.pins_.end(), block_);
  if (it != heap_.pins_.end()) heap_.pins_.erase(it);
}

std::string ObjectHeap::Check() const {
  const uint32_t end = first_ + size_ - kMinBlock;
  uint32_t in_use = 0;
  bool rover_seen = false;
  uint32_t b = first_;
  for (;;) {
    const std::string at = " at " + std::to_string(b);
    const uint8_t* p = At(b);
    const uint32_t size = Load32(p + hdr::kSize);
    const uint8_t flags = Load8(p + hdr::kFlags);
    if (b == rover_) rover_seen = true;
    if (b == end) {
      if (flags != kEndFlags) return "end block flags wrong" + at;
      if (size != 0u - (size_ - kMinBlock)) return "end block size does not close the circle";
      in_use += kMinBlock;
      break;
    }
    if (size < kMinBlock || size % 4 != 0) return "bad block size " + std::to_string(size) + at;
    if (size > end - b) return "block runs past the end block" + at;
    if (flags & kFlagEndBlock) return "end flag on an inner block" + at;
    if (flags & kFlagInUse) {
      in_use += size;
    } else {
      for (uint32_t i = hdr::kPad; i < kMinBlock; ++i)
        if (p[i] != 0) return "free block header not zeroed" + at;
      if (kPoisonFree)
        for (uint32_t i = kMinBlock; i < size; ++i)
          if (p[i] != kPoison) return "free block written to" + at;
    }
    b += size;
  }
  if (in_use != allocated_)
    return "allocated total " + std::to_string(allocated_) + " but blocks hold " +
           std::to_string(in_use);
  if (!rover_seen) return "rover " + std::to_string(rover_) + " is not a block";
  return "";
}

}  // namespace dl
