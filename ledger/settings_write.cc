/*
 * Checks the edits made in the settings dialog and writes an accepted set into the document's
 * records. CheckName, CheckDateCell and SetPercentCell deal with single entries, CheckAccept
 * judges the whole edit, and none of them touches the document. WriteSettings then takes one set
 * of list references through people, categories and defaults, in that order, because the later
 * stages find by name what the earlier ones stored. Its result tells whether something that moves
 * balances changed; renames and new defaults alone do not count.
 */
#include "ledger/settings_write.h"

#include <algorithm>
#include <cmath>

#include "ledger/household.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr MessageOffset kRemoveAt = SlotOffset(sorted_slot::kRemoveAt);

bool SameName(std::u16string_view a, std::u16string_view b) {
  return CompareText(a, b) == 0;
}

// --- Lists of references ---

bool ListHas(ObjRef list, ObjRef r) {
  const uint32_t n = ElementCount(list, RefList::kElement);
  for (uint32_t i = 0; i < n; ++i)
    if (RefList::Entry::Get(list, i) == r) return true;
  return false;
}

// Takes r out of the list and puts it back at its sorted place (its name changed).
void Reposition(ObjRef list, ObjRef r) {
  // Callers store the new name before this, so the insertion sorts by it.
  RemoveRef(list, r);
  InsertSortedRef(list, r);
}

// The first object of the list whose name compares equal to `name`, 0 when none.
ObjRef FindByName(ObjRef list, std::u16string_view name) {
  const uint32_t n = ElementCount(list, RefList::kElement);
  for (uint32_t i = 0; i < n; ++i) {
    const ObjRef r = RefList::Entry::Get(list, i);
    if (r && SameName(ReadText(r), name)) return r;
  }
  return ObjRef{};
}

// A blank cell leaves the date as constructed. The parse result is not looked at, so the cell
// should already have passed CheckDateCell.
PackedDate DateOf(const std::string& cell) {
  PackedDate date;
  if (!cell.empty()) ParseDate(cell, &date);
  return date;
}

double PercentOf(const std::string& cell) {
  double fraction = 0;
  if (!cell.empty()) ParsePercent(cell, &fraction);
  return fraction;
}

// Zero becomes a blank cell, which WriteCategories takes as no share entry at all.
std::string PercentCell(double fraction) {
  return fraction == 0.0 ? std::string() : FormatPercent(fraction);
}

// Replaces the share list's entries with `entries` where they differ; true when it wrote.
bool WriteShares(ObjRef list, const std::vector<uint8_t>& entries) {
  const uint32_t fixed = OFixed(ObjResolveChecked(list));
  const uint32_t length = ObjLength(list);
  {
    // This pointer is confined to the comparison; the object is resolved again after ObjSetLength,
    // since a pointer into the heap must not be kept across a change of length.
    const uint8_t* obj = ObjResolve(list);
    if (length == fixed + entries.size() && std::equal(entries.begin(), entries.end(), obj + fixed))
      return false;
  }
  ObjSetLength(list, fixed + static_cast<uint32_t>(entries.size()), 0);
  uint8_t* obj = ObjResolveForWrite(list);
  std::copy(entries.begin(), entries.end(), obj + fixed);
  return true;
}

// The lists of one document that the write stages share. WritePeople keeps active persons in
// owned_by as well as in persons.
struct Lists {
  ObjRef persons, inactive_persons, choices, inactive_choices, owned_by;
};

