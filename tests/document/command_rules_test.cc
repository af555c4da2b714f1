// Every command's rule over the states that change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/command_rules.h"
#include "resources/strings.h"

namespace dl {
namespace {

// Checks the rules that decide whether a command is enabled, and the table that holds the
// commands. The starting state has an open document and five summary rows, so rows 0 to 4 with the
// entry row at 4. A case's lambda changes that state, and the rule found through FindCommand is
// evaluated on the result. A second test calls SummaryCanDelete directly with different
// selections, and the last walks the command table for ids, prompts and key texts. The rules read
// a plain state, so the tests open no window or document.
CommandState Open() {
  CommandState s;
  s.document_open = true;
  s.summary_rows = 5;
  return s;
}

// One row of the rule table: `state` changes a fresh Open() in place, `enabled` is the answer
// expected afterwards, and `what` names the row when a check fails.
struct RuleCase {
  const char* what;
  uint32_t id;
  std::function<void(CommandState&)> state;
  bool enabled;
};

TEST(CommandRulesTest, EachRuleOverTheStatesThatChangeIt) {
  const RuleCase cases[] = {
      {"new: never saved", cmd::kNew, [](CommandState& s) { s.never_saved = true; }, false},
      {"new: saved once", cmd::kNew, [](CommandState&) {}, true},
      {"new: no document", cmd::kNew, [](CommandState& s) { s.document_open = false; }, false},
      {"save: never saved, clean", cmd::kSave,
       [](CommandState& s) { s.never_saved = s.table_clean = true; }, true},
      {"save: saved, clean", cmd::kSave, [](CommandState& s) { s.table_clean = true; }, false},
      {"save: saved, table changed", cmd::kSave, [](CommandState&) {}, true},
      {"undo: no label", cmd::kUndo, [](CommandState&) {}, false},
      {"undo: a label", cmd::kUndo, [](CommandState& s) { s.undo_label = true; }, true},
      {"cut: a field, no selection", cmd::kCut, [](CommandState& s) { s.edit_focused = true; },
       false},
      {"copy: a field with a selection", cmd::kCopy,
       [](CommandState& s) { s.edit_focused = s.edit_selection = true; }, true},
      {"paste: a field, clipboard empty", cmd::kPaste,
       [](CommandState& s) { s.edit_focused = true; }, false},
      {"paste: a field, text on the clipboard", cmd::kPaste,
       [](CommandState& s) { s.edit_focused = s.clipboard_text = true; }, true},
      {"paste: no field, text on the clipboard", cmd::kPaste,
       [](CommandState& s) { s.clipboard_text = true; }, false},
      {"delete: summary, something to delete", cmd::kDelete,
       [](CommandState& s) {
         // Delete needs the focus as well as something to delete: the next case sets the same flag
         // but leaves the focus at its default, and expects false.
         s.focus = FocusedView::kSummary;
         s.focused_view_can_delete = true;
       },
       true},
      {"delete: nothing focused", cmd::kDelete,
       [](CommandState& s) { s.focused_view_can_delete = true; }, false},
      {"find: main window inactive", cmd::kFind, [](CommandState&) {}, false},
      {"find next: main window active", cmd::kFindNext,
       [](CommandState& s) { s.main_window_active = true; }, true},
      {"new receipt: a receipt open", cmd::kNewReceipt,
       [](CommandState& s) { s.receipt_open = true; }, true},
      {"settings: no receipt open", cmd::kSettings, [](CommandState&) {}, false},
      {"compact: rows 1 and 2", cmd::kCompact,
       [](CommandState& s) {
         s.first_selected = 1;
         s.second_selected = 2;
       },
       true},
      {"compact: one row and the last", cmd::kCompact,
       [](CommandState& s) {
         // Row 4 is the last of the five rows from Open(), so it does not count as a second row to
         // compact: the answer is the same as for row 1 alone.
         s.first_selected = 1;
         s.second_selected = 4;
       },
       false},
      {"compact: one row", cmd::kCompact, [](CommandState& s) { s.first_selected = 1; }, false},
      {"pay up: no line", cmd::kPayUp, [](CommandState&) {}, false},
      {"pay up: a line", cmd::kPayUp, [](CommandState& s) { s.payup_lines = 1; }, true},
      {"sort: one row", cmd::kSortByDate, [](CommandState& s) { s.summary_rows = 1; }, false},
      {"sort: two rows", cmd::kSortByPaidTo, [](CommandState& s) { s.summary_rows = 2; }, true},
      {"about: always", cmd::kAbout, [](CommandState& s) { s.document_open = false; }, true},
  };
  for (const RuleCase& c : cases) {
    // A fresh state for each case keeps one lambda's changes out of the next.
    CommandState s = Open();
    c.state(s);
    const CommandSpec* command = FindCommand(c.id);
    // An id missing from the table ends the test here, before the null pointer is dereferenced
    // below.
    ASSERT_NE(command, nullptr) << c.what;
    EXPECT_EQ(CommandEnabled(command->rule, s), c.enabled) << c.what;
  }
}

TEST(CommandRulesTest, SummaryDeleteNeedsASelectedRowBeforeTheEntryRow) {
  CommandState s = Open();
  // Open() leaves the selection at its default, which gives nothing to delete.
  EXPECT_FALSE(SummaryCanDelete(s));
  s.first_selected = 4;  // the entry row alone
  EXPECT_FALSE(SummaryCanDelete(s));
  // With five rows the entry row is 4, so 3 is the highest row that can be deleted.
  s.first_selected = 3;
  EXPECT_TRUE(SummaryCanDelete(s));
}

TEST(CommandTableTest, EveryCommandHasItsPromptAndDistinctKeys) {
  std::vector<std::string> keys;
  for (const CommandSpec& c : Commands()) {
    // This compares addresses, so the loop must take each spec by reference. If two specs shared
    // an id, at least one of them would fail here.
    EXPECT_EQ(FindCommand(c.id), &c);
    EXPECT_NE(LoadString(c.prompt()), nullptr) << c.id;
    for (const char* k : c.keys)
      if (k) keys.emplace_back(k);
  }
  // Sorting puts equal key texts side by side, so adjacent_find reports a shortcut used twice.
  // Null key slots were skipped above.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

}  // namespace
}  // namespace dl
