// Resolving references: faulting bodies in, copy-on-write of shared bodies, the before-images of
// the undo log and the projected end that keeps the file pre-extended for the next save.
#include <algorithm>
#include <cstring>

#include "store/convert_glue.h"
#include "store/handles.h"
#include "store/store.h"
#include "store/undo_log.h"

namespace dl {

namespace {

// Flags a body may carry into memory: in use, and the class-object mark. Everything else is the
// engine's own (never-evict, writable, pinned, end block) and is never taken from a file.
uint8_t FlagsFromFile(uint8_t flags) {
  return kFlagInUse | (flags & kFlagClass);
}

void CheckBodyHeader(const uint8_t* obj, uint32_t length) {
  const uint32_t fixed = OFixed(obj);
  if (fixed < hdr::kBytes || fixed > length)
    throw StoreError("A stored object has an impossible layout.");
}

// True when the one other member of r's ring is a handle of r's undo log.
bool SharedOnlyWithItsLog(ObjRef r) {
  const ObjRef rest = ENext(EntryOf(r));
  return StoreIdOf(rest) == LogStoreOf(StoreIdOf(r)) && ENext(EntryOf(rest)) == r;
}

}  // namespace

void ObjWithdrawLive(ObjRef r) {
  if (Eng().withdraw_live) Eng().withdraw_live(r);
}

uint8_t* FaultIn(ObjRef r) {
  const uint8_t* e = EntryOf(r);
  const uint32_t where = EWhere(e);
  const uint32_t length = ELength(e);
  const StoreId home = EHome(e);
  if (!InFile(where) || length < hdr::kBytes)
    throw StoreError("Faulting in a body that is not in a file.");
  if (!TableOfStore(home)) throw StoreError("A body's home store is not open.");

  const uint32_t block = ObjAlloc(length);
  uint8_t* obj = HeapAt(block);
  try {
    obj[hdr::kFlags] = kFlagInUse;
    ReadLogical(home, obj + 5, length - 5, (where - 1) + 5);
    obj[hdr::kFlags] = FlagsFromFile(obj[hdr::kFlags]);
    ConvertBodyFromFile(home, obj, length);
    CheckBodyHeader(obj, length);
  } catch (...) {
    obj[hdr::kFlags] = kFlagInUse;
    Eng().heap->Free(block);
    Eng().heap->UnpinLast();
    throw;
  }
  StoreRef(obj + hdr::kSelf, r);
  Store32(obj + hdr::kLink, where);
  uint8_t* entry = EntryOf(r);
  SetWhere(entry, block);
  PropagateRing(r);
  StampFresh(obj);
  Eng().heap->UnpinLast();
  return obj;
}

uint8_t* ObjResolve(ObjRef r) {
  const uint32_t where = EWhere(EntryOf(r));
  if (InFile(where)) return FaultIn(r);
  if (where == 0) throw StoreError("Resolving an object that has no body.");
  uint8_t* obj = HeapAt(where);
  StampObject(obj);
  return obj;
}

uint8_t* ObjResolveForWrite(ObjRef r) {
  ++Eng().changes[StoreIdOf(r).value()];
  {
    const uint32_t where = EWhere(EntryOf(r));
    if (IsResident(where)) {
      uint8_t* obj = HeapAt(where);
      if (OFlags(obj) & kFlagWritable) {
        StampObject(obj);
        return obj;
      }
    }
  }
  if (!(EState(EntryOf(r)) & kStateRecorded)) RecordBeforeImage(r);

  const StoreId s = StoreIdOf(r);
  if (ENext(EntryOf(r)) == r) {
    uint8_t* obj = InFile(EWhere(EntryOf(r))) ? FaultIn(r) : HeapAt(EWhere(EntryOf(r)));
    if (OLink(obj) != 0) {
      Store32(obj + hdr::kLink, 0);
      CountProjected(s, RoundUp4(ELength(EntryOf(r))));
      obj = HeapAt(EWhere(EntryOf(r)));
    }
    obj[hdr::kFlags] |= kFlagWritable;
    StampObject(obj);
    return obj;
  }

  // Shared body: ref gets a private copy and leaves the ring.
  const uint32_t length = ELength(EntryOf(r));
  uint32_t copy;
  bool loaded = false;
  if (InFile(EWhere(EntryOf(r)))) {
    FaultIn(r);
    copy = EWhere(EntryOf(r));
    loaded = true;
  } else if (OLink(HeapAt(EWhere(EntryOf(r)))) != 0 && SharedOnlyWithItsLog(r)) {
    // A clean body whose only other holder is r's before-image: the before-image keeps the file
    // copy and r takes the resident block, as an eviction followed by a fault would leave them,
    // so changing a large object never needs room for two copies of it.
    copy = EWhere(EntryOf(r));
    loaded = true;
  } else {
    ObjectHeap::Pin keep(*Eng().heap, EWhere(EntryOf(r)));
    copy = ObjAlloc(length);
  }
  const uint32_t shared = EWhere(EntryOf(r));
  // A changed body of this store was counted into the projected end when it changed; the copy
  // takes its place (the before-image that keeps it is never written), so it is not counted twice.
  const bool counted = !loaded && EHome(EntryOf(r)) == s && OLink(HeapAt(shared)) == 0;
  const uint8_t state = EState(EntryOf(r));
  const ObjRef rest = ENext(EntryOf(r));
  UnlinkFromRing(r);
  uint8_t* body = HeapAt(copy);
  if (loaded) {
    uint8_t* other = EntryOf(rest);
    SetWhere(other, OLink(body));
    PropagateRing(rest);
  } else {
    uint8_t* old = HeapAt(shared);
    std::memcpy(body + 5, old + 5, length - 5);
    StoreRef(old + hdr::kSelf, rest);  // the shared body now belongs to the ring it stays in
    Eng().heap->UnpinLast();
    // A table's own entry lives in the table: from here on its entries are the copy's.
    if (HandleOf(r) == kRootHandle && !IsLogStore(s)) Eng().tables[s.value()] = copy;
  }
  uint8_t* entry = EntryOf(r);
  SetWhere(entry, copy);
  SetLength(entry, length);
  SetHome(entry, s);
  SetState(entry, state);
  StoreRef(body + hdr::kSelf, r);
  Store32(body + hdr::kLink, 0);
  body[hdr::kFlags] |= kFlagWritable;
  if (!counted) CountProjected(s, RoundUp4(length));
  body = HeapAt(EWhere(EntryOf(r)));
  StampObject(body);
  return body;
}

void MakeTableWritable(StoreId s) {
  ObjResolveForWrite(MakeRef(s, kRootHandle));
}

void CountProjected(StoreId s, int64_t delta) {
  uint8_t* table = TableOfStore(s);
  if (!table || IsLogStore(s)) return;
  if (table[tbl::kStoreState] & kStoreClosing) return;
  const uint32_t projected = static_cast<uint32_t>(Load32(table + tbl::kProjectedEnd) + delta);
  Store32(table + tbl::kProjectedEnd, projected);
  const uint32_t reserve = Eng().file_reserve;
  File* file = FileAt(Load32(table + tbl::kStoreFile));
  if (reserve == 0 || !file || !file->Writable()) return;  // a read-only store never saves
  const uint64_t eof = Load32(table + tbl::kEndOfFile);
  const uint64_t want = uint64_t{std::max(projected, Load32(table + tbl::kEndOfData))} + reserve;
  uint32_t slack = Load16(table + tbl::kSlack);
  uint32_t granule = Load16(table + tbl::kGranule);
  if (granule == 0) granule = 2048;
  if (want <= eof && eof - want <= slack) return;
  const uint32_t base = Load32(table + tbl::kBase);
  if (want < base) return;
  const uint64_t length = (want - base + granule - 1) / granule * granule;
  file->SetLength(length);
  Store32(TableOfStore(s) + tbl::kEndOfFile, static_cast<uint32_t>(length + base));
}

}  // namespace dl
