// The receipt form's fields set from typed text, over a household of Ann and Bob under United
// States settings: what each change writes, the remainder item, the recurring-expense fill, and
// the pending entry error codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/balances.h"
#include "ledger/field_entry.h"
#include "ledger/household.h"
#include "ledger/payup.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/template_builder.h"
#include "tests/ledger/household_fixture.h"
#include "tests/ledger/record_snapshot.h"

namespace dl {
namespace {

using form_field::kAmount, form_field::kChargeTo, form_field::kDate, form_field::kDescription,
    form_field::kOwnedBy, form_field::kPaidBy, form_field::kPaidTo, form_field::kTaxRate,
    form_field::kTotal;

// Types text into the fields of a receipt through ChangeField and checks the records, the returned
// code and the code left pending. Type aims at receipt_, so a test that needs an earlier receipt
// fills one and then points receipt_ at a new one. Flags tell typed values from guesses: guesses
// are recomputed or filled in as other fields change, and the last item takes up what the total
// leaves. Helpers that set records directly bypass ChangeField and with it the recalculation.
class FieldEntryTest : public test::HouseholdTest {
 protected:
  // Ann's move-in date lies after the fixture's default date of 1 July 2024, so on that date Bob
  // alone is present, which the first test relies on.
  void SetUp() override {
    HouseholdTest::SetUp();
    ann_ = AddPersonAt(u"Ann", PackDate(2026, 3, 1));
    bob_ = AddPersonAt(u"Bob");
    receipt_ = AddReceipt(kDoc).receipt;
  }
  // new_name_ is a member, so it outlives the call and successive keystrokes in Paid To can edit
  // one name object.
  EntryError Type(uint8_t field, std::string_view text, int32_t item = 0) {
    return ChangeField(kDoc, {receipt_, item, &new_name_}, field, text).code;
  }
  uint32_t Items() const { return ElementCount(receipt_, ReceiptItem::kSize); }
  double Amount(uint32_t i) const { return ReceiptItem::Amount::Get(receipt_, i); }
  bool Typed(uint32_t i, uint8_t bit) const {
    return (ReceiptItem::Flags::Get(receipt_, i) & bit) != 0;
  }
  uint8_t Pending() const { return EditContext::PendingMessage::Get(D(doc_ref::kEditContext)); }
  bool PayUpLinesEmpty() const { return PayUpLines(Display()).empty(); }
  // Sets the rate without kTaxRateTyped, so it counts as a guess that a later fill may replace.
  // The item's other flags are kept, and its amount is not recomputed here.
  void SetItemTaxed(uint32_t i, double rate) {
    ReceiptItem::TaxRate::Set(receipt_, i, rate);
    ReceiptItem::Flags::Set(receipt_, i,
                            ReceiptItem::Flags::Get(receipt_, i) | ReceiptItem::kTaxed);
  }
  // Changes the model for items copied later; receipt_, already made in SetUp, keeps its untaxed
  // item. The flags are overwritten as a whole, which leaves kTaxed alone set.
  static void TaxTemplate(double rate) {
    const ObjRef model = D(doc_ref::kNewReceipt);
    ReceiptItem::TaxRate::Set(model, 0, rate);
    ReceiptItem::Flags::Set(model, 0, ReceiptItem::kTaxed);
  }

  // Remembers `name` in the Paid To list as the name `receipt` last used.
  static ObjRef RememberPaidTo(ObjRef receipt, std::u16string_view name) {
    // The name has to be an object of this document, so the empty text of the preferences store is
    // cloned into it before being written.
    const ObjRef text = ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle), D(kRootHandle));
    WriteText(text, name);
    Receipt::PaidTo::Set(receipt, text);
    // The dl:: is needed because inside the class the plain name finds this helper, which hides
    // the free function.
    dl::RememberPaidTo(kDoc, receipt);
    return text;
  }

  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{}, receipt_ = ObjRef{}, new_name_ = ObjRef{};
};

