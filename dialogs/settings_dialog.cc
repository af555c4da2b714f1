/*
 * Lets the user edit the people, the categories with one percentage column per person, the
 * defaults for new receipts and the remembered Paid To names. Load copies the store into the
 * controls, and editing changes only the controls. Collect turns them into a SettingsEdit, which
 * the cell rules check against, accept() checks as a whole and Write passes to AcceptSettings. The
 * two rules classes and PersonCommitted keep name boxes and category columns in step with the
 * lists. An application-wide event filter and the focus signal check a field as the user leaves
 * it.
 */
#include "dialogs/settings_dialog.h"
#include "app/help_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/failure_report.h"
#include "dialogs/edit_list.h"
#include "dialogs/names.h"
#include "ledger/records.h"
#include "ledger/settings_rows.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr StringId kStringPeopleColumns{32893}, kStringCategoryColumns{32865};
constexpr StringId kStringNewPerson{32886}, kStringNewCategory{32885};
constexpr StringId kStringPersonInUse{32862}, kStringCategoryInUse{32861};
constexpr StringId kStringRechecked{32882};
constexpr int kPersonColumnWidth = 60;

QString EntryMessage(EntryError code) {
  return QString::fromUtf8(EntryErrorMessage(code));
}

std::string Utf8(const QString& text) {
  return text.toStdString();
}

void SelectPart(QLineEdit* editor, const DateSelection& part) {
  // The part's end is exclusive while QLineEdit wants a length: 3 to 5 selects two characters.
  editor->setSelection(part.start, part.end - part.start);
}

QLabel* Label(const QString& text, QWidget* buddy = nullptr) {
  // Created without a parent; the layout it is added to hands it to the group box.
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  if (buddy) label->setBuddy(buddy);
  return label;
}

}  // namespace

// The people list's rules. Column 0 is the name, 1 the moved-in date and 2 the moved-out date. A
// checked person's name also stands in the Paid By and Charge To boxes, and each change here must
// carry over to them.
class SettingsDialog::PeopleRules : public CellRules {
 public:
  explicit PeopleRules(SettingsDialog* d) : d_(d) {}

  StringId QueryDeleteRow(int row, bool remove) override {
    EditList* list = d_->people_;
    const QString name = list->text(row, 0);
    // A person already in the store is never deletable. One added in this dialog has no item data
    // and is kept only while CategoryCellFor finds a cell for the name in the collected edit.
    if (list->itemData(row) || CategoryCellFor(d_->Collect(), name.toStdU16String()))
      return kStringPersonInUse;
    if (remove) {
      // The search starts at 1 because column 0 holds the category names. A miss comes back
      // negated, so only a positive result is a column to remove.
      const int column = d_->categories_->FindColumn(1, name);
      if (column > 0) d_->categories_->removeColumn(column);
      RemoveName(d_->paid_by_, name);
      RemoveName(d_->charge_to_, name);
      d_->UpdateCategoryAdd();
    }
    return StringId{};
  }

  QString CellTip(int, int column, bool on_check) const override {
    if (column == 0 && on_check) return Text(StringId{32892});
    if (column == 1) return Text(StringId{32873});
    if (column == 2) return Text(StringId{32872});
    return {};
  }

  void ToggleCheck(int row) override {
    EditList* list = d_->people_;
    const QString name = list->text(row, 0);
    const bool now = !list->checked(row);
    list->setChecked(row, now);
    if (!now) {
      RemoveName(d_->paid_by_, name);
      RemoveName(d_->charge_to_, name);
      // The date must be in the cell before BeginEdit, which takes the cell's text as the one to
      // edit. A date already there is kept.
      if (list->text(row, 2).isEmpty())
        list->setText(row, 2, QString::fromStdString(FormatDate(TodayDate())));
      list->BeginEdit(2, row);
    } else {
      AddName(d_->paid_by_, name);
      AddName(d_->charge_to_, name);
      // Shown before the editor opens, since a message box would take the focus from it.
      ShowMessage(d_, Text(kStringRechecked), false);
      list->BeginEdit(2, row);
      // Widens the selection from the first date part to the whole date, so that one key clears
      // it.
      list->editor()->selectAll();
    }
  }

