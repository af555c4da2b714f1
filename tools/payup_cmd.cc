// divvyloom-tool payup FILE.DL [--line N]: runs Pay Up on the pay-up line selected in the
// document (or on line N, selected first as a click in the pay-up list would) and saves the
// document, as the toolbar's Pay Up button followed by Save does.
#include <iostream>

#include "ledger/actions.h"
#include "ledger/payup.h"
#include "ledger/records.h"
#include "tools/commands.h"
#include "tools/ledger_tool.h"

namespace dl {

namespace {

constexpr const char* kUsage = "usage: divvyloom-tool payup FILE.DL [--line N] [--locale NAME]\n";

bool ParseIndex(const std::string& text, uint32_t* index) {
  if (text.empty() || text.size() > 9) return false;
  uint32_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  *index = v;
  return true;
}

}  // namespace

int PayUpCommand(const std::vector<std::string>& args) {
  ToolArgs parsed;
  if (!ParseToolArgs(args, 1, {}, {"--line"}, kUsage, &parsed)) return kExitUsage;
  return RunToolCommand("payup", [&] {
    ToolSession session(parsed);
    session.OpenForChange(parsed.files[0]);
    Document& doc = session.document();
    const uint32_t s = session.store();
    const ObjRef sheet = BalancePair::Display::Get(MakeRef(s, doc_ref::kBalances));
    // The command is enabled only while the pay-up list holds a line.
    if (PayUpLines(sheet).empty()) throw InputError(parsed.files[0], "there is nothing to pay up");
    if (const auto line = parsed.values.find("--line"); line != parsed.values.end()) {
      uint32_t index = 0;
      if (!ParseIndex(line->second, &index) || !SelectPayUpLine(sheet, index))
        throw InputError("--line", "no pay-up line " + line->second);
    }
    PayUpResult result{};
    doc.RunAction(action::kPayUp, true, [&] { result = PayUp(s); });
    if (result.nobody_present) WarnNobodyPresent();
    doc.Save();
    return 0;
  });
}

}  // namespace dl
