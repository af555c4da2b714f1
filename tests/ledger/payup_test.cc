// The settle-up's pairing and order, the pay-up lines with their texts and selection, and the Pay
// Up command that records the selected line as a receipt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/balances.h"
#include "ledger/payup.h"
#include "tests/ledger/household_fixture.h"
#include "tests/ledger/live_recorder.h"

namespace dl {
namespace {

using test::HouseholdTest;

// Balances are in cents, positive for a creditor and negative for a debtor. Some tests write them
// straight into the display sheet and call SettleUp, others add receipts and let Recompute derive
// them.
class PayUpTest : public HouseholdTest {
 protected:
  // People with these balances in the display sheet, in this entry order.
  std::vector<ObjRef> WithBalances(const std::vector<std::pair<std::u16string, double>>& people) {
    std::vector<ObjRef> persons;
    for (const auto& [name, balance] : people) {
      const ObjRef p = AddPersonAt(name);
      // The entry is looked up or added first, and the balance is then written at its index. The
      // returned vector keeps the caller's order, which matters because SettleUp sorts the entries
      // of the sheet.
      BalanceEntry::Balance::Set(Display(), FindOrAddEntry(Display(), p), balance);
      persons.push_back(p);
    }
    return persons;
  }
  static std::vector<std::string> LineTexts(ObjRef sheet) {
    std::vector<std::string> texts;
    for (const PayUpLine& line : PayUpLines(sheet)) texts.push_back(PayUpLineText(line));
    return texts;
  }
};

TEST_F(PayUpTest, SettleUpPairsAndOrdersTheLines) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, double>> balances;
    std::vector<std::string> lines;
  } const cases[] = {
      {"one debtor", {{u"Ann", 1500}, {u"Bob", -1500}}, {"Bob owes Ann $15.00"}},
      {"one creditor",
       {{u"Ann", 2000}, {u"Bob", -500}, {u"Cal", -1500}},
       {"Cal owes Ann $15.00", "Bob owes Ann $5.00"}},
      {"equal amounts by name",
       {{u"Bob", 1000}, {u"Ann", 1000}, {u"Cal", -2000}},
       {"Cal owes Ann $10.00", "Cal owes Bob $10.00"}},
      {"two of each: each line carries the whole balance of the entry that points",
       {{u"Ann", 1500}, {u"Bob", 500}, {u"Cal", -1200}, {u"Dee", -800}},
       {"Cal owes Ann $12.00", "Dee owes Ann $8.00", "Dee owes Bob $5.00"}},
  };
  // Lines go from the largest amount to the smallest, with ties by name. In the last case Cal with
  // 1200 and Dee with 800 both point at Ann, and Bob with 500 points at Dee, so Dee appears in two
  // lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one test body, so the household is replaced by hand. Without this, people
    // and balances of the previous case would take part in the next settle-up.
    TearDown();
    SetUp();
    WithBalances(c.balances);
    SettleUp(Display());
    EXPECT_EQ(LineTexts(Display()), c.lines);
    // Entries that give a line stand at the front of the sheet, and LinesEnd is the offset just
    // behind them. Three lines end at kFixed plus three times the entry size, however many entries
    // follow.
    EXPECT_EQ(BalanceSheet::LinesEnd::Get(Display()),
              BalanceSheet::kFixed + c.lines.size() * BalanceEntry::kSize);
  }
}

TEST_F(PayUpTest, HalfACentIsNoLine) {
  struct Case {
    double cents;
    bool line;
  } const cases[] = {{0.4, false}, {0.5, false}, {0.6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cents);
    TearDown();
    SetUp();
    // The limit itself is excluded: 0.5 gives no line and 0.6 does. The two balances are opposite,
    // so the sheet adds up to zero.
    WithBalances({{u"Ann", c.cents}, {u"Bob", -c.cents}});
    SettleUp(Display());
    EXPECT_EQ(PayUpLines(Display()).size(), c.line ? 1u : 0u);
    // SelectedLine is a byte offset, so the first line is kFixed, and 0 stands for no selection.
    EXPECT_EQ(BalanceSheet::SelectedLine::Get(Display()), c.line ? BalanceSheet::kFixed : 0u);
    // The entry text itself follows the same threshold.
    EXPECT_EQ(PayUpLineText({ObjRef{}, ObjRef{}, c.cents, 0}).empty(), !c.line);
  }
}

