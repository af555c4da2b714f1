// The receipt form's rules driven through a fake form over a new document with Ann and Bob, under
// United States settings: keystrokes become Typing steps and stored values, leaving a field
// reports its pending code, the Next button commits first, and state read from the document is
// checked before the form uses it.
#include "document/receipt_entry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/engine_start.h"
#include "document/type_ahead.h"
#include "ledger/actions.h"
#include "ledger/household.h"
#include "ledger/item_list.h"
#include "ledger/list_state.h"
#include "ledger/records.h"
#include "ledger/summary.h"
#include "platform/regional_settings.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/template_builder.h"
#include "store/text_ops.h"
#include "tests/ledger/record_snapshot.h"
#include "tests/store/fixture.h"
#include "values/value_text.h"

namespace dl {
namespace {

using namespace form_field;

// The form's widgets as plain values. Focusing a field runs its focus protocol, as the widgets do
// when the focus arrives with notifications on.
class FakeForm : public ReceiptFormControls {
 public:
  std::string Text(uint8_t field) const override {
    const auto it = text.find(field);
    return it == text.end() ? std::string() : it->second;
  }
  void SetText(uint8_t field, std::string_view t) override { text[field] = std::string(t); }
  TextSelection Selection(uint8_t field) const override {
    const auto it = selection.find(field);
    return it == selection.end() ? TextSelection{} : it->second;
  }
  void SetSelection(uint8_t field, TextSelection s) override { selection[field] = s; }
  void SetTyped(uint8_t field, bool t) override { typed[field] = t; }
  void SetEnabled(uint8_t field, bool e) override { enabled[field] = e; }
  bool TaxChecked() const override { return tax; }
  void SetTaxChecked(bool checked) override { tax = checked; }
  void FillNameList(uint8_t) override {}
  void PaidToNameRecorded(uint32_t index, bool inserted) override {
    recorded.push_back({index, inserted});
  }
  void SetNextButton(NextButton b) override { next = b; }
  void Focus(uint8_t field) override {
    focus = field;
    if (entry) entry->FieldFocused(field);
  }
  void FocusSummary() override { focus = -2; }
  void HoldFocus(uint8_t field) override {
    focus = field;
    held.push_back(field);
  }
  void ShowItems() override {}
  void ShowItemRow(uint32_t) override {}
  void ShowSummaryRow() override { ++summary_redraws; }
  void OpenSummaryRow(uint32_t row, uint8_t mode) override {
    const ObjRef r = OpenRow(StoreIdOf(document->main()), row, mode, 0);
    entry->SetReceipt(r);
  }
  bool RunSetup() override { return true; }
  void ShowEntryError(EntryError code) override { messages.push_back(code); }
  void RunCustomDialog(uint8_t field) override {
    dialogs.push_back(field);
    if (custom_dialog) custom_dialog();
  }
  void PostCheck() override { ++posted_checks; }

  // The user types `t` as the field's whole text, caret at its end.
  void Type(uint8_t field, const std::string& t) {
    text[field] = t;
    const auto n = static_cast<uint32_t>(Utf8ToUtf16(t, t.size()).size());
    selection[field] = {n, n};
    entry->TextEdited(field);
  }
  // The user moves the focus from the focused field to `field`: asked first, as the form does.
  bool Leave(uint8_t field) {
    if (!entry->CheckPendingEntry(field)) return false;
    Focus(field);
    return true;
  }

  ReceiptEntry* entry = nullptr;
  Document* document = nullptr;
  std::map<uint8_t, std::string> text;
  std::map<uint8_t, TextSelection> selection;
  std::map<uint8_t, bool> typed, enabled;
  bool tax = false;
  NextButton next = NextButton::kSetUp;
  int focus = -1;
  std::vector<uint8_t> held, dialogs;
  std::vector<EntryError> messages;
  std::vector<std::pair<uint32_t, bool>> recorded;
  std::function<void()> custom_dialog;
  int summary_redraws = 0, posted_checks = 0;
};

class ReceiptEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRegionalOverride(RegionalSettings{});
    SetCollationLocale("en_US");
    SetDefaultDate(PackDate(2026u, 3u, 5u));
    EngineStartPrivate();
    doc_.New();
    doc_.RunAction(action::kSetup, true, [&] {
      ann_ = AddPerson(store(), u"Ann").person;
      bob_ = AddPerson(store(), u"Bob").person;
    });
    form_.entry = &entry_;
    form_.document = &doc_;
    doc_.RunAction(action::kNewReceipt, true,
                   [&] { form_.OpenSummaryRow(0, EditContext::kFocusFormField); });
    form_.Focus(kDate);
  }
  void TearDown() override {
    try {
      doc_.Close();
    } catch (const std::exception&) {
    }
    EngineStopPrivate();
    SetRegionalOverride(std::nullopt);
    SetCollationLocale("");
    SetDefaultDate(PackedDate{});
  }

