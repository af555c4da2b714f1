// The Document's actions over the template document: Save as an undoable action that clears
// `modified` and whose undo points the file back at the table version before it, Save As of a new
// document that cannot be undone, and commands that fail being rolled back whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/engine_start.h"
#include "document/receipt_fields.h"
#include "document/settings_accept.h"
#include "ledger/actions.h"
#include "ledger/balances.h"
#include "ledger/compact.h"
#include "ledger/household.h"
#include "ledger/payup.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store_files.h"
#include "store/text_ops.h"
#include "tests/ledger/live_recorder.h"
#include "tests/ledger/record_snapshot.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

// Runs documents through their actions and compares up to three things around a step: the records,
// as snapshots; the file on disk, through header bytes that differ from one save to the next; and
// what a watching window hears. Undo is a toggle, so a second call in a row redoes what the first
// one undid. The base fixture opens a new document in a private engine, and HouseholdActionsTest
// adds a household that is already saved. SaveAs leaves no action to undo, so tests that need a
// clean start call it before the action they examine.
constexpr uint32_t kHeaderWords = 0x44, kHeaderWordsEnd = 0x58;

// Reads the file itself rather than the open document, so the result shows what has reached the
// disk.
std::vector<uint8_t> HeaderWords(const std::string& path) {
  const std::vector<uint8_t> bytes = test::ReadBytes(path);
  // Takes the 20 bytes from 0x44 up to, but not including, 0x58. The file must be at least 0x58
  // bytes long, or the range would run past the end of the vector.
  return std::vector<uint8_t>(bytes.begin() + kHeaderWords, bytes.begin() + kHeaderWordsEnd);
}

class DocumentActionsTest : public ::testing::Test {
 protected:
  // The order matters: the document needs a running engine, and Watch needs the document's store
  // to name the receipts list.
  void SetUp() override {
    EngineStartPrivate();
    doc_.New();
    Watch();
  }
  void TearDown() override {
    // An exception from Close is swallowed so that EngineStopPrivate still runs and the next test
    // can start its own engine.
    try {
      doc_.Close();
    } catch (const std::exception&) {
    }
    EngineStopPrivate();
  }

  // Asks the document each time instead of keeping an id, because tests close the document and
  // open it again.
  StoreId store() const { return StoreIdOf(doc_.main()); }
  uint32_t PersonCount() const {
    return ElementCount(MakeRef(store(), doc_ref::kPersons), RefList::kElement);
  }
  void AddAnn() {
    doc_.RunAction(action::kSetup, true, [&] { AddPerson(store(), u"Ann"); });
  }
  // A window showing the document's receipts: each rebuild ends its registration, and it
  // registers again as it reloads.
  void Watch() { RegisterLive(MakeRef(store(), doc_ref::kReceipts), window_); }
  // Returns how many rebuilds the window heard since the last call and resets the count. A rebuild
  // ends the registration, so a second one goes unheard until this has registered the window
  // again: call it after each step whose rebuild is to be counted. With the document closed it
  // does not register.
  int Rebuilds() {
    const int n = static_cast<int>(window_.heard.size());
    window_.heard.clear();
    if (doc_.is_open() && !IsRegisteredLive(MakeRef(store(), doc_ref::kReceipts), window_)) Watch();
    return n;
  }

  // `tmp_` has to be declared before `tmpdir_`, whose initializer reads its path. The temporary
  // files go there, while `dir_` holds the files the tests save by name.
  test::TempDir tmp_, dir_;
  test::ScopedEnvVar tmpdir_{"TMPDIR", tmp_.path().c_str()};
  Document doc_;
  test::LiveRecorder window_;
};

TEST_F(DocumentActionsTest, ANewDocumentCannotUndoAndSaveAsOfItStaysSo) {
  EXPECT_FALSE(doc_.CanUndo());
  EXPECT_EQ(doc_.UndoMenuText(), "Can't undo");
  // With no action to undo, Undo reports false instead of throwing.
  EXPECT_FALSE(doc_.Undo());
  AddAnn();
  EXPECT_TRUE(doc_.modified());
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Setup\tCtrl+Z");
  doc_.SaveAs(dir_.File("a.DL"));
  EXPECT_FALSE(doc_.modified());
  EXPECT_FALSE(doc_.CanUndo()) << "the moved temporary file has no earlier version";
  EXPECT_EQ(doc_.UndoMenuText(), "Can't undo");
  // The flag is checked in the stored record too, since that is what a later open would read.
  EXPECT_EQ(DocumentMain::Modified::Get(doc_.main()), 0);
}