  bool ValidateEdit(int row, int column, QString* text) override {
    EditList* list = d_->people_;
    if (column == 0) {
      // The new text is not in the list yet, so it is passed beside the collected rows. Collect
      // keeps the list's order, which lets the row number serve as the index.
      if (const StringId m =
              CheckName(d_->Collect(), true, static_cast<size_t>(row), text->toStdU16String())) {
        ShowMessage(d_, Text(m));
        return false;
      }
      // RenameName adds the new name even when the old one is absent, so an unchecked person must
      // not reach it or the name would appear in the boxes. For a row just added this same call is
      // what first puts its name there.
      if (list->checked(row)) {
        RenameName(d_->paid_by_, list->savedText(), *text);
        RenameName(d_->charge_to_, list->savedText(), *text);
      }
      return true;
    }
    std::string normal;
    // The normal form goes to a separate string, so a refused text stays as the user typed it.
    if (const EntryError e = CheckDateCell(Utf8(*text), &normal); e != EntryError::kNone) {
      ShowMessage(d_, EntryMessage(e));
      return false;
    }
    *text = QString::fromStdString(normal);
    return true;
  }

  void EditorFocused(QLineEdit* editor, int column) override {
    if (column == 0)
      editor->selectAll();
    else
      SelectPart(editor, FirstDatePart(Utf8(editor->text())));
  }

  // In a date cell the arrows step from part to part. True is returned in either case, so the
  // editor does not also move its cursor; in the name column the arrows work as usual.
  bool EditorArrow(QLineEdit* editor, int column, int direction) override {
    if (column == 0) return false;
    // With a part selected the cursor stands at its end, so the selection's start is what tells
    // which part is the current one.
    const int start =
        editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
    SelectPart(editor, NextDatePart(Utf8(editor->text()), start, direction));
    return true;
  }

 private:
  SettingsDialog* d_;
};

// The category list's rules. Column 0 is the name, and column c from 1 on is the share of the
// person in its title, held at percents[c - 1] in a SettingsEdit. Only checked categories stand in
// the Charge To box.
class SettingsDialog::CategoryRules : public CellRules {
 public:
  explicit CategoryRules(SettingsDialog* d) : d_(d) {}

  StringId QueryDeleteRow(int row, bool remove) override {
    EditList* list = d_->categories_;
    if (list->itemData(row)) return kStringCategoryInUse;
    if (remove) RemoveName(d_->charge_to_, list->text(row, 0));
    return StringId{};
  }

  QString CellTip(int, int column, bool on_check) const override {
    return column == 0 && on_check ? Text(StringId{32864}) : QString();
  }

  void ToggleCheck(int row) override {
    EditList* list = d_->categories_;
    const bool now = !list->checked(row);
    list->setChecked(row, now);
    if (now)
      AddName(d_->charge_to_, list->text(row, 0));
    else
      RemoveName(d_->charge_to_, list->text(row, 0));
  }

  bool ValidateEdit(int row, int column, QString* text) override {
    EditList* list = d_->categories_;
    if (column == 0) {
      if (const StringId m =
              CheckName(d_->Collect(), false, static_cast<size_t>(row), text->toStdU16String())) {
        ShowMessage(d_, Text(m));
        return false;
      }
      if (list->checked(row)) RenameName(d_->charge_to_, list->savedText(), *text);
      return true;
    }
    // An emptied cell is accepted as it is and leaves the row's other shares alone.
    if (text->isEmpty()) return true;
    SettingsEdit edit = d_->Collect();
    const size_t r = static_cast<size_t>(row), c = static_cast<size_t>(column - 1);
    // Works on a collected copy, so a refusal leaves the list untouched.
    if (const EntryError e = SetPercentCell(&edit, r, c, Utf8(*text)); e != EntryError::kNone) {
      ShowMessage(d_, EntryMessage(e));
      return false;
    }
    const std::vector<std::string>& cells = edit.categories[r].percents;
    // SetPercentCell may have changed other shares of the row, so they are written back. With
    // three people and an edit in column 2, c is 1 and cells 0 and 2 go to columns 1 and 3. The
    // edited cell lies under the editor and gets its text through `text` when the commit goes on.
    for (size_t i = 0; i < cells.size(); ++i)
      if (i != c) list->setText(row, static_cast<int>(i) + 1, QString::fromStdString(cells[i]));
    *text = QString::fromStdString(cells[c]);
    return true;
  }

