// Opening a store: header checks, store id assignment, reading and checking the handle table,
// the preferences rebase onto the template this program carries, and the file context.
#include <cerrno>
#include <cstring>
#include <vector>

#include "store/class_sizes.h"
#include "store/convert_glue.h"
#include "store/handles.h"
#include "store/rewrite.h"
#include "store/store.h"
#include "store/store_file.h"

namespace dl {

namespace {

FileContext ContextOf(StoreId s) {
  const uint8_t* t = TableOfStore(s);
  FileContext c;
  const uint32_t tf = Load32(t + tbl::kTemplateFile);
  c.template_file = tf == kNoFile ? nullptr : FileAt(tf);
  c.store_file = FileAt(Load32(t + tbl::kStoreFile));
  c.base = Load32(t + tbl::kBase);
  c.template_offset = Load32(t + tbl::kTemplateOffset);
  return c;
}

StoreHeader ReadHeader(File& f, uint32_t offset) {
  uint8_t raw[fh::kSize];
  f.Read(offset, raw, sizeof raw);
  return DecodeHeader(raw);
}

// Assigns the store id: the requested one, else the first free even slot from the recorded id.
StoreId AssignId(StoreId requested, uint32_t recorded) {
  if (requested != StoreId{}) return requested;
  const uint32_t start = recorded & ~1u;
  uint32_t id = start;
  do {
    if (!Eng().tables[id] && !Eng().tables[id + 1]) return StoreId{id};
    id = (id + 2) % kStoreCount;
  } while (id != start);
  throw FileError(FileCause::kTooManyOpenFiles, 0, "",
                  "The document could not be opened because there are too many open files.");
}

// Moves every body of a preferences table onto the template this program carries: bodies that lay
// in the old template take the current template's entry, bodies in the file move with the base.
void Rebase(uint8_t* table, uint32_t length, const StoreHeader& th, File& tfile, uint32_t toffset,
            uint32_t old_base) {
  if (th.table_length < kRootHandle.value() || th.table_length >= kMaxTableBytes ||
      (th.table_length - kRootHandle.value()) % kEntrySize != 0)
    throw StoreError("The program's template is damaged.");
  std::vector<uint8_t> tt(th.table_length);
  tfile.Read(uint64_t{toffset} + th.table_position, tt.data(), tt.size());
  const int64_t delta = int64_t{th.base} - old_base;
  std::vector<bool> done(length / kEntrySize, false);
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= length; h += kEntrySize) {
    uint8_t* e = table + h;
    if (done[h / kEntrySize] || (EState(e) & kStateFree) || !InFile(EWhere(e))) continue;
    uint32_t where = EWhere(e);
    uint32_t len = ELength(e);
    if (where - 1 < old_base) {
      if (h + kEntrySize <= tt.size()) {
        where = Load32(tt.data() + h + ent::kWhere);
        len = Load32(tt.data() + h + ent::kLength);
      }
    } else {
      where = static_cast<uint32_t>(where + delta);
    }
    // Apply once to every member of the ring (rings of a file link only this table's handles).
    uint32_t m = h;
    for (uint32_t steps = 0; steps <= length / kEntrySize; ++steps) {
      uint8_t* me = table + m;
      SetWhere(me, where);
      SetLength(me, len);
      done[m / kEntrySize] = true;
      m = HandleOf(ENext(me)).value();
      if (m == h) break;
    }
  }
}

}  // namespace

void ReadLogical(StoreId s, void* buffer, uint32_t count, uint32_t position) {
  ContextOf(s).Read(buffer, count, position);
}

void WriteLogical(StoreId s, const void* buffer, uint32_t count, uint32_t position) {
  const FileContext c = ContextOf(s);
  if (position < c.base) throw StoreError("Writing below the store's base.");
  if (!c.store_file) throw StoreError(ErrorKind::kIo, "The store has no file to write to.");
  c.store_file->Write(uint64_t{position} - c.base, buffer, count);
  uint8_t* t = TableOfStore(s);
  if (position + count > Load32(t + tbl::kEndOfFile))
    Store32(t + tbl::kEndOfFile, position + count);
}