TEST_F(DocumentActionsTest, UndoAndRedoOfSaveRestoreModifiedAndTheCommittedTable) {
  const std::string path = dir_.File("s.DL");
  doc_.SaveAs(path);
  // Taken before Ann is added, so these bytes stand for a file without people. The later save must
  // change them, or the comparisons in the loop would prove nothing.
  const std::vector<uint8_t> first_save = HeaderWords(path);
  AddAnn();
  const test::Snapshot changed = test::TakeSnapshot(store());
  doc_.Save();
  EXPECT_FALSE(doc_.modified());
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Save the document\tCtrl+Z");
  const std::vector<uint8_t> second_save = HeaderWords(path);
  ASSERT_NE(first_save, second_save);

  // Each round is one undo and one redo. The second round shows that a redone save can be undone
  // again with the same result.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(doc_.Undo());
    EXPECT_EQ(Rebuilds(), 1) << "every undo and redo rebuilds the window";
    EXPECT_TRUE(doc_.modified());
    EXPECT_EQ(HeaderWords(path), first_save) << "the file names the earlier table again";
    EXPECT_EQ(test::TakeSnapshot(store()), changed) << "the save changed only `modified`";
    EXPECT_EQ(doc_.UndoMenuText(), "&Redo Save the document\tCtrl+Z");
    // The same call now redoes the save, as the menu text just checked says.
    ASSERT_TRUE(doc_.Undo());
    EXPECT_EQ(Rebuilds(), 1);
    EXPECT_FALSE(doc_.modified());
    EXPECT_EQ(HeaderWords(path), second_save);
  }

  // Undone, the file on disk holds the household of the first save: nobody.
  doc_.Undo();
  doc_.Close();
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  EXPECT_EQ(PersonCount(), 0u);
  EXPECT_FALSE(doc_.modified());
  EXPECT_FALSE(doc_.CanUndo()) << "an opened document has no action";
}

TEST_F(DocumentActionsTest, RedoneSaveIsWhatTheFileHolds) {
  const std::string path = dir_.File("r.DL");
  doc_.SaveAs(path);
  AddAnn();
  doc_.Save();
  // The first call undoes the save and the second redoes it, so the file names the table with Ann
  // in it again and the reopened document has one person.
  doc_.Undo();
  doc_.Undo();
  doc_.Close();
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  EXPECT_EQ(PersonCount(), 1u);
}

TEST_F(DocumentActionsTest, AFailedCommandIsRolledBackWhole) {
  AddAnn();
  const test::Snapshot before = test::TakeSnapshot(store());
  doc_.SaveAs(dir_.File("f.DL"));
  const test::Snapshot saved = test::TakeSnapshot(store());
  // Shows that SaveAs rebuilds nothing, and leaves the count at zero so that the single rebuild
  // expected below comes from the rollback.
  EXPECT_EQ(Rebuilds(), 0);
  EXPECT_THROW(doc_.RunAction(action::kTyping, true,
                              [&] {
                                // Bob is added before the throw so that there is a change to roll
                                // back; the next test covers a failure without one.
                                AddPerson(store(), u"Bob");
                                throw std::runtime_error("the command failed");
                              }),
               std::runtime_error);
  EXPECT_EQ(test::TakeSnapshot(store()), saved);
  EXPECT_FALSE(doc_.modified());
  EXPECT_EQ(Rebuilds(), 1);
  EXPECT_FALSE(doc_.CanUndo());
  EXPECT_EQ(doc_.UndoMenuText(), "Can't undo");
  // SaveAs did change the snapshot, so a snapshot can tell these states apart and the equality
  // checked above means something.
  EXPECT_NE(before, saved);
}

