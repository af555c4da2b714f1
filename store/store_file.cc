/*
 * Turns the raw bytes of a store file into native values and decides whether its handle table can
 * be used. A decoded header supplies the positions, FileContext::Read fetches the bytes they name
 * from the template, the store file or both, and ReadTableImage brings the table into native byte
 * order before CheckTable walks it. That order matters, because the check reads native words only.
 * An unsound table comes back as a text saying what is wrong, while a read with no file behind it
 * throws.
 */
#include "store/store_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "store/bytes.h"
#include "store/engine.h"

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

// The order flag is a single byte, so it can be read before the byte order is known, and every
// word after it depends on it. The whole header is also kept in `raw`, so bytes without a field
// survive a later EncodeHeader.
StoreHeader DecodeHeader(const uint8_t* raw) {
  StoreHeader h;
  std::memcpy(h.raw, raw, fh::kSize);
  // All 64 bytes are copied as they stand, so a name that fills the field has no terminating zero.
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
  // The top two bytes of the word are separate values: 0x02010000 gives recorded_id 2 and derived
  // 1.
  h.recorded_id = static_cast<uint8_t>(mark >> 24);
  h.derived = static_cast<uint8_t>(mark >> 16);
  h.layout = raw[fh::kLayout];
  return h;
}

// Overwrites only the fields in `raw` and leaves the order byte alone, so the words must go back
// in the order that byte announces.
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
  // Older revisions pass here; a caller that needs the current one must compare `revision` itself.
  if (h.format != kFormatValue || h.revision > kRevisionCurrent) return false;
  if (preferences && h.layout != kLayoutValue) return false;
  return true;
}

void FileContext::Read(void* buffer, uint32_t count, uint32_t position) const {
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t pos = position;
  uint64_t left = count;
  // A range may straddle the base. With base 1000, 300 bytes at 900 become 100 bytes from the
  // template at template_offset + 900, then 200 from the store file at 0.
  if (pos < base && left > 0) {
    if (!template_file) throw FileError(FileCause::kEndOfFile, 14, "", "No template to read from.");
    const uint64_t n = std::min<uint64_t>(left, base - pos);
    template_file->Read(template_offset + pos, out, n);
    out += n;
    pos += n;
    left -= n;
  }
  if (left == 0) return;
  if (!store_file) throw StoreError(ErrorKind::kIo, "The store has no file to read from.");
  store_file->Read(pos - base, out, left);
}

// Needs `store_file` to be set. The sum is 64-bit, so a large base cannot wrap it.
uint64_t FileContext::LogicalEnd() const {
  return uint64_t{base} + store_file->Length();
}

