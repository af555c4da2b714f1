// Balance computation on a household document: who a receipt charges (Split Equally by the dates
// people lived in the household, the fractions of a choice, taxed items), the working/display
// invariant of the balance pair, and the sheet's own operations.
#include <gtest/gtest.h>

#include <random>

#include "ledger/balances.h"
#include "store/save.h"
#include "tests/ledger/household_fixture.h"

namespace dl {
namespace {

using test::HouseholdTest;

// Builds small households of dated people and receipts and checks the balance each person ends
// with: positive for what he paid beyond his charges, negative for what he owes. The working sheet
// holds the receipts except the open one, and RefreshDisplay makes the display sheet from it plus
// the open receipt. That works only if SetOpenReceipt is called before a receipt is edited, so
// that its old amounts are the ones taken out. The last test holds this bookkeeping against a full
// rebuild.
constexpr PackedDate kMar1 = PackDate(2024u, 3u, 1u);
// The day before kJun1, so the two dates test both sides of a moved-out day.
constexpr PackedDate kMay31 = PackDate(2024u, 5u, 31u);
constexpr PackedDate kJun1 = PackDate(2024u, 6u, 1u);

class BalancesTest : public HouseholdTest {};

TEST_F(BalancesTest, SplitEquallyChargesWhoeverLivedThereThatDay) {
  struct Case {
    PackedDate moved_in, moved_out, date;
    bool charged;
  } const cases[] = {
      {kMar1, kJun1, kMar1, true},   // the moved-in day counts
      {kMar1, kJun1, kMay31, true},  //
      {kMar1, kJun1, kJun1, false},  // the moved-out day does not
      {kMar1, kJun1, PackDate(2024u, 2u, 29u), false},
      {PackedDate{}, kJun1, kMay31, true},  // no moved-in date: since always
      {PackedDate{}, kJun1, kJun1, false},
      {PackedDate{}, kJun1, PackDate(2025u, 1u, 1u), false},
      {kMar1, PackedDate{}, PackDate(2030u, 1u, 1u), true},  // no moved-out date: never leaves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.moved_in.value() << " " << c.moved_out.value()
                                    << " " << c.date.value());
    // Runs the fixture's cycle by hand to give each case a new household; the last SetUp is
    // matched by the TearDown gtest calls itself.
    TearDown();
    SetUp();
    // Ann has no dates and is present on every day, so the split finds somebody even when Bea is
    // not charged.
    const ObjRef ann = AddPersonAt(u"Ann");
    const ObjRef bea = AddPersonAt(u"Bea", c.moved_in, c.moved_out);
    AddFilledReceipt(ann, c.date, {{1200, Split()}});
    bool nobody = false;
    RebuildSheet(Receipts(), Working(), &nobody);
    EXPECT_FALSE(nobody);
    // Ann pays 1200. Shared with Bea she bears 600 and is owed 600; alone she bears all 1200 and
    // ends at 0.
    EXPECT_EQ(BalanceOf(Working(), ann), c.charged ? 600.0 : 0.0);
    // A person nothing was charged to or paid by may have no entry, which counts as 0.
    EXPECT_EQ(BalanceOf(Working(), bea).value_or(0.0), c.charged ? -600.0 : 0.0);
  }
}

TEST_F(BalancesTest, NobodyPresentMakesThePayerBearTheItem) {
  const ObjRef ann = AddPersonAt(u"Ann", PackedDate{}, kMar1);
  const ObjRef bob = AddPersonAt(u"Bob", kJun1);
  // On 1 March Ann has just left and Bob has not arrived. The 1000 is credited to Ann and charged
  // back to her, while Bob's own choice charges him 300 regardless of his dates.
  AddFilledReceipt(ann, kMar1, {{1000, Split()}, {300, OwnChoice(bob)}});
  bool nobody = false;
  RebuildSheet(Receipts(), Working(), &nobody);
  EXPECT_TRUE(nobody);
  EXPECT_EQ(BalanceOf(Working(), ann), 300.0) << "the split item nets to zero for the payer";
  EXPECT_EQ(BalanceOf(Working(), bob), -300.0);

  // With an empty active persons list (everyone unchecked) the same holds, whatever the dates.
  Person::MovedOut::Set(ann, PackedDate{});
  const ObjRef persons = D(doc_ref::kPersons);
  // Cuts the object back to its fixed part, which removes the list elements behind it.
  ObjSetLength(persons, OFixed(ObjResolve(persons)), 0);
  nobody = false;
  RebuildSheet(Receipts(), Working(), &nobody);
  EXPECT_TRUE(nobody);
  EXPECT_EQ(BalanceOf(Working(), ann), 300.0);

  AddFilledReceipt(ann, kMar1, {{500, OwnChoice(bob)}});
  nobody = false;
  SetOpenReceipt(Pair(), ReceiptAt(1));
  // The flag reports on what this call applies, the open receipt; the older receipt with the split
  // item does not raise it again.
  RefreshDisplay(Pair(), &nobody);
  EXPECT_FALSE(nobody) << "only Split Equally items report it";
}

TEST_F(BalancesTest, ChargesOfTaxedItemsCategoriesAndThirds) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob"), cal = AddPersonAt(u"Cal");
  // The fractions add up to 1.1 and are not scaled down: of 1000 the payer bears 500 and the
  // others 300 each.
  const Share over[] = {{ann, 0.5}, {bob, 0.3}, {cal, 0.3}};
  const ObjRef category = AddCategory(kDoc, u"Food", over);
  struct Case {
    const char* name;
    HouseholdTest::Item item;
    double ann, bob, cal;
  } const cases[] = {
      {"taxed item", {1000, OwnChoice(bob), 0.08, true}, 1080, -1080, 0},
      {"tax rate of an untaxed item", {1000, OwnChoice(bob), 0.08, false}, 1000, -1000, 0},
      {"category over 100 %", {1000, category}, 1000 - 500, -300, -300},
      {"three-way thirds", {1000, Split()}, 1000 - 1000.0 / 3, -(1000.0 / 3), -(1000.0 / 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the receipts list but keeps the people and the category for the next case.
    ObjSetLength(Receipts(), OFixed(ObjResolve(Receipts())), 0);
    AddFilledReceipt(ann, kMar1, {c.item});
    RebuildSheet(Receipts(), Working(), nullptr);
    // Compared exactly: a third of 1000 stays a fraction and is not rounded to a whole amount.
    EXPECT_EQ(BalanceOf(Working(), ann), c.ann);
    EXPECT_EQ(BalanceOf(Working(), bob).value_or(0.0), c.bob);
    EXPECT_EQ(BalanceOf(Working(), cal).value_or(0.0), c.cal);
  }
}

TEST_F(BalancesTest, UncheckedPersonIsNoLongerChargedBySplitEqually) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  AddFilledReceipt(ann, kMar1, {{1000, Split()}});
  AddFilledReceipt(bob, kMar1, {{400, OwnChoice(ann)}});
  Recompute();
  EXPECT_EQ(BalanceOf(Display(), bob), -500.0 + 400.0);
  // Unchecking moves Bob to the inactive persons; his own receipts still count.
  const ObjRef persons = D(doc_ref::kPersons);
  // Skips the first 4-byte reference, Ann, and removes the second, Bob.
  ObjRemoveBytes(persons, OFixed(ObjResolve(persons)) + 4, 4);
  ASSERT_EQ(ElementCount(persons, 4), 1u);
  Recompute();
  EXPECT_EQ(BalanceOf(Display(), bob), 400.0);
  // Ann now bears her whole 1000 and still owes Bob 400.
  EXPECT_EQ(BalanceOf(Display(), ann), -400.0);
}

TEST_F(BalancesTest, ApplyTracksDatesAndHighWaterAndRemovalMirrorsAddition) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  const ObjRef empty = AddFilledReceipt(ann, kMay31, {});
  ObjSetLength(empty, OFixed(ObjResolve(empty)), 0);  // no items at all
  const ObjRef r = AddFilledReceipt(ann, kMar1, {{700, OwnChoice(bob)}, {300, Split()}});
  const ObjRef sheet = Working();
  ClearSheet(sheet);
  ApplyReceipt(sheet, empty, true, nullptr);
  EXPECT_EQ(ElementCount(sheet, BalanceEntry::kSize), 0u) << "only the dates change";
  EXPECT_EQ(BalanceSheet::EarliestDate::Get(sheet), kMay31);
  EXPECT_EQ(BalanceSheet::LatestDate::Get(sheet), kMay31);

