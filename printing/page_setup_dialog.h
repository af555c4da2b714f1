// The Page Setup window: the paper (from the printer's list), the orientation and the four
// margins, shown in millimetres with two decimals or in inches with three, by the user's
// measurement system. OK refuses margins that leave too little room to print and keeps the
// window open. Nothing here writes the document: the caller stores values() on OK.
#ifndef DIVVYLOOM_PRINTING_PAGE_SETUP_DIALOG_H_
#define DIVVYLOOM_PRINTING_PAGE_SETUP_DIALOG_H_

#include <QDialog>
#include <QPageSize>
#include <array>

#include "printing/page_setup_values.h"

class QComboBox;
class QDoubleSpinBox;
class QPrinter;
class QRadioButton;

namespace dl {

class PageSetupDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `values` on `printer` (the printer of the document's page setup), which OK sets to
  // the chosen paper and orientation.
  PageSetupDialog(const PageSetupValues& values, QPrinter& printer, MeasurementSystem units,
                  QWidget* parent);

  // The values as shown: the paper, orientation and printable area of the printer set to them,
  // the margins in points.
  PageSetupValues values() const { return values_; }
  // A margin (0 left, 1 top, 2 right, 3 bottom) in the dialog's units: hundredths of a
  // millimetre or thousandths of an inch.
  int marginUnits(int side) const;

  void accept() override;

 private:
  // The printer set to the paper and orientation shown; values_ read back from it.
  void Apply();

  QPrinter& printer_;
  MeasurementSystem units_;
  PageSetupValues values_;
  QList<QPageSize> sizes_;
  QComboBox* paper_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
  std::array<QDoubleSpinBox*, 4> margins_{};
};

}  // namespace dl

#endif  // DIVVYLOOM_PRINTING_PAGE_SETUP_DIALOG_H_
