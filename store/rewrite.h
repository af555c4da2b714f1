// Rewriting a store file: dead objects and handles dropped, bodies renumbered and converted to
// this program's byte order and class sizes, the file replaced in one rename.
#ifndef DIVVYLOOM_STORE_REWRITE_H_
#define DIVVYLOOM_STORE_REWRITE_H_

#include <cstdint>

namespace dl {

// Rewrites the closed store whose file is registered at `file` (template at `template_file`,
// kNoFile for none) keeping `generations` previous table versions; the registry entry then
// holds the replaced file.
void RewriteClosedStore(uint32_t file, uint32_t template_file, uint32_t base, uint32_t generations);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_REWRITE_H_