  StoreId store() const { return StoreIdOf(doc_.main()); }
  ObjRef D(Handle handle) const { return MakeRef(store(), Handle{handle}); }
  ObjRef Open() const { return entry_.receipt(); }
  ObjRef Context() const { return D(doc_ref::kEditContext); }
  uint32_t Items() const { return ElementCount(Open(), ReceiptItem::kSize); }
  double Amount(uint32_t i) const { return ReceiptItem::Amount::Get(Open(), i); }
  uint8_t Pending() const { return EditContext::PendingMessage::Get(Context()); }
  // Focus into `field` and type `t` there, as a user would.
  void TypeIn(uint8_t field, const std::string& t) {
    form_.Focus(field);
    form_.Type(field, t);
  }

  test::TempDir tmp_, dir_;
  test::ScopedEnvVar tmpdir_{"TMPDIR", tmp_.path().c_str()};
  Document doc_;
  Notifications notifications_;
  FakeForm form_;
  ReceiptEntry entry_{doc_, form_, notifications_};
  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{};
};

TEST_F(ReceiptEntryTest, KeystrokesInTotalAreOneTypingStepThatUndoPutsBack) {
  EXPECT_EQ(form_.next, NextButton::kNextReceipt);
  EXPECT_TRUE(form_.enabled[kAmount]);
  TypeIn(kTotal, "1");
  EXPECT_EQ(form_.text[kAmount], "$1.00") << "the only item's amount follows as a guess";
  EXPECT_FALSE(form_.typed[kAmount]);
  EXPECT_TRUE(form_.typed[kTotal]);
  form_.Type(kTotal, "12");
  EXPECT_EQ(Amount(0), 1200.0);
  EXPECT_EQ(form_.text[kAmount], "$12.00");
  EXPECT_GT(form_.summary_redraws, 0);
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Typing\tCtrl+Z");

  // The caret moved: the next keystroke is a step of its own.
  form_.selection[kTotal] = {1, 1};
  entry_.CaretMoved(kTotal);
  form_.Type(kTotal, "123");
  ASSERT_TRUE(doc_.Undo());
  entry_.ShowReceipt();
  EXPECT_EQ(Receipt::Total::Get(Open()), 1200.0) << "only the keystroke after the move";
  EXPECT_EQ(form_.text[kTotal], "12") << "the typing text comes back";
  EXPECT_EQ(form_.selection[kTotal], (TextSelection{1, 1})) << "with the caret where it was";
  EXPECT_EQ(form_.focus, kTotal);
}

