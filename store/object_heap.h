// The object heap: one fixed region of blocks laid end to end in a circle, the cache in which
// resident objects live. A block starts with a header shaped like ObjHeader: u32 size (a multiple
// of 4, at least 16), byte pad (size - exact length), byte flags (0x08 in use, 0x04 pinned for the
// current reorganisation, 0x01 never evicted, 0x20 end block). A free block has flags 0 and pad 0
// and bytes 4..15 zeroed. The last block is a 16-byte end block (flags 0x2D) whose size field holds
// -(region size - 16), so that stepping from it by its size returns to the first block.
//
// Blocks are named by their byte offset in the region. Offsets are never 0 and never odd, so a
// handle entry can tell a resident body (offset) from a file position (odd) and from none (0).
//
// Store tables live beside the circle, one to a span of kBesideSpan offsets above it: a table is
// never evicted, so in the circle it would only take room from the cache and, growing with the
// store, fragment it; beside it, a table grows in place up to the largest table a store may have.
// A block beside the circle is reached through At() like any other, is never walked, moved or
// evicted, and does not count in allocated().
//
// The heap knows nothing of handles: when compaction moves an in-use block it calls the mover,
// which re-points whatever names the block. Blocks pinned through Pin objects, flagged 0x04 or
// 0x01 by the caller, or listed in the pin list are never moved.
#ifndef DIVVYLOOM_STORE_OBJECT_HEAP_H_
#define DIVVYLOOM_STORE_OBJECT_HEAP_H_

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dl {

inline constexpr uint32_t kDefaultHeapSize = 2u * 1024 * 1024;
inline constexpr uint32_t kMinBlock = 16;

class ObjectHeap {
 public:
  // Called after an in-use block was copied from `from` to `to` (bytes 4.. of the block copied).
  using Mover = std::function<void(uint32_t from, uint32_t to)>;

  // size: the bytes of all blocks together, end block included (a multiple of 4, >= 64).
  explicit ObjectHeap(uint32_t size = kDefaultHeapSize);
  ObjectHeap(const ObjectHeap&) = delete;
  ObjectHeap& operator=(const ObjectHeap&) = delete;

  uint32_t size() const { return size_; }
  uint8_t* At(uint32_t block) { return block < beside_first_ ? base_ + block : BesideAt(block); }
  const uint8_t* At(uint32_t block) const {
    return block < beside_first_ ? base_ + block : BesideAt(block);
  }
  uint32_t OffsetOf(const uint8_t* p) const { return static_cast<uint32_t>(p - base_); }
  // True when block is the offset of a block inside the region (not a check that it is in use).
  bool Contains(uint32_t block) const { return block >= first_ && block < first_ + size_; }

  uint32_t First() const { return first_; }
  // The block after `block` in address order; after the end block comes First().
  uint32_t Next(uint32_t block) const;
  bool IsEnd(uint32_t block) const;

  void set_mover(Mover m) { mover_ = std::move(m); }

  // First-fit scan from the rover, coalescing free runs on the way. On success the block is
  // taken: in use, tail split off as a free block when >= 16 bytes remain, pad = size - n, put in
  // the pin list, rover moved to the second block after it. Returns 0 when nothing fits.
  // Remembers the largest free block seen (LargestFreeSeen()).
  uint32_t AllocQuiet(uint32_t n);
  // Marks a block free (flags 0, pad 0, bytes 4..15 zeroed; a debug build poisons the rest) and
  // subtracts its size from the allocated total. A block beside the circle gives its span back.
  void Free(uint32_t block);

  // Resizes an in-use block in place to hold exactly n bytes (pad recomputed): shrinking splits off
  // a free tail of >= 16 bytes; growing absorbs the following free blocks when they suffice.
  // Returns false (block unchanged) when growing in place is impossible. A block beside the
  // circle keeps its offset up to kBesideSpan bytes (its bytes may move in memory).
  bool ResizeInPlace(uint32_t block, uint32_t n);

  // A block of exactly n bytes (16 <= n <= kBesideSpan) beside the circle, flagged in use and never
  // evicted, its other bytes zero; 0 when every span is taken.
  static constexpr uint32_t kBesideSpan = 1u << 24;
  uint32_t AllocBeside(uint32_t n);
  bool IsBeside(uint32_t block) const { return block >= beside_first_; }
  // Bytes held beside the circle (capacity included): the tables' share of the engine's memory.
  size_t beside_bytes() const;

  // Reorganisation. BeginReorganisation clears every 0x04 flag, then sets it on every block held
  // by a Pin and every block in the pin list. The caller may pin more (SetPinned) before
  // compacting.
  void BeginReorganisation();
  void SetPinned(uint32_t block);
  // Sliding compaction: finds a run of blocks bounded by pinned or end blocks whose free bytes add
  // up to n, moving at most `budget` bytes of in-use blocks down over the free space (calling the
  // mover for each). Returns the resulting free block of >= n bytes, or 0.
  uint32_t SlideCompact(uint32_t n, uint32_t budget);
  // Relocation without a budget: moves unpinned blocks into holes elsewhere (window clearing,
  // then hole filling) until a free block of >= n bytes exists. Returns it, or 0.
  uint32_t Relocate(uint32_t n);
  // Takes a free block found by SlideCompact/Relocate exactly as AllocQuiet takes one.
  void Take(uint32_t block, uint32_t n);

  // The pin list: blocks allocated by the operation in progress and not yet attached to a handle.
  // AllocQuiet/Take put the block into the first empty slot; Unpin clears the slot most recently
  // filled. Recover frees every block still listed, empties the list and moves the rover to the
  // first block; `on_free` is called for each such block before it is freed.
  void UnpinLast();
  void Recover(const std::function<void(uint32_t block)>& on_free);

  uint32_t allocated() const { return allocated_; }
  uint32_t LargestFreeSeen() const { return largest_free_; }
  uint32_t Rover() const { return rover_; }

  // Explicit pins: while a Pin lives, compaction never moves its block (see BeginReorganisation).
  class Pin {
   public:
    Pin(ObjectHeap& heap, uint32_t block);
    ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

   private:
    ObjectHeap& heap_;
    uint32_t block_;
  };

  // Consistency walk for tests: every block's size is sane, the circle closes, the allocated total
  // matches. Returns an empty string when sound, else the first fault found.
  std::string Check() const;

 private:
  // Private members are the implementer's choice.
  uint32_t SizeOf(uint32_t block) const;
  uint8_t* BesideAt(uint32_t block) const {
    const uint32_t at = block - beside_first_;
    return beside_[at / kBesideSpan].data() + at % kBesideSpan;
  }
  // Sets a beside block's length to n bytes (size rounded up to 4, pad); new bytes are zero.
  void SetBesideLength(uint32_t block, uint32_t n);
  bool IsFree(uint32_t block) const;
  // In use, not the end block, not flagged 0x04 or 0x01, not held by a Pin or the pin list.
  bool IsMovable(uint32_t block) const;
  bool Listed(uint32_t block) const;
  // True when `block` starts an in-use block other than the end block (a walk from First()).
  bool IsLiveBlock(uint32_t block) const;
  void AddToPinList(uint32_t block);
  // Free block header: size, bytes 4..15 zeroed. MarkFree also poisons bytes 16.. in a debug build.
  void WriteFreeHeader(uint32_t block, uint32_t size);
  void MarkFree(uint32_t block, uint32_t size);
  void Poison(uint32_t from, uint32_t to);
  // Merges the free blocks that follow free `block` into it.
  void Absorb(uint32_t block);
  // The blocks in (lo, hi) are being rebuilt while lo stays a block: the rover moves to lo.
  void KeepRover(uint32_t lo, uint32_t hi);
  // Copies the block at `from` (bytes 4.., then its size) to `to`; ReportMove calls the mover.
  void Move(uint32_t from, uint32_t to);
  void ReportMove(uint32_t from, uint32_t to);
  // Slides the in-use blocks of [s, e) (s free) down until a free block of `need` bytes forms.
  uint32_t Slide(uint32_t s, uint32_t e, uint32_t need);
  uint32_t ClearWindow(uint32_t need);
  uint32_t FillHoles(uint32_t need);

  struct FreeStorage {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreeStorage> storage_;
  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  uint32_t first_ = 16;
  uint32_t rover_ = 16;
  uint32_t allocated_ = 0;
  uint32_t largest_free_ = 0;
  uint32_t pin_list_[2] = {0, 0};
  int last_slot_ = 0;  // the pin-list slot filled most recently
  std::vector<uint32_t> pins_;
  Mover mover_;
  // The spans beside the circle, from beside_first_ on; an empty vector is a free span.
  uint32_t beside_first_ = 0;
  mutable std::vector<std::vector<uint8_t>> beside_;
};

}  // namespace dl

#endif  // DIVVYLOOM_STORE_OBJECT_HEAP_H_
