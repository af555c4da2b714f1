// Every object of a store by handle, for comparing whole documents before and after an action.
#ifndef DIVVYLOOM_TESTS_LEDGER_RECORD_SNAPSHOT_H_
#define DIVVYLOOM_TESTS_LEDGER_RECORD_SNAPSHOT_H_

#include <map>
#include <vector>

#include "store/handles.h"
#include "store/store.h"

namespace dl::test {

// Class, sizes and content of every object in use (the header's engine words left out), so two
// snapshots are equal exactly when every record is.
using Snapshot = std::map<uint32_t, std::vector<uint8_t>>;

inline Snapshot TakeSnapshot(StoreId store) {
  Snapshot snap;
  for (uint32_t h = kRootHandle.value() + kEntrySize; h < TableLength(store); h += kEntrySize) {
    const ObjRef r = MakeRef(store, Handle{h});
    const uint8_t* e = EntryOf(r);
    if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
    const uint32_t length = ObjLength(r);
    const uint8_t* obj = ObjResolve(r);
    snap[h].assign(obj + hdr::kClass, obj + length);
  }
  return snap;
}

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_LEDGER_RECORD_SNAPSHOT_H_
