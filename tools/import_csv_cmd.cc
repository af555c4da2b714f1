// divvyloom-tool import --csv IN.csv FILE.DL: adds the receipts of a CSV file to an existing
// document as the program's File > Import does (one Import action), and saves it. The layout,
// date order and decimal separator are guessed from the file unless given. Every refused row is
// reported with its line and reason, and then nothing is written: a script can fix the file and
// run the command again without entering any receipt twice.
#include <string>

#include "document/csv_import.h"
#include "document/csv_table.h"
#include "platform/file.h"
#include "store/text_ops.h"
#include "tools/commands.h"
#include "tools/ledger_tool.h"

namespace dl {

namespace {

void ApplyOptions(const ToolArgs& args, CsvOptions* o) {
  if (const std::string* order = args.Value("--date-order")) {
    if (*order == "ymd")
      o->date_order = DateOrder::kYearMonthDay;
    else if (*order == "mdy")
      o->date_order = DateOrder::kMonthDayYear;
    else if (*order == "dmy")
      o->date_order = DateOrder::kDayMonthYear;
    else
      throw UsageError("--date-order takes ymd, mdy or dmy, not \"" + *order + "\"");
  }
  if (const std::string* decimal = args.Value("--decimal")) {
    if (*decimal != "." && *decimal != ",")
      throw UsageError("--decimal takes \".\" or \",\", not \"" + *decimal + "\"");
    o->decimal = (*decimal)[0];
  }
}

}  // namespace

int ImportCsvCommand(const ToolArgs& args) {
  const std::string& in = args.files[0];
  const std::string& path = args.files[1];
  const CsvTable table = ReadCsv(ReadWholeFile(in, kMaxCsvBytes));
  ToolSession session;
  session.OpenForChange(path);
  const StoreId s = session.store();
  CsvOptions options = GuessCsvOptions(table);
  ApplyOptions(args, &options);
  const bool add_people = args.Has("--add-people");
  CsvPlan plan = PlanCsvImport(s, table, options);
  if (add_people) plan = PlanCsvImport(s, table, options, plan.unknown_people);
  if (!plan.error.empty()) throw InputError(in, plan.error);
  if (plan.RefusedCount() > 0) {
    for (const CsvRowPlan& row : plan.rows)
      if (!row.refusal.empty()) Say(in + ":" + std::to_string(row.line) + ": " + row.refusal);
    std::string hint;
    if (!add_people && !plan.unknown_people.empty())
      hint = " (--add-people adds the unknown people)";
    throw InputError(in, Counted(plan.RefusedCount(), "row") + " refused, nothing imported" + hint);
  }
  const CsvImported done = WriteCsvImport(session.document(), table, options, add_people);
  if (done.receipts == 0) {
    Say(in + ": no receipts to import, " + path + " is unchanged");
    return kExitOk;
  }
  if (done.nobody_present) WarnNobodyPresent();
  session.document().Save();
  session.Close();
  std::string people;
  if (done.people > 0) people = " and " + Counted(done.people, "person") + " added";
  Say("wrote " + path + ": " + Counted(done.receipts, "receipt") + " imported" + people);
  return kExitOk;
}

}  // namespace dl