// Returns true when a person joined or left a list or a date changed: what moves balances.
bool WritePeople(StoreId store, const SettingsEdit& edit, const Lists& l) {
  bool moved = false;
  for (const PersonEdit& row : edit.people) {
    // A new row that is unchecked is dropped, unless a category has a percentage for that name:
    // WriteCategories looks its columns up among the stored persons and would otherwise lose the
    // share.
    if (!row.active && !row.person && !CategoryCellFor(edit, row.name)) continue;
    ObjRef person = row.person, choice = ObjRef{};
    bool was_active = false, listed = false;
    if (!person) {
      person = FromPrototype(pref_ref::kPersonPrototype, store);
      choice = FromPrototype(pref_ref::kChoicePrototype, store);
      const ObjRef shares = FromPrototype(pref_ref::kShareListPrototype, store);
      uint8_t entry[ShareEntry::kSize] = {};
      // A new person's own choice charges everything to that person: one entry with the fraction
      // 1.0, which is 100 %.
      StoreF64(entry + ShareEntry::Fraction::kOffset, 1.0);
      StoreRef(entry + ShareEntry::Person::kOffset, person);
      ObjInsertBytes(shares, ObjLength(shares), entry, sizeof entry);
      ChargeChoice::Shares::Set(choice, shares);
    } else {
      ObjResolveChecked(person);
      was_active = ListHas(l.persons, person);
      listed = true;
      // Only an equal name ties a person to their own choice, so it is looked up by the stored
      // name before WriteText replaces that name. It may be 0, hence the tests of choice below.
      choice = FindByName(was_active ? l.choices : l.inactive_choices, ReadText(person));
    }
    bool changed = WriteText(person, row.name);
    bool dates = Person::MovedIn::Set(person, DateOf(row.moved_in));
    // The |= operator does not short-circuit, so this date is written even when the first one
    // already changed.
    dates |= Person::MovedOut::Set(person, DateOf(row.moved_out));
    changed |= dates;
    moved |= dates || !listed || was_active != row.active;
    if (choice) WriteText(choice, row.name);

    const ObjRef persons = row.active ? l.persons : l.inactive_persons;
    const ObjRef choices = row.active ? l.choices : l.inactive_choices;
    if (!listed || was_active != row.active) {
      // The person and the choice enter their new lists before they leave the old ones, so a
      // listed record is never without a list in between.
      InsertSortedRef(persons, person);
      if (row.active)
        InsertSortedRef(l.owned_by, person);
      else
        RemoveRef(l.owned_by, person);
      if (choice) InsertSortedRef(choices, choice);
      if (listed) {
        RemoveRef(was_active ? l.persons : l.inactive_persons, person);
        if (choice) RemoveRef(was_active ? l.choices : l.inactive_choices, choice);
      }
    } else if (changed) {
      // The row stays in the same lists, but they are sorted by name, so each one holding the
      // person or the choice needs it put back in place.
      Reposition(persons, person);
      if (choice) Reposition(choices, choice);
      if (row.active) Reposition(l.owned_by, person);
    }
  }
  return moved;
}

// Returns true when a category's shares changed.
bool WriteCategories(StoreId store, const SettingsEdit& edit, const Lists& l) {
  bool moved = false;
  // The person of each column, found by name among the stored persons.
  std::vector<ObjRef> column_person(edit.columns.size());
  for (size_t i = 0; i < edit.columns.size(); ++i) {
    // Active persons are preferred over inactive ones. A column that matches nobody keeps 0, and
    // its cells are skipped below.
    column_person[i] = FindByName(l.persons, edit.columns[i]);
    if (!column_person[i]) column_person[i] = FindByName(l.inactive_persons, edit.columns[i]);
  }
  for (const CategoryEdit& row : edit.categories) {
    if (!row.active && !row.choice) continue;
    ObjRef choice = row.choice;
    bool listed = false, was_active = false;
    if (!choice) {
      choice = FromPrototype(pref_ref::kChoicePrototype, store);
      ChargeChoice::Shares::Set(choice, FromPrototype(pref_ref::kShareListPrototype, store));
    } else {
      ObjResolveChecked(choice);
      was_active = ListHas(l.choices, choice);
      listed = true;
    }
    // Builds the whole list in column order, one 16-byte entry for each filled cell. Cells of 60
    // %, blank and 40 % give two entries, 32 bytes, for the first and third columns.
    std::vector<uint8_t> entries;
    for (size_t i = 0; i < row.percents.size() && i < column_person.size(); ++i) {
      if (row.percents[i].empty() || !column_person[i]) continue;
      uint8_t entry[ShareEntry::kSize] = {};
      StoreF64(entry + ShareEntry::Fraction::kOffset, PercentOf(row.percents[i]));
      StoreRef(entry + ShareEntry::Person::kOffset, column_person[i]);
      entries.insert(entries.end(), entry, entry + sizeof entry);
    }
    ObjRef shares = ChargeChoice::Shares::Get(choice);
    // A stored choice may have no share list yet, and WriteShares needs one to write into.
    if (!shares) {
      shares = FromPrototype(pref_ref::kShareListPrototype, store);
      ChargeChoice::Shares::Set(choice, shares);
    }
    moved |= WriteShares(shares, entries);
    const bool renamed = WriteText(choice, row.name);
    const ObjRef target = row.active ? l.choices : l.inactive_choices;
    if (!listed || was_active != row.active) {
      InsertSortedRef(target, choice);
      if (listed) RemoveRef(was_active ? l.choices : l.inactive_choices, choice);
    } else if (renamed) {
      Reposition(target, choice);
    }
  }
  return moved;
}