TEST_F(PayUpTest, SelectionFollowsItsDebtorElseFallsBackToTheFirstEntry) {
  // This gives the lines Cal owes Ann $15.00 and Bob owes Ann $5.00, and the entries are sorted
  // Cal, Bob, Ann.
  const std::vector<ObjRef> p = WithBalances({{u"Ann", 2000}, {u"Bob", -500}, {u"Cal", -1500}});
  const ObjRef ann = p[0], bob = p[1], cal = p[2];
  SettleUp(Display());
  // Nothing selected yet: the first line, and selected = the first entry's counterpart.
  EXPECT_EQ(BalanceSheet::SelectedLine::Get(Display()), BalanceSheet::kFixed);
  EXPECT_EQ(BalanceSheet::Selected::Get(Display()), ann);

  // Selecting a line stores its debtor, not its position. That lets the selection find Bob again
  // after the entries have been sorted anew.
  ASSERT_TRUE(SelectPayUpLine(Display(), 1));
  EXPECT_EQ(BalanceSheet::Selected::Get(Display()), bob);
  // There are two lines, so index 2 is out of range. The call returns false and leaves Bob
  // selected.
  EXPECT_FALSE(SelectPayUpLine(Display(), 2));
  // Bob's debt grows past Cal's: his line moves to the top, the selection with it.
  ASSERT_EQ(BalanceEntry::Person::Get(Display(), 0), cal);  // sorted: Cal, Bob, Ann
  // Entry 0 is Cal and entry 1 is Bob, so the debts become 200 and 1800. They still match Ann's
  // 2000.
  BalanceEntry::Balance::Set(Display(), 0, -200);
  BalanceEntry::Balance::Set(Display(), 1, -1800);
  SettleUp(Display());
  EXPECT_EQ(LineTexts(Display()),
            (std::vector<std::string>{"Bob owes Ann $18.00", "Cal owes Ann $2.00"}));
  EXPECT_EQ(BalanceSheet::SelectedLine::Get(Display()), BalanceSheet::kFixed);
  EXPECT_EQ(BalanceSheet::Selected::Get(Display()), bob);

  // Bob settles: no line of his is left, so selected falls back to the first entry's
  // counterpart, here the line's debtor.
  ASSERT_EQ(BalanceEntry::Person::Get(Display(), 2), ann);  // sorted: Bob, Cal, Ann
  // Bob goes to 0 and Ann to 200 against Cal's 200. Ann and Cal now have equal amounts, so Ann
  // comes first by name, and the counterpart of her entry is Cal.
  BalanceEntry::Balance::Set(Display(), 0, 0);
  BalanceEntry::Balance::Set(Display(), 2, 200);
  SettleUp(Display());
  EXPECT_EQ(LineTexts(Display()), (std::vector<std::string>{"Cal owes Ann $2.00"}));
  EXPECT_EQ(BalanceSheet::Selected::Get(Display()), cal);
}

TEST_F(PayUpTest, EntriesWithoutLinesFollowByName) {
  // The people are added in reverse order of name, so the sorted result can't simply be the order
  // of adding.
  WithBalances({{u"Dee", 0}, {u"Cal", 0.2}, {u"Bob", -0.2}, {u"Ann", 0}});
  SettleUp(Display());
  std::vector<std::u16string> order;
  for (uint32_t i = 0; i < 4; ++i)
    order.push_back(ReadText(BalanceEntry::Person::Get(Display(), i)));
  // Cal points at Bob, but a fifth of a cent is no line; it still sorts first by its key.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Cal", u"Ann", u"Bob", u"Dee"}));
  EXPECT_EQ(BalanceSheet::LinesEnd::Get(Display()), BalanceSheet::kFixed);
  // Without a line there is no debtor to select, even though the first entry has a counterpart.
  EXPECT_FALSE(BalanceSheet::Selected::Get(Display()));
}

