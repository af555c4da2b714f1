// What the tool's ledger commands (import, export, tally, payup, compact-receipts) share: their
// argument parsing with --locale, a session that runs the engine on a private store 0 with one
// document open, names and dates in the tool's text forms, and the one-line error report.
#ifndef DIVVYLOOM_TOOLS_LEDGER_TOOL_H_
#define DIVVYLOOM_TOOLS_LEDGER_TOOL_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"

namespace dl {

// Exit codes of the ledger commands.
inline constexpr int kExitRefused = 1;  // bad input, or the command does not apply
inline constexpr int kExitNoStore = 2;  // the file is not a document, or cannot be read or made
inline constexpr int kExitUsage = 64;

// Input the command refuses: `place` names where it lies ("receipts[2].items[0].amount").
class InputError : public std::runtime_error {
 public:
  InputError(const std::string& place, const std::string& what)
      : std::runtime_error(place.empty() ? what : place + ": " + what) {}
};

struct ToolArgs {
  std::vector<std::string> files;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
};

// Splits `args` into files, the flags named in `flags` and the options named in `valued` (each
// followed by its value); --locale is always accepted. Writes `usage` to standard error and
// returns false for anything else or when the count of files is not `files`.
bool ParseToolArgs(const std::vector<std::string>& args, size_t files,
                   std::initializer_list<const char*> flags,
                   std::initializer_list<const char*> valued, const char* usage, ToolArgs* out);

// The engine on a private store 0, the regional settings and collation of --locale (else the
// user's), and one Document. The destructor closes the document and stops the engine.
class ToolSession {
 public:
  // Throws InputError for an unknown locale.
  explicit ToolSession(const ToolArgs& args);
  ~ToolSession();
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;

  // Opens `path` for changing in place; InputError when it is not a document.
  void OpenForChange(const std::string& path);
  // Opens a private copy of `path`, so reading never changes the file or waits for its lock;
  // InputError when it is not a document.
  void OpenForReading(const std::string& path);

  Document& document() { return document_; }
  uint32_t store() const { return StoreIdOf(document_.main()); }

 private:
  Document document_;
  std::string copy_;  // the private copy's path, removed at the end
};

// Runs `body` and turns what it throws into the exit code and one line on standard error.
int RunToolCommand(const char* command, const std::function<int()>& body);

// Texts as the tool reads and writes them (UTF-8) and as the store keeps them (UTF-16).
std::string Utf8Of(std::u16string_view text);
std::u16string Utf16Of(std::string_view text);

// ISO 8601 calendar dates ("2026-03-05") of packed dates; "" for 0. ParseIsoDate accepts only a
// date the calendar and the packed form hold (years 100 to 4095).
std::string IsoDate(uint32_t packed);
bool ParseIsoDate(std::string_view text, uint32_t* packed);

// Message 32877 on standard error: a Split Equally item fell on a date nobody was present.
void WarnNobodyPresent();

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_LEDGER_TOOL_H_
