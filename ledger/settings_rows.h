// The rows the Settings dialog's two lists load from a document: the people (active ones first,
// then the inactive ones, each list in its stored order) with their moved-in and moved-out dates,
// and the expense categories (the Charge To choices that are neither built in nor a person's own
// choice) with a percentage per person column. Read only; the dialog writes at Accept.
#ifndef DIVVYLOOM_LEDGER_SETTINGS_ROWS_H_
#define DIVVYLOOM_LEDGER_SETTINGS_ROWS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/format.h"

namespace dl {

struct PersonRow {
  ObjRef person;
  std::u16string name;
  std::string moved_in;   // FormatDate, empty for no date
  std::string moved_out;  // the same
  bool active;            // the row's check mark
};
std::vector<PersonRow> PersonRows(StoreId store);

// The person columns of the category list: every person, active or not, in name order.
std::vector<ObjRef> CategoryColumns(StoreId store);

struct CategoryRow {
  ObjRef choice;
  std::u16string name;
  bool active;
  // One text per column of CategoryColumns: FormatPercent of that person's share, empty when the
  // category has no share for the person.
  std::vector<std::string> percents;
};
std::vector<CategoryRow> CategoryRows(StoreId store);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_SETTINGS_ROWS_H_
