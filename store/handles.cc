/*
 * Keeps each store's table of handle entries, whose one link field serves two purposes: entries in
 * use form closed rings of handles that share a body, and free entries form a list headed in the
 * table's control fields. Ring walks advance through RingStep, which checks every link before it
 * is followed. Taking a handle pops the list, growing the table first when it is empty, and yields
 * a ring of one. A handle must leave its ring before it is pushed back, because the push
 * overwrites its link.
 */
#include "store/handles.h"

#include <algorithm>
#include <cstring>

#include "store/store.h"

namespace dl {

namespace {

// Walks up to this long need no further check; a longer one is compared with the handle count.
constexpr uint32_t kShortRing = 4096;

// How many handles all open stores have: no ring that closes is longer.
uint32_t HandlesOfOpenStores() {
  uint64_t n = 0;
  // Dividing the whole length counts the control fields too, which makes this an upper bound: a
  // 0x340-byte document table gives 52 but holds 28 entries from 0x180 on.
  for (uint32_t i = 0; i < kStoreCount; ++i)
    if (const StoreId s{i}; TableOfStore(s)) n += TableLength(s) / EntryStride(s);
  return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}

[[noreturn]] void RefuseBrokenRing() {
  throw StoreError("A handle ring does not close.");
}

uint32_t MinTableLength(StoreId s) {
  if (IsLogStore(s)) return 0;
  return s == kPreferencesStore ? kPreferencesTableMin : kDocumentTableMin;
}

// Grows the table of store s by 16 entries and puts them, in ascending order, in front of the
// free list. A data store's table shorter than its minimum first reaches it with empty entries:
// the predefined handles always exist and are never handed out.
void GrowTable(StoreId s) {
  const uint32_t stride = EntryStride(s);
  const uint32_t old_len = TableLength(s);
  // A document table of 0x200 bytes gets first_new 0x340 and new_len 0x440; the entries from 0x200
  // to 0x33F are zeroed but stay off the free list.
  const uint32_t first_new = std::max(old_len, MinTableLength(s));
  const uint32_t new_len = first_new + 16 * stride;
  // A reference has only 24 bits for the handle offset.
  if (new_len >= kMaxTableBytes) throw StoreError(ErrorKind::kRefused, "The handle table is full.");

  ObjectHeap& heap = *Eng().heap;
  uint32_t block = Eng().tables[s.value()];
  if (!heap.ResizeInPlace(block, new_len)) {
    uint32_t moved = ObjAlloc(new_len);
    uint8_t* to = HeapAt(moved);
    const uint8_t* from = HeapAt(block);
    // Copying starts at the flags, since the size and pad in bytes 0 to 4 must describe the new
    // length.
    std::memcpy(to + 5, from + 5, old_len - 5);
    heap.Free(block);
    heap.UnpinLast();
    Eng().tables[s.value()] = moved;
    block = moved;
  }
  uint8_t* table = HeapAt(block);
  std::memset(table + old_len, 0, new_len - old_len);
  const ObjRef old_head = LoadRef(table + tbl::kFreeHead);
  for (uint32_t h = first_new; h < new_len; h += stride) {
    uint8_t* e = table + h;
    SetState(e, kStateFree);
    SetNext(e, h + stride < new_len ? MakeRef(s, Handle{h + stride}) : old_head);
  }
  StoreRef(table + tbl::kFreeHead, MakeRef(s, Handle{first_new}));
  // The root entry describes the table itself, so it has to follow the new block and length.
  if (!IsLogStore(s)) {
    uint8_t* root = table + kRootHandle.value();
    SetWhere(root, block);
    SetLength(root, new_len);
    CountProjected(s, static_cast<int64_t>(RoundUp4(new_len)) - RoundUp4(old_len));
  }
}

}  // namespace

void RefuseClosedStore() {
  throw StoreError(ErrorKind::kRefused, "A reference names a store that is not open.");
}

uint32_t TableLength(StoreId s) {
  return OLength(OpenTableOf(s));
}

bool HandleInTable(ObjRef r) {
  const StoreId s = StoreIdOf(r);
  if (!TableOfStore(s)) return false;
  const uint32_t h = HandleOf(r).value();
  const uint32_t first = FirstHandle(s);
  const uint32_t stride = EntryStride(s);
  // With a 0x340-byte document table, 0x330 passes, 0x338 is off the stride and 0x340 is past the
  // end.
  return h >= first && (h - first) % stride == 0 && h + stride <= TableLength(s);
}

ObjRef RingStep(ObjRef m, uint32_t& steps) {
  const ObjRef next = ENext(EntryOf(m));
  // The step limit also ends a walk that enters a loop not containing its start.
  if (++steps > kShortRing && steps > HandlesOfOpenStores()) RefuseBrokenRing();
  if (!HandleInTable(next)) RefuseBrokenRing();
  return next;
}

std::vector<ObjRef> RingOf(ObjRef r) {
  std::vector<ObjRef> ring{r};
  if (EState(EntryOf(r)) & kStateFree) return ring;
  uint32_t steps = 0;
  for (ObjRef m = RingStep(r, steps); m != r; m = RingStep(m, steps)) ring.push_back(m);
  return ring;
}

void RelinkRing(const std::vector<ObjRef>& ring) {
  for (size_t i = 0; i < ring.size(); ++i) SetNext(EntryOf(ring[i]), ring[(i + 1) % ring.size()]);
}

void PropagateRing(ObjRef r) {
  const uint8_t* src = EntryOf(r);
  const uint32_t where = EWhere(src);
  const uint32_t length = ELength(src);
  const StoreId home = EHome(src);
  uint32_t steps = 0;
  for (ObjRef m = RingStep(r, steps); m != r; m = RingStep(m, steps)) {
    uint8_t* e = EntryOf(m);
    SetWhere(e, where);
    SetLength(e, length);
    SetHome(e, home);
    // Runs after SetWhere because it reads the new block from this entry.
    if (HandleOf(m) == kRootHandle && !IsLogStore(StoreIdOf(m))) NoteTableBlock(StoreIdOf(m));
  }
}

ObjRef RingPredecessor(ObjRef r) {
  ObjRef m = r;
  uint32_t steps = 0;
  for (;;) {
    const ObjRef next = RingStep(m, steps);
    if (next == r) return m;
    m = next;
  }
}

void UnlinkFromRing(ObjRef r) {
  uint8_t* e = EntryOf(r);
  if (ENext(e) == r) return;
  ObjRef pred = RingPredecessor(r);
  SetNext(EntryOf(pred), ENext(EntryOf(r)));
  SetNext(EntryOf(r), r);
}

void LinkIntoRing(ObjRef r, ObjRef after) {
  uint8_t* a = EntryOf(after);
  // Overwrites r's link, so r must already be a ring of its own.
  SetNext(EntryOf(r), ENext(a));
  SetNext(EntryOf(after), r);
}

void NoteTableBlock(StoreId s) {
  const uint32_t where = EWhere(TableOfStore(s) + kRootHandle.value());
  if (IsResident(where)) Eng().tables[s.value()] = where;
}

void EnsureFreeHandle(StoreId s) {
  if (Load32(OpenTableOf(s) + tbl::kFreeHead) == 0) GrowTable(s);
}

ObjRef TakeFreeHandle(StoreId s) {
  EnsureFreeHandle(s);
  // Fetched after EnsureFreeHandle, which may move the table.
  uint8_t* table = OpenTableOf(s);
  const ObjRef r = LoadRef(table + tbl::kFreeHead);
  uint8_t* e = EntryOf(r);
  StoreRef(table + tbl::kFreeHead, ENext(e));
  SetState(e, EState(e) & ~kStateFree);
  SetNext(e, r);
  return r;
}

void PushFreeHandle(ObjRef r) {
  uint8_t* table = TableOf(r);
  uint8_t* e = EntryOf(r);
  SetState(e, EState(e) | kStateFree);
  SetNext(e, LoadRef(table + tbl::kFreeHead));
  StoreRef(table + tbl::kFreeHead, r);
}

}  // namespace dl
