/*
 * Puts the name lists of one document back in order under the text comparison in use and counts
 * the lists it had to change. Each list is copied out of the store, paired with the names its
 * elements refer to, and tested; a list already in order is never opened for writing. Whole
 * elements move, so data stored beside a reference travels with it.
 */
#include "ledger/name_order.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/text_ops.h"

namespace dl {

namespace {

constexpr Handle kNameLists[] = {doc_ref::kChargeChoices,   doc_ref::kInactiveChoices,
                                 doc_ref::kInactivePersons, doc_ref::kOwnedByChoices,
                                 doc_ref::kPersons,         doc_ref::kPaidToNames};

bool HasBody(ObjRef r) {
  if (!HandleInTable(r)) return false;
  const uint8_t* e = EntryOf(r);
  return !(EState(e) & kStateFree) && EWhere(e) != 0;
}

std::u16string NameOrEmpty(ObjRef r) {
  if (!r || !HasBody(r)) return std::u16string();
  try {
    return NameText(r);
  } catch (const StoreError&) {
    return std::u16string();
  }
}

struct Element {
  std::u16string name;
  std::vector<uint8_t> bytes;
};

// True when it wrote the list.
bool Resort(ObjRef list) {
  if (!HasBody(list)) return false;
  NameListShape shape{};
  try {
    shape = NameListShapeOf(list);
  } catch (const StoreError&) {
    return false;
  }
  // The elements are copied out first, so no pointer into the store is held while the names are
  // read; the list is resolved again for the write.
  std::vector<Element> elements;
  {
    const uint8_t* obj = ObjResolve(list);
    for (uint32_t i = 0; i < shape.count; ++i) {
      const uint8_t* e = obj + shape.fixed + i * shape.element;
      elements.push_back({std::u16string(), std::vector<uint8_t>(e, e + shape.element)});
    }
  }
  for (Element& e : elements) e.name = NameOrEmpty(LoadRef(e.bytes.data()));
  const auto before = [](const Element& a, const Element& b) {
    return CompareText(a.name, b.name) < 0;
  };
  // The comparison is strict, so equal neighbours count as sorted.
  if (std::is_sorted(elements.begin(), elements.end(), before)) return false;
  std::stable_sort(elements.begin(), elements.end(), before);
  uint8_t* obj = ObjResolveForWrite(list);
  for (size_t i = 0; i < elements.size(); ++i)
    std::memcpy(obj + shape.fixed + i * shape.element, elements[i].bytes.data(), shape.element);
  return true;
}

}  // namespace

uint32_t ResortNameLists(StoreId store) {
  uint32_t resorted = 0;
  for (const Handle handle : kNameLists)
    if (Resort(MakeRef(store, handle))) ++resorted;
  return resorted;
}

}  // namespace dl
