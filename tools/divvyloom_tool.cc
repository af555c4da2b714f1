// divvyloom-tool: works on Divvyloom document files from the command line, for scripting and
// checking. No windows; it never touches the running program's files (its own preferences store is
// a private temporary file layered on the template).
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
    "               --objects adds every body decoded by its class's field layout, with the\n"
    "               names of the records and their fields\n"
    "  check FILE   verify a document's structure: one line per finding (exit 1 when any)\n"
    "  compact FILE rewrite a document without its dead objects and old table versions, keeping\n"
    "               one previous version; prints \"bytes before -> bytes after\"\n"
    "  template --document OUT | --preferences OUT\n"
    "               write the template document every new document starts from, or the whole\n"
    "               preferences template the program carries\n"
    "  new FILE     make a new document as the program does and save it under FILE\n"
    "  --help       show this text\n"
    "\n"
    "Exit codes: 0 success, 1 findings, 2 the file is not a store or cannot be made, 64 bad\n"
    "usage.\n";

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
  if (command == "template") return dl::TemplateCommand(args);
  if (command == "new") return dl::NewCommand(args);
  std::cerr << "divvyloom-tool: unknown command '" << command << "'\n" << kUsage;
  return 64;
}
