// The Settings dialog's Accept as the action it is: the checks, then one "Change Settings" action
// that writes everything (ledger/settings_write.h), opens a first receipt when the document has
// none, and recomputes every balance when a list cell was committed or the write changed what
// balances depend on (a check mark toggled alone, shares re-rounded).
#ifndef DIVVYLOOM_DOCUMENT_SETTINGS_ACCEPT_H_
#define DIVVYLOOM_DOCUMENT_SETTINGS_ACCEPT_H_

#include "document/document.h"
#include "ledger/settings_write.h"

namespace dl {

struct SettingsAccepted {
  SettingsRefusal refusal;      // refused: nothing was written and no action begun
  bool nobody_present = false;  // message 32877 is to be shown after the dialog closed
};

// `cells_changed`: a cell of either list was committed while the dialog was open.
SettingsAccepted AcceptSettings(Document& doc, const SettingsEdit& edit, bool cells_changed);

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_SETTINGS_ACCEPT_H_
