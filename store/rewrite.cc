// StoreRewrite. The store is read from its file (and template) alone, never from memory: every
// kept table version is loaded and checked, dead handles are dropped, the survivors renumbered,
// each body is converted once (class sizes, references, byte order, store id) and written in
// ascending order of its old position, then the tables and the header follow. Only then is the
// temporary file renamed over the store file.
#include "store/rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/env.h"
#include "store/bytes.h"
#include "store/class_sizes.h"
#include "store/class_table.h"
#include "store/convert.h"
#include "store/engine.h"
#include "store/file_form.h"
#include "store/format.h"
#include "store/store_file.h"

namespace dl {

namespace {

constexpr uint32_t kBufferBytes = 64 * 1024;
// No object of this engine reaches 2^24 bytes; a converted body that would is refused.
constexpr uint32_t kMaxBody = kMaxTableBytes;
constexpr uint8_t kKeptStates =
    kStateRefCleared | kStateLive | kStateRewriteMark | kStateSizesConverted;
static_assert((kKeptStates & (kStateWalkMarks | kStateRecorded)) == 0);

uint32_t HandleAt(uint32_t index) {
  return kRootHandle.value() + kEntrySize * index;
}

// Turns a record into file form.
void NormaliseHeader(std::vector<uint8_t>& rec) {
  SetFileFormHeader(rec.data(), static_cast<uint32_t>(rec.size()));
}

// A body the kept versions name, and where it goes.
struct Body {
  bool in_template = false;
  uint32_t position = 0;  // in the template: logical position; else offset in the store file
  uint32_t length = 0;
  bool used = false;          // some kept handle still names it after the dead are dropped
  uint32_t new_position = 0;  // logical, in the rewritten store
  uint32_t new_length = 0;
  bool ref_cleared = false;      // a reference in it named a handle that disappeared
  bool sizes_converted = false;  // its class sizes grew
  std::vector<uint32_t> owned;   // handle indices its owning references name
};

enum class Slot : uint8_t { kAbsent, kEmpty, kFree, kBody };

struct Entry {
  Slot kind = Slot::kAbsent;
  uint8_t state = 0;
  uint32_t body = 0;
};

// One kept table version: its fixed part in memory form and its entries by handle index
// (handle 0x180 + 16 * index; index 0 is the table itself).
struct Version {
  std::vector<uint8_t> fixed;
  std::vector<Entry> entries;
  TableTriple written;
};

// The class sizes a store was written with (its own ClassSizeTable copy at handle 0x190).
struct SizeCopy {
  bool present = false;
  uint32_t first_handle = kRootHandle.value();
  uint32_t first_class = kFirstClass;
  uint32_t first_after = kLastClass + kClassStep;
  uint16_t fixed[kClassCount] = {};
  uint16_t element[kClassCount] = {};
};

// Reads store-file bytes in ascending order through one window.
class Reader {
 public:
  Reader(File& file, uint64_t length) : file_(file), length_(length) {}

  // [position, position + count) lies inside the file (checked by the caller).
  const uint8_t* Get(uint64_t position, uint32_t count) {
    if (position < start_ || position + count > start_ + buffer_.size()) {
      const uint64_t n = std::min<uint64_t>(std::max(kBufferBytes, count), length_ - position);
      buffer_.resize(n);
      file_.Read(position, buffer_.data(), buffer_.size());
      start_ = position;
    }
    return buffer_.data() + (position - start_);
  }

 private:
  File& file_;
  uint64_t length_;
  uint64_t start_ = 0;
  std::vector<uint8_t> buffer_;
};

// Appends to the temporary file through one buffer.
class Writer {
 public:
  Writer(File& file, uint64_t position) : file_(file), flushed_(position) {}

  void Append(const uint8_t* p, size_t n) {
    if (buffer_.size() + n > kBufferBytes) Flush();
    if (n >= kBufferBytes) {
      file_.Write(flushed_, p, n);
      flushed_ += n;
      return;
    }
    buffer_.insert(buffer_.end(), p, p + n);
  }
  void AppendPadded(const std::vector<uint8_t>& rec) {
    static constexpr uint8_t kZeros[4] = {};
    Append(rec.data(), rec.size());
    Append(kZeros, RoundUp4(static_cast<uint32_t>(rec.size())) - rec.size());
  }
  uint64_t Position() const { return flushed_ + buffer_.size(); }
  void Flush() {
    if (buffer_.empty()) return;
    file_.Write(flushed_, buffer_.data(), buffer_.size());
    flushed_ += buffer_.size();
    buffer_.clear();
  }

