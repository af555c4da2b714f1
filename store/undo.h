// Undo steps of a data store: StoreCheckpoint makes the current state final and begins a new step.
#ifndef DIVVYLOOM_STORE_UNDO_H_
#define DIVVYLOOM_STORE_UNDO_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

void StoreCheckpoint(ObjRef ref, uint32_t label);

// A count of every write access to store `store` and every new undo step in it. Code that must
// know whether something it ran changed the store compares two readings; the value means nothing.
uint32_t StoreChangeCount(uint32_t store);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_UNDO_H_
