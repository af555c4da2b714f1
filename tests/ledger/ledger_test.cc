// The ledger records and their store-free methods, on a new document made from the template the
// program carries: the empty household, adding people and categories, finding a person's choice,
// the selection byte arrays with EditContext, and the name list methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/classes.h"
#include "ledger/field_entry.h"
#include "ledger/household.h"
#include "ledger/methods.h"
#include "ledger/name_order.h"
#include "ledger/records.h"
#include "resources/template_store.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"
#include "store/template_builder.h"
#include "store/text_ops.h"
#include "store/undo.h"
#include "tests/ledger/household_fixture.h"
#include "tests/ledger/live_recorder.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

// The document opens as store 2, after the preferences store. D builds references into it, while
// prototypes and the shared empty text are reached through kPreferencesStore.
constexpr StoreId kDoc{2};
constexpr ObjRef D(Handle handle) {
  return MakeRef(kDoc, Handle{handle});
}

// gtest builds a new fixture for each test, so every test begins with a new engine, preferences
// and household. The class table and the ledger methods go in before the household is opened,
// because opening a document can already send messages to its lists. The tests then write through
// the record accessors and look at the raw elements or at the state bits of the object's entry.
class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineInit(LedgerClasses());
    InstallLedgerMethods();
    // Name order depends on the collation locale, so it is fixed here before any list is sorted.
    // The expected orders below hold for this locale.
    SetCollationLocale("en_US");
    test::OpenNewHousehold(dir_);
  }
  void TearDown() override {
    EngineReset();
    SetCollationLocale("");
  }

  // The names the elements of a list refer to, in order.
  static std::vector<std::u16string> Names(ObjRef list) {
    std::vector<std::u16string> names;
    // An element of these lists is one 4-byte reference, hence the element size 4. Persons,
    // choices and plain texts can stand in the same helper because ReadText gives the name of
    // each.
    for (uint32_t i = 0; i < ElementCount(list, 4); ++i)
      names.push_back(ReadText(RefList::Entry::Get(list, i)));
    return names;
  }
  // The first write to an object after a checkpoint records its before-image and sets this bit.
  // Calling Checkpoint, then the method, then Recorded therefore shows whether the method wrote at
  // all, even when the bytes come out the same.
  static bool Recorded(ObjRef r) { return EState(EntryOf(r)) & kStateRecorded; }
  static bool Freed(ObjRef r) { return EState(EntryOf(r)) & kStateFree; }
  // Ends the undo step, so the next write to any object records a before-image again.
  static void Checkpoint() { StoreCheckpoint(D(kRootHandle), UndoLabel{}); }
  // Puts raw reference words at the end of the list. Nothing is sorted or checked on this path, so
  // tests can build lists with zeros, duplicates or names out of order.
  static void Append(ObjRef list, const std::vector<test::Word>& refs) {
    const std::vector<uint8_t> bytes = test::RefBytes(refs);
    ObjInsertBytes(list, ObjLength(list), bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // Clones the empty text of the preferences store and writes to the clone, since a write to the
  // original would change the text that others share.
  static ObjRef NewText(const std::u16string& text) {
    const ObjRef t = ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle), D(kRootHandle));
    WriteText(t, text);
    return t;
  }

  test::TempDir dir_;
};

TEST_F(LedgerTest, NewDocumentIsAnEmptyHousehold) {
  EXPECT_EQ(ElementCount(D(doc_ref::kReceipts), ReceiptList::kElement), 0u);
  EXPECT_EQ(ReceiptList::SortKey::Get(D(doc_ref::kReceipts)), ReceiptList::kByDate);
  const ObjRef pair = D(doc_ref::kBalances);
  for (ObjRef sheet : {BalancePair::Display::Get(pair), BalancePair::Working::Get(pair)}) {
    EXPECT_EQ(ElementCount(sheet, BalanceEntry::kSize), 0u);
    // LinesEnd is an offset into the sheet and not a count. The lines start at kFixed, so an end
    // equal to kFixed means no lines, and a SelectedLine of 0 can't be mistaken for the first
    // line.
    EXPECT_EQ(BalanceSheet::LinesEnd::Get(sheet), BalanceSheet::kFixed) << "no pay-up lines";
    EXPECT_EQ(BalanceSheet::SelectedLine::Get(sheet), 0u);
  }
  EXPECT_FALSE(BalancePair::OpenReceipt::Get(pair));
  EXPECT_TRUE(Names(D(doc_ref::kPersons)).empty());
  EXPECT_EQ(Names(D(doc_ref::kChargeChoices)),
            (std::vector<std::u16string>{u"Custom...", u"Split Equally"}));
  const ObjRef context = D(doc_ref::kEditContext);
  // The edit context is itself a selection array, one byte for each receipt row, and refers to a
  // second array for the items. Both FirstSelected and LastIndex answer -1 on an empty array.
  EXPECT_EQ(FirstSelected(context), -1);
  EXPECT_EQ(LastIndex(context), -1);
  EXPECT_EQ(FirstSelected(EditContext::ItemSelection::Get(context)), -1);
}

