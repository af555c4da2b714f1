/*
 * Builds the page setup form from a PageSetupValues and, on OK, turns what it shows back into one.
 * The constructor fills the widgets, which then hold the user's choices; values_ does not follow
 * them while the window is open. accept() runs Apply, which sets the printer from the widgets and
 * reads values_ back from it, then tests the resulting printable area against the least that a
 * report needs. Only a pass reaches QDialog::accept, so values() is meant to be read after that.
 */
#include "printing/page_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/failure_report.h"
#include "printing/print_job.h"
#include "printing/printer_setup.h"

namespace dl {

namespace {

constexpr StringId kStringMarginsTooWide{32931};
// The receipts report has the most columns.
constexpr size_t kWidestReport = 9;

// Must agree with the decimals of the spin boxes, 2 for metric and 3 for inches, so that the last
// digit shown is one whole unit: 25.40 mm is 2540 and 1.250 inches is 1250.
int Scale(MeasurementSystem units) {
  return units == MeasurementSystem::kMetric ? 100 : 1000;  // units per millimetre or inch
}

}  // namespace

PageSetupDialog::PageSetupDialog(const PageSetupValues& values, QPrinter& printer,
                                 MeasurementSystem units, QWidget* parent)
    : QDialog(parent), printer_(printer), units_(units), values_(values) {
  setObjectName(QStringLiteral("pageSetup"));
  setWindowTitle(QStringLiteral("Page Setup"));

  auto* paper_box = new QGroupBox(QStringLiteral("Paper"), this);
  paper_ = new QComboBox(paper_box);
  paper_->setObjectName(QStringLiteral("paperSize"));
  // The rows of the combo box run parallel to sizes_, and Apply uses the row number as an index
  // into it, so neither may be sorted or filtered alone.
  sizes_ = SupportedPageSizes(printer);
  const QPageSize current = StoredPageSize(values, printer);
  // A stored size that the printer doesn't list gets the first row, so it can still be shown and
  // chosen.
  if (!std::any_of(sizes_.begin(), sizes_.end(),
                   [&](const QPageSize& s) { return s.isEquivalentTo(current); }))
    sizes_.prepend(current);
  bool shown = false;  // sizes of the same dimensions (Letter, Note) show the first
  for (const QPageSize& s : sizes_) {
    paper_->addItem(s.name());
    // Custom sizes all share one id, so they are told apart by their dimensions; any other size is
    // matched by id.
    if (!shown &&
        (current.id() == QPageSize::Custom ? s.isEquivalentTo(current) : s.id() == current.id())) {
      paper_->setCurrentIndex(paper_->count() - 1);
      shown = true;
    }
  }
  auto* paper_label = new QLabel(QStringLiteral("Si&ze:"), paper_box);
  paper_label->setBuddy(paper_);
  auto* paper_layout = new QFormLayout(paper_box);
  paper_layout->addRow(paper_label, paper_);

  auto* orientation_box = new QGroupBox(QStringLiteral("Orientation"), this);
  portrait_ = new QRadioButton(QStringLiteral("P&ortrait"), orientation_box);
  portrait_->setObjectName(QStringLiteral("portrait"));
  landscape_ = new QRadioButton(QStringLiteral("L&andscape"), orientation_box);
  landscape_->setObjectName(QStringLiteral("landscape"));
  (values.landscape ? landscape_ : portrait_)->setChecked(true);
  auto* orientation_layout = new QVBoxLayout(orientation_box);
  orientation_layout->addWidget(portrait_);
  orientation_layout->addWidget(landscape_);

  const bool metric = units == MeasurementSystem::kMetric;
  auto* margin_box = new QGroupBox(
      metric ? QStringLiteral("Margins (millimeters)") : QStringLiteral("Margins (inches)"), this);
  auto* margin_layout = new QGridLayout(margin_box);
  const char* names[4] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
  const char* labels[4] = {"&Left:", "&Top:", "&Right:", "&Bottom:"};
  for (int side = 0; side < 4; ++side) {
    auto* spin = new QDoubleSpinBox(margin_box);
    spin->setObjectName(QString::fromLatin1(names[side]));
    // Set before the range and the value, because the spin box rounds both to its current
    // decimals: at the default of two, 1.125 inches would lose its last digit.
    spin->setDecimals(metric ? 2 : 3);
    spin->setRange(0, metric ? 9999.99 : 999.999);
    // A margin of 72 points shows as 25.40 mm (2540 / 100) or 1.000 inch (1000 / 1000).
    spin->setValue(PointsToMarginUnits(values.margins[static_cast<size_t>(side)], units) /
                   static_cast<double>(Scale(units)));
    auto* label = new QLabel(QString::fromLatin1(labels[side]), margin_box);
    label->setBuddy(spin);
    // Sides 0 to 3 are left, top, right, bottom: left and right share row 0, top and bottom row 1,
    // with right and bottom in the second pair of columns.
    margin_layout->addWidget(label, side % 2, side < 2 ? 0 : 2);
    margin_layout->addWidget(spin, side % 2, side < 2 ? 1 : 3);
    margins_[static_cast<size_t>(side)] = spin;
  }
  // Tab goes left, right, top, bottom, as the boxes stand.
  setTabOrder(margins_[0], margins_[2]);
  setTabOrder(margins_[2], margins_[1]);
  setTabOrder(margins_[1], margins_[3]);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &PageSetupDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &PageSetupDialog::reject);

  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(paper_box, 1);
  row->addWidget(orientation_box);
  top->addLayout(row);
  top->addWidget(margin_box);
  top->addWidget(buttons);
}

// Rounds rather than truncates because the product can fall just below a whole number: 0.29 * 100
// is 28.999... in binary and must give 29.
int PageSetupDialog::marginUnits(int side) const {
  return static_cast<int>(
      std::lround(margins_[static_cast<size_t>(side)]->value() * Scale(units_)));
}

void PageSetupDialog::Apply() {
  const int index = paper_->currentIndex();
  // The combo box reports -1 when nothing is selected; the printer then keeps its size.
  if (index >= 0 && index < sizes_.size()) printer_.setPageSize(sizes_[index]);
  printer_.setPageOrientation(landscape_->isChecked() ? QPageLayout::Landscape
                                                      : QPageLayout::Portrait);
  // Read back only after size and orientation are set. The margins follow, so those typed in the
  // form replace whatever this result carries.
  values_ = PaperOf(printer_, values_);
  for (int side = 0; side < 4; ++side)
    values_.margins[static_cast<size_t>(side)] = MarginUnitsToPoints(marginUnits(side), units_);
}

void PageSetupDialog::accept() {
  const PageSetupValues before = values_;
  Apply();
  // The room left for the widest report, in the printer's device units.
  DeviceMeasure measure(&printer_);
  // Measured after Apply, so the fonts and the paper are those of the printer as now chosen.
  const MinimumArea least =
      MinimumPrintableArea(kWidestReport, ReportFonts::FromStrings(), measure);
  const Rect printable = PrintableRect(GeometryOf(printer_, values_.margins));
  if (printable.width() < least.width || printable.height() < least.height) {
    // values() returns to what it was before this OK, while the widgets keep the user's entries
    // for correction.
    values_ = before;
    ShowMessage(this, Text(kStringMarginsTooWide));
    return;
  }
  QDialog::accept();
}

}  // namespace dl
