// The subcommands of divvyloom-tool, run through RunToolCommand (tools/cli.h). Each returns the
// process exit code or throws; check also runs on its own (the crash and fuzz harnesses call it).
#ifndef DIVVYLOOM_TOOLS_COMMANDS_H_
#define DIVVYLOOM_TOOLS_COMMANDS_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

#include "tools/cli.h"

namespace dl {

int DumpCommand(const ToolArgs& args);
// Findings on standard output; 0 sound, 1 findings, 2 not a store, 64 not one FILE argument.
int CheckCommand(const std::vector<std::string>& args);
// check on a file already open, named by its path in what it prints.
int CheckStoreFile(std::unique_ptr<File> file);
int CompactCommand(const ToolArgs& args);
int TemplateCommand(const ToolArgs& args);
int NewCommand(const ToolArgs& args);
// import; with --csv it runs ImportCsvCommand (tools/import_csv_cmd.cc).
int ImportCommand(const ToolArgs& args);
int ImportCsvCommand(const ToolArgs& args);
int ExportCommand(const ToolArgs& args);
int TallyCommand(const ToolArgs& args);
int PayUpCommand(const ToolArgs& args);
int CompactReceiptsCommand(const ToolArgs& args);

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_COMMANDS_H_