TEST_F(LedgerTest, FieldAccessChecksTheRecordAndWritesOnlyChanges) {
  const ObjRef receipt = D(doc_ref::kNewReceipt);
  Checkpoint();
  // The total of the template receipt is already 0.0, so Set returns false and leaves the object
  // untouched. Without this check, setting a field to its own value would put a before-image into
  // the undo step.
  EXPECT_FALSE(Receipt::Total::Set(receipt, 0.0));
  EXPECT_FALSE(Recorded(receipt)) << "an unchanged value is not written";
  EXPECT_TRUE(Receipt::Total::Set(receipt, 1234.0));
  EXPECT_TRUE(Recorded(receipt));
  EXPECT_EQ(Receipt::Total::Get(receipt), 1234.0);
  EXPECT_TRUE(Receipt::Total::Set(receipt, 0.0));
  // In C++ 0.0 == -0.0 is true, so a plain comparison of the doubles would skip this write. The
  // sign bit differs, which is enough for Set to return true.
  EXPECT_TRUE(Receipt::Total::Set(receipt, -0.0)) << "compared bit for bit";

  EXPECT_EQ(ReceiptItem::ChargeTo::Get(receipt, 0), D(doc_ref::kSplitEqually));
  EXPECT_THROW(ReceiptItem::ChargeTo::Get(receipt, 1), StoreError) << "no second item";
  EXPECT_THROW(BalancePair::Display::Get(D(doc_ref::kEmptyText)), StoreError) << "too short";
  // The receipt list is a real object, but its elements don't have the size of a receipt item. The
  // accessor refuses that instead of reading an item out of unrelated bytes.
  EXPECT_THROW(ReceiptItem::Amount::Get(D(doc_ref::kReceipts), 0), StoreError) << "other sizes";
  EXPECT_THROW(WindowRecord::PaneHeight::Get(MakeRef(kDoc, Handle{0x400})), StoreError)
      << "no object";
  EXPECT_THROW(WindowRecord::Rect::Get(D(doc_ref::kMainWindow), 4), StoreError);
  EXPECT_EQ(WindowRecord::Position::Get(D(doc_ref::kMainWindow), 1), -1);
}

