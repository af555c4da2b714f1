// The people and the Charge To choices of a household document. A person comes with a choice of
// the same name that charges the person alone; a category is a choice that divides by fixed
// fractions. New records are copies of the empty prototypes of the preferences store, and every
// list they join stays sorted by the text comparison of names.
#ifndef DIVVYLOOM_LEDGER_HOUSEHOLD_H_
#define DIVVYLOOM_LEDGER_HOUSEHOLD_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "store/format.h"

namespace dl {

// Inserts the reference r into the sorted reference list `list` after its equals (by the list's
// compare); RemoveRef takes out the first element that is r, if any.
void InsertSortedRef(ObjRef list, ObjRef r);
void RemoveRef(ObjRef list, ObjRef r);

// A new record in the document of store `store`: a copy of the empty prototype `prototype` of
// the preferences store (pref_ref::kPersonPrototype, kChoicePrototype, kShareListPrototype).
ObjRef FromPrototype(Handle prototype, StoreId store);

struct NewPerson {
  ObjRef person;
  ObjRef choice;  // the person's own choice: a ShareList with the single entry (1.0, person)
};

// Adds a person named `name` to the document of store `store`: the Person joins the active
// persons (0x2B0) and the Owned By choices (0x2A0), its choice the active Charge To choices
// (0x1A0).
NewPerson AddPerson(StoreId store, std::u16string_view name);

struct Share {
  ObjRef person;
  double fraction;  // 1.0 = 100 %
};

// A new ShareList in the document of store `store` holding one entry per share, in the order
// given, each with the typed marks `marks` (ShareEntry::kTypedAmount, kTypedPercentage or 0).
ObjRef NewShareList(StoreId store, std::span<const Share> shares, uint8_t marks = 0);

// Adds a category named `name`, one ShareList entry per share in the order given, to the active
// Charge To choices; returns the choice.
ObjRef AddCategory(StoreId store, std::u16string_view name, std::span<const Share> shares);

// The choice of `person`'s own name among the active Charge To choices (among the inactive ones
// when `active` is false), found by the binary search of that list; 0 when no name compares equal.
ObjRef FindPersonChoice(ObjRef person, bool active);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_HOUSEHOLD_H_
