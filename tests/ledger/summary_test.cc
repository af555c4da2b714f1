// The receipt summary without its window: row texts with their typed look, sorting, deleting,
// opening rows, the stored selection and widths, and the Find walk over every field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ledger/list_state.h"
#include "ledger/payup.h"
#include "ledger/receipt_find.h"
#include "ledger/summary.h"
#include "store/template_builder.h"
#include "tests/ledger/household_fixture.h"

namespace dl {
namespace {

using test::HouseholdTest;

// Builds small ledgers and calls the summary, selection, Find and pay-up functions directly on the
// document. Most of the state under test sits in the edit context: one selection byte per receipt
// row, followed in importance by the focused window and field and the text selection, which is
// where Find starts. Many tests finish their ledger with AddReceipt, whose blank receipt is the
// entry row and has to stay last. FindTest and PayUpRowsTest build on this fixture and its three
// people. Several tests store values that do not fit the document and check what is read in their
// place.
class SummaryTest : public HouseholdTest {
 protected:
  static ObjRef Context() { return D(doc_ref::kEditContext); }
  // The second argument of ObjClone places the copy in the document's store. Writing to a copy
  // leaves the shared empty text as it is.
  static ObjRef NewText(std::u16string_view text) {
    const ObjRef t = ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle), D(kRootHandle));
    WriteText(t, text);
    return t;
  }
  // A choice cloned from the prototype and given no name; the summary shows it as "Custom...".
  static ObjRef Nameless() {
    return ObjClone(MakeRef(kPreferencesStore, pref_ref::kChoicePrototype), D(kRootHandle));
  }
  static std::string Cell(uint32_t row, uint32_t column) {
    return SummaryCell(kDoc, row, column).text;
  }
  // Includes the entry row, which is why the expected columns below end with an empty string.
  static std::vector<std::string> Column(uint32_t column) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < ReceiptCount(); ++i) out.push_back(Cell(i, column));
    return out;
  }
  // A receipt of one item paid by `payer` to `paid_to`, with every field confirmed.
  static ObjRef Bought(ObjRef payer, std::u16string_view paid_to, double total, uint32_t day) {
    // Amounts are in cents: a total of 1234 is shown as $12.34.
    const ObjRef r = AddFilledReceipt(payer, PackDate(2024u, 6u, day), {{total, Split()}});
    Receipt::PaidTo::Set(r, NewText(paid_to));
    Receipt::Confirmed::Set(r, 0x0F);
    return r;
  }
  // The selection bytes are the tail of the EditContext, after its fixed part, so setting the
  // object's length sets how many rows have a byte.
  static void SetSelectionLength(uint32_t n) {
    ObjSetLength(Context(), EditContext::kFixed + n, 0);
  }

  void SetUp() override {
    HouseholdTest::SetUp();
    ann_ = AddPersonAt(u"Ann");
    bob_ = AddPersonAt(u"Bob");
    cal_ = AddPersonAt(u"Cal");
  }
  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{}, cal_ = ObjRef{};
};

TEST_F(SummaryTest, RowTextsAndTheirTypedLook) {
  const ObjRef custom = Nameless();
  const ObjRef typed = Bought(ann_, u"Corner Shop", 1234, 5);
  // The typed look of Charge To comes from this flag on the item, not from the receipt's Confirmed
  // bits, so Bought alone does not give it.
  ReceiptItem::Flags::Set(typed, 0, ReceiptItem::kChargeToConfirmed);
  AddFilledReceipt(bob_, PackedDate{}, {{500, custom}});
  AddFilledReceipt(cal_, PackDate(2024u, 6u, 7u), {{100, Split()}, {200, OwnChoice(ann_)}});
  AddReceipt(kDoc);  // the entry row, as the template makes it

  const std::vector<CellText> row0 = {{"6/5/2024", true},
                                      {"Corner Shop", true},
                                      {"$12.34", true},
                                      {"Ann", true},
                                      {"Split Equally", true}};
  // The default date is the previous receipt's, as AddReceipt remembers it.
  const std::vector<CellText> row1 = {
      {"6/5/2024", false}, {"", false}, {"$5.00", false}, {"Bob", false}, {"Custom...", false}};
  // Two items of 100 and 200 cents add up to $3.00 and are shown as Itemized. That text has the
  // typed look although no item was confirmed here.
  const std::vector<CellText> row2 = {
      {"6/7/2024", false}, {"", false}, {"$3.00", false}, {"Cal", false}, {"Itemized", true}};
  const std::vector<CellText> entry = {
      {"6/7/2024", false}, {"", false}, {"$0.00", false}, {"", false}, {"Split Equally", false}};
  const std::vector<std::vector<CellText>> rows = {row0, row1, row2, entry};
  // Checked before the loop, which uses the expected rows as its bounds.
  ASSERT_EQ(SummaryRowCount(kDoc), rows.size());
  for (uint32_t r = 0; r < rows.size(); ++r)
    for (uint32_t c = 0; c < kSummaryColumnCount; ++c)
      EXPECT_EQ(SummaryCell(kDoc, r, c), rows[r][c]) << "row " << r << " column " << c;
}

