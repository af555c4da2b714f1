// Actions at document level on a new document made from the program's template: the labels and
// the Undo menu text, undo and redo restoring every record, relabelling, and the rollback of a
// failed command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/actions.h"
#include "ledger/classes.h"
#include "ledger/household.h"
#include "ledger/methods.h"
#include "ledger/records.h"
#include "resources/template_store.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "tests/ledger/household_fixture.h"
#include "tests/ledger/record_snapshot.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

// Drives undo through the document's main object: RunAction and RunTyping carry out a command as a
// step, UndoAction switches that step between done and undone, and RollBackFailedAction takes back
// what happened since a MarkAction. Most tests compare snapshots of the document's store, so a
// record that undo misses shows up even if no test names it. The engine is shared global state:
// classes, methods and a new household have to be set up before a test, and the engine reset after
// it.
constexpr StoreId kDoc{2};
constexpr ObjRef D(Handle handle) {
  return MakeRef(kDoc, Handle{handle});
}
// Only a store number and a handle, so it can be built before any document exists; it refers to an
// object once SetUp has opened the household.
const ObjRef kMain = D(doc_ref::kMain);

using test::Snapshot;
Snapshot Take(StoreId s) {
  return test::TakeSnapshot(s);
}

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineInit(LedgerClasses());
    InstallLedgerMethods();
    SetCollationLocale("en_US");
    test::OpenNewHousehold(dir_);
  }
  void TearDown() override {
    EngineReset();
    SetCollationLocale("");
  }

  // A change that creates objects, grows lists and writes fields of fixed records.
  static void ChangeHousehold() {
    // Between them these calls make undo both drop new objects and restore old ones: MovedIn
    // belongs to a person created in this step, FocusField to an object the document already had.
    const NewPerson ann = AddPerson(kDoc, u"Ann");
    const Share shares[] = {{ann.person, 1.0}};
    AddCategory(kDoc, u"Food", shares);
    Person::MovedIn::Set(ann.person, PackDate(2026, 3, 1));
    EditContext::FocusField::Set(D(doc_ref::kEditContext), 18);
  }

  // Begins an action that changes nothing beyond its mark.
  static void Begin(UndoLabel label, bool mark) {
    // With mark true the step holds one change, the Modified field. With false it holds none, yet
    // it still gets its label and can be undone.
    RunAction(kMain, label, mark, [] {});
  }

  // A member, so it is destroyed only after TearDown has reset the engine.
  test::TempDir dir_;
};

TEST_F(ActionsTest, ANewDocumentCannotUndo) {
  EXPECT_EQ(ActionLabel(kMain), action::kNone);
  EXPECT_EQ(UndoMenuText(kMain), "Can't undo");
  EXPECT_FALSE(UndoEnabled(kMain));
}

