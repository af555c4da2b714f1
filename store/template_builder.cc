#include "store/template_builder.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "store/bytes.h"
#include "store/char_table.h"
#include "store/class_table.h"
#include "store/file_form.h"
#include "store/format.h"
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
  // Header fields not set here stay zero until the writer fills them in; the payload begins
  // directly after the header.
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
  // The header's space is reserved up front so that the first body lands right behind it. The
  // format is copied, so later changes to the caller's struct have no effect.
  explicit ImageWriter(const ImageFormat& format) : format_(format), image_(fh::kSize, 0) {}

  // Appends `obj` (class, fixed and element already set) and returns its position.
  uint32_t AddBody(const std::vector<uint8_t>& obj, uint8_t flags) {
    const uint32_t length = static_cast<uint32_t>(obj.size());
    const uint32_t size = RoundUp4(length);
    // The body goes at the current end of the image. Zero bytes pad it to a multiple of 4, so a
    // length of 46 takes 48 bytes, yet the exact 46 goes into the body header and lengths_.
    const uint32_t pos = static_cast<uint32_t>(image_.size());
    image_.insert(image_.end(), obj.begin(), obj.end());
    image_.resize(pos + size, 0);
    // Taken after the insert and the resize, since either may reallocate the image and leave an
    // earlier pointer dangling.
    uint8_t* b = image_.data() + pos;
    b[hdr::kFlags] = flags;
    SetFileFormHeader(b, length);
    lengths_[pos] = length;
    return pos;
  }

  // Points every handle of `ring` at the body at pos, linked in the order given.
  void Share(const std::vector<uint32_t>& ring, uint32_t pos, uint8_t state = 0) {
    for (size_t i = 0; i < ring.size(); ++i) {
      if (ring[i] <= kRootHandle.value() || ring[i] >= format_.table_length ||
          ring[i] % kEntrySize != 0)
        throw std::logic_error("image handle out of range");
      if (!entries_.emplace(ring[i], Entry{pos, ring[(i + 1) % ring.size()], state}).second)
        throw std::logic_error("image handle used twice");
    }
  }
  // Appends `obj` as the body of `handle` alone.
  void Add(const ImageObject& obj) {
    if (obj.bytes.size() < hdr::kBytes) throw std::logic_error("image object without a header");
    Share({obj.handle.value()}, AddBody(obj.bytes, kFlagInUse), obj.state);
  }

  // Appends the handle table and writes the header; the image is complete afterwards.
  std::vector<uint8_t> Finish() {
    const uint32_t length = format_.table_length;
    const uint8_t id = format_.recorded_id;
    const uint32_t table_pos = static_cast<uint32_t>(image_.size());
    const uint32_t image_len = table_pos + RoundUp4(length);
    const uint32_t base = format_.base_is_length ? image_len : 0;
    std::vector<uint8_t> t = MakeObject(kClassHandleTable, kRootHandle.value(), kEntrySize, {});
    t.resize(length, 0);
    uint8_t* p = t.data();
    Store32(p + tbl::kFreeHead, 0);  // every handle is taken: none is free
    PutText(p + tbl::kSaveTimeText, kSaveTimeUnits, format_.save_time);
    PutText(p + tbl::kFileNameText, kFileNameUnits, format_.file_name);
    const uint32_t committed[5] = {table_pos, base, length, 0, id};
    for (int i = 0; i < 5; ++i) Store32(p + tbl::kCommitted + 4 * i, committed[i]);
    Store16(p + tbl::kGranule, kGranule);
    Store16(p + tbl::kSlack, kSlack);
    p[tbl::kSavedOnce] = format_.saved_once;
    p[tbl::kStoreState] = format_.store_state;
    p[tbl::kGenerations] = kGenerations;
    for (uint32_t h = kRootHandle.value(); h < length; h += kEntrySize) {
      uint8_t* e = p + h;
      uint32_t where = 0, len = 0, next = h;
      uint8_t state = 0;
      if (h == kRootHandle.value()) {
        where = table_pos + 1;
        len = length;
      } else if (auto it = entries_.find(h); it != entries_.end()) {
        where = it->second.position + 1;
        len = lengths_.at(it->second.position);
        next = it->second.next;
        state = it->second.state;
      }
      Store32(e + ent::kWhere, where);
      Store32(e + ent::kLength, len);
      StoreRef(e + ent::kNext, MakeRef(StoreId{id}, Handle{next}));
      e[ent::kHome] = id;
      e[ent::kState] = state;
    }
    if (AddBody(t, kFlagInUse) != table_pos) throw std::logic_error("image table misplaced");

    uint8_t* h = image_.data();
    if (format_.name.size() >= 64) throw std::logic_error("image name too long");
    std::memcpy(h + fh::kName, format_.name.data(), format_.name.size());
    Store32(h + fh::kFormat, kFormatValue);
    Store32(h + fh::kTablePosition, table_pos);
    Store32(h + fh::kBase, base);
    Store32(h + fh::kTableLength, length);
    Store32(h + fh::kReserved, 0);
    Store32(h + fh::kSavedId, id);
    Store32(h + fh::kRevision, kRevisionCurrent);
    Store32(h + fh::kIdMark, uint32_t{id} << 24);  // this byte order, not derived
    h[fh::kLayout] = kLayoutValue;
    return std::move(image_);
  }

 private:
  // The position is the plain offset in the image; Finish adds the one.
  struct Entry {
    uint32_t position, next;
    uint8_t state;
  };
  static void PutText(uint8_t* at, uint32_t capacity, const std::u16string& text) {
    // The limit is in UTF-16 units, although the count written with the text is in bytes.
    if (text.size() > capacity) throw std::logic_error("image table text too long");
    WriteTableText(at, capacity, text, TextCount::kBytes);
  }

  ImageFormat format_;
  std::vector<uint8_t> image_;
  std::map<uint32_t, uint32_t> lengths_;  // body position -> exact length
  std::map<uint32_t, Entry> entries_;     // handle -> body, next ring member and state
};

