// Creating, resizing and deleting stored objects. New objects are lazy copies of a prototype
// (ObjClone); a resize keeps the object's handle and moves its body when the block cannot grow.
#include <algorithm>
#include <cstring>
#include <vector>

#include "store/convert_glue.h"
#include "store/handles.h"
#include "store/store.h"
#include "store/undo_log.h"

namespace dl {

namespace {

// A store and its undo log count as one pair, because both sides are reduced to the data store
// before comparing.
bool SamePair(ObjRef a, StoreId s) {
  return DataStoreOf(StoreIdOf(a)) == DataStoreOf(s);
}

// True when some member of r's ring other than r lies in store pair s.
bool RingHasOtherInPair(ObjRef r, StoreId s) {
  uint32_t steps = 0;
  for (ObjRef m = RingStep(r, steps); m != r; m = RingStep(m, steps))
    if (SamePair(m, s)) return true;
  return false;
}

// Moves a non-resident body into the file of `to`'s store at its end of data.
void CopyBodyToStore(ObjRef from, ObjRef to) {
  const uint8_t* e = EntryOf(from);
  const uint32_t length = ELength(e);
  const uint32_t size = RoundUp4(length);
  // The buffer is zero-filled to the rounded size, so padding is written as zeros: a 21-byte body
  // takes 24 bytes, and at end 4000 it gets where 4001 and moves the end of data to 4024.
  std::vector<uint8_t> body(size, 0);
  ReadLogical(EHome(e), body.data(), length, EWhere(e) - 1);
  const StoreId s = StoreIdOf(to);
  const uint32_t end = AppendPosition(s);
  WriteLogical(s, body.data(), size, end);
  SetTField32(s, tbl::kEndOfData, end + size);
  uint8_t* te = EntryOf(to);
  SetWhere(te, end + 1);
  SetHome(te, s);
  PropagateRing(to);
}

}  // namespace

uint32_t ObjLength(ObjRef r) {
  return ELength(EntryOf(r));
}

void ObjSetLength(ObjRef r, uint32_t n, uint32_t capacity) {
  // This must come first: it gives r a resident body that no other handle shares, so the resize
  // below cannot alter another ring member's object.
  ObjResolveForWrite(r);
  const uint32_t c = std::max(n, capacity);
  if (c < hdr::kBytes) throw StoreError("An object cannot be shorter than its header.");
  const uint32_t old_len = ELength(EntryOf(r));
  const uint32_t block = EWhere(EntryOf(r));
  ObjectHeap& heap = *Eng().heap;
  if (!heap.ResizeInPlace(block, c)) {
    uint32_t moved;
    {
      // The pin keeps compaction from moving the old block while the new one is allocated; its
      // offset is used again for the copy and the free.
      ObjectHeap::Pin keep(heap, block);
      moved = ObjAlloc(c);
    }
    // Bytes 0 to 4, the block's size and pad, belong to the new block and must not be overwritten.
    std::memcpy(HeapAt(moved) + 5, HeapAt(block) + 5, std::min(old_len, c) - 5);
    heap.Free(block);
    heap.UnpinLast();
    SetWhere(EntryOf(r), moved);
    PropagateRing(r);
    if (HandleOf(r) == kRootHandle && !IsLogStore(StoreIdOf(r))) NoteTableBlock(StoreIdOf(r));
  }
  uint8_t* obj = HeapAt(EWhere(EntryOf(r)));
  if (c > old_len) std::memset(obj + old_len, 0, c - old_len);
  SetLength(EntryOf(r), c);
  PropagateRing(r);
  // The difference is signed and taken between rounded sizes: growing from 30 to 41 bytes counts
  // 44 - 32 = 12, and shrinking counts a negative amount.
  CountProjected(StoreIdOf(r), static_cast<int64_t>(RoundUp4(c)) - RoundUp4(old_len));
}

void ObjGrow(ObjRef r, int64_t delta) {
  // The sum is formed in 64 bits so that a negative or oversized result is caught before it is
  // narrowed.
  const int64_t n = int64_t{ObjLength(r)} + delta;
  if (n < hdr::kBytes || n >= int64_t{1} << 32) throw StoreError("Object length out of range.");
  ObjSetLength(r, static_cast<uint32_t>(n), 0);
}

void ObjInsertBytes(ObjRef r, uint32_t at, const void* source, uint32_t count) {
  const uint32_t old_len = ObjLength(r);
  if (at < hdr::kBytes || at > old_len) throw StoreError("Insert position outside the object.");
  // The source may lie inside a heap block that the resize moves or overwrites, so its bytes are
  // saved first.
  std::vector<uint8_t> copy;
  if (source)
    copy.assign(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + count);
  ObjSetLength(r, old_len + count, 0);
  uint8_t* obj = ObjResolveForWrite(r);
  std::memmove(obj + at + count, obj + at, old_len - at);
  if (source) std::memcpy(obj + at, copy.data(), count);
}

void ObjRemoveBytes(ObjRef r, uint32_t at, uint32_t count) {
  const uint32_t old_len = ObjLength(r);
  if (at < hdr::kBytes || at > old_len || count > old_len - at)
    throw StoreError("Remove range outside the object.");
  uint8_t* obj = ObjResolveForWrite(r);
  // The tail closes the gap before the shrink cuts off the end: removing 8 bytes at 20 from a
  // 40-byte object moves bytes 28..39 to 20..31, then sets length 32.
  std::memmove(obj + at, obj + at + count, old_len - at - count);
  ObjSetLength(r, old_len - count, 0);
}

ObjRef ObjClone(ObjRef src, ObjRef where) {
  // src often comes from a file: a free handle's next is the free list, not a ring to join, and
  // an empty one has no body to share (the two would form a ring of empty entries).
  if (!HandleInTable(src) || (EState(EntryOf(src)) & kStateFree) || EWhere(EntryOf(src)) == 0)
    throw StoreError("Cloning a reference that names no object.");
  const StoreId s = DataStoreOf(StoreIdOf(where));
  MakeTableWritable(s);
  const bool logged = !(TField8(s, tbl::kStoreState) & kStoreNoUndoLog);
  if (logged) EnsureFreeHandle(LogStoreOf(s));
  EnsureFreeHandle(s);
  // The body adds to the projected end only if no handle of this pair holds it yet. This has to be
  // tested before h joins the ring, where it would be found as such a holder.
  if (!SamePair(src, s) && !RingHasOtherInPair(src, s))
    CountProjected(s, RoundUp4(ELength(EntryOf(src))));

  const ObjRef h = TakeFreeHandle(s);
  if (logged) {
    // The log entry for a new handle is an empty before-image, a ring of its own that names h.
    // Marking h recorded stops a later write or delete from recording another one.
    const ObjRef n = TakeFreeHandle(LogStoreOf(s));
    uint8_t* saved = EntryOf(n);
    std::memset(saved, 0, kLogEntrySize);
    SetNext(saved, n);
    StoreRef(saved + ent::kSavedRef, h);
    SetState(EntryOf(h), EState(EntryOf(h)) | kStateRecorded);
  }
  const uint8_t* se = EntryOf(src);
  uint8_t* he = EntryOf(h);
  // This also copies src's next, so pointing src at h afterwards completes the splice: src -> A
  // becomes src -> h -> A, and a lone src forms a ring of two.
  std::memcpy(he, se, ent::kState);
  SetState(he, (EState(he) & ~kStateLive) | (EState(se) & kStateLive));
  SetNext(EntryOf(src), h);
  const uint32_t w = EWhere(se);
  // With the flag cleared, the next write through any ring member leaves the fast path in
  // ObjResolveForWrite and makes a private copy.
  if (IsResident(w)) HeapAt(w)[hdr::kFlags] &= ~kFlagWritable;
  return h;
}

// Takes back the rewrite mark, since a rewrite drops marked handles above the predefined ones. An
// unmarked handle returns early and leaves the table untouched.
void ObjInUseAgain(ObjRef r) {
  if (!(EState(EntryOf(r)) & kStateRewriteMark)) return;
  MakeTableWritable(StoreIdOf(r));
  uint8_t* e = EntryOf(r);  // the table may have moved
  SetState(e, EState(e) & static_cast<uint8_t>(~kStateRewriteMark));
}

void ObjDelete(ObjRef r) {
  if (EState(EntryOf(r)) & kStateLive) ObjWithdrawLive(r);
  const StoreId s = StoreIdOf(r);
  if (!(EState(EntryOf(r)) & kStateRecorded)) RecordBeforeImage(r);
  MakeTableWritable(s);

  // Ring membership is examined only after the before-image is recorded, since that image can
  // share r's body and must then keep it alive.
  const bool alone = ENext(EntryOf(r)) == r;
  const bool pair_shares = RingHasOtherInPair(r, s);
  uint32_t where = EWhere(EntryOf(r));
  const StoreId home = EHome(EntryOf(r));
  // The remaining holders all belong to other pairs, so the body is handed to the next holder's
  // store: a resident one changes home and loses its link to the old file position, one in a file
  // is copied across.
  if (!alone && !pair_shares && home == s) {
    const ObjRef next = ENext(EntryOf(r));
    if (IsResident(where)) {
      SetHome(EntryOf(r), StoreIdOf(next));
      Store32(HeapAt(where) + hdr::kLink, 0);
      PropagateRing(r);
    } else if (InFile(where)) {
      CopyBodyToStore(r, next);
    }
    where = EWhere(EntryOf(r));
  }
  const uint32_t length = ELength(EntryOf(r));
  const bool changed = (IsResident(where) && OLink(HeapAt(where)) == 0) || home != s;
  if (alone && IsResident(where)) {
    Eng().heap->Free(where);
  } else if (IsResident(where)) {
    // The block outlives r, so its self reference must name a handle that stays in the ring.
    StoreRef(HeapAt(where) + hdr::kSelf, ENext(EntryOf(r)));
  }
  if (where != 0 && changed && !pair_shares)
    CountProjected(s, -static_cast<int64_t>(RoundUp4(length)));

  // Unlinking needs r's next, so it precedes the clearing of the entry.
  UnlinkFromRing(r);
  uint8_t* e = EntryOf(r);
  // The recorded mark survives so that reusing this handle does not record a second before-image
  // over the first.
  const uint8_t keep = EState(e) & kStateRecorded;
  std::memset(e, 0, kEntrySize);
  SetState(e, keep);
  PushFreeHandle(r);
}

}  // namespace dl
