/*
 * Builds the five setup pages, keeps page 2's name field, list and buttons in step, and stores the
 * answers. The list widget is the one place the people are kept: people() reads it afresh for the
 * button rules, the payer choices and the final write. Typing, list clicks, adding, deleting and
 * page changes end in UpdateButtons, which derives the button states from the typed text. Going
 * forward from page 2 or page 4 passes validateCurrentPage, so Write, run after Finish, finds at
 * least one name and a rate text that has parsed.
 */
#include "dialogs/setup_wizard.h"
#include "app/help_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "app/failure_report.h"
#include "dialogs/names.h"
#include "dialogs/pictures.h"
#include "ledger/actions.h"
#include "ledger/household.h"
#include "ledger/records.h"
#include "ledger/settings_write.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr StringId kStringNoPeople{32904}, kStringNewPerson{32886}, kStringWizard{32901};
// These are the wizard's page ids. nextId is not overridden, so QWizard starts at the lowest id
// and goes on to the next higher one: the order here is the order of the pages.
enum Page { kIntro, kPeople, kPayer, kTax, kClosing };

QLabel* Paragraph(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  // Plain text keeps QLabel from guessing from the content whether it is rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A page: its picture at the left, `column` at the right.
QWizardPage* MakePage(int picture, QLayout* column) {
  auto* page = new QWizardPage;
  auto* row = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  left->addWidget(WizardPicture(picture));
  left->addStretch();
  row->addLayout(left);
  // The widgets in `column` were made without a parent. Adding it to the row, which is already the
  // page's layout, makes the page their parent and so their owner.
  row->addLayout(column, 1);
  page->setMinimumSize(picture == 1051 ? 560 : 500, 240);
  return page;
}

// Equality is decided by CompareNames, as in MayAdd, so reserved and taken names are recognised by
// the same rule.
bool IsReservedName(const QString& name) {
  for (const char* reserved : {"nobody", "Split Equally", "Custom..."})
    if (CompareNames(name, QString::fromLatin1(reserved)) == 0) return true;
  return false;
}

}  // namespace

int PeopleEntry::PrefixMatch(const QStringList& names, const QString& text) {
  // Every string starts with the empty string, so without this test an empty field would match row
  // 0 and enable Delete Person.
  if (text.isEmpty()) return -1;
  for (int i = 0; i < names.size(); ++i)
    if (names[i].startsWith(text, Qt::CaseInsensitive)) return i;
  return -1;
}

// Compares whole names, not beginnings: with only "Anna" listed, "Ann" may be added although
// PrefixMatch finds row 0 for it, and then both Add Person and Delete Person are enabled.
bool PeopleEntry::MayAdd(const QStringList& names, const QString& text) {
  if (text.isEmpty()) return false;
  for (const QString& name : names)
    if (CompareNames(name, text) == 0) return false;
  return true;
}