TEST_F(ActionsTest, MenuTextNamesEveryLabelForUndoAndRedo) {
  const struct {
    UndoLabel label;
    const char* name;
  } cases[] = {
      {action::kTyping, "Typing"},
      {action::kCheckTax, "Check Tax"},
      {action::kCustomChargeTo, "Custom Charge To"},
      {action::kDelete, "Delete the selection"},
      {action::kCut, "Cut"},
      {action::kPaste, "Paste"},
      {action::kNewReceipt, "Open a new receipt"},
      {action::kPayUp, "Enter a receipt reconciling a payup"},
      {action::kCompact, "Compact Recipts"},
      {action::kChangeSettings, "Change Settings"},
      {action::kSetup, "Setup"},
      {action::kPageSetup, "Page Setup"},
      {action::kSave, "Save the document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Beginning the next label replaces the step of the previous round, which the second
    // UndoAction below left done.
    Begin(c.label, c.label != action::kSave);
    EXPECT_TRUE(UndoEnabled(kMain));
    EXPECT_EQ(UndoMenuText(kMain), std::string("&Undo ") + c.name + "\tCtrl+Z");
    // There is no separate redo call: the same call undoes a done step and redoes an undone one,
    // which is why both menu texts carry Ctrl+Z.
    UndoAction(kMain);
    EXPECT_TRUE(ActionUndone(kMain));
    EXPECT_EQ(UndoMenuText(kMain), std::string("&Redo ") + c.name + "\tCtrl+Z");
    UndoAction(kMain);
    EXPECT_FALSE(ActionUndone(kMain));
  }
}

TEST_F(ActionsTest, UndoAndRedoRestoreEveryRecordAndTheModifiedMark) {
  const Snapshot before = Take(kDoc);
  RunAction(kMain, action::kChangeSettings, true, [] {
    // Because the mark is set inside the step, undoing the step also takes it back to 0.
    EXPECT_EQ(DocumentMain::Modified::Get(kMain), 1) << "marked before the command runs";
    ChangeHousehold();
  });
  const Snapshot after = Take(kDoc);
  // Without a real difference the comparisons below would pass even if undo did nothing.
  ASSERT_NE(before, after);

  // The second round shows that a redone step can be undone again with the same result.
  for (int round = 0; round < 2; ++round) {
    UndoAction(kMain);
    EXPECT_EQ(Take(kDoc), before);
    EXPECT_EQ(DocumentMain::Modified::Get(kMain), 0);
    UndoAction(kMain);
    EXPECT_EQ(Take(kDoc), after);
    EXPECT_EQ(DocumentMain::Modified::Get(kMain), 1);
  }
  EXPECT_EQ(ActionLabel(kMain), action::kChangeSettings);
}

TEST_F(ActionsTest, SaveLabelDoesNotMarkModified) {
  Begin(action::kSave, false);
  EXPECT_EQ(DocumentMain::Modified::Get(kMain), 0);
  EXPECT_EQ(ActionLabel(kMain), action::kSave);
}

TEST_F(ActionsTest, ANewActionMakesTheUndoneOneFinal) {
  RunAction(kMain, action::kTyping, true, ChangeHousehold);
  UndoAction(kMain);
  const Snapshot undone = Take(kDoc);
  // False asks to join the current Typing step, but that step is undone at this point, so a new
  // one begins and the old one can no longer be redone.
  RunTyping(kMain, false, [] {
    EXPECT_FALSE(ActionUndone(kMain)) << "a keystroke after an undo begins a new step";
    Receipt::Total::Set(D(doc_ref::kNewReceipt), 500.0);
  });
  UndoAction(kMain);
  EXPECT_EQ(Take(kDoc), undone) << "only the second typing is undone; the first stays undone";
}

TEST_F(ActionsTest, RelabelKeepsTheChangesOfTheStep) {
  Begin(action::kTyping, true);
  // Taken after the mark, so it holds Modified = 1, while the undo below goes back past the mark
  // to 0.
  const Snapshot before_change = Take(kDoc);
  // Runs after RunAction has returned; the writes still belong to its step, which stays current
  // until another begins.
  ChangeHousehold();
  RelabelAction(kMain, action::kCustomChargeTo);
  EXPECT_EQ(UndoMenuText(kMain), "&Undo Custom Charge To\tCtrl+Z");
  UndoAction(kMain);
  EXPECT_EQ(DocumentMain::Modified::Get(kMain), 0);
  DocumentMain::Modified::Set(kMain, 1);  // back to the state after BeginAction's mark
  EXPECT_EQ(Take(kDoc), before_change);
  EXPECT_EQ(UndoMenuText(kMain), "&Redo Custom Charge To\tCtrl+Z");
}

TEST_F(ActionsTest, BeginningIsDocumentMainsMethodAndRefusedForAnythingElse) {
  const Snapshot before = Take(kDoc);
  bool ran = false;
  // The receiver is checked before the command runs and before any label or mark is written.
  EXPECT_THROW(RunAction(D(doc_ref::kReceipts), action::kDelete, true, [&] { ran = true; }),
               StoreError);
  EXPECT_FALSE(ran);
  EXPECT_EQ(Take(kDoc), before);
  EXPECT_EQ(ActionLabel(kMain), action::kNone);
  // Sending the slot directly sets the label and the mark as RunAction does, with no command to
  // run.
  ObjSend<void>(SlotOffset(kSlotBeginAction), kMain, action::kDelete, true);
  EXPECT_EQ(UndoMenuText(kMain), "&Undo Delete the selection\tCtrl+Z");
  EXPECT_EQ(DocumentMain::Modified::Get(kMain), 1);
}

TEST(ReferencePairsTest, CompareByTheFirstReferenceThenTheSecond) {
  uint8_t list[hdr::kBytes] = {};
  // ComparePairs reads the element size from the list header; 8 bytes are two 4-byte references.
  Store16(list + hdr::kElement, 8);
  const auto pair = [](uint32_t a, uint32_t b) {
    std::vector<uint8_t> p(8);
    Store32(p.data(), a);
    Store32(p.data() + 4, b);
    return p;
  };
  const auto compare = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return ComparePairs(list, ObjRef{}, pair(a, b).data(), pair(c, d).data());
  };
  EXPECT_LT(compare(1, 9, 2, 0), 0);
  // As a signed number 0x80000000 would be negative and sort before 1.
  EXPECT_GT(compare(0x80000000u, 0, 1, 0), 0) << "unsigned";
  EXPECT_LT(compare(1, 1, 1, 2), 0);
  EXPECT_EQ(compare(3, 4, 3, 4), 0);
  // The lambda holds the list by reference, so it sees the new size; 4 bytes cannot hold a pair.
  Store16(list + hdr::kElement, 4);
  EXPECT_THROW(compare(1, 1, 1, 1), StoreError);
}

