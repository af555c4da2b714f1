// StoreSave: changed bodies and a new table appended at the end of data, then the header commit.
// The bodies and the table are made durable before the 20 header bytes are written, and the
// header after, so a power loss leaves the file naming either the old table or the new one.
#include "store/save.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "store/commit.h"
#include "store/convert_glue.h"
#include "store/file_form.h"
#include "store/handles.h"
#include "store/store.h"
#include "store/text_ops.h"

namespace dl {

namespace {

bool InPair(ObjRef m, StoreId s) {
  return DataStoreOf(StoreIdOf(m)) == s;
}

// The body of r in file form for store s, ready to be appended.
std::vector<uint8_t> FileForm(ObjRef r, StoreId s) {
  const uint8_t* e = EntryOf(r);
  const uint32_t length = ELength(e);
  const uint32_t size = RoundUp4(length);
  std::vector<uint8_t> body(size, 0);
  if (IsResident(EWhere(e))) {
    std::memcpy(body.data(), HeapAt(EWhere(e)), length);
  } else {
    ReadLogical(EHome(e), body.data(), length, EWhere(e) - 1);
    ConvertBodyFromFile(EHome(e), body.data(), length);
  }
  SetFileFormHeader(body.data(), length);
  ConvertBodyToFile(s, body.data(), length);
  return body;
}

// A body that store s shares with another store (or that lies in another store's file): this
// store's members get a copy of their own at the end of data and a ring of their own.
void TakeOwnCopy(StoreId s, ObjRef h) {
  const std::vector<ObjRef> ring = RingOf(h);
  std::vector<ObjRef> mine, others;
  for (ObjRef m : ring) (InPair(m, s) ? mine : others).push_back(m);
  const std::vector<uint8_t> body = FileForm(h, s);
  const uint32_t at = AppendPosition(s);
  WriteLogical(s, body.data(), static_cast<uint32_t>(body.size()), at);
  SetTField32(s, tbl::kEndOfData, at + static_cast<uint32_t>(body.size()));
  const uint32_t where = EWhere(EntryOf(h));
  if (!others.empty()) {
    RelinkRing(others);
    if (IsResident(where) && InPair(LoadRef(HeapAt(where) + hdr::kSelf), s))
      StoreRef(HeapAt(where) + hdr::kSelf, others.front());
  } else if (IsResident(where)) {
    Eng().heap->Free(where);
  }
  RelinkRing(mine);
  for (ObjRef m : mine) {
    uint8_t* e = EntryOf(m);
    SetWhere(e, at + 1);
    SetHome(e, s);
  }
}

struct Version {
  uint32_t position, base, length;
};
Version ReadVersion(const uint8_t* p) {
  return {Load32(p), Load32(p + 4), Load32(p + 8)};
}
void WriteVersion(uint8_t* p, Version v) {
  Store32(p, v.position);
  Store32(p + 4, v.base);
  Store32(p + 8, v.length);
}

// The end of the previous table version, moved onto the current base.
uint32_t PreviousTableEnd(StoreId s) {
  const uint8_t* t = TableOfStore(s);
  const Version prev = ReadVersion(t + tbl::kPreviousTable);
  const uint32_t base = Load32(t + tbl::kBase);
  const uint32_t end = prev.position + prev.length + (base - prev.base);
  return end == base ? base + fh::kSize : end;
}

void UpdateWasteFigures(StoreId s) {
  const uint32_t prev_end = PreviousTableEnd(s);
  const uint32_t base = TField32(s, tbl::kBase);
  const uint32_t end = TField32(s, tbl::kEndOfData);
  const uint32_t length = TableLength(s);
  uint64_t new_live = 0, old_live = 0;
  std::vector<bool> seen(length / kEntrySize, false);
  const uint8_t* table = TableOfStore(s);
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= length; h += kEntrySize) {
    const ObjRef r = MakeRef(s, Handle{h});
    const uint8_t* e = table + h;
    if (seen[h / kEntrySize] || (EState(e) & kStateFree) || EWhere(e) == 0) continue;
    // Each body counts once, unless every handle of the store that names it is marked.
    bool all_marked = EState(e) & kStateRewriteMark;
    uint32_t steps = 0;
    for (ObjRef m = RingStep(r, steps); m != r; m = RingStep(m, steps)) {
      if (StoreIdOf(m) != s) continue;
      seen[HandleOf(m).value() / kEntrySize] = true;
      if (!(EState(EntryOf(m)) & kStateRewriteMark)) all_marked = false;
    }
    if (all_marked) continue;
    const uint32_t where = EWhere(e);
    const uint32_t position =
        IsResident(where) ? (OLink(HeapAt(where)) ? OLink(HeapAt(where)) - 1 : end) : where - 1;
    const uint32_t size = RoundUp4(ELength(e));
    if (position >= prev_end) {
      new_live += size;
    } else if (position >= base + fh::kSize) {
      old_live += size;
    }
  }
  uint8_t* t = TableOfStore(s);
  const uint32_t wasted_before = Load32(t + tbl::kWasted);
  const int64_t added = int64_t{end} + length - prev_end - static_cast<int64_t>(new_live);
  Store32(t + tbl::kWastedPrevious, wasted_before);
  Store32(t + tbl::kWasted, static_cast<uint32_t>(wasted_before + added));
  for (uint32_t off = tbl::kStatistics + 36; off > tbl::kStatistics + 4; off -= 4)
    Store32(t + off, Load32(t + off - 4));
  const int64_t figure =
      int64_t{prev_end} - (base + fh::kSize) - static_cast<int64_t>(old_live) - wasted_before;
  Store32(t + tbl::kStatistics + 4, static_cast<uint32_t>(figure));
}

// The next member of r's ring that lies in store s itself (r when there is none).
ObjRef NextInStore(ObjRef r, StoreId s) {
  uint32_t steps = 0;
  for (ObjRef m = RingStep(r, steps); m != r; m = RingStep(m, steps))
    if (StoreIdOf(m) == s) return m;
  return r;
}

std::vector<uint8_t> TableFileForm(StoreId s, uint32_t position) {
  const uint8_t* t = TableOfStore(s);
  const uint32_t length = TableLength(s);
  const uint32_t size = RoundUp4(length);
  std::vector<uint8_t> form(t, t + length);
  form.resize(size, 0);
  uint8_t* f = form.data();
  f[hdr::kFlags] = kFlagInUse;
  SetFileFormHeader(f, length);
  for (uint32_t h = kRootHandle.value(); h + kEntrySize <= length; h += kEntrySize) {
    uint8_t* e = f + h;
    SetState(e, EState(e) & ~kStateRecorded);
    // Free and empty entries are written as they stand: their link is no ring (an empty entry
    // read from a file may link 0).
    if ((EState(e) & kStateFree) || (h != kRootHandle.value() && EWhere(e) == 0)) continue;
    const ObjRef r = MakeRef(s, Handle{h});
    if (h == kRootHandle.value()) {
      SetWhere(e, position + 1);
      SetLength(e, length);
      SetNext(e, r);
      continue;
    }
    const uint32_t where = EWhere(e);
    if (IsResident(where)) SetWhere(e, OLink(HeapAt(where)));
    if (ENext(e) != r) SetNext(e, NextInStore(r, s));  // a ring of its own names itself
  }
  ConvertBodyToFile(s, f, length);
  return form;
}

}  // namespace

