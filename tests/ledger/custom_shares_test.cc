// Custom shares of one item: the rows the dialog opens with, the rebalancing of typed
// percentages and amounts, and what Accept stores; a household of Ann, Bob and Cy under United
// States settings.
#include "ledger/custom_shares.h"

#include <gtest/gtest.h>

#include "ledger/field_entry.h"

#include "ledger/household.h"
#include "ledger/records.h"
#include "tests/ledger/household_fixture.h"

namespace dl {
namespace {

// Drives CustomShares through typed entries and reads back both the cells it shows and the share
// list it saves. SplitOf gives a test one item paid by Ann and charged to Split Equally.
// SetPercent and SetAmount change the rows, Save writes them to split.shares, and
// AcceptCustomSplit makes the item use that list, so reopening a split needs both calls in that
// order. Rows 0, 1 and 2 are Ann, Bob and Cy.
class CustomSharesTest : public test::HouseholdTest {
 protected:
  void SetUp() override {
    HouseholdTest::SetUp();
    ann_ = AddPersonAt(u"Ann");
    bob_ = AddPersonAt(u"Bob");
    cy_ = AddPersonAt(u"Cy");
  }
  CustomSplit SplitOf(double amount) {
    const ObjRef r = AddFilledReceipt(ann_, PackedDate{}, {{amount, Split()}});
    return BeginCustomSplit(r, 0, 12);
  }
  struct Stored {
    ObjRef person;
    double fraction;
    uint8_t marks;
    // Fractions are compared exactly, which suits the values used here, such as 0.25 and 0.75,
    // because binary holds them without rounding.
    bool operator==(const Stored&) const = default;
  };
  static std::vector<Stored> Entries(ObjRef shares) {
    std::vector<Stored> out;
    for (uint32_t i = 0; i < ElementCount(shares, ShareEntry::kSize); ++i)
      out.push_back({ShareEntry::Person::Get(shares, i), ShareEntry::Fraction::Get(shares, i),
                     ShareEntry::Marks::Get(shares, i)});
    return out;
  }
  // A blank amount does not prove that a row has no share: for an item of 0 the amounts are blank
  // while the percentages are set.
  static std::vector<std::string> Cells(const CustomShares& s, bool amounts) {
    std::vector<std::string> out;
    for (const auto& r : s.rows()) out.push_back(amounts ? r.amount : r.percent);
    return out;
  }
  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{}, cy_ = ObjRef{};
};

TEST_F(CustomSharesTest, ANewSplitStartsWithThePayerAndStoresHimAloneUnedited) {
  const CustomSplit split = SplitOf(4000);
  EXPECT_TRUE(split.named);
  CustomShares s(split);
  EXPECT_EQ(Cells(s, false), (std::vector<std::string>{"100.00%", "", ""}));
  EXPECT_EQ(Cells(s, true), (std::vector<std::string>{"$40.00", "", ""}));
  s.Save(split.shares);
  EXPECT_EQ(Entries(split.shares), (std::vector<Stored>{{ann_, 1.0, 0}}));
  EXPECT_EQ(ShareList::Basis::Get(split.shares), 0.0);
}

// Ann's 25 % leaves 30.00, which goes to Bob in the next row. Bob's 10.00 is 25 % of 40.00, so Cy,
// next in turn, gets the remaining 50 %.
TEST_F(CustomSharesTest, PercentAndAmountEntriesKeepTheirMarksAndTheLastRowTakesTheRest) {
  const CustomSplit split = SplitOf(4000);
  CustomShares s(split);
  ASSERT_EQ(s.SetPercent(0, "25"), EntryError::kNone);  // Ann
  EXPECT_EQ(Cells(s, true), (std::vector<std::string>{"$10.00", "$30.00", ""}));
  EXPECT_EQ(s.lastAdjusted(), bob_);
  ASSERT_EQ(s.SetAmount(1, "10.00"), EntryError::kNone);  // Bob
  EXPECT_EQ(Cells(s, false), (std::vector<std::string>{"25.00%", "25.00%", "50.00%"}));
  EXPECT_EQ(s.lastAdjusted(), cy_);
  // Both refused entries leave the rows as they were: 40.01 exceeds the item's 40.00, -1.00 has
  // the wrong sign for it, and the shares saved below are still 25, 25 and 50 %.
  EXPECT_EQ(s.SetAmount(2, "40.01"), EntryError::kShareAboveItem);
  EXPECT_EQ(s.SetAmount(2, "-1.00"), EntryError::kPositiveRequired);
  s.Save(split.shares);
  EXPECT_EQ(Entries(split.shares), (std::vector<Stored>{{ann_, 0.25, ShareEntry::kTypedPercentage},
                                                        {bob_, 0.25, ShareEntry::kTypedAmount},
                                                        {cy_, 0.5, 0}}));
  EXPECT_EQ(ShareList::Basis::Get(split.shares), 4000.0);

  // Reopened, each share shows how it was typed.
  AcceptCustomSplit(split);
  const CustomSplit again = BeginCustomSplit(split.receipt, 0, 12);
  EXPECT_FALSE(again.named);
  EXPECT_FALSE(again.payer);
  CustomShares reopened(again);
  EXPECT_EQ(reopened.rows()[0].typed, CustomShares::kPercentage);
  EXPECT_EQ(reopened.rows()[1].typed, CustomShares::kAmount);
  EXPECT_EQ(reopened.rows()[2].typed, CustomShares::kComputed);
  EXPECT_EQ(Cells(reopened, true), (std::vector<std::string>{"$10.00", "$10.00", "$20.00"}));
}

// Bob's -20.00 on top of Ann's -30.00 would leave +20.00 for Cy, the wrong sign for this item, so
// Cy stays empty and Ann drops to -10.00. Cy's 100 % later leaves nothing for the others, and even
// Bob's typed amount gives way.
TEST_F(CustomSharesTest, ANegativeNewValueEmptiesTheRowAndCarriesOn) {
  const CustomSplit split = SplitOf(-3000);  // a negative item
  CustomShares s(split);
  ASSERT_EQ(s.SetAmount(1, "-20.00"), EntryError::kNone);  // Cy would go positive: stays empty
  EXPECT_EQ(Cells(s, true), (std::vector<std::string>{"-$10.00", "-$20.00", ""}));
  EXPECT_EQ(s.SetAmount(1, "5.00"), EntryError::kNegativeRequired);
  ASSERT_EQ(s.SetPercent(2, "100"), EntryError::kNone);
  EXPECT_EQ(Cells(s, false), (std::vector<std::string>{"", "", "100.00%"}));
}

// An amount cannot be turned into a fraction of an item of 0. The 0 typed for Cy is therefore
// accepted but stores no entry, while the typed percentage still works.
TEST_F(CustomSharesTest, WithAnItemAmountOfZeroPercentagesStayFractions) {
  const CustomSplit split = SplitOf(0);
  CustomShares s(split);
  ASSERT_EQ(s.SetPercent(1, "25%"), EntryError::kNone);  // Bob
  EXPECT_EQ(Cells(s, false), (std::vector<std::string>{"75.00%", "25.00%", ""}));
  EXPECT_EQ(Cells(s, true), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(s.SetAmount(2, "1.00"), EntryError::kShareAboveItem);
  ASSERT_EQ(s.SetAmount(2, "0"), EntryError::kNone);  // an amount entry of nothing
  s.Save(split.shares);
  EXPECT_EQ(Entries(split.shares),
            (std::vector<Stored>{{ann_, 0.75, 0}, {bob_, 0.25, ShareEntry::kTypedPercentage}}))
      << "no share of 100 % for the amount typed as 0";
  EXPECT_EQ(ShareList::Basis::Get(split.shares), 0.0);
}

// The 30.00 is measured against the 40.00 before tax; against the 44.00 with tax it would be about
// 0.68. After the conversion Bob keeps 0.75, which is 60.00 of the new 80.00, in place of a fixed
// 30.00.
TEST_F(CustomSharesTest, ANewItemAmountTurnsTypedAmountsOfATaxedItemIntoPercentages) {
  const ObjRef r = AddFilledReceipt(ann_, PackedDate{}, {{4000, Split(), 0.1, true}});
  const CustomSplit split = BeginCustomSplit(r, 0, 12);
  CustomShares s(split);
  ASSERT_EQ(s.SetAmount(1, "30.00"), EntryError::kNone);  // Bob: 3/4 of the item before tax
  s.Save(split.shares);
  AcceptCustomSplit(split);
  EXPECT_EQ(ShareList::Basis::Get(split.shares), 4000.0);

  ObjRef new_paid_to = ObjRef{};
  const FieldOutcome out = ChangeField(kDoc, {r, 0, &new_paid_to}, form_field::kAmount, "80.00");
  EXPECT_EQ(out.code, EntryError::kFixedShareToPercent);
  // The code from ChangeField announces the conversion; the test then makes that call itself, as a
  // separate step.
  TypedAmountsBecomePercentages(ReceiptItem::ChargeTo::Get(r, 0));
  EXPECT_EQ(ShareList::Basis::Get(split.shares), 0.0);
  const std::vector<Stored> now = Entries(split.shares);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0], (Stored{bob_, 0.75, ShareEntry::kTypedPercentage}));
  EXPECT_EQ(now[1].person, ann_);
}

}  // namespace
}  // namespace dl
