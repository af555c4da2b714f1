// Damaged household documents (seeded with valid ones, which the fuzzer mutates): opening,
// resolving every handle, reading every receipt through the ledger records and the series the
// Charts window draws from them, fitting the main window's record onto two screens as an opening
// does, and one edited and saved step, undone and redone (the tool's
// check of such inputs is the store_open target's).
// Whatever the input, a store that saved must open again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ledger/chart_series.h"
#include "ledger/records.h"
#include "ledger/window_record.h"
#include "platform/file.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"

namespace dl {
namespace {

// Reads what the summary list shows of every receipt; a record that does not fit its fields
// throws StoreError.
void ReadReceipts(StoreId s) {
  const ObjRef list = MakeRef(s, doc_ref::kReceipts);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  for (uint32_t i = 0; i < n; ++i) {
    const ObjRef receipt = ReceiptList::Entry::Get(list, i);
    try {
      Receipt::Total::Get(receipt);
      Receipt::Date::Get(receipt);
      Receipt::PaidBy::Get(receipt);
      const uint32_t items = ElementCount(receipt, ReceiptItem::kSize);
      for (uint32_t k = 0; k < items; ++k) {
        ReceiptItem::Amount::Get(receipt, k);
        const ObjRef description = ReceiptItem::Description::Get(receipt, k);
        if (description) ReadText(description);
      }
    } catch (const StoreError&) {
    }
  }
}

// A new receipt copied from the document's own, appended to the receipt list, and a save.
// Returns the saved file's bytes.
std::vector<uint8_t> EditAndSave(ObjRef root) {
  const StoreId s = StoreIdOf(root);
  StoreCheckpoint(root, UndoLabel{1});
  const ObjRef receipt = ObjClone(MakeRef(s, doc_ref::kNewReceipt), root);
  const ObjRef list = MakeRef(s, doc_ref::kReceipts);
  uint8_t ref[4];
  StoreRef(ref, receipt);
  ObjInsertBytes(list, ObjLength(list), ref, sizeof ref);
  StoreSave(root);
  return fuzz::StoreFileBytes(s);
}

// The main window's record fitted onto a small screen and a large one beside it, then read.
void FitWindowRecord(StoreId s) {
  const ScreenArea screens[] = {{0, 0, 800, 600}, {800, -200, 2560, 1400}};
  const ObjRef record = MakeRef(s, doc_ref::kMainWindow);
  FitMainWindowRecord(record, {screens, 1, false});
  ReadWindowShape(record);
}

template <typename F>
bool Quietly(F&& f) {
  try {
    f();
    return true;
  } catch (const StoreError&) {
  } catch (const FileError&) {
  } catch (const OutOfMemory&) {
  }
  return false;
}

}  // namespace
}  // namespace dl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dl;
  const std::span<const uint8_t> bytes(data, size);
  fuzz::InputScope scope;
  std::vector<uint8_t> saved;
  ObjRef root;
  Quietly([&] { root = fuzz::OpenDocument(bytes); });
  if (root) {
    Quietly([&] { fuzz::ResolveEveryHandle(StoreIdOf(root)); });
    Quietly([&] { ReadReceipts(StoreIdOf(root)); });
    Quietly([&] { ComputeChartSeries(StoreIdOf(root)); });
    Quietly([&] { FitWindowRecord(StoreIdOf(root)); });
    Quietly([&] { saved = EditAndSave(root); });
  }
  if (saved.empty()) return 0;
  // Undo and redo of the saved step point the header back and forth; whether they succeed or are
  // refused, the file names a table version that opens.
  Quietly([&] {
    StoreUndo(root);
    StoreUndo(root);
  });
  Quietly([&] { saved = fuzz::StoreFileBytes(StoreIdOf(root)); });
  Quietly([] { fuzz::CloseDocuments(); });
  ObjRef reopened;
  Quietly([&] { reopened = fuzz::OpenDocument(saved); });
  if (!reopened) std::abort();  // a save never leaves a file that does not open
  Quietly([&] { fuzz::ResolveEveryHandle(StoreIdOf(reopened)); });
  return 0;
}