SetupWizard::SetupWizard(Document& doc, QWidget* parent) : QWizard(parent), doc_(doc) {
  setObjectName("setup");
  setWindowTitle("Document setup");
  setProperty("helpContext", help::kSetupWizard);
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::HaveHelpButton, false);
  setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                   QWizard::FinishButton, QWizard::CancelButton});
  if (windowTitle().isEmpty()) setWindowTitle(Text(kStringWizard));

  // Page 1.
  auto* intro = new QVBoxLayout;
  auto* intro_top = new QHBoxLayout;
  intro_top->addWidget(
      Paragraph("To use Divvyloom, you need to set up a  document for your household.  "));
  intro_top->addWidget(WizardPicture(1052), 0, Qt::AlignTop);
  intro->addLayout(intro_top);
  intro->addWidget(
      Paragraph("To do this, click Next and we'll ask you just three simple questions."));
  intro->addWidget(
      Paragraph("Don't worry, you only HAVE to answer the first one, and you can "
                "easily change your answers later."));
  intro->addStretch();
  auto* page1 = MakePage(1051, intro);
  page1->setObjectName("107");
  setPage(kIntro, page1);

  // Page 2.
  name_ = new QLineEdit(Text(kStringNewPerson));
  name_->setObjectName("1050");
  add_ = new QPushButton("&Add Person");
  add_->setObjectName("1033");
  // Push buttons in a dialog become the default when they get the focus. With that off for both
  // buttons, UpdateButtons decides what Enter does on this page.
  add_->setAutoDefault(false);
  delete_ = new QPushButton("&Delete Person");
  delete_->setObjectName("1024");
  delete_->setAutoDefault(false);
  list_ = new QListWidget;
  list_->setObjectName("1032");
  auto* people_page = new QGridLayout;
  people_page->addWidget(
      Paragraph("Type your name (e.g., John) and click Add Person. Add housemates "
                "the same way. To delete a name, select it and click Delete "
                "Person."),
      0, 0, 1, 3);
  auto* name_label = new QLabel("&Name:");
  name_label->setBuddy(name_);
  people_page->addWidget(name_label, 1, 0);
  people_page->addWidget(name_, 1, 1);
  people_page->addWidget(add_, 1, 2);
  auto* list_label = new QLabel("&People in your household:");
  list_label->setBuddy(list_);
  people_page->addWidget(list_label, 2, 0, 1, 2);
  people_page->addWidget(delete_, 2, 2);
  people_page->addWidget(list_, 3, 0, 1, 3);
  people_page->addWidget(Paragraph("After adding eveyone, click Next."), 4, 0, 1, 3);
  auto* page2 = MakePage(1053, people_page);
  page2->setObjectName("133");
  setPage(kPeople, page2);

  // Page 3.
  payer_ = new QComboBox;
  payer_->setObjectName("1043");
  auto* payer = new QVBoxLayout;
  payer->addWidget(
      Paragraph("Make your best guess. Who goes to the grocery store most often or "
                "handles paying most of the bills?"));
  auto* payer_label = Paragraph(
      "Leave the name shown below, or choose another one from the list (press the arrow to see "
      "the list):");
  payer_label->setBuddy(payer_);
  payer->addWidget(payer_label);
  payer->addWidget(payer_);
  payer->addStretch();
  auto* page3 = MakePage(1054, payer);
  page3->setObjectName("134");
  setPage(kPayer, page3);

  // Page 4.
  tax_rate_ = new QLineEdit(QString::fromStdString(FormatPercent(0)));
  tax_rate_->setObjectName("1045");
  auto* tax = new QVBoxLayout;
  tax->addWidget(
      Paragraph("If you don't know your tax rate offhand, look on a receipt from a "
                "store where you paid tax on something."));
  auto* tax_label = Paragraph("Type a percentage (e.g., 8.25%):");
  tax_label->setBuddy(tax_rate_);
  tax->addWidget(tax_label);
  tax->addWidget(tax_rate_);
  tax->addWidget(Paragraph("You can easily change this tax rate later."));
  tax->addStretch();
  auto* page4 = MakePage(1055, tax);
  page4->setObjectName("135");
  setPage(kTax, page4);

  // Page 5.
  auto* closing = new QVBoxLayout;
  closing->addWidget(Paragraph(
      "From now on, it doesn't matter who pays for what. Just tell everyone to save a record of "
      "all shared expenses they pay for. Then enter receipts in Divvyloom to find out who owes "
      "who what."));
  closing->addWidget(Paragraph(
      "To share expenses in other ways (say, to pay different amounts for food), or to add or "
      "remove people as the household roster changes, use the Settings command in the Edit "
      "menu."));
  closing->addWidget(Paragraph(
      "Don't forget that Divvyloom Help is really great. So after doing the Quick Start example, "
      "learn all the ins and outs of Divvyloom by visiting the Help menu."));
  closing->addStretch();
  auto* page5 = MakePage(1056, closing);
  page5->setObjectName("136");
  setPage(kClosing, page5);

  connect(this, &QWizard::currentIdChanged, this, &SetupWizard::PageShown);
  // textEdited comes only from the user's typing, not from setText, so copying a list name into
  // the field does not run NameEdited and move the selection again.
  connect(name_, &QLineEdit::textEdited, this, &SetupWizard::NameEdited);
  connect(add_, &QPushButton::clicked, this, &SetupWizard::AddPersonName);
  connect(delete_, &QPushButton::clicked, this, &SetupWizard::DeletePersonName);
  // Needed besides the row handler below: a click on the row that is already current changes no
  // row, yet it must bring that name back into the field.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    name_->setText(item->text());
    name_->selectAll();
    name_->setFocus();
    UpdateButtons();
  });
  // Covers moves with the arrow keys. It leaves the focus in the list, so the next key press still
  // moves the row.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list has no current item, and item(-1) would be null.
    if (row < 0 || list_->signalsBlocked()) return;
    name_->setText(list_->item(row)->text());
    name_->selectAll();
    UpdateButtons();
  });
}

QStringList SetupWizard::people() const {
  QStringList names;
  for (int i = 0; i < list_->count(); ++i) names << list_->item(i)->text();
  return names;
}

void SetupWizard::PageShown(int id) {
  if (id == kPeople) {
    name_->setFocus();
    name_->selectAll();
    NameEdited();
  } else if (id == kPayer) {
    // Must be read before clear(), which empties the current text. Page 2 may have changed since
    // the last visit, so the box is refilled each time this page shows.
    const QString chosen = payer_->currentText();
    payer_->clear();
    payer_->addItems(people());
    const int again = PeopleEntry::PrefixMatch(people(), chosen);
    // A first visit has no earlier choice and takes row 0, which exists because page 2 cannot be
    // passed with an empty list. Later the choice is found by prefix: if "Ann" was deleted but
    // "Anna" remains, Anna is selected; with neither, it is row 0 again.
    payer_->setCurrentIndex(again >= 0 && !chosen.isEmpty() ? again : 0);
  } else if (id == kTax) {
    tax_rate_->setFocus();
    tax_rate_->selectAll();
  }
  UpdateButtons();
}

