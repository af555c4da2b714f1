/*
 * Each function wraps one ledger change in a dispatcher call on the document; the lambda stores
 * the outcome through a by-reference capture, so it must run before that call returns.
 */
#include "document/receipt_fields.h"

#include "ledger/actions.h"

namespace dl {

FieldOutcome TypeIntoField(Document& doc, bool restart, const FieldEdit& edit, uint8_t field,
                           std::string_view text) {
  FieldOutcome out;
  doc.RunTyping(restart, [&] { out = ChangeField(StoreIdOf(doc.main()), edit, field, text); });
  return out;
}

FieldOutcome ClickTax(Document& doc, const FieldEdit& edit, bool taxed) {
  FieldOutcome out;
  doc.RunAction(action::kCheckTax, true,
                [&] { out = ChangeTaxed(StoreIdOf(doc.main()), edit, taxed); });
  return out;
}

}  // namespace dl