  ApplyReceipt(sheet, r, true, nullptr);
  // Ann is credited 1000 and bears half of the 300, which gives 850; Bob bears 700 and the other
  // 150.
  EXPECT_EQ(BalanceOf(sheet, ann), 850.0);
  EXPECT_EQ(BalanceOf(sheet, bob), -850.0);
  EXPECT_EQ(BalanceSheet::HighWater::Get(sheet), 1000.0)
      << "the payer's 700 + 300 before the split";
  ApplyReceipt(sheet, r, false, nullptr);
  EXPECT_EQ(BalanceOf(sheet, ann), 0.0);
  EXPECT_EQ(BalanceOf(sheet, bob), 0.0);
  EXPECT_EQ(BalanceSheet::HighWater::Get(sheet), 1000.0) << "never lowered";
  // Taking a receipt out does not narrow the dates again, so the range may be wider than the
  // receipts left in the sheet.
  EXPECT_EQ(BalanceSheet::EarliestDate::Get(sheet), kMar1);

  BalanceSheet::Selected::Set(sheet, bob);
  ClearSheet(sheet);
  EXPECT_EQ(ElementCount(sheet, BalanceEntry::kSize), 0u);
  // The highest value, so the first receipt applied is earlier than it and sets the date.
  EXPECT_EQ(BalanceSheet::EarliestDate::Get(sheet), PackedDate{0xFFFFFFFFu});
  EXPECT_FALSE(BalanceSheet::LatestDate::Get(sheet));
  EXPECT_EQ(BalanceSheet::LinesEnd::Get(sheet), BalanceSheet::kFixed);
  EXPECT_EQ(BalanceSheet::SelectedLine::Get(sheet), BalanceSheet::kFixed);
  EXPECT_EQ(BalanceSheet::Selected::Get(sheet), bob) << "kept";
  EXPECT_EQ(BalanceSheet::HighWater::Get(sheet), 1000.0) << "kept";
}

