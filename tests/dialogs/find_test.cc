// The Find window over the receipts: its text enabling Find Next, a search that comes round to
// an earlier receipt and selects the match in its field, the not-found indicator, and a window
// that is deleted on close and reopens with the text and place it had.
#include <QCheckBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>

#include "app/summary_view.h"
#include "ledger/list_state.h"
#include "ledger/receipt_find.h"
#include "store/handles.h"
#include "tests/dialogs/owners_fixture.h"

namespace dl {
namespace {

using test::ActivateMainWindow;
using test::OwnersTest;
using test::WaitFor;

ObjRef Settings() {
  return MakeRef(kPreferencesStore, pref_ref::kFindSettings);
}

// Find from the main window, made active first as a click on it would.
FindDialog& OpenFind(MainWindow& w) {
  ActivateMainWindow(w);
  EXPECT_TRUE(w.Execute(cmd::kFind));
  FindDialog* find = w.findDialog();
  EXPECT_NE(find, nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(find));
  return *find;
}

TEST_F(OwnersTest, FindComesRoundToAnEarlierReceiptAndSelectsTheMatchInItsField) {
  MainWindow& w = StartHousehold();
  FindDialog& find = OpenFind(w);
  auto* find_next = find.findChild<QPushButton*>("1");
  EXPECT_FALSE(find_next->isEnabled()) << "nothing to find yet";
  TypeFindText(find, "Toast");
  EXPECT_TRUE(find_next->isEnabled());
  EXPECT_EQ(ReadText(Settings()), u"Toast");

  // From the entry row the search comes round to the second item of receipt 1.
  PressFindNext(find);
  const ObjRef context = D(doc_ref::kEditContext);
  EXPECT_EQ(w.summary()->firstSelectedRow(), 1);
  EXPECT_EQ(SelectedRows(EditContext::ItemSelection::Get(context), 2), (std::vector<uint32_t>{1}));
  EXPECT_EQ(EditContext::FocusField::Get(context), find_field::kDescription);
  EXPECT_EQ(EditContext::SelStart::Get(context), 0u);
  EXPECT_EQ(EditContext::SelEnd::Get(context), 5u);
  EXPECT_FALSE(find.notFoundShown());
  Screenshot(&w, "find_match_in_form");

  TypeFindText(find, "Elephant");
  PressFindNext(find);
  EXPECT_TRUE(find.notFoundShown());
  EXPECT_EQ(w.summary()->firstSelectedRow(), 1) << "nothing moved";
  Screenshot(&find, "find");
  TypeFindText(find, "shop");
  PressFindNext(find);
  EXPECT_FALSE(find.notFoundShown()) << "the next search hides the indicator first";
  EXPECT_EQ(w.summary()->firstSelectedRow(), 0);

  // Up, with Match case: "Hall" of receipt 2 lies before receipt 0 going backward.
  QTest::mouseClick(find.findChild<QRadioButton*>("1056"), Qt::LeftButton);
  QTest::mouseClick(find.findChild<QCheckBox*>("1041"), Qt::LeftButton);
  TypeFindText(find, "hall");
  PressFindNext(find);
  EXPECT_TRUE(find.notFoundShown());
  TypeFindText(find, "Hall");
  PressFindNext(find);
  EXPECT_EQ(w.summary()->firstSelectedRow(), 2);
  EXPECT_EQ(EditContext::FocusField::Get(context), find_field::kPaidTo);

  // Deleting the text disables Find Next at once.
  TypeFindText(find, "");
  EXPECT_FALSE(find_next->isEnabled());
}

TEST_F(OwnersTest, TheFindWindowIsDeletedOnCloseAndReopensWithItsTextAndPlace) {
  MainWindow& w = StartHousehold();
  FindDialog* find = &OpenFind(w);
  TypeFindText(*find, "Sofa");
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint place = screen.topLeft() + QPoint(40, 30);
  find->move(place);
  QApplication::processEvents();
  EXPECT_EQ(QPoint(FindSettings::Left::Get(Settings()), FindSettings::Top::Get(Settings())), place);
  QTest::keyClick(find, Qt::Key_Escape);
  EXPECT_TRUE(WaitFor([&] { return w.findDialog() == nullptr; }));
  ActivateMainWindow(w);
  EXPECT_TRUE(w.Execute(cmd::kFindNext)) << "without a Find window it does nothing";

  find = &OpenFind(w);
  EXPECT_EQ(find->findChild<QLineEdit*>("1152")->text(), "Sofa");
  EXPECT_EQ(find->frameGeometry().topLeft(), place);
  // Left partly off the screen, it opens centred across the main window, 7 pixels below its top.
  find->move(screen.right() - 20, screen.top() + 10);
  find->close();
  EXPECT_TRUE(WaitFor([&] { return w.findDialog() == nullptr; }));
  find = &OpenFind(w);
  const QRect main = w.frameGeometry();
  EXPECT_EQ(find->frameGeometry().topLeft(),
            QPoint(main.x() + (main.width() - find->frameGeometry().width()) / 2, main.y() + 7));
}

TEST(FindPlacement, StoredPlaceOnlyWhenTheWindowFitsTheScreenAtIt) {
  const QList<ScreenGeometry> screens = {{QRect(0, 0, 1000, 800), QRect(0, 30, 1000, 770)},
                                         {QRect(1000, 0, 800, 600), QRect(1000, 0, 800, 600)}};
  const QRect main(100, 100, 600, 400);
  const QSize size(300, 120);
  const QPoint centred(250, 107);
  const struct {
    QPoint stored, want;
  } cases[] = {
      {{20, 40}, {20, 40}},  {{1200, 100}, {1200, 100}},  // on the second screen
      {{-1, -1}, centred},                                // never placed
      {{20, 10}, centred},                                // above the work area
      {{900, 40}, centred},                               // across the screens' border
      {{3000, 40}, centred},                              // no screen there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.x());
    EXPECT_EQ(FindDialogPlace(c.stored, size, main, screens), c.want);
  }
}

}  // namespace
}  // namespace dl