void StoreSave(ObjRef ref, const std::string& name) {
  const StoreId s = DataStoreOf(StoreIdOf(ref));
  OpenTableOf(s);
  if (Eng().flush_failed[s.value()])
    throw StoreError(ErrorKind::kIo,
                     "The document's file failed to flush; it cannot be saved any more.");
  File* file = FileAt(TField32(s, tbl::kStoreFile));
  if (!file) throw StoreError(ErrorKind::kIo, "The store has no file to save to.");
  MakeTableWritable(s);
  {
    uint8_t* t = TableOfStore(s);
    const std::string recorded = name.empty() ? BaseName(file->Path()) : name;
    WriteTableText(t + tbl::kFileNameText, kFileNameUnits, Utf8ToUtf16(recorded, kFileNameUnits),
                   TextCount::kUnits);
    WriteTableText(t + tbl::kSaveTimeText, kSaveTimeUnits,
                   Utf8ToUtf16(LocalDateTimeText(), kSaveTimeUnits), TextCount::kUnits);
    t[tbl::kSavedOnce] = 1;
  }

  // Flush objects: foreign bodies first get a copy of their own, then changed bodies are spilled.
  // Neither adds handles, so the table keeps its length (and its block) through the walk.
  const uint8_t* table = TableOfStore(s);
  const uint32_t handles_end = TableLength(s);
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= handles_end;
       h += kEntrySize) {
    const ObjRef r = MakeRef(s, Handle{h});
    const uint8_t* e = table + h;
    if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
    bool foreign = EHome(e) != s;
    uint32_t steps = 0;
    for (ObjRef m = RingStep(r, steps); !foreign && m != r; m = RingStep(m, steps))
      foreign = !InPair(m, s);
    if (foreign) TakeOwnCopy(s, r);
    const uint32_t where = EWhere(e);
    if (IsResident(where) && OLink(HeapAt(where)) == 0) SpillObject(r);
  }

  const TableRollback rollback(s);
  const uint32_t end = AppendPosition(s);
  uint8_t* t = TableOfStore(s);
  const uint32_t base = Load32(t + tbl::kBase);
  const uint32_t length = TableLength(s);
  try {
    std::memcpy(t + tbl::kPreviousTable, t + tbl::kCommitted, 12);
    std::memset(t + tbl::kNextTable, 0, 12);
    WriteVersion(t + tbl::kCommitted, {end, base, length});
    Store32(t + tbl::kCommitted + 12, 0);
    Store32(t + tbl::kCommitted + 16, t[tbl::kAssignedId]);
    UpdateWasteFigures(s);

    {
      NoEvictGuard guard;
      const std::vector<uint8_t> form = TableFileForm(s, end);
      WriteLogical(s, form.data(), static_cast<uint32_t>(form.size()), end);
    }
    // The redo of this save finds its table here. It is not written into the previous table on
    // disk: a write inside committed bytes is one a torn sector could destroy them with.
    Eng().pending_next[s.value()] = {end, base, length};
    try {
      file->Flush();  // bodies and table durable before the commit
    } catch (const FileError&) {
      Eng().flush_failed[s.value()] =
          true;  // the spilled bodies may be gone: no later save may use them
      throw;
    }
    WriteCommittedHeader(s);
  } catch (...) {
    // A file error, or a broken ring met while the table was put together: nothing names the
    // new table, so the store stays as it was and refuses this save.
    rollback.Restore();
    throw;
  }

  // The header now names the new table: the bookkeeping follows it even when the flush fails.
  std::exception_ptr unflushed;
  try {
    file->Flush();
  } catch (const FileError&) {
    Eng().flush_failed[s.value()] = true;
    unflushed = std::current_exception();
  }
  t = TableOfStore(s);
  t[hdr::kFlags] &= ~kFlagWritable;
  Store32(t + hdr::kLink, end + 1);
  t[tbl::kStoreState] |= kStoreSavedInStep;
  Store32(t + tbl::kEndOfData, end + length);
  Store32(t + tbl::kLastTableLength, length);
  Store64(t + tbl::kWriteTime, static_cast<uint64_t>(file->LastWriteTime()));
  Eng().file_reserve = 4096;
  if (unflushed) std::rethrow_exception(unflushed);
}