 private:
  File& file_;
  uint64_t flushed_;
  std::vector<uint8_t> buffer_;
};

class Rewriter {
 public:
  Rewriter(File& file, File* templ, uint32_t template_offset, int generations)
      : file_(file), templ_(templ), template_offset_(template_offset), generations_(generations) {}

  void Run(File& out) {
    ReadHeaders();
    CollectVersions();
    ReadSizeCopy();
    DropMarkedHandles();
    Renumber();
    Writer w(out, fh::kSize);
    CopyBodies(w);
    ClearOwnedMarks();
    WriteTables(w);
    w.Flush();
    WriteHeader(out);
    out.SetLength(w.Position());
    out.Flush();
  }

 private:
  [[noreturn]] void Damaged(const std::string& why) const {
    throw StoreError("cannot rewrite '" + file_.Path() + "': " + why);
  }

  StoreHeader ReadHeaderAt(File& f, uint64_t offset) {
    uint8_t raw[fh::kSize];
    f.Read(offset, raw, sizeof raw);
    return DecodeHeader(raw);
  }

  // Reads the store's header (the template's for an upgrade of a layered store of an older
  // revision), the template's table, the ids and the handle range the marks apply to.
  void ReadHeaders() {
    file_length_ = file_.Length();
    if (file_length_ < fh::kSize) Damaged("shorter than a store header");
    h_ = ReadHeaderAt(file_, 0);
    if (!HeaderValid(h_, false)) Damaged("not a store of a known revision");
    base_ = h_.base;
    if (templ_) {
      const StoreHeader th = ReadHeaderAt(*templ_, template_offset_);
      if (th.format != kFormatValue || th.revision > kRevisionCurrent || th.other_order)
        Damaged("the template is not a store");
      if (generations_ == kRewriteUpgrade && h_.revision != kRevisionCurrent) {
        h_ = th;
        h_.derived = 1;
      }
      base_ = th.base;
      if (th.table_length < kRootHandle.value() + kEntrySize || th.table_length >= kMaxTableBytes ||
          (th.table_length - kRootHandle.value()) % kEntrySize != 0 ||
          uint64_t{th.table_position} + th.table_length > th.base ||
          uint64_t{template_offset_} + th.base > templ_->Length())
        Damaged("the template's table is damaged");
      template_table_.resize(th.table_length);
      templ_->Read(uint64_t{template_offset_} + th.table_position, template_table_.data(),
                   template_table_.size());
    }
    recorded_ = h_.recorded_id;
    saved_ = static_cast<uint8_t>(h_.saved_id);
    // A saved id that cannot name this kind of store (odd, or store 0 for a document) is not
    // taken: the store keeps its recorded id.
    if ((saved_ & 1) != 0 || (saved_ == 0) != (recorded_ == 0)) saved_ = recorded_;
    swap_ = h_.other_order;
    old_revision_ = h_.revision < kRevisionCurrent && recorded_ != 0;
    end_index_ =
        ((templ_ ? kPreferencesTableMin : kDocumentTableMin) - kRootHandle.value()) / kEntrySize;
  }

  // A body below a version's base lies in the template: like at open, it takes position and
  // length from the current template table's same handle when that handle has a body there.
  void Repoint(uint32_t index, uint32_t* position, uint32_t* length) const {
    const uint32_t h = HandleAt(index);
    if (h + kEntrySize > template_table_.size()) return;
    const uint8_t* t = template_table_.data() + h;
    const uint32_t where = Load32(t + ent::kWhere);
    if ((t[ent::kState] & kStateFree) || (where & 1) == 0) return;
    *position = where - 1;
    *length = Load32(t + ent::kLength);
  }

