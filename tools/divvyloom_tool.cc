// divvyloom-tool: works on Divvyloom document files from the command line, for scripting and
// checking. No windows; it never touches the running program's files.
#include <iostream>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: divvyloom-tool COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  dump [--objects] FILE\n"
    "               print the header and the current handle table of a store file as JSON;\n"
    "               --objects adds every body decoded by its class's field layout\n"
    "  check FILE   verify a document's structure: one line per finding (exit 1 when any)\n"
    "  compact FILE rewrite a document without its dead objects and old table versions, keeping\n"
    "               one previous version; prints \"bytes before -> bytes after\"\n"
    "  --help       show this text\n"
    "\n"
    "Exit codes: 0 success, 1 findings, 2 the file is not a store, 64 bad usage.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return 64;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "dump") return dl::DumpCommand(args);
  if (command == "check") return dl::CheckCommand(args);
  if (command == "compact") return dl::CompactCommand(args);
  std::cerr << "divvyloom-tool: unknown command '" << command << "'\n" << kUsage;
  return 64;
}