TEST_F(BalancesTest, ReceiptWithoutDateAppliesOnTheDefaultDate) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob", PackedDate{}, kJun1);
  AddFilledReceipt(ann, PackedDate{}, {{1000, Split()}});
  SetDefaultDate(kMay31);
  RebuildSheet(Receipts(), Working(), nullptr);
  EXPECT_EQ(BalanceOf(Working(), bob), -500.0);
  SetDefaultDate(kJun1);
  // Balances are stored results, so a new default date shows only after a rebuild. On 1 June Bob
  // is gone and Ann bears the whole 1000.
  RebuildSheet(Receipts(), Working(), nullptr);
  EXPECT_EQ(BalanceOf(Working(), ann), 0.0);
  // The rebuild starts from a cleared sheet, so Bob has no entry at all, not one of 0.
  EXPECT_FALSE(BalanceOf(Working(), bob).has_value());
}

TEST_F(BalancesTest, FindOrAddAppendsOnceAndPurgeDropsClearedPersons) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  const ObjRef sheet = Working();
  EXPECT_EQ(FindOrAddEntry(sheet, ann), 0u);
  EXPECT_EQ(FindOrAddEntry(sheet, bob), 1u);
  EXPECT_EQ(FindOrAddEntry(sheet, ann), 0u);
  // An empty reference gets an entry like a person's; the send below is what drops it.
  EXPECT_EQ(FindOrAddEntry(sheet, ObjRef{}), 2u);  // as a rewrite leaves a dropped person
  BalanceEntry::Balance::Set(sheet, 1, -5.0);
  ObjSend<uint8_t*>(SlotOffset(kSlotRefCleared), sheet);
  EXPECT_EQ((Balances(sheet)), (std::map<ObjRef, double>{{ann, 0.0}, {bob, -5.0}}));
  // Starts a new step, so Recorded sees only writes made from here on.
  Checkpoint();
  ObjSend<uint8_t*>(SlotOffset(kSlotRefCleared), sheet);
  EXPECT_FALSE(Recorded(sheet)) << "nothing to drop, nothing written";
}