void SetupWizard::NameEdited() {
  const int match = PeopleEntry::PrefixMatch(people(), name_->text());
  if (match >= 0 && list_->currentRow() != match) {
    // Without the blocker the row handler would put the full name in the field: typing "B" with
    // Bob listed would turn into "Bob" in mid-word. When nothing matches, the current row stays
    // where it was.
    const QSignalBlocker quiet(list_);
    list_->setCurrentRow(match);
  }
  UpdateButtons();
}

void SetupWizard::UpdateButtons() {
  const bool may_add = PeopleEntry::MayAdd(people(), name_->text());
  add_->setEnabled(may_add);
  // Deletion takes the current row, not the text; typing has already moved that row to this match.
  delete_->setEnabled(PeopleEntry::PrefixMatch(people(), name_->text()) >= 0);
  // After QWizard's own update of its buttons, which sets Next as the default again.
  QTimer::singleShot(0, this, [this, may_add] {
    // The page may have changed before the timer fires; the other pages keep the default QWizard
    // gave them.
    if (currentId() != kPeople) return;
    // Enter adds a name while it is new and goes to the next page otherwise. After "Bob" was
    // added, the field still holds "Bob", which is now taken, so a second Enter means Next.
    add_->setDefault(may_add);
    if (QAbstractButton* next = button(QWizard::NextButton))
      if (auto* push = qobject_cast<QPushButton*>(next)) push->setDefault(!may_add);
  });
}

void SetupWizard::AddPersonName() {
  const QString name = name_->text();
  if (!PeopleEntry::MayAdd(people(), name)) {
    // A taken name gets a message; an empty field is passed over in silence.
    if (!name.isEmpty()) ShowMessage(this, Text(kStringNameTaken));
  } else if (IsReservedName(name)) {
    ShowMessage(this, Text(kStringNameReserved));
  } else {
    // Finds the first name that sorts after the new one, which keeps the list sorted: with Ann and
    // Carl listed, Bob stops at row 1, before Carl.
    int at = 0;
    while (at < list_->count() && CompareNames(list_->item(at)->text(), name) <= 0) ++at;
    list_->insertItem(at, name);
    const QSignalBlocker quiet(list_);
    list_->setCurrentRow(at);
  }
  name_->selectAll();
  name_->setFocus();
  UpdateButtons();
}

void SetupWizard::DeletePersonName() {
  const int row = list_->currentRow();
  if (row < 0) return;
  {
    // Taking the current item changes the current row, and the row handler would write a passing
    // name into the field. The field is set once, after the block, when the new row is settled.
    const QSignalBlocker quiet(list_);
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete list_->takeItem(row);
    // The name after the deleted one moves up into its row and is selected. After deleting the
    // last of three, row 2, min(2, 1) selects the new last row, 1.
    if (list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
  }
  name_->setText(list_->count() > 0 ? list_->currentItem()->text() : Text(kStringNewPerson));
  name_->selectAll();
  name_->setFocus();
  UpdateButtons();
}

// QWizard calls this on Next and on Finish; false keeps the page. Back does not call it, but a
// page left that way must be passed again before Finish.
bool SetupWizard::validateCurrentPage() {
  if (currentId() == kPeople && list_->count() == 0) {
    ShowMessage(this, Text(kStringNoPeople));
    name_->setFocus();
    return false;
  }
  if (currentId() == kTax) {
    double rate = 0;
    const EntryError e = ParsePercent(tax_rate_->text().toStdString(), &rate);
    if (e != EntryError::kNone) {
      ShowMessage(this, QString::fromUtf8(EntryErrorMessage(e)));
      tax_rate_->setFocus();
      tax_rate_->selectAll();
      return false;
    }
    // Puts the rate back in FormatPercent's form, so the user sees how the entry was read, and
    // Write parses this text again.
    tax_rate_->setText(QString::fromStdString(FormatPercent(rate)));
  }
  return QWizard::validateCurrentPage();
}

void SetupWizard::Write() {
  const StoreId store = StoreIdOf(doc_.main());
  const QStringList names = people();
  const QString payer = payer_->currentText();
  double rate = 0;
  // The result is not tested because page 4 let only a parsed rate through.
  ParsePercent(tax_rate_->text().toStdString(), &rate);
  // The people and both defaults go into one action, so a single undo takes back the whole setup.
  doc_.RunAction(action::kSetup, true, [&] {
    ObjRef paid_by = ObjRef{};
    for (const QString& name : names) {
      const ObjRef person = AddPerson(store, name.toStdU16String()).person;
      // An exact comparison is enough: the payer box was filled with these same strings from
      // people(). The reference has to be caught here, as it exists only once the person is added.
      if (name == payer) paid_by = person;
    }
    const ObjRef model = MakeRef(store, doc_ref::kNewReceipt);
    Receipt::PaidBy::Set(model, paid_by);
    ReceiptItem::TaxRate::Set(model, 0, rate);
  });
}

}  // namespace dl
