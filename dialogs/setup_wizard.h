// The document setup wizard: five pages that fill an empty household document with its people,
// the usual payer and the tax rate. The people entered live only in page 2's list until Finish;
// Write, run by the caller after the wizard finished, stores everything as one "Setup" action.
// Cancel leaves the document as it was.
#ifndef DIVVYLOOM_DIALOGS_SETUP_WIZARD_H_
#define DIVVYLOOM_DIALOGS_SETUP_WIZARD_H_

#include <QStringList>
#include <QWizard>

#include "document/document.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace dl {

// Page 2's rules over its sorted list of names and the typed text.
struct PeopleEntry {
  // The first name that begins with `text`, ignoring case; -1 when none (or `text` is empty).
  static int PrefixMatch(const QStringList& names, const QString& text);
  // "Add Person" is allowed: the text is not empty and no listed name compares equal to it.
  static bool MayAdd(const QStringList& names, const QString& text);
};

class SetupWizard : public QWizard {
  Q_OBJECT

 public:
  SetupWizard(Document& doc, QWidget* parent);

  // After exec() returned Accepted: the people (own choices included), the default Paid By and
  // the default tax rate, as the undoable action "Setup".
  void Write();

  QStringList people() const;
  bool validateCurrentPage() override;

 private:
  void PageShown(int id);
  void NameEdited();
  void AddPersonName();
  void DeletePersonName();
  void UpdateButtons();

  Document& doc_;
  QLineEdit* name_;
  QPushButton* add_;
  QPushButton* delete_;
  QListWidget* list_;
  QComboBox* payer_;
  QLineEdit* tax_rate_;
};

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_SETUP_WIZARD_H_