TEST_F(SummaryTest, SortKeepsTheEntryRowLastAndTheSelectionWithItsReceipt) {
  const ObjRef zed = AddPersonAt(u"Zed");
  Bought(zed, u"Baker", 300, 1);
  Bought(bob_, u"Apple", 100, 2);
  Bought(ann_, u"Corner", 200, 3);
  Bought(bob_, u"Deli", 400, 4);
  const ObjRef entry = AddReceipt(kDoc).receipt;
  // With Ann as payer the entry row would sort to the front if it took part, so its place at the
  // end shows that it is held out of the sort.
  Receipt::PaidBy::Set(entry, ann_);
  SelectRows({1, 4});  // Bob's first receipt and the entry row
  SetOpenReceipt(Pair(), ReceiptAt(0));

  // By payer the order becomes Ann, Bob, Bob, Zed. The open receipt is Zed's, which moves from row
  // 0 to row 3; Bob's two keep their order, so Apple is still row 1 and stays selected.
  EXPECT_EQ(SortReceipts(kDoc, summary_column::kPaidBy), 3) << "the open receipt's new row";
  EXPECT_EQ(Column(summary_column::kPaidTo),
            (std::vector<std::string>{"Corner", "Apple", "Deli", "Baker", ""}));
  EXPECT_EQ(ReceiptAt(4), entry);
  EXPECT_EQ(SelectedRows(), (std::vector<uint32_t>{1, 4}));
  // The key is kept in two places, the list and the stored column widths, and a sort has to update
  // both.
  EXPECT_EQ(ReceiptList::SortKey::Get(Receipts()), summary_column::kPaidBy);
  EXPECT_EQ(ColumnWidths::SortColumn::Get(D(doc_ref::kSummaryWidths)), summary_column::kPaidBy);

  struct Case {
    uint8_t key;
    std::vector<std::string> paid_to;
  } const cases[] = {
      {summary_column::kPaidTo, {"Apple", "Baker", "Corner", "Deli", ""}},
      {summary_column::kTotal, {"Apple", "Corner", "Baker", "Deli", ""}},
      {summary_column::kDate, {"Baker", "Apple", "Corner", "Deli", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SortReceipts(kDoc, c.key);
    EXPECT_EQ(Column(summary_column::kPaidTo), c.paid_to);
    EXPECT_EQ(SelectedRows().back(), 4u);
    EXPECT_EQ(ReceiptAt(4), entry);
  }
}

// Equal keys keep their order; a missing Paid By is the empty name and a NaN total follows every
// number, so the order is total and the sort is safe on any file.
TEST_F(SummaryTest, SortIsStableAndTotalOnOddValues) {
  const ObjRef a = Bought(cal_, u"a", 100, 3);
  const ObjRef b = Bought(ann_, u"b", std::numeric_limits<double>::quiet_NaN(), 3);
  const ObjRef c = Bought(ObjRef{}, u"c", 100, 3);
  const ObjRef d = Bought(ann_, u"d", -5, 1);
  const ObjRef e = Bought(cal_, u"e", 100, 3);
  AddReceipt(kDoc);
  // The order of the cases matters, since each sort starts from the result of the one before. By
  // Total, d at -5 comes first, then c, a, e as Paid By left them, then b with its NaN. By Charge
  // To everything is equal, so the order by date stands.
  struct Case {
    uint8_t key;
    std::vector<ObjRef> order;
  } const cases[] = {
      {summary_column::kPaidBy, {c, b, d, a, e}},
      {summary_column::kTotal, {d, c, a, e, b}},  // keeps the previous order among the 100s
      {summary_column::kDate, {d, c, b, a, e}},   // same day: by Paid By, then as they were
      {summary_column::kChargeTo, {d, c, b, a, e}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    SortReceipts(kDoc, k.key);
    for (uint32_t i = 0; i < k.order.size(); ++i) EXPECT_EQ(ReceiptAt(i), k.order[i]) << i;
  }
}

TEST_F(SummaryTest, SortWritesNothingWhenTheOrderStands) {
  Bought(ann_, u"a", 100, 1);
  Bought(bob_, u"b", 200, 2);
  AddReceipt(kDoc);
  // Sorting once before the checkpoint leaves both the order and the stored key as Date, so the
  // second sort has nothing to change and must not record either object.
  SortReceipts(kDoc, summary_column::kDate);
  Checkpoint();
  SortReceipts(kDoc, summary_column::kDate);
  EXPECT_FALSE(Recorded(Receipts()));
  EXPECT_FALSE(Recorded(Context()));
}

TEST_F(SummaryTest, ReceiptListCompareMethodOrdersByTheListsKey) {
  const ObjRef a = Bought(bob_, u"Zoo", 100, 1), b = Bought(ann_, u"Apple", 900, 2);
  // The method is sent pointers to two stored references, the form in which the list holds its
  // elements, so both objects are first packed into four-byte buffers.
  const auto compare = [&](ObjRef x, ObjRef y) {
    uint8_t kx[4], ky[4];
    StoreRef(kx, x);
    StoreRef(ky, y);
    const uint8_t *px = kx, *py = ky;
    return ObjSend<int32_t>(SlotOffset(7), Receipts(), px, py);
  };
  // The same pair gives opposite signs: 100 is below 900 by Total, but Zoo comes after Apple by
  // Paid To. This shows that the key is read from the list at each call.
  ReceiptList::SortKey::Set(Receipts(), summary_column::kTotal);
  EXPECT_LT(compare(a, b), 0);
  ReceiptList::SortKey::Set(Receipts(), summary_column::kPaidTo);
  EXPECT_GT(compare(a, b), 0);
  EXPECT_EQ(compare(a, a), 0);
}

TEST_F(SummaryTest, DeleteLeavesTheEntryRowAndMovesTheBalances) {
  Bought(ann_, u"a", 300, 1);
  const ObjRef keep = Bought(bob_, u"b", 600, 2);
  Bought(cal_, u"c", 900, 3);
  AddReceipt(kDoc);
  Recompute();

  // With the entry row alone selected there is nothing to delete, and calling DeleteReceipts
  // anyway must leave the list untouched.
  SelectRows({3});
  EXPECT_FALSE(CanDeleteReceipts(kDoc));
  EXPECT_EQ(DeleteReceipts(kDoc, nullptr).count, 0u);
  EXPECT_EQ(ReceiptCount(), 4u);

  // Row 3 is the entry row and is passed over, so three selected rows give two deletions. What was
  // row 1 becomes row 0 and takes the selection.
  SelectRows({0, 2, 3});
  EXPECT_TRUE(CanDeleteReceipts(kDoc));
  const DeletedReceipts deleted = DeleteReceipts(kDoc, nullptr);
  EXPECT_EQ(deleted.count, 2u);
  EXPECT_EQ(deleted.first_row, 0);
  ASSERT_EQ(ReceiptCount(), 2u);
  EXPECT_EQ(ReceiptAt(0), keep);
  EXPECT_EQ(SelectedRows(), std::vector<uint32_t>{0});
  EXPECT_EQ(EditContext::FocusWindow::Get(Context()), EditContext::kFocusSummary);
  // Only Bob's 6.00 is left: he is owed 4.00 by the others.
  EXPECT_NEAR(*BalanceOf(Display(), bob_), 400, 1e-9);
  // 600 cents among three people is 200 each. Bob paid it all and bears 200 himself, which leaves
  // him 400 ahead and Ann 200 behind.
  EXPECT_NEAR(*BalanceOf(Display(), ann_), -200, 1e-9);
}

// A document's selection array may be shorter or longer than its list.
TEST_F(SummaryTest, SelectionBytesMissingReadAsUnselectedAndWritesFitThem) {
  Bought(ann_, u"a", 100, 1);
  Bought(bob_, u"b", 100, 2);
  AddReceipt(kDoc);
  SelectRows({0, 2});
  // Row 2 was selected, but its byte is now cut off, so it reads as unselected and nothing is read
  // past the end of the object.
  SetSelectionLength(1);
  EXPECT_TRUE(RowSelected(Context(), 0));
  EXPECT_FALSE(RowSelected(Context(), 2));
  EXPECT_EQ(FirstSelectedRow(Context(), 3), 0);

  // Writing sets the length from the vector, so the single byte grows to three.
  WriteSelection(Context(), {false, true, true});
  EXPECT_EQ(ElementCount(Context(), 1), 3u);
  EXPECT_EQ(SelectedRows(), (std::vector<uint32_t>{1, 2}));

  // Seven bytes for three receipts: opening a row trims the array to the length of the list.
  SetSelectionLength(7);
  OpenRow(kDoc, 1, EditContext::kFocusFormField, 0);
  EXPECT_EQ(ElementCount(Context(), 1), 3u);
  EXPECT_EQ(SelectedRows(), std::vector<uint32_t>{1});

  // With no bytes at all nothing is selected. The sort still brings the array back to three, and
  // the delete that follows finds no row to remove.
  SetSelectionLength(0);
  SortReceipts(kDoc, summary_column::kPaidBy);
  EXPECT_EQ(ElementCount(Context(), 1), 3u);
  EXPECT_EQ(DeleteReceipts(kDoc, nullptr).count, 0u);
}

TEST_F(SummaryTest, OpenRowPastTheLastAddsAReceiptAndShowsIt) {
  Bought(ann_, u"a", 100, 1);
  // One receipt exists, so row 1 is the place just after the last and a receipt is added there.
  // The item list was asked for, but a newly added receipt gets its focus in a form field, and its
  // item selection holds one byte.
  const ObjRef r = OpenRow(kDoc, 1, EditContext::kFocusItemList, 0);
  EXPECT_EQ(ReceiptCount(), 2u);
  EXPECT_EQ(ReceiptAt(1), r);
  EXPECT_EQ(SelectedRows(), std::vector<uint32_t>{1});
  EXPECT_EQ(EditContext::FocusWindow::Get(Context()), EditContext::kFocusFormField);
  EXPECT_EQ(ElementCount(EditContext::ItemSelection::Get(Context()), 1), 1u);
  // There are two receipts now, so row 3 would leave a gap; this throws instead of adding.
  EXPECT_THROW(OpenRow(kDoc, 3, 1, 0), StoreError);
}

TEST_F(SummaryTest, WidthsApplyToTheColumnsThereAreAndKeepTheRest) {
  const ObjRef widths = D(doc_ref::kSummaryWidths);
  // The result is as long as the smaller of the number asked for and the number stored: nine asked
  // of five stored gives five.
  EXPECT_EQ(StoredWidths(widths, 5), (std::vector<uint16_t>{70, 170, 75, 98, 98}));
  EXPECT_EQ(StoredWidths(widths, 3), (std::vector<uint16_t>{70, 170, 75}));
  const std::vector<uint16_t> three = {70, 200, 75};
  Checkpoint();
  // Writing three widths replaces the first three and keeps the remaining 98 and 98. Repeating the
  // write returns false because nothing differs, while seven widths make the record longer.
  EXPECT_TRUE(WriteWidths(widths, three));
  EXPECT_EQ(StoredWidths(widths, 9), (std::vector<uint16_t>{70, 200, 75, 98, 98}));
  EXPECT_FALSE(WriteWidths(widths, three));
  const std::vector<uint16_t> seven = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_TRUE(WriteWidths(widths, seven));
  EXPECT_EQ(StoredWidths(widths, 9), seven);
}

// Find takes no starting point as an argument. It starts from the selected receipt, the focused
// window and field and SelStart in the edit context, so a test has to set these before it calls
// Find.
class FindTest : public SummaryTest {
 protected:
  // Receipts: 0 "Corner" with two items (the second described "garden hose"), 1 "Baker",
  // 2 "Deli", and the entry row.
  void SetUp() override {
    SummaryTest::SetUp();
    const ObjRef first =
        AddFilledReceipt(ann_, PackDate(2024u, 6u, 1u), {{1000, Split()}, {250, OwnChoice(bob_)}});
    Receipt::PaidTo::Set(first, NewText(u"Corner"));
    ReceiptItem::Description::Set(first, 1, NewText(u"garden hose"));
    Bought(bob_, u"Baker", 500, 2);
    Bought(cal_, u"Deli", 700, 3);
    AddReceipt(kDoc);
  }
  static std::optional<TextMatch> Find(std::u16string_view text, FindOptions o = {}) {
    return FindReceiptText(kDoc, text, o);
  }
  static void FocusForm(uint8_t field, uint32_t sel_start) {
    EditContext::FocusWindow::Set(Context(), EditContext::kFocusFormField);
    EditContext::FocusField::Set(Context(), field);
    EditContext::SelStart::Set(Context(), sel_start);
  }
};

TEST_F(FindTest, WrapsAroundToAnEarlierReceiptsItemAndShowsIt) {
  // Starting at Deli, the search passes the entry row and wraps round to receipt 0, where "hose"
  // begins at offset 7 of "garden hose" in the second item. Letter case is ignored unless
  // match_case is set.
  SelectRows({2});
  EditContext::FocusWindow::Set(Context(), EditContext::kFocusSummary);
  const std::optional<TextMatch> m = Find(u"HOSE");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (TextMatch{0, 1, find_field::kDescription, 7}));

  // The last argument is the length of the match, so the text selection runs from 7 to 7 + 4 = 11.
  ShowTextMatch(kDoc, *m, 4);
  EXPECT_EQ(SelectedRows(), std::vector<uint32_t>{0});
  // The dl:: prefix picks the function that takes a selection array and a row count, not the one
  // without arguments used above.
  EXPECT_EQ(dl::SelectedRows(EditContext::ItemSelection::Get(Context()), 2),
            std::vector<uint32_t>{1});
  EXPECT_EQ(ReadText(EditContext::TypingText::Get(Context())), u"garden hose");
  EXPECT_EQ(EditContext::SelStart::Get(Context()), 7u);
  EXPECT_EQ(EditContext::SelEnd::Get(Context()), 11u);
  EXPECT_EQ(EditContext::FocusField::Get(Context()), find_field::kDescription);
  EXPECT_EQ(EditContext::FocusWindow::Get(Context()), EditContext::kFocusFormField);

  // Find Next from the match: past it, round the whole ledger, and back to it.
  EXPECT_EQ(Find(u"hose"), m);
  EXPECT_EQ(Find(u"HOSE", {.match_case = true}), std::nullopt);
  EXPECT_EQ(Find(u"hos", {.whole_word = true}), std::nullopt);
  EXPECT_EQ(Find(u""), std::nullopt);
  EXPECT_EQ(Find(u"nowhere"), std::nullopt);
}

TEST_F(FindTest, WalksFieldsInFormOrderBothWays) {
  SelectRows({0});
  FocusForm(find_field::kPaidTo, 0);
  // Makes the text being edited agree with the focused Paid To field of receipt 0.
  WriteText(D(doc_ref::kEmptyText), u"Corner");
  EditContext::TypingText::Set(Context(), D(doc_ref::kEmptyText));
  // "e" forward from Corner's first character: Corner itself, then the later fields in order.
  std::vector<TextMatch> forward;
  // Showing each match stores its position in the edit context, and that is what moves the next
  // Find forward. Without it every round would start from the same place.
  for (int i = 0; i < 4; ++i) {
    const std::optional<TextMatch> m = Find(u"e");
    ASSERT_TRUE(m);
    forward.push_back(*m);
    ShowTextMatch(kDoc, *m, 1);
  }
  // The "e" is at 4 in "Corner" and at 6 in "Split Equally", where it is a capital. "garden hose"
  // has one at 4 and one at 10, so the same field is found twice before the walk moves on.
  EXPECT_EQ(forward, (std::vector<TextMatch>{{0, 0, find_field::kPaidTo, 4},
                                             {0, 0, find_field::kChargeTo, 6},
                                             {0, 1, find_field::kDescription, 4},
                                             {0, 1, find_field::kDescription, 10}}));
  // And back: each step returns to the previous match.
  for (int i = 2; i >= 0; --i) {
    // The context still stands at the last forward match, so the first step back has to give the
    // one before it, forward[2].
    const std::optional<TextMatch> m = Find(u"e", {.forward = false});
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, forward[i]);
    ShowTextMatch(kDoc, *m, 1);
  }
  // Backward from Corner's match wraps to the entry row and the receipts before.
  const std::optional<TextMatch> back = Find(u"Deli", {.forward = false});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (TextMatch{2, 0, find_field::kPaidTo, 0}));
}

