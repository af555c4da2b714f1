// The subcommands of divvyloom-tool. Each returns the process exit code; errors are one line on
// standard error.
#ifndef DIVVYLOOM_TOOLS_COMMANDS_H_
#define DIVVYLOOM_TOOLS_COMMANDS_H_

#include <string>
#include <vector>

namespace dl {

int DumpCommand(const std::vector<std::string>& args);
int CheckCommand(const std::vector<std::string>& args);
int CompactCommand(const std::vector<std::string>& args);
int TemplateCommand(const std::vector<std::string>& args);
int NewCommand(const std::vector<std::string>& args);
int ImportCommand(const std::vector<std::string>& args);
int ExportCommand(const std::vector<std::string>& args);
int TallyCommand(const std::vector<std::string>& args);
int PayUpCommand(const std::vector<std::string>& args);
int CompactReceiptsCommand(const std::vector<std::string>& args);

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_COMMANDS_H_
