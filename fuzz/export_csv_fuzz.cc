// Damaged household documents (seeded with valid ones) through the CSV export: every receipt and
// item of the list in the locale's text forms. A record that does not fit its fields ends the
// export with a store or file error, never a crash, a hang or another exception.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "store/engine.h"
#include "tools/ledger_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dl;
  fuzz::InputScope scope;
  try {
    const ObjRef root = fuzz::OpenDocument({data, size});
    if (!root) return 0;
    std::ostringstream csv;
    ExportLedgerCsv(StoreIdOf(root), csv);
  } catch (const StoreError&) {
  } catch (const FileError&) {
  } catch (const OutOfMemory&) {
  }
  return 0;
}
