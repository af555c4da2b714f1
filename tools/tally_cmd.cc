// divvyloom-tool tally FILE.DL [--json]: the pay-up lines exactly as the pay-up box shows them,
// one per line in order (a line of half a cent or less is an empty row); --json prints them with
// each person's balance in cents, as the display sheet holds it, in the sheet's order.
#include <iostream>
#include <sstream>

#include "ledger/payup.h"
#include "ledger/records.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/ledger_tool.h"

namespace dl {

namespace {

constexpr const char* kUsage = "usage: divvyloom-tool tally FILE.DL [--json] [--locale NAME]\n";

}  // namespace

int TallyCommand(const std::vector<std::string>& args) {
  ToolArgs parsed;
  if (!ParseToolArgs(args, 1, {"--json"}, {}, kUsage, &parsed)) return kExitUsage;
  return RunToolCommand("tally", [&] {
    ToolSession session(parsed);
    session.OpenForReading(parsed.files[0]);
    const ObjRef sheet = BalancePair::Display::Get(MakeRef(session.store(), doc_ref::kBalances));
    std::vector<std::string> lines;
    for (const PayUpLine& line : PayUpLines(sheet)) lines.push_back(PayUpLineText(line));
    std::ostringstream out;
    if (!parsed.Has("--json")) {
      for (const std::string& line : lines) out << line << "\n";
    } else {
      JsonWriter w(out);
      w.BeginObject();
      w.Key("lines");
      w.BeginArray();
      for (const std::string& line : lines) w.Value(line);
      w.EndArray();
      w.Key("balances");
      w.BeginArray();
      for (uint32_t i = 0; i < ElementCount(sheet, BalanceEntry::kSize); ++i) {
        // An entry of no person (a receipt nobody paid yet) is no one's balance.
        const ObjRef person = BalanceEntry::Person::Get(sheet, i);
        if (person == 0) continue;
        w.BeginObject();
        w.Key("name"), w.Value(NameOf(person));
        w.Key("balance"), w.Value(BalanceEntry::Balance::Get(sheet, i));
        w.EndObject();
      }
      w.EndArray();
      w.EndObject();
      out << "\n";
    }
    std::cout << out.str();
    return 0;
  });
}

}  // namespace dl