 private:
  SettingsDialog* d_;
};

SettingsDialog::SettingsDialog(Document& doc, QWidget* parent)
    : QDialog(parent),
      doc_(doc),
      people_rules_(std::make_unique<PeopleRules>(this)),
      category_rules_(std::make_unique<CategoryRules>(this)) {
  setObjectName("132");
  setWindowTitle("Settings");
  setProperty("helpContext", help::CommandContext(cmd::kSettings));

  people_ = new EditList;
  people_->setObjectName("1032");
  people_->setAccessibleName("People in Your Household");
  // Both lists draw check marks, allow editing from column 0 on and keep their rows in name order.
  people_->Initialize(Text(kStringPeopleColumns), people_rules_.get(), true, 0, true);
  add_person_ = new QPushButton("&Add");
  add_person_->setObjectName("1033");
  add_person_->setAccessibleName("Add person");
  // Push buttons in a dialog are auto-default, so a focused one would take over the Return key.
  // Turning that off here and on the others leaves Return to Accept.
  add_person_->setAutoDefault(false);

  categories_ = new EditList;
  categories_->setObjectName("1036");
  categories_->setAccessibleName("Custom Expense Categories");
  categories_->Initialize(Text(kStringCategoryColumns), category_rules_.get(), true, 0, true);
  add_category_ = new QPushButton("A&dd");
  add_category_->setObjectName("1037");
  add_category_->setAccessibleName("Add category");
  add_category_->setAutoDefault(false);

  charge_to_ = new QComboBox;
  charge_to_->setObjectName("1041");
  paid_by_ = new QComboBox;
  paid_by_->setObjectName("1043");
  paid_to_ = new QComboBox;
  paid_to_->setObjectName("1064");
  for (QComboBox* box : {charge_to_, paid_by_, paid_to_}) SetUpNameBox(box);
  taxed_ = new QCheckBox("&Tax:");
  taxed_->setObjectName("1044");
  tax_rate_ = new QLineEdit;
  tax_rate_->setObjectName("1045");
  tax_rate_->setAccessibleName("Tax rate");
  remove_ = new QPushButton("&Remove");
  remove_->setObjectName("1065");
  remove_->setAutoDefault(false);
  accept_ = new QPushButton("Accept");
  accept_->setObjectName("1");
  accept_->setDefault(true);
  cancel_ = new QPushButton("Cancel");
  cancel_->setObjectName("2");
  cancel_->setAutoDefault(false);

  auto* people_group = new QGroupBox("People in Your Household");
  people_group->setObjectName("1030");
  auto* pg = new QGridLayout(people_group);
  auto* people_text = Label("Type below to modify names or dates.");
  people_text->setObjectName("1031");
  pg->addWidget(people_text, 0, 0, 1, 2);
  pg->addWidget(people_, 1, 0, 2, 1);
  pg->addWidget(add_person_, 1, 1, Qt::AlignTop);

  auto* category_group = new QGroupBox("Custom Expense Categories");
  category_group->setObjectName("1034");
  auto* cg = new QGridLayout(category_group);
  auto* category_text =
      Label("Type new percentages to modify categories. Changes apply to all receipts.");
  category_text->setObjectName("1035");
  cg->addWidget(category_text, 0, 0, 1, 2);
  cg->addWidget(categories_, 1, 0, 2, 1);
  cg->addWidget(add_category_, 1, 1, Qt::AlignTop);

  auto* defaults_group = new QGroupBox("New Receipt Settings");
  defaults_group->setObjectName("1038");
  auto* dg = new QGridLayout(defaults_group);
  auto* defaults_text = Label("Type default settings for new receipts");
  defaults_text->setObjectName("1039");
  dg->addWidget(defaults_text, 0, 0, 1, 2);
  dg->addWidget(Label("C&harge To:", charge_to_), 1, 0);
  dg->addWidget(charge_to_, 1, 1);
  dg->addWidget(Label("&Paid By:", paid_by_), 2, 0);
  dg->addWidget(paid_by_, 2, 1);
  dg->addWidget(taxed_, 3, 0);
  dg->addWidget(tax_rate_, 3, 1);

  auto* paid_to_group = new QGroupBox("Paid To List");
  auto* tg = new QGridLayout(paid_to_group);
  tg->addWidget(Label("Remove names that Divvyloom remembers in the Paid To list."), 0, 0, 1, 3);
  tg->addWidget(Label("Paid T&o:", paid_to_), 1, 0);
  tg->addWidget(paid_to_, 1, 1);
  tg->addWidget(remove_, 1, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(accept_);
  buttons->addWidget(cancel_);

  auto* right = new QVBoxLayout;
  right->addWidget(defaults_group);
  right->addWidget(paid_to_group);
  right->addStretch();
  right->addLayout(buttons);
  auto* left = new QVBoxLayout;
  left->addWidget(people_group);
  left->addWidget(category_group);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 3);
  top->addLayout(right, 2);
  people_->setMinimumWidth(people_->header()->length() + 4);
  resize(760, 440);

  connect(add_person_, &QPushButton::clicked, this, &SettingsDialog::AddPersonRow);
  connect(add_category_, &QPushButton::clicked, this, &SettingsDialog::AddCategoryRow);
  connect(remove_, &QPushButton::clicked, this, &SettingsDialog::RemovePaidTo);
  connect(paid_to_, &QComboBox::editTextChanged, this,
          [this](const QString& text) { remove_->setEnabled(NameEntry(paid_to_, text) >= 0); });
  connect(people_, &EditList::cellChanged, this, &SettingsDialog::PersonCommitted);
  connect(categories_, &EditList::cellChanged, this, [this] { settings_changed_ = true; });
  connect(people_, &EditList::rowCountChanged, this, &SettingsDialog::UpdateCategoryAdd);
  connect(accept_, &QPushButton::clicked, this, &SettingsDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &SettingsDialog::reject);
  connect(qApp, &QApplication::focusChanged, this, &SettingsDialog::FocusChanged);
  // Installed on the application because presses and keys go to the child widgets, the cell
  // editors included, and must be judged before those act on them.
  qApp->installEventFilter(this);
  Load();
}

