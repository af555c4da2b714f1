#include "store/rewrite.h"

#include "store/engine.h"

namespace dl {

void RewriteClosedStore(uint32_t, uint32_t, uint32_t, uint32_t) {
  throw StoreError("Rewriting a store is not available yet.");
}

}  // namespace dl
