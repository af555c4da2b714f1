// Undo steps of a data store: StoreCheckpoint makes the current state final and begins a new step.
#ifndef DIVVYLOOM_STORE_UNDO_H_
#define DIVVYLOOM_STORE_UNDO_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

void StoreCheckpoint(ObjRef ref, uint32_t label);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_UNDO_H_
