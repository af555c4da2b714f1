// Undo steps: a checkpoint ends the current step, dropping its before-images, and begins a new one.
#include "store/undo.h"
#include "store/commit.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dl {

namespace {

// Drops log handle n: its before-image body goes with it unless another handle still shares it.
void DropLogHandle(ObjRef n) {
  uint8_t* e = EntryOf(n);
  const uint32_t where = EWhere(e);
  if (ENext(e) == n) {
    if (IsResident(where)) Eng().heap->Free(where);
  } else {
    const ObjRef next = ENext(e);
    if (IsResident(where) && LoadRef(HeapAt(where) + hdr::kSelf) == n)
      StoreRef(HeapAt(where) + hdr::kSelf, next);
    UnlinkFromRing(n);
  }
}

void ClearWritable(ObjRef r) {
  const uint32_t where = EWhere(EntryOf(r));
  if (IsResident(where)) HeapAt(where)[hdr::kFlags] &= ~kFlagWritable;
}

// Exchanges the entries of a and b: each takes the other's place in its ring, and a resident
// body's self follows its handle.
void SwapEntries(ObjRef a, ObjRef b) {
  std::vector<ObjRef> ring_a = RingOf(a);
  const bool same = std::find(ring_a.begin(), ring_a.end(), b) != ring_a.end();
  std::vector<ObjRef> ring_b = same ? std::vector<ObjRef>{} : RingOf(b);
  auto exchange = [&](std::vector<ObjRef>& ring) {
    for (ObjRef& m : ring) m = m == a ? b : (m == b ? a : m);
  };
  exchange(ring_a);
  exchange(ring_b);
  uint8_t tmp[kEntrySize];
  std::memcpy(tmp, EntryOf(a), kEntrySize);
  std::memcpy(EntryOf(a), EntryOf(b), kEntrySize);
  std::memcpy(EntryOf(b), tmp, kEntrySize);
  RelinkRing(ring_a);
  if (!ring_b.empty()) RelinkRing(ring_b);
  for (ObjRef m : {a, b}) {
    const uint32_t where = EWhere(EntryOf(m));
    if (!IsResident(where) || (EState(EntryOf(m)) & kStateFree)) continue;
    const ObjRef self = LoadRef(HeapAt(where) + hdr::kSelf);
    if (self == a || self == b) StoreRef(HeapAt(where) + hdr::kSelf, m);
  }
}

void RebuildFreeList(StoreId s) {
  const uint32_t length = TableLength(s);
  ObjRef head = ObjRef{};
  for (uint32_t h = length - kEntrySize; h > kRootHandle.value(); h -= kEntrySize) {
    uint8_t* e = TableOfStore(s) + h;
    if (!(EState(e) & kStateFree)) continue;
    const uint8_t keep = EState(e) & (kStateFree | kStateRecorded);
    std::memset(e, 0, kEntrySize);
    SetState(e, keep);
    SetNext(e, head);
    head = MakeRef(s, Handle{h});
  }
  SetTField32(s, tbl::kFreeHead, head.value());
}

// Points the file's header at `target` (a table version of this store), taking its triples. The
// caller flushes.
void PointHeaderAt(StoreId s, TableTriple target) {
  uint8_t* t = TableOfStore(s);
  const uint32_t base = Load32(t + tbl::kBase);
  if (target.position < base && Load32(t + tbl::kTemplateFile) != kNoFile) {
    uint8_t raw[fh::kSize];
    ReadLogical(s, raw, sizeof raw, 0);
    target.position = DecodeHeader(raw).table_position;
  }
  uint8_t fixed[0x30];
  ReadLogical(s, fixed, sizeof fixed, target.position + tbl::kCommitted);
  if (t[tbl::kByteOrder])
    for (uint32_t i = 0; i < sizeof fixed; i += 4) Store32(fixed + i, Swap32(Load32(fixed + i)));
  t = TableOfStore(s);
  if (!t) throw StoreError("The store closed while its header was being pointed back.");
  std::memcpy(t + tbl::kCommitted, fixed, 0x2C);  // committed, previous and next triples
  // The header names the target itself, whatever its stored words say: a damaged file's table may
  // name another version there, or none.
  Store32(t + tbl::kCommitted, target.position);
  Store32(t + tbl::kCommitted + 4, target.base);
  Store32(t + tbl::kCommitted + 8, target.length);
  WriteCommittedHeader(s);
}

void ExchangeWords(uint8_t* t, uint32_t a, uint32_t b) {
  const uint32_t v = Load32(t + a);
  Store32(t + a, Load32(t + b));
  Store32(t + b, v);
}

// The save of an undone or redone step: the header names the table version before or after it.
void UndoSave(StoreId s, bool undoing) {
  uint8_t* t = TableOfStore(s);
  uint8_t* stats = t + tbl::kStatistics;
  const uint32_t length = TableLength(s);
  TableTriple target;
  if (undoing) {
    std::memmove(stats, stats + 4, 36);
    Store32(stats + 36, 0);
    if (OLink(t) != 0) {
      Store32(t + hdr::kLink, 0);
      Store32(t + tbl::kEndOfData, Load32(t + tbl::kEndOfData) - length);
      t[tbl::kStoreState] |= kStoreEndMovedBack;
    }
    target = {Load32(t + tbl::kPreviousTable), Load32(t + tbl::kPreviousTable + 4),
              Load32(t + tbl::kPreviousTable + 8)};
  } else {
    std::memmove(stats + 4, stats, 36);
    Store32(stats, 0);
    if (t[tbl::kStoreState] & kStoreEndMovedBack) {
      Store32(t + hdr::kLink, Load32(t + tbl::kEndOfData) + 1);
      Store32(t + tbl::kEndOfData, Load32(t + tbl::kEndOfData) + length);
      t[tbl::kStoreState] &= ~kStoreEndMovedBack;
    }
    // The version this step's save wrote, as the save kept it; the next triple read from the
    // older table (written there by another writer, or damaged) only when there is none.
    target = Eng().pending_next[s.value()];
    if (target.length == 0)
      target = {Load32(t + tbl::kNextTable), Load32(t + tbl::kNextTable + 4),
                Load32(t + tbl::kNextTable + 8)};
  }
  PointHeaderAt(s, target);
  t = TableOfStore(s);
  t[hdr::kFlags] &= ~kFlagWritable;
  ExchangeWords(t, tbl::kWasted, tbl::kWastedPrevious);
  ExchangeWords(t, tbl::kReclaimable, tbl::kReclaimableAtCheckpoint);
}

// Exchanges every entry the log saved with the store's current one; a second call exchanges them
// back (that is the redo). Each pair's rings are read whole before either entry changes.
void ExchangeLoggedEntries(StoreId s) {
  const StoreId log = LogStoreOf(s);
  ++Eng().changes[s.value()];
  if (uint8_t* lt = TableOfStore(log)) {
    const uint32_t length = OLength(lt);
    for (uint32_t h = kLogRootHandle.value() + kLogEntrySize; h + kLogEntrySize <= length;
         h += kLogEntrySize) {
      const ObjRef n = MakeRef(log, Handle{h});
      if (EState(EntryOf(n)) & kStateFree && EWhere(EntryOf(n)) == 0 &&
          Load32(EntryOf(n) + ent::kSavedRef) == 0)
        continue;  // never used
      const ObjRef r = LoadRef(EntryOf(n) + ent::kSavedRef);
      if (!HandleInTable(r)) continue;
      if (EState(EntryOf(r)) & kStateLive) ObjWithdrawLive(r);
      if (EWhere(EntryOf(n)) == 0) SetState(EntryOf(n), EState(EntryOf(n)) | kStateFree);
      ClearWritable(r);
      SwapEntries(n, r);
      SetState(EntryOf(n), EState(EntryOf(n)) & ~kStateRecorded);
      SetState(EntryOf(r), EState(EntryOf(r)) | kStateRecorded);
      ClearWritable(r);
      uint8_t* le = EntryOf(n);
      if (EState(le) & kStateFree) {
        SetWhere(le, 0);
        SetLength(le, 0);
        SetNext(le, n);
        SetState(le, EState(le) & ~kStateFree);
      }
    }
  }
  RebuildFreeList(s);
}

}  // namespace