// Updates the record new receipts are copied from; its item 0 must exist. Names are sought in the
// active lists only, and one that is not found is stored as 0. Paid To names missing from the edit
// are removed, but none are added.
void WriteDefaults(StoreId store, const SettingsEdit& edit, const Lists& l) {
  const ObjRef model = MakeRef(store, doc_ref::kNewReceipt);
  ReceiptItem::ChargeTo::Set(model, 0, FindByName(l.choices, edit.charge_to));
  Receipt::PaidBy::Set(model, FindByName(l.persons, edit.paid_by));
  const uint8_t flags = ReceiptItem::Flags::Get(model, 0);
  // Only the kTaxed bit changes. With flags 0x41, clearing it leaves 0x01, so the confirmation bit
  // survives.
  ReceiptItem::Flags::Set(model, 0,
                          edit.taxed ? flags | ReceiptItem::kTaxed
                                     : flags & static_cast<uint8_t>(~ReceiptItem::kTaxed));
  ReceiptItem::TaxRate::Set(model, 0, PercentOf(edit.tax_rate));

  const ObjRef names = MakeRef(store, doc_ref::kPaidToNames);
  // Runs from the last element down, so a removal does not shift the elements still to be visited.
  for (uint32_t i = ElementCount(names, PaidToList::kElement); i-- > 0;) {
    const ObjRef name = PaidToList::Name::Get(names, i);
    // A reference of 0 counts as an empty name, so it stays only if the edit lists an empty name.
    const std::u16string text = name != ObjRef{} ? ReadText(name) : std::u16string();
    const bool kept = std::any_of(edit.paid_to.begin(), edit.paid_to.end(),
                                  [&](const std::u16string& n) { return SameName(n, text); });
    if (!kept)
      ObjSend<uint8_t*>(kRemoveAt, names, record::ElementAt(names, PaidToList::kElement, i));
  }
}

}  // namespace

bool CategoryCellFor(const SettingsEdit& edit, std::u16string_view person) {
  // Without a matching column this ends at columns.size(). Rows may hold fewer cells than there
  // are columns, so each row's length is tested before its cell is read.
  size_t column = 0;
  while (column < edit.columns.size() && !SameName(edit.columns[column], person)) ++column;
  return std::any_of(edit.categories.begin(), edit.categories.end(), [&](const CategoryEdit& c) {
    return column < c.percents.size() && !c.percents[column].empty();
  });
}

// Returns the refusal to show, or an empty StringId when the name is acceptable. The person flag
// says which list row belongs to: with person true and row 2, people[2] is not compared with
// itself but categories[2] still is. People and categories share one set of names because their
// choices are stored in the same lists.
StringId CheckName(const SettingsEdit& edit, bool person, size_t row, std::u16string_view name) {
  if (name.empty()) return kStringNameEmpty;
  for (size_t i = 0; i < edit.people.size(); ++i)
    if (!(person && i == row) && SameName(edit.people[i].name, name)) return kStringNameTaken;
  for (size_t i = 0; i < edit.categories.size(); ++i)
    if (!(!person && i == row) && SameName(edit.categories[i].name, name)) return kStringNameTaken;
  for (const std::u16string_view reserved : {u"nobody", u"Split Equally", u"Custom..."}) {
    if (!person && reserved == u"nobody") continue;
    if (SameName(reserved, name)) return kStringNameReserved;
  }
  return StringId{};
}