  // Loads, converts and checks the version `t`; false (or, for the current one, a file error)
  // when it is not a sound table of this file.
  bool LoadVersion(const TableTriple& t, bool current) {
    auto fail = [&](const std::string& why) {
      if (current) Damaged(why);
      return false;
    };
    if (t.length < kRootHandle.value() + kEntrySize || t.length >= kMaxTableBytes ||
        (t.length - kRootHandle.value()) % kEntrySize != 0)
      return fail("table length out of range");
    const bool in_template = t.position < t.base;
    if (in_template) {
      if (!templ_ || t.position < fh::kSize || uint64_t{t.position} + t.length > t.base ||
          uint64_t{template_offset_} + t.position + t.length > templ_->Length())
        return fail("the table lies outside the template");
    } else if (t.position - t.base < fh::kSize ||
               uint64_t{t.position} - t.base + t.length > file_length_) {
      return fail("the table lies outside the file");
    }
    std::vector<uint8_t> table(t.length);
    FileContext ctx;
    ctx.template_file = templ_;
    ctx.store_file = &file_;
    ctx.base = t.base;
    ctx.template_offset = template_offset_;
    ctx.Read(table.data(), t.length, t.position);
    if (swap_ && !in_template) {
      ConvertContext c;
      c.record = table.data();
      c.length = t.length;
      c.SetLayouts(Classes().LayoutTableBody());
      c.swap_before = true;
      if (!ConvertObject(c)) return fail("the table does not match its class");
    }
    const std::string fault =
        CheckTable(table.data(), t.length, StoreId{recorded_}, uint64_t{t.base} + file_length_,
                   t.base, templ_ != nullptr);
    if (!fault.empty()) return fail(fault);

    struct Found {
      bool in_template;
      uint32_t position, length;
    };
    const uint32_t count = (t.length - kRootHandle.value()) / kEntrySize;
    Version v;
    v.fixed.assign(table.begin(), table.begin() + kRootHandle.value());
    v.entries.resize(count);
    std::vector<Found> found(count);
    for (uint32_t i = 1; i < count; ++i) {
      const uint8_t* e = table.data() + HandleAt(i);
      Entry& en = v.entries[i];
      en.state = e[ent::kState];
      const uint32_t where = Load32(e + ent::kWhere);
      if (en.state & kStateFree) {
        en.kind = Slot::kFree;
        continue;
      }
      if (where == 0) {
        en.kind = Slot::kEmpty;
        continue;
      }
      en.kind = Slot::kBody;
      Found& f = found[i];
      f.position = where - 1;
      f.length = Load32(e + ent::kLength);
      f.in_template = f.position < t.base;
      if (f.in_template) {
        Repoint(i, &f.position, &f.length);
        if (f.position % 4 != 0 || f.position < fh::kSize || f.length < hdr::kBytes ||
            uint64_t{f.position} + f.length > base_)
          return fail("a body lies outside the template");
      } else {
        f.position -= t.base;
      }
    }
    const uint32_t version = static_cast<uint32_t>(versions_.size());
    for (uint32_t i = 1; i < count; ++i) {
      if (v.entries[i].kind == Slot::kBody)
        named_.push_back({found[i].in_template, found[i].position, found[i].length, version, i});
    }
    versions_.push_back(std::move(v));
    return true;
  }

  // Gives every entry with a body the index of its body: one Body per place and length, however
  // many handles and versions name it. Sorting keeps the cost n log n whatever the file says.
  void IndexBodies() {
    auto key = [](const Named& n) { return std::tie(n.in_template, n.position, n.length); };
    std::sort(named_.begin(), named_.end(),
              [&](const Named& a, const Named& b) { return key(a) < key(b); });
    for (size_t k = 0; k < named_.size(); ++k) {
      const Named& n = named_[k];
      if (k == 0 || key(n) != key(named_[k - 1])) {
        Body b;
        b.in_template = n.in_template;
        b.position = n.position;
        b.length = n.length;
        bodies_.push_back(b);
      }
      versions_[n.version].entries[n.entry].body = static_cast<uint32_t>(bodies_.size() - 1);
    }
    named_.clear();
    named_.shrink_to_fit();
  }

  // Loads the current version, then its predecessors while they lie in the store's own file,
  // each wholly before the version that replaced it (which also bounds what is loaded by the
  // file's length), up to the generation count.
  void CollectVersions() {
    TableTriple newer{h_.table_position, h_.base, h_.table_length};
    LoadVersion(newer, true);
    const uint32_t keep = generations_ >= 0 ? static_cast<uint32_t>(generations_)
                                            : versions_[0].fixed[tbl::kGenerations];
    while (versions_.size() <= keep) {
      const uint8_t* f = versions_.back().fixed.data();
      const TableTriple prev{Load32(f + tbl::kPreviousTable), Load32(f + tbl::kPreviousTable + 4),
                             Load32(f + tbl::kPreviousTable + 8)};
      if (prev.length == 0 || prev.position < prev.base) break;
      if (newer.position >= newer.base &&
          uint64_t{prev.position} - prev.base + prev.length > uint64_t{newer.position} - newer.base)
        break;
      if (!LoadVersion(prev, false)) break;
      newer = prev;
    }
    IndexBodies();
  }