TEST_F(DocumentActionsTest, AFailureThatChangedNothingLeavesTheLastActionAndItsRedo) {
  AddAnn();
  doc_.Undo();
  // Counts the rebuild made by the undo and registers the window again. Without that, the zero
  // expected after the failed dispatch would hold even if a rebuild had happened.
  EXPECT_EQ(Rebuilds(), 1);
  const test::Snapshot undone = test::TakeSnapshot(store());
  EXPECT_THROW(doc_.Dispatch([] { throw std::runtime_error("a paint failed"); }),
               std::runtime_error);
  EXPECT_EQ(test::TakeSnapshot(store()), undone);
  EXPECT_EQ(doc_.UndoMenuText(), "&Redo Setup\tCtrl+Z");
  EXPECT_EQ(Rebuilds(), 0) << "nothing was rolled back, so nothing is rebuilt";
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(PersonCount(), 1u) << "the redo is still there";

  // A command inside a dispatch belongs to it: one rollback, of the whole dispatch.
  EXPECT_THROW(doc_.Dispatch([&] {
    // This action completes, yet the later throw takes it back as well because the enclosing
    // dispatch has not ended. Ann stays, but her Setup action can no longer be undone: the action
    // begun here took its place.
    doc_.RunAction(action::kDelete, true, [&] { AddPerson(store(), u"Bob"); });
    throw std::runtime_error("the refresh after it failed");
  }),
               std::runtime_error);
  EXPECT_EQ(PersonCount(), 1u);
  EXPECT_EQ(doc_.UndoMenuText(), "Can't undo");
}

// "Ärla" sorts after "Bob" in Swedish and before him in English: a document saved under one
// collation and opened under the other has its lists sorted again, as no action of the user's.
TEST_F(DocumentActionsTest, OpeningUnderAnotherCollationSortsTheNameListsAgain) {
  // The locale is set before the names are added, so the lists are built and saved in the Swedish
  // order: Bob at 0, Ärla at 1.
  SetCollationLocale("sv_SE");
  ObjRef arla = ObjRef{};
  doc_.RunAction(action::kSetup, true, [&] {
    arla = AddPerson(store(), u"Ärla").person;
    AddPerson(store(), u"Bob");
  });
  const std::string path = dir_.File("sv.DL");
  doc_.SaveAs(path);
  // `persons` and `arla` are taken before the close and used again after the reopen, so the test
  // relies on both still naming the same records then.
  const ObjRef persons = MakeRef(store(), doc_ref::kPersons);
  ASSERT_EQ(RefList::Entry::Get(persons, 1), arla);
  doc_.Close();

  SetCollationLocale("en_US");
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  EXPECT_EQ(RefList::Entry::Get(persons, 0), arla);
  EXPECT_EQ(FindPersonChoice(arla, true), OwnChargeChoice(arla));
  // Two null references would compare equal in the check above, so the choice must also be shown
  // to exist. A lookup by the new order in a list still sorted the old way could miss it.
  EXPECT_TRUE(FindPersonChoice(arla, true));
  EXPECT_FALSE(doc_.modified());
  EXPECT_EQ(DocumentMain::Modified::Get(doc_.main()), 0);
  EXPECT_FALSE(doc_.CanUndo());
  SetCollationLocale("");
}

TEST_F(DocumentActionsTest, KeystrokesInAFieldAreOneTypingStepAndTheTaxClickIsItsOwn) {
  ObjRef r = ObjRef{};
  doc_.RunAction(action::kNewReceipt, true, [&] { r = AddReceipt(store()).receipt; });
  const FieldEdit edit{r, 0};
  // The first keystroke passes true and begins the Typing action; the second passes false and
  // joins it. That is why one undo takes the total from 12.00 back to 0 and not to 1.00.
  EXPECT_EQ(TypeIntoField(doc_, true, edit, form_field::kTotal, "1").code, EntryError::kNone);
  EXPECT_EQ(TypeIntoField(doc_, false, edit, form_field::kTotal, "12").code, EntryError::kNone);
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Typing\tCtrl+Z");
  doc_.Undo();
  EXPECT_EQ(Receipt::Total::Get(r), 0.0) << "both keystrokes are undone together";
  doc_.Undo();
  // The second Undo redoes both keystrokes: the text "12" is stored as 1200 cents.
  EXPECT_EQ(Receipt::Total::Get(r), 1200.0);
  ClickTax(doc_, edit, true);
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Check Tax\tCtrl+Z");
  EXPECT_TRUE(ReceiptItem::Flags::Get(r, 0) & ReceiptItem::kTaxed);
}