TEST_F(ActionsTest, KeystrokesJoinOneTypingStepUntilRestarted) {
  const Snapshot before = Take(kDoc);
  const ObjRef receipt = D(doc_ref::kNewReceipt);
  // True starts a new step, false joins the current one if that is a Typing step still done.
  RunTyping(kMain, true, [&] { Receipt::Total::Set(receipt, 100.0); });
  RunTyping(kMain, false, [&] { Receipt::Total::Set(receipt, 1200.0); });
  const Snapshot typed = Take(kDoc);
  UndoAction(kMain);
  EXPECT_EQ(Take(kDoc), before) << "one undo takes both keystrokes";
  // Redoes both keystrokes, so the restarted one below is undone back to 1200, not to the
  // template's value.
  UndoAction(kMain);
  RunTyping(kMain, true, [&] { Receipt::Total::Set(receipt, 5.0); });
  UndoAction(kMain);
  EXPECT_EQ(Take(kDoc), typed) << "a restarted keystroke is a step of its own";
  Begin(action::kCheckTax, true);
  RunTyping(kMain, false, [&] { Receipt::Total::Set(receipt, 7.0); });
  EXPECT_EQ(ActionLabel(kMain), action::kTyping) << "after another action typing begins anew";
}

TEST_F(ActionsTest, RollbackUndoesTheWholeStepAndLeavesNothingToRedo) {
  const Snapshot before = Take(kDoc);
  const ActionMark mark = MarkAction(kDoc);
  RunAction(kMain, action::kTyping, true, ChangeHousehold);
  // An operation that fails holding a heap block it had not attached yet.
  ObjAllocQuiet(256);
  // Read while the loose block is still held, so the later figure has to fall below it.
  const uint32_t allocated = Eng().heap->allocated();
  EXPECT_TRUE(RollBackFailedAction(mark));
  EXPECT_EQ(Take(kDoc), before);
  EXPECT_LT(Eng().heap->allocated(), allocated) << "the interrupted operation's block is freed";
  // A plain undo would keep the label and offer Redo; a rollback drops the step altogether.
  EXPECT_EQ(ActionLabel(kMain), action::kNone);
  EXPECT_EQ(UndoMenuText(kMain), "Can't undo");
  EXPECT_FALSE(UndoEnabled(kMain));
}

