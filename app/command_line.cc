/*
 * Turns the arguments into one action and at most one document, in a single pass from left to
 * right followed by the checks that need the whole line. Mistakes are not thrown: they come back
 * as a kBadUsage result built by Bad. Help, version and unregister end the pass at once, so
 * nothing after them is looked at and the final checks do not apply.
 */
#include "app/command_line.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace dl {

namespace {

// The window system's options that take a value (QGuiApplication and QApplication).
constexpr std::string_view kQtValueOptions[] = {"-platform",
                                                "-platformpluginpath",
                                                "-platformtheme",
                                                "-plugin",
                                                "-qwindowgeometry",
                                                "-qwindowtitle",
                                                "-qwindowicon",
                                                "-display",
                                                "-geometry",
                                                "-style",
                                                "-stylesheet",
                                                "-session",
                                                "-name",
                                                "-title",
                                                "-qdevicepixelratio"};

// Starts from a fresh result, so a file or printer parsed before the mistake is not carried along.
CommandLine Bad(std::string why) {
  CommandLine c;
  c.action = CommandLine::Action::kBadUsage;
  c.error = std::move(why);
  return c;
}

}  // namespace

const char kUsageText[] =
    "usage: divvyloom [FILE.DL]\n"
    "       divvyloom --shell-open FILE.DL\n"
    "       divvyloom --print FILE.DL\n"
    "       divvyloom --print-to PRINTER FILE.DL\n"
    "       divvyloom --unregister\n"
    "       divvyloom --help | --version\n";

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  std::vector<std::string> files;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument count as files too. After "--" so does a name that begins
    // with a dash.
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      files.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
    } else if (a == "--help" || a == "-h") {
      c.action = CommandLine::Action::kHelp;
      return c;
    } else if (a == "--version") {
      c.action = CommandLine::Action::kVersion;
      return c;
    } else if (a == "--unregister") {
      c.action = CommandLine::Action::kUnregister;
      return c;
    } else if (a == "--shell-open" || a == "--print" || a == "--print-to") {
      // kRun means that no switch has been seen yet, so giving the same switch twice is refused as
      // well.
      if (c.action != CommandLine::Action::kRun) return Bad("only one of " + a + " may be given");
      c.action = a == "--shell-open" ? CommandLine::Action::kShellOpen
                 : a == "--print"    ? CommandLine::Action::kPrint
                                     : CommandLine::Action::kPrintTo;
      if (c.action == CommandLine::Action::kPrintTo) {
        // The next argument is the printer whatever it looks like: "--print-to -x a.dl" names the
        // printer "-x".
        if (++i >= args.size()) return Bad("--print-to needs a printer and a file");
        c.printer = args[i];
      }
    } else if (a.size() > 1 && a[1] != '-') {
      // The window system's option; its value follows it.
      if (std::find(std::begin(kQtValueOptions), std::end(kQtValueOptions), a) !=
          std::end(kQtValueOptions))
        ++i;
    } else {
      // Only words with two leading dashes get this far: "--style" is refused, while "-style" is
      // skipped together with its value.
      return Bad("unknown option " + a);
    }
  }
  // Counted after the loop, because files may stand before or after the switches.
  if (files.size() > 1) return Bad("only one document can be opened");
  if (!files.empty()) c.file = files[0];
  // The desktop entry runs "--shell-open %f" for a start from the menu too, where %f is empty.
  if (c.action == CommandLine::Action::kShellOpen && c.file.empty())
    c.action = CommandLine::Action::kRun;
  // A shell open without a file has become kRun by now, so only the two print actions can fail
  // here.
  if (c.action != CommandLine::Action::kRun && c.file.empty())
    return Bad("a document file is needed");
  return c;
}

}  // namespace dl
