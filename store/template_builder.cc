#include "store/template_builder.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "store/bytes.h"
#include "store/char_table.h"
#include "store/class_sizes.h"
#include "store/file_form.h"
#include "store/field_layout.h"
#include "store/format.h"
#include "store/methods.h"
#include "store/undo_log.h"

namespace dl {

namespace {

constexpr uint8_t kSavedOnce = 1;
constexpr uint8_t kGenerations = 1;
constexpr uint16_t kGranule = 0x800;
constexpr uint16_t kSlack = 0x1000;

// An object's bytes in memory form: header fields class, fixed and element, then the payload.
std::vector<uint8_t> MakeObject(uint32_t cls, uint16_t fixed, uint16_t element,
                                const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> obj(hdr::kBytes, 0);
  Store32(obj.data() + hdr::kClass, cls);
  Store16(obj.data() + hdr::kFixed, fixed);
  Store16(obj.data() + hdr::kElement, element);
  obj.insert(obj.end(), payload.begin(), payload.end());
  return obj;
}

// Appends bodies in file form after the header and records the handle entries that name them.
class ImageWriter {
 public:
  ImageWriter() : image_(fh::kSize, 0) {}

  // Appends `obj` (class, fixed and element already set) and returns its position.
  uint32_t AddBody(const std::vector<uint8_t>& obj, uint8_t flags) {
    const uint32_t length = static_cast<uint32_t>(obj.size());
    const uint32_t size = RoundUp4(length);
    const uint32_t pos = static_cast<uint32_t>(image_.size());
    image_.insert(image_.end(), obj.begin(), obj.end());
    image_.resize(pos + size, 0);
    uint8_t* b = image_.data() + pos;
    b[hdr::kFlags] = flags;
    SetFileFormHeader(b, length);
    lengths_[pos] = length;
    return pos;
  }

  // Points every handle of `ring` at the body at pos, linked in the order given.
  void Share(const std::vector<uint32_t>& ring, uint32_t pos) {
    for (size_t i = 0; i < ring.size(); ++i) {
      if (ring[i] <= kRootHandle || ring[i] >= kPreferencesTableMin || ring[i] % kEntrySize != 0)
        throw std::logic_error("template handle out of range");
      if (!entries_.emplace(ring[i], Entry{pos, ring[(i + 1) % ring.size()]}).second)
        throw std::logic_error("template handle used twice");
    }
  }
  // Appends `obj` as the body of `handle` alone.
  void Add(uint32_t handle, const std::vector<uint8_t>& obj) {
    Share({handle}, AddBody(obj, kFlagInUse));
  }

  // Appends the handle table and writes the header; the image is complete afterwards.
  std::vector<uint8_t> Finish() {
    const uint32_t length = kPreferencesTableMin;
    const uint32_t table_pos = static_cast<uint32_t>(image_.size());
    const uint32_t image_len = table_pos + RoundUp4(length);
    std::vector<uint8_t> t = MakeObject(kClassHandleTable, kRootHandle, kEntrySize, {});
    t.resize(length, 0);
    uint8_t* p = t.data();
    Store32(p + tbl::kFreeHead, 0);  // every handle is taken: none is free
    const uint32_t committed[5] = {table_pos, image_len, length, 0, 0};
    for (int i = 0; i < 5; ++i) Store32(p + tbl::kCommitted + 4 * i, committed[i]);
    Store16(p + tbl::kGranule, kGranule);
    Store16(p + tbl::kSlack, kSlack);
    p[tbl::kSavedOnce] = kSavedOnce;
    p[tbl::kStoreState] = kStoreNoUndoLog;
    p[tbl::kGenerations] = kGenerations;
    for (uint32_t h = kRootHandle; h < length; h += kEntrySize) {
      uint8_t* e = p + h;
      uint32_t where = 0, len = 0, next = h;
      if (h == kRootHandle) {
        where = table_pos + 1;
        len = length;
      } else if (auto it = entries_.find(h); it != entries_.end()) {
        where = it->second.position + 1;
        len = lengths_.at(it->second.position);
        next = it->second.next;
      }
      Store32(e + ent::kWhere, where);
      Store32(e + ent::kLength, len);
      Store32(e + ent::kNext, MakeRef(0, next));
      e[ent::kHome] = 0;
      e[ent::kState] = 0;
    }
    if (AddBody(t, kFlagInUse) != table_pos) throw std::logic_error("template table misplaced");

    uint8_t* h = image_.data();
    std::memcpy(h + fh::kName, kPreferencesTemplateName, sizeof kPreferencesTemplateName - 1);
    Store32(h + fh::kFormat, kFormatValue);
    Store32(h + fh::kTablePosition, table_pos);
    Store32(h + fh::kBase, image_len);
    Store32(h + fh::kTableLength, length);
    Store32(h + fh::kReserved, 0);
    Store32(h + fh::kSavedId, 0);
    Store32(h + fh::kRevision, kRevisionCurrent);
    Store32(h + fh::kIdMark, 0);  // recorded id 0, this byte order, not derived
    h[fh::kLayout] = kLayoutValue;
    return std::move(image_);
  }

 private:
  struct Entry {
    uint32_t position, next;
  };
  std::vector<uint8_t> image_;
  std::map<uint32_t, uint32_t> lengths_;  // body position -> exact length
  std::map<uint32_t, Entry> entries_;     // handle -> body and next ring member
};

// The class objects: one body per distinct method vector, shared by a ring of the classes that
// have it, in ascending handle order.
void AddClassObjects(ImageWriter& w) {
  std::map<std::vector<uint32_t>, std::vector<uint32_t>> rings;
  std::vector<std::vector<uint32_t>> order;  // by first member
  for (uint32_t cls = kFirstClass; cls <= kLastClass; cls += kClassStep) {
    std::vector<uint32_t> slots = ClassMethodSlots(cls);
    auto [it, added] = rings.try_emplace(slots);
    if (added) order.push_back(slots);
    it->second.push_back(cls);
  }
  for (const std::vector<uint32_t>& slots : order) {
    std::vector<uint8_t> elements(4 * slots.size());
    for (size_t i = 0; i < slots.size(); ++i) Store32(elements.data() + 4 * i, slots[i]);
    const std::vector<uint8_t> obj =
        MakeObject(kClassClass, ClassFixed(kClassClass), ClassElement(kClassClass), elements);
    w.Share(rings.at(slots), w.AddBody(obj, kFlagInUse | kFlagClass));
  }
}

std::vector<uint8_t> Empty(uint32_t cls, const std::vector<uint8_t>& elements = {}) {
  return MakeObject(cls, ClassFixed(cls), ClassElement(cls), elements);
}

}  // namespace

std::vector<uint8_t> BuildTemplateImage() {
  ImageWriter w;
  w.Add(kClassSizeTableHandle, BuildClassSizeTableBody());
  AddClassObjects(w);
  w.Add(kEmptyByteArrayHandle, Empty(kClassByteArray));
  w.Add(kEmptyTextHandle, Empty(kClassText));
  w.Add(kEmptyUndoLogHandle, Empty(kClassByteArray, EmptyUndoLogImage(kEmptyUndoLogId)));
  w.Add(kFieldLayoutTableHandle, BuildFieldLayoutTableBody());
  w.Add(kCharTableHandle, Empty(kCharTableClass, CharTableElementBytes()));
  return w.Finish();
}

}  // namespace dl