SettingsDialog::~SettingsDialog() {
  // The focus moves while the children are taken apart, after this object has stopped being a
  // SettingsDialog: nothing of it may hear that.
  disconnect(qApp, nullptr, this, nullptr);
  qApp->removeEventFilter(this);
}

// The order matters: the people's columns must exist before the category rows fill them, and the
// name boxes must be full before the defaults are selected in them.
void SettingsDialog::Load() {
  settings_changed_ = false;
  const StoreId store = StoreIdOf(doc_.main());
  for (const PersonRow& p : PersonRows(store)) {
    // A sorted insert can shift earlier rows, so the dates go to the returned row before the next
    // person is inserted.
    const int row = people_->insertRow(QString::fromStdU16String(p.name), p.person, p.active);
    people_->setText(row, 1, QString::fromStdString(p.moved_in));
    people_->setText(row, 2, QString::fromStdString(p.moved_out));
    if (p.active) AddName(paid_by_, QString::fromStdU16String(p.name));
  }
  for (const ObjRef p : CategoryColumns(store))
    categories_->insertColumn(categories_->columnCount(), QString::fromStdU16String(ReadText(p)),
                              kPersonColumnWidth);
  UpdateCategoryAdd();
  for (const CategoryRow& c : CategoryRows(store)) {
    const int row = categories_->insertRow(QString::fromStdU16String(c.name), c.choice, c.active);
    for (size_t i = 0; i < c.percents.size(); ++i)
      categories_->setText(row, static_cast<int>(i) + 1, QString::fromStdString(c.percents[i]));
  }
  const ObjRef choices = MakeRef(store, doc_ref::kChargeChoices);
  for (uint32_t i = 0; i < ElementCount(choices, RefList::kElement); ++i) {
    const QString name = QString::fromStdU16String(ReadText(RefList::Entry::Get(choices, i)));
    // Left out, this entry is unknown to NameEntry, so LeaveField refuses it as a default.
    if (name != "Custom...") AddName(charge_to_, name);
  }
  const ObjRef model = MakeRef(store, doc_ref::kNewReceipt);
  const auto select = [](QComboBox* box, ObjRef chosen) {
    // No stored choice selects the first entry. A stored name that is not in the box, such as a
    // Paid By person who is no longer active, gives -1, and the next step blanks the text.
    box->setCurrentIndex(chosen == ObjRef{}
                             ? (box->count() > 0 ? 0 : -1)
                             : NameEntry(box, QString::fromStdU16String(ReadText(chosen))));
    if (box->currentIndex() < 0) box->setEditText(QString());
  };
  // Item 0 of the model receipt carries the default charge, tax flag and rate.
  select(charge_to_, ReceiptItem::ChargeTo::Get(model, 0));
  select(paid_by_, Receipt::PaidBy::Get(model));
  taxed_->setChecked(ReceiptItem::Flags::Get(model, 0) & ReceiptItem::kTaxed);
  tax_rate_->setText(QString::fromStdString(FormatPercent(ReceiptItem::TaxRate::Get(model, 0))));
  const ObjRef names = MakeRef(store, doc_ref::kPaidToNames);
  for (uint32_t i = 0; i < ElementCount(names, PaidToList::kElement); ++i)
    if (const ObjRef name = PaidToList::Name::Get(names, i))
      AddName(paid_to_, QString::fromStdU16String(ReadText(name)));
  paid_to_->setCurrentIndex(-1);
  paid_to_->setEditText(QString());
  remove_->setEnabled(false);
}

