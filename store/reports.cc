#include "store/handles.h"
#include "store/store.h"

namespace dl {

void ReportRewriteResults(StoreId s) {
  const uint32_t length = TableLength(s);
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= length; h += kEntrySize) {
    const ObjRef r = MakeRef(s, Handle{h});
    const uint8_t state = EState(EntryOf(r));
    if (!(state & (kStateRefCleared | kStateSizesConverted)) || (state & kStateFree)) continue;
    if (!Eng().rewrite_report)
      throw StoreError("The store holds rewrite reports nobody can receive.");
    // A report the object cannot take (a damaged body, a class without the method) is dropped:
    // the file is outside input, and the object fails on its own when it is used.
    try {
      if (state & kStateRefCleared) Eng().rewrite_report(r, 2);
      if (state & kStateSizesConverted) Eng().rewrite_report(r, 1);
    } catch (const StoreError&) {
    } catch (const FileError&) {
    }
    uint8_t* e = EntryOf(r);
    SetState(e, EState(e) & ~(kStateRefCleared | kStateSizesConverted));
  }
}

}  // namespace dl