std::string CheckTable(const uint8_t* table, uint32_t length, StoreId store_id,
                       uint64_t logical_end, uint32_t base, bool has_template, TableFacts* facts) {
  // Comes first because all later offsets rely on it: the table holds a whole number of entries,
  // and at least one besides its own.
  if (length < kRootHandle.value() + kEntrySize ||
      (length - kRootHandle.value()) % kEntrySize != 0 || length >= kMaxTableBytes)
    return "table length out of range";
  if (Load32(table + hdr::kClass) != kClassHandleTable ||
      Load16(table + hdr::kFixed) != kRootHandle.value() ||
      Load16(table + hdr::kElement) != kEntrySize)
    return "table object has the wrong class or sizes";
  const uint32_t count = (length - kRootHandle.value()) / kEntrySize;
  // A reference is usable when it names this store and the exact start of an entry; as the length
  // is a whole number of entries, that entry then lies fully inside the table.
  auto valid_ref = [&](ObjRef r) {
    const uint32_t h = HandleOf(r).value();
    return StoreIdOf(r) == store_id && h >= kRootHandle.value() &&
           (h - kRootHandle.value()) % kEntrySize == 0 && h < length;
  };
  auto self_of = [&](uint32_t i) {
    return MakeRef(store_id, Handle{kRootHandle.value() + i * kEntrySize});
  };
  TableFacts found;

  // The entries with a body, S, must form closed rings: each names a member of S (the table's own
  // entry is not one) holding the same body, and no member is named twice. A map from a finite set
  // into itself that names nobody twice is a permutation, so every ring closes.
  std::vector<uint64_t> named((count + 63) / 64, 0);
  auto name = [&](uint32_t j) {
    uint64_t& word = named[j / 64];
    const uint64_t bit = uint64_t{1} << (j % 64);
    const bool twice = word & bit;
    word |= bit;
    return !twice;
  };
  // Checks entry i (> 0) and names the member its ring link names; nullptr when sound.
  auto check_entry = [&](uint32_t i) -> const char* {
    const uint8_t* e = table + kRootHandle.value() + i * kEntrySize;
    const uint8_t state = e[ent::kState];
    const uint32_t where = Load32(e + ent::kWhere);
    const uint32_t len = Load32(e + ent::kLength);
    const ObjRef next = LoadRef(e + ent::kNext);
    found.all_states |= state;
    if (state & kStateFree) {
      if (where != 0 || len != 0) found.free_with_body = true;
      return nullptr;
    }
    found.states |= state;
    if (where == 0) {
      if (len != 0) return "empty handle with a length";
      // An empty handle may link to itself or to nothing.
      if (next != self_of(i) && next) return "empty handle in a ring";
      return nullptr;
    }
    // An odd value is a file position plus one: 4097 means position 4096.
    if ((where & 1) == 0) return "entry holds a memory address";
    const uint64_t pos = where - 1;
    if (pos % 4 != 0) return "body position not aligned";
    if (len < hdr::kBytes || len >= kMaxTableBytes) return "body length out of range";
    // A body lies wholly on one side of the base and never overlaps either header. `pos` is
    // 64-bit, so pos + len cannot wrap.
    if (pos < base) {
      if (!has_template || pos < fh::kSize || pos + len > base) return "body outside the template";
    } else if (pos - base < fh::kSize || pos + len > logical_end) {
      return "body outside the file";
    }
    if (StoreId{e[ent::kHome]} != store_id) return "body of another store";
    uint32_t j = i;
    if (next != self_of(i)) {
      if (!valid_ref(next) || HandleOf(next) == kRootHandle) return "ring link out of range";
      const uint8_t* n = table + HandleOf(next).value();
      if ((n[ent::kState] & kStateFree) || Load32(n + ent::kWhere) != where ||
          Load32(n + ent::kLength) != len)
        return "ring members disagree";
      j = (HandleOf(next).value() - kRootHandle.value()) / kEntrySize;
    }
    // Entries 3 and 4 linking to each other name 4 and 3 once each. If entry 5 also links to 4,
    // the second naming fails.
    return name(j) ? nullptr : "ring does not close";
  };

  const uint8_t* root = table + kRootHandle.value();
  if (!(root[ent::kState] & kStateFree) &&
      LoadRef(root + ent::kNext) != MakeRef(store_id, kRootHandle))
    return "table entry shares its body";
  // Almost every entry holds a plain body: its own ring, in this store's part of the file, of a
  // sane length. Each run of up to 64 entries (one word of `named`) is first tested for that case
  // alone, branch-free; a run with any other entry is checked entry by entry. A plain body lies
  // in [file_start, file_start + span) and its length in [kBytes, kBytes + len_span].
  const uint64_t start64 = uint64_t{base} + fh::kSize;
  const uint64_t end64 = std::min<uint64_t>(logical_end, UINT32_MAX);
  // With room for at least one object header, `span` is no less than kBytes and `len_span` cannot
  // wrap. Without room both are meaningless, so `other` starts at 1 and forces the slow path.
  const bool room = end64 >= start64 + hdr::kBytes;
  const uint32_t file_start = room ? static_cast<uint32_t>(start64) : 0;
  const uint32_t span = room ? static_cast<uint32_t>(end64 - start64) : 0;
  const uint32_t len_span = std::min(span, kMaxTableBytes - 1) - hdr::kBytes;
  // Adding i * kEntrySize must give the reference of entry i, which relies on the handle being the
  // low part of a reference.
  const uint32_t self_base = MakeRef(store_id, kRootHandle).value();
  // An entry's last word, read whole: reserved bytes 12-13, home byte 14, state byte 15.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  constexpr uint32_t kHomeShift = kLittle ? 16 : 8, kStateShift = kLittle ? 24 : 0;
  for (uint32_t i = 1; i < count;) {
    // Runs end at multiples of 64 so that each stays in one word of `named`. For 200 entries they
    // are 1-63, 64-127, 128-191 and 192-199.
    const uint32_t n = std::min(64 - i % 64, count - i);
    const uint8_t* e = table + kRootHandle.value() + i * kEntrySize;
    uint32_t other = room ? 0 : 1;  // nonzero: some entry is not a plain body of its own
    uint32_t marks = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* x = e + k * kEntrySize;
      const uint32_t where = Load32(x + ent::kWhere);
      const uint32_t len = Load32(x + ent::kLength);
      const uint32_t m = Load32(x + ent::kReserved);
      const uint32_t pos = where - 1;
      marks |= m >> kStateShift;
      other |= (Load32(x + ent::kNext) ^ (self_base + (i + k) * kEntrySize)) |
               (((m >> kHomeShift) & 0xFF) ^ store_id.value()) |
               ((where & 3) ^ 1);  // odd, 4-aligned, own ring
      // Each unsigned comparison tests both bounds, as a value below the lower one wraps to a huge
      // number. With file_start 128, span 1000 and len 100, position 1028 passes (900 <= 900),
      // while 1032 and 124 fail.
      other |= (len - hdr::kBytes > len_span) | (pos - file_start > span - len);
    }
    // On a big-endian machine the shift is 0 and `marks` gathers the other bytes too; the cast
    // keeps only the state.
    const uint8_t states = static_cast<uint8_t>(marks);
    if (other == 0 && !(states & kStateFree)) {
      // A full run is handled apart because shifting a 64-bit value by 64 is undefined.
      const uint64_t run = (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1) << (i % 64);
      uint64_t& word = named[i / 64];
      // A bit already set means an earlier entry links to one of these, which are rings of their
      // own.
      if (word & run) return "ring does not close";
      word |= run;
      found.states |= states;
      found.all_states |= states;
    } else {
      for (uint32_t k = 0; k < n; ++k)
        if (const char* fault = check_entry(i + k)) return fault;
    }
    i += n;
  }

  ObjRef r = LoadRef(table + 0x18);
  for (uint32_t steps = 0; r != ObjRef{}; ++steps) {
    // The step limit ends a list that loops back on itself.
    if (steps > count || !valid_ref(r)) return "free list broken";
    const uint8_t* e = table + HandleOf(r).value();
    if (!(e[ent::kState] & kStateFree) || HandleOf(r) == kRootHandle) return "free list broken";
    r = LoadRef(e + ent::kNext);
  }
  // Filled only for a sound table; on a fault the caller's facts stay untouched.
  if (facts) *facts = found;
  return "";
}

bool ReadTableImage(const FileContext& ctx, const StoreHeader& h, std::vector<uint8_t>* table,
                    std::string* fault) {
  const uint64_t end = ctx.LogicalEnd();
  // The length is bounded before it sizes the buffer below.
  if (h.table_length < kRootHandle.value() + kEntrySize || h.table_length >= kMaxTableBytes ||
      uint64_t{h.table_position} + h.table_length > end || h.table_position < fh::kSize) {
    *fault = "the table lies outside the file";
    return false;
  }
  // Read would throw for such a table; this reports it as a fault instead.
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
    for (uint32_t e = kRootHandle.value(); e + kEntrySize <= h.table_length; e += kEntrySize) {
      swap32(t + e + ent::kWhere);
      swap32(t + e + ent::kLength);
      swap32(t + e + ent::kNext);
      // Only the two reserved bytes are swapped, since home and state are single bytes with no
      // order.
      swap16(t + e + ent::kReserved);
    }
  }
  *fault = CheckTable(t, h.table_length, StoreId{h.recorded_id}, end, h.base,
                      ctx.template_file != nullptr);
  return fault->empty();
}

}  // namespace dl