// A remembered Paid To name that no receipt uses at a rewrite (its receipt now pays another)
// carries the rewrite mark; typed into a receipt again it is in use, and the next rewrite keeps
// it for that receipt.
TEST_F(DocumentActionsTest, ARememberedPaidToNameTypedAgainSurvivesTheNextRewrite) {
  const std::string path = dir_.File("names.DL");
  // Saves and closes the document, rewrites the file through the store layer alone, then opens the
  // result. References to names taken before this are not reused afterwards; the names are looked
  // up again.
  const auto rewrite_and_reopen = [&] {
    doc_.Save();
    doc_.Close();
    const ObjRef root = StoreOpenToRewrite(OpenFile(path, OpenMode::kReadWrite));
    ASSERT_TRUE(root);
    StoreClose(root, kCloseRewrite | kCloseStoreFile | kCloseTemplateFile, nullptr);
    ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  };
  // Typed into the receipt's Paid To, then recorded as the form does on leaving the receipt.
  const auto pay_to = [&](ObjRef r, const char* name) {
    // `new_name` lives through the keystroke because the edit holds its address.
    ObjRef new_name = ObjRef{};
    const FieldEdit edit{r, 0, &new_name};
    EXPECT_EQ(TypeIntoField(doc_, true, edit, form_field::kPaidTo, name).code, EntryError::kNone);
    doc_.RunAction(action::kTyping, true, [&] { RememberPaidTo(store(), r); });
  };
  const auto new_receipt = [&] {
    ObjRef r = ObjRef{};
    doc_.RunAction(action::kNewReceipt, true, [&] { r = AddReceipt(store()).receipt; });
    return r;
  };
  // Looks the name up by its text on each call, so it also finds it after a rewrite. A negative
  // index means it is not in the list.
  const auto corner_shop = [&] {
    ObjRef name = ObjRef{};
    EXPECT_GE(FindListedName(MakeRef(store(), doc_ref::kPaidToNames), u"Corner Shop", &name), 0);
    return name;
  };
  const auto marked = [](ObjRef name) { return (EState(EntryOf(name)) & kStateRewriteMark) != 0; };

  AddAnn();
  const ObjRef first = new_receipt();
  pay_to(first, "Corner Shop");
  // Paying Bakery leaves Corner Shop in the remembered names with no receipt using it, which is
  // the state that the first rewrite marks.
  pay_to(first, "Bakery");
  doc_.SaveAs(path);
  rewrite_and_reopen();
  ASSERT_TRUE(marked(corner_shop())) << "only the list refers to the name";

  const ObjRef second = new_receipt();
  pay_to(second, "Corner Shop");
  EXPECT_EQ(Receipt::PaidTo::Get(second), corner_shop()) << "the remembered name itself";
  // The mark must be gone before the second rewrite: the name is now used by a receipt, and a mark
  // left over from the first rewrite would no longer be true.
  EXPECT_FALSE(marked(corner_shop()));
  rewrite_and_reopen();
  const ObjRef receipts = MakeRef(store(), doc_ref::kReceipts);
  // Entry 0 is the receipt that pays Bakery and entry 1 is the one typed after the first rewrite.
  ASSERT_EQ(ElementCount(receipts, ReceiptList::kElement), 2u);
  EXPECT_EQ(ReadText(Receipt::PaidTo::Get(ReceiptList::Entry::Get(receipts, 1))), u"Corner Shop");
  EXPECT_EQ(ReadText(corner_shop()), u"Corner Shop");
}

