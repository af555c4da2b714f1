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
    "  import IN.json OUT.DL\n"
    "               build a new document from a JSON ledger (people, categories, defaults,\n"
    "               receipts; amounts in cents, ISO dates) and save it under OUT.DL\n"
    "  export FILE [--csv]\n"
    "               print the document's ledger as that JSON, or one CSV row per item\n"
    "  tally FILE [--json]\n"
    "               print the pay-up lines as the pay-up box shows them; --json adds each\n"
    "               person's balance in cents\n"
    "  payup FILE [--line N]\n"
    "               run Pay Up on the selected pay-up line (or line N) and save\n"
    "  compact-receipts FILE --rows R,R,...\n"
    "               select those summary rows, run Compact and save\n"
    "               (the ledger commands take --locale NAME for amounts, dates and name order)\n"
    "  --help       show this text\n"
    "\n"
    "Exit codes: 0 success, 1 findings or refused input, 2 the file is not a store or cannot be\n"
    "made, 64 bad usage.\n";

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
  if (command == "import") return dl::ImportCommand(args);
  if (command == "export") return dl::ExportCommand(args);
  if (command == "tally") return dl::TallyCommand(args);
  if (command == "payup") return dl::PayUpCommand(args);
  if (command == "compact-receipts") return dl::CompactReceiptsCommand(args);
  std::cerr << "divvyloom-tool: unknown command '" << command << "'\n" << kUsage;
  return 64;
}
