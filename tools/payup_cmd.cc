// divvyloom-tool payup FILE.DL [--line N]: runs Pay Up on the pay-up line selected in the
// document (or on line N as tally numbers them, selected first as a click in the pay-up list
// would) and saves the document, as the toolbar's Pay Up button followed by Save does.
#include "ledger/actions.h"
#include "ledger/payup.h"
#include "ledger/records.h"
#include "tools/commands.h"
#include "tools/ledger_tool.h"

namespace dl {

namespace {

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

int PayUpCommand(const ToolArgs& args) {
  const std::string& path = args.files[0];
  ToolSession session;
  session.OpenForChange(path);
  Document& doc = session.document();
  const StoreId s = session.store();
  const ObjRef sheet = BalancePair::Display::Get(MakeRef(s, doc_ref::kBalances));
  // The command is enabled only while the pay-up list holds a line.
  const std::vector<PayUpLine> lines = PayUpLines(sheet);
  if (lines.empty()) throw InputError(path, "there is nothing to pay up");
  if (const std::string* line = args.Value("--line")) {
    uint32_t index = 0;
    if (!ParseIndex(*line, &index) || !SelectPayUpLine(sheet, index))
      throw InputError("--line", "no pay-up line " + *line +
                                     " (tally numbers the lines from 0 to " +
                                     std::to_string(lines.size() - 1) + ")");
  }
  const int32_t selected = SelectedPayUpRow(sheet);
  const std::string settled = selected >= 0 ? PayUpLineText(lines[selected]) : std::string();
  PayUpResult result{};
  doc.RunAction(action::kPayUp, true, [&] { result = PayUp(s); });
  if (result.nobody_present) WarnNobodyPresent();
  doc.Save();
  session.Close();
  Say(result.filled ? "wrote " + path + ": paid up \"" + settled + "\""
                    : "wrote " + path + ": no line was selected, an empty receipt was added");
  return kExitOk;
}

}  // namespace dl
