// The receipt form's field changes as the actions they are: a keystroke in a bound field is a
// Typing action (joined or begun, ledger/actions.h), a click on the Tax check box is Check Tax.
// Each runs in the document's dispatcher, so a failure rolls back what it began or wrote.
#ifndef DIVVYLOOM_DOCUMENT_RECEIPT_FIELDS_H_
#define DIVVYLOOM_DOCUMENT_RECEIPT_FIELDS_H_

#include <cstdint>
#include <string_view>

#include "document/document.h"
#include "ledger/field_entry.h"

namespace dl {

// `restart`: the form's typing-restart flag (the caret moved, another field, an undo came
// between), which makes this keystroke begin a new Typing step.
FieldOutcome TypeIntoField(Document& doc, bool restart, const FieldEdit& edit, uint8_t field,
                           std::string_view text);
FieldOutcome ClickTax(Document& doc, const FieldEdit& edit, bool taxed);

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_RECEIPT_FIELDS_H_
