/*
 * Builds the ledger's class table on the first call and hands every caller that same object.
 */
#include "ledger/classes.h"

namespace dl {

const ClassTable& LedgerClasses() {
  static const ClassTable table(ClassRegistry{ledger_classes::kClasses,
                                              ledger_classes::kMethodNames,
                                              ledger_classes::kLiveObjectMapHandle});
  return table;
}

}  // namespace dl
