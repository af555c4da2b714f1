/*
 * Decides whether a command is enabled from a CommandState snapshot, and fills the part of that
 * snapshot which the document determines. A caller first runs ReadDocumentState, adds what it
 * knows about focus and clipboard, and then asks CommandEnabled for each command's rule. The rules
 * read nothing but the snapshot, so an answer is as old as the state it was given.
 */
#include "document/command_rules.h"

#include "document/document.h"
#include "ledger/payup.h"
#include "ledger/records.h"
#include "store/handles.h"

namespace dl {

// With 5 rows a first selection of 3 passes (3 + 1 < 5) and 4, the last row, does not; -1, nothing
// selected, fails the first test.
bool SummaryCanDelete(const CommandState& state) {
  return state.first_selected >= 0 && state.first_selected + 1 < state.summary_rows;
}

bool CommandEnabled(Rule rule, const CommandState& s) {
  switch (rule) {
    case Rule::kAlways:
      return true;
    case Rule::kSavedOnce:
      return s.document_open && !s.never_saved;
    case Rule::kSave:
      return s.document_open && (s.never_saved || !s.table_clean);
    case Rule::kUndo:
      return s.document_open && s.undo_label;
    case Rule::kEditSelection:
      return s.edit_focused && s.edit_selection;
    case Rule::kEditPaste:
      return s.edit_focused && s.clipboard_text;
    case Rule::kFocusedViewDelete:
      return s.focus != FocusedView::kOther && s.focused_view_can_delete;
    case Rule::kMainWindowActive:
      return s.main_window_active;
    case Rule::kReceiptOpen:
      return s.document_open && s.receipt_open;
    case Rule::kCompact:
      return s.second_selected >= 0 && s.second_selected + 1 < s.summary_rows;
    case Rule::kPayUpLine:
      return s.document_open && s.payup_lines > 0;
    case Rule::kSortable:
      return s.summary_rows > 1;
    case Rule::kDocumentOpen:
      return s.document_open;
  }
  return false;
}

void ReadDocumentState(const Document& document, CommandState* state) {
  state->document_open = document.is_open();
  // The other fields keep what the caller put there, and kSortable and kCompact do not test
  // document_open, so pass a fresh state.
  if (!state->document_open) return;
  const StoreId store = StoreIdOf(document.main());
  state->never_saved = document.never_saved();
  state->table_clean = document.table_clean();
  state->undo_label = document.CanUndo();
  const ObjRef receipts = MakeRef(store, doc_ref::kReceipts);
  const ObjRef context = MakeRef(store, doc_ref::kEditContext);
  state->summary_rows = ElementCount(receipts, ReceiptList::kElement);
  // The form shows a receipt whenever a document is open: the last one after every load.
  state->receipt_open = state->summary_rows > 0;
  state->first_selected = state->second_selected = -1;
  // A selection shorter than the list reads as unselected beyond its end.
  const uint32_t bytes = ElementCount(context, EditContext::kElement);
  const uint8_t* obj = ObjResolve(context);
  const uint8_t* sel = obj + OFixed(obj);
  // Stops at the second selected row, since no rule needs a third; the bound on bytes keeps sel[i]
  // inside the selection array.
  for (uint32_t i = 0; i < state->summary_rows && i < bytes; ++i) {
    if (!(sel[i] & SelectionBytes::kSelected)) continue;
    if (state->first_selected < 0) {
      state->first_selected = i;
    } else {
      state->second_selected = i;
      break;
    }
  }
  const ObjRef sheet = BalancePair::Display::Get(MakeRef(store, doc_ref::kBalances));
  state->payup_lines = sheet == ObjRef{} ? 0 : static_cast<uint32_t>(PayUpLines(sheet).size());
}

}  // namespace dl
