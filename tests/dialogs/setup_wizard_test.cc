// The setup wizard driven page by page as a new user meets it, then the household it writes.
#include "dialogs/setup_wizard.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "app/artwork.h"
#include "app/failure_report.h"
#include "ledger/actions.h"
#include "tests/dialogs/dialog_fixture.h"

namespace dl::test {
namespace {

// Opens the wizard on a document without people and keeps pointers to the controls of its people
// page, which the tests fill by key and mouse before moving on with Press. The choices gather in
// the wizard and reach the document only when Write is called after Finish. The wizard owns the
// controls, so the pointers hold for the whole test.
class SetupWizardTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    wizard_ = std::make_unique<SetupWizard>(doc_, nullptr);
    wizard_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard_.get()));
    // The search covers the pages not yet shown too, so the people page's controls are found while
    // the first page is still up.
    name_ = wizard_->findChild<QLineEdit*>("1050");
    add_ = wizard_->findChild<QPushButton*>("1033");
    delete_ = wizard_->findChild<QPushButton*>("1024");
    list_ = wizard_->findChild<QListWidget*>("1032");
  }
  void Press(QWizard::WizardButton b) {
    QTest::mouseClick(wizard_->button(b), Qt::LeftButton);
    QTest::qWait(1);  // the page's queued default-button update
  }
  // Clears and types by key events, as a user would, so the buttons and the list selection are
  // updated at each letter. Setting the text directly might pass over that.
  void TypeName(const QString& text) {
    name_->selectAll();
    QTest::keyClick(name_, Qt::Key_Delete);
    QTest::keyClicks(name_, text);
  }
  void Shot(const char* name) { Screenshot(wizard_.get(), name); }

  // A member of this class, so it is destroyed before the document of the base fixture that it was
  // built on.
  std::unique_ptr<SetupWizard> wizard_;
  QLineEdit* name_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QListWidget* list_ = nullptr;
};

// The two checks differ in strictness. MayAdd treats names as equal despite case, accents, a
// hyphen for a space, or a trailing space, so "Jose" is refused beside "José". PrefixMatch ignores
// case only: "an" finds entry 0, but "Jose" finds nothing. A text can be addable and still match,
// as "an" is.
TEST(PeopleEntryTest, AddPersonOnlyForANameNoListedNameEquals) {
  const QStringList names{"Anne-Marie", "Bob", u"José"_qs};
  const struct {
    const char* text;
    bool may_add;
    int prefix;
  } cases[] = {
      {"", false, -1},     {"an", true, 0},     {"Anne Marie", false, -1}, {"bob", false, 1},
      {"Bob ", false, -1}, {"Jose", false, -1}, {"Bobby", true, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PeopleEntry::MayAdd(names, QString::fromUtf8(c.text)), c.may_add) << c.text;
    EXPECT_EQ(PeopleEntry::PrefixMatch(names, QString::fromUtf8(c.text)), c.prefix) << c.text;
  }
}

// Goes forward, back to delete the chosen payer, and forward again, so that a page already visited
// has to be brought up to date. The names are entered out of order to show that the list sorts
// them.
TEST_F(SetupWizardTest, BackAndFinishWriteTheHouseholdAsOneSetupAction) {
  Shot("wizard-1");
  EXPECT_FALSE(wizard_->button(QWizard::BackButton)->isEnabled());
  Press(QWizard::NextButton);
  EXPECT_EQ(name_->text(), "Name");
  EXPECT_TRUE(name_->hasFocus());
  TypeName("Bob");
  EXPECT_TRUE(add_->isDefault());
  QTest::keyClick(name_, Qt::Key_Return);  // Enter adds
  TypeName("Ann");
  QTest::mouseClick(add_, Qt::LeftButton);
  EXPECT_EQ(wizard_->people(), (QStringList{"Ann", "Bob"}));
  TypeName("ANN");
  EXPECT_FALSE(add_->isEnabled()) << "differs only in letter case";
  // "B" begins Bob but equals no name, so both buttons are enabled: Add for the typed text and
  // Delete for the selected row.
  TypeName("B");
  EXPECT_EQ(list_->currentRow(), 1) << "the prefix selects Bob";
  EXPECT_EQ(name_->text(), "B") << "the selection does not replace the typed text";
  EXPECT_TRUE(add_->isEnabled());
  EXPECT_TRUE(delete_->isEnabled());
  TypeName("Cy");
  QTest::keyClick(name_, Qt::Key_Return);
  Shot("wizard-2");

  Press(QWizard::NextButton);
  auto* payer = wizard_->findChild<QComboBox*>("1043");
  EXPECT_EQ(payer->currentText(), "Ann");
  // The choice is Cy on purpose: deleting Cy after going back leaves the payer page with a name
  // that no longer exists.
  payer->setCurrentIndex(2);  // Cy
  Shot("wizard-3");
  Press(QWizard::BackButton);
  list_->setCurrentRow(2);
  QTest::mouseClick(delete_, Qt::LeftButton);
  EXPECT_EQ(wizard_->people(), (QStringList{"Ann", "Bob"}));
  EXPECT_EQ(name_->text(), "Bob") << "the entry now last";
  Press(QWizard::NextButton);
  EXPECT_EQ(payer->currentText(), "Ann") << "the payer was deleted: the first name";
  payer->setCurrentIndex(1);

  Press(QWizard::NextButton);
  auto* rate = wizard_->findChild<QLineEdit*>("1045");
  EXPECT_EQ(rate->text(), "0.00%");
  rate->setText("abc");
  // The bad rate keeps the wizard on this page, so the corrected rate and the second Next below
  // still act on it. That Next also puts the rate in its normal form, 8.25%.
  const auto refused = PressOnNextBox(QMessageBox::Ok);
  Press(QWizard::NextButton);
  EXPECT_EQ(refused->text, dl::Text(dl::StringId{32919}));
  rate->setText("8.25");
  Shot("wizard-4");
  Press(QWizard::NextButton);
  EXPECT_EQ(rate->text(), "8.25%");
  Shot("wizard-5");
  EXPECT_TRUE(wizard_->button(QWizard::FinishButton)->isVisible());
  Press(QWizard::FinishButton);
  ASSERT_EQ(wizard_->result(), QDialog::Accepted);

  // Finish only accepts the wizard. The document stays empty until the caller writes, so a wizard
  // that is dropped leaves no trace.
  EXPECT_EQ(ElementCount(D(doc_ref::kPersons), RefList::kElement), 0u) << "nothing before Write";
  wizard_->Write();
  const ObjRef persons = D(doc_ref::kPersons);
  ASSERT_EQ(ElementCount(persons, RefList::kElement), 2u);
  // The persons are stored in name order, Ann and then Bob, so entry 1 is the payer chosen on the
  // third page.
  const ObjRef bob = RefList::Entry::Get(persons, 1);
  EXPECT_EQ(ReadText(bob), u"Bob");
  EXPECT_TRUE(FindPersonChoice(bob, true));
  EXPECT_EQ(Receipt::PaidBy::Get(D(doc_ref::kNewReceipt)), bob);
  // The rate typed as a percentage is stored as a fraction: 8.25 / 100 = 0.0825.
  EXPECT_DOUBLE_EQ(ReceiptItem::TaxRate::Get(D(doc_ref::kNewReceipt), 0), 0.0825);
  EXPECT_EQ(ActionLabel(doc_.main()), action::kSetup);
  // A single undo takes away both people, which shows that the setup was written as one action.
  doc_.Undo();
  EXPECT_EQ(ElementCount(D(doc_ref::kPersons), RefList::kElement), 0u);
}

