// The application half of the preferences template: the default preferences, the LiveObjectMap,
// the prototypes the ledger copies, the tips and the template document, laid out by the engine's
// image builder (store/template_builder.h) together with the engine's own objects. The template
// document is a complete document store file holding the empty household: every fixed reference
// of ledger/records.h with its template content.
#ifndef DIVVYLOOM_LEDGER_TEMPLATE_OBJECTS_H_
#define DIVVYLOOM_LEDGER_TEMPLATE_OBJECTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/template_builder.h"

namespace dl {

inline constexpr char kDocumentTemplateName[] = "Divvyloom Document 2";
inline constexpr StoreId kDocumentTemplateId{2};

// The tips shown by Tip of the Day, in order.
const std::vector<std::u16string>& TipTexts();

// The template document: a store file image of recorded id 2, never saved.
std::vector<uint8_t> BuildTemplateDocument();

// The store-0 objects of the application, for BuildTemplateImage.
std::vector<ImageObject> LedgerTemplateObjects();

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_TEMPLATE_OBJECTS_H_