void StoreWrite(ObjRef ref) {
  Eng().file_reserve = 0;
  StoreSave(ref);
}

void StoreNoteWaste(ObjRef ref) {
  const StoreId s = DataStoreOf(StoreIdOf(ref));
  const uint32_t size = RoundUp4(ELength(EntryOf(ref)));
  SetTField32(s, tbl::kReclaimable, TField32(s, tbl::kReclaimable) + size);
}

WasteFigures StoreWasteFigures(ObjRef ref) {
  const StoreId s = DataStoreOf(StoreIdOf(ref));
  const uint8_t* t = OpenTableOf(s);
  const Version committed = ReadVersion(t + tbl::kCommitted);
  uint32_t file_end = committed.position + committed.length;
  if (committed.position >= committed.base) file_end -= committed.base;
  const uint32_t generations = std::min<uint32_t>(t[tbl::kGenerations], 9);
  const int64_t live = int64_t{file_end} - Load32(t + tbl::kStatistics + 4 * generations) -
                       Load32(t + tbl::kReclaimable) - Load32(t + tbl::kWasted);
  return {file_end, live};
}

bool StoreAdvisesRewrite(ObjRef ref) {
  const WasteFigures w = StoreWasteFigures(ref);
  const int64_t waste = int64_t{w.file_end} - w.live_estimate;
  return waste > 10240 && waste > w.file_end / 4;
}

}  // namespace dl