// A snapshot of the controls in row and column order, so people[r] is row r, and in every category
// percents[i] belongs to columns[i]. It is also taken in the middle of an edit, when the open
// cell's new text is not yet part of it.
SettingsEdit SettingsDialog::Collect() const {
  SettingsEdit edit;
  for (int r = 0; r < people_->rowCount(); ++r)
    edit.people.push_back({people_->itemData(r), people_->text(r, 0).toStdU16String(),
                           Utf8(people_->text(r, 1)), Utf8(people_->text(r, 2)),
                           people_->checked(r)});
  for (int c = 1; c < categories_->columnCount(); ++c)
    edit.columns.push_back(categories_->columnTitle(c).toStdU16String());
  for (int r = 0; r < categories_->rowCount(); ++r) {
    CategoryEdit row{categories_->itemData(r),
                     categories_->text(r, 0).toStdU16String(),
                     categories_->checked(r),
                     {}};
    for (int c = 1; c < categories_->columnCount(); ++c)
      row.percents.push_back(Utf8(categories_->text(r, c)));
    edit.categories.push_back(std::move(row));
  }
  const auto entry = [](const QComboBox* box) {
    const int at = NameEntry(box, box->currentText());
    // Takes the entry's own spelling: "anna" typed for the entry "Anna" yields "Anna". A text that
    // matches nothing is passed on as typed, for CheckAccept to judge.
    return (at >= 0 ? box->itemText(at) : box->currentText()).toStdU16String();
  };
  edit.charge_to = entry(charge_to_);
  edit.paid_by = entry(paid_by_);
  edit.taxed = taxed_->isChecked();
  edit.tax_rate = Utf8(tax_rate_->text());
  for (int i = 0; i < paid_to_->count(); ++i)
    edit.paid_to.push_back(paid_to_->itemText(i).toStdU16String());
  return edit;
}

// Tries the base, then "base 2", "base 3" and so on until neither list has the name. Both lists
// count because people and categories share the Charge To box.
QString SettingsDialog::FreeName(const QString& base) const {
  QString name = base;
  for (int n = 2; people_->FindRow(name) >= 0 || categories_->FindRow(name) >= 0; ++n)
    name = base + QString::asprintf(" %d", n);
  return name;
}

