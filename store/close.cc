// StoreClose: withdraws live registrations, cuts the file back to the committed table, drops
// the store from memory, optionally rewrites it, and closes or deletes its files. A file error on
// the way does not stop the close; it is thrown once the store is closed.
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "store/handles.h"
#include "store/rewrite.h"
#include "store/save.h"
#include "store/store.h"

namespace dl {

namespace {

// Frees every resident body of data store s and its log (each shared body once) and both
// tables. A body also shared with a store that stays open is left to that store's members.
void DropPair(StoreId s) {
  std::set<uint32_t> blocks;
  std::vector<ObjRef> outside_rings;
  for (StoreId store : {s, LogStoreOf(s)}) {
    const uint8_t* t = TableOfStore(store);
    if (!t) continue;
    const uint32_t stride = EntryStride(store);
    const uint32_t first = FirstHandle(store) + (IsLogStore(store) ? 0 : stride);
    const uint32_t length = OLength(t);  // the walk only reads the table
    for (uint32_t h = first; h + stride <= length; h += stride) {
      const ObjRef r = MakeRef(store, Handle{h});
      const uint8_t* e = t + h;
      if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
      if (IsResident(EWhere(e))) blocks.insert(EWhere(e));
      uint32_t steps = 0;
      for (ObjRef m = RingStep(r, steps); m != r; m = RingStep(m, steps)) {
        if (DataStoreOf(StoreIdOf(m)) != s) {
          outside_rings.push_back(m);
          break;
        }
      }
    }
  }
  for (ObjRef keep : outside_rings) {
    std::vector<ObjRef> stay;
    for (ObjRef m : RingOf(keep))
      if (DataStoreOf(StoreIdOf(m)) != s) stay.push_back(m);
    RelinkRing(stay);
    const uint32_t where = EWhere(EntryOf(keep));
    if (IsResident(where)) {
      blocks.erase(where);
      StoreRef(HeapAt(where) + hdr::kSelf, keep);
    }
  }
  for (uint32_t b : blocks) Eng().heap->Free(b);
  for (StoreId store : {LogStoreOf(s), s}) {
    if (Eng().tables[store.value()]) Eng().heap->Free(Eng().tables[store.value()]);
    Eng().tables[store.value()] = 0;
  }
}

}  // namespace

void StoreClose(ObjRef ref, uint32_t flags, ClosedContext* out) {
  const StoreId s = DataStoreOf(StoreIdOf(ref));
  OpenTableOf(s);
  const uint32_t generations = (flags & kCloseRewrite) ? TField8(s, tbl::kGenerations) : 0;

  if (Eng().withdraw_store_live) Eng().withdraw_store_live(s);

  uint8_t* t = TableOfStore(s);
  const uint32_t store_file = Load32(t + tbl::kStoreFile);
  const uint32_t template_file = Load32(t + tbl::kTemplateFile);
  const uint32_t base = Load32(t + tbl::kBase);
  const uint32_t template_offset = Load32(t + tbl::kTemplateOffset);
  const uint8_t recorded = t[tbl::kRecordedId];
  const FileTime write_time = static_cast<FileTime>(Load64(t + tbl::kWriteTime));
  // The close always runs to its end; the first file error met on the way is thrown after it, so
  // the caller learns that the file keeps bytes past its committed state, was not compacted, or
  // was not deleted. A file opened read-only was never written: it is neither cut nor rewritten.
  std::exception_ptr failed;
  auto note = [&failed] {
    if (!failed) failed = std::current_exception();
  };
  File* file = FileAt(store_file);
  const bool writable = file && file->Writable();
  const std::string path = file ? file->Path() : std::string();
  if (writable) {
    try {
      StoreCutBack(s, *file);
    } catch (const FileError&) {
      note();
    }
  }
  t[tbl::kStoreState] |= kStoreClosing;

  if (s != kPreferencesStore) DropPair(s);
  if (generations > 0 && writable) {
    try {
      RewriteClosedStore(store_file, template_file, template_offset, generations);
    } catch (const Error&) {
      note();  // the store file is as it was, or gone with the failed replacement's file object
    }
  }

  file = FileAt(store_file);
  if ((flags & kCloseStoreFile) && file) {
    const bool remove = (flags & kCloseDelete) || file->Length() <= fh::kSize;
    if (file->Writable()) {
      try {
        file->SetLastWriteTime(write_time);
      } catch (const FileError&) {
        note();
      }
    }
    file->Close(true);
    ReleaseFile(store_file);
    if (remove) {
      try {
        DeleteFile(path);
      } catch (const FileError&) {
        note();
      }
    }
    if (s == kPreferencesStore && TableOfStore(kPreferencesStore))
      SetTField32(kPreferencesStore, tbl::kStoreFile, kNoFile);
  }
  if ((flags & kCloseTemplateFile) && template_file != kNoFile) {
    if (File* tf = FileAt(template_file)) tf->Close(true);
    ReleaseFile(template_file);
    if (s == kPreferencesStore && TableOfStore(kPreferencesStore))
      SetTField32(kPreferencesStore, tbl::kTemplateFile, kNoFile);
  }
  if (out) {
    out->path = path;
    out->base = base;
    out->recorded_id = recorded;
  }
  if (failed) std::rethrow_exception(failed);
}

void StoreCutBack(StoreId s, File& file) {
  if (!file.Writable()) return;  // a read-only store is never written
  const uint8_t* t = TableOfStore(s);
  const uint32_t committed_end = Load32(t + tbl::kCommitted) + Load32(t + tbl::kCommitted + 8);
  const uint32_t base = Load32(t + tbl::kBase);
  if (committed_end >= base) file.SetLength(committed_end - base);
}

}  // namespace dl