TEST_F(FieldEntryTest, TotalOfAOneItemReceiptIsTheItemsGuessedAmount) {
  Type(kPaidBy, "Ann");  // Bob alone lives there on the default date: he owes her
  EXPECT_EQ(Type(kTotal, "1"), EntryError::kNone);
  EXPECT_EQ(Amount(0), 100.0);
  EXPECT_EQ(Type(kTotal, "12"), EntryError::kNone);
  EXPECT_EQ(Receipt::Total::Get(receipt_), 1200.0);
  EXPECT_EQ(Amount(0), 1200.0);
  EXPECT_FALSE(Typed(0, ReceiptItem::kAmountConfirmed)) << "a blue guess";
  EXPECT_TRUE(Receipt::Confirmed::Get(receipt_) & Receipt::kTotalConfirmed);
  EXPECT_FALSE(PayUpLinesEmpty()) << "the display balances follow each keystroke";
}

TEST_F(FieldEntryTest, TheRemainderItemTakesWhatTheTotalLeaves) {
  Type(kTotal, "100.00");
  EXPECT_EQ(Type(kAmount, "30.00"), EntryError::kNone);
  ASSERT_EQ(Items(), 2u);
  EXPECT_EQ(Amount(0), 3000.0);
  EXPECT_TRUE(Typed(0, ReceiptItem::kAmountConfirmed));
  EXPECT_EQ(Amount(1), 7000.0);
  EXPECT_FALSE(Typed(1, ReceiptItem::kAmountConfirmed));

  EXPECT_EQ(Type(kAmount, "70.00", 1), EntryError::kNone);
  EXPECT_EQ(Items(), 2u) << "typing the remainder's own amount appends nothing";
  EXPECT_TRUE(Typed(1, ReceiptItem::kAmountConfirmed));

  // Raising item 0 to 40.00 turns the last item into 60.00 although 70.00 had been typed there:
  // the last item gives way so that the sum stays 100.00, and it loses its typed mark.
  Type(kAmount, "40.00", 0);
  EXPECT_EQ(Amount(1), 6000.0);
  EXPECT_FALSE(Typed(1, ReceiptItem::kAmountConfirmed)) << "a guess again";
  Type(kAmount, "100.00", 0);
  EXPECT_EQ(Items(), 1u) << "a remainder of nothing is removed";
  // The selection holds one byte per item, hence the element size of 1. A byte left behind would
  // no longer match an item.
  EXPECT_EQ(ElementCount(D(doc_ref::kItemSelection), 1), 1u) << "with its selection byte";
}

// The amount before tax is the total divided by 1 + rate: 110.00 / 1.10 = 100.00, then 110.00 /
// 1.25 = 88.00, and the full 110.00 once the tax is off.
TEST_F(FieldEntryTest, ATaxedRemainderIsTheAmountBeforeTax) {
  SetItemTaxed(0, 0.10);
  Type(kTotal, "110.00");
  EXPECT_DOUBLE_EQ(Amount(0), 10000.0);
  // Its rate changed while the amount is a guess: the amount follows.
  EXPECT_EQ(Type(kTaxRate, "25"), EntryError::kNone);
  EXPECT_DOUBLE_EQ(Amount(0), 8800.0);
  EXPECT_TRUE(Typed(0, ReceiptItem::kTaxRateTyped));
  EXPECT_EQ(ChangeTaxed(kDoc, {receipt_, 0}, false).code, EntryError::kNone);
  EXPECT_DOUBLE_EQ(Amount(0), 11000.0);
  EXPECT_TRUE(Typed(0, ReceiptItem::kTaxClicked));
  EXPECT_FALSE(Typed(0, ReceiptItem::kTaxed));
}

TEST_F(FieldEntryTest, ANewRemainderIsACopyOfTheTemplateItemWithItsTax) {
  TaxTemplate(0.10);
  Type(kTotal, "100.00");
  Type(kAmount, "45.00");  // the last item typed: the rest, 55.00, becomes a new item
  ASSERT_EQ(Items(), 2u);
  EXPECT_TRUE(Typed(1, ReceiptItem::kTaxed));
  EXPECT_DOUBLE_EQ(Amount(1), 5000.0) << "55.00 with its 10 % tax";
}

