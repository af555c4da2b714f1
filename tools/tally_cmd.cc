// divvyloom-tool tally FILE.DL [--json]: the pay-up lines as the pay-up box shows them, numbered
// from 0 in their order (the numbers payup --line takes), the selected one marked with "*" (the
// line payup settles without --line); a line of half a cent or less is an empty row. --json
// prints the lines and each person's balance, exactly as the display sheet keeps it and in whole
// cents as the program shows it, in the sheet's order.
#include <iostream>
#include <sstream>

#include "ledger/payup.h"
#include "ledger/records.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/ledger_tool.h"
#include "values/value_text.h"

namespace dl {

int TallyCommand(const ToolArgs& args) {
  ToolSession session;
  session.OpenForReading(args.files[0]);
  const ObjRef sheet = BalancePair::Display::Get(MakeRef(session.store(), doc_ref::kBalances));
  const std::vector<PayUpLine> lines = PayUpLines(sheet);
  const int32_t selected = SelectedPayUpRow(sheet);
  std::ostringstream out;
  if (!args.Has("--json")) {
    for (size_t i = 0; i < lines.size(); ++i) {
      out << (static_cast<int32_t>(i) == selected ? "* " : "  ") << i;
      const std::string text = PayUpLineText(lines[i]);
      if (!text.empty()) out << " " << text;
      out << "\n";
    }
  } else {
    JsonWriter w(out);
    w.BeginObject();
    w.Key("lines");
    w.BeginArray();
    for (size_t i = 0; i < lines.size(); ++i) {
      w.BeginObject();
      w.Key("line"), w.Value(static_cast<int64_t>(i));
      w.Key("text"), w.Value(PayUpLineText(lines[i]));
      w.Key("debtor"), w.Value(NameOf(lines[i].debtor));
      w.Key("creditor"), w.Value(NameOf(lines[i].creditor));
      w.Key("amount"), w.Value(lines[i].amount);
      w.Key("cents"), w.Value(RoundedCents(lines[i].amount));
      w.Key("selected"), w.Value(static_cast<int32_t>(i) == selected);
      w.EndObject();
    }
    w.EndArray();
    w.Key("balances");
    w.BeginArray();
    for (uint32_t i = 0; i < ElementCount(sheet, BalanceEntry::kSize); ++i) {
      // An entry of no person (a receipt nobody paid yet) is no one's balance.
      const ObjRef person = BalanceEntry::Person::Get(sheet, i);
      if (!person) continue;
      const double balance = BalanceEntry::Balance::Get(sheet, i);
      w.BeginObject();
      w.Key("name"), w.Value(NameOf(person));
      w.Key("balance"), w.Value(balance);
      w.Key("cents"), w.Value(RoundedCents(balance));
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    out << "\n";
  }
  std::cout << out.str();
  return kExitOk;
}

}  // namespace dl