// On a parse error *normal is left untouched; a blank cell is valid and clears it.
EntryError CheckDateCell(std::string_view text, std::string* normal) {
  if (text.empty()) {
    normal->clear();
    return EntryError::kNone;
  }
  PackedDate date;
  if (const EntryError e = ParseDate(text, &date); e != EntryError::kNone) return e;
  *normal = FormatDate(date);
  return EntryError::kNone;
}

// Stores a typed percentage and adjusts the other columns so that the row adds up to 100 %. From
// 50, 25 and 25 %, typing 100 % in the first column makes r -0.5: the second column is emptied,
// leaving r at -0.25, and the third then drops to 0, which settles it. Clearing a cell adjusts
// nothing, and a parse error leaves the cell texts as they were.
EntryError SetPercentCell(SettingsEdit* edit, size_t row, size_t column, std::string_view text) {
  std::vector<std::string>& cells = edit->categories.at(row).percents;
  cells.resize(std::max(cells.size(), edit->columns.size()));
  if (column >= cells.size()) throw StoreError("No such person column.");
  if (text.empty()) {
    cells[column].clear();
    return EntryError::kNone;
  }
  double typed = 0;
  if (const EntryError e = ParsePercent(text, &typed); e != EntryError::kNone) return e;
  std::vector<double> values(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) values[i] = i == column ? typed : PercentOf(cells[i]);
  double sum = 0;
  for (const double v : values) sum += v;
  double r = 1.0 - sum;
  // Each visit either settles r or empties a column, which brings r up: 2n visits suffice.
  for (size_t k = 1; r != 0.0 && k <= 2 * values.size(); ++k) {
    // Starts at the column right of the typed one and wraps round, so the typed column is reached
    // only after all the others. With a single column, it takes the remainder itself.
    const size_t i = (column + k) % values.size();
    const double next = values[i] + r;
    if (next < 0.0) {
      values[i] = 0.0;
      r = next;
    } else {
      values[i] = next;
      r = 0.0;
    }
  }
  // The typed cell is rewritten in normal form; other cells keep their text unless their value
  // changed.
  for (size_t i = 0; i < cells.size(); ++i)
    if (i == column || values[i] != PercentOf(cells[i])) cells[i] = PercentCell(values[i]);
  return EntryError::kNone;
}

// Reports the first failure in order: nobody active, an unknown Charge To, an unknown payer, then
// the tax rate. An inactive person or category does not count as known.
SettingsRefusal CheckAccept(const SettingsEdit& edit) {
  const auto active_person = [&](std::u16string_view name) {
    return std::any_of(edit.people.begin(), edit.people.end(),
                       [&](const PersonEdit& p) { return p.active && p.name == name; });
  };
  if (std::none_of(edit.people.begin(), edit.people.end(),
                   [](const PersonEdit& p) { return p.active; }))
    return {kStringNobodyChecked};
  const bool charge_to =
      edit.charge_to == u"Split Equally" || active_person(edit.charge_to) ||
      std::any_of(edit.categories.begin(), edit.categories.end(),
                  [&](const CategoryEdit& c) { return c.active && c.name == edit.charge_to; });
  if (!charge_to) return {kStringChargeToUnknown};
  if (!active_person(edit.paid_by)) return {kStringPersonUnknown};
  double rate = 0;
  // The tax rate's parse error goes out beside an empty StringId, so a caller must look at both
  // members.
  return {StringId{}, ParsePercent(edit.tax_rate, &rate)};
}

bool WriteSettings(StoreId store, const SettingsEdit& edit) {
  const Lists l{MakeRef(store, doc_ref::kPersons), MakeRef(store, doc_ref::kInactivePersons),
                MakeRef(store, doc_ref::kChargeChoices), MakeRef(store, doc_ref::kInactiveChoices),
                MakeRef(store, doc_ref::kOwnedByChoices)};
  bool moved = WritePeople(store, edit, l);
  moved |= WriteCategories(store, edit, l);
  WriteDefaults(store, edit, l);
  return moved;
}

}  // namespace dl
