// Rewriting a store file: dead objects and handles dropped, handles renumbered, bodies converted
// to this machine's byte order and this program's class sizes, older table versions kept up to a
// generation count, and the file replaced in one rename. The store file is never missing and is
// never written: until the rename it is exactly the file it was, whatever fails.
#ifndef DIVVYLOOM_STORE_REWRITE_H_
#define DIVVYLOOM_STORE_REWRITE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

namespace dl {

// Generations for an upgrade: keep as many previous versions as the newest table's field 0x17F
// says; a layered store of an older revision is rebuilt from its template alone.
inline constexpr int kRewriteUpgrade = -1;

// Rewrites the store in `file` (layered on the image at `template_offset` in `template_file`,
// or standalone when that is null) keeping `generations` previous table versions, and returns the
// replacement, reopened read-write with the lock and carrying the old last-write time. The store
// must not be open; the engine must be running (its classes give the sizes and layouts). The
// replacement keeps the file's permission bits and (where the user may) its group; when the file's
// path is a symbolic link, the file it names is replaced and the link stays. Every failure, the
// temporary file that cannot be made included, throws with the store file left as it was (and
// `file` closed): a compaction that did not happen is never reported as done.
std::unique_ptr<File> StoreRewrite(std::unique_ptr<File> file, File* template_file,
                                   uint32_t template_offset, int generations);

// The same for a store just dropped by StoreClose: its file is registered at `file` (template at
// `template_file`, kNoFile for none); afterwards that registry entry holds the replacement.
void RewriteClosedStore(uint32_t file, uint32_t template_file, uint32_t template_offset,
                        uint32_t generations);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_REWRITE_H_
