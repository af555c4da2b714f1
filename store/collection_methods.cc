// The sorted collection methods: elements of the object's element size, ordered by the compare
// method in slot 7 of the collection's class. Compare methods may load other objects, so a search
// or sort holds the collection's block in place while it runs; an element to insert is copied
// first, since it may lie in a block that moves.
#include <cstring>
#include <vector>

#include "store/handles.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/sorted_ops.h"
#include "store/store.h"

namespace dl {

namespace {

constexpr MessageOffset kCompareOffset = SlotOffset(sorted_slot::kCompare);

// The element array of a resolved collection.
struct Layout {
  // Positions are byte offsets from the start of the object. With fixed 16, element 4 and count 3
  // the elements lie at 16, 20 and 24 and End() is 28, which IsElement refuses, as it does 22. The
  // fixed part includes the header, so 0 is never an element's position and can stand for a failed
  // find.
  uint32_t fixed, element, count;
  uint32_t Position(size_t index) const { return fixed + static_cast<uint32_t>(index) * element; }
  uint32_t End() const { return Position(count); }
  bool IsElement(uint32_t position) const {
    return position >= fixed && position < End() && (position - fixed) % element == 0;
  }
};

Layout LayoutOf(const uint8_t* obj, ObjRef ref) {
  const uint32_t element = OElement(obj);
  const uint32_t fixed = OFixed(obj);
  const uint32_t length = ObjLength(ref);
  // The order of the tests matters: a zero element size would divide by zero, and a fixed part
  // beyond the length would wrap the unsigned subtraction. IsElement also divides by element and
  // relies on this check.
  if (element == 0 || fixed > length || (length - fixed) % element != 0)
    throw StoreError("A collection's elements do not fit its sizes.");
  return {fixed, element, (length - fixed) / element};
}

std::vector<uint8_t> CopyElement(const uint8_t* source, uint32_t element) {
  if (!source) throw StoreError("No element was given.");
  return std::vector<uint8_t>(source, source + element);
}

// Callers treat the index of a failed search as the place where the key belongs. The pin keeps obj
// valid while compare methods run, and ends with the return, before a caller changes the object's
// length.
SearchResult SearchBy(ObjRef ref, const uint8_t* key, SearchMode mode) {
  const uint8_t* obj = ObjResolve(ref);
  const Layout l = LayoutOf(obj, ref);
  ObjectHeap::Pin keep(*Eng().heap, EWhere(EntryOf(ref)));
  return BinarySearch(
      l.count,
      [&](size_t i) {
        const uint8_t* element = obj + l.Position(i);
        return ObjSend<int32_t>(kCompareOffset, ref, key, element);
      },
      mode);
}

uint8_t* InsertElement(ObjRef ref, uint32_t position, const std::vector<uint8_t>& item) {
  ObjInsertBytes(ref, position, item.data(), static_cast<uint32_t>(item.size()));
  return ObjResolve(ref);
}

// Slots 6 and 14: overwrites the first equal element or inserts; the element's position, or
// kReplaced.
uint32_t ReplaceOrInsert(uint8_t* self, ObjRef ref, const uint8_t* source) {
  const Layout l = LayoutOf(self, ref);
  const std::vector<uint8_t> item = CopyElement(source, l.element);
  const SearchResult r = SearchBy(ref, item.data(), SearchMode::kFirstEqual);
  if (r.found) {
    // The compare methods can load other objects, so self may be stale by now and the address is
    // taken again, this time for writing. Overwriting an equal element keeps the order.
    uint8_t* obj = ObjResolveForWrite(ref);
    std::memcpy(obj + l.Position(r.index), item.data(), item.size());
    return kReplaced;
  }
  InsertElement(ref, l.Position(r.index), item);
  return l.Position(r.index);
}

}  // namespace

namespace sorted {

// Does not consult the compare method, so a caller who picks a position in a sorted collection
// must keep the order. Position 0 means the front and kInsertAtEnd the end, which are the same
// place in an empty collection.
uint8_t* InsertAt(uint8_t* self, ObjRef ref, const uint8_t* source, uint32_t position) {
  const Layout l = LayoutOf(self, ref);
  uint32_t at = position;
  if (position == 0) {
    at = l.fixed;
  } else if (position == kInsertAtEnd) {
    at = l.End();
  } else if (position != l.End() && !l.IsElement(position)) {
    throw StoreError("An insert position is not an element boundary.");
  }
  return InsertElement(ref, at, CopyElement(source, l.element));
}

uint8_t* InsertUnlessPresent(uint8_t* self, ObjRef ref, const uint8_t* source) {
  const Layout l = LayoutOf(self, ref);
  const std::vector<uint8_t> item = CopyElement(source, l.element);
  const SearchResult r = SearchBy(ref, item.data(), SearchMode::kFirstEqual);
  if (r.found) return ObjResolve(ref);
  return InsertElement(ref, l.Position(r.index), item);
}

uint8_t* InsertSorted(uint8_t* self, ObjRef ref, const uint8_t* source) {
  const Layout l = LayoutOf(self, ref);
  const std::vector<uint8_t> item = CopyElement(source, l.element);
  // kLastEqual puts a new element after its equals. Among 3, 5, 5, 9 a new 5 finds index 2 and
  // goes in at index 3; a 4 is not found and goes in at index 1.
  const SearchResult r = SearchBy(ref, item.data(), SearchMode::kLastEqual);
  return InsertElement(ref, l.Position(r.found ? r.index + 1 : r.index), item);
}

uint8_t* InsertOrReplace(uint8_t* self, ObjRef ref, const uint8_t* source) {
  ReplaceOrInsert(self, ref, source);
  return ObjResolve(ref);
}

int32_t CompareUnsigned(uint8_t* self, ObjRef, const uint8_t* key, const uint8_t* element) {
  if (OElement(self) < 4) throw StoreError("The unsigned compare needs 4-byte elements.");
  // Compared, not subtracted: 1 minus 0xFFFFFFFF wraps to 2, which has the wrong sign, whereas
  // this gives -1.
  const uint32_t a = Load32(key), b = Load32(element);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Compares whole elements byte by byte and sends no compare message, so it needs neither sorted
// elements nor a method in slot 7.
uint32_t FindEqual(uint8_t* self, ObjRef ref, const uint8_t* source) {
  const Layout l = LayoutOf(self, ref);
  const std::vector<uint8_t> item = CopyElement(source, l.element);
  for (uint32_t i = 0; i < l.count; ++i)
    if (std::memcmp(self + l.Position(i), item.data(), item.size()) == 0) return l.Position(i);
  return 0;
}

uint32_t Find(uint8_t* self, ObjRef ref, const uint8_t* key) {
  const Layout l = LayoutOf(self, ref);
  const SearchResult r = SearchBy(ref, key, SearchMode::kFirstEqual);
  return r.found ? l.Position(r.index) : 0;
}

// The mode byte goes in as the choice among equal elements and comes back as 1 for found or 0 for
// not found. The result is a position in both cases; for a missing key it may be End(), where no
// element lies.
uint32_t Search(uint8_t* self, ObjRef ref, const uint8_t* key, uint8_t* mode) {
  if (!mode) throw StoreError("A search needs a mode.");
  const Layout l = LayoutOf(self, ref);
  const SearchMode m = *mode == kSearchLastEqual ? SearchMode::kLastEqual : SearchMode::kFirstEqual;
  const SearchResult r = SearchBy(ref, key, m);
  *mode = r.found ? 1 : 0;
  return l.Position(r.index);
}

uint8_t* RemoveAt(uint8_t* self, ObjRef ref, uint32_t position) {
  const Layout l = LayoutOf(self, ref);
  if (!l.IsElement(position)) throw StoreError("A remove position names no element.");
  ObjRemoveBytes(ref, position, l.element);
  return ObjResolve(ref);
}

void Sort(uint8_t* self, ObjRef ref) {
  const Layout l = LayoutOf(self, ref);
  if (l.count < 2) return;
  uint8_t* obj = ObjResolveForWrite(ref);
  // One pin covers the whole sort, because both lambdas work on the same obj pointer while compare
  // methods may load other objects.
  ObjectHeap::Pin keep(*Eng().heap, EWhere(EntryOf(ref)));
  std::vector<uint8_t> spare(l.element);
  HeapSort(
      l.count,
      [&](size_t i, size_t j) {
        const uint8_t* a = obj + l.Position(i);
        const uint8_t* b = obj + l.Position(j);
        return ObjSend<int32_t>(kCompareOffset, ref, a, b);
      },
      [&](size_t i, size_t j) {
        uint8_t* a = obj + l.Position(i);
        uint8_t* b = obj + l.Position(j);
        std::memcpy(spare.data(), a, l.element);
        std::memcpy(a, b, l.element);
        std::memcpy(b, spare.data(), l.element);
      });
}

uint32_t InsertOrReplaceAt(uint8_t* self, ObjRef ref, const uint8_t* source) {
  return ReplaceOrInsert(self, ref, source);
}

// A linear scan that stops at the first match, so the elements need not be sorted by this word.
uint32_t FindFirstWord(uint8_t* self, ObjRef ref, uint32_t key) {
  const Layout l = LayoutOf(self, ref);
  if (l.element < 4) throw StoreError("The collection's elements hold no 32-bit word.");
  for (uint32_t i = 0; i < l.count; ++i)
    if (Load32(self + l.Position(i)) == key) return l.Position(i);
  return 0;
}

}  // namespace sorted

}  // namespace dl
