#include "store/undo_log.h"

#include <cstring>

#include "store/bytes.h"
#include "store/handles.h"
#include "store/store.h"

namespace dl {

std::vector<uint8_t> EmptyUndoLogImage(StoreId log_id) {
  const uint32_t length = kLogRootHandle.value() + kLogEntrySize;
  std::vector<uint8_t> image(length, 0);
  uint8_t* p = image.data();
  Store32(p + hdr::kSize, length);
  p[hdr::kFlags] = kFlagInUse;
  StoreRef(p + hdr::kSelf, MakeRef(log_id, kLogRootHandle));
  Store32(p + hdr::kClass, kClassUndoLogTable);
  Store16(p + hdr::kFixed, kLogRootHandle.value());
  Store16(p + hdr::kElement, kLogEntrySize);
  StoreRef(p + tbl::kFreeHead, MakeRef(log_id, kLogRootHandle));
  p[kLogRootHandle.value() + ent::kState] = kStateFree;
  return image;
}

void OpenUndoLog(StoreId s) {
  const StoreId log = LogStoreOf(s);
  if (Eng().tables[log.value()]) return;
  const std::vector<uint8_t> image = EmptyUndoLogImage(log);
  const uint32_t block = AllocTableBlock(static_cast<uint32_t>(image.size()));
  uint8_t* p = HeapAt(block);
  std::memcpy(p + 5, image.data() + 5, image.size() - 5);
  p[hdr::kFlags] = kFlagInUse | kFlagNeverEvict;
  StampFresh(p);
  Eng().tables[log.value()] = block;
}

void RecordBeforeImage(ObjRef r) {
  const StoreId s = StoreIdOf(r);
  if (HandleOf(r) != kRootHandle) MakeTableWritable(s);
  if (TField8(s, tbl::kStoreState) & kStoreNoUndoLog) return;
  OpenUndoLog(s);
  const ObjRef n = TakeFreeHandle(LogStoreOf(s));
  uint8_t* saved = EntryOf(n);
  const uint8_t* entry = EntryOf(r);
  std::memcpy(saved, entry, kEntrySize);
  StoreRef(saved + ent::kSavedRef, r);
  uint8_t* e = EntryOf(r);
  SetState(e, EState(e) | kStateRecorded);
  if (HandleOf(r) == kRootHandle) {
    // The table's own before-image keeps no body: undo restores entries one by one and reads a
    // saved version's control fields from the file, so a copy of the whole table would only
    // double the table's room in the heap at every step.
    SetWhere(saved, 0);
    SetLength(saved, 0);
    SetNext(saved, n);
    return;
  }
  SetNext(e, n);
}

}  // namespace dl