  // Converts a record read from the store's file into memory form in place; false when the
  // layouts cannot walk it.
  bool ToMemoryForm(std::vector<uint8_t>& rec, bool in_template) const {
    ConvertContext c;
    c.record = rec.data();
    c.length = static_cast<uint32_t>(rec.size());
    c.SetLayouts(Classes().LayoutTableBody());
    c.swap_before = swap_ && !in_template;
    return ConvertObject(c);
  }

  // The newest version's ClassSizeTable copy; absent when it is missing or unsound.
  void ReadSizeCopy() {
    const std::vector<Entry>& entries = versions_[0].entries;
    const uint32_t index = (kClassSizeTableHandle.value() - kRootHandle.value()) / kEntrySize;
    if (index >= entries.size() || entries[index].kind != Slot::kBody) return;
    const Body& b = bodies_[entries[index].body];
    if (b.length != cst::kFixedSize) return;
    std::vector<uint8_t> rec(b.length);
    if (b.in_template) {
      templ_->Read(uint64_t{template_offset_} + b.position, rec.data(), rec.size());
    } else {
      file_.Read(b.position, rec.data(), rec.size());
    }
    if (!ToMemoryForm(rec, b.in_template)) return;
    const uint8_t* p = rec.data();
    if (Load32(p + hdr::kClass) != kClassSizeTableClass ||
        Load16(p + hdr::kFixed) != cst::kFixedSize || Load16(p + hdr::kElement) != 0)
      return;
    SizeCopy s;
    s.first_handle = Load32(p + cst::kFirstHandle);
    s.first_class = Load32(p + cst::kFirstClassHandle);
    s.first_after = Load32(p + cst::kFirstAfterClasses);
    for (int i = 0; i < kClassCount; ++i) {
      s.fixed[i] = Load16(p + cst::kSizes + 4 * i);
      s.element[i] = Load16(p + cst::kSizes + 4 * i + 2);
      if (s.fixed[i] < hdr::kBytes) return;
    }
    s.present = true;
    sizes_ = s;
  }

  // Above the predefined handles a marked handle is freed and every other one with a
  // body is marked; below them nothing carries the mark.
  void DropMarkedHandles() {
    for (Version& v : versions_) {
      for (uint32_t i = 1; i < v.entries.size(); ++i) {
        Entry& e = v.entries[i];
        if (e.kind != Slot::kBody) continue;
        if (i < end_index_) {
          e.state &= ~kStateRewriteMark;
        } else if (e.state & kStateRewriteMark) {
          e.kind = Slot::kFree;
          e.state = kStateFree;
        } else {
          e.state |= kStateRewriteMark;
        }
      }
    }
  }

  // A handle keeps a place when it is predefined or some version gives it a body.
  void Renumber() {
    size_t count = end_index_;
    for (const Version& v : versions_) count = std::max(count, v.entries.size());
    kept_.assign(count, false);
    new_index_.assign(count, 0);
    for (uint32_t i = 0; i < end_index_; ++i) kept_[i] = true;
    for (const Version& v : versions_) {
      for (uint32_t i = 1; i < v.entries.size(); ++i) {
        if (v.entries[i].kind != Slot::kBody) continue;
        kept_[i] = true;
        bodies_[v.entries[i].body].used = true;
      }
    }
    uint32_t next = 0;
    for (size_t i = 0; i < count; ++i)
      if (kept_[i]) new_index_[i] = next++;
  }

  // A reference to handle offset h of this store, renumbered; 0 when the handle disappeared.
  ObjRef Renumbered(uint32_t h, uint32_t* index) const {
    if (h < kRootHandle.value() || (h - kRootHandle.value()) % kEntrySize != 0) return ObjRef{};
    *index = (h - kRootHandle.value()) / kEntrySize;
    if (*index >= kept_.size() || !kept_[*index]) return ObjRef{};
    return MakeRef(StoreId{saved_}, Handle{HandleAt(new_index_[*index])});
  }

  // A store-0 handle of a file of an older revision, moved range by range onto this program's.
  uint32_t MovedStore0(uint32_t h) const {
    int64_t delta = 0;
    if (h >= sizes_.first_after) {
      delta = int64_t{kLastClass + kClassStep} - sizes_.first_after;
    } else if (h >= sizes_.first_class) {
      delta = int64_t{kFirstClass} - sizes_.first_class;
    } else if (h >= sizes_.first_handle) {
      delta = int64_t{kRootHandle.value()} - sizes_.first_handle;
    }
    return static_cast<uint32_t>(h + delta) & 0xFFFFFFu;
  }

