// CSV import without windows: the reader's quoting and its bounds, the amount and date forms, the
// guesses, and the plan written into a document as one undoable action.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "document/csv_import.h"
#include "document/csv_table.h"
#include "document/document.h"
#include "document/engine_start.h"
#include "ledger/actions.h"
#include "ledger/field_entry.h"
#include "ledger/household.h"
#include "ledger/payup.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "platform/regional_settings.h"
#include "store/handles.h"
#include "store/text_ops.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows Cells(const CsvTable& t) {
  Rows rows;
  for (const CsvRow& r : t.rows) rows.push_back(r.cells);
  return rows;
}

TEST(CsvTableTest, ReadsQuotesLineEndsAndTheByteOrderMark) {
  struct Case {
    const char* what;
    std::string text;
    Rows rows;
    std::vector<size_t> lines;
  } const cases[] = {
      {"plain, no final line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"BOM and CRLF", "\xEF\xBB\xBFx,y\r\n1,2\r\n", {{"x", "y"}, {"1", "2"}}, {1, 2}},
      {"lone CR", "a\rb\r", {{"a"}, {"b"}}, {1, 2}},
      {"quoted comma, doubled quote", "\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}, {1}},
      {"quoted line break counts lines",
       "\"one\r\ntwo\",x\nnext\n",
       {{"one\r\ntwo", "x"}, {"next"}},
       {1, 3}},
      {"empty rows are left out", "a\n\n,,\nb\n", {{"a"}, {"b"}}, {1, 4}},
      {"empty fields stay", "a,,\n", {{"a", "", ""}}, {1}},
      {"a stray quote is text", "ab\"c,\"d\"e\n", {{"ab\"c", "de"}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CsvTable t = ReadCsv(c.text);
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(Cells(t), c.rows);
    std::vector<size_t> lines;
    for (const CsvRow& r : t.rows) lines.push_back(r.line);
    EXPECT_EQ(lines, c.lines);
  }
}

// A hostile file ends with an error and the rows before it; nothing grows without bound.
TEST(CsvTableTest, AHostileFileIsRefusedWithinItsBounds) {
  const CsvTable open_quote = ReadCsv("a,b\n\"never closed" + std::string(100000, ','));
  EXPECT_EQ(Cells(open_quote), Rows({{"a", "b"}}));
  EXPECT_EQ(open_quote.error, "line 2: a quoted field is not closed");
  const CsvTable wide = ReadCsv(std::string(kMaxCsvCells + 5, ','));
  EXPECT_NE(wide.error.find("more than 256 fields"), std::string::npos) << wide.error;
  std::string tall;
  for (size_t i = 0; i <= kMaxCsvRows; ++i) tall += "x\n";
  const CsvTable many = ReadCsv(tall);
  EXPECT_EQ(many.rows.size(), kMaxCsvRows);
  EXPECT_NE(many.error.find("rows"), std::string::npos);
  EXPECT_NE(ReadCsv(std::string(kMaxCsvBytes + 1, 'x')).error, "");
  // Rows of empty fields but one: each field costs far more kept than the comma it was read from.
  std::string sparse;
  const std::string row = std::string(kMaxCsvCells - 1, ',') + "x\n";
  while (sparse.size() / row.size() * kMaxCsvCells <= kMaxCsvTableCells) sparse += row;
  const CsvTable kept = ReadCsv(sparse);
  EXPECT_EQ(kept.rows.size(), kMaxCsvTableCells / kMaxCsvCells);
  EXPECT_NE(kept.error.find("fields in all"), std::string::npos) << kept.error;
}

TEST(CsvFormsTest, AmountsInEitherDecimalForm) {
  struct Case {
    const char* text;
    char decimal;
    bool ok;
    double cents;
  } const cases[] = {
      {"30.00", '.', true, 3000},
      {"$1,234.5", '.', true, 123450},
      {"-$5.00", '.', true, -500},
      {"($5.00)", '.', true, -500},
      {"10,60\u00a0€", ',', true, 1060},
      {"1.234,56 EUR", ',', true, 123456},
      {"-0.00", '.', true, 0},
      {" 7 ", '.', true, 700},
      {".5", '.', true, 50},
      {"1.005", '.', false, 0},
      {"1.010", '.', true, 101},
      {"abc", '.', false, 0},
      {"", '.', false, 0},
      {"1-2", '.', false, 0},
      {"--5", '.', false, 0},
      {"1,2.3", ',', false, 0},
      {"99999999999999999999", '.', false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double cents = -1;
    std::string why;
    EXPECT_EQ(ParseCsvAmount(c.text, c.decimal, &cents, &why), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(cents, c.cents);
    }
  }
}

TEST(CsvFormsTest, DatesInEachOrder) {
  struct Case {
    const char* text;
    DateOrder order;
    PackedDate date;  // none: refused
  } const cases[] = {
      {"2026-03-05", DateOrder::kYearMonthDay, PackDate(2026, 3, 5)},
      {"2026-03-05 18:30:00", DateOrder::kYearMonthDay, PackDate(2026, 3, 5)},
      {"3/5/2026", DateOrder::kMonthDayYear, PackDate(2026, 3, 5)},
      {"05.03.26", DateOrder::kDayMonthYear, PackDate(2026, 3, 5)},
      {"29/2/2025", DateOrder::kDayMonthYear, PackedDate{}},
      {"2026-03/05", DateOrder::kYearMonthDay, PackedDate{}},
      {"3/5/2026", DateOrder::kYearMonthDay, PackedDate{}},
      {"13/5/2026", DateOrder::kMonthDayYear, PackedDate{}},
      {"", DateOrder::kYearMonthDay, PackedDate{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PackedDate d;
    EXPECT_EQ(ParseCsvDate(c.text, c.order, &d), static_cast<bool>(c.date));
    if (c.date) {
      EXPECT_EQ(d, c.date);
    }
  }
}

class CsvGuessTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRegionalOverride(RegionalSettings{}); }
  void TearDown() override { SetRegionalOverride(std::nullopt); }
};

TEST_F(CsvGuessTest, TheLayoutAndTheFormsComeFromTheFile) {
  const CsvOptions exported = GuessCsvOptions(ReadCsv(
      "Date,Paid To,Paid By,Total,Item,Amount,Taxed,Tax Rate,Description,Charge To,Owned By\n"
      "3/5/2026,Shop,Ann,$30.00,1,$30.00,no,0.00%,,Split Equally,nobody\n"));
  EXPECT_EQ(exported.layout, CsvLayout::kExport);
  EXPECT_EQ(exported.date_order, DateOrder::kMonthDayYear);
  EXPECT_EQ(exported.currency, "USD");

  const CsvOptions shares =
      GuessCsvOptions(ReadCsv("Date,Description,Category,Cost,Currency,Ann,Bob\n"
                              "2026-03-05,Food,General,\"30,00\",EUR,\"15,00\",\"-15,00\"\n"));
  EXPECT_EQ(shares.layout, CsvLayout::kShares);
  EXPECT_EQ(shares.decimal, ',');
  EXPECT_EQ(shares.date_order, DateOrder::kYearMonthDay);

  // Headers by other names, in another order; a day past 12 tells day-month-year.
  const CsvOptions mapped = GuessCsvOptions(ReadCsv(
      "Memo,Amount,Payer,When\nbread,\"1.234,50\",Ann,05/03/2026\nmilk,2,Bob,25/03/2026\n"));
  EXPECT_EQ(mapped.layout, CsvLayout::kColumns);
  EXPECT_TRUE(mapped.header);
  EXPECT_EQ(mapped.columns[csv_field::kDate], 3);
  EXPECT_EQ(mapped.columns[csv_field::kTotal], 1);
  EXPECT_EQ(mapped.columns[csv_field::kPaidBy], 2);
  EXPECT_EQ(mapped.columns[csv_field::kDescription], 0);
  EXPECT_EQ(mapped.columns[csv_field::kPaidTo], -1);
  EXPECT_EQ(mapped.decimal, ',');
  EXPECT_EQ(mapped.date_order, DateOrder::kDayMonthYear);

  const CsvOptions bare = GuessCsvOptions(ReadCsv("2026-03-05,Shop,12.00,Ann\n"));
  EXPECT_FALSE(bare.header);
  EXPECT_EQ(bare.columns[csv_field::kDate], 0);
  EXPECT_EQ(bare.columns[csv_field::kPaidBy], 3);
}

class CsvImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRegionalOverride(RegionalSettings{});
    EngineStartPrivate();
    doc_.New();
    doc_.RunAction(action::kSetup, true, [&] {
      AddPerson(store(), u"Ann");
      AddPerson(store(), u"Bob");
    });
  }
  void TearDown() override {
    doc_.Close();
    EngineStopPrivate();
    SetRegionalOverride(std::nullopt);
  }
  StoreId store() const { return StoreIdOf(doc_.main()); }
  uint32_t Receipts() const {
    return ElementCount(MakeRef(store(), doc_ref::kReceipts), ReceiptList::kElement);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> texts;
    const ObjRef sheet = BalancePair::Display::Get(MakeRef(store(), doc_ref::kBalances));
    for (const PayUpLine& line : PayUpLines(sheet)) texts.push_back(PayUpLineText(line));
    return texts;
  }

  test::TempDir tmp_;
  test::ScopedEnvVar tmpdir_{"TMPDIR", tmp_.path().c_str()};
  Document doc_;
};

// Mapped columns: an unknown person (a name too long to live inside its string, so that a copy
// of it read after its row was refused shows under the sanitizers) refuses the row and is offered;
// the plan assuming them accepts it, and the write adds them, dated from the earliest receipt, in
// the same one action.
TEST_F(CsvImportTest, UnknownPeopleAreOfferedAndAddedInTheSameAction) {
  const CsvTable table = ReadCsv(
      "Date,Paid To,Total,Paid By,Charge To\n"
      "2026-03-07,Shop,30.00,Ann,Split Equally\n"
      "2026-03-05,Bakery,9.00,Calliope Brown,\n"
      "2026-03-06,Florist,8.00,Bob,Dee\n"
      "2026-03-08,Odd,1.00,Nobody,\n"
      "2026-03-08,Odder,1.00,Ann,Custom\n");
  const CsvOptions o = GuessCsvOptions(table);
  const CsvPlan plan = PlanCsvImport(store(), table, o);
  ASSERT_EQ(plan.rows.size(), 5u);
  EXPECT_EQ(plan.rows[0].refusal, "");
  EXPECT_EQ(plan.rows[1].refusal, "unknown person: Calliope Brown");
  EXPECT_EQ(plan.rows[2].refusal, "unknown person: Dee");
  // Names a person cannot have are refused and never offered.
  EXPECT_EQ(plan.rows[3].refusal, "not a person: \"Nobody\" is no person's name");
  EXPECT_EQ(plan.rows[4].refusal, "the file holds no shares for a Custom charge");
  EXPECT_EQ(plan.unknown_people, std::vector<std::u16string>({u"Calliope Brown", u"Dee"}));
  EXPECT_EQ(PlannedReceiptCells(store(), plan.rows[0].receipts[0]),
            std::vector<std::string>({"3/7/2026", "Shop", "$30.00", "Ann", "Split Equally"}));
  EXPECT_EQ(PlanCsvImport(store(), table, o, plan.unknown_people).RefusedCount(), 2u);

  doc_.RunAction(action::kNewReceipt, true, [&] { AddReceipt(store()); });
  const uint32_t before = Receipts();
  const CsvImported done = WriteCsvImport(doc_, table, o, true);
  EXPECT_EQ(done.receipts, 3u);
  EXPECT_EQ(done.people, 2u);
  ASSERT_EQ(Receipts(), before + 3);
  const ObjRef list = MakeRef(store(), doc_ref::kReceipts);
  EXPECT_EQ(Receipt::Total::Get(ReceiptList::Entry::Get(list, 0)), 3000.0) << "in file order";
  EXPECT_TRUE(IsUntouchedReceipt(store(), ReceiptList::Entry::Get(list, before + 2)))
      << "the entry row stays last";
  EXPECT_EQ(ActionLabel(doc_.main()), action::kImport);
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Import\tCtrl+Z");
  const ObjRef persons = MakeRef(store(), doc_ref::kPersons);
  ASSERT_EQ(ElementCount(persons, RefList::kElement), 4u);
  const ObjRef cal = RefList::Entry::Get(persons, 2);
  EXPECT_EQ(ReadText(cal), u"Calliope Brown");
  EXPECT_EQ(Person::MovedIn::Get(cal), PackDate(2026, 3, 5));
  // 30.00 by Ann split four ways (Calliope and Dee are dated from the 5th), 9.00 by Calliope split
  // four ways on the 5th (the default Charge To), 8.00 by Bob for Dee.
  EXPECT_EQ(Lines(), std::vector<std::string>({"Dee owes Ann $17.75", "Bob owes Ann $1.75",
                                               "Calliope Brown owes Ann $0.75"}));

  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(Receipts(), before);
  EXPECT_EQ(ElementCount(persons, RefList::kElement), 2u);
  EXPECT_TRUE(Lines().empty());
}

// A shares row makes a receipt per payer, so a wide file would multiply its rows: the plan stops
// at its bound, says where, and nothing past it is planned.
TEST_F(CsvImportTest, AWideSharesFileIsPlannedOnlyUpToItsBound) {
  constexpr size_t kPayers = 249;  // and one member who owes them all
  std::vector<std::u16string> members;
  std::string header = "Date,Description,Category,Cost,Currency", row = "2026-03-05,Shop,,0,";
  for (size_t m = 0; m <= kPayers; ++m) {
    const std::string name = "M" + std::to_string(m);
    header += "," + name;
    members.push_back(Utf8ToUtf16(name, name.size()));
    row += m < kPayers ? ",1.00" : ",-249.00";
  }
  std::string text = header + "\n";
  const size_t fit = kMaxCsvRows / kPayers;
  for (size_t r = 0; r < fit + 10; ++r) text += row + "\n";
  const CsvTable table = ReadCsv(text);
  const CsvOptions o = GuessCsvOptions(table);
  ASSERT_EQ(o.layout, CsvLayout::kShares);
  const CsvPlan plan = PlanCsvImport(store(), table, o, members);

  ASSERT_EQ(plan.rows.size(), fit + 1);
  EXPECT_EQ(plan.ReceiptCount(), fit * kPayers);
  EXPECT_EQ(plan.rows.back().refusal, plan.error);
  EXPECT_NE(plan.error.find("line " + std::to_string(fit + 2) + ": the file makes more than"),
            std::string::npos)
      << plan.error;
}

// More unknown people than a household has: a household's worth is offered, every row naming one
// is refused.
TEST_F(CsvImportTest, AHouseholdsWorthOfUnknownPeopleIsOffered) {
  std::string text = "Date,Paid To,Total,Paid By\n";
  for (size_t i = 0; i < kMaxCsvNewPeople + 5; ++i)
    text += "2026-03-05,Shop,1.00,P" + std::to_string(i) + "\n";
  const CsvTable table = ReadCsv(text);
  const CsvPlan plan = PlanCsvImport(store(), table, GuessCsvOptions(table));
  EXPECT_EQ(plan.unknown_people.size(), kMaxCsvNewPeople);
  EXPECT_EQ(plan.unknown_people.back(), Utf8ToUtf16("P" + std::to_string(kMaxCsvNewPeople - 1), 4));
  EXPECT_EQ(plan.RefusedCount(), kMaxCsvNewPeople + 5);
}

// Whatever cents the members' shares miss zero by (a file's rounding), every receipt a shares row
// makes is charged in full: its Custom amounts add up to its amount.
TEST_F(CsvImportTest, SharesRowsChargeTheirWholeAmount) {
  const std::vector<std::u16string> cal = {u"Cal"};
  for (const char* row : {"10.00,USD,6.67,-3.33,-3.34", "10.00,USD,6.67,-3.33,-3.32",
                          "10.00,USD,6.69,-3.33,-3.34", "9.00,,3.01,2.00,-5.00"}) {
    SCOPED_TRACE(row);
    const CsvTable table = ReadCsv(
        std::string("Date,Description,Category,Cost,Currency,Ann,Bob,Cal\n2026-03-05,Shop,Food,") +
        row + "\n");
    const CsvPlan plan = PlanCsvImport(store(), table, GuessCsvOptions(table), cal);
    ASSERT_EQ(plan.rows.size(), 1u);
    ASSERT_EQ(plan.rows[0].refusal, "");
    ASSERT_FALSE(plan.rows[0].receipts.empty());
    for (const PlannedReceipt& r : plan.rows[0].receipts) {
      ASSERT_EQ(r.items.size(), 1u);
      double charged = 0;
      for (const PlannedShare& share : r.items[0].custom) charged += share.cents;
      EXPECT_EQ(charged, r.items[0].amount);
      EXPECT_EQ(r.items[0].amount, r.total);
    }
  }
}

// The document had no receipt: the import's receipts come first, an entry row after them.
TEST_F(CsvImportTest, NothingToImportBeginsNoActionAndAnEmptyDocumentGetsAnEntryRow) {
  const CsvTable none = ReadCsv("Date,Total,Paid By\n2026-03-05,oops,Ann\n");
  EXPECT_EQ(WriteCsvImport(doc_, none, GuessCsvOptions(none), true).receipts, 0u);
  EXPECT_EQ(ActionLabel(doc_.main()), action::kSetup);

  ASSERT_EQ(Receipts(), 0u);
  const CsvTable one = ReadCsv("Date,Total,Paid By,Charge To\n2026-03-05,10.00,Ann,Bob\n");
  EXPECT_EQ(WriteCsvImport(doc_, one, GuessCsvOptions(one), false).receipts, 1u);
  ASSERT_EQ(Receipts(), 2u);
  const ObjRef list = MakeRef(store(), doc_ref::kReceipts);
  EXPECT_EQ(Receipt::Total::Get(ReceiptList::Entry::Get(list, 0)), 1000.0);
  EXPECT_EQ(Lines(), std::vector<std::string>({"Bob owes Ann $10.00"}));
}

// A remembered Paid To name an imported row pays again is in use again: the rewrite mark it
// carried from the last rewrite (no receipt used it then) is cleared, so the next one keeps it.
TEST_F(CsvImportTest, ARememberedNameImportedAgainLosesItsRewriteMark) {
  const CsvTable first = ReadCsv("Date,Paid To,Total,Paid By\n2026-03-05,Shop,10.00,Ann\n");
  ASSERT_EQ(WriteCsvImport(doc_, first, GuessCsvOptions(first), false).receipts, 1u);
  const ObjRef names = MakeRef(store(), doc_ref::kPaidToNames);
  ObjRef shop = ObjRef{};
  ASSERT_GE(FindListedName(names, u"Shop", &shop), 0);
  uint8_t* e = EntryOf(shop);
  SetState(e, EState(e) | kStateRewriteMark);  // as a rewrite leaves a name nobody used

  const CsvTable again = ReadCsv("Date,Paid To,Total,Paid By\n2026-03-06,Shop,4.00,Bob\n");
  ASSERT_EQ(WriteCsvImport(doc_, again, GuessCsvOptions(again), false).receipts, 1u);
  EXPECT_EQ(Receipt::PaidTo::Get(ReceiptList::Entry::Get(MakeRef(store(), doc_ref::kReceipts), 1)),
            shop);
  EXPECT_FALSE(EState(EntryOf(shop)) & kStateRewriteMark);
}

}  // namespace
}  // namespace dl