// The class objects: one body per distinct method vector, shared by a ring of the classes that
// have it, in ascending handle order.
void AddClassObjects(const ClassTable& classes, ImageWriter& w) {
  std::map<std::vector<uint32_t>, std::vector<uint32_t>> rings;
  // The map sorts by slot contents, so walking it would place bodies by slot value. This list
  // keeps the order in which each vector first appears: if the first and third classes match,
  // their shared body comes first and the second class's body follows.
  std::vector<std::vector<uint32_t>> order;  // by first member
  for (uint32_t cls = kFirstClass; cls <= kLastClass; cls += kClassStep) {
    const std::vector<uint32_t>& slots = classes.Slots(cls);
    auto [it, added] = rings.try_emplace(slots);
    if (added) order.push_back(slots);
    it->second.push_back(cls);
  }
  for (const std::vector<uint32_t>& slots : order) {
    std::vector<uint8_t> elements(4 * slots.size());
    for (size_t i = 0; i < slots.size(); ++i) Store32(elements.data() + 4 * i, slots[i]);
    const std::vector<uint8_t> obj =
        MakeObject(kClassClass, classes.Fixed(kClassClass), classes.Element(kClassClass), elements);
    // A class number is itself the handle of its class object, so the ring of classes can be
    // passed as handles.
    w.Share(rings.at(slots), w.AddBody(obj, kFlagInUse | kFlagClass));
  }
}

std::vector<uint8_t> Empty(const ClassTable& classes, uint32_t cls,
                           const std::vector<uint8_t>& elements = {}) {
  // With no elements the result is just a header carrying the class's fixed and element sizes;
  // passing elements gives a filled object of that class.
  return MakeObject(cls, classes.Fixed(cls), classes.Element(cls), elements);
}

}  // namespace

std::vector<uint8_t> BuildStoreImage(const ImageFormat& format,
                                     const std::vector<ImageObject>& objects) {
  ImageWriter w(format);
  // Each object gets a ring of one, so equal bytes under two handles are still stored twice.
  for (const ImageObject& obj : objects) w.Add(obj);
  return w.Finish();
}

std::vector<uint8_t> BuildTemplateImage(const ClassTable& classes,
                                        const std::vector<ImageObject>& application) {
  ImageFormat format;
  format.name = kPreferencesTemplateName;
  format.recorded_id = 0;
  // Also the upper bound for application handles: Share throws for one at or beyond it.
  format.table_length = kPreferencesTableMin;
  format.base_is_length = true;
  format.saved_once = kSavedOnce;
  format.store_state = kStoreNoUndoLog;
  ImageWriter w(format);
  w.Add({kClassSizeTableHandle, classes.SizeTableBody()});
  AddClassObjects(classes, w);
  w.Add({kEmptyByteArrayHandle, Empty(classes, kClassByteArray)});
  w.Add({kEmptyTextHandle, Empty(classes, kClassText)});
  w.Add({kEmptyUndoLogHandle, Empty(classes, kClassByteArray, EmptyUndoLogImage(kEmptyUndoLogId))});
  w.Add({kFieldLayoutTableHandle, classes.LayoutTableBody()});
  w.Add({kCharTableHandle, Empty(classes, kClassCharTable, CharTableElementBytes())});
  // Added last, so the engine's handles are already taken and an application object that reuses
  // one throws.
  for (const ImageObject& obj : application) w.Add(obj);
  return w.Finish();
}

}  // namespace dl