  // The fixed part grows level by level from the root class down to `cls`: where a level's slice
  // is larger now than in the store's copy, zero bytes go at the end of that slice.
  void GrowFixedPart(std::vector<uint8_t>& head, uint32_t cls) const {
    std::vector<uint32_t> chain;
    for (uint32_t c = cls; c != 0 && chain.size() <= kClassCount; c = Classes().Parent(c))
      chain.push_back(c);
    std::reverse(chain.begin(), chain.end());
    uint32_t shift = 0, old_parent = 0, new_parent = 0;
    for (uint32_t c : chain) {
      const uint32_t old_end = sizes_.fixed[ClassIndex(c)];
      const uint32_t new_end = Classes().Fixed(c);
      if (old_end < old_parent) Damaged("the store's class sizes are inconsistent");
      const uint32_t old_slice = old_end - old_parent, new_slice = new_end - new_parent;
      if (new_slice < old_slice) Damaged("an object is larger than its class");
      if (new_slice > old_slice) {
        head.insert(head.begin() + old_end + shift, new_slice - old_slice, 0);
        shift += new_slice - old_slice;
      }
      old_parent = old_end;
      new_parent = new_end;
    }
    if (head.size() != Classes().Fixed(cls)) Damaged("an object does not match its class");
  }

  // Brings a record written with the store's copy of the class sizes to this program's sizes.
  // Works on the file form: only whole zero runs are inserted, so the byte order does not matter.
  void GrowToClassSizes(std::vector<uint8_t>& rec, uint32_t cls, Body& b) const {
    const int ci = ClassIndex(cls);
    if (!sizes_.present || ci < 0) return;
    auto get16 = [&](uint32_t off) {
      const uint16_t v = Load16(rec.data() + off);
      return swap_ ? Swap16(v) : v;
    };
    auto put16 = [&](uint32_t off, uint16_t v) {
      Store16(rec.data() + off, swap_ ? Swap16(v) : v);
    };
    const uint16_t fixed = get16(hdr::kFixed), element = get16(hdr::kElement);
    const bool grow_fixed = fixed == sizes_.fixed[ci] && fixed != Classes().Fixed(cls);
    const bool grow_element = element == sizes_.element[ci] && element != Classes().Element(cls);
    if (!grow_fixed && !grow_element) return;
    const uint32_t length = static_cast<uint32_t>(rec.size());
    if (fixed < hdr::kBytes || fixed > length ||
        (element == 0 ? length != fixed : (length - fixed) % element != 0))
      Damaged("an object does not match its sizes");

    std::vector<uint8_t> out(rec.begin(), rec.begin() + fixed);
    if (grow_fixed) GrowFixedPart(out, cls);
    uint16_t new_element = element;
    if (grow_element) {
      new_element = Classes().Element(cls);
      if (element != 0 && new_element < element) Damaged("an element is larger than its class");
      const uint32_t count = element == 0 ? 0 : (length - fixed) / element;
      if (uint64_t{out.size()} + uint64_t{count} * new_element >= kMaxBody)
        Damaged("an object grows too large");
      out.reserve(out.size() + size_t{count} * new_element);
      for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* from = rec.data() + fixed + size_t{k} * element;
        out.insert(out.end(), from, from + element);
        out.insert(out.end(), new_element - element, 0);
      }
    } else {
      out.insert(out.end(), rec.begin() + fixed, rec.end());
    }
    b.sizes_converted = out.size() != length;
    rec.swap(out);
    put16(hdr::kFixed, static_cast<uint16_t>(grow_fixed ? Classes().Fixed(cls) : fixed));
    put16(hdr::kElement, new_element);
  }