void StoreUndo(ObjRef ref) {
  const StoreId s = DataStoreOf(StoreIdOf(ref));
  if ((TField8(s, tbl::kStoreState) & kStoreSavedInStep) && Eng().flush_failed[s.value()])
    throw StoreError(ErrorKind::kIo,
                     "The document's file failed to flush; its saved step cannot be undone.");
  ExchangeLoggedEntries(s);
  uint8_t* t = OpenTableOf(s);
  t[tbl::kStoreState] ^= kStoreUndone;
  if (!(t[tbl::kStoreState] & kStoreSavedInStep)) return;

  // The step holds a save: the header names the table version before it (undo) or after it
  // (redo). Until that write is made the step is put back as it was, entries included.
  const TableRollback rollback(s);
  File* file = FileAt(TField32(s, tbl::kStoreFile));
  try {
    UndoSave(s, (t[tbl::kStoreState] & kStoreUndone) != 0);
  } catch (...) {
    rollback.Restore();
    OpenTableOf(s)[tbl::kStoreState] ^= kStoreUndone;
    ExchangeLoggedEntries(s);
    throw;
  }
  try {
    file->Flush();
  } catch (const FileError&) {
    Eng().flush_failed[s.value()] =
        true;  // the header may name either version: nothing may build on it
    throw;
  }
}

void StoreCheckpoint(ObjRef ref, UndoLabel label) {
  const StoreId s = DataStoreOf(StoreIdOf(ref));
  const StoreId log = LogStoreOf(s);
  OpenTableOf(s);
  if (uint8_t* lt = TableOfStore(log)) {
    const uint32_t length = OLength(lt);
    for (uint32_t h = length - kLogEntrySize; h >= kLogRootHandle.value(); h -= kLogEntrySize) {
      const ObjRef n = MakeRef(log, Handle{h});
      uint8_t* le = EntryOf(n);
      if (!(EState(le) & kStateFree)) {
        const ObjRef saved = LoadRef(le + ent::kSavedRef);
        if (HandleInTable(saved)) {
          uint8_t* de = EntryOf(saved);
          SetState(de, EState(de) & ~kStateRecorded);
          if (!(EState(de) & kStateFree) && IsResident(EWhere(de)))
            HeapAt(EWhere(de))[hdr::kFlags] &= ~kFlagWritable;
        }
        DropLogHandle(n);
      }
      if (h == kLogRootHandle.value()) break;
    }
    Eng().heap->Free(Eng().tables[log.value()]);
    Eng().tables[log.value()] = 0;
  }
  uint8_t* t = TableOfStore(s);
  t[tbl::kStoreState] &= ~(kStoreUndone | kStoreSavedInStep | kStoreEndMovedBack);
  Store32(t + tbl::kLastTableLength, 0);
  MakeTableWritable(s);
  t = TableOfStore(s);
  Store32(t + tbl::kUndoLabel, label.value());
  Store32(t + tbl::kReclaimableAtCheckpoint, Load32(t + tbl::kReclaimable));
}

uint32_t StoreChangeCount(StoreId store) {
  if (store.value() >= kStoreCount)
    throw StoreError(ErrorKind::kRefused, "There is no store with that id.");
  return Eng().changes[store.value()];
}

}  // namespace dl