TEST_F(LedgerTest, AddingPeopleKeepsEveryListInNameOrder) {
  // The names come in unsorted and in mixed case. A comparison by character code would put Bob and
  // Carl before alice, so the expected order shows that collation is used.
  const std::vector<std::u16string> added = {u"dora", u"Bob", u"alice", u"Carl"};
  std::vector<NewPerson> people;
  for (const std::u16string& name : added) people.push_back(AddPerson(kDoc, name));

  EXPECT_EQ(Names(D(doc_ref::kPersons)),
            (std::vector<std::u16string>{u"alice", u"Bob", u"Carl", u"dora"}))
      << "collated, case ignored";
  // The built-in entries are sorted in with the people: Custom... falls between Carl and dora. The
  // owned-by list also has nobody, which the charge-to list lacks.
  EXPECT_EQ(Names(D(doc_ref::kOwnedByChoices)),
            (std::vector<std::u16string>{u"alice", u"Bob", u"Carl", u"Custom...", u"dora",
                                         u"nobody", u"Split Equally"}));
  EXPECT_EQ(Names(D(doc_ref::kChargeChoices)),
            (std::vector<std::u16string>{u"alice", u"Bob", u"Carl", u"Custom...", u"dora",
                                         u"Split Equally"}));
  for (size_t i = 0; i < added.size(); ++i) {
    SCOPED_TRACE(i);
    // AddPerson returns the person and the choice made for them. The vector keeps the order of
    // adding, so index i still matches added[i] although the lists were sorted.
    const auto [person, choice] = people[i];
    EXPECT_EQ(StoreIdOf(person), kDoc);
    EXPECT_EQ(OClass(ObjResolve(person)), Person::kClass);
    EXPECT_EQ(ReadText(person), added[i]);
    EXPECT_FALSE(Person::MovedIn::Get(person));
    EXPECT_FALSE(Person::MovedOut::Get(person));
    EXPECT_EQ(OClass(ObjResolve(choice)), ChargeChoice::kClass);
    EXPECT_EQ(ReadText(choice), added[i]);
    const ObjRef shares = ChargeChoice::Shares::Get(choice);
    EXPECT_EQ(OClass(ObjResolve(shares)), ShareList::kClass);
    EXPECT_EQ(ShareList::Basis::Get(shares), 0.0);
    // The choice of a single person is a share list with one entry: fraction 1.0, charged to that
    // same person.
    ASSERT_EQ(ElementCount(shares, ShareEntry::kSize), 1u);
    EXPECT_EQ(ShareEntry::Fraction::Get(shares, 0), 1.0);
    EXPECT_EQ(ShareEntry::Person::Get(shares, 0), person);
    EXPECT_EQ(ShareEntry::Marks::Get(shares, 0), 0);
  }
  // A name is kept behind the fixed part of the record. A prototype still as long as kFixed has no
  // name, so the names went into clones and the next person starts out empty.
  EXPECT_EQ(ObjLength(MakeRef(kPreferencesStore, pref_ref::kPersonPrototype)), Person::kFixed)
      << "the prototypes stay empty";
  EXPECT_EQ(ObjLength(MakeRef(kPreferencesStore, pref_ref::kChoicePrototype)),
            ChargeChoice::kFixed);
}

TEST_F(LedgerTest, CategoryJoinsTheChargeToChoicesOnly) {
  const ObjRef ann = AddPerson(kDoc, u"Ann").person;
  const ObjRef ben = AddPerson(kDoc, u"Ben").person;
  const Share split[] = {{ann, 0.6}, {ben, 0.4}};
  const ObjRef rent = AddCategory(kDoc, u"Rent", split);

  EXPECT_EQ(Names(D(doc_ref::kChargeChoices)),
            (std::vector<std::u16string>{u"Ann", u"Ben", u"Custom...", u"Rent", u"Split Equally"}));
  EXPECT_EQ(Names(D(doc_ref::kPersons)), (std::vector<std::u16string>{u"Ann", u"Ben"}));
  // The five are Ann, Ben, Custom..., nobody and Split Equally. Had Rent been added here as well,
  // the count would be six.
  EXPECT_EQ(ElementCount(D(doc_ref::kOwnedByChoices), 4), 5u);
  const ObjRef shares = ChargeChoice::Shares::Get(rent);
  ASSERT_EQ(ElementCount(shares, ShareEntry::kSize), 2u);
  // The shares stay in the order in which the caller gave them, with 0.6 for Ann first and 0.4 for
  // Ben second.
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ShareEntry::Person::Get(shares, i), split[i].person);
    EXPECT_EQ(ShareEntry::Fraction::Get(shares, i), split[i].fraction);
  }
}

TEST_F(LedgerTest, PersonsChoiceIsFoundByName) {
  std::vector<NewPerson> people;
  for (const char16_t* name : {u"Ann", u"ben", u"Cleo"}) people.push_back(AddPerson(kDoc, name));
  // Bread sorts between ben and Cleo, so the search by name also has a category among the choices
  // it goes through.
  const Share all[] = {{people[0].person, 0.5}, {people[2].person, 0.5}};
  AddCategory(kDoc, u"Bread", all);
  for (const NewPerson& p : people) EXPECT_EQ(FindPersonChoice(p.person, true), p.choice);
  EXPECT_FALSE(FindPersonChoice(people[0].person, false)) << "not among the inactive choices";

  // Unchecked in Settings: the choice lives on the inactive list.
  Append(D(doc_ref::kInactiveChoices), {people[1].choice});
  // The second argument picks the list: true for the active choices, false for the inactive ones.
  // The choice was appended and not moved, so at this point it is on both lists.
  EXPECT_EQ(FindPersonChoice(people[1].person, false), people[1].choice);
  // A person cloned straight from the prototype, without AddPerson, has no choice and is on no
  // list. What FindPersonChoice returns for it can therefore come from its name alone.
  const ObjRef stranger =
      ObjClone(MakeRef(kPreferencesStore, pref_ref::kPersonPrototype), D(kRootHandle));
  WriteText(stranger, u"Dan");
  EXPECT_FALSE(FindPersonChoice(stranger, true));
  // The stranger now matches Cleo by name and gets her choice, although it is a different person
  // object. Two people whose names differ only in case can't be told apart here.
  WriteText(stranger, u"CLEO");
  EXPECT_EQ(FindPersonChoice(stranger, true), people[2].choice) << "case is ignored";
}