  // Converts one body: class sizes, references and store ids, byte order, header.
  std::vector<uint8_t> ConvertBody(const uint8_t* raw, Body& b) const {
    std::vector<uint8_t> rec(raw, raw + b.length);
    const uint32_t stored_class = Load32(rec.data() + hdr::kClass);
    uint32_t cls = swap_ ? Swap32(stored_class) : stored_class;
    if (old_revision_ && StoreIdOf(ObjRef{cls}) == kPreferencesStore) {
      cls = MovedStore0(cls);
      Store32(rec.data() + hdr::kClass, swap_ ? Swap32(cls) : cls);
    }
    if (cls == kClassSizeTableClass) {
      // The rewritten store is written with this program's sizes, and says so.
      rec = Classes().SizeTableBody();
      NormaliseHeader(rec);
      return rec;
    }
    GrowToClassSizes(rec, cls, b);

    ConvertContext c;
    c.record = rec.data();
    c.length = static_cast<uint32_t>(rec.size());
    c.SetLayouts(Classes().LayoutTableBody());
    c.swap_before = swap_;
    c.fields = &fields_;
    const uint8_t* payload = rec.data() + hdr::kBytes;
    c.on_field = [&](int type, uint8_t* p) {
      if (p < payload) return;  // the header's class is moved above; self is cleared below
      if (type == kFieldStoreId) {
        if (*p == recorded_) *p = saved_;
        return;
      }
      if (type != kFieldOwnRef && type != kFieldRef) return;
      const ObjRef r = LoadRef(p);
      if (!r) return;
      if (StoreIdOf(r) == StoreId{recorded_}) {
        uint32_t index = 0;
        const ObjRef to = Renumbered(HandleOf(r).value(), &index);
        StoreRef(p, to);
        if (!to) {
          b.ref_cleared = true;
        } else if (type == kFieldOwnRef) {
          b.owned.push_back(index);
        }
      } else if (old_revision_ && StoreIdOf(r) == kPreferencesStore) {
        Store32(p, MovedStore0(HandleOf(r).value()));
      }
    };
    if (!ConvertObject(c)) Damaged("a stored object does not match its class");
    NormaliseHeader(rec);
    return rec;
  }

