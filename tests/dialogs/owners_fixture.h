// A household with owned things for the Who Owns What and Find tests: the main window started on
// it, helpers that run the modal Who Owns What dialog with a test's steps inside it, and
// screenshots when DL_SCREENSHOT_DIR names a folder.
#ifndef DIVVYLOOM_TESTS_DIALOGS_OWNERS_FIXTURE_H_
#define DIVVYLOOM_TESTS_DIALOGS_OWNERS_FIXTURE_H_

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <functional>

#include "dialogs/find_dialog.h"
#include "dialogs/who_owns_what_dialog.h"
#include "ledger/records.h"
#include "resources/commands.h"
#include "tests/app/app_fixture.h"

namespace dl::test {

// Three receipts: a shop visit owned by nobody, a lawn mower (taxed, Ann's) with a toaster
// (Bob's), and a sofa (Ann's); then the entry row.
inline constexpr char kOwnersJson[] = R"({
  "people":[{"name":"Ann","movedIn":null,"movedOut":null,"active":true},
            {"name":"Bob","movedIn":null,"movedOut":null,"active":true}],
  "categories":[],
  "defaults":{"paidBy":"Ann","chargeTo":"Split Equally","taxed":false,"taxRate":0.0},
  "receipts":[
    {"date":"2026-03-05","paidTo":"Corner Shop","paidBy":"Bob","total":3000,
     "items":[{"amount":3000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Split Equally","ownedBy":"nobody"}]},
    {"date":"2026-03-06","paidTo":"Hardware Barn","paidBy":"Ann","total":26200,
     "items":[{"amount":15000,"taxed":true,"taxRate":0.08,"description":"Lawn mower",
               "chargeTo":"Split Equally","ownedBy":"Ann"},
              {"amount":10000,"taxed":false,"taxRate":0.0,"description":"Toaster",
               "chargeTo":"Split Equally","ownedBy":"Bob"}]},
    {"date":"2026-03-02","paidTo":"Furniture Hall","paidBy":"Bob","total":40000,
     "items":[{"amount":40000,"taxed":false,"taxRate":0.0,"description":"Sofa",
               "chargeTo":"Split Equally","ownedBy":"Ann"}]}]})";

// The main window becomes the active one, as a click on it makes it.
inline void ActivateMainWindow(MainWindow& w) {
  QApplication::setActiveWindow(&w);
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &w; }));
}

class OwnersTest : public AppTest {
 protected:
  MainWindow& StartHousehold() { return Start(ImportLedger("owners.DL", kOwnersJson)); }

  // Runs Who Owns What; `steps` run while it is up, then it is closed unless they ended it.
  void WithOwners(MainWindow& w, const std::function<void(WhoOwnsWhatDialog&)>& steps) {
    const auto seen = WithNextModal(steps);
    w.Execute(cmd::kWhoOwnsWhat);
    EXPECT_TRUE(seen->seen);
  }

  static QStringList Column(const OwnedItemsView& list, int column) {
    QStringList texts;
    for (int r = 0; r < list.model()->rowCount(); ++r) texts << list.displayedText(r, column);
    return texts;
  }

  // Types `text` into the Find window's text, replacing what is there.
  static void TypeFindText(FindDialog& find, const QString& text) {
    auto* edit = find.findChild<QLineEdit*>("1152");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }
  // Presses Find Next as the window system delivers the click, so that a window blocked by a
  // modal one would not get it.
  static void PressFindNext(FindDialog& find) {
    auto* button = find.findChild<QPushButton*>("1");
    QTest::mouseClick(find.windowHandle(), Qt::LeftButton, {},
                      button->mapTo(&find, button->rect().center()));
    QApplication::processEvents();
  }

  static void Screenshot(QWidget* w, const char* name) {
    if (const char* dir = std::getenv("DL_SCREENSHOT_DIR"))
      w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }
};

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_DIALOGS_OWNERS_FIXTURE_H_
