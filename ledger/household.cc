/*
 * Creates people and Charge To choices and keeps the sorted lists that hold them. A record is
 * cloned from its prototype into the target document and given its name and contents first, and
 * joins its lists only afterwards, since its sorted place depends on its name. List work goes
 * through messages to the list itself, so the list's own compare decides order and equality, and a
 * reference travels as its 4 stored bytes.
 */
#include "ledger/household.h"

#include <vector>

#include "ledger/records.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

constexpr MessageOffset kSearchOffset = SlotOffset(sorted_slot::kSearch);

// A choice named `name` whose new ShareList holds `shares`, in the active Charge To choices.
ObjRef AddChoice(StoreId store, std::u16string_view name, std::span<const Share> shares) {
  const ObjRef list = NewShareList(store, shares);
  const ObjRef choice = FromPrototype(pref_ref::kChoicePrototype, store);
  WriteText(choice, name);
  ChargeChoice::Shares::Set(choice, list);
  InsertSortedRef(MakeRef(store, doc_ref::kChargeChoices), choice);
  return choice;
}

}  // namespace

void InsertSortedRef(ObjRef list, ObjRef r) {
  uint8_t element[4];
  StoreRef(element, r);
  const uint8_t* source = element;
  ObjSend<uint8_t*>(SlotOffset(sorted_slot::kInsertSorted), list, source);
}

// The find message answers the position of the equal element, with 0 meaning none, and that same
// position is what the remove message takes.
void RemoveRef(ObjRef list, ObjRef r) {
  uint8_t element[4];
  StoreRef(element, r);
  const uint8_t* e = element;
  if (const uint32_t at = ObjSend<uint32_t>(SlotOffset(sorted_slot::kFindEqual), list, e))
    ObjSend<uint8_t*>(SlotOffset(sorted_slot::kRemoveAt), list, at);
}

ObjRef NewShareList(StoreId store, std::span<const Share> shares, uint8_t marks) {
  // Zero-filled, so bytes of an entry that the three writes below leave alone are stored as 0.
  std::vector<uint8_t> entries(shares.size() * ShareEntry::kSize, 0);
  for (size_t i = 0; i < shares.size(); ++i) {
    uint8_t* e = entries.data() + i * ShareEntry::kSize;
    StoreF64(e + ShareEntry::Fraction::kOffset, shares[i].fraction);
    StoreRef(e + ShareEntry::Person::kOffset, shares[i].person);
    Store8(e + ShareEntry::Marks::kOffset, marks);
  }
  const ObjRef list = FromPrototype(pref_ref::kShareListPrototype, store);
  // Appended behind whatever the prototype's copy already holds; all entries go in with one
  // insert.
  ObjInsertBytes(list, ObjLength(list), entries.data(), static_cast<uint32_t>(entries.size()));
  return list;
}

ObjRef FromPrototype(Handle prototype, StoreId store) {
  return ObjClone(MakeRef(kPreferencesStore, prototype), MakeRef(store, kRootHandle));
}

NewPerson AddPerson(StoreId store, std::u16string_view name) {
  const ObjRef person = FromPrototype(pref_ref::kPersonPrototype, store);
  WriteText(person, name);
  InsertSortedRef(MakeRef(store, doc_ref::kPersons), person);
  InsertSortedRef(MakeRef(store, doc_ref::kOwnedByChoices), person);
  // The choice is a second object with its own copy of the name, tied to the person through this
  // single share of 1.0.
  const Share own[] = {{person, 1.0}};
  return {person, AddChoice(store, name, own)};
}

ObjRef AddCategory(StoreId store, std::u16string_view name, std::span<const Share> shares) {
  return AddChoice(store, name, shares);
}

// The person's reference itself serves as the search key: the list compares the texts behind
// references, so a person can be matched against choices. The match is by name alone; the shares
// of the choice found are not looked at.
ObjRef FindPersonChoice(ObjRef person, bool active) {
  const ObjRef list =
      MakeRef(StoreIdOf(person), active ? doc_ref::kChargeChoices : doc_ref::kInactiveChoices);
  uint8_t key[4];
  StoreRef(key, person);
  const uint8_t* k = key;
  // Goes in as the kind of search wanted and comes back as the outcome; a value other than 1 is
  // treated as not found.
  uint8_t mode = kSearchFirstEqual;
  const uint32_t at = ObjSend<uint32_t>(kSearchOffset, list, k, &mode);
  if (mode != 1) return ObjRef{};
  return LoadRef(ObjResolve(list) + at);
}

}  // namespace dl
