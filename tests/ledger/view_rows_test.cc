// The texts the item list, Who Owns What and the Settings lists show, over a small household
// under United States settings: each cell's text and whether it shows as typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/household.h"
#include "ledger/item_rows.h"
#include "ledger/owned_items.h"
#include "ledger/records.h"
#include "ledger/settings_rows.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/template_builder.h"
#include "store/text_ops.h"
#include "tests/ledger/household_fixture.h"

namespace dl {
namespace {

// Fixture with Ann and Bob already in the household. Its helpers build the less common states the
// rows must show: described items, nameless choices, confirmed flags and entries moved between
// lists.
class ViewRowsTest : public test::HouseholdTest {
 protected:
  // The base SetUp has to run first, because the people are added to the household it makes. Ann's
  // move-in date comes back as "3/1/2026" in the settings rows.
  void SetUp() override {
    HouseholdTest::SetUp();
    ann_ = AddPersonAt(u"Ann", PackDate(2026, 3, 1));
    bob_ = AddPersonAt(u"Bob");
  }
  // Clones the preferences store's empty text and writes into the clone, so that the empty text
  // itself keeps its value for whoever else refers to it.
  static ObjRef Text(std::u16string_view s) {
    const ObjRef t = ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle), D(kRootHandle));
    WriteText(t, s);
    return t;
  }
  // A nameless custom choice, as the Custom dialog stores one in an item.
  ObjRef CustomChoice() {
    const Share shares[] = {{ann_, 0.5}, {bob_, 0.5}};
    return AddCategory(kDoc, u"", shares);
  }
  // Replaces the item's flags but keeps its kTaxed bit as AddFilledReceipt left it. Passing flags
  // here therefore can't turn a taxed item into an untaxed one, and the tax cells stay as the
  // receipt was filled.
  static void SetFlags(ObjRef r, uint32_t i, uint8_t flags) {
    ReceiptItem::Flags::Set(r, i, (ReceiptItem::Flags::Get(r, i) & ReceiptItem::kTaxed) | flags);
  }
  // Moves r from one list to the other. The lists are searched by an entry's stored form, so r is
  // first written out as its four bytes, and the same bytes are then used for the insertion. A
  // failed ASSERT_NE leaves this helper only: both lists stay as they were and the calling test
  // goes on.
  static void MoveEntry(ObjRef from, ObjRef to, ObjRef r) {
    uint8_t bytes[4];
    StoreRef(bytes, r);
    const uint8_t* element = bytes;
    // The lookup answers 0 for an entry that is not in the list, so the position may be used for
    // the removal only after the check below.
    const uint32_t at = ObjSend<uint32_t>(SlotOffset(9), from, element);
    ASSERT_NE(at, 0u);
    ObjSend<uint8_t*>(SlotOffset(12), from, at);
    ObjSend<uint8_t*>(SlotOffset(5), to, element);
  }
  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{};
};

