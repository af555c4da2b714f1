// divvyloom-tool: works on Divvyloom document files from the command line, for scripting and
// checking. No windows; it never touches the running program's files (its own preferences store is
// a private temporary file layered on the template).
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/commands.h"

namespace {

using dl::ToolArgs;
using dl::ToolCommand;

// Adapts the check command to the handler signature in the table: dl::CheckCommand takes the list
// of files, while a table row needs a function taking the whole ToolArgs.
int Check(const ToolArgs& args) {
  return dl::CheckCommand(args.files);
}

// The single source for both dispatch and help: main looks a command up here and PrintUsage lists
// the rows in this order. The table is built on the first call and lives until the program ends,
// so references into it stay valid while a command runs.
const std::vector<ToolCommand>& Commands() {
  // A row holds the name, the argument text, the description, the number of files, the options
  // without a value, the options with one, and the handler. Handlers index args.files without
  // testing its size, so the count must cover what they read. In import, --csv is an option
  // without a value, so IN.csv and FILE.DL are its two files, just as IN.json and OUT.DL are
  // without it.
  static const std::vector<ToolCommand> commands = {
      {"dump",
       "[--objects] FILE",
       "    print the header and the current handle table of a store file as JSON; --objects\n"
       "    adds every body decoded by its class's field layout, with the names of the records\n"
       "    and their fields\n",
       1,
       {"--objects"},
       {},
       dl::DumpCommand},
      {"check",
       "FILE",
       "    verify the structure of a document or preferences file: one line per finding on\n"
       "    standard output (exit 1 when there is any)\n",
       1,
       {},
       {},
       Check},
      {"compact",
       "FILE",
       "    rewrite a document without its dead objects and old table versions, keeping one\n"
       "    previous version; prints \"bytes before -> bytes after\"\n",
       1,
       {},
       {},
       dl::CompactCommand},
      {"template",
       "--document OUT | --preferences OUT [--force]",
       "    write the template document every new document starts from, or the whole\n"
       "    preferences template the program carries\n",
       0,
       {"--force"},
       {"--document", "--preferences"},
       dl::TemplateCommand},
      {"new",
       "FILE [--force]",
       "    make a new document as the program does and save it under FILE\n",
       1,
       {"--force"},
       {},
       dl::NewCommand},
      {"import",
       "IN.json OUT.DL [--force] | --csv IN.csv FILE.DL [--add-people] [--date-order ymd|mdy|dmy]\n"
       "       [--decimal .|,]",
       "    build a new document from a JSON ledger (people, categories, defaults, receipts;\n"
       "    amounts in cents, ISO dates; docs/ledger.schema.json) and save it under OUT.DL;\n"
       "    with --csv add the receipts of a CSV file (the export's own, a shares layout or\n"
       "    Date, Paid To, Total, Paid By, Charge To, Description columns) to FILE.DL and save\n"
       "    it, or report every refused row and write nothing; --add-people adds unknown\n"
       "    people, the date order and decimal separator are guessed unless given\n",
       2,
       {"--force", "--csv", "--add-people"},
       {"--date-order", "--decimal"},
       dl::ImportCommand},
      {"export",
       "FILE.DL [--csv]",
       "    print the document's ledger as that JSON, or one CSV row per item; the receipts\n"
       "    are rows 0, 1, ... in this order (the empty entry row at the end is left out)\n",
       1,
       {"--csv"},
       {},
       dl::ExportCommand},
      {"tally",
       "FILE.DL [--json]",
       "    print the pay-up lines as the pay-up box shows them, numbered from 0, the selected\n"
       "    one marked \"*\"; --json adds each person's balance, exact and in whole cents\n",
       1,
       {"--json"},
       {},
       dl::TallyCommand},
      {"payup",
       "FILE.DL [--line N]",
       "    run Pay Up on the selected pay-up line (or on line N as tally numbers them) and\n"
       "    save\n",
       1,
       {},
       {"--line"},
       dl::PayUpCommand},
      {"compact-receipts",
       "FILE.DL --rows R,R,...",
       "    select those receipts (rows as export lists them), run Compact and save\n",
       1,
       {},
       {"--rows"},
       dl::CompactReceiptsCommand},
  };
  return commands;
}

// The caller picks the stream: help that was asked for goes to standard output, while usage shown
// because of a mistake goes to standard error and keeps piped output free of it.
void PrintUsage(std::ostream& out) {
  out << "usage: divvyloom-tool COMMAND [ARGS] [--locale NAME]\n"
         "       divvyloom-tool COMMAND --help\n\nCommands:\n";
  // Nothing is written after a description, so each one must bring its own indentation and end in
  // a newline; otherwise the next command would continue on its last line.
  for (const ToolCommand& c : Commands())
    out << "  " << c.name << " " << c.arguments << "\n" << c.description;
  out << "\n"
         "Every command takes --locale NAME (for example de_DE) for the amounts, dates and name\n"
         "order it reads and shows; without it the user's locale is used. An unknown name is bad\n"
         "usage. A command that writes a file says so in one line on standard error.\n"
         "\n"
         "Exit codes: 0 success; 1 findings, or input the command refuses; 2 a file that is not\n"
         "a document, or that cannot be read, written or made (in use, read-only, missing);\n"
         "64 bad usage.\n";
}

}  // namespace

// Takes the first argument as the command and leaves the rest to it. For "export book.DL --csv"
// the command is "export" and the handler's arguments are "book.DL" and "--csv".
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(std::cerr);
    return dl::kExitUsage;
  }
  // This has to be a copy: the erase below shifts the arguments down, and a reference to args[0]
  // would then name the command's first argument, or nothing at all.
  const std::string command = args[0];
  args.erase(args.begin());
  // Help is recognized here only in the command's place. In "tally --help" the word stays among
  // the arguments and goes to RunToolCommand.
  if (command == "--help" || command == "-h" || command == "help") {
    PrintUsage(std::cout);
    return dl::kExitOk;
  }
  // Names must match in full, so "compact" cannot be taken for "compact-receipts" and the order of
  // the rows does not affect the lookup.
  for (const ToolCommand& c : Commands())
    if (command == c.name) return dl::RunToolCommand(c, args);
  std::cerr << "divvyloom-tool: unknown command '" << command << "'\n";
  PrintUsage(std::cerr);
  return dl::kExitUsage;
}