TEST_F(LedgerTest, SelectOnlyChangesBitZeroAndWritesOnlyWhenItChanges) {
  const ObjRef bytes = D(doc_ref::kItemSelection);
  // Bit 0 means selected, so 0x01 and 0x05 make elements 1 and 2 selected, and the first of them
  // is reported. The 0x04 is another bit, which must survive every change of selection.
  const std::vector<uint8_t> start = {0x04, 0x01, 0x05, 0x00};
  ObjInsertBytes(bytes, ObjLength(bytes), start.data(), 4);
  EXPECT_EQ(FirstSelected(bytes), 1);
  EXPECT_EQ(LastIndex(bytes), 3);
  Checkpoint();
  // Element by element, 0x04 stays, 0x01 becomes 0x00, 0x05 becomes 0x04 and 0x00 becomes 0x01.
  SelectOnly(bytes, 3);
  EXPECT_EQ(test::Elements(bytes), (std::vector<uint8_t>{0x04, 0x00, 0x04, 0x01}));
  EXPECT_EQ(FirstSelected(bytes), 3);
  Checkpoint();
  SelectOnly(bytes, 3);
  EXPECT_FALSE(Recorded(bytes)) << "already so: nothing written";
  // An index of -1 matches no element, so bit 0 is cleared everywhere and the other bits stay.
  SelectOnly(bytes, -1);
  EXPECT_EQ(test::Elements(bytes), (std::vector<uint8_t>{0x04, 0x00, 0x04, 0x00}));
  SelectOnly(bytes, 9);
  EXPECT_EQ(FirstSelected(bytes), -1) << "an index past the end selects nothing";
}