// An added name that is deleted again must count as no name: the list is empty, the box shows its
// initial text, and Next stays on the people page with a message.
TEST_F(SetupWizardTest, NextNeedsAPersonAndReservedNamesAreRefused) {
  Press(QWizard::NextButton);
  TypeName("nobody");
  const auto reserved = PressOnNextBox(QMessageBox::Ok);
  QTest::mouseClick(add_, Qt::LeftButton);
  EXPECT_EQ(reserved->text, dl::Text(dl::StringId{32851}));
  TypeName("Ann");
  QTest::mouseClick(add_, Qt::LeftButton);
  QTest::mouseClick(delete_, Qt::LeftButton);
  EXPECT_EQ(name_->text(), "Name");
  const auto empty = PressOnNextBox(QMessageBox::Ok);
  Press(QWizard::NextButton);
  EXPECT_EQ(empty->text, dl::Text(dl::StringId{32904}));
  EXPECT_EQ(wizard_->currentPage()->objectName(), "133");
}

// Every page's picture on the page's own background: in full colour it is transparent, and in
// the few-colour version (an 8-bit screen, the wizard not in front) its light grey is the
// wizard's button-face colour, which follows a change of palette (a dark theme).
TEST_F(SetupWizardTest, ThePicturesFollowThePaletteAndTheColourDepth) {
  // Stays in force for the whole test, so the two halves differ only in which window is active and
  // in the palette.
  const ScreenDepthScope depth(8);
  const auto pictures = [&] { return wizard_->findChildren<Picture*>(); };
  ASSERT_EQ(pictures().size(), 6);
  wizard_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(wizard_.get()));
  for (Picture* p : pictures()) {
    SCOPED_TRACE(p->objectName().toStdString());
    // Loads the picture again now that the wizard is active, since the choice between full and few
    // colours depends on that. Even at 8 bits the active wizard gets full colour.
    p->Load();
    EXPECT_TRUE(p->full_colour());
    EXPECT_EQ(p->pixmap().toImage().pixelColor(0, 0).alpha(), 0);
  }
  Shot("wizard-light");

  // Takes the activation away from the wizard, which is what brings in the few-colour pictures. It
  // must stay alive until the checks are done, or the wizard could become active again.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QPalette dark = wizard_->palette();
  for (auto [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 48)},
                              {QPalette::Button, QColor(60, 63, 65)},
                              {QPalette::WindowText, QColor(230, 230, 230)},
                              {QPalette::Text, QColor(230, 230, 230)},
                              {QPalette::Base, QColor(30, 30, 30)}})
    dark.setColor(role, colour);
  // The palette is set before the pictures load again, because the grey is replaced by the button
  // colour of that moment. The colour expected below is the Button entry above.
  wizard_->setPalette(dark);
  for (Picture* p : pictures()) {
    SCOPED_TRACE(p->objectName().toStdString());
    p->Load();  // the hidden pages' pictures load when shown
    EXPECT_FALSE(p->full_colour());
    const QImage image = p->pixmap().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(60, 63, 65));
    // Opposite corners are compared, so a background replaced only around the first pixel would be
    // noticed.
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(60, 63, 65));
  }
  Shot("wizard-dark-few-colours");
}

}  // namespace
}  // namespace dl::test
