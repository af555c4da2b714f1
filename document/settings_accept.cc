/*
 * Refuses bad settings before anything begins, then writes the edit, a first receipt if there is
 * none and the balances in one action.
 */
#include "document/settings_accept.h"

#include "ledger/actions.h"
#include "ledger/balances.h"
#include "ledger/records.h"
#include "ledger/summary.h"
#include "store/handles.h"

namespace dl {

SettingsAccepted AcceptSettings(Document& doc, const SettingsEdit& edit, bool cells_changed) {
  SettingsAccepted result;
  result.refusal = CheckAccept(edit);
  if (result.refusal.refused()) return result;
  const StoreId store = StoreIdOf(doc.main());
  doc.RunAction(action::kChangeSettings, true, [&] {
    const bool moved = WriteSettings(store, edit);
    if (SummaryRowCount(store) == 0) OpenRow(store, 0, EditContext::kFocusFormField, 0);
    // Comes after OpenRow, so the balances are computed with the first receipt already in the
    // list.
    if (cells_changed || moved)
      RecomputeAll(MakeRef(store, doc_ref::kReceipts), MakeRef(store, doc_ref::kBalances),
                   &result.nobody_present);
  });
  return result;
}

}  // namespace dl
