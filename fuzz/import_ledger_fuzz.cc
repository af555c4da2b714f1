// A JSON ledger through the whole import: parsed, imported into a new document made from the
// template, saved, and opened again. Input the import refuses ends in an InputError; what it
// accepts saves into a document that opens and whose export is JSON the reader takes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

#include "document/document.h"
#include "fuzz/fuzz_support.h"
#include "platform/file.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/save.h"
#include "tools/ledger_io.h"
#include "tools/ledger_tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dl;
  JsonValue ledger;
  try {
    ledger = ParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const JsonError&) {
    return 0;
  }
  fuzz::InputScope scope;
  const ObjRef root = fuzz::OpenDocument(TemplateDocumentImage());
  if (!root) std::abort();  // the template document always opens
  const StoreId s = StoreIdOf(root);
  std::vector<uint8_t> saved;
  try {
    ImportLedger(s, ledger);
    Eng().file_reserve = 0;  // as the program saves
    StoreSave(root);
    saved = fuzz::StoreFileBytes(s);
  } catch (const InputError&) {
    return 0;
  } catch (const StoreError&) {
    return 0;  // a ledger larger than the handle table or a text longer than a text can be
  } catch (const OutOfMemory&) {
    return 0;
  }
  fuzz::CloseDocuments();
  const ObjRef reopened = fuzz::OpenDocument(saved);
  if (!reopened) std::abort();  // an imported document always opens
  std::ostringstream json;
  ExportLedgerJson(StoreIdOf(reopened), json);
  try {
    ParseJson(json.str());
  } catch (const JsonError&) {
    std::abort();  // the export is JSON the import reads
  }
  return 0;
}
