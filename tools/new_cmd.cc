// divvyloom-tool new FILE: makes a new document as the program does (the template document in a
// temporary file) and saves it under FILE, refusing an existing FILE unless --force. The user's
// preferences are never opened, so this runs
// beside the program.
#include "document/document.h"
#include "platform/file.h"
#include "tools/commands.h"
#include "tools/ledger_tool.h"

namespace dl {

int NewCommand(const ToolArgs& args) {
  const std::string& path = args.files[0];
  RequireNewOutput(args, path);
  ToolSession session;
  // Built beside its name, so the move into place is one rename in that folder.
  session.document().New(FolderOf(path));
  session.document().SaveAs(path);
  session.Close();
  Say("wrote " + path);
  return kExitOk;
}

}  // namespace dl
