// divvyloom-tool template --document OUT | --preferences OUT: writes the template document image
// that every new document starts from, or the whole preferences template image the program
// carries. The user's preferences are never opened.
#include <span>
#include <vector>

#include "document/document.h"
#include "platform/file.h"
#include "resources/template_store.h"
#include "tools/commands.h"
#include "tools/ledger_tool.h"

namespace dl {

namespace {

void WriteImage(const ToolArgs& args, const std::string& path, std::span<const uint8_t> bytes) {
  RequireNewOutput(args, path);
  WriteWholeFile(path, bytes);
  Say("wrote " + path);
}

}  // namespace

int TemplateCommand(const ToolArgs& args) {
  const std::string* document = args.Value("--document");
  const std::string* preferences = args.Value("--preferences");
  if ((document == nullptr) == (preferences == nullptr))
    throw UsageError("give one of --document OUT and --preferences OUT");
  if (preferences) {
    WriteImage(args, *preferences, TemplateImage());
  } else {
    ToolSession session;
    WriteImage(args, *document, TemplateDocumentImage());
  }
  return kExitOk;
}

}  // namespace dl