TEST_F(DocumentActionsTest, SettingsAcceptIsOneChangeSettingsActionEvenWithoutAChange) {
  SettingsEdit edit;
  edit.charge_to = u"Split Equally";
  edit.tax_rate = "0%";
  // The edit lists no people yet, so nobody is checked and it is refused before any action begins.
  EXPECT_EQ(AcceptSettings(doc_, edit, false).refusal.message, kStringNobodyChecked);
  EXPECT_FALSE(doc_.CanUndo()) << "a refusal begins nothing";

  AddAnn();
  doc_.SaveAs(dir_.File("set.DL"));
  const test::Snapshot before = test::TakeSnapshot(store());
  // Ann is listed under the name she already has and checked, so the edit is accepted without
  // changing her name.
  edit.people = {
      {RefList::Entry::Get(MakeRef(store(), doc_ref::kPersons), 0), u"Ann", "", "", true}};
  edit.paid_by = u"Ann";
  const SettingsAccepted done = AcceptSettings(doc_, edit, false);
  EXPECT_FALSE(done.refusal.refused());
  EXPECT_TRUE(doc_.modified());
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Change Settings\tCtrl+Z");
  EXPECT_EQ(ElementCount(MakeRef(store(), doc_ref::kReceipts), ReceiptList::kElement), 1u)
      << "a document without receipts gets its first";
  doc_.Undo();
  // The one undo also takes away the receipt that accepting the settings added, and restores the
  // unmodified state left by SaveAs.
  EXPECT_EQ(test::TakeSnapshot(store()), before);
}

TEST_F(DocumentActionsTest, SavingAReadOnlyDocumentIsRefusedAndTheChangesStay) {
  const std::string path = dir_.File("ro.DL");
  doc_.SaveAs(path);
  doc_.Close();
  // This handle stands in for another program. It has to stay open until the end of the test,
  // because holding the file is what makes the document open as read-only and Save fail.
  const std::unique_ptr<File> reader = OpenFile(path, OpenMode::kReadOnly);
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  ASSERT_TRUE(doc_.read_only());
  AddAnn();
  // A read-only document can still be changed in memory. Records, header and menu text are
  // captured here, after the change, so that the checks below show the refused save altered none
  // of them.
  const test::Snapshot changed = test::TakeSnapshot(store());
  const std::vector<uint8_t> header = HeaderWords(path);
  const std::string undo = doc_.UndoMenuText();
  try {
    doc_.Save();
    // Reached when Save returns normally, which would otherwise let the test pass without checking
    // the error.
    ADD_FAILURE() << "a read-only document is never written";
  } catch (const FileError& e) {
    EXPECT_EQ(e.cause(), FileCause::kSharingViolation) << "another program holds it";
    EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos);
  }
  EXPECT_TRUE(doc_.modified());
  EXPECT_EQ(test::TakeSnapshot(store()), changed);
  EXPECT_EQ(HeaderWords(path), header);
  EXPECT_EQ(doc_.UndoMenuText(), undo) << "no action was begun: the change stays undoable";
}

// A saved household of two with three receipts that leave Bob owing Ann, the last one the entry
// row; the document is saved, so each test starts from a committed state with no action.
class HouseholdActionsTest : public DocumentActionsTest {
 protected:
  // The base fixture has to run first, since it starts the engine and creates the document filled
  // here.
  void SetUp() override {
    DocumentActionsTest::SetUp();
    path_ = dir_.File("h.DL");
    doc_.RunAction(action::kSetup, true, [&] {
      const ObjRef ann = AddPerson(store(), u"Ann").person;
      AddPerson(store(), u"Bob");
      for (const double total : {3000.0, 1000.0}) {
        const ObjRef r = AddReceipt(store()).receipt;
        Receipt::Date::Set(r, PackDate(2026, 3, 5));
        Receipt::PaidBy::Set(r, ann);
        Receipt::Total::Set(r, total);
        // Item 0 carries the whole total, so the receipt's items add up to what Ann paid: 3000
        // cents on the first receipt and 1000 on the second.
        ReceiptItem::Amount::Set(r, 0, total);
      }
      AddReceipt(store());
      bool nobody = false;
      // The fields above are set directly on the records, so the balances are worked out once
      // here, after the last receipt is in place and before the save.
      RecomputeAll(Ref(doc_ref::kReceipts), Ref(doc_ref::kBalances), &nobody);
    });
    doc_.SaveAs(path_);
  }

