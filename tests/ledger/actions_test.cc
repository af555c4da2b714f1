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
#include "store/store.h"
#include "store/text_ops.h"
#include "tests/ledger/household_fixture.h"
#include "tests/ledger/record_snapshot.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

constexpr uint32_t kDoc = 2;
constexpr ObjRef D(uint32_t handle) {
  return MakeRef(kDoc, handle);
}
const ObjRef kMain = D(doc_ref::kMain);

using test::Snapshot;
Snapshot Take(uint32_t s) {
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
    ForgetActionStore(kDoc);
    EngineReset();
    SetCollationLocale("");
  }

  // A change that creates objects, grows lists and writes fields of fixed records.
  static void ChangeHousehold() {
    const NewPerson ann = AddPerson(kDoc, u"Ann");
    const Share shares[] = {{ann.person, 1.0}};
    AddCategory(kDoc, u"Food", shares);
    Person::MovedIn::Set(ann.person, PackDate(2026, 3, 1));
    EditContext::FocusField::Set(D(doc_ref::kEditContext), 18);
  }

  test::TempDir dir_;
};

TEST_F(ActionsTest, ANewDocumentCannotUndo) {
  EXPECT_EQ(ActionLabel(kMain), action::kNone);
  EXPECT_EQ(UndoMenuText(kMain), "Can't undo");
  EXPECT_FALSE(UndoEnabled(kMain));
}

TEST_F(ActionsTest, MenuTextNamesEveryLabelForUndoAndRedo) {
  const struct {
    uint32_t label;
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
    BeginAction(kMain, c.label, c.label != action::kSave);
    EXPECT_TRUE(UndoEnabled(kMain));
    EXPECT_EQ(UndoMenuText(kMain), std::string("&Undo ") + c.name + "\tCtrl+Z");
    UndoAction(kMain);
    EXPECT_TRUE(ActionUndone(kMain));
    EXPECT_EQ(UndoMenuText(kMain), std::string("&Redo ") + c.name + "\tCtrl+Z");
    UndoAction(kMain);
    EXPECT_FALSE(ActionUndone(kMain));
  }
}

TEST_F(ActionsTest, UndoAndRedoRestoreEveryRecordAndTheModifiedMark) {
  const Snapshot before = Take(kDoc);
  BeginAction(kMain, action::kChangeSettings, true);
  EXPECT_EQ(ActionStore(), kDoc);
  EXPECT_EQ(DocumentMain::Modified::Get(kMain), 1);
  ChangeHousehold();
  const Snapshot after = Take(kDoc);
  ASSERT_NE(before, after);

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
  BeginAction(kMain, action::kSave, false);
  EXPECT_EQ(DocumentMain::Modified::Get(kMain), 0);
  EXPECT_EQ(ActionLabel(kMain), action::kSave);
}

TEST_F(ActionsTest, ANewActionMakesTheUndoneOneFinal) {
  BeginAction(kMain, action::kTyping, true);
  ChangeHousehold();
  UndoAction(kMain);
  const Snapshot undone = Take(kDoc);
  BeginAction(kMain, action::kTyping, true);
  EXPECT_FALSE(ActionUndone(kMain)) << "the redo toggle is cleared";
  Receipt::Total::Set(D(doc_ref::kNewReceipt), 500.0);
  UndoAction(kMain);
  EXPECT_EQ(Take(kDoc), undone) << "only the second typing is undone; the first stays undone";
}

TEST_F(ActionsTest, RelabelKeepsTheChangesOfTheStep) {
  BeginAction(kMain, action::kTyping, true);
  const Snapshot before_change = Take(kDoc);
  ChangeHousehold();
  RelabelAction(kMain, action::kCustomChargeTo);
  EXPECT_EQ(UndoMenuText(kMain), "&Undo Custom Charge To\tCtrl+Z");
  UndoAction(kMain);
  EXPECT_EQ(DocumentMain::Modified::Get(kMain), 0);
  DocumentMain::Modified::Set(kMain, 1);  // back to the state after BeginAction's mark
  EXPECT_EQ(Take(kDoc), before_change);
  EXPECT_EQ(UndoMenuText(kMain), "&Redo Custom Charge To\tCtrl+Z");
}

TEST_F(ActionsTest, RollbackUndoesTheWholeStepAndLeavesNothingToRedo) {
  const Snapshot before = Take(kDoc);
  BeginAction(kMain, action::kTyping, true);
  ChangeHousehold();  // the typing that preceded the failure within the step
  // An operation that fails holding a heap block it had not attached yet.
  ObjAllocQuiet(256);
  const uint32_t allocated = Eng().heap->allocated();
  EXPECT_TRUE(RollBackFailedAction());
  EXPECT_EQ(Take(kDoc), before);
  EXPECT_LT(Eng().heap->allocated(), allocated) << "the interrupted operation's block is freed";
  EXPECT_EQ(ActionLabel(kMain), action::kNone);
  EXPECT_EQ(UndoMenuText(kMain), "Can't undo");
  EXPECT_FALSE(UndoEnabled(kMain));
}

TEST_F(ActionsTest, RollbackNeverRedoesAnUndoneStep) {
  BeginAction(kMain, action::kTyping, true);
  ChangeHousehold();
  UndoAction(kMain);
  const Snapshot undone = Take(kDoc);
  EXPECT_FALSE(RollBackFailedAction());
  EXPECT_EQ(Take(kDoc), undone);
  EXPECT_FALSE(UndoEnabled(kMain));
}

TEST_F(ActionsTest, RollbackWithoutAnActionOnlyReleasesTheHeap) {
  ForgetActionStore(kDoc);
  EXPECT_EQ(ActionStore(), 0u);
  const Snapshot before = Take(kDoc);
  EXPECT_FALSE(RollBackFailedAction());
  EXPECT_EQ(Take(kDoc), before);
}

}  // namespace
}  // namespace dl
