// The Settings dialog driven as a user drives it: clicks on cells and check marks, typing, Tab,
// Enter and Escape in the cell editor, the buttons; then what the document holds after the write.
#include "dialogs/settings_dialog.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QToolTip>

#include <QPushButton>
#include "app/summary_view.h"
#include "charts/charts_window.h"

#include "app/failure_report.h"
#include "ledger/actions.h"
#include "tests/dialogs/dialog_fixture.h"

namespace dl::test {
namespace {

// Builds a two-person household in which Ann paid $30.00 and $60.00, both shared by Bob, and
// drives the dialog over it in a fixed order: Open, steps on the lists, then AcceptAndWrite. The
// edits reach the document in that last step, so the tests check names, balances and undo only
// after it. The list pointers are set by Open and belong to the dialog it returned.
class SettingsDialogTest : public DialogTest {
 protected:
  // The base fixture goes first because the people and receipts are made in the document it
  // prepares. The receipts lie on both sides of the tenth, so a move-out on that day splits the
  // first and not the second.
  void SetUp() override {
    DialogTest::SetUp();
    ann_ = Person(u"Ann");
    bob_ = Person(u"Bob");
    Receipt(ann_, u"Grocer", 5, {{3000}});
    Receipt(ann_, u"Grocer", 20, {{6000}});
    Finish();
  }
  // The dialog over the document, shown.
  std::unique_ptr<SettingsDialog> Open() {
    auto d = std::make_unique<SettingsDialog>(doc_, nullptr);
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    // These point into the dialog just made. They dangle once it is destroyed and are replaced at
    // the next Open, so a test must keep the returned pointer alive while it uses them.
    people_ = d->findChild<EditList*>("1032");
    categories_ = d->findChild<EditList*>("1036");
    return d;
  }
  // Presses Accept; the dialog closed and its write ran, as the Settings command runs it.
  SettingsAccepted AcceptAndWrite(SettingsDialog* d) {
    QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Accepting leaves the document alone; Write stores the edits. It is called on the closed
    // dialog, which must therefore still exist.
    return d->Write();
  }
  std::vector<std::u16string> Names(Handle handle) const {
    std::vector<std::u16string> names;
    // The list is looked up from its handle on each call, so the same call gives the current names
    // after a write and again after an undo.
    const ObjRef l = D(handle);
    for (uint32_t i = 0; i < ElementCount(l, RefList::kElement); ++i)
      names.push_back(ReadText(RefList::Entry::Get(l, i)));
    return names;
  }
  static QStringList BoxNames(const QComboBox* box) {
    QStringList names;
    for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
    return names;
  }

  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{};
  EditList* people_ = nullptr;
  EditList* categories_ = nullptr;
};

// Split Equally charges those present on a receipt's date. At first Bob owes half of $90.00, which
// is $45.00. With a move-out on 6/10 he shares only the $30.00 of the 5th and owes $15.00, while
// the $60.00 of the 20th falls to Ann alone.
TEST_F(SettingsDialogTest, AMoveOutDateStopsSplitEquallyAfterItAndUndoRestoresIt) {
  EXPECT_EQ(PayUpTexts(), std::vector<std::string>{"Bob owes Ann $45.00"});
  auto d = Open();
  ASSERT_EQ(people_->rowCount(), 2);
  EXPECT_TRUE(people_->checked(1));
  EXPECT_EQ(categories_->columnTitle(1), "Ann");
  ClickCell(people_, 1, 2);  // a date cell opens at once
  ASSERT_EQ(people_->editingColumn(), 2);
  Type(people_, "6/10/24");
  // Enter commits the cell and closes its editor, which the column of -1 shows. The two-digit year
  // typed comes back as 2024.
  Key(people_, Qt::Key_Return);
  EXPECT_EQ(people_->editingColumn(), -1);
  EXPECT_EQ(people_->text(1, 2), "6/10/2024") << "the date shown in its normal form";
  Screenshot(d.get(), "settings");

  const SettingsAccepted done = AcceptAndWrite(d.get());
  // Ann has no move-out date and stays checked, so somebody is still present after the change.
  EXPECT_FALSE(done.nobody_present);
  EXPECT_EQ(Person::MovedOut::Get(bob_), PackDate(2024, 6, 10));
  EXPECT_EQ(PayUpTexts(), std::vector<std::string>{"Bob owes Ann $15.00"});
  EXPECT_EQ(ActionLabel(doc_.main()), action::kChangeSettings);
  EXPECT_TRUE(doc_.modified());

  doc_.Undo();
  // No date is stored as an empty value, not as some early date, so undo must bring back that
  // emptiness.
  EXPECT_FALSE(Person::MovedOut::Get(bob_));
  EXPECT_EQ(PayUpTexts(), std::vector<std::string>{"Bob owes Ann $45.00"});
}

// Clearing a check mark is enough to make a person inactive. The date cell it opens is left with
// Escape, so the result does not hang on a date being committed there.
TEST_F(SettingsDialogTest, UncheckingAloneMovesThePersonAndRecomputesTheBalances) {
  auto d = Open();
  auto* paid_by = d->findChild<QComboBox*>("1043");
  auto* charge_to = d->findChild<QComboBox*>("1041");
  ASSERT_EQ(BoxNames(paid_by), (QStringList{"Ann", "Bob"}));
  ClickCheck(people_, 1);
  EXPECT_FALSE(people_->checked(1));
  EXPECT_EQ(BoxNames(paid_by), QStringList{"Ann"}) << "gone from the boxes at once";
  EXPECT_FALSE(BoxNames(charge_to).contains("Bob"));
  ASSERT_EQ(people_->editingColumn(), 2) << "the Date Moved Out cell opens";
  EXPECT_FALSE(people_->editor()->text().isEmpty()) << "filled with today's date";
  // Escape gives up the open date cell but leaves the check mark cleared, as the inactive lists
  // show after the write.
  Key(people_, Qt::Key_Escape);  // no cell committed

  AcceptAndWrite(d.get());
  EXPECT_EQ(Names(doc_ref::kInactivePersons), std::vector<std::u16string>{u"Bob"});
  // A person has a charge choice of the same name, and the two must move to their inactive lists
  // together.
  EXPECT_EQ(Names(doc_ref::kInactiveChoices), std::vector<std::u16string>{u"Bob"});
  // Ann paid the whole $90.00 and now bears it alone, so nobody owes anything. The move covers
  // both receipts, unlike the dated move-out in the test before.
  EXPECT_TRUE(PayUpTexts().empty()) << "Split Equally no longer charges Bob";

  doc_.Undo();
  EXPECT_EQ(Names(doc_ref::kPersons), (std::vector<std::u16string>{u"Ann", u"Bob"}));
  EXPECT_TRUE(Names(doc_ref::kInactiveChoices).empty());
}

// The next person's column takes up the difference and the rest stay. From 50/30/20, typing 70 for
// Ann adds 20, so Bob goes from 30 to 10 and Cy keeps 20. Typing 10% takes 40 away, so Bob goes
// from 30 to 70. The percent sign is optional.
TEST_F(SettingsDialogTest, APercentageTypedIntoACategoryRebalancesTheRowOnScreen) {
  const struct {
    std::vector<double> shares;  // Ann, Bob, Cy
    int column;
    QString typed;
    QStringList shown;
  } cases[] = {
      {{0.5, 0.3, 0.2}, 1, "70", {"70.00%", "10.00%", "20.00%"}},
      {{0.5, 0.3, 0.2}, 1, "10%", {"10.00%", "70.00%", "20.00%"}},
      {{1.0}, 1, "", {"", "", ""}},  // clearing the 100 % cell rebalances nothing
  };
  for (const auto& c : cases) {
    // Each case starts from an empty document, which also drops the household of SetUp. From here
    // on ann_ and bob_ belong to a closed document and must not be used.
    doc_.Close();
    doc_.New();
    const ObjRef people[] = {Person(u"Ann"), Person(u"Bob"), Person(u"Cy")};
    std::vector<Share> shares;
    // Runs over the shares, not the people: the last case gives Ann 100 % and leaves Bob and Cy
    // without an entry, which shows as blank cells. A case may have at most three shares.
    for (size_t i = 0; i < c.shares.size(); ++i) shares.push_back({people[i], c.shares[i]});
    AddCategory(store(), u"Food", shares);
    Finish();
    auto d = Open();
    ASSERT_EQ(categories_->rowCount(), 1);
    ClickCell(categories_, 0, c.column);
    ASSERT_EQ(categories_->editingColumn(), c.column);
    Type(categories_, c.typed);
    // Tab commits the typed value and moves on, and Escape then leaves the next cell as the
    // rebalancing set it. Without the Escape the row would be read with an editor still open.
    Key(categories_, Qt::Key_Tab);
    EXPECT_EQ(categories_->editingColumn(), c.column + 1) << "Tab opens the next cell";
    Key(categories_, Qt::Key_Escape);
    QStringList shown;
    // Column 0 holds the category's name, so the three people are columns 1 to 3.
    for (int col = 1; col <= 3; ++col) shown << categories_->text(0, col);
    EXPECT_EQ(shown, c.shown) << c.typed.toStdString();
    d->reject();
  }
}

// Person columns follow the order of the names. Renaming Ann to Zed puts her behind Bob, so her 70
// % must go from column 1 to column 2 and his 30 % the other way. A mix-up would swap their shares
// without a message.
TEST_F(SettingsDialogTest, ARenamedPersonsColumnMovesWithItsPercentages) {
  const Share food[] = {{ann_, 0.7}, {bob_, 0.3}};
  const ObjRef choice = AddCategory(store(), u"Food", food);
  auto d = Open();
  ClickCell(people_, 0, 0);
  // The first click on a stored name selects its row and the second opens the editor.
  ClickCell(people_, 0, 0);
  Type(people_, "Zed");
  Key(people_, Qt::Key_Return);
  EXPECT_EQ(people_->text(1, 0), "Zed") << "re-sorted after Enter";
  ASSERT_EQ(categories_->columnCount(), 3);
  EXPECT_EQ(categories_->columnTitle(1), "Bob");
  EXPECT_EQ(categories_->columnTitle(2), "Zed");
  EXPECT_EQ(categories_->text(0, 1), "30.00%");
  EXPECT_EQ(categories_->text(0, 2), "70.00%");
  AcceptAndWrite(d.get());
  const ObjRef shares = ChargeChoice::Shares::Get(choice);
  ASSERT_EQ(ElementCount(shares, ShareEntry::kSize), 2u);
  // The stored shares follow the new column order, so Ann's is now entry 1. It still refers to the
  // same person object: a rename changes the text of the person and does not make a new one.
  EXPECT_EQ(ShareEntry::Person::Get(shares, 1), ann_);
  EXPECT_DOUBLE_EQ(ShareEntry::Fraction::Get(shares, 1), 0.7);
  EXPECT_EQ(ReadText(ann_), u"Zed");
}

TEST_F(SettingsDialogTest, NamesAreRefusedInTheCellAndAnAddedRowGoesWithEscape) {
  auto d = Open();
  QTest::mouseClick(d->findChild<QPushButton*>("1033"), Qt::LeftButton);
  ASSERT_EQ(people_->rowCount(), 3);
  ASSERT_EQ(people_->editingColumn(), 0);
  EXPECT_EQ(people_->editor()->text(), "Name");
  // One refusal for each rule: a name already listed, compared without regard to case, a reserved
  // name, and an empty one. The cell stays open after each, so the next name is typed into the
  // same editor.
  for (const auto& [typed, message] :
       {std::pair{"ann", 32849u}, {"Split Equally", 32851u}, {"", 32850u}}) {
    Type(people_, typed);
    // The answer is armed before Enter because the message box is modal: the key press does not
    // return until the box is dismissed. The other refusals in these tests keep the same order.
    const auto seen = PressOnNextBox(QMessageBox::Ok);
    Key(people_, Qt::Key_Return);
    EXPECT_TRUE(seen->seen) << typed;
    EXPECT_EQ(seen->text, dl::Text(dl::StringId{message})) << typed;
    EXPECT_EQ(people_->editingColumn(), 0) << "the cell stays open";
  }
  // Escape in a row that was just added removes the row, since it has no earlier name to go back
  // to. In a stored row, as with Ann below, it restores the name.
  Key(people_, Qt::Key_Escape);
  EXPECT_EQ(people_->rowCount(), 2) << "the added row went";

  // A click on a stored name selects the row; a second click opens its editor.
  ClickCell(people_, 0, 0);
  EXPECT_EQ(people_->editingColumn(), -1);
  ClickCell(people_, 0, 0);
  EXPECT_EQ(people_->editingColumn(), 0);
  Key(people_, Qt::Key_Escape);
  EXPECT_EQ(people_->text(0, 0), "Ann");
  // Delete on Ann, who paid both receipts, brings up a message and leaves the row in place.
  const auto refused = PressOnNextBox(QMessageBox::Ok);
  QTest::keyClick(people_, Qt::Key_Delete);
  EXPECT_EQ(refused->text, dl::Text(dl::StringId{32862}));
  EXPECT_EQ(people_->rowCount(), 2);
}

// Follows the button through an empty list, a row added and dropped with Escape, and a committed
// name. It must follow the list both ways, as a category's percentages need a person to belong to.
TEST_F(SettingsDialogTest, AddCategoryNeedsAPersonColumn) {
  doc_.Close();
  doc_.New();
  Finish();
  auto d = Open();
  auto* add_category = d->findChild<QPushButton*>("1037");
  EXPECT_FALSE(add_category->isEnabled());
  QTest::mouseClick(d->findChild<QPushButton*>("1033"), Qt::LeftButton);
  Key(people_, Qt::Key_Escape);
  EXPECT_EQ(people_->rowCount(), 0);
  EXPECT_FALSE(add_category->isEnabled()) << "Escape removed the only person";
  QTest::mouseClick(d->findChild<QPushButton*>("1033"), Qt::LeftButton);
  Type(people_, "Cy");
  Key(people_, Qt::Key_Return);
  ASSERT_TRUE(add_category->isEnabled());
  QTest::mouseClick(add_category, Qt::LeftButton);
  ASSERT_EQ(categories_->editingColumn(), 0);
  Type(categories_, "Rent");
  Key(categories_, Qt::Key_Return);
  // The only person gets the whole of a new category without a percentage being typed.
  EXPECT_EQ(categories_->text(0, 1), "100.00%");
  d->findChild<QComboBox*>("1043")->setCurrentIndex(0);

  AcceptAndWrite(d.get());
  // One name typed gives two entries: Cy as a person and Cy as a charge choice. Custom... and
  // Split Equally were not entered here; they come with the new document.
  EXPECT_EQ(Names(doc_ref::kPersons), std::vector<std::u16string>{u"Cy"});
  EXPECT_EQ(Names(doc_ref::kChargeChoices),
            (std::vector<std::u16string>{u"Custom...", u"Cy", u"Rent", u"Split Equally"}));
}

// A click elsewhere first commits the open cell or field. If that fails, the message appears, the
// click is dropped and the user stays at the bad entry. Cancel is the exception, since it throws
// the entries away.
TEST_F(SettingsDialogTest, ClicksCommitFirstAndABadFieldKeepsTheFocusButNotCancel) {
  auto d = Open();
  ClickCell(people_, 0, 1);
  Type(people_, "13/45/2024");
  const auto bad_date = PressOnNextBox(QMessageBox::Ok);
  QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
  EXPECT_EQ(bad_date->text, QString::fromUtf8(EntryErrorMessage(EntryError::kBadDate)));
  EXPECT_TRUE(d->isVisible()) << "the click on Accept was swallowed";
  EXPECT_EQ(people_->editingColumn(), 1);
  Key(people_, Qt::Key_Escape);

  // Keyboard focus needs an active window, and the message box has just been up, so the dialog is
  // activated again before the field takes the focus.
  d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  auto* rate = d->findChild<QLineEdit*>("1045");
  rate->setFocus();
  ASSERT_TRUE(rate->hasFocus());
  rate->selectAll();
  QTest::keyClicks(rate, "abc");
  const auto bad_rate = PressOnNextBox(QMessageBox::Ok);
  // This is a date cell, which would open at one click, so a closed editor afterwards proves that
  // the click was dropped.
  ClickCell(people_, 0, 2);
  EXPECT_EQ(bad_rate->text, QString::fromUtf8(EntryErrorMessage(EntryError::kBadPercent)));
  EXPECT_EQ(people_->editingColumn(), -1) << "the click did not reach the list";
  // The focus may come back only after queued events have run, so the test polls for up to 500 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return rate->hasFocus(); }, 500)) << "back on the bad field";

  // The cell tips: the check-mark area and the date columns.
  const QRect row = people_->visualRect(people_->rows()->index(0, 0));
  const struct {
    QPoint at;
    dl::StringId tip;
  } tips[] = {{QPoint(row.left() + 8, row.center().y()), dl::StringId{32892}},
              {CellPoint(people_, 0, 1), dl::StringId{32873}},
              {CellPoint(people_, 0, 2), dl::StringId{32872}}};
  for (const auto& t : tips) {
    // The help event is sent straight to the viewport, in local and global coordinates, which
    // avoids waiting for the mouse to rest over the cell.
    QHelpEvent help(QEvent::ToolTip, t.at, people_->viewport()->mapToGlobal(t.at));
    QApplication::sendEvent(people_->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), dl::Text(t.tip));
  }

