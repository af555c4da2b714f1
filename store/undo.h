// Undo steps of a data store: StoreCheckpoint makes the current state final and begins a new step.
#ifndef DIVVYLOOM_STORE_UNDO_H_
#define DIVVYLOOM_STORE_UNDO_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

// The label of an undo step, as a store's table keeps it (tbl::kUndoLabel). The document level
// gives its labels their names (ledger/actions.h); UndoLabel{} (0) is a step with nothing to undo.
// It is made explicitly, so that a reference, a store id or a flag cannot stand for a label.
class UndoLabel {
 public:
  constexpr UndoLabel() = default;
  constexpr explicit UndoLabel(uint32_t value) : value_(value) {}
  constexpr uint32_t value() const { return value_; }
  constexpr bool operator==(const UndoLabel&) const = default;

 private:
  uint32_t value_ = 0;
};

void StoreCheckpoint(ObjRef ref, UndoLabel label);

// A count of every write access to store `store` and every new undo step in it. Code that must
// know whether something it ran changed the store compares two readings; the value means nothing.
uint32_t StoreChangeCount(StoreId store);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_UNDO_H_
