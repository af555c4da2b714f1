// The program's command line:
//   divvyloom [FILE.DL]                 open FILE (else the last document)
//   divvyloom --shell-open FILE.DL      hand FILE to the running copy, else start with it
//                                       (without FILE: a plain start)
//   divvyloom --print FILE.DL           print FILE and end
//   divvyloom --print-to PRINTER FILE.DL
//   divvyloom --unregister              remove the per-user desktop registration and end
//   divvyloom --help | --version
// Options of the window system's own (single dash: -platform offscreen, -style fusion, ...) are
// left to it and skipped here.
#ifndef DIVVYLOOM_APP_COMMAND_LINE_H_
#define DIVVYLOOM_APP_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace dl {

struct CommandLine {
  enum class Action { kRun, kShellOpen, kPrint, kPrintTo, kUnregister, kHelp, kVersion, kBadUsage };
  Action action = Action::kRun;
  std::string file;     // empty: none named
  std::string printer;  // kPrintTo
  std::string error;    // kBadUsage: what was wrong
};

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char kUsageText[];

}  // namespace dl

#endif  // DIVVYLOOM_APP_COMMAND_LINE_H_