ObjRef StoreOpen(std::unique_ptr<File>& file, std::unique_ptr<File>& templateFile,
                 uint32_t templateOffset, ObjRef rootRef) {
  const bool preferences = rootRef == MakeRef(kPreferencesStore, kRootHandle);
  const StoreId requested = StoreIdOf(rootRef);

  StoreHeader h;
  bool valid = false;
  if (file->Length() >= fh::kSize) {
    h = ReadHeader(*file, 0);
    valid = HeaderValid(h, preferences);
    if (valid && h.revision != kRevisionCurrent) {
      // An older revision is first rewritten in the current one (a layered preferences file is
      // rebuilt from the template alone), then its header is read again. A file opened read-only
      // is never written, so it cannot be upgraded.
      if (!file->Writable())
        throw FileError(FileCause::kAccessDenied, EACCES, file->Path(),
                        "cannot open '" + file->Path() +
                            "': it is read-only and of an older revision that must be rewritten");
      file = StoreRewrite(std::move(file), templateFile.get(), templateOffset, kRewriteUpgrade);
      h = ReadHeader(*file, 0);
      valid = HeaderValid(h, preferences) && h.revision == kRevisionCurrent;
    }
  }
  StoreHeader th;
  if (templateFile) {
    th = ReadHeader(*templateFile, templateOffset);
    if (th.format != kFormatValue || th.revision > kRevisionCurrent) return ObjRef{};
  }
  if (!valid) {
    if (!preferences || !templateFile) return ObjRef{};
    h = th;
    h.derived = 1;
    EncodeHeader(h);
    file->SetLength(0);
    file->Write(0, h.raw, fh::kSize);
    file->Flush();
  }

  uint32_t end = h.table_position + h.table_length;
  if (end == h.base) end += fh::kSize;

  FileContext ctx;
  ctx.template_file = templateFile.get();
  ctx.store_file = file.get();
  ctx.base = h.base;
  ctx.template_offset = templateOffset;
  const uint64_t logical_end = ctx.LogicalEnd();
  if (h.table_length < kRootHandle.value() + kEntrySize || h.table_length >= kMaxTableBytes ||
      uint64_t{h.table_position} + h.table_length > logical_end || h.table_position < fh::kSize ||
      (h.table_position < h.base &&
       (!templateFile || h.table_position + h.table_length > h.base)) ||
      (h.table_position >= h.base && h.table_position - h.base < fh::kSize))
    return ObjRef{};

  const StoreId id = AssignId(requested, h.recorded_id);
  const uint32_t block = AllocTableBlock(h.table_length);
  uint8_t* table = HeapAt(block);
  bool entered = false;
  TableFacts facts;
  auto drop = [&] {
    if (entered) Eng().tables[id.value()] = 0;
    Eng().heap->Free(block);
  };
  try {
    ctx.Read(table + 5, h.table_length - 5, h.table_position + 5);
    table[hdr::kFlags] = kFlagInUse | kFlagNeverEvict;  // the block's flags are the heap's
    // Until the table carries the context, convert through a temporary entry in the store array.
    Store32(table + tbl::kTemplateFile, kNoFile);
    Store32(table + tbl::kStoreFile, kNoFile);
    table[tbl::kAssignedId] = static_cast<uint8_t>(id.value());
    table[tbl::kRecordedId] = h.recorded_id;
    table[tbl::kRelocate] = id.value() != h.recorded_id;
    table[tbl::kByteOrder] = h.other_order ? 3 : 0;
    Eng().tables[id.value()] = block;
    Eng().flush_failed[id.value()] = false;
    Eng().pending_next[id.value()] = {};
    entered = true;
    if (id != kPreferencesStore) ConvertBodyFromFile(id, table, h.table_length);
    table = HeapAt(block);
    const std::string fault =
        CheckTable(table, h.table_length, id, logical_end, h.base, templateFile != nullptr, &facts);
    if (!fault.empty()) {
      drop();
      return ObjRef{};
    }
  } catch (...) {
    drop();
    throw;
  }

  StoreRef(table + hdr::kSelf, MakeRef(id, kRootHandle));
  Store32(table + hdr::kLink, h.table_position + 1);
  Store32(table + tbl::kLastTableLength, h.table_length);
  Store32(table + tbl::kReclaimableAtCheckpoint, 0);
  // Free entries carry no body, whatever the file says, and no entry brings the marks of an undo
  // step or of a walk from the file: a before-image marked as recorded that no log holds would let
  // a write skip its undo step (and the log that step opens).
  constexpr uint8_t kMemoryOnly = kStateRecorded | kStateWalkMarks;
  if (facts.free_with_body || (facts.all_states & kMemoryOnly)) {
    for (uint32_t e = kRootHandle.value() + kEntrySize; e < h.table_length; e += kEntrySize) {
      uint8_t* entry = table + e;
      SetState(entry, EState(entry) & ~kMemoryOnly);
      if (EState(entry) & kStateFree) {
        SetWhere(entry, 0);
        SetLength(entry, 0);
      }
    }
  }
  uint8_t* root = table + kRootHandle.value();
  SetWhere(root, block);
  SetLength(root, h.table_length);
  SetNext(root, MakeRef(id, kRootHandle));
  SetHome(root, id);
  SetState(root, 0);

  if (preferences && h.table_position >= h.base && templateFile) {
    try {
      Rebase(table, h.table_length, th, *templateFile, templateOffset, h.base);
    } catch (...) {
      drop();
      throw;
    }
    const int64_t delta = int64_t{th.base} - h.base;
    end = static_cast<uint32_t>(end + delta);
    h.table_position = static_cast<uint32_t>(h.table_position + delta);
    h.base = th.base;
    Store32(table + hdr::kLink, h.table_position + 1);
  }

  // The header is the truth about the committed version.
  Store32(table + tbl::kCommitted, h.table_position);
  Store32(table + tbl::kCommitted + 4, h.base);
  Store32(table + tbl::kCommitted + 8, h.table_length);
  Store32(table + tbl::kCommitted + 12, h.reserved);
  Store32(table + tbl::kCommitted + 16, h.saved_id);
  Store32(table + tbl::kBase, h.base);
  Store32(table + tbl::kTemplateOffset, templateOffset);
  Store32(table + tbl::kEndOfData, end);
  Store32(table + tbl::kProjectedEnd, end);
  Store32(table + tbl::kEndOfFile, static_cast<uint32_t>(file->Length() + h.base));
  table[tbl::kStoreState] &= ~kStoreSavedInStep;
  const FileTime t = file->LastWriteTime();
  Store64(table + tbl::kWriteTime, static_cast<uint64_t>(t));
  Store32(table + tbl::kUndoLabel, 0);
  Store32(table + tbl::kTemplateFile,
          templateFile ? RegisterFile(std::move(templateFile)) : kNoFile);
  Store32(table + tbl::kStoreFile, RegisterFile(std::move(file)));

  const ObjRef root_ref = MakeRef(id, kRootHandle);
  if (id == kPreferencesStore) {
    const ObjRef sizes = MakeRef(kPreferencesStore, kClassSizeTableHandle);
    if (HandleInTable(sizes) && InFile(EWhere(EntryOf(sizes))) &&
        EWhere(EntryOf(sizes)) - 1 < TField32(kPreferencesStore, tbl::kBase))
      ObjResolveForWrite(sizes);
  }
  if (facts.states & (kStateRefCleared | kStateSizesConverted)) ReportRewriteResults(id);
  return root_ref;
}

}  // namespace dl
