// The Settings dialog's checks and its write at Accept, over a household of Ann and Bob with a
// Food category, under United States settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/household.h"
#include "ledger/records.h"
#include "ledger/settings_rows.h"
#include "ledger/settings_write.h"
#include "store/handles.h"
#include "store/text_ops.h"
#include "tests/ledger/household_fixture.h"
#include "tests/ledger/record_snapshot.h"

namespace dl {
namespace {

// Drives the Settings checks and the write as plain calls on the document, with no dialog.
// Loaded() copies the document's people and categories into a SettingsEdit, a test changes some
// fields as a user would, and the edit goes to the Check functions or to WriteSettings. Results
// are read back from the document's reference lists and records. The members hold the stored
// objects themselves, so a test can tell a record that was kept and renamed from a new one of the
// same name. Percent cells match the columns by index, so a change to one must be carried to the
// other.
class SettingsWriteTest : public test::HouseholdTest {
 protected:
  // The base fixture has to build the document first, and both people must exist before Food,
  // whose shares refer to them.
  void SetUp() override {
    HouseholdTest::SetUp();
    ann_ = AddPersonAt(u"Ann", PackDate(2026, 3, 1));
    bob_ = AddPersonAt(u"Bob");
    const Share food[] = {{ann_, 0.5}, {bob_, 0.5}};
    food_ = AddCategory(kDoc, u"Food", food);
  }
  // The dialog loaded from the document, as the Settings rows give it.
  SettingsEdit Loaded() const {
    SettingsEdit e;
    for (const PersonRow& p : PersonRows(kDoc))
      e.people.push_back({p.person, p.name, p.moved_in, p.moved_out, p.active});
    // The column names are pushed in the same order as the cells of CategoryRow::percents; cell i
    // of a category belongs to columns[i].
    for (const ObjRef p : CategoryColumns(kDoc)) e.columns.push_back(ReadText(p));
    for (const CategoryRow& c : CategoryRows(kDoc))
      e.categories.push_back({c.choice, c.name, c.active, c.percents});
    // These three are fixed values, not read from the document. Writing an otherwise untouched
    // Loaded() can therefore still change the defaults for new receipts.
    e.charge_to = u"Split Equally";
    e.paid_by = u"Ann";
    e.tax_rate = "8.00%";
    return e;
  }
  // Keeps the stored order, so comparing with a literal vector also checks how the list is sorted.
  static std::vector<std::u16string> Names(Handle list) {
    std::vector<std::u16string> names;
    const ObjRef l = D(list);
    for (uint32_t i = 0; i < ElementCount(l, RefList::kElement); ++i)
      names.push_back(ReadText(RefList::Entry::Get(l, i)));
    return names;
  }
  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{}, food_ = ObjRef{};
};

TEST_F(SettingsWriteTest, NameChecksRefuseEmptyTakenAndReservedNames) {
  const SettingsEdit e = Loaded();
  // `person` chooses whether `row` counts people or categories. An empty StringId means the name
  // is accepted. Row 0 is Ann among the people and Food among the categories, and the two kinds
  // share one set of names: a person cannot be FOOD, nor a category Ann.
  const struct {
    bool person;
    size_t row;
    std::u16string name;
    StringId message;
  } cases[] = {
      {true, 0, u"", kStringNameEmpty},
      {true, 0, u"bob", kStringNameTaken},  // letter case does not make it another name
      {true, 0, u"FOOD", kStringNameTaken},
      {true, 0, u"Ann", StringId{}},  // its own row
      {true, 0, u"Nobody", kStringNameReserved},
      {true, 0, u"split equally", kStringNameReserved},
      {false, 0, u"nobody", StringId{}},  // a category may be called that
      {false, 0, u"Custom...", kStringNameReserved},
      {false, 0, u"Ann", kStringNameTaken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(CheckName(e, c.person, c.row, c.name), c.message);
  }
  // The check also hands back the text to display: a two-digit year is written out, so 3/5/26
  // becomes 3/5/2026, and an empty cell is a valid absence of a date.
  std::string shown;
  EXPECT_EQ(CheckDateCell("3/5/26", &shown), EntryError::kNone);
  EXPECT_EQ(shown, "3/5/2026");
  EXPECT_EQ(CheckDateCell("", &shown), EntryError::kNone);
  EXPECT_EQ(shown, "");
  EXPECT_EQ(CheckDateCell("12/3x/1999", &shown), EntryError::kBadDate);
}

TEST_F(SettingsWriteTest, APercentageTypedIntoACategoryRowRebalancesItToAHundred) {
  // Another cell absorbs the difference. Typing 70 over 50/30/20 makes 120, so the second cell
  // gives up 20 and falls to 10; typing 10 makes 60, so it gains 40 and becomes 70. A cell left
  // with nothing is shown empty, not as 0.00%.
  const struct {
    std::vector<std::string> before;
    size_t column;
    const char* typed;
    std::vector<std::string> after;
  } cases[] = {
      {{"50.00%", "30.00%", "20.00%"}, 0, "70", {"70.00%", "10.00%", "20.00%"}},
      {{"50.00%", "30.00%", "20.00%"}, 0, "10", {"10.00%", "70.00%", "20.00%"}},
      {{"50.00%", "30.00%", "20.00%"}, 2, "100", {"", "", "100.00%"}},
      {{"100.00%", ""}, 0, "", {"", ""}},  // an emptied cell is not rebalanced
      {{""}, 0, "30", {"100.00%"}},        // a single column takes everything
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SettingsEdit e;
    // The names play no part, as the cell is addressed by index; there just has to be one column
    // per cell.
    e.columns.assign(c.before.size(), u"x");
    e.categories.push_back({ObjRef{}, u"Food", true, c.before});
    EXPECT_EQ(SetPercentCell(&e, 0, c.column, c.typed), EntryError::kNone);
    EXPECT_EQ(e.categories[0].percents, c.after);
  }
  SettingsEdit e = Loaded();
  EXPECT_EQ(SetPercentCell(&e, 0, 0, "abc"), EntryError::kBadPercent);
}

TEST_F(SettingsWriteTest, AcceptRefusesWhatTheBoxesCannotName) {
  // Refusals come in two forms: a message for a name or a choice, a code for a number that cannot
  // be read. Both empty means accepted. Unchecking Food alone passes, but not while Charge To
  // still names it. The payer's name must match in letter case too, unlike in CheckName.
  const struct {
    void (*change)(SettingsEdit*);
    StringId message;
    EntryError code;
  } cases[] = {
      {[](SettingsEdit* e) {
         for (PersonEdit& p : e->people) p.active = false;
       },
       kStringNobodyChecked, EntryError::kNone},
      {[](SettingsEdit* e) { e->charge_to = u"Drinks"; }, kStringChargeToUnknown,
       EntryError::kNone},
      {[](SettingsEdit* e) { e->categories[0].active = false; }, StringId{}, EntryError::kNone},
      {[](SettingsEdit* e) {
         e->charge_to = u"Food";
         e->categories[0].active = false;
       },
       kStringChargeToUnknown, EntryError::kNone},
      {[](SettingsEdit* e) { e->paid_by = u"ann"; }, kStringPersonUnknown, EntryError::kNone},
      {[](SettingsEdit* e) { e->tax_rate = "abc"; }, StringId{}, EntryError::kBadPercent},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the changes from adding up.
    SettingsEdit e = Loaded();
    c.change(&e);
    const SettingsRefusal r = CheckAccept(e);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.code, c.code);
  }
}

TEST_F(SettingsWriteTest, WritingMovesRenamesAndAddsPeopleAndCategories) {
  SettingsEdit e = Loaded();
  e.people[0].name = u"Zelda";  // Ann renamed
  e.people[1].active = false;   // Bob moved out
  e.people[1].moved_out = "6/1/2026";
  e.people.push_back({ObjRef{}, u"Cy", "", "", true});
  e.people.push_back(
      {ObjRef{}, u"Dee", "", "", false});  // unchecked, charged by no category: not stored
  // The columns follow the new names, and the cells below are laid out to match: Food goes 40% to
  // Cy and 60% to Zelda, while Bob's and Dee's cells are empty.
  e.columns = {u"Bob", u"Cy", u"Dee", u"Zelda"};
  e.categories[0].percents = {"", "40.00%", "", "60.00%"};
  e.categories.push_back({ObjRef{}, u"Rent", true, {"", "", "", "100.00%"}});
  e.categories.push_back(
      {ObjRef{}, u"Old", false, {"100.00%", "", "", ""}});  // unchecked new: not stored
  e.charge_to = u"Rent";
  e.paid_by = u"Cy";
  e.taxed = true;
  WriteSettings(kDoc, e);

  // The lists are expected in name order without regard to letter case: "nobody" stands between Cy
  // and Split Equally, where a plain character comparison would put it after Zelda.
  EXPECT_EQ(Names(doc_ref::kPersons), (std::vector<std::u16string>{u"Cy", u"Zelda"}));
  EXPECT_EQ(Names(doc_ref::kInactivePersons), (std::vector<std::u16string>{u"Bob"}));
  EXPECT_EQ(
      Names(doc_ref::kOwnedByChoices),
      (std::vector<std::u16string>{u"Custom...", u"Cy", u"nobody", u"Split Equally", u"Zelda"}));
  EXPECT_EQ(Names(doc_ref::kChargeChoices),
            (std::vector<std::u16string>{u"Custom...", u"Cy", u"Food", u"Rent", u"Split Equally",
                                         u"Zelda"}));
  EXPECT_EQ(Names(doc_ref::kInactiveChoices), (std::vector<std::u16string>{u"Bob"}));
  EXPECT_EQ(ReadText(ann_), u"Zelda");
  EXPECT_EQ(Person::MovedOut::Get(bob_), PackDate(2026, 6, 1));
  EXPECT_TRUE(FindPersonChoice(ann_, true)) << "the own choice was renamed with her";

  // Read through the old food_ reference, so the category was changed in place. Empty cells leave
  // no entry: four columns give two shares, in column order, and the second still points to Ann's
  // original record.
  const ObjRef shares = ChargeChoice::Shares::Get(food_);
  ASSERT_EQ(ElementCount(shares, ShareEntry::kSize), 2u);
  EXPECT_EQ(ReadText(ShareEntry::Person::Get(shares, 0)), u"Cy");
  EXPECT_DOUBLE_EQ(ShareEntry::Fraction::Get(shares, 0), 0.4);
  EXPECT_EQ(ShareEntry::Person::Get(shares, 1), ann_);

  // The defaults land in the model for new receipts, with 8.00% stored as the fraction 0.08.
  const ObjRef model = D(doc_ref::kNewReceipt);
  EXPECT_EQ(ReadText(ReceiptItem::ChargeTo::Get(model, 0)), u"Rent");
  EXPECT_EQ(ReadText(Receipt::PaidBy::Get(model)), u"Cy");
  EXPECT_TRUE(ReceiptItem::Flags::Get(model, 0) & ReceiptItem::kTaxed);
  EXPECT_DOUBLE_EQ(ReceiptItem::TaxRate::Get(model, 0), 0.08);
}

TEST_F(SettingsWriteTest, AWriteOfWhatWasLoadedChangesNothing) {
  const test::Snapshot before = test::TakeSnapshot(kDoc);
  SettingsEdit e = Loaded();
  // Without these overrides the fixed payer and tax rate from Loaded() would be written to the
  // model and the snapshots would differ.
  e.charge_to = u"Split Equally";
  e.paid_by = u"";
  // The defaults as the template holds them: Split Equally, no payer, no tax.
  e.tax_rate = "0.00%";
  EXPECT_FALSE(WriteSettings(kDoc, e)) << "nothing that balances depend on changed";
  EXPECT_EQ(test::TakeSnapshot(kDoc), before);
}

TEST_F(SettingsWriteTest, AToggleOrReRoundedSharesAloneReportBalancesMoved) {
  SettingsEdit e = Loaded();
  e.paid_by = u"Ann";
  e.people[1].active = false;  // only Bob's check mark: no cell was committed
  EXPECT_TRUE(WriteSettings(kDoc, e));
  EXPECT_EQ(Names(doc_ref::kInactivePersons), (std::vector<std::u16string>{u"Bob"}));

  // A third is loaded as the text 33.33%, which reads back as 0.3333. The first write therefore
  // changes the share and reports it; the second finds the rounded value already stored and
  // returns false.
  const Share third[] = {{ann_, 1.0 / 3}, {bob_, 2.0 / 3}};
  const ObjRef thirds = AddCategory(kDoc, u"Thirds", third);
  SettingsEdit again = Loaded();
  again.paid_by = u"Ann";
  EXPECT_TRUE(WriteSettings(kDoc, again)) << "1/3 is stored re-rounded as displayed";
  EXPECT_DOUBLE_EQ(ShareEntry::Fraction::Get(ChargeChoice::Shares::Get(thirds), 0), 0.3333);
  EXPECT_FALSE(WriteSettings(kDoc, Loaded()));
}

TEST_F(SettingsWriteTest, AnUncheckedNewPersonWithAnyCategoryCellIsStoredForIt) {
  SettingsEdit e = Loaded();
  e.people.push_back({ObjRef{}, u"Cy", "", "", false});
  e.columns = {u"Ann", u"Bob", u"Cy"};
  // What counts is that the cell is not empty, even if it shows zero. Dee, whose cells were all
  // empty, was not stored; Cy must be, because the share entry needs a person to refer to.
  e.categories[0].percents = {"50.00%", "50.00%", "0.00%"};  // 0.001 % typed shows as 0.00%
  EXPECT_TRUE(CategoryCellFor(e, u"Cy"));
  WriteSettings(kDoc, e);
  ASSERT_EQ(Names(doc_ref::kInactivePersons), (std::vector<std::u16string>{u"Cy"}));
  const ObjRef shares = ChargeChoice::Shares::Get(food_);
  ASSERT_EQ(ElementCount(shares, ShareEntry::kSize), 3u);
  EXPECT_EQ(ReadText(ShareEntry::Person::Get(shares, 2)), u"Cy") << "never a share for person 0";
}

}  // namespace
}  // namespace dl
