#include "store/store_file.h"

#include <cstring>

#include "store/bytes.h"

namespace dl {

namespace {

uint32_t Word(const uint8_t* p, bool swap) {
  uint32_t v = Load32(p);
  return swap ? Swap32(v) : v;
}

void PutWord(uint8_t* p, uint32_t v, bool swap) {
  Store32(p, swap ? Swap32(v) : v);
}

}  // namespace

StoreHeader DecodeHeader(const uint8_t* raw) {
  StoreHeader h;
  std::memcpy(h.raw, raw, fh::kSize);
  std::memcpy(h.name, raw + fh::kName, sizeof h.name);
  h.other_order = raw[fh::kOtherOrder] != 0;
  const bool swap = h.other_order;
  h.format = Word(raw + fh::kFormat, swap);
  h.table_position = Word(raw + fh::kTablePosition, swap);
  h.base = Word(raw + fh::kBase, swap);
  h.table_length = Word(raw + fh::kTableLength, swap);
  h.reserved = Word(raw + fh::kReserved, swap);
  h.saved_id = Word(raw + fh::kSavedId, swap);
  h.revision = Word(raw + fh::kRevision, swap);
  const uint32_t mark = Word(raw + fh::kIdMark, swap);
  h.recorded_id = static_cast<uint8_t>(mark >> 24);
  h.derived = static_cast<uint8_t>(mark >> 16);
  h.layout = raw[fh::kLayout];
  return h;
}

void EncodeHeader(StoreHeader& h) {
  uint8_t* raw = h.raw;
  const bool swap = h.other_order;
  std::memcpy(raw + fh::kName, h.name, sizeof h.name);
  PutWord(raw + fh::kFormat, h.format, swap);
  PutWord(raw + fh::kTablePosition, h.table_position, swap);
  PutWord(raw + fh::kBase, h.base, swap);
  PutWord(raw + fh::kTableLength, h.table_length, swap);
  PutWord(raw + fh::kReserved, h.reserved, swap);
  PutWord(raw + fh::kSavedId, h.saved_id, swap);
  PutWord(raw + fh::kRevision, h.revision, swap);
  const uint32_t mark = (uint32_t{h.recorded_id} << 24) | (uint32_t{h.derived} << 16);
  PutWord(raw + fh::kIdMark, mark, swap);
  raw[fh::kLayout] = h.layout;
}

bool HeaderValid(const StoreHeader& h, bool preferences) {
  if (h.format != kFormatValue || h.revision > kRevisionCurrent) return false;
  if (preferences && h.layout != kLayoutValue) return false;
  return true;
}

void FileContext::Read(void* buffer, uint32_t count, uint32_t position) const {
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t pos = position;
  uint64_t left = count;
  if (pos < base && left > 0) {
    if (!template_file) throw FileError(FileCause::kEndOfFile, 14, "", "No template to read from.");
    const uint64_t n = std::min<uint64_t>(left, base - pos);
    template_file->Read(template_offset + pos, out, n);
    out += n;
    pos += n;
    left -= n;
  }
  if (left > 0) store_file->Read(pos - base, out, left);
}

uint64_t FileContext::LogicalEnd() const {
  return uint64_t{base} + store_file->Length();
}

std::string CheckTable(const uint8_t* table, uint32_t length, uint32_t store_id,
                       uint64_t logical_end, uint32_t base, bool has_template) {
  if (length < kRootHandle + kEntrySize || (length - kRootHandle) % kEntrySize != 0 ||
      length >= kMaxTableBytes)
    return "table length out of range";
  if (Load32(table + hdr::kClass) != kClassHandleTable ||
      Load16(table + hdr::kFixed) != kRootHandle || Load16(table + hdr::kElement) != kEntrySize)
    return "table object has the wrong class or sizes";
  const uint32_t count = (length - kRootHandle) / kEntrySize;
  auto valid_ref = [&](ObjRef r) {
    const uint32_t h = HandleOf(r);
    return StoreIdOf(r) == store_id && h >= kRootHandle && (h - kRootHandle) % kEntrySize == 0 &&
           h < length;
  };

  std::vector<uint32_t> indegree(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = table + kRootHandle + i * kEntrySize;
    const uint8_t state = e[ent::kState];
    if (state & kStateFree) continue;
    const uint32_t where = Load32(e + ent::kWhere);
    const uint32_t len = Load32(e + ent::kLength);
    const ObjRef next = Load32(e + ent::kNext);
    if (i == 0) {
      if (next != MakeRef(store_id, kRootHandle)) return "table entry shares its body";
      continue;  // the table's own entry is set from the header
    }
    if (where == 0) {
      if (len != 0) return "empty handle with a length";
      if (next != MakeRef(store_id, kRootHandle + i * kEntrySize) && next != 0)
        return "empty handle in a ring";
      continue;
    }
    if ((where & 1) == 0) return "entry holds a memory address";
    const uint64_t pos = where - 1;
    if (pos % 4 != 0) return "body position not aligned";
    if (len < hdr::kBytes || len >= kMaxTableBytes) return "body length out of range";
    if (pos < base) {
      if (!has_template || pos < fh::kSize || pos + len > base) return "body outside the template";
    } else if (pos - base < fh::kSize || pos + len > logical_end) {
      return "body outside the file";
    }
    if (e[ent::kHome] != store_id) return "body of another store";
    if (!valid_ref(next)) return "ring link out of range";
    const uint8_t* n = table + HandleOf(next);
    if ((n[ent::kState] & kStateFree) || Load32(n + ent::kWhere) != where ||
        Load32(n + ent::kLength) != len)
      return "ring members disagree";
    ++indegree[(HandleOf(next) - kRootHandle) / kEntrySize];
  }
  for (uint32_t i = 1; i < count; ++i) {
    const uint8_t* e = table + kRootHandle + i * kEntrySize;
    if ((e[ent::kState] & kStateFree) || Load32(e + ent::kWhere) == 0) continue;
    if (indegree[i] != 1) return "ring does not close";
  }

  ObjRef r = Load32(table + 0x18);
  for (uint32_t steps = 0; r != 0; ++steps) {
    if (steps > count || !valid_ref(r)) return "free list broken";
    const uint8_t* e = table + HandleOf(r);
    if (!(e[ent::kState] & kStateFree) || HandleOf(r) == kRootHandle) return "free list broken";
    r = Load32(e + ent::kNext);
  }
  return "";
}

bool ReadTableImage(const FileContext& ctx, const StoreHeader& h, std::vector<uint8_t>* table,
                    std::string* fault) {
  const uint64_t end = ctx.LogicalEnd();
  if (h.table_length < kRootHandle + kEntrySize || h.table_length >= kMaxTableBytes ||
      uint64_t{h.table_position} + h.table_length > end || h.table_position < fh::kSize) {
    *fault = "the table lies outside the file";
    return false;
  }
  if (h.table_position < h.base && !ctx.template_file) {
    *fault = "the table lies in the template";
    return false;
  }
  table->assign(h.table_length, 0);
  uint8_t* t = table->data();
  ctx.Read(t, h.table_length, h.table_position);
  if (h.other_order) {
    auto swap32 = [](uint8_t* p) { Store32(p, Swap32(Load32(p))); };
    auto swap16 = [](uint8_t* p) { Store16(p, Swap16(Load16(p))); };
    for (uint32_t off : {hdr::kSize, hdr::kSelf, hdr::kLink, hdr::kClass, tbl::kFreeHead})
      swap32(t + off);
    swap16(t + hdr::kStamp);
    swap16(t + hdr::kFixed);
    swap16(t + hdr::kElement);
    for (uint32_t e = kRootHandle; e + kEntrySize <= h.table_length; e += kEntrySize) {
      swap32(t + e + ent::kWhere);
      swap32(t + e + ent::kLength);
      swap32(t + e + ent::kNext);
      swap16(t + e + ent::kReserved);
    }
  }
  *fault = CheckTable(t, h.table_length, h.recorded_id, end, h.base, ctx.template_file != nullptr);
  return fault->empty();
}

}  // namespace dl