// A rejected text writes nothing and leaves its code pending.
TEST_F(FieldEntryTest, RejectedTextsWriteNothingAndLeaveTheirCode) {
  Type(kTotal, "10.00");
  Type(kDate, "3/5/2026");
  // Amounts must stay below 2^53 cents, which is 90071992547409.92, because beyond it a double no
  // longer holds each whole cent. The negative amount is just inside that limit, but its remainder
  // would be 10.00 plus 90071992547409.91, which is not.
  const struct {
    uint8_t field;
    const char* text;
    EntryError code;
  } cases[] = {
      {kDate, "12/3x/1999", EntryError::kBadDate},
      {kTotal, "abc", EntryError::kBadAmount},
      {kTotal, "90071992547409.92", EntryError::kAmountOutOfRange},
      {kTotal, "12.345", EntryError::kFractionalCents},
      {kAmount, "-90071992547409.91", EntryError::kAmountOutOfRange},  // the remainder overflows
      {kTaxRate, "101", EntryError::kBadPercent},
      {kPaidBy, "Zed", EntryError::kPersonUnknown},
      {kPaidBy, "ann", EntryError::kPersonUnknown},  // names match exactly, case included
      {kChargeTo, "Groceries", EntryError::kChargeToUnknown},
      {kChargeTo, "Custom...", EntryError::kCustomChargeTo},
      {kOwnedBy, "Custom...", EntryError::kCustomOwnedBy},
      {kOwnedBy, "Zed", EntryError::kPersonUnknown},
  };
  const test::Snapshot before = test::TakeSnapshot(kDoc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Type(c.field, c.text), c.code);
    EXPECT_EQ(Pending(), static_cast<uint8_t>(c.code));
    // The pending code lies in the document and so in the snapshot. It is cleared before the
    // comparison, which also keeps one case's code from passing for the next one's.
    EditContext::PendingMessage::Set(D(doc_ref::kEditContext), 0);
    EXPECT_EQ(test::TakeSnapshot(kDoc), before);
  }
}

TEST_F(FieldEntryTest, NamesAreCommittedToTheirObjects) {
  EXPECT_EQ(Type(kPaidBy, "Bob"), EntryError::kNone);
  EXPECT_EQ(Receipt::PaidBy::Get(receipt_), bob_);
  EXPECT_EQ(Type(kChargeTo, "Ann"), EntryError::kNone);
  EXPECT_EQ(ReceiptItem::ChargeTo::Get(receipt_, 0), OwnChoice(ann_));
  EXPECT_TRUE(Typed(0, ReceiptItem::kChargeToConfirmed));

  // An unlisted Paid To gets one new name object, which later keystrokes edit.
  Type(kPaidTo, "Corner");
  const ObjRef name = Receipt::PaidTo::Get(receipt_);
  Type(kPaidTo, "Corner Shop");
  EXPECT_EQ(Receipt::PaidTo::Get(receipt_), name);
  EXPECT_EQ(ReadText(name), u"Corner Shop");
  Type(kPaidTo, "");
  EXPECT_FALSE(Receipt::PaidTo::Get(receipt_));

  // Owned By a person needs a description, except while going to the description.
  EXPECT_EQ(Type(kOwnedBy, "Ann"), EntryError::kNoDescription);
  EXPECT_EQ(Type(kDescription, "Toaster"), EntryError::kNone);
  EXPECT_EQ(ReadText(ReceiptItem::Description::Get(receipt_, 0)), u"Toaster");
  // Here kNoDescription is a warning, not a refusal: the description is gone afterwards. It comes
  // up because the item has Ann as its owner; with nobody as owner no description is needed.
  EXPECT_EQ(Type(kDescription, ""), EntryError::kNoDescription);
  EXPECT_FALSE(ReceiptItem::Description::Get(receipt_, 0));
  EXPECT_EQ(Type(kOwnedBy, "nobody"), EntryError::kNone);
}