TEST_F(BalancesTest, OpenReceiptMovesBetweenTheSheets) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  const ObjRef r1 = AddFilledReceipt(ann, kMar1, {{1000, Split()}});
  const ObjRef r2 = AddFilledReceipt(bob, kMar1, {{200, OwnChoice(ann)}});
  Recompute();
  EXPECT_FALSE(BalancePair::OpenReceipt::Get(Pair()));
  // Ann paid 1000, bears 500 of it and owes 200 for r2.
  EXPECT_EQ(BalanceOf(Working(), ann), 300.0) << "the working sheet holds every receipt";

  SetOpenReceipt(Pair(), r1);
  EXPECT_EQ(BalanceOf(Working(), ann), -200.0) << "r1 left the working sheet";
  // Written after r1 was opened. Written before, opening would take out half of 2000 and leave the
  // working sheet at -700, not -200.
  ReceiptItem::Amount::Set(r1, 0, 2000);
  RefreshDisplay(Pair(), nullptr);
  EXPECT_EQ(BalanceOf(Display(), ann), 800.0);
  EXPECT_EQ(BalanceOf(Working(), ann), -200.0);

  Checkpoint();
  SetOpenReceipt(Pair(), r1);
  EXPECT_FALSE(Recorded(Working())) << "already open: nothing happens";
  SetOpenReceipt(Pair(), r2);
  // The working sheet goes from -200 to 800 as r1 joins with 2000, then to 1000 as Ann's charge of
  // 200 leaves with r2.
  EXPECT_EQ(BalanceOf(Working(), ann), 1000.0) << "r1, as edited, joined it; r2 left it";

  RemoveReceipt(Pair(), r2);
  EXPECT_FALSE(BalancePair::OpenReceipt::Get(Pair()));
  EXPECT_EQ(BalanceOf(Working(), ann), 1000.0) << "the working sheet never held the open receipt";
  // r1 is not open, so here its share does have to be taken out of the working sheet.
  RemoveReceipt(Pair(), r1);
  EXPECT_EQ(BalanceOf(Working(), ann), 0.0);
  RefreshDisplay(Pair(), nullptr);
  test::HouseholdTest::ExpectSameBalances(Display(), Working(), 0.0);
}

TEST_F(BalancesTest, RefreshCopiesTheWorkingImageOnlyWhenItDiffers) {
  // The template's two empty sheets are alike, and settling an empty sheet changes nothing.
  AddPersonAt(u"Ann");
  Checkpoint();
  RefreshDisplay(Pair(), nullptr);
  EXPECT_FALSE(Recorded(Display()));
  // Makes the sheets differ without touching a balance.
  BalanceSheet::LatestDate::Set(Working(), kMar1);
  RefreshDisplay(Pair(), nullptr);
  EXPECT_EQ(test::Elements(Display()), test::Elements(Working()));
}

TEST_F(BalancesTest, PairMethodsAreSentThroughTheirSlots) {
  const ObjRef ann = AddPersonAt(u"Ann"), bob = AddPersonAt(u"Bob");
  const ObjRef r = AddFilledReceipt(ann, kMar1, {{1000, OwnChoice(bob)}});
  Recompute();
  // Slot 4 opens a receipt, slot 5 refreshes the display and slot 3 removes a receipt.
  ObjSend<void>(SlotOffset(4), Pair(), r);
  EXPECT_EQ(BalancePair::OpenReceipt::Get(Pair()), r);
  bool nobody = false;
  ObjSend<void>(SlotOffset(5), Pair(), &nobody);
  EXPECT_EQ(BalanceOf(Display(), ann), 1000.0);
  ObjSend<void>(SlotOffset(3), Pair(), r);
  EXPECT_FALSE(BalancePair::OpenReceipt::Get(Pair()));
}

