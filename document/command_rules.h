// Whether each command of the command table (resources/commands.h) is enabled. The windows fill a
// CommandState from the open document and from what has the focus, and ask here; nothing in this
// file looks at a window, so every rule can be tested over the states that change it.
#ifndef DIVVYLOOM_DOCUMENT_COMMAND_RULES_H_
#define DIVVYLOOM_DOCUMENT_COMMAND_RULES_H_

#include <cstdint>

#include "resources/commands.h"

namespace dl {

class Document;

enum class FocusedView : uint8_t { kOther, kSummary, kReceiptForm, kItemList };

struct CommandState {
  bool document_open = false;
  bool never_saved = false;  // the store still lives in its temporary file
  bool table_clean = false;  // the store's handle table is as it was last written
  bool undo_label = false;   // the document's undo step has a label
  bool main_window_active = false;
  bool receipt_open = false;  // a receipt is open in the form
  FocusedView focus = FocusedView::kOther;
  bool focused_view_can_delete = false;  // the focused view has something Delete would remove
  bool edit_focused = false;             // a text field of the receipt form has the focus
  bool edit_selection = false;           // ... and some of its text is selected
  bool clipboard_text = false;           // the clipboard holds text
  uint32_t summary_rows = 0;
  // The first two selected rows of the summary (-1 when there are fewer).
  int64_t first_selected = -1;
  int64_t second_selected = -1;
  uint32_t payup_lines = 0;
};

bool CommandEnabled(Rule rule, const CommandState& state);

// Fills in the fields the document itself decides: open, never saved, table clean, undo label,
// the summary's rows and selection, the pay-up lines and whether a receipt is open.
void ReadDocumentState(const Document& document, CommandState* state);

// The summary's Delete rule: some row selected and the first selected row not the last row.
bool SummaryCanDelete(const CommandState& state);

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_COMMAND_RULES_H_