// The earlier receipt supplies Bob as payer and Ann as the person charged, but not its 25.00: the
// typed 7.00 stays and the item's guess matches it. The confirmed bits at the end leave out Paid
// By, so Bob remains a guess.
TEST_F(FieldEntryTest, RetypingAnEarlierPaidToFillsTheNewestReceiptWithGuesses) {
  const ObjRef shop = RememberPaidTo(
      AddFilledReceipt(bob_, PackDate(2026, 3, 2), {{2500, OwnChoice(ann_)}}), u"Corner Shop");
  receipt_ = AddReceipt(kDoc).receipt;
  Type(kTotal, "7.00");  // typed: stays

  EXPECT_EQ(Type(kPaidTo, "Corner Shop"), EntryError::kNone);
  EXPECT_EQ(Receipt::PaidTo::Get(receipt_), shop) << "the remembered name's object";
  EXPECT_EQ(Receipt::PaidBy::Get(receipt_), bob_);
  EXPECT_EQ(Receipt::Total::Get(receipt_), 700.0);
  EXPECT_EQ(Amount(0), 700.0);
  EXPECT_EQ(ReceiptItem::ChargeTo::Get(receipt_, 0), OwnChoice(ann_));
  EXPECT_FALSE(Typed(0, ReceiptItem::kChargeToConfirmed));
  EXPECT_EQ(Receipt::Confirmed::Get(receipt_),
            Receipt::kTotalConfirmed | Receipt::kPaidToConfirmed);
}

// The fill copies guesses only: an amount the user typed stays, and a nameless custom choice is
// copied, so the new receipt's shares are its own and no fixed-share warning comes of it.
TEST_F(FieldEntryTest, TheFillKeepsTypedAmountsAndCopiesACustomChoice) {
  const Share shares[] = {{ann_, 0.4}, {bob_, 0.6}};
  const ObjRef custom = AddCategory(kDoc, u"", shares);
  const ObjRef custom_shares = ChargeChoice::Shares::Get(custom);
  // The basis equals the earlier item's 25.00, which makes Ann's 0.4 a typed 10.00. That does not
  // fit the new item's 4.00, so this is a choice that could raise the fixed-share warning.
  ShareList::Basis::Set(custom_shares, 2500.0);
  ShareEntry::Marks::Set(custom_shares, 0, ShareEntry::kTypedAmount);
  RememberPaidTo(AddFilledReceipt(bob_, PackDate(2026, 3, 2), {{2500, custom, 0.25, true}}),
                 u"Deli");
  receipt_ = AddReceipt(kDoc).receipt;
  SetItemTaxed(0, 0.10);
  // 4.00 with 10 % tax is 4.40, so no remainder arises yet. At the filled-in 25 % it comes to
  // 5.00, which is 0.60 above the total, hence the new item of -60 cents.
  Type(kTotal, "4.40");
  Type(kAmount, "4.00");
  ASSERT_EQ(Items(), 1u);

  EXPECT_EQ(Type(kPaidTo, "Deli"), EntryError::kNone) << "no fixed-share warning";
  EXPECT_EQ(ReceiptItem::TaxRate::Get(receipt_, 0), 0.25) << "the earlier rate, a guess";
  EXPECT_EQ(Amount(0), 400.0) << "the typed amount stays";
  ASSERT_EQ(Items(), 2u) << "what it no longer covers goes to a remainder";
  EXPECT_DOUBLE_EQ(Amount(1), -60.0);
  const ObjRef copy = ReceiptItem::ChargeTo::Get(receipt_, 0);
  ASSERT_NE(copy, custom) << "a choice of its own";
  EXPECT_TRUE(ReadText(copy).empty());
  const ObjRef copy_shares = ChargeChoice::Shares::Get(copy);
  ASSERT_NE(copy_shares, custom_shares);
  EXPECT_EQ(ShareEntry::Fraction::Get(copy_shares, 1), 0.6);
  // Converting the copy proves the separation: with a shared list, the earlier receipt's mark
  // would change too.
  TypedAmountsBecomePercentages(copy);
  EXPECT_EQ(ShareEntry::Marks::Get(custom_shares, 0), ShareEntry::kTypedAmount)
      << "the earlier receipt's shares stay as they were";
}

