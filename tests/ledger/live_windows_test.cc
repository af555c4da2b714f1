// Live windows over a new household: who hears the end of a registration (delete, undo and redo,
// a store closing, a wholesale rebuild), and what stays registered.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ledger/actions.h"
#include "ledger/live_windows.h"
#include "ledger/methods.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/send.h"
#include "store/text_ops.h"
#include "tests/ledger/household_fixture.h"
#include "tests/ledger/live_recorder.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using Heard = std::vector<std::pair<ObjRef, uint32_t>>;

// The map from objects to their registered windows. An element is 8 bytes, so the byte counts
// below tell how many objects still have a window.
const ObjRef kMap = MakeRef(kPreferencesStore, pref_ref::kLiveObjectMap);

class LiveWindowsTest : public test::HouseholdTest {
 protected:
  const ObjRef kMain = D(doc_ref::kMain);
};

TEST_F(LiveWindowsTest, EveryWindowOfAnObjectHearsItsEndOnceWithItsContext) {
  test::LiveRecorder summary, form;
  const ObjRef receipts = D(doc_ref::kReceipts);
  RegisterLive(receipts, summary, 1);
  RegisterLive(receipts, summary, 1);  // again: no second registration
  RegisterLive(receipts, form, 2);
  RegisterLive(D(doc_ref::kEditContext), summary, 3);
  // Three registrations on two objects give two elements of 8 bytes each. The repeated call with
  // the same window and context adds nothing.
  EXPECT_EQ(ObjElementBytes(kMap), 16u) << "one map element per object";

  RunAction(kMain, action::kNewReceipt, true, [&] {
    ReceiptList::SortKey::Set(receipts, 2);  // ordinary writes tell nobody
  });
  EXPECT_TRUE(summary.heard.empty());
  // The action wrote to the receipt list, so undoing it swaps that object and ends both of its
  // registrations. The edit context wasn't touched and keeps its element, which is why 8 bytes
  // remain.
  UndoAction(kMain);  // exchanges the receipt list
  EXPECT_EQ(summary.heard, (Heard{{receipts, 1}}));
  EXPECT_EQ(form.heard, (Heard{{receipts, 2}}));
  EXPECT_FALSE(IsRegisteredLive(receipts, summary, 1));
  EXPECT_TRUE(IsRegisteredLive(D(doc_ref::kEditContext), summary, 3))
      << "what the undo did not exchange stays registered";
  EXPECT_EQ(ObjElementBytes(kMap), 8u);
}

// A window registers again while it hears the end: the new registration stays, and the next end
// reaches it again.
struct Reregistering : test::LiveRecorder {
  // Registering from inside the callback happens while the old registration is being ended.
  // Removing the old one must not take the new one with it.
  void LiveObjectChanged(ObjRef object, uint32_t context) override {
    LiveRecorder::LiveObjectChanged(object, context);
    RegisterLive(object, *this, context);
  }
};

TEST_F(LiveWindowsTest, AWindowThatRegistersAgainAsItReloadsKeepsHearing) {
  Reregistering box;
  const ObjRef persons = D(doc_ref::kPersons);
  RegisterLive(persons, box, 5);
  // Resolving the object for writing is enough to put it into the undo step, without changing a
  // byte.
  RunAction(kMain, action::kSetup, true, [&] { ObjResolveForWrite(persons); });
  UndoAction(kMain);
  // The second undo reverses the first and so acts as a redo. It exchanges the list once more, and
  // the window hears it because it registered again in between.
  UndoAction(kMain);
  EXPECT_EQ(box.heard, (Heard{{persons, 5}, {persons, 5}}));
  EXPECT_TRUE(IsRegisteredLive(persons, box, 5));
  EXPECT_EQ(ObjElementBytes(kMap), 8u);
}

TEST_F(LiveWindowsTest, ARebuildEndsEveryRegistrationOfTheStoreOnly) {
  test::LiveRecorder window;
  RegisterLive(D(doc_ref::kMain), window, 1);
  RegisterLive(D(doc_ref::kPersons), window, 2);  // no live bit: only a rebuild reaches it
  RegisterLive(MakeRef(kPreferencesStore, pref_ref::kPreferences), window, 3);
  // The household is named by its store id, so both of its objects are reported with their
  // contexts. The registration on an object of the preferences store stays.
  WithdrawStoreLive(kDoc);
  EXPECT_EQ(window.heard, (Heard{{D(doc_ref::kMain), 1}, {D(doc_ref::kPersons), 2}}));
  EXPECT_TRUE(IsRegisteredLive(MakeRef(kPreferencesStore, pref_ref::kPreferences), window, 3));
  EXPECT_EQ(ObjElementBytes(kMap), 8u);
}

TEST_F(LiveWindowsTest, AClosedWindowIsWithdrawnAndHearsNothing) {
  auto gone = std::make_unique<test::LiveRecorder>();
  test::LiveRecorder stays;
  RegisterLive(D(doc_ref::kReceipts), *gone);
  RegisterLive(D(doc_ref::kReceipts), stays);
  RegisterLive(D(doc_ref::kPersons), *gone);
  // Destroying the window withdraws it from both objects. The receipt list keeps its element for
  // the other window, and the delete below must not call the destroyed one.
  gone.reset();
  EXPECT_EQ(ObjElementBytes(kMap), 8u) << "the persons' element went with its only window";
  ObjDelete(D(doc_ref::kReceipts));
  EXPECT_EQ(stays.heard, (Heard{{D(doc_ref::kReceipts), 0}}));
  EXPECT_EQ(ObjElementBytes(kMap), 0u);
}

TEST_F(LiveWindowsTest, RegisteringSomethingThatIsNotAnObjectIsRefused) {
  test::LiveRecorder window;
  // The first reference has a handle that names no object, the second a store id other than that
  // of the document. Both are refused before the map is changed.
  EXPECT_THROW(RegisterLive(MakeRef(kDoc, Handle{0xFFFF0}), window), StoreError);
  EXPECT_THROW(RegisterLive(MakeRef(StoreId{6}, doc_ref::kReceipts), window), StoreError);
  EXPECT_EQ(ObjElementBytes(kMap), 0u);
}

}  // namespace
}  // namespace dl