TEST_F(ViewRowsTest, ItemCellsShowEachValueWithItsTypedLook) {
  // Each item gives amount, charge-to, tax rate, taxed and owner. Amounts are in cents: 1000 shows
  // as "$10.00".
  const ObjRef r = AddFilledReceipt(ann_, PackDate(2026, 3, 5),
                                    {{1000, OwnChoice(bob_), 0.08, true, ann_},
                                     {2000, CustomChoice(), 0.08, false, CustomChoice()},
                                     {3000, Split(), 0.0, false, D(doc_ref::kNobody)}});
  ReceiptItem::Description::Set(r, 0, Text(u"Toaster"));
  // Only the amount and the charge-to are confirmed here, so those two cells show as typed while
  // the tax, description and owner of the same item don't.
  SetFlags(r, 0, ReceiptItem::kAmountConfirmed | ReceiptItem::kChargeToConfirmed);
  SetFlags(r, 1,
           ReceiptItem::kTaxClicked | ReceiptItem::kDescriptionConfirmed |
               ReceiptItem::kOwnedByConfirmed);
  // The tax of item 0 is 1000 * 0.08 = 80 cents, shown as "$0.80". Item 1 has the same rate but is
  // untaxed, so its tax is zero, and kTaxClicked alone gives that cell its typed look. The last
  // row asks for column 9 by number and expects an empty text marked as typed.
  const struct {
    uint32_t item, column;
    CellText want;
  } cases[] = {
      {0, item_column::kChargeTo, {"Bob", true}},
      {0, item_column::kAmount, {"$10.00", true}},
      {0, item_column::kTax, {"$0.80", false}},  // neither rate typed nor box clicked
      {0, item_column::kDescription, {"Toaster", false}},
      {0, item_column::kOwnedBy, {"Ann", false}},
      {1, item_column::kChargeTo, {"Custom", false}},
      {1, item_column::kTax, {"$0.00", true}},  // untaxed: the locale's zero, the click typed
      {1, item_column::kDescription, {"", true}},
      {1, item_column::kOwnedBy, {"Custom", true}},
      {2, item_column::kChargeTo, {"Split Equally", false}},
      {2, item_column::kOwnedBy, {"", false}},  // nobody
      {2, 9, {"", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item << " column " << c.column);
    EXPECT_EQ(ItemCell(r, c.item, c.column), c.want);
  }
  // 1000 cents plus 8 percent is 1080 cents. The result is a double, hence the comparison with a
  // tolerance.
  EXPECT_DOUBLE_EQ(ChargedAmount(r, 0), 1080.0);
}

TEST_F(ViewRowsTest, WhoOwnsWhatListsOwnedItemsSortedByTheStoredColumn) {
  // The second item belongs to nobody, so it must be absent from the lists below. The first is
  // taxed: 10000 cents plus 8 percent gives the 108.00 it is sorted and shown by.
  const ObjRef first = AddFilledReceipt(
      ann_, PackDate(2026, 3, 9),
      {{10000, Split(), 0.08, true, bob_}, {500, Split(), 0.0, false, D(doc_ref::kNobody)}});
  const ObjRef second = AddFilledReceipt(
      bob_, PackDate(2026, 3, 2),
      {{9000, Split(), 0.0, false, ann_}, {7000, Split(), 0.0, false, CustomChoice()}});
  ReceiptItem::Description::Set(second, 0, Text(u"Lawn mower"));
  ReceiptItem::Description::Set(second, 1, Text(u"armchair"));
  // Confirming the receipt's date is what makes the toaster's date cell show as typed further
  // down.
  Receipt::Confirmed::Set(first, Receipt::kDateConfirmed);
  // An owned item is named by its receipt and its index there. The toaster gets no description, so
  // that its place among described items is tested too.
  const OwnedItem toaster{first, 0}, mower{second, 0}, chair{second, 1};

  // "armchair" comes before "Lawn mower" although a capital L has the lower character code, so the
  // sort ignores case.
  EXPECT_EQ(OwnedItems(kDoc), (std::vector<OwnedItem>{chair, mower, toaster}))
      << "by description, the one without last";
  // The mower and the chair share the date 3/2/2026. They come out as item 0, then item 1 of their
  // receipt, although the sort before this one had the chair first.
  const struct {
    uint8_t column;
    std::vector<OwnedItem> order;
  } sorts[] = {
      {owned_column::kAmount, {chair, mower, toaster}},   // 70.00, 90.00, 108.00
      {owned_column::kOwnedBy, {chair, mower, toaster}},  // "" (nameless), Ann, Bob
      {owned_column::kDate, {mower, chair, toaster}},
  };
  for (const auto& s : sorts) {
    SCOPED_TRACE(static_cast<int>(s.column));
    // Sorting also stores the column in the record of the list's widths. The next plain OwnedItems
    // call reads it from there, which is why the order of these three checks matters.
    EXPECT_EQ(SortOwnedItems(kDoc, s.column), s.order);
    EXPECT_EQ(ColumnWidths::SortColumn::Get(D(doc_ref::kWhoOwnsWidths)), s.column);
    EXPECT_EQ(OwnedItems(kDoc), s.order) << "the column chosen last is used again";
  }
  EXPECT_EQ(OwnedItemCell(toaster, owned_column::kAmount), (CellText{"$108.00", false}));
  EXPECT_EQ(OwnedItemCell(toaster, owned_column::kDescription), (CellText{"", false}));
  EXPECT_EQ(OwnedItemCell(toaster, owned_column::kDate), (CellText{"3/9/2026", true}));
  // The nameless owner shows as "Custom", yet the sort by owner above placed it as an empty name,
  // ahead of Ann.
  EXPECT_EQ(OwnedItemCell(chair, owned_column::kOwnedBy), (CellText{"Custom", false}));
}

TEST_F(ViewRowsTest, WhoOwnsWhatSearchWalksTheRowsFieldsAndComesRound) {
  const ObjRef first =
      AddFilledReceipt(ann_, PackDate(2026, 3, 9), {{10000, Split(), 0.08, true, bob_}});
  const ObjRef second = AddFilledReceipt(
      bob_, PackDate(2026, 3, 2),
      {{9000, Split(), 0.0, false, ann_}, {7000, Split(), 0.0, false, CustomChoice()}});
  ReceiptItem::Description::Set(second, 0, Text(u"Lawn mower"));
  ReceiptItem::Description::Set(second, 1, Text(u"armchair"));
  // Rows: armchair ($70.00, nameless owner, 3/2/2026), Lawn mower ($90.00, Ann, 3/2/2026), and
  // one without a description ($100.00 before tax, $108.00 shown, Bob, 3/9/2026).
  const std::vector<OwnedItem> rows = OwnedItems(kDoc);
  // The cases below name rows by index, so this order has to hold before any of them means
  // something: 0 is the armchair, 1 the lawn mower, 2 the item without a description.
  ASSERT_EQ(rows, (std::vector<OwnedItem>{{second, 1}, {second, 0}, {first, 0}}));
  using namespace owned_column;
  // The three options are forward, match case and whole word. The default searches forward with
  // the other two off.
  const FindOptions down, up{false, false, false};
  // A match is a row, a column and the offset in that field's text: "mower" starts at 5 in "Lawn
  // mower", and "100" at 1 in "$100.00", after the dollar sign. For "3/2" from row 2, that row's
  // date is 3/9/2026, so the search goes round to row 0.
  const struct {
    const char* what;
    std::u16string_view text;
    int64_t selected;
    std::optional<OwnedMatch> highlight;
    FindOptions options;
    std::optional<OwnedMatch> want;
  } cases[] = {
      {"a field of a later row", u"mower", 0, {}, down, OwnedMatch{1, kDescription, 5}},
      {"the amount before tax", u"100", 0, {}, down, OwnedMatch{2, kAmount, 1}},
      {"never the taxed amount shown", u"108", 0, {}, down, {}},
      {"the owner's own name", u"bob", 0, {}, down, OwnedMatch{2, kOwnedBy, 0}},
      {"round past the last row", u"3/2", 2, {}, down, OwnedMatch{0, kDate, 0}},
      {"on from the last match", u"3/2", 0, OwnedMatch{0, kDate, 0}, down, OwnedMatch{1, kDate, 0}},
      {"back from the last match", u"3/2", 1, OwnedMatch{1, kDate, 0}, up, OwnedMatch{0, kDate, 0}},
      {"backward from no match: the rows before first",
       u"mower",
       2,
       {},
       up,
       OwnedMatch{1, kDescription, 5}},
      {"a lone match comes round to itself", u"armchair", 0, OwnedMatch{0, kDescription, 0}, down,
       OwnedMatch{0, kDescription, 0}},
      // A highlight left in another row (the arrow keys moved the selection) does not make the
      // search skip the start row's first fields.
      {"highlight of another row", u"a", 1, OwnedMatch{0, kDate, 0}, down,
       OwnedMatch{1, kDescription, 1}},
      {"highlight past its field's end", u"Lawn", 1, OwnedMatch{1, kDescription, 999}, down,
       OwnedMatch{1, kDescription, 0}},
      {"match case", u"LAWN", 0, {}, FindOptions{true, true, false}, {}},
      {"case ignored", u"LAWN", 0, {}, down, OwnedMatch{1, kDescription, 0}},
      {"whole word", u"arm", 0, {}, FindOptions{true, false, true}, {}},
      {"nothing to find", u"", 0, {}, down, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindOwnedText(rows, c.selected, c.highlight, c.text, c.options), c.want);
  }
  // With no rows, the selected index 0 names nothing, and the search must end without looking at a
  // row.
  EXPECT_EQ(FindOwnedText({}, 0, {}, u"a", down), std::nullopt);
}

TEST_F(ViewRowsTest, SettingsRowsHoldPeopleThenCategoriesWithTheirPercentages) {
  // Cy has no move-in date, only a move-out date.
  const ObjRef cy = AddPersonAt(u"Cy", PackedDate{}, PackDate(2026, 6, 1));
  // Cy moved out and was unchecked: he and his choice are on the inactive lists.
  MoveEntry(D(doc_ref::kChargeChoices), D(doc_ref::kInactiveChoices), OwnChoice(cy));
  MoveEntry(D(doc_ref::kPersons), D(doc_ref::kInactivePersons), cy);
  // Bob's share is given first on purpose: the percentages must follow the order of the columns,
  // Ann then Bob, and not the order in which the shares were stored.
  const Share food[] = {{bob_, 0.25}, {ann_, 0.75}};
  AddCategory(kDoc, u"Food", food);

  const std::vector<PersonRow> people = PersonRows(kDoc);
  // The later checks index into this list, so a wrong size has to stop the test here. Active
  // people come first, and Cy follows from the inactive list.
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[0].name, u"Ann");
  EXPECT_EQ(people[0].moved_in, "3/1/2026");
  EXPECT_EQ(people[0].moved_out, "");
  EXPECT_TRUE(people[1].active);
  EXPECT_EQ(people[2].person, cy);
  EXPECT_FALSE(people[2].active);
  EXPECT_EQ(people[2].moved_out, "6/1/2026");

  // An inactive person keeps a column, since an old category may still hold a share for him.
  EXPECT_EQ(CategoryColumns(kDoc), (std::vector<ObjRef>{ann_, bob_, cy}));
  const std::vector<CategoryRow> categories = CategoryRows(kDoc);
  ASSERT_EQ(categories.size(), 1u) << "no built-in choice, no person's own choice";
  EXPECT_EQ(categories[0].name, u"Food");
  EXPECT_TRUE(categories[0].active);
  // Cy has no share in Food, and his cell is left blank instead of showing a zero percentage.
  EXPECT_EQ(categories[0].percents, (std::vector<std::string>{"75.00%", "25.00%", ""}));
}

}  // namespace
}  // namespace dl