  ObjRef Ref(Handle handle) const { return MakeRef(store(), Handle{handle}); }
  uint32_t ReceiptCount() const {
    return ElementCount(Ref(doc_ref::kReceipts), ReceiptList::kElement);
  }
  // Runs `command` as the action `label`, then checks that undo and redo, twice over, toggle
  // every record of the document and `modified` between the states before and after it, and
  // that a Save after it is undone and redone with the file's committed table.
  void CheckUndoAndRedo(UndoLabel label, const std::function<void()>& command) {
    const test::Snapshot before = test::TakeSnapshot(store());
    doc_.RunAction(label, true, command);
    const test::Snapshot after = test::TakeSnapshot(store());
    // A command that changed nothing would make the undo and redo comparisons below pass without
    // proving anything, so the helper stops here.
    ASSERT_NE(before, after);
    EXPECT_TRUE(doc_.modified());
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(doc_.Undo());
      EXPECT_EQ(test::TakeSnapshot(store()), before);
      EXPECT_FALSE(doc_.modified());
      ASSERT_TRUE(doc_.Undo());
      EXPECT_EQ(test::TakeSnapshot(store()), after);
      EXPECT_TRUE(doc_.modified());
    }

    // Read before the save, so it still describes the table written by SetUp; undoing the save
    // must bring back exactly these bytes.
    const std::vector<uint8_t> committed = HeaderWords(path_);
    doc_.Save();
    const std::vector<uint8_t> saved = HeaderWords(path_);
    // Needed besides `after` because the save clears `modified` in the records. Undoing the save
    // leads to `after`, and redoing it leads to this.
    const test::Snapshot after_save = test::TakeSnapshot(store());
    ASSERT_TRUE(doc_.Undo());
    EXPECT_EQ(HeaderWords(path_), committed);
    EXPECT_EQ(test::TakeSnapshot(store()), after) << "undoing the save only marks it modified";
    EXPECT_TRUE(doc_.modified());
    // Redoing the save leaves the helper with the command applied and the save as the last action,
    // and the callers' later checks count on that.
    ASSERT_TRUE(doc_.Undo());
    EXPECT_EQ(HeaderWords(path_), saved);
    EXPECT_EQ(test::TakeSnapshot(store()), after_save);
    EXPECT_FALSE(doc_.modified());
  }

  std::string path_;
};

TEST_F(HouseholdActionsTest, PayUpIsUndoneAndRedoneWhole) {
  const ObjRef sheet = BalancePair::Display::Get(Ref(doc_ref::kBalances));
  // Exactly one debt, Bob's to Ann, so paying up must add one receipt and leave the sheet without
  // lines.
  ASSERT_EQ(PayUpLines(sheet).size(), 1u);
  const uint32_t receipts = ReceiptCount();
  CheckUndoAndRedo(action::kPayUp, [&] { PayUp(store()); });
  EXPECT_EQ(ReceiptCount(), receipts + 1);
  EXPECT_TRUE(PayUpLines(sheet).empty());
  // The helper's save is the last action by now, so the menu names it and not Pay Up.
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Save the document\tCtrl+Z");
}

TEST_F(HouseholdActionsTest, CompactIsUndoneAndRedoneWithItsSelection) {
  const ObjRef context = Ref(doc_ref::kEditContext);
  // Selects the first two receipts by setting their bits directly, outside any action. This comes
  // before the helper's first snapshot, so an undo of the compacting has to bring the selection
  // back along with the receipts.
  for (uint32_t row : {0u, 1u}) {
    const uint32_t at = record::ElementAt(context, 1, row);
    // The bit is added with OR, so the other bits of the selection byte keep their values.
    ObjResolveForWrite(context)[at] |= SelectionBytes::kSelected;
  }
  CheckUndoAndRedo(action::kCompact, [&] { CompactReceipts(store()); });
  EXPECT_LT(ReceiptCount(), 3u);
}

TEST_F(HouseholdActionsTest, ReopenedAfterAnUndoneSaveTheFileHoldsTheStateBeforeIt) {
  const test::Snapshot before = test::TakeSnapshot(store());
  doc_.RunAction(action::kPayUp, true, [&] { PayUp(store()); });
  doc_.Save();
  // Undoes the save but not the Pay Up: in memory the extra receipt remains, while the file names
  // the table from SetUp again. Closing drops the memory state, so the reopened document has 3
  // receipts, not 4.
  doc_.Undo();
  doc_.Close();
  ASSERT_EQ(doc_.Open(path_), Document::OpenResult::kOpened);
  EXPECT_EQ(ReceiptCount(), 3u);
  EXPECT_EQ(test::TakeSnapshot(store()), before);
}

}  // namespace
}  // namespace dl
