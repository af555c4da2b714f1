// The Settings dialog: the people with their moved-in and moved-out dates, the expense categories
// with a percentage per person, the defaults of new receipts and the remembered Paid To names.
// It edits copies on screen; nothing in the document changes until Write, which the caller runs
// after the dialog was accepted, inside its command (one "Change Settings" action).
//
// Invariant: the category list has one column per person row whose name was committed, titled
// with that name, in name order after the Category column; its Add button is enabled exactly when
// it has such a column.
#ifndef DIVVYLOOM_DIALOGS_SETTINGS_DIALOG_H_
#define DIVVYLOOM_DIALOGS_SETTINGS_DIALOG_H_

#include <QDialog>
#include <QPointer>
#include <memory>

#include "document/document.h"
#include "document/settings_accept.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace dl {

class EditList;

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsDialog(Document& doc, QWidget* parent);
  ~SettingsDialog() override;

  // After exec() returned Accepted: writes what the dialog holds as the "Change Settings" action.
  SettingsAccepted Write();
  // What the dialog holds now, as the write takes it.
  SettingsEdit Collect() const;

  void accept() override;
  int exec() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class PeopleRules;
  class CategoryRules;

  void Load();
  void AddPersonRow();
  void AddCategoryRow();
  void RemovePaidTo();
  void PersonCommitted(const QString& saved, const QString& text);
  void UpdateCategoryAdd();
  // May the focus leave `field`? Shows the refusal and gives the field the focus back.
  bool LeaveField(QWidget* field);
  QWidget* CheckedFieldOf(QWidget* widget) const;
  // A left press on `target`: commits the open cells and asks the field the press took the focus
  // from; false swallows the press.
  bool PressAllowed(QWidget* target);
  // Qt moves the focus before the pressed widget sees its press: a checked field that lost the
  // focus inside the dialog is noted, and asked by the press or on the next turn.
  void FocusChanged(QWidget* old, QWidget* now);
  bool CheckLeaving();
  // A name neither list has: `base`, else `base` followed by " 2", " 3", ...
  QString FreeName(const QString& base) const;

  Document& doc_;
  std::unique_ptr<PeopleRules> people_rules_;
  std::unique_ptr<CategoryRules> category_rules_;
  EditList* people_;
  EditList* categories_;
  QPushButton* add_person_;
  QPushButton* add_category_;
  QComboBox* charge_to_;
  QComboBox* paid_by_;
  QCheckBox* taxed_;
  QLineEdit* tax_rate_;
  QComboBox* paid_to_;
  QPushButton* remove_;
  QPushButton* accept_;
  QPushButton* cancel_;
  bool settings_changed_ = false;
  bool check_on_leave_ = true;
  QPointer<QWidget> leaving_;
};

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_SETTINGS_DIALOG_H_