// The stored start may belong to another field, lie outside its text, or name no field.
TEST_F(FindTest, StartPointsFromTheFileAreClamped) {
  SelectRows({1});
  // All cases start from Baker in row 1. A start of 9999 lies past that text, so the walk goes on
  // to Deli. In an unknown pane the stored start of 3 is not used: the date is found at its first
  // character.
  struct Case {
    const char* name;
    uint8_t window, field;
    uint32_t sel_start;
    TextMatch expected;
  } const cases[] = {
      {"selStart past the text", 1, find_field::kPaidTo, 9999, {2, 0, find_field::kPaidTo, 0}},
      {"the tax check box starts at the tax rate", 1, 15, 0, {1, 0, find_field::kTaxRate, 0}},
      {"the Next button starts at the next receipt", 21, 0, 0, {2, 0, find_field::kDate, 0}},
      {"an unknown pane is the summary", 7, 0, 3, {1, 0, find_field::kDate, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A window of 21 in the table is a marker for the Next button, which is really field 21 of
    // form window 1.
    EditContext::FocusWindow::Set(Context(), c.window == 21 ? 1 : c.window);
    EditContext::FocusField::Set(Context(), c.window == 21 ? 21 : c.field);
    EditContext::SelStart::Set(Context(), c.sel_start);
    // The text is chosen to give away a wrong start. "0" also occurs in Baker's date, for example,
    // so a walk that began at the top of the receipt would stop there before reaching the tax
    // rate.
    const std::u16string text = c.expected.field == find_field::kTaxRate ? u"0"
                                : c.expected.field == find_field::kDate  ? u"6/"
                                                                         : u"Deli";
    EXPECT_EQ(Find(text), c.expected);
  }
}

TEST_F(FindTest, AMatchAtTheEndOfTheStartFieldIsNotFoundAgain) {
  SelectRows({1});
  FocusForm(find_field::kPaidTo, 4);                                 // "Baker": the match "r" at 4
  // "Baker" has five characters, so after the match at 4 no text is left in the field, and the
  // walk has to leave it without reporting the same "r" again.
  EXPECT_EQ(Find(u"r"), (TextMatch{0, 0, find_field::kPaidTo, 2}));  // Corner, after the wrap
}

// The item selection reference comes from the file: opening a receipt, Find and showing its match
// never resize or write an object that is not a selection byte array of the document.
TEST_F(FindTest, ItemSelectionNamingAnotherObjectIsLeftAlone) {
  // Copies the content from the class field to the end of the object, so a change in length shows
  // as well as a change in a byte.
  const auto bytes_of = [](ObjRef r) {  // the header's engine words left out
    return std::vector<uint8_t>(ObjResolve(r) + hdr::kClass, ObjResolve(r) + ObjLength(r));
  };
  struct Case {
    const char* name;
    ObjRef target;
  } const cases[] = {
      {"the EditContext itself", Context()},
      {"selection bytes of the preferences store",
       ObjClone(D(doc_ref::kItemSelection), MakeRef(kPreferencesStore, kRootHandle))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both targets are real objects but not the document's own item selection: one has a different
    // kind of content, the other is in a different store.
    EditContext::ItemSelection::Set(Context(), c.target);
    SelectRows({2});
    const std::vector<uint8_t> before = bytes_of(c.target);
    OpenRow(kDoc, 0, EditContext::kFocusItemList, 1);
    EXPECT_EQ(SelectedRows(), std::vector<uint32_t>{0});
    const std::optional<TextMatch> m = Find(u"hose");
    ASSERT_TRUE(m);
    ShowTextMatch(kDoc, *m, 4);
    EXPECT_EQ(SelectedRows(), std::vector<uint32_t>{0});
    EXPECT_EQ(ElementCount(Context(), 1), ReceiptCount()) << "one selection byte per receipt";
    // The EditContext changes legitimately here, as its row selection and focus are updated, so
    // its bytes cannot be compared. The length check above covers it: an item selection written
    // through this reference could leave the wrong number of bytes.
    if (c.target != Context()) {
      EXPECT_EQ(bytes_of(c.target), before);
    }
  }
}

class PayUpRowsTest : public SummaryTest {};

TEST_F(PayUpRowsTest, RowsReadUntrustedSheetsSafely) {
  // A positive balance is money owed to the person and a negative one is a debt, so settling these
  // two gives a single line in which Bob pays Ann 1500 cents.
  const ObjRef sheet = Display();
  BalanceEntry::Balance::Set(sheet, FindOrAddEntry(sheet, ann_), 1500);
  BalanceEntry::Balance::Set(sheet, FindOrAddEntry(sheet, bob_), -1500);
  SettleUp(sheet);
  ASSERT_EQ(PayUpRowCount(sheet), 1u);
  EXPECT_EQ(PayUpRowText(sheet, 0), "Bob owes Ann $15.00");
  EXPECT_EQ(SelectedPayUpRow(sheet), 0);

  // The row count is limited by the entries the sheet really has: two, although just one of them
  // is a settled line.
  BalanceSheet::LinesEnd::Set(sheet, 0xFFFF);  // past the entries
  EXPECT_EQ(PayUpRowCount(sheet), 2u);
  // SelectedLine holds an offset into the object, not a row number. None of these is the start of
  // a row, so each reads as no selection.
  for (uint32_t offset : {0u, BalanceSheet::kFixed + 5, BalanceSheet::kFixed + 48, 7777u}) {
    BalanceSheet::SelectedLine::Set(sheet, offset);
    EXPECT_EQ(SelectedPayUpRow(sheet), -1) << offset;
  }
  // A handle that leads to no person gives an empty name; the rest of the line is still built.
  BalanceEntry::Counterpart::Set(sheet, 0, MakeRef(kDoc, Handle{0xFFF0}));  // names nothing
  EXPECT_EQ(PayUpRowText(sheet, 0), " owes Ann $15.00");
}

TEST_F(PayUpRowsTest, QuickStartCompletesOnItsAnswerAndSkipsAnEmptyHousehold) {
  const ObjRef prefs = MakeRef(kPreferencesStore, pref_ref::kPreferences);
  Preferences::QuickStartBase::Set(prefs, 100);
  // The expected payment is the base plus an equal part of the shared amount, 100 + 300 / 3 = 200,
  // which is what Ann owes Bob on the sheet below.
  Preferences::QuickStartShared::Set(prefs, 300);  // three persons: 200 cents
  const ObjRef sheet = Display();
  BalanceEntry::Balance::Set(sheet, FindOrAddEntry(sheet, ann_), -200);
  BalanceEntry::Balance::Set(sheet, FindOrAddEntry(sheet, bob_), 200);
  SettleUp(sheet);
  Preferences::QuickStartPending::Set(prefs, 1);
  CheckQuickStart(sheet);
  EXPECT_EQ(Preferences::QuickStartPending::Get(prefs), 0);

  Preferences::QuickStartPending::Set(prefs, 1);
  // Empties the list of persons while the sheet still holds the right answer. With nobody to
  // divide the shared amount among, the check has to stop early and leave the pending mark set.
  ObjSetLength(D(doc_ref::kPersons), RefList::kFixed, 0);
  CheckQuickStart(sheet);
  EXPECT_EQ(Preferences::QuickStartPending::Get(prefs), 1);
}

}  // namespace
}  // namespace dl