TEST_F(PayUpTest, PayUpRecordsTheSelectedLine) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  // Ann paid 3000 and the cost is split between two people, so Bob owes her 1500.
  AddFilledReceipt(ann, PackDate(2024u, 3u, 5u), {{3000, Split()}});
  Recompute();
  ASSERT_EQ(LineTexts(Display()), (std::vector<std::string>{"Bob owes Ann $15.00"}));
  ASSERT_TRUE(SelectPayUpLine(Display(), 0));

  // The new receipt mirrors the line: the debtor paid it and the creditor is charged. That adds
  // 1500 to Bob and takes 1500 from Ann, so both end at zero.
  const PayUpResult result = PayUp(kDoc);
  ASSERT_TRUE(result.filled);
  EXPECT_FALSE(result.nobody_present);
  EXPECT_EQ(result.index, 1u);
  const ObjRef r = result.receipt;
  EXPECT_EQ(ReceiptAt(1), r);
  EXPECT_EQ(ReceiptIndex(kDoc, r), 1);
  EXPECT_EQ(ReceiptIndex(kDoc, D(doc_ref::kNewReceipt)), -1);
  EXPECT_EQ(Receipt::PaidBy::Get(r), bob);
  EXPECT_EQ(Receipt::Total::Get(r), 1500.0);
  EXPECT_EQ(ReadText(Receipt::PaidTo::Get(r)), u"PAY UP!");
  // Editing the name on this receipt must not change the text that later pay-up receipts are made
  // from.
  EXPECT_NE(Receipt::PaidTo::Get(r), D(doc_ref::kPayUpText)) << "a copy of its own";
  EXPECT_EQ(ReceiptItem::ChargeTo::Get(r, 0), OwnChoice(ann));
  EXPECT_EQ(ReceiptItem::Amount::Get(r, 0), 1500.0);
  EXPECT_FALSE(Receipt::Date::Get(r)) << "the date stays the default date";
  EXPECT_EQ(Receipt::Date::Get(ReceiptAt(0)), PackDate(2024u, 3u, 5u));

  EXPECT_TRUE(PayUpLines(Display()).empty()) << "the line is cleared";
  EXPECT_EQ(BalanceOf(Display(), ann), 0.0);
  EXPECT_EQ(BalanceOf(Display(), bob), 0.0);
  EXPECT_EQ(BalancePair::OpenReceipt::Get(Pair()), r);
  EXPECT_EQ(SelectedRows(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(EditContext::FocusWindow::Get(D(doc_ref::kEditContext)), EditContext::kFocusFormField);
  EXPECT_EQ(EditContext::FocusField::Get(D(doc_ref::kEditContext)), EditContext::kFocusDate);
  // PayUp adjusts the balances for the new receipt. The tolerance of 0.0 demands exactly what a
  // rebuild from all receipts would give.
  ExpectSameBalances(Display(), FullRebuild(), 0.0);
}

TEST_F(PayUpTest, PayUpGoesInBeforeAnUntouchedEntryRow) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  AddFilledReceipt(ann, PackDate(2024u, 3u, 5u), {{3000, Split()}});
  const ObjRef entry = AddReceipt(kDoc).receipt;
  Receipt::Date::Set(entry, PackDate(2024u, 3u, 9u));  // a date alone is no typing
  Recompute();
  ASSERT_TRUE(SelectPayUpLine(Display(), 0));
  // The bytes of the entry row are kept so that the check below also finds a change in a field the
  // test doesn't name.
  const std::vector<uint8_t> untouched = test::Elements(entry);

  const PayUpResult result = PayUp(kDoc);
  ASSERT_TRUE(result.filled);
  EXPECT_EQ(ReceiptCount(), 3u);
  // The filled receipt has index 0, so the new one goes to 1 and moves the entry row to 2.
  EXPECT_EQ(result.index, 1u);
  EXPECT_EQ(ReceiptAt(1), result.receipt);
  EXPECT_EQ(ReceiptAt(2), entry) << "the entry row stays last";
  EXPECT_EQ(test::Elements(entry), untouched);
  EXPECT_EQ(Receipt::PaidBy::Get(result.receipt), bob);
  EXPECT_EQ(Receipt::Date::Get(result.receipt), DefaultDate()) << "not last: its date is its own";
  EXPECT_EQ(BalancePair::OpenReceipt::Get(Pair()), result.receipt);
  EXPECT_EQ(SelectedRows(), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(PayUpLines(Display()).empty());
  ExpectSameBalances(Display(), FullRebuild(), 0.0);

  // Without a line to record, nothing is added: the entry row is opened as it is.
  const PayUpResult again = PayUp(kDoc);
  EXPECT_FALSE(again.filled);
  EXPECT_EQ(ReceiptCount(), 3u);
  EXPECT_EQ(again.receipt, entry);
  EXPECT_EQ(BalancePair::OpenReceipt::Get(Pair()), entry);
}

TEST_F(PayUpTest, PayUpWithATaxedTemplateItemChargesTheTotal) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  const ObjRef templ = D(doc_ref::kNewReceipt);
  ReceiptItem::TaxRate::Set(templ, 0, 0.08);
  // Receipts are copied from this template, so the receipt made by PayUp has a taxed item too.
  ReceiptItem::Flags::Set(templ, 0, ReceiptItem::Flags::Get(templ, 0) | ReceiptItem::kTaxed);
  AddFilledReceipt(ann, PackDate(2024u, 3u, 5u), {{3000, Split()}});
  Recompute();
  // No line was selected by hand. The settle-up has already selected the first one, and that is
  // the line recorded.
  const PayUpResult result = PayUp(kDoc);
  ASSERT_TRUE(result.filled);
  EXPECT_EQ(Receipt::Total::Get(result.receipt), 1500.0);
  // The item amount is before tax: 1500 / 1.08 is about 1388.89, and adding 8 percent gives 1500
  // again. With 1500 as the amount, Ann would be charged 1620. The division isn't exact in binary,
  // hence the small tolerance on the balances.
  EXPECT_EQ(ReceiptItem::Amount::Get(result.receipt, 0), 1500.0 / 1.08);
  EXPECT_NEAR(*BalanceOf(Display(), bob), 0.0, 1e-9) << "the charge equals the total";
  EXPECT_NEAR(*BalanceOf(Display(), ann), 0.0, 1e-9);
  EXPECT_TRUE(PayUpLines(Display()).empty());
}