// For random ledgers and random edits of the open receipt, each made the way the receipt form
// makes it (setOpenReceipt, the write, refreshDisplay) and sometimes undone, the display sheet
// stays a full rebuild of the ledger.
TEST_F(BalancesTest, PropertyDisplayEqualsAFullRebuildAfterEdits) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    TearDown();
    SetUp();
    // Everything random below comes from this generator, so the seed in the trace is enough to
    // repeat a failing ledger.
    std::mt19937 rng(seed);
    // Gives 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the largest uint32_t.
    auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
    // Days stop at 28 so that each month has them.
    auto date = [&] { return PackDate(2024u, 1u + pick(12), 1u + pick(28)); };

    std::vector<ObjRef> people, choices;
    const uint32_t count = 2 + pick(5);
    // Moved-in and moved-out dates are drawn independently, so a person may leave before he
    // arrives and is then never charged by a split.
    for (uint32_t i = 0; i < count; ++i) {
      const std::u16string name = u"P" + std::u16string(1, static_cast<char16_t>(u'a' + i));
      const ObjRef p =
          AddPersonAt(name, pick(2) ? date() : PackedDate{}, pick(3) == 0 ? date() : PackedDate{});
      people.push_back(p);
      choices.push_back(OwnChoice(p));
    }
    choices.push_back(Split());
    std::vector<Share> shares;
    for (ObjRef p : people) shares.push_back({p, 1.0 / static_cast<double>(people.size())});
    choices.push_back(AddCategory(kDoc, u"Even", shares));

    auto item = [&]() -> Item {
      // The tax rate is the same on each item, but only about one in four is marked as taxed.
      return {static_cast<double>(pick(100000)), choices[pick(choices.size())], 0.0825,
              pick(4) == 0};
    };
    for (uint32_t i = 0, n = 5 + pick(20); i < n; ++i) {
      std::vector<Item> items;
      for (uint32_t k = 0, m = 1 + pick(3); k < m; ++k) items.push_back(item());
      AddFilledReceipt(people[pick(people.size())], date(), items);
    }
    Recompute();

    for (int edit = 0; edit < 40; ++edit) {
      Checkpoint();
      const ObjRef r = ReceiptAt(pick(ReceiptCount()));
      // Has to come before the write below, while the working sheet still agrees with the
      // receipt's old contents.
      SetOpenReceipt(Pair(), r);
      // Read before an item may be appended, so it is also the index of the new one.
      const uint32_t items = ElementCount(r, ReceiptItem::kSize);
      switch (pick(4)) {
        case 0:
          Receipt::Date::Set(r, date());
          break;
        case 1:
          Receipt::PaidBy::Set(r, people[pick(people.size())]);
          break;
        case 2:
          SetItem(r, pick(items), item());
          break;
        default: {
          // Item 0's bytes only serve to make room at the end; SetItem then writes the random item
          // over them.
          const std::vector<uint8_t> bytes = ItemBytes(r, 0);
          ObjInsertBytes(r, ObjLength(r), bytes.data(), ReceiptItem::kSize);
          SetItem(r, items, item());
        }
      }
      RefreshDisplay(Pair(), nullptr);
      // Amounts added and taken out many times pick up rounding errors that a fresh rebuild does
      // not have, hence the tolerance.
      ExpectSameBalances(Display(), FullRebuild(), 1e-6);
      if (pick(4) == 0) {
        // Takes back the edit and the sheet changes made since the Checkpoint together, so the
        // display must match the ledger again.
        StoreUndo(D(kRootHandle));
        Checkpoint();  // the undone step becomes final
        ExpectSameBalances(Display(), FullRebuild(), 1e-6);
      }
      // One wrong sheet would make the following edits fail too, so the test ends at the first
      // failure.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace dl