// Adds a checked row and opens its name. Nothing happens when either list refuses its open edit.
// The name reaches the boxes and gets a category column only when it is committed, through
// ValidateEdit and PersonCommitted, so a cancelled row leaves nothing behind there.
void SettingsDialog::AddPersonRow() {
  if (!categories_->CommitEdit() || !people_->CommitEdit()) return;
  // A name just committed may stand out of order, and insertRow relies on sorted rows to find its
  // place.
  people_->resort();
  const int row = people_->insertRow(FreeName(Text(kStringNewPerson)), ObjRef{}, true);
  people_->setFocus(Qt::OtherFocusReason);
  people_->BeginEdit(0, row);
  // Marks the row being edited, so it must follow BeginEdit.
  people_->setNewRow();
}

void SettingsDialog::AddCategoryRow() {
  if (!categories_->CommitEdit() || !people_->CommitEdit()) return;
  // Without a person's column there is no cell for the share set below.
  if (categories_->columnCount() < 2) return;
  categories_->resort();
  const int row = categories_->insertRow(FreeName(Text(kStringNewCategory)), ObjRef{}, true);
  categories_->setText(row, 1, QString::fromStdString(FormatPercent(1.0)));
  categories_->setFocus(Qt::OtherFocusReason);
  categories_->BeginEdit(0, row);
  categories_->setNewRow();
}

void SettingsDialog::RemovePaidTo() {
  const int at = NameEntry(paid_to_, paid_to_->currentText());
  // Only the box changes here; Collect later reports the names that are left, so Cancel keeps them
  // all.
  if (at >= 0) paid_to_->removeItem(at);
  // After a removal the box may move on to a neighbouring entry, which a second click would then
  // remove.
  paid_to_->setCurrentIndex(-1);
  paid_to_->setEditText(QString());
  remove_->setEnabled(false);
}

// Gives a committed person a category column under the right title. The list still names the
// edited cell during this signal, which is how a date commit is told apart; that only marks the
// settings as changed.
void SettingsDialog::PersonCommitted(const QString& saved, const QString& text) {
  settings_changed_ = true;
  if (people_->editingColumn() != 0) return;
  const int found = categories_->FindColumn(1, text);
  if (found > 0) {
    // The column exists already, as when only the case changed, so it keeps its shares and takes
    // the new spelling.
    categories_->setColumnTitle(found, text);
  } else {
    const int at = -found;
    // A column for every person before this commit: the commit renamed one.
    const bool rename = categories_->columnCount() == people_->rowCount() + 1;
    int old = rename ? categories_->FindColumn(1, saved) : 0;
    categories_->insertColumn(at, text, kPersonColumnWidth);
    if (old > 0) {
      // The insert moved the old column right if it stood at or after the new one. With columns B
      // and D at 1 and 2, renaming D to A inserts at 1 and finds D's shares at 3. Renaming B to Z
      // inserts at 3 and B stays at 1.
      if (old >= at) ++old;
      for (int r = 0; r < categories_->rowCount(); ++r)
        categories_->setText(r, at, categories_->text(r, old));
      categories_->removeColumn(old);
    }
  }
  UpdateCategoryAdd();
  categories_->viewport()->update();
}

void SettingsDialog::UpdateCategoryAdd() {
  add_category_->setEnabled(categories_->columnCount() > 1);
}

// An editable box gives the focus to its inner line edit, so a descendant counts as the box. The
// Paid To box is not among the checked fields and can be left with any text.
QWidget* SettingsDialog::CheckedFieldOf(QWidget* widget) const {
  for (QWidget* field : {static_cast<QWidget*>(charge_to_), static_cast<QWidget*>(paid_by_),
                         static_cast<QWidget*>(tax_rate_)})
    if (widget == field || field->isAncestorOf(widget)) return field;
  return nullptr;
}

