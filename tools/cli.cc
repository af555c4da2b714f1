/*
 * Turns a command line into a call of one command and its outcome into an exit code.
 * RunToolCommand sorts the arguments by the command's own lists, applies the locale, and only then
 * calls the command's run function. Commands report failure by throwing: usage errors print the
 * usage line, other exceptions become one message and a code from ExitCodeOf. The output checks
 * and Say are helpers for use inside a running command, whose name is held in one global.
 */
#include "tools/cli.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <new>
#include <optional>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/regional_settings.h"
#include "store/text_ops.h"

namespace dl {

namespace {

// Borrowed from the ToolCommand and not copied, so that string must outlive every call of Say.
// Empty until a command is started.
const char* g_running = "";

std::string UsageLine(const ToolCommand& c) {
  return std::string("usage: divvyloom-tool ") + c.name + " " + c.arguments + " [--locale NAME]\n";
}

int BadUsage(const ToolCommand& c, const std::string& problem) {
  std::cerr << "divvyloom-tool " << c.name << ": " << problem << "\n" << UsageLine(c);
  return kExitUsage;
}

bool Listed(const std::vector<std::string>& names, const std::string& a) {
  return std::find(names.begin(), names.end(), a) != names.end();
}

}  // namespace

// Only an Error of kind kRefused, such as InputError, gives 1. Other kinds and exceptions from
// outside the Error family give 2.
int ExitCodeOf(const std::exception& e) {
  const auto* error = dynamic_cast<const Error*>(&e);
  if (error && error->kind() == ErrorKind::kRefused) return kExitRefused;
  return kExitNoDocument;
}

void RequireOutputFolder(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::optional<FileInfo> info = CurrentEnv().Stat(folder);
  if (!info)
    throw FileError(FileCause::kNotFound, ENOENT, path,
                    "cannot write '" + path + "': the folder '" + folder + "' does not exist");
  if (!info->folder)
    throw FileError(FileCause::kNotFound, ENOTDIR, path,
                    "cannot write '" + path + "': '" + folder + "' is not a folder");
}

void RequireNewOutput(const ToolArgs& args, const std::string& output,
                      const std::vector<std::string>& inputs) {
  RequireOutputFolder(output);
  // Runs before the --force test, so --force cannot make a command overwrite its own input.
  for (const std::string& in : inputs)
    if (in == output || SameFile(in, output)) throw InputError(output, "is also an input");
  if (FileExists(output) && !args.Has("--force"))
    throw InputError(output, "already exists (give --force to replace it)");
}

std::string Counted(size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

void Say(const std::string& line) {
  std::cerr << "divvyloom-tool " << g_running << ": " << line << "\n";
}

int RunToolCommand(const ToolCommand& c, const std::vector<std::string>& args) {
  // Looks through all arguments before any is parsed, so help is printed even beside a wrong
  // option.
  if (std::any_of(args.begin(), args.end(),
                  [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    std::cout << UsageLine(c) << c.description;
    return kExitOk;
  }
  ToolArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--locale" || Listed(c.valued, a)) {
      if (i + 1 == args.size()) return BadUsage(c, a + " needs a value");
      // Takes the next argument whatever it looks like, even with a leading dash. When an option
      // is repeated the last value wins.
      parsed.values[a] = args[++i];
    } else if (Listed(c.flags, a)) {
      parsed.flags.insert(a);
    } else if (a.size() > 1 && a[0] == '-') {
      return BadUsage(c, "unknown option '" + a + "'");
    } else {
      // A lone "-" also ends up here, as a file name.
      parsed.files.push_back(a);
    }
  }
  if (const std::string* locale = parsed.Value("--locale")) {
    if (!SetRegionalLocale(*locale)) return BadUsage(c, "unknown locale '" + *locale + "'");
    SetCollationLocale(*locale);
  }
  if (parsed.files.size() != c.files) {
    return BadUsage(c, parsed.files.size() < c.files ? "too few arguments" : "too many arguments");
  }
  // Set before run, because Say needs it both in the command and in the handlers below.
  g_running = c.name;
  // The handlers go from special to general: UsageError and bad_alloc are std::exceptions too and
  // would otherwise be caught by the last one.
  try {
    return c.run(parsed);
  } catch (const UsageError& e) {
    return BadUsage(c, e.what());
  } catch (const std::bad_alloc&) {
    Say("Out of memory.");
    return kExitNoDocument;
  } catch (const std::exception& e) {
    Say(e.what());
    return ExitCodeOf(e);
  }
}

}  // namespace dl
