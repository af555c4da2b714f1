// Which file an open store lives in. Opening a document store with a clear ownership of its file,
// and saving a store under a new name by copy or by move. The file at the new name is at every
// moment either what it was or a complete store: nothing there is truncated or deleted first, and
// the new file takes its place in one rename (folder flushed).
#ifndef DIVVYLOOM_STORE_STORE_FILES_H_
#define DIVVYLOOM_STORE_STORE_FILES_H_

#include <memory>
#include <string>

#include "platform/file.h"
#include "store/format.h"

namespace dl {

// Opens a standalone store on `file` (which it takes) and returns its root reference, or 0 when
// the file holds no store this engine reads; the file is then closed. When opening throws, no
// store is left open and the file is closed; nothing in it was written.
ObjRef StoreOpenOwned(std::unique_ptr<File> file);
// StoreOpenOwned for a store about to be rewritten where it lies: the rewrite reports found in it
// are not delivered in memory but stay in the file, for the program's next open to deliver.
ObjRef StoreOpenToRewrite(std::unique_ptr<File> file);

// Save as copy, for a store that has been saved. The store's file is copied whole into a temporary
// file beside `path`, which replaces `path`; the store continues in it and is then written there
// (StoreWrite, recording the new name). The old file is cut back to its committed state and
// closed: it keeps its last saved content. When the copy cannot be put in place, it is deleted and
// the store stays in its old file, unchanged. A failure of the save itself leaves the store in the
// new file, which holds its last saved state, as any failed save does.
void StoreSaveAsCopy(ObjRef ref, const std::string& path);

// Save as move, for a store never saved (it lives in a temporary file). The store is written in its
// own file recording the name of `path`, given the permissions a file there gets, and moved over
// `path` (across file systems copied into a temporary file beside it first). The store continues in
// the file at `path`. When the move fails, the store stays in its temporary file, counted as never
// saved again; the save is then part of the caller's failed step, which the caller rolls back.
void StoreSaveAsMove(ObjRef ref, const std::string& path);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_STORE_FILES_H_
