// The Settings dialog without its window: the checks of its cells and fields, and the write of
// everything at Accept. The dialog edits copies (the rows below); nothing in the document changes
// until Accept, whose write is one "Change Settings" action (the caller begins it).
#ifndef DIVVYLOOM_LEDGER_SETTINGS_WRITE_H_
#define DIVVYLOOM_LEDGER_SETTINGS_WRITE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "resources/strings.h"
#include "store/format.h"
#include "values/entry_errors.h"

namespace dl {

// Message ids of the name checks.
inline constexpr StringId kStringNameEmpty{32850};      // "Names must be at least one ..."
inline constexpr StringId kStringNameTaken{32849};      // "That name already exists. ..."
inline constexpr StringId kStringNameReserved{32851};   // "That's a really dumb name. ..."
inline constexpr StringId kStringNobodyChecked{32887};  // "At least one person must be checked."
inline constexpr StringId kStringChargeToUnknown{32916};
inline constexpr StringId kStringPersonUnknown{32917};

struct PersonEdit {
  ObjRef person = ObjRef{};  // 0: added in the dialog
  std::u16string name;
  std::string moved_in, moved_out;  // date cells; empty = no date
  bool active = true;
};

struct CategoryEdit {
  ObjRef choice = ObjRef{};  // 0: added in the dialog
  std::u16string name;
  bool active = true;
  std::vector<std::string> percents;  // one cell per person column; empty = no share
};

struct SettingsEdit {
  std::vector<PersonEdit> people;
  std::vector<std::u16string> columns;  // the category list's person columns, left to right
  std::vector<CategoryEdit> categories;
  std::u16string charge_to, paid_by;  // the default boxes' texts
  bool taxed = false;
  std::string tax_rate;
  std::vector<std::u16string> paid_to;  // the remembered Paid To names the dialog keeps
};

// The name checks of a people (`person` true) or category row: none when `name` may stand in row
// `row`, else the message id. Names are compared by the text comparison; people may not be called
// "nobody", "Split Equally" or "Custom...", categories neither of the last two; a name used by
// another row of either list is taken.
StringId CheckName(const SettingsEdit& edit, bool person, size_t row, std::u16string_view name);
// A date cell: empty is no date; otherwise it must parse, and `normal` gets the shown form.
EntryError CheckDateCell(std::string_view text, std::string* normal);
// A percentage cell of category row `row`, column `column`: empty is accepted as it is (no
// rebalancing). Otherwise the typed share is set and the row rebalanced to 100 %: starting right
// of the column, cyclically, each column takes what is missing (or gives up what is too much, down
// to 0). The cells show FormatPercent, or nothing for 0.
EntryError SetPercentCell(SettingsEdit* edit, size_t row, size_t column, std::string_view text);

struct SettingsRefusal {
  StringId message;                     // the refusal's message, or none
  EntryError code = EntryError::kNone;  // the tax rate's entry error, or none
  bool refused() const { return message || code != EntryError::kNone; }
};
// The checks of Accept before anything is written: someone checked, the default boxes naming an
// active choice and an active person, the tax rate a percentage.
SettingsRefusal CheckAccept(const SettingsEdit& edit);

// True when some category row holds a cell (of any value, "0.00%" too) in the column of the
// person named `person`: such a person is stored even when unchecked, and cannot be deleted.
bool CategoryCellFor(const SettingsEdit& edit, std::u16string_view person);

// Writes the people, the categories, the defaults of new receipts and the Paid To list into the
// document of `store`, each where it differs (CheckAccept passed; the caller began the action).
// Unchecked people added in the dialog without a category cell, and unchecked new categories,
// are not stored. True when what balances depend on changed: a person joined or left the active
// list or got other dates, or a category's shares were rewritten (re-rounded ones too).
bool WriteSettings(StoreId store, const SettingsEdit& edit);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_SETTINGS_WRITE_H_