// True when the field may be left. Otherwise shows the reason and puts the focus back, so a caller
// must then stop the action that was leaving it.
bool SettingsDialog::LeaveField(QWidget* field) {
  if (!check_on_leave_) return true;
  QString message;
  if (field == charge_to_ && NameEntry(charge_to_, charge_to_->currentText()) < 0) {
    message = Text(kStringChargeToUnknown);
  } else if (field == paid_by_ && NameEntry(paid_by_, paid_by_->currentText()) < 0) {
    message = Text(kStringPersonUnknown);
  } else if (field == tax_rate_) {
    double rate = 0;
    if (const EntryError e = ParsePercent(Utf8(tax_rate_->text()), &rate); e != EntryError::kNone)
      message = EntryMessage(e);
  }
  if (message.isEmpty()) return true;
  ShowMessage(this, message);
  activateWindow();  // the message box took the activation
  field->setFocus(Qt::OtherFocusReason);
  return false;
}

// Decides whether a left press may reach its target: first any open cell edit must commit, then
// the field just left must pass.
bool SettingsDialog::PressAllowed(QWidget* target) {
  if (target == cancel_) {
    // Cancel must work with a bad value in a field, so checking stays off until the next exec().
    check_on_leave_ = false;
    return true;
  }
  for (EditList* list : {categories_, people_}) {
    // A press inside the editor itself goes on with the edit.
    if (list->editingColumn() == -1 || target == list->editor()) continue;
    if (!list->CommitEdit()) return false;
    // A press in the same list must find its rows where the user saw them; sorting now could put
    // another row under the pointer.
    if (target != list && !list->isAncestorOf(target)) list->resort();
  }
  return CheckLeaving();
}

void SettingsDialog::FocusChanged(QWidget* old, QWidget* now) {
  QWidget* field = CheckedFieldOf(old);
  // Another application taking the focus asks nothing.
  if (field == nullptr || now == nullptr || !isAncestorOf(now) || CheckedFieldOf(now) == field)
    return;
  leaving_ = field;
  // The press that moved the focus asks at once (PressAllowed); any other move asks here.
  QTimer::singleShot(0, this, [this] { CheckLeaving(); });
}

bool SettingsDialog::CheckLeaving() {
  QWidget* field = leaving_;
  // Cleared before asking, so the focus changes around the message cannot bring up the same
  // question twice.
  leaving_ = nullptr;
  return field == nullptr || LeaveField(field);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // isAncestorOf holds only within one window, so a message box opened over the dialog gets its
  // events unfiltered.
  if (widget == nullptr || !isVisible() || (widget != this && !isAncestorOf(widget)))
    return QDialog::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    return !PressAllowed(widget);
  if (type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      QWidget* field = CheckedFieldOf(widget);
      // Stops the key before the focus moves on from a refused field.
      if (field != nullptr && !LeaveField(field)) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void SettingsDialog::accept() {
  if (!categories_->CommitEdit() || !people_->CommitEdit()) return;
  // Return can get here without leaving a field, so the whole edit is checked again.
  const SettingsRefusal refusal = CheckAccept(Collect());
  if (refusal.refused()) {
    ShowMessage(this, refusal.message ? Text(refusal.message) : EntryMessage(refusal.code));
    // Puts the focus where the refusal can be mended. Whatever is not one of the three messages
    // goes to the tax rate, so a new kind of refusal needs its own case.
    QWidget* focus = refusal.message == kStringNobodyChecked     ? static_cast<QWidget*>(people_)
                     : refusal.message == kStringChargeToUnknown ? static_cast<QWidget*>(charge_to_)
                     : refusal.message == kStringPersonUnknown   ? static_cast<QWidget*>(paid_by_)
                                                                 : static_cast<QWidget*>(tax_rate_);
    focus->setFocus(Qt::OtherFocusReason);
    return;
  }
  QDialog::accept();
}

int SettingsDialog::exec() {
  // An earlier Cancel may have left this off.
  check_on_leave_ = true;
  return QDialog::exec();
}

// Collects from the controls once more, so call it after an accepted exec() while the dialog still
// exists.
SettingsAccepted SettingsDialog::Write() {
  return AcceptSettings(doc_, Collect(), settings_changed_);
}

}  // namespace dl
