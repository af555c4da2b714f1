/*
 * Runs a table of argument lists, given without the program name, through ParseCommandLine and
 * compares the action, file and printer that come out. Rows that expect bad usage are checked for
 * an error text instead.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace dl {
namespace {

TEST(CommandLineTest, ParsesEveryForm) {
  using A = CommandLine::Action;
  // Help, version and unregister rows expect an empty file even when one was given, as in
  // "house.DL --version".
  const struct {
    std::vector<std::string> args;
    A action;
    std::string file, printer;
  } cases[] = {
      {{}, A::kRun, "", ""},
      {{"house.DL"}, A::kRun, "house.DL", ""},
      {{"--shell-open", "house.DL"}, A::kShellOpen, "house.DL", ""},
      {{"--shell-open"}, A::kRun, "", ""},  // a start from the desktop's menu
      {{"--print", "house.DL"}, A::kPrint, "house.DL", ""},
      {{"--print-to", "Office", "house.DL"}, A::kPrintTo, "house.DL", "Office"},
      {{"--help"}, A::kHelp, "", ""},
      {{"--unregister", "house.DL"}, A::kUnregister, "", ""},
      {{"house.DL", "--version"}, A::kVersion, "", ""},
      // The window system's own options are skipped with their values.
      {{"-platform", "offscreen", "house.DL", "-reverse"}, A::kRun, "house.DL", ""},
      {{"--", "--odd-name.DL"}, A::kRun, "--odd-name.DL", ""},
      {{"--print"}, A::kBadUsage, "", ""},
      {{"--print-to", "Office"}, A::kBadUsage, "", ""},
      {{"a.DL", "b.DL"}, A::kBadUsage, "", ""},
      {{"--frobnicate"}, A::kBadUsage, "", ""},
      {{"--print", "a.DL", "--shell-open"}, A::kBadUsage, "", ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    // Names the failing row by its arguments, as the rows carry no names.
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(line.action, c.action);
    if (c.action == A::kBadUsage) {
      EXPECT_FALSE(line.error.empty());
      // File and printer are left unchecked after a usage error.
      continue;
    }
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.printer, c.printer);
  }
}

}  // namespace
}  // namespace dl
