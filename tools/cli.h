// The conventions every divvyloom-tool command keeps: one table of commands with their usage, the
// argument rules (--help anywhere prints the command's usage; --locale NAME is taken by every
// command), one exit code per kind of failure, and one message form, "divvyloom-tool COMMAND:
// ...", for errors and for the line that tells what a command wrote.
#ifndef DIVVYLOOM_TOOLS_CLI_H_
#define DIVVYLOOM_TOOLS_CLI_H_

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"

namespace dl {

// Exit codes. Errors map by kind: a refused input is 1; a file that is not a document, or cannot
// be read, written or made (damaged, I/O, in use, read-only, out of memory), is 2.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // findings, or input the command refuses
inline constexpr int kExitNoDocument = 2;
inline constexpr int kExitUsage = 64;

// Input the command refuses: `place` names where it lies ("receipts[2].items[0].amount").
class InputError : public Error {
 public:
  InputError(const std::string& place, const std::string& what)
      : Error(ErrorKind::kRefused, place.empty() ? what : place + ": " + what) {}
};

// Arguments the command cannot run with, found by the command itself: exit 64 with its usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refuses an output file whose folder does not exist or is no folder, saying so (a FileError of
// cause kNotFound).
void RequireOutputFolder(const std::string& path);

struct ToolArgs;
// For a command that makes `output`: RequireOutputFolder, then refuses (InputError) an output that
// is one of `inputs` (however spelt), and an existing file unless --force was given.
void RequireNewOutput(const ToolArgs& args, const std::string& output,
                      const std::vector<std::string>& inputs = {});

struct ToolArgs {
  std::vector<std::string> files;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;  // valued options, --locale among them
  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  const std::string* Value(const std::string& option) const {
    const auto it = values.find(option);
    return it == values.end() ? nullptr : &it->second;
  }
};

struct ToolCommand {
  const char* name;
  const char* arguments;    // after the name in the usage line: "FILE.DL [--json]"
  const char* description;  // the lines under it in --help, each indented and ending in '\n'
  size_t files;             // how many file arguments it takes
  std::vector<std::string> flags;
  std::vector<std::string> valued;  // options followed by a value (--locale is always accepted)
  int (*run)(const ToolArgs& args);
};

// Parses `args` for `command` and runs it: --help prints its usage on standard output (exit 0);
// bad arguments or an unknown locale print the problem and the usage on standard error (64); what
// the command throws becomes one line on standard error and the exit code of its kind.
int RunToolCommand(const ToolCommand& command, const std::vector<std::string>& args);

// The exit code for an exception a command let escape.
int ExitCodeOf(const std::exception& e);

// "1 receipt", "2 receipts".
std::string Counted(size_t n, const std::string& noun);

// "divvyloom-tool COMMAND: `line`" on standard error, for the command running now: what it
// wrote, or a warning.
void Say(const std::string& line);

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_CLI_H_