TEST_F(PayUpTest, PayUpToAnUncheckedCreditorUsesTheInactiveChoice) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  AddFilledReceipt(ann, PackDate(2024u, 3u, 5u), {{3000, Split()}});
  // Unchecking Ann moves her choice to the inactive choices (and her off the active persons).
  const ObjRef choice = OwnChoice(ann);
  const ObjRef active = D(doc_ref::kChargeChoices);
  const uint32_t at = OFixed(ObjResolve(active));
  // Elements begin behind the fixed part, 4 bytes each. The count is read again on every pass
  // because the removal shortens the list.
  for (uint32_t i = 0; i < ElementCount(active, 4); ++i)
    if (RefList::Entry::Get(active, i) == choice) ObjRemoveBytes(active, at + 4 * i, 4);
  // A reference is stored with its low byte first, so the word is split up by hand in that order.
  const uint32_t word = choice.value();
  const uint8_t element[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  const ObjRef inactive = D(doc_ref::kInactiveChoices);
  ObjInsertBytes(inactive, ObjLength(inactive), element, 4);
  Recompute();
  const PayUpResult result = PayUp(kDoc);
  ASSERT_TRUE(result.filled);
  EXPECT_EQ(Receipt::PaidBy::Get(result.receipt), bob);
  // The creditor's choice is no longer among the active ones, so PayUp must also look through the
  // inactive list to find whom to charge.
  EXPECT_EQ(ReceiptItem::ChargeTo::Get(result.receipt, 0), choice);
}

TEST_F(PayUpTest, PayUpWithoutALineLeavesTheNewReceiptEmpty) {
  // Ann is the only person, so the split charges her the whole amount she paid. Her balance is
  // zero and no line comes up.
  const ObjRef ann = AddPersonAt(u"Ann");
  AddFilledReceipt(ann, PackDate(2024u, 3u, 5u), {{3000, Split()}});
  Recompute();
  const std::vector<uint8_t> empty = test::Elements(D(doc_ref::kNewReceipt));
  const PayUpResult result = PayUp(kDoc);
  EXPECT_FALSE(result.filled);
  // The existing receipt is filled in, so there is no untouched row to reuse, and PayUp adds one
  // even though it has no line to record.
  EXPECT_EQ(ReceiptCount(), 2u);
  EXPECT_EQ(test::Elements(result.receipt), empty) << "as copied from the template";
  EXPECT_EQ(BalancePair::OpenReceipt::Get(Pair()), result.receipt);
}

TEST_F(PayUpTest, ThePayUpListRegisteredForTheDisplaySheetHearsEachSettleUp) {
  test::LiveRecorder list;
  RegisterLive(Display(), list, 7);
  AddPersonAt(u"Ann");
  RefreshDisplay(Pair(), nullptr);
  // A report ends the registration, so a window that wants the next refresh has to register again
  // when it hears this one.
  EXPECT_EQ(list.heard, (std::vector<std::pair<ObjRef, uint32_t>>{{Display(), 7}}));
  RefreshDisplay(Pair(), nullptr);
  EXPECT_EQ(list.heard.size(), 1u) << "a list that did not register again hears nothing more";
}

}  // namespace
}  // namespace dl