  // Copies every body still named, in ascending order of its old position, each once.
  void CopyBodies(Writer& w) {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < bodies_.size(); ++i) {
      Body& b = bodies_[i];
      if (!b.used) continue;
      if (b.in_template) {
        b.new_position = b.position;
        b.new_length = b.length;
      } else {
        order.push_back(i);
      }
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return std::tie(bodies_[a].position, bodies_[a].length) <
             std::tie(bodies_[b].position, bodies_[b].length);
    });
    Reader reader(file_, file_length_);
    for (uint32_t i : order) {
      Body& b = bodies_[i];
      const std::vector<uint8_t> rec = ConvertBody(reader.Get(b.position, b.length), b);
      b.new_position = LogicalAt(w.Position(), rec.size());
      b.new_length = static_cast<uint32_t>(rec.size());
      w.AppendPadded(rec);
    }
  }

  // The logical position of `count` bytes written at offset `at` of the rewritten file.
  uint32_t LogicalAt(uint64_t at, uint64_t count) const {
    if (uint64_t{base_} + at + RoundUp4(static_cast<uint32_t>(count)) > 0xFFFFFFFCu)
      Damaged("the rewritten store would be too large");
    return static_cast<uint32_t>(base_ + at);
  }

  // An owning reference in a kept body clears its target's mark in every version holding the
  // body.
  void ClearOwnedMarks() {
    for (Version& v : versions_) {
      for (uint32_t i = 1; i < v.entries.size(); ++i) {
        if (v.entries[i].kind != Slot::kBody) continue;
        for (uint32_t t : bodies_[v.entries[i].body].owned) {
          if (t < v.entries.size() && v.entries[t].kind == Slot::kBody)
            v.entries[t].state &= ~kStateRewriteMark;
        }
      }
    }
  }

  // Handle count of a version as written: up to its last handle with a body, never below the
  // predefined handles.
  uint32_t WrittenCount(const Version& v) const {
    uint32_t count = end_index_;
    for (uint32_t i = 1; i < v.entries.size(); ++i)
      if (v.entries[i].kind == Slot::kBody) count = std::max(count, new_index_[i] + 1);
    return count;
  }

  // Bytes of live bodies in the rewritten file that version v names: each body once, and not
  // when every handle of v naming it carries the rewrite mark.
  uint64_t LiveBytes(const Version& v) const {
    enum : uint8_t { kUnnamed, kAllMarked, kLive };
    std::vector<uint8_t> named(bodies_.size(), kUnnamed);
    uint64_t live = 0;
    for (uint32_t i = 1; i < v.entries.size(); ++i) {
      const Entry& e = v.entries[i];
      if (e.kind != Slot::kBody || bodies_[e.body].in_template || named[e.body] == kLive) continue;
      if (e.state & kStateRewriteMark) {
        named[e.body] = kAllMarked;
      } else {
        named[e.body] = kLive;
        live += RoundUp4(bodies_[e.body].new_length);
      }
    }
    return live;
  }

  std::vector<uint8_t> TableBytes(const Version& v, const Version* older,
                                  const Version* newer) const {
    const uint32_t length = v.written.length;
    const uint32_t count = (length - kRootHandle.value()) / kEntrySize;
    std::vector<uint8_t> t(length, 0);
    std::memcpy(t.data(), v.fixed.data(), kRootHandle.value());
    uint8_t* p = t.data();
    p[hdr::kFlags] = kFlagInUse;
    SetFileFormHeader(p, length);
    Store32(p + hdr::kClass, kClassHandleTable);
    Store16(p + hdr::kFixed, kRootHandle.value());
    Store16(p + hdr::kElement, kEntrySize);

    std::vector<uint32_t> free;
    // (body, new handle index) of every handle with a body, in handle order. Every body has a new
    // position of its own, so the handles of a body are the handles of its new position.
    std::vector<std::pair<uint32_t, uint32_t>> members;
    for (uint32_t i = 0; i < kept_.size(); ++i) {
      const uint32_t j = new_index_[i];
      if (!kept_[i] || j >= count) continue;
      uint8_t* e = p + HandleAt(j);
      if (i == 0) {
        Store32(e + ent::kWhere, v.written.position + 1);
        Store32(e + ent::kLength, length);
        StoreRef(e + ent::kNext, MakeRef(StoreId{saved_}, kRootHandle));
        e[ent::kHome] = saved_;
        continue;
      }
      const Entry en = i < v.entries.size() ? v.entries[i] : Entry{};
      if (en.kind == Slot::kBody) {
        const Body& b = bodies_[en.body];
        Store32(e + ent::kWhere, b.new_position + 1);
        Store32(e + ent::kLength, b.new_length);
        e[ent::kHome] = saved_;
        e[ent::kState] = (en.state & kKeptStates) | (b.ref_cleared ? kStateRefCleared : 0) |
                         (b.sizes_converted ? kStateSizesConverted : 0);
        members.emplace_back(en.body, j);
      } else if (en.kind == Slot::kFree || i >= end_index_) {
        free.push_back(j);
      }
    }
    // Each ring links its handles in ascending order and wraps around: the next member of a
    // body's handle is the following one, the last names the first.
    std::vector<uint32_t> first(bodies_.size(), UINT32_MAX), last(bodies_.size(), UINT32_MAX);
    for (const auto& [body, j] : members) {
      if (first[body] == UINT32_MAX) {
        first[body] = j;
      } else {
        StoreRef(p + HandleAt(last[body]) + ent::kNext,
                 MakeRef(StoreId{saved_}, Handle{HandleAt(j)}));
      }
      last[body] = j;
    }
    for (const auto& [body, j] : members)
      if (j == last[body])
        StoreRef(p + HandleAt(j) + ent::kNext,
                 MakeRef(StoreId{saved_}, Handle{HandleAt(first[body])}));
    for (size_t k = 0; k < free.size(); ++k) {
      uint8_t* e = p + HandleAt(free[k]);
      e[ent::kState] = kStateFree;
      StoreRef(e + ent::kNext, k + 1 < free.size()
                                   ? MakeRef(StoreId{saved_}, Handle{HandleAt(free[k + 1])})
                                   : ObjRef{});
    }
    StoreRef(p + tbl::kFreeHead,
             free.empty() ? ObjRef{} : MakeRef(StoreId{saved_}, Handle{HandleAt(free[0])}));

    auto put_triple = [&](uint32_t off, const TableTriple& x) {
      Store32(p + off, x.position);
      Store32(p + off + 4, x.base);
      Store32(p + off + 8, x.length);
    };
    put_triple(tbl::kCommitted, v.written);
    Store32(p + tbl::kCommitted + 12, 0);
    Store32(p + tbl::kCommitted + 16, saved_);
    put_triple(tbl::kPreviousTable, older ? older->written : TableTriple{});
    put_triple(tbl::kNextTable, newer ? newer->written : TableTriple{});
    Store32(p + tbl::kReclaimable, 0);
    Store32(p + tbl::kReclaimableAtCheckpoint, 0);
    const int64_t span = int64_t{v.written.position} + length - (int64_t{base_} + fh::kSize);
    const int64_t wasted = std::max<int64_t>(0, span - static_cast<int64_t>(LiveBytes(v)));
    Store32(p + tbl::kWasted, static_cast<uint32_t>(wasted));
    Store32(p + tbl::kWastedPrevious, 0);
    std::memset(p + tbl::kStatistics, 0, 40);
    return t;
  }

  // Writes the kept versions after the bodies, oldest first, linked both ways.
  void WriteTables(Writer& w) {
    uint64_t at = w.Position();
    for (size_t k = versions_.size(); k-- > 0;) {
      Version& v = versions_[k];
      const uint32_t length = kRootHandle.value() + kEntrySize * WrittenCount(v);
      v.written = {LogicalAt(at, length), base_, length};
      at += length;
    }
    for (size_t k = versions_.size(); k-- > 0;) {
      const Version* older = k + 1 < versions_.size() ? &versions_[k + 1] : nullptr;
      const Version* newer = k > 0 ? &versions_[k - 1] : nullptr;
      const std::vector<uint8_t> t = TableBytes(versions_[k], older, newer);
      w.Append(t.data(), t.size());
    }
  }

  // Writes the header: revision 3, this machine's byte order, the new recorded id, the newest
  // table.
  void WriteHeader(File& out) {
    StoreHeader nh = h_;
    const TableTriple& newest = versions_[0].written;
    nh.format = kFormatValue;
    nh.table_position = newest.position;
    nh.base = newest.base;
    nh.table_length = newest.length;
    nh.reserved = 0;
    nh.saved_id = saved_;
    nh.revision = kRevisionCurrent;
    nh.recorded_id = saved_;
    nh.other_order = false;
    EncodeHeader(nh);
    out.Write(0, nh.raw, fh::kSize);
  }

  File& file_;
  File* templ_;
  const uint32_t template_offset_;
  const int generations_;
  uint64_t file_length_ = 0;
  StoreHeader h_;
  uint32_t base_ = 0;  // the rewritten store's base
  uint8_t recorded_ = 0, saved_ = 0;
  bool swap_ = false;
  bool old_revision_ = false;  // store-0 references move onto this program's handle ranges
  uint32_t end_index_ = 0;     // index of the first handle after the predefined ones
  std::vector<uint8_t> template_table_;
  std::vector<Version> versions_;  // newest first
  std::vector<Body> bodies_;
  mutable FieldCache fields_;  // for the program's layouts, which every body is converted with
  // The bodies the loaded versions name, until IndexBodies turns them into bodies_.
  struct Named {
    bool in_template;
    uint32_t position, length;
    uint32_t version, entry;
  };
  std::vector<Named> named_;
  std::vector<bool> kept_;
  std::vector<uint32_t> new_index_;
  SizeCopy sizes_;
};