// With Bob gone, Ann's move-in date decides: 1 February finds nobody to split among, while on 1
// March, the day she moves in, she already counts as present.
TEST_F(FieldEntryTest, WarningsForNobodyPresentAndAFixedShareThatMoves) {
  Type(kTotal, "10.00");
  // Ann moved in on 1 March 2026 and Bob is always there: remove Bob to leave nobody earlier.
  ObjSend<uint8_t*>(SlotOffset(12), D(doc_ref::kPersons), uint32_t{RefList::kFixed + 4});
  EXPECT_EQ(Type(kDate, "2/1/2026"), EntryError::kNobodyPresent);
  EXPECT_EQ(Type(kDate, "3/1/2026"), EntryError::kNone);
  EXPECT_EQ(Type(kPaidBy, "Ann"), EntryError::kNone) << "only a date or Split Equally warns";

  const Share shares[] = {{ann_, 0.4}, {bob_, 0.6}};
  const ObjRef custom = AddCategory(kDoc, u"", shares);
  // A basis other than 0 ties the shares to an item of 10.00. The new total moves the guessed
  // amount to 20.00, and that mismatch brings the warning.
  ShareList::Basis::Set(ChargeChoice::Shares::Get(custom), 1000.0);
  ReceiptItem::ChargeTo::Set(receipt_, 0, custom);
  EXPECT_EQ(Type(kTotal, "20.00"), EntryError::kFixedShareToPercent);
}

TEST_F(FieldEntryTest, ANewPaidToNameIsRememberedWithTheReceiptWhenTheFormLeavesIt) {
  Type(kPaidTo, "Corner Shop");
  dl::RememberPaidTo(kDoc, receipt_);
  const ObjRef names = D(doc_ref::kPaidToNames);
  ASSERT_EQ(ElementCount(names, PaidToList::kElement), 1u);
  EXPECT_EQ(PaidToList::LastReceipt::Get(names, 0), receipt_);
  const ObjRef later = AddReceipt(kDoc).receipt;
  // The target carries no place for a new name here, and none is needed because the name is
  // already listed.
  ChangeField(kDoc, {later, 0}, kPaidTo, "Corner Shop");
  EXPECT_EQ(Receipt::PaidTo::Get(later), Receipt::PaidTo::Get(receipt_)) << "one name object";
  dl::RememberPaidTo(kDoc, later);
  ASSERT_EQ(ElementCount(names, PaidToList::kElement), 1u);
  EXPECT_EQ(PaidToList::LastReceipt::Get(names, 0), later) << "the last use is replaced";
}

// Once the typed amount has become a percentage, no share depends on the item's amount any more,
// so the basis goes back to 0.
TEST_F(FieldEntryTest, TypedAmountSharesBecomePercentagesAfterTheWarning) {
  const Share shares[] = {{ann_, 0.4}, {bob_, 0.6}};
  const ObjRef custom = AddCategory(kDoc, u"", shares);
  const ObjRef list = ChargeChoice::Shares::Get(custom);
  ShareList::Basis::Set(list, 1000.0);
  ShareEntry::Marks::Set(list, 0, ShareEntry::kTypedAmount);
  TypedAmountsBecomePercentages(custom);
  EXPECT_EQ(ShareEntry::Marks::Get(list, 0), ShareEntry::kTypedPercentage);
  EXPECT_EQ(ShareEntry::Marks::Get(list, 1), 0) << "a computed share stays computed";
  EXPECT_EQ(ShareList::Basis::Get(list), 0.0);
}

// A remainder of 0 is otherwise removed, but a receipt's only item stays, with an amount of 0. The
// -1 means that no item is current.
TEST_F(FieldEntryTest, ATotalOfNothingWithoutACurrentItemKeepsTheOnlyItem) {
  EXPECT_EQ(ChangeField(kDoc, {receipt_, -1}, kTotal, "0").code, EntryError::kNone);
  EXPECT_EQ(Items(), 1u);
  EXPECT_EQ(Amount(0), 0.0);
}

// -1 is no item and 7 lies past the end. Since "Ann" is not a valid amount, kNone for kAmount
// shows that the missing item is noticed before the text can be rejected, and the equal snapshots
// show that no code is left pending.
TEST_F(FieldEntryTest, ItemFieldsWriteNothingWithoutACurrentItem) {
  const test::Snapshot before = test::TakeSnapshot(kDoc);
  for (const uint8_t field : {kAmount, kChargeTo, kDescription, kOwnedBy}) {
    EXPECT_EQ(ChangeField(kDoc, {receipt_, -1}, field, "Ann").code, EntryError::kNone);
    EXPECT_EQ(ChangeField(kDoc, {receipt_, 7}, field, "Ann").code, EntryError::kNone);
  }
  EXPECT_EQ(test::TakeSnapshot(kDoc), before);
}

}  // namespace
}  // namespace dl