TEST_F(LedgerTest, EditContextOpensTheReceiptItSelects) {
  const ObjRef context = D(doc_ref::kEditContext);
  const ObjRef items = EditContext::ItemSelection::Get(context);
  // Two receipts copied from the new-receipt template; the second gets two more items.
  const ObjRef first = ObjClone(D(doc_ref::kNewReceipt), D(kRootHandle));
  const ObjRef second = ObjClone(D(doc_ref::kNewReceipt), D(kRootHandle));
  // A clone of the template already has one item, so the second receipt ends up with three and the
  // first keeps one. The item selection must follow these counts.
  const std::vector<uint8_t> two_items(2 * ReceiptItem::kSize, 0);
  ObjInsertBytes(second, ObjLength(second), two_items.data(), 2 * ReceiptItem::kSize);
  Append(D(doc_ref::kReceipts), {first, second});
  // The context needs one byte for each receipt, in list order. Row 0 is selected, and 0x10 is a
  // second bit that has to stay as it is.
  const std::vector<uint8_t> rows = {0x11, 0x10};
  ObjInsertBytes(context, ObjLength(context), rows.data(), 2);
  // The typing text and the focus field are given values that a change of receipt must undo.
  // Otherwise the checks below would pass without any reset.
  EditContext::TypingText::Set(context, D(doc_ref::kEmptyText));
  EditContext::FocusField::Set(context, 14);
  Checkpoint();

  // SelectOnly is the same call as for a plain byte array, but on an edit context it also opens
  // the receipt. It moves the focus to the date, drops the typing text and rebuilds the item
  // selection to one byte per item, with the first item selected.
  SelectOnly(context, 1);
  EXPECT_EQ(test::Elements(context), (std::vector<uint8_t>{0x10, 0x11}));
  EXPECT_EQ(EditContext::FocusField::Get(context), EditContext::kFocusDate);
  EXPECT_FALSE(EditContext::TypingText::Get(context));
  EXPECT_EQ(EditContext::FocusWindow::Get(context), EditContext::kFocusFormField) << "kept";
  EXPECT_EQ(test::Elements(items), (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(FirstSelected(context), 1);

  Checkpoint();
  SelectOnly(context, 1);
  EXPECT_FALSE(Recorded(context)) << "nothing changed, nothing written";
  EXPECT_FALSE(Recorded(items));

  // Going from three items to one must shorten the item selection, or bytes would be left for
  // items that the open receipt doesn't have.
  SelectOnly(context, 0);
  EXPECT_EQ(test::Elements(context), (std::vector<uint8_t>{0x11, 0x10}));
  EXPECT_EQ(test::Elements(items), (std::vector<uint8_t>{1}));
  SelectOnly(context, -1);
  EXPECT_EQ(test::Elements(context), (std::vector<uint8_t>{0x10, 0x10}));
  EXPECT_TRUE(test::Elements(items).empty()) << "no receipt open, no items";
}

TEST_F(LedgerTest, PurgeDropsElementsThatNameNothing) {
  const ObjRef names = D(doc_ref::kPaidToNames);
  const ObjRef shop = NewText(u"Shop"), market = NewText(u"Market");
  // An element of this list is two words, and the first one decides whether it stays. The eight
  // words are four elements: (shop, receipt) and (market, 0) stay, while (0, 7) and (0, 0) go. A
  // zero in the second word is no reason to drop an element.
  Append(names, {shop, D(doc_ref::kNewReceipt), 0, 7, market, 0, 0, 0});
  const MessageOffset purge = SlotOffset(kSlotRefCleared);
  ObjSend<uint8_t*>(purge, names);
  EXPECT_EQ(test::Elements(names), test::RefBytes({shop, D(doc_ref::kNewReceipt), market, 0}));
  Checkpoint();
  ObjSend<uint8_t*>(purge, names);
  EXPECT_FALSE(Recorded(names)) << "nothing to drop, nothing written";
}

TEST_F(LedgerTest, PlainListIsPurgedWhenOpenReportsAClearedReference) {
  // The fixture has already opened a household. The engine is started again and given a new
  // preferences store first, so that the image below opens as store 2 and D still fits.
  EngineReset();
  EngineInit(LedgerClasses());
  ASSERT_EQ(OpenStoreZero(CreateFile(dir_.File("prefs2"))),
            MakeRef(kPreferencesStore, kRootHandle));
  test::StoreImage image;  // as a rewrite leaves a PaidToList whose name was dropped
  // The words form two elements, (0, text) and (text, 0). The first has lost its name and must go,
  // and the second must stay although its second word is zero.
  image.Set(0x1A0, image.AddBody(test::RefBytes({0, D(Handle{0x1B0}), D(Handle{0x1B0}), 0}),
                                 PaidToList::kClass, PaidToList::kElement));
  image.Set(0x1B0, image.AddBody({}, kClassText, 2));
  // This state bit tells the open that a reference in the list was cleared. The test sends no
  // purge itself, so the drop has to come from opening the document.
  image.SetState(0x1A0, kStateRefCleared);
  ASSERT_EQ(test::OpenDocumentBytes(dir_, image.Build(), "purged.DL"), D(kRootHandle));
  EXPECT_EQ(test::Elements(D(Handle{0x1A0})), test::RefBytes({D(Handle{0x1B0}), 0}));
}

TEST_F(LedgerTest, DisposeDeletesTheListedObjectsOfItsStoreAndItself) {
  const ObjRef ann = AddPerson(kDoc, u"Ann").person;
  const ObjRef ben = AddPerson(kDoc, u"Ben").person;
  // The clone holds the same references as the person list, not copies of the people. Disposing of
  // it therefore frees Ann and Ben themselves.
  const ObjRef list = ObjClone(D(doc_ref::kPersons), D(kRootHandle));
  Append(list,
         {0, MakeRef(kPreferencesStore, kEmptyTextHandle), ann});  // ann twice; a store-0 object
  // The list now reads ann, ben, 0, the shared empty text, ann. The zero has to be passed over,
  // and the second ann must do no harm although the first one already freed her.
  DisposeList(list);
  EXPECT_TRUE(Freed(ann));
  EXPECT_TRUE(Freed(ben));
  EXPECT_TRUE(Freed(list));
  EXPECT_FALSE(Freed(MakeRef(kPreferencesStore, kEmptyTextHandle)))
      << "only objects of the list's own store";
}

TEST_F(LedgerTest, CopyNamesMakesTextsLeavingOneOut) {
  const NewPerson ann = AddPerson(kDoc, u"Ann");
  AddPerson(kDoc, u"Ben");
  const ObjRef target = ObjClone(D(doc_ref::kInactivePersons), D(kRootHandle));
  Append(target, {D(doc_ref::kPayUpText)});  // replaced, not kept
  CopyNames(D(doc_ref::kOwnedByChoices), target, ann.person);

  EXPECT_EQ(Names(target),
            (std::vector<std::u16string>{u"Ben", u"Custom...", u"nobody", u"Split Equally"}));
  // With Ann left out, index 2 is nobody, after Ben and Custom.... The copy has a handle of its
  // own but still points at the body of the original.
  const ObjRef nobody_copy = RefList::Entry::Get(target, 2);
  EXPECT_NE(nobody_copy, D(doc_ref::kNobody));
  EXPECT_EQ(EWhere(EntryOf(nobody_copy)), EWhere(EntryOf(D(doc_ref::kNobody))))
      << "a plain text shares its body";
  for (uint32_t i = 0; i < 4; ++i) {
    const ObjRef copy = RefList::Entry::Get(target, i);
    EXPECT_EQ(OClass(ObjResolve(copy)), kClassText) << i;
    EXPECT_EQ(StoreIdOf(copy), kDoc);
  }
  EXPECT_EQ(Names(D(doc_ref::kOwnedByChoices)).size(), 5u) << "the source stays";
}

TEST_F(LedgerTest, NameListCompareRefusesAnElementNamingNothing) {
  const ObjRef persons = D(doc_ref::kPersons);
  // The compare method takes pointers to the bytes of an element, not object references, so the
  // reference is packed as it would lie in a list.
  const std::vector<uint8_t> key = test::RefBytes({D(doc_ref::kNobody)});
  const std::vector<uint8_t> none = test::RefBytes({0});
  const uint8_t* k = key.data();
  const uint8_t* n = none.data();
  const MessageOffset compare = SlotOffset(kSlotNameCompare);
  EXPECT_EQ(ObjSend<int32_t>(compare, persons, k, k), 0);
  // A zero reference has no name to compare. Throwing keeps a sort or a search from giving it an
  // arbitrary place.
  EXPECT_THROW(ObjSend<int32_t>(compare, persons, k, n), StoreError);
}

TEST_F(LedgerTest, ANameListEndingMidElementIsRefusedByItsReaders) {
  const ObjRef inactive = D(doc_ref::kInactivePersons);
  Append(inactive, {NewText(u"Zed"), NewText(u"Amy")});  // out of order too
  // Two bytes after the two 4-byte elements leave a length that is no whole number of elements.
  const uint8_t stray[2] = {1, 2};
  ObjInsertBytes(inactive, ObjLength(inactive), stray, 2);
  const uint32_t length = ObjLength(inactive);
  EXPECT_THROW(FindListedName(inactive, u"Amy", nullptr), StoreError);
  EXPECT_THROW(ObjSend<uint8_t*>(SlotOffset(kSlotRefCleared), inactive), StoreError) << "purge";
  // Resorting covers the name lists of the whole document, and here it returns 0 instead of
  // throwing as the two calls above do. Zed still stands before Amy, and the stray bytes remain.
  EXPECT_EQ(ResortNameLists(kDoc), 0u) << "left as it is";
  EXPECT_EQ(ObjLength(inactive), length);
}

TEST_F(LedgerTest, EndOfANameListRegistrationReachesItsBox) {
  test::LiveRecorder box;
  RegisterLive(D(doc_ref::kPersons), box, 3);
  ObjDelete(D(doc_ref::kPersons));
  EXPECT_EQ(box.heard, (std::vector<std::pair<ObjRef, uint32_t>>{{D(doc_ref::kPersons), 3}}));
  // The registrations are kept in a map object in the preferences store, apart from the document.
  // Deleting the list must therefore also take its element out of that map.
  EXPECT_EQ(ObjElementBytes(MakeRef(kPreferencesStore, pref_ref::kLiveObjectMap)), 0u)
      << "the registration is gone";
}

}  // namespace
}  // namespace dl