// Closes and deletes an unfinished temporary file; errors are of no interest any more.
void Discard(std::unique_ptr<File>& temp) {
  if (!temp) return;
  const std::string path = temp->Path();
  temp->Close(true);
  temp.reset();
  DeleteFileQuietly(path);
}

}  // namespace

std::unique_ptr<File> StoreRewrite(std::unique_ptr<File> file, File* template_file,
                                   uint32_t template_offset, int generations) {
  // A symbolic link stays a link: the file it names is the one replaced.
  const std::string opened_as = file->Path();
  const std::string path = CurrentEnv().ResolveLinks(opened_as);
  std::unique_ptr<File> temp;
  try {
    const std::string folder = FolderOf(path);
    const Permissions permissions = PermissionsFor(path);
    temp = CreateTempFile(folder, "tmp");
    CurrentEnv().SetPermissions(temp->Path(), permissions.mode, permissions.gid);
    temp->SetLength(file->Length());
    Rewriter(*file, template_file, template_offset, generations).Run(*temp);
    // Linux keeps no creation time; the last-write time is carried over.
    const FileTime time = file->LastWriteTime();
    const std::string temp_path = temp->Path();
    temp->Close(false);
    // Another program may have moved the file away or put another in its place meanwhile: that
    // one is never replaced.
    if (!PathNamesFile(path, *file))
      throw FileError(FileCause::kNotFound, ENOENT, path,
                      "cannot rewrite '" + path + "': it was moved or replaced by another program");
    ReplaceFile(temp_path, path);
    temp.reset();
    file->Close(true);
    std::unique_ptr<File> replaced = OpenFile(opened_as, OpenMode::kReadWrite);
    replaced->SetLastWriteTime(time);
    return replaced;
  } catch (...) {
    Discard(temp);
    throw;
  }
}

void RewriteClosedStore(uint32_t file, uint32_t template_file, uint32_t template_offset,
                        uint32_t generations) {
  File* templ = template_file == kNoFile ? nullptr : FileAt(template_file);
  std::unique_ptr<File> f = ReleaseFile(file);
  if (!f) throw StoreError(ErrorKind::kRefused, "Rewriting a store whose file is not open.");
  const int kept = static_cast<int>(std::min<uint32_t>(generations, 255));
  Eng().files[file] = StoreRewrite(std::move(f), templ, template_offset, kept);
}

}  // namespace dl
