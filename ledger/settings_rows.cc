/*
 * Builds the rows the settings lists show by walking the document's reference lists and turning
 * stored fields into display text. PersonRows and CategoryRows both take their references from
 * Entries, active list before inactive, and CategoryRows lines its percentage texts up with the
 * order that CategoryColumns returns. Nothing is written to the store.
 */
#include "ledger/settings_rows.h"

#include <algorithm>

#include "ledger/records.h"
#include "store/handles.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

// Copies the references out first, so callers can read names without keeping a place in the list.
// ElementCount checks the element size against RefList::kElement, so the inactive lists read
// through here must have elements of that same size.
std::vector<ObjRef> Entries(StoreId store, Handle list) {
  const ObjRef l = MakeRef(store, list);
  std::vector<ObjRef> refs(ElementCount(l, RefList::kElement));
  for (uint32_t i = 0; i < refs.size(); ++i) refs[i] = RefList::Entry::Get(l, i);
  return refs;
}

std::string DateText(PackedDate date) {
  return date ? FormatDate(date) : std::string();
}

bool NamesAPerson(const std::u16string& name, const std::vector<ObjRef>& persons) {
  return std::any_of(persons.begin(), persons.end(),
                     [&](ObjRef p) { return CompareText(name, ReadText(p)) == 0; });
}

}  // namespace

std::vector<PersonRow> PersonRows(StoreId store) {
  std::vector<PersonRow> rows;
  for (const bool active : {true, false})
    for (const ObjRef p : Entries(store, active ? doc_ref::kPersons : doc_ref::kInactivePersons))
      rows.push_back({p, ReadText(p), DateText(Person::MovedIn::Get(p)),
                      DateText(Person::MovedOut::Get(p)), active});
  return rows;
}

std::vector<ObjRef> CategoryColumns(StoreId store) {
  std::vector<std::pair<std::u16string, ObjRef>> named;
  for (const Handle list : {doc_ref::kPersons, doc_ref::kInactivePersons})
    for (const ObjRef p : Entries(store, list)) named.push_back({ReadText(p), p});
  // Names are read once, before sorting, and the stable sort keeps an active person ahead of an
  // inactive one with an equal name.
  std::stable_sort(named.begin(), named.end(),
                   [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
  std::vector<ObjRef> columns;
  for (const auto& [name, p] : named) columns.push_back(p);
  return columns;
}

std::vector<CategoryRow> CategoryRows(StoreId store) {
  const std::vector<ObjRef> columns = CategoryColumns(store);
  const ObjRef split = MakeRef(store, doc_ref::kSplitEqually);
  const ObjRef custom = MakeRef(store, doc_ref::kCustomChoice);
  std::vector<CategoryRow> rows;
  for (const bool active : {true, false}) {
    const std::vector<ObjRef> persons =
        Entries(store, active ? doc_ref::kPersons : doc_ref::kInactivePersons);
    for (const ObjRef c :
         Entries(store, active ? doc_ref::kChargeChoices : doc_ref::kInactiveChoices)) {
      if (c == split || c == custom) continue;
      CategoryRow row{c, ReadText(c), active, std::vector<std::string>(columns.size())};
      // A person's own choice is recognised only by its name, compared with the persons of the
      // same active state.
      if (NamesAPerson(row.name, persons)) continue;
      const ObjRef shares = ChargeChoice::Shares::Get(c);
      // A reference of 0 stops the loop before ElementCount runs, leaving the row blank; a share
      // whose person has no column is passed over.
      for (uint32_t i = 0; shares != ObjRef{} && i < ElementCount(shares, ShareEntry::kSize); ++i) {
        const auto at =
            std::find(columns.begin(), columns.end(), ShareEntry::Person::Get(shares, i));
        if (at != columns.end())
          row.percents[at - columns.begin()] = FormatPercent(ShareEntry::Fraction::Get(shares, i));
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

}  // namespace dl