  // Armed to catch a message that should not come. The tax field still holds abc, and a check on
  // Cancel would show here as a box seen.
  const auto none = PressOnNextBox(QMessageBox::Ok);
  QTest::mouseClick(d->findChild<QPushButton*>("2"), Qt::LeftButton);
  EXPECT_FALSE(d->isVisible()) << "Cancel closes while the tax field holds abc";
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_FALSE(none->seen);
}

// The Settings command of the main window: the dialog over the open document, and what the
// window shows after Accept.
class SettingsCommandTest : public AppTest {};

// The form and the charts are opened before the rename, so they already show the old name and have
// to be refreshed. The command runs the write itself, unlike the tests above that call Write.
TEST_F(SettingsCommandTest, ARenameInSettingsReachesTheFormsNameBoxesAndTheCharts) {
  MainWindow& w = Start(ImportLedger("house.DL", kHouseholdJson));
  ASSERT_TRUE(w.Execute(cmd::kCharts));
  QApplication::setActiveWindow(&w);
  w.summary()->openRow(0, 1, 0);
  QTest::qWait(1);
  // Set up ahead of the command, because Execute stays inside the modal dialog until these steps
  // have closed it.
  const auto seen = AnswerNextModal([](QWidget* d) {
    auto* people = d->findChild<EditList*>("1032");
    ClickCell(people, 1, 0);  // Bob: selects the row
    ClickCell(people, 1, 0);  // opens the editor
    Type(people, "Rob");
    Key(people, Qt::Key_Return);
    // A remembered Paid To name goes with Remove.
    auto* paid_to = d->findChild<QComboBox*>("1064");
    auto* remove = d->findChild<QPushButton*>("1065");
    EXPECT_FALSE(remove->isEnabled());
    QTest::keyClicks(paid_to, "Bakery");
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(paid_to->findText("Bakery"), -1);
    QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
    // If Accept was refused, the dialog would stay up and the command would never return.
    // Rejecting it lets the checks below fail instead of hanging the run.
    if (d->isVisible()) static_cast<QDialog*>(d)->reject();
  });
  ASSERT_TRUE(w.Execute(cmd::kSettings));
  EXPECT_EQ(seen->title, "Settings");
  EXPECT_EQ(w.action(cmd::kUndo)->text(), "&Undo Change Settings");
  auto* paid_by = w.findChild<QComboBox*>("1008");
  ASSERT_NE(paid_by, nullptr);
  QStringList names;
  for (int i = 0; i < paid_by->count(); ++i) names << paid_by->itemText(i);
  EXPECT_EQ(names, (QStringList{"Ann", "Rob"}));
  EXPECT_EQ(paid_by->currentText(), "Rob") << "the open receipt's payer, renamed";
  // The balance lines are named anew at once, though no balance moved.
  std::vector<std::u16string> lines;
  for (const BalanceLine& line : w.chartsWindow()->series().lines) lines.push_back(line.name);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Ann", u"Rob"}));
  const ObjRef paid_to = D(doc_ref::kPaidToNames);
  for (uint32_t i = 0; i < ElementCount(paid_to, PaidToList::kElement); ++i)
    EXPECT_NE(ReadText(PaidToList::Name::Get(paid_to, i)), u"Bakery");
  // Three names left show that Remove took out one entry and did not empty the list, which the
  // loop alone would also accept.
  EXPECT_EQ(ElementCount(paid_to, PaidToList::kElement), 3u);
}

}  // namespace
}  // namespace dl::test