TEST_F(ActionsTest, RollbackNeverRedoesAnUndoneStep) {
  const ActionMark mark = MarkAction(kDoc);
  RunAction(kMain, action::kTyping, true, ChangeHousehold);
  UndoAction(kMain);
  const Snapshot undone = Take(kDoc);
  // The step began after the mark but is already undone, so one more switch would bring its
  // changes back. The rollback leaves the records alone, returns false and withdraws the Redo.
  EXPECT_FALSE(RollBackFailedAction(mark));
  EXPECT_EQ(Take(kDoc), undone);
  EXPECT_FALSE(UndoEnabled(kMain));
}

// A failed dispatch is rolled back only when it began an action or wrote into the current step;
// one that changed nothing leaves the user's last action, done or undone, as it was.
TEST_F(ActionsTest, RollbackTakesOnlyWhatTheFailedDispatchBeganOrWrote) {
  const ObjRef receipt = D(doc_ref::kNewReceipt);
  // What is left afterwards: everything as it was, the state before the Typing step, or the state
  // with the typed amount still in place.
  enum After { kUntouched, kWithoutTheTyping, kWithTheTyping };
  const struct Case {
    const char* name;
    bool undo_first;    // the user's last action, a Typing step, is undone when the failure comes
    // A plain function pointer takes only lambdas without captures, so the cases spell out their
    // references instead of using receipt.
    void (*failing)();  // what the dispatch did before it failed
    After after;
  } cases[] = {
      {"changed nothing", false, [] {}, kUntouched},
      {"changed nothing after an undo", true, [] {}, kUntouched},
      {"read only", false, [] { Receipt::Total::Get(D(doc_ref::kNewReceipt)); }, kUntouched},
      {"a keystroke that joined the Typing step", false,
       [] { RunTyping(kMain, false, [] { Receipt::Total::Set(D(doc_ref::kNewReceipt), 9.0); }); },
       kWithoutTheTyping},
      {"a write into the step without an action", false,
       [] { EditContext::FocusField::Set(D(doc_ref::kEditContext), 6); }, kWithoutTheTyping},
      {"an action of its own", false,
       [] {
         // Beginning this action makes the Typing step final, so the rollback takes the focus
         // change and keeps the amount of 100.
         RunAction(kMain, action::kDelete, true,
                   [] { EditContext::FocusField::Set(D(doc_ref::kEditContext), 6); });
       },
       kWithTheTyping},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A rollback leaves nothing to undo, so every case needs a fresh engine and household.
    EngineReset();
    EngineInit(LedgerClasses());
    InstallLedgerMethods();
    test::TempDir dir;
    test::OpenNewHousehold(dir);
    const Snapshot before = Take(kDoc);
    RunTyping(kMain, true, [&] { Receipt::Total::Set(receipt, 100.0); });
    if (c.undo_first) UndoAction(kMain);
    const Snapshot last = Take(kDoc);

    const ActionMark mark = MarkAction(kDoc);
    c.failing();
    const bool undid = RollBackFailedAction(mark);

    if (c.after != kUntouched) {
      EXPECT_TRUE(undid);
      // The joined keystroke, for example, wrote 9 over 100 in one step, so the rollback goes back
      // past both amounts.
      EXPECT_EQ(Take(kDoc), c.after == kWithoutTheTyping ? before : last);
      EXPECT_EQ(UndoMenuText(kMain), "Can't undo");
    } else {
      EXPECT_FALSE(undid);
      EXPECT_EQ(Take(kDoc), last);
      EXPECT_EQ(UndoMenuText(kMain),
                c.undo_first ? "&Redo Typing\tCtrl+Z" : "&Undo Typing\tCtrl+Z");
    }
  }
}

}  // namespace
}  // namespace dl
