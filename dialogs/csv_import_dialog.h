// The Import window (File > Import...): the receipts a CSV file becomes, before they are entered.
// It shows the layout found in the file; for a table of other columns each of Date, Paid To,
// Total, Paid By, Charge To and Description is mapped to one of its columns. The date order and
// the decimal separator, guessed from the data, can be changed. Every change plans the import
// afresh (document/csv_import.h): the preview lists each receipt as the summary will show it, the
// refused rows with their reasons, and the people the file names that the household lacks, with
// the offer to add them. Nothing is written until Write, one Import action; OK is enabled while
// some receipt would be entered and the whole file was read.
#ifndef DIVVYLOOM_DIALOGS_CSV_IMPORT_DIALOG_H_
#define DIVVYLOOM_DIALOGS_CSV_IMPORT_DIALOG_H_

#include <QDialog>

#include "document/csv_import.h"
#include "document/csv_table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace dl {

class Document;

class CsvImportDialog : public QDialog {
  Q_OBJECT

 public:
  // `file`: the name the title shows.
  CsvImportDialog(Document& document, CsvTable table, const QString& file, QWidget* parent);

  const CsvOptions& options() const { return options_; }
  const CsvPlan& plan() const { return plan_; }
  // After the dialog was accepted: enters the planned receipts (adding the unknown people when
  // the offer is checked).
  CsvImported Write();

 private:
  void FillColumnChoices();
  // Reads the controls into the options, plans and shows the outcome.
  void Replan();
  void ShowPlan();

  Document& document_;
  const CsvTable table_;
  CsvOptions options_;
  CsvPlan plan_;
  bool filling_ = false;  // the controls are being set from the options

  QLabel* layout_ = nullptr;
  QWidget* mapping_ = nullptr;
  QComboBox* fields_[csv_field::kCount] = {};
  QCheckBox* header_ = nullptr;
  QComboBox* date_order_ = nullptr;
  QComboBox* decimal_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QTableWidget* refused_ = nullptr;
  QCheckBox* add_people_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_CSV_IMPORT_DIALOG_H_
