// Heap blocks for objects: first fit, then the reorganisation that evicts the least recently used
// objects (spilling changed ones to their store's file) and compacts what remains.
#include <algorithm>
#include <cstring>
#include <vector>

#include "store/convert_glue.h"
#include "store/file_form.h"
#include "store/handles.h"
#include "store/store.h"

namespace dl {

namespace {

// The handle whose entry names `block`: the object's self, when it still points there.
ObjRef OwnerOf(uint32_t block) {
  const ObjRef self = LoadRef(HeapAt(block) + hdr::kSelf);
  if (!HandleInTable(self) || EWhere(EntryOf(self)) != block) return ObjRef{};
  return self;
}

// Compaction moved a block: re-point its ring (and the store array for a table).
void BlockMoved(uint32_t from, uint32_t to) {
  const ObjRef self = LoadRef(HeapAt(to) + hdr::kSelf);
  if (!HandleInTable(self) || EWhere(EntryOf(self)) != from)
    throw StoreError("A moved block has no owner.");
  SetWhere(EntryOf(self), to);
  PropagateRing(self);
  for (uint32_t s = 0; s < kStoreCount; ++s)
    if (Eng().tables[s] == from) Eng().tables[s] = to;
}

bool EvictionCandidate(uint32_t block) {
  const uint8_t* obj = HeapAt(block);
  if (!(OFlags(obj) & kFlagInUse) || (OFlags(obj) & (kFlagPinned | kFlagNeverEvict))) return false;
  const ObjRef owner = OwnerOf(block);
  if (!owner) return false;
  if (OLink(obj) != 0) return true;
  const StoreId home = EHome(EntryOf(owner));
  const uint8_t* table = TableOfStore(home);
  const File* file = table ? FileAt(Load32(table + tbl::kStoreFile)) : nullptr;
  if (IsLogStore(home) || !file || !file->Writable()) return false;  // nowhere to spill it
  return OLink(table) == 0 && !(table[tbl::kStoreState] & kStoreEndMovedBack);
}

}  // namespace

void InstallHeapMover() {
  Eng().heap->set_mover(BlockMoved);
}

uint32_t ObjAllocQuiet(uint32_t n) {
  return Eng().heap->AllocQuiet(n);
}

void ObjFreeBlock(uint32_t block) {
  Eng().heap->Free(block);
}

uint32_t AllocTableBlock(uint32_t n) {
  const uint32_t block = Eng().heap->AllocBeside(n);
  if (block == 0)
    throw FileError(FileCause::kTooManyOpenFiles, 0, "",
                    "The document could not be opened because there are too many open files.");
  return block;
}

uint32_t ObjAlloc(uint32_t n) {
  Engine& e = Eng();
  ObjectHeap& heap = *e.heap;
  if (n > heap.size()) throw OutOfMemory();
  NoEvictGuard guard;
  uint32_t block = heap.AllocQuiet(n);
  if (block) return block;

  heap.BeginReorganisation();
  const int64_t size = heap.size();
  const int64_t eighth = size / 8;
  const int64_t target = int64_t{heap.allocated()} + n + eighth - size;
  if (target >= 0 && ObjEvict(static_cast<uint32_t>(target > eighth ? size / 4 : eighth)))
    block = heap.AllocQuiet(n);
  while (!block) {
    uint32_t found = heap.SlideCompact(n, e.move_budget);
    if (!found) found = heap.Relocate(n);
    if (found) {
      heap.Take(found, n);
      block = found;
      break;
    }
    if (!ObjEvict(static_cast<uint32_t>(4 * int64_t{n} > eighth ? size / 4 : eighth))) break;
    block = heap.AllocQuiet(n);
  }
  if (!block) throw OutOfMemory();
  return block;
}

// Evicts the least recently used objects, oldest first, until `bytes` are freed. One walk ranks
// every candidate by age, so a batch costs one pass over the heap however small its objects are.
bool ObjEvict(uint32_t bytes) {
  ObjectHeap& heap = *Eng().heap;
  std::vector<std::pair<uint16_t, uint32_t>> candidates;  // (age, block)
  for (uint32_t b = heap.First(); !heap.IsEnd(b); b = heap.Next(b)) {
    if (!EvictionCandidate(b)) continue;
    const uint16_t age = static_cast<uint16_t>(Eng().stamp - Load16(HeapAt(b) + hdr::kStamp));
    candidates.emplace_back(age, b);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  int64_t left = bytes;
  bool evicted = false;
  for (const auto& [age, b] : candidates) {
    const ObjRef owner = OwnerOf(b);
    if (!owner) continue;
    if (OLink(HeapAt(b)) == 0) SpillObject(owner);
    const uint32_t size = OSize(HeapAt(b));
    SetWhere(EntryOf(owner), OLink(HeapAt(b)));
    PropagateRing(owner);
    heap.Free(b);
    evicted = true;
    left -= size;
    if (left <= 0) break;
  }
  return evicted;
}

uint32_t AppendPosition(StoreId s) {
  uint8_t* t = TableOfStore(s);
  const uint32_t end = Load32(t + tbl::kEndOfData);
  const uint32_t base = Load32(t + tbl::kBase);
  const uint32_t committed = Load32(t + tbl::kCommitted) + Load32(t + tbl::kCommitted + 8);
  // The file's own header is committed too (a layered file's table may lie in the template).
  const uint32_t in_file = std::max<uint32_t>(committed >= base ? committed - base : 0, fh::kSize);
  const uint32_t aligned = base + (in_file + kSectorSize - 1) / kSectorSize * kSectorSize;
  if (end >= aligned) return end;
  Store32(t + tbl::kEndOfData, aligned);
  if (Load32(t + tbl::kProjectedEnd) < aligned) Store32(t + tbl::kProjectedEnd, aligned);
  return aligned;
}

void SpillObject(ObjRef r) {
  const uint8_t* e = EntryOf(r);
  const uint32_t length = ELength(e);
  const StoreId home = EHome(e);
  uint8_t* obj = HeapAt(EWhere(e));
  const uint32_t size = RoundUp4(length);
  std::vector<uint8_t> form(size, 0);
  std::memcpy(form.data(), obj, length);
  SetFileFormHeader(form.data(), length);
  ConvertBodyToFile(home, form.data(), length);
  const uint32_t end = AppendPosition(home);
  WriteLogical(home, form.data(), size, end);
  Store32(obj + hdr::kLink, end + 1);
  obj[hdr::kFlags] &= ~kFlagWritable;
  SetTField32(home, tbl::kEndOfData, end + size);
  // A before-image spilled to make room was never counted: the projected end never lies below
  // the end of data, or pre-extension would cut spilled bodies off the file.
  if (TField32(home, tbl::kProjectedEnd) < end + size)
    SetTField32(home, tbl::kProjectedEnd, end + size);
}

void ObjRecoverHeap() {
  Engine& e = Eng();
  e.heap->Recover([&](uint32_t block) {
    for (uint32_t s = 0; s < kStoreCount; ++s)
      if (e.tables[s] == block) e.tables[s] = 0;
  });
  e.file_reserve = 4096;
}

}  // namespace dl