// What each field's text leaves pending, and whether leaving it for Total is allowed.
TEST_F(ReceiptEntryTest, LeavingAFieldReportsItsPendingCodeAndHoldsTheFocusOnErrors) {
  const struct {
    uint8_t field;
    const char* text;
    EntryError code;
    bool may_leave;
    uint8_t held;  // where the focus is held when it may not leave
  } cases[] = {
      {kDate, "12/3x/1999", EntryError::kBadDate, false, kDate},
      {kAmount, "abc", EntryError::kBadAmount, false, kAmount},
      {kTaxRate, "101", EntryError::kBadPercent, false, kTaxRate},
      {kPaidBy, "Zed", EntryError::kPersonUnknown, false, kPaidBy},
      {kChargeTo, "Groceries", EntryError::kChargeToUnknown, false, kChargeTo},
      {kOwnedBy, "Ann", EntryError::kNoDescription, false, kDescription},
      {kOwnedBy, "nobody", EntryError::kNone, true, 0},
      {kDate, "3/9/2026", EntryError::kNone, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    form_.messages.clear();
    form_.held.clear();
    TypeIn(c.field, c.text);
    EXPECT_EQ(Pending(), static_cast<uint8_t>(c.code));
    EXPECT_EQ(form_.Leave(kTotal), c.may_leave);
    if (c.may_leave) {
      EXPECT_TRUE(form_.messages.empty());
      continue;
    }
    EXPECT_EQ(form_.messages, std::vector<EntryError>{c.code});
    EXPECT_EQ(form_.held, std::vector<uint8_t>{c.held});
    EXPECT_EQ(Pending(), static_cast<uint8_t>(c.code)) << "the code stays pending";
    form_.Type(c.field, c.field == kOwnedBy ? "nobody" : "");  // corrected
  }
  EXPECT_EQ(Receipt::Date::Get(Open()), PackDate(2026u, 3u, 9u));
  EXPECT_EQ(form_.text[kDate], "3/9/2026");
}

TEST_F(ReceiptEntryTest, LeavingReformatsTheFieldFromItsStoredValue) {
  TypeIn(kTotal, "12.5");
  EXPECT_TRUE(form_.Leave(kPaidBy));
  EXPECT_EQ(form_.text[kTotal], "$12.50");
  TypeIn(kTaxRate, "8.25");
  EXPECT_TRUE(form_.Leave(kDescription));
  EXPECT_EQ(form_.text[kTaxRate], "8.25%");
  EXPECT_EQ(Pending(), 0) << "the reformatted text raised no change";
}

TEST_F(ReceiptEntryTest, AnOwnedItemNeedsADescriptionUnlessTheFocusGoesThere) {
  TypeIn(kOwnedBy, "Ann");
  EXPECT_TRUE(form_.Leave(kDescription)) << "going to write the description";
  form_.Focus(kOwnedBy);
  EXPECT_FALSE(form_.Leave(kAmount));
  EXPECT_EQ(form_.held, std::vector<uint8_t>{kDescription});

  // An unknown owner is reported as such, not hidden behind the description message.
  form_.Type(kOwnedBy, "Zed");
  EXPECT_EQ(Pending(), static_cast<uint8_t>(EntryError::kPersonUnknown));
}

TEST_F(ReceiptEntryTest, WarningsAreShownOnceAndLetACommandGoOn) {
  // Nobody lived there on a date when Ann and Bob had both not moved in yet.
  doc_.RunAction(action::kChangeSettings, true, [&] {
    Person::MovedIn::Set(ann_, PackDate(2026u, 3u, 1u));
    Person::MovedIn::Set(bob_, PackDate(2026u, 3u, 1u));
  });
  TypeIn(kTotal, "10");
  TypeIn(kDate, "2/1/2026");
  EXPECT_EQ(Pending(), static_cast<uint8_t>(EntryError::kNobodyPresent));
  EXPECT_FALSE(form_.Leave(kTotal)) << "a field being left stays focused once";
  EXPECT_EQ(form_.messages, std::vector<EntryError>{EntryError::kNobodyPresent});
  EXPECT_TRUE(form_.Leave(kTotal)) << "then it may go";

  form_.Focus(kDate);
  form_.Type(kDate, "2/2/2026");
  EXPECT_TRUE(entry_.CheckPendingEntry(focus_target::kNone)) << "a command's commit accepts";
  EXPECT_EQ(form_.messages.size(), 2u);
  EXPECT_EQ(Pending(), 0);
}

TEST_F(ReceiptEntryTest, CustomOpensTheDialogWhenLeftOrAtOnceFromTheDropDown) {
  TypeIn(kChargeTo, "Custom...");
  EXPECT_TRUE(form_.dialogs.empty()) << "typed: when the field is left";
  EXPECT_TRUE(form_.Leave(kAmount));
  EXPECT_EQ(form_.dialogs, std::vector<uint8_t>{kChargeTo});
  EXPECT_EQ(Pending(), 0);

  form_.Focus(kOwnedBy);
  entry_.ChoseFromDropDown();
  form_.Type(kOwnedBy, "Custom...");
  EXPECT_EQ(form_.posted_checks, 1);
  // The dialog was cancelled: the item is not on the Who Owns What list, nothing more is asked.
  EXPECT_TRUE(entry_.CheckPendingEntry(focus_target::kNone));
  EXPECT_EQ(form_.dialogs.size(), 2u);
  EXPECT_TRUE(form_.messages.empty());

  // Accepted with an owner: the description is asked for next.
  form_.custom_dialog = [&] {
    doc_.RunAction(action::kCustomChargeTo, true,
                   [&] { ReceiptItem::OwnedBy::Set(Open(), 0, ann_); });
  };
  form_.Type(kOwnedBy, "Custom...");
  EXPECT_FALSE(form_.Leave(kAmount));
  EXPECT_EQ(form_.messages, std::vector<EntryError>{EntryError::kNoDescription});
  EXPECT_EQ(form_.held, std::vector<uint8_t>{kDescription});
}

TEST_F(ReceiptEntryTest, NextCommitsFirstAndWalksItemsThenReceipts) {
  TypeIn(kTotal, "100");
  TypeIn(kAmount, "30");
  ASSERT_EQ(Items(), 2u);
  EXPECT_EQ(form_.next, NextButton::kNextItem);
  EXPECT_EQ(form_.text[kAmount], "30");

  // "abc" pending in Amount: Next does nothing, and the typing stays the step to undo.
  form_.Type(kAmount, "abc");
  entry_.PressNext();
  EXPECT_EQ(entry_.item(), 0);
  EXPECT_EQ(form_.held, std::vector<uint8_t>{kAmount});
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Typing\tCtrl+Z");
  form_.Type(kAmount, "30");

  entry_.PressNext();
  EXPECT_EQ(entry_.item(), 1);
  EXPECT_EQ(form_.focus, kChargeTo);
  EXPECT_EQ(form_.text[kAmount], "$70.00");
  EXPECT_EQ(form_.next, NextButton::kNextReceipt);

  entry_.PressNext();
  EXPECT_EQ(SummaryRowCount(store()), 2u);
  EXPECT_EQ(entry_.receipt_index(), 1);
  EXPECT_EQ(form_.focus, kDate);
  EXPECT_EQ(form_.selection[kDate], (TextSelection{0, 1})) << "the month of 3/5/2026";
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Open a new receipt\tCtrl+Z");
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(SummaryRowCount(store()), 1u) << "one action";
}

TEST_F(ReceiptEntryTest, DeleteGivesTheSelectedItemsToTheRemainder) {
  TypeIn(kTotal, "100");
  TypeIn(kAmount, "10");
  entry_.PressNext();
  form_.Type(kAmount, "20");
  entry_.PressNext();
  form_.Type(kAmount, "30");
  ASSERT_EQ(Items(), 4u);
  const ObjRef bytes = ItemSelectionBytes(store());
  doc_.Dispatch([&] { WriteSelection(bytes, {true, true, false, true}); });
  ASSERT_TRUE(entry_.CanDeleteItems());
  entry_.DeleteItems();
  ASSERT_EQ(Items(), 2u);
  EXPECT_EQ(Amount(0), 3000.0);
  EXPECT_EQ(Amount(1), 7000.0) << "40.00 plus the deleted 10.00 and 20.00";
  EXPECT_EQ(Receipt::Total::Get(Open()), 10000.0);
  EXPECT_EQ(SelectedRows(bytes, 2), std::vector<uint32_t>{0});
  EXPECT_EQ(entry_.item(), 0);

  doc_.Dispatch([&] { SelectRowOnly(bytes, 2, 1); });
  EXPECT_FALSE(entry_.CanDeleteItems()) << "the remainder alone is never deleted";
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(Items(), 4u);
}

// A document may hold any bytes: what the form restores from it is checked first.
TEST_F(ReceiptEntryTest, ImpossibleFormStateFromTheDocumentIsReplaced) {
  TypeIn(kTotal, "100");
  TypeIn(kAmount, "30");
  doc_.Dispatch([&] {
    const ObjRef context = Context();
    EditContext::FocusField::Set(context, 99);
    EditContext::FocusWindow::Set(context, 7);
    EditContext::TypingText::Set(context, ann_);  // a person, not a text
    EditContext::SelStart::Set(context, 5000);
    EditContext::PendingMessage::Set(context, 200);
    const ObjRef bytes = ItemSelectionBytes(store());
    ObjSetLength(bytes, OFixed(ObjResolve(bytes)) + 9, 0);
    ObjResolveForWrite(bytes)[OFixed(ObjResolve(bytes)) + 8] = SelectionBytes::kSelected;
  });
  entry_.ShowReceipt();
  EXPECT_EQ(form_.focus, kDate);
  EXPECT_EQ(entry_.item(), 0) << "a selection past the items shows the first";

  // Item selection bytes that are another object: never resized or written.
  doc_.Dispatch([&] { EditContext::ItemSelection::Set(Context(), bob_); });
  const auto bytes_of = [](ObjRef r) {  // the header's engine words left out
    return std::vector<uint8_t>(ObjResolve(r) + hdr::kClass, ObjResolve(r) + ObjLength(r));
  };
  const std::vector<uint8_t> bob = bytes_of(bob_);
  entry_.ShowReceipt();
  TypeIn(kAmount, "20");
  EXPECT_EQ(Items(), 2u);
  EXPECT_EQ(bytes_of(bob_), bob);
  EXPECT_NE(form_.text[kDate], "Ann");
  EXPECT_TRUE(entry_.CheckPendingEntry(kTotal)) << "no such code: nothing pending";
  EXPECT_EQ(Pending(), 0);
}

TEST_F(ReceiptEntryTest, PaidToNamesAreRecordedWhenTheReceiptIsLeft) {
  TypeIn(kPaidTo, "Corner Shop");
  TypeIn(kTotal, "25");
  entry_.PressNext();  // a new receipt: the first one is left
  EXPECT_EQ(form_.recorded, (std::vector<std::pair<uint32_t, bool>>{{0, true}}));

  // Typed again, letter for letter, into the newest receipt: the earlier one's values come back.
  TypeIn(kPaidTo, "Corner Shop");
  EXPECT_EQ(Receipt::Total::Get(Open()), 2500.0);
  EXPECT_EQ(form_.text[kTotal], "$25.00");
  EXPECT_FALSE(form_.typed[kTotal]);

  // The receipt is left again: the same name's element now names this receipt.
  entry_.PressNext();
  EXPECT_EQ(form_.recorded.back(), (std::pair<uint32_t, bool>{0, false}));
  EXPECT_EQ(PaidToList::LastReceipt::Get(D(doc_ref::kPaidToNames), 0),
            ReceiptList::Entry::Get(D(doc_ref::kReceipts), 1));
}

// Undo takes away the new name object the typing made; the next keystroke makes another, and
// renames nothing else.
TEST_F(ReceiptEntryTest, TypingAfterUndoNeverWritesIntoAnObjectTheUndoTookAway) {
  TypeIn(kPaidTo, "Corner");
  ASSERT_TRUE(doc_.Undo());
  entry_.ShowReceipt();
  form_.selection[kPaidTo] = {0, 0};
  entry_.CaretMoved(kPaidTo);
  form_.Type(kPaidTo, "Deli");
  EXPECT_EQ(NameOf(Receipt::PaidTo::Get(Open())), "Deli");
  EXPECT_EQ(NameOf(ann_), "Ann");
  EXPECT_EQ(NameOf(bob_), "Bob");
}

TEST_F(ReceiptEntryTest, TheTaxCheckBoxIsItsOwnAction) {
  TypeIn(kTotal, "110");
  form_.Type(kTaxRate, "10");
  form_.tax = true;
  entry_.ClickTax();
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Check Tax\tCtrl+Z");
  EXPECT_DOUBLE_EQ(Amount(0), 10000.0);
  EXPECT_EQ(form_.text[kAmount], "$100.00");
  EXPECT_EQ(EditContext::FocusField::Get(Context()), kTax);

  // A click the remainder cannot follow (beyond the amount limit) is refused there and then:
  // the box shows the stored state again and nothing stays pending against the next field.
  form_.Type(kTaxRate, "0");
  form_.tax = false;
  entry_.ClickTax();
  TypeIn(kTotal, "0");
  TypeIn(kAmount, "90071992547409.91");
  ASSERT_EQ(Items(), 2u);
  TypeIn(kTaxRate, "100");
  form_.tax = true;
  entry_.ClickTax();
  EXPECT_EQ(form_.messages, std::vector<EntryError>{EntryError::kAmountOutOfRange});
  EXPECT_FALSE(form_.tax);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(ReceiptItem::Flags::Get(Open(), 0) & ReceiptItem::kTaxed, 0);
}

// Every edit of a field after a Save is an action of its own: the document is modified again
// and undoing the edit leaves the save alone.
TEST_F(ReceiptEntryTest, EditsAfterASaveBeginActionsOfTheirOwn) {
  TypeIn(kDescription, "Toaster");
  doc_.SaveAs(dir_.File("a.DL"));
  ASSERT_FALSE(doc_.modified());
  form_.selection[kDescription] = {0, 0};
  entry_.CaretMoved(kDescription);
  form_.Type(kDescription, "oaster");  // Delete without a selection
  EXPECT_TRUE(doc_.modified());
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Typing\tCtrl+Z");

  entry_.RunEditCommand(action::kCut, kDescription, [&] { form_.Type(kDescription, ""); });
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Cut\tCtrl+Z");
  EXPECT_FALSE(ReceiptItem::Description::Get(Open(), 0));
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(NameOf(ReceiptItem::Description::Get(Open(), 0)), "oaster");
}

// The type-ahead over the persons list Ann, Bob, Joe, Joey.
class TypeAheadTest : public ReceiptEntryTest {
 protected:
  void SetUp() override {
    ReceiptEntryTest::SetUp();
    doc_.RunAction(action::kSetup, true, [&] {
      AddPerson(store(), u"Joe");
      AddPerson(store(), u"Joey");
    });
  }
  ObjRef Persons() const { return D(doc_ref::kPersons); }
  // Types `keys` one by one at the caret, as the box does.
  std::u16string TypeKeys(std::u16string text, uint32_t caret, std::u16string_view keys,
                          int32_t* entry = nullptr) {
    for (char16_t ch : keys) {
      const TypeAhead::Typed t = box_.Type(Persons(), text, caret, ch);
      text = t.text;
      caret = t.caret;
      if (entry) *entry = t.entry;
    }
    return text;
  }
  TypeAhead box_;
};

TEST_F(TypeAheadTest, CompletesInNameOrderUnlessTheTextIsAName) {
  const struct {
    const char16_t* keys;
    const char16_t* shown;
    const char16_t* entry;  // the element selected, nullptr: none
  } cases[] = {
      {u"J", u"Joe", u"Joe"},
      {u"Jo", u"Joe", u"Joe"},
      {u"Joe", u"Joe", nullptr},  // the text is a name: nothing to complete
      {u"Joey", u"Joey", nullptr},
      {u"jo", u"Joe", u"Joe"},    // a completion shows the list's spelling
      {u"joe", u"joe", nullptr},  // what was typed in full keeps its case
      {u"Z", u"Z", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(Utf16ToUtf8(c.keys)));
    box_.Clear();
    int32_t entry = -2;
    const std::u16string keys(c.keys);
    EXPECT_EQ(TypeKeys(u"", 0, keys, &entry), c.shown);
    if (c.entry) {
      ASSERT_GE(entry, 0);
      EXPECT_EQ(ReadText(RefList::Entry::Get(Persons(), static_cast<uint32_t>(entry))), c.entry);
    } else {
      EXPECT_EQ(entry, -1);
    }
  }
}

TEST_F(TypeAheadTest, TheRecordFollowsEditsItDidNotMake) {
  // "J" completes "Joe"; Home, Delete leaves "oe"; End, "y" must not bring the deleted "J" back.
  std::u16string text = TypeKeys(u"", 0, u"J");
  ASSERT_EQ(text, u"Joe");
  box_.TextChanged(text, u"oe");
  EXPECT_EQ(TypeKeys(u"oe", 2, u"y"), u"oey");
  // A character typed at the end of the text is kept, not lost past the record.
  box_.Clear();
  EXPECT_EQ(TypeKeys(u"Joe", 3, u"y"), u"Joey");
}

TEST_F(TypeAheadTest, LookupsWriteNothing) {
  const test::Snapshot before = test::TakeSnapshot(store());
  ObjRef joe = ObjRef{};
  EXPECT_EQ(FindListedName(Persons(), u"Joe", &joe), 2);
  EXPECT_EQ(ListIndexOfName(Persons(), joe), 2);
  EXPECT_EQ(FindListedName(Persons(), u"joe", nullptr), -1) << "names match exactly";
  EXPECT_EQ(FindListedName(D(doc_ref::kPaidToNames), u"PAY UP!", nullptr), -1);
  EXPECT_EQ(test::TakeSnapshot(store()), before);
}

}  // namespace
}  // namespace dl
