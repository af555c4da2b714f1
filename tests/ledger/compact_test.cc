// Compact: the selected receipts give way to replacements with the same net effect on every
// balance; owned receipts and the entry row stay.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ledger/compact.h"
#include "ledger/payup.h"
#include "tests/ledger/household_fixture.h"

namespace dl {
namespace {

using test::HouseholdTest;

// Builds small ledgers, selects summary rows, calls CompactReceipts and checks the receipts, the
// selection and the balances it leaves. Tests that compact something share one order: fill the
// receipts, add the entry row, Recompute so that the display sheet is current, copy the balances,
// SelectRows, compact, compare. Row numbers follow the order of adding, not the dates. The
// property test repeats these steps on random ledgers to reach combinations the written-out cases
// lack.
constexpr PackedDate Mar(uint32_t day) {
  return PackDate(2024u, 3u, day);
}

class CompactTest : public HouseholdTest {
 protected:
  // The base SetUp comes first because it opens the document that AddPersonAt writes to.
  void SetUp() override {
    HouseholdTest::SetUp();
    ann_ = AddPersonAt(u"Ann");
    bob_ = AddPersonAt(u"Bob");
    Receipt::PaidBy::Set(D(doc_ref::kNewReceipt), ann_);  // the default Paid By
  }
  // The entry row: the empty receipt the summary keeps last.
  static void AddEntryRow() { AddReceipt(kDoc); }
  static std::vector<std::string> LineTexts() {
    std::vector<std::string> texts;
    for (const PayUpLine& line : PayUpLines(Display())) texts.push_back(PayUpLineText(line));
    return texts;
  }

  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{};
};

// Bob's debt runs 25.00, less 10.00, plus 30.00, less 2.90, which gives 42.10. The receipt of 10
// March is added before that of 7 March, so a replacement dated by the last row instead of the
// latest date would fail.
TEST_F(CompactTest, TwoPersonLedgerBecomesOneReceipt) {
  AddFilledReceipt(ann_, Mar(1), {{5000, Split()}});
  AddFilledReceipt(bob_, Mar(3), {{1000, OwnChoice(ann_)}});
  AddFilledReceipt(ann_, Mar(10), {{3000, OwnChoice(bob_)}});
  AddFilledReceipt(bob_, Mar(7), {{580, Split()}});
  AddEntryRow();
  Recompute();
  ASSERT_EQ(LineTexts(), (std::vector<std::string>{"Bob owes Ann $42.10"}));
  // Comparing these maps with == works because the halves, 2500 and 290, and their sums are whole
  // cents that a double holds exactly.
  const std::map<ObjRef, double> before = Balances(Display());
  SelectRows({0, 1, 2, 3});

  const CompactResult result = CompactReceipts(kDoc);
  EXPECT_EQ(result.removed, 4u);
  EXPECT_EQ(result.added, 1u);
  ASSERT_EQ(ReceiptCount(), 2u);
  const ObjRef r = ReceiptAt(0);
  EXPECT_EQ(Receipt::PaidTo::Get(r), D(doc_ref::kCompactedText)) << "the shared text itself";
  EXPECT_EQ(Receipt::PaidBy::Get(r), ann_);
  EXPECT_EQ(Receipt::Total::Get(r), 4210.0);
  EXPECT_EQ(Receipt::Date::Get(r), Mar(10)) << "the latest compacted date";
  ASSERT_EQ(ElementCount(r, ReceiptItem::kSize), 1u);
  EXPECT_EQ(ReceiptItem::Amount::Get(r, 0), 4210.0);
  EXPECT_EQ(ReceiptItem::TaxRate::Get(r, 0), 0.0);
  EXPECT_FALSE(ReceiptItem::Description::Get(r, 0));
  EXPECT_EQ(ReceiptItem::ChargeTo::Get(r, 0), OwnChoice(bob_));
  EXPECT_EQ(ReceiptItem::OwnedBy::Get(r, 0), D(doc_ref::kNobody));

  EXPECT_EQ(LineTexts(), (std::vector<std::string>{"Bob owes Ann $42.10"})) << "unchanged";
  EXPECT_EQ(Balances(Display()), before);
  ExpectSameBalances(Working(), Display(), 0.0);
  EXPECT_FALSE(BalancePair::OpenReceipt::Get(Pair()));
  EXPECT_EQ(SelectedRows(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(EditContext::FocusWindow::Get(D(doc_ref::kEditContext)), EditContext::kFocusSummary);
}

// The two 10.00 receipts cancel. So do the three split ones, as each person pays 10.00 and is
// charged three thirds of 10.00, but thirds are not exact in binary: a rounding residue must not
// become a receipt, and the final comparison allows 1e-9.
TEST_F(CompactTest, NetZeroLeavesNoReplacement) {
  const ObjRef cal = AddPersonAt(u"Cal");
  const ObjRef kept = AddFilledReceipt(cal, Mar(1), {{700, OwnChoice(ann_)}});
  AddFilledReceipt(ann_, Mar(2), {{1000, OwnChoice(bob_)}});
  AddFilledReceipt(bob_, Mar(3), {{1000, OwnChoice(ann_)}});
  for (ObjRef payer : {ann_, bob_, cal}) AddFilledReceipt(payer, Mar(4), {{1000, Split()}});
  AddEntryRow();
  Recompute();
  const std::map<ObjRef, double> before = Balances(Display());
  SelectRows({1, 2, 3, 4, 5});

  const CompactResult result = CompactReceipts(kDoc);
  EXPECT_EQ(result.removed, 5u);
  EXPECT_EQ(result.added, 0u);
  ASSERT_EQ(ReceiptCount(), 2u);
  EXPECT_EQ(ReceiptAt(0), kept);
  EXPECT_EQ(SelectedRows(), (std::vector<uint32_t>{1})) << "the row now at the first position";
  ExpectSameBalances(Display(), Working(), 0.0);
  for (const auto& [person, balance] : Balances(Display()))
    EXPECT_NEAR(balance, before.at(person), 1e-9);
}

// The owned receipt and the entry row are selected on purpose, yet two of the four rows go. The
// replacement's 5.00 contains nothing from the owned receipt's split items, and it lands ahead of
// that receipt.
TEST_F(CompactTest, OwnedReceiptsAndTheEntryRowStay) {
  const ObjRef owned =
      AddFilledReceipt(ann_, Mar(1), {{400, Split()}, {2000, Split(), 0, false, bob_}});
  AddFilledReceipt(ann_, Mar(2), {{600, OwnChoice(bob_)}});
  AddFilledReceipt(bob_, Mar(3), {{100, OwnChoice(ann_)}});
  AddEntryRow();
  const ObjRef entry = ReceiptAt(3);
  Recompute();
  const std::map<ObjRef, double> before = Balances(Display());
  SelectRows({0, 1, 2, 3});

  const CompactResult result = CompactReceipts(kDoc);
  EXPECT_EQ(result.removed, 2u);
  EXPECT_EQ(result.added, 1u);
  ASSERT_EQ(ReceiptCount(), 3u);
  EXPECT_EQ(Receipt::Total::Get(ReceiptAt(0)), 500.0) << "Bob owed Ann 6.00 - 1.00";
  EXPECT_EQ(ReceiptAt(1), owned);
  EXPECT_EQ(ReceiptAt(2), entry);
  EXPECT_EQ(SelectedRows(), (std::vector<uint32_t>{0, 2})) << "the owned row is deselected";
  EXPECT_EQ(Balances(Display()), before);
}

TEST_F(CompactTest, SeveralCreditorsAndDebtorsKeepEveryBalance) {
  const ObjRef cal = AddPersonAt(u"Cal"), dee = AddPersonAt(u"Dee");
  AddFilledReceipt(ann_, Mar(1), {{1200, OwnChoice(cal)}});
  AddFilledReceipt(ann_, Mar(2), {{300, OwnChoice(dee)}});
  AddFilledReceipt(bob_, Mar(3), {{500, OwnChoice(dee)}});
  AddEntryRow();
  Recompute();
  // Dee's pay-up lines add up to more than she owes: replacements built from them would not do.
  ASSERT_EQ(LineTexts(), (std::vector<std::string>{"Cal owes Ann $12.00", "Dee owes Ann $8.00",
                                                   "Dee owes Bob $5.00"}));
  const std::map<ObjRef, double> before = Balances(Display());
  SelectRows({0, 1, 2});

  const CompactResult result = CompactReceipts(kDoc);
  ASSERT_EQ(result.added, 3u);
  struct Expected {
    ObjRef creditor, debtor;
    double amount;
  } const expected[] = {{ann_, cal, 1200}, {bob_, dee, 500}, {ann_, dee, 300}};
  for (uint32_t j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(Receipt::PaidBy::Get(ReceiptAt(j)), expected[j].creditor);
    EXPECT_EQ(ReceiptItem::ChargeTo::Get(ReceiptAt(j), 0), OwnChoice(expected[j].debtor));
    EXPECT_EQ(Receipt::Total::Get(ReceiptAt(j)), expected[j].amount);
  }
  EXPECT_EQ(Balances(Display()), before);
  EXPECT_EQ(SelectedRows(), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(CompactTest, WithoutASelectionNothingChanges) {
  AddFilledReceipt(ann_, Mar(1), {{1000, Split()}});
  AddEntryRow();
  Recompute();
  // The checkpoint follows the setup so that a recorded state seen below stems from
  // CompactReceipts.
  Checkpoint();
  EXPECT_EQ(CompactReceipts(kDoc).removed, 0u);
  EXPECT_FALSE(Recorded(Receipts()));
  EXPECT_FALSE(Recorded(Display()));
}

// Random ledgers, random selections: compacting never changes a balance.
TEST_F(CompactTest, PropertyCompactKeepsEveryBalance) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // The framework has already run SetUp once, so each round tears down first. The last round's
    // TearDown is left to the framework, which keeps the calls paired.
    TearDown();
    SetUp();
    std::mt19937 rng(seed);
    // Draws from 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest uint32_t.
    auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
    std::vector<ObjRef> people = {ann_, bob_};
    for (uint32_t i = 0, n = pick(5); i < n; ++i)
      people.push_back(AddPersonAt(u"P" + std::u16string(1, static_cast<char16_t>(u'a' + i)),
                                   pick(2) ? Mar(1 + pick(28)) : PackedDate{}));
    std::vector<ObjRef> choices = {Split()};
    for (ObjRef p : people) choices.push_back(OwnChoice(p));
    std::vector<Share> shares;
    for (ObjRef p : people) shares.push_back({p, 1.0 / static_cast<double>(people.size())});
    choices.push_back(AddCategory(kDoc, u"Even", shares));

    const uint32_t receipts = 3 + pick(25);
    for (uint32_t i = 0; i < receipts; ++i) {
      std::vector<Item> items;
      for (uint32_t k = 0, m = 1 + pick(3); k < m; ++k)
        items.push_back(
            {static_cast<double>(pick(50000)), choices[pick(choices.size())], 0.07, pick(3) == 0});
      AddFilledReceipt(people[pick(people.size())], Mar(1 + pick(28)), items);
    }
    AddEntryRow();
    Recompute();
    const std::map<ObjRef, double> before = Balances(Display());
    std::vector<uint32_t> rows;
    // The bound is inclusive because the row numbered receipts is the entry row. Each row is taken
    // with a chance of two in three.
    for (uint32_t i = 0; i <= receipts; ++i)
      if (pick(3) > 0) rows.push_back(i);
    SelectRows(rows);

    CompactReceipts(kDoc);
    std::map<ObjRef, double> after = Balances(Display());
    // after[person] yields 0 for a missing person, so an entry dropped for someone who is settled
    // still passes.
    for (const auto& [person, balance] : before) EXPECT_NEAR(after[person], balance, 1e-6);
    ExpectSameBalances(Display(), FullRebuild(), 1e-6);
    // Stops at the first failing seed, while the trace still names it.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace dl
