/*
 * Shows how a parsed CSV table would become receipts and lets the user adjust the reading. The
 * constructor guesses the options, builds the controls and sets them while filling_ holds back
 * their signals. After that a changed control runs Replan, which copies the controls into options_
 * and calls ShowPlan to plan again and refill the preview and the refused rows. OK just accepts
 * the dialog; Write is a separate call that passes on the table, the options and the choice about
 * unknown people.
 */
#include "dialogs/csv_import_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/help_window.h"
#include "document/document.h"

namespace dl {

namespace {

// First entry of every column box, which is why a box's index is the column number plus 1.
const QString kNoColumn = QStringLiteral("(none)");
// The unknown people the Add box names; the rest it counts.
constexpr size_t kNamesShown = 8;

// The date order box lists these rows in this order, and Replan uses its index to look up the row
// here, so box and array must stay in step.
constexpr struct {
  DateOrder order;
  const char* text;
} kDateOrders[] = {
    {DateOrder::kYearMonthDay, "Year, month, day (2026-03-05)"},
    {DateOrder::kMonthDayYear, "Month, day, year (3/5/2026)"},
    {DateOrder::kDayMonthYear, "Day, month, year (5.3.2026)"},
};

// The sentence for kColumns stands after the switch, where it also serves a value outside the
// enumerators.
QString LayoutText(CsvLayout layout) {
  switch (layout) {
    case CsvLayout::kExport:
      return QStringLiteral("A Divvyloom export: every column is read as it was written.");
    case CsvLayout::kShares:
      return QStringLiteral(
          "Shares of a shared-expense service: each member with a positive share paid the row, "
          "the others are charged Custom amounts.");
    case CsvLayout::kColumns:
      break;
  }
  return QStringLiteral("A table of columns: choose the column each field comes from.");
}

// The table starts without rows and cannot be edited; callers set the row count before filling a
// row.
QTableWidget* NewTable(const QStringList& titles, const QString& id, QWidget* parent) {
  auto* t = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  t->setObjectName(id);
  t->setHorizontalHeaderLabels(titles);
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->horizontalHeader()->setStretchLastSection(true);
  t->setWordWrap(false);
  return t;
}

// Row `row` must exist already, because setItem does nothing outside the table, and there may be
// no more cells than columns, because the header item of each cell's column is read. The table
// owns the new items.
void SetRow(QTableWidget* t, int row, const QStringList& cells) {
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    // Amounts are found by their column title, so renaming "Total" in the preview means changing
    // it here too.
    if (t->horizontalHeaderItem(c)->text() == QLatin1String("Total"))
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, c, item);
  }
}

}  // namespace

CsvImportDialog::CsvImportDialog(Document& document, CsvTable table, const QString& file,
                                 QWidget* parent)
    : QDialog(parent), document_(document), table_(std::move(table)) {
  setObjectName(QStringLiteral("180"));
  setWindowTitle(QStringLiteral("Import %1").arg(file));
  setProperty("helpContext", help::CommandContext(cmd::kImport));
  // Reads the member table_, as the parameter `table` has been moved from.
  options_ = GuessCsvOptions(table_);

  layout_ = new QLabel(this);
  layout_->setObjectName(QStringLiteral("1400"));
  layout_->setWordWrap(true);

  mapping_ = new QWidget(this);
  auto* grid = new QGridLayout(mapping_);
  grid->setContentsMargins(0, 0, 0, 0);
  for (size_t f = 0; f < csv_field::kCount; ++f) {
    fields_[f] = new QComboBox(mapping_);
    // The ids count up from 1401 in field order.
    fields_[f]->setObjectName(QString::number(1401 + f));
    auto* label = new QLabel(QStringLiteral("%1:").arg(kCsvFieldNames[f]), mapping_);
    label->setBuddy(fields_[f]);
    // Fields run down three rows, then on to the next pair of columns: field 4 gets row 1, with
    // its label in column 2 and its box in column 3.
    const int row = static_cast<int>(f % 3), column = static_cast<int>(f / 3) * 2;
    grid->addWidget(label, row, column);
    grid->addWidget(fields_[f], row, column + 1);
    connect(fields_[f], &QComboBox::currentIndexChanged, this, &CsvImportDialog::Replan);
  }
  header_ = new QCheckBox(QStringLiteral("The first row holds the column &names"), mapping_);
  header_->setObjectName(QStringLiteral("1407"));
  // Row 3 lies below the three field rows, and the box spans both pairs of label and field.
  grid->addWidget(header_, 3, 0, 1, 4);
  // The column boxes are refilled first, since their entries change between names and numbers;
  // Replan then reads them.
  connect(header_, &QCheckBox::toggled, this, [this] {
    FillColumnChoices();
    Replan();
  });

  date_order_ = new QComboBox(this);
  date_order_->setObjectName(QStringLiteral("1408"));
  // Filled before the signal is connected further down, so selecting the first entry does not
  // start a Replan.
  for (const auto& d : kDateOrders) date_order_->addItem(QString::fromUtf8(d.text));
  decimal_ = new QComboBox(this);
  decimal_->setObjectName(QStringLiteral("1409"));
  decimal_->addItem(QStringLiteral("Point (12.50)"));
  decimal_->addItem(QStringLiteral("Comma (12,50)"));
  connect(date_order_, &QComboBox::currentIndexChanged, this, &CsvImportDialog::Replan);
  connect(decimal_, &QComboBox::currentIndexChanged, this, &CsvImportDialog::Replan);
  auto* forms = new QFormLayout;
  forms->addRow(QStringLiteral("Date &order:"), date_order_);
  forms->addRow(QStringLiteral("Decimal &separator:"), decimal_);

  preview_ =
      NewTable({QStringLiteral("Line"), QStringLiteral("Date"), QStringLiteral("Paid To"),
                QStringLiteral("Total"), QStringLiteral("Paid By"), QStringLiteral("Charge To")},
               QStringLiteral("1410"), this);
  preview_->setAccessibleName(QStringLiteral("Receipts to enter"));
  refused_ = NewTable({QStringLiteral("Line"), QStringLiteral("Why it is refused")},
                      QStringLiteral("1411"), this);
  refused_->setAccessibleName(QStringLiteral("Refused rows"));
  add_people_ = new QCheckBox(this);
  add_people_->setObjectName(QStringLiteral("1412"));
  // Goes straight to ShowPlan, because this choice is not part of options_.
  connect(add_people_, &QCheckBox::toggled, this, &CsvImportDialog::ShowPlan);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("1413"));

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("1"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(summary_, 1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);

  auto* receipts_label = new QLabel(QStringLiteral("&Receipts to enter:"), this);
  receipts_label->setBuddy(preview_);
  auto* refused_label = new QLabel(QStringLiteral("Re&fused rows:"), this);
  refused_label->setBuddy(refused_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(layout_);
  layout->addWidget(mapping_);
  layout->addLayout(forms);
  layout->addWidget(receipts_label);
  layout->addWidget(preview_, 2);
  layout->addWidget(refused_label);
  layout->addWidget(refused_, 1);
  layout->addWidget(add_people_);
  layout->addLayout(buttons);
  resize(680, 520);

  // Setting the controls below fires their signals. Without the flag, a Replan would copy
  // half-filled boxes over the guessed options_.
  filling_ = true;
  layout_->setText(LayoutText(options_.layout));
  // Column choices matter just for a plain table of columns; the date order and decimal boxes stay
  // visible for every layout.
  mapping_->setVisible(options_.layout == CsvLayout::kColumns);
  header_->setChecked(options_.header);
  for (size_t i = 0; i < std::size(kDateOrders); ++i)
    if (kDateOrders[i].order == options_.date_order) date_order_->setCurrentIndex(int(i));
  // Entry 0 is the point and entry 1 the comma; a guess other than a comma shows as the point.
  decimal_->setCurrentIndex(options_.decimal == ',' ? 1 : 0);
  FillColumnChoices();
  filling_ = false;
  // The first plan, made now that all controls agree with options_.
  Replan();
}

// The column names of the first row, or "Column 1", "Column 2" ... when it holds data.
void CsvImportDialog::FillColumnChoices() {
  // The flag is restored, not cleared, because the constructor calls this with it already set,
  // also through the header box's signal. Clearing it would let the constructor's remaining
  // settings trigger a Replan.
  const bool was_filling = filling_;
  filling_ = true;
  // The first row decides how many columns can be chosen, whether it holds names or data; an empty
  // table leaves just "(none)".
  const std::vector<std::string> first =
      table_.rows.empty() ? std::vector<std::string>() : table_.rows.front().cells;
  for (size_t f = 0; f < csv_field::kCount; ++f) {
    // The choice is taken from options_, since clear() below loses the box's own selection.
    const int chosen = options_.columns[f];
    QComboBox* box = fields_[f];
    box->clear();
    box->addItem(kNoColumn);
    for (size_t c = 0; c < first.size(); ++c)
      box->addItem(header_->isChecked() ? QString::fromStdString(first[c])
                                        : QStringLiteral("Column %1").arg(c + 1));
    // Column 2 selects entry 3 and -1 selects "(none)". A column past the first row falls back to
    // "(none)" too: with 4 columns the box has 5 entries, so column 5 would need entry 6.
    box->setCurrentIndex(chosen + 1 < box->count() ? chosen + 1 : 0);
  }
  filling_ = was_filling;
}

void CsvImportDialog::Replan() {
  if (filling_) return;
  // Reverses the shift made in FillColumnChoices: "(none)" at index 0 becomes -1. options_.layout
  // is not touched and stays as guessed.
  for (size_t f = 0; f < csv_field::kCount; ++f)
    options_.columns[f] = fields_[f]->currentIndex() - 1;
  options_.header = header_->isChecked();
  // currentIndex is -1 when nothing is selected, which would read before the array.
  options_.date_order = kDateOrders[std::max(date_order_->currentIndex(), 0)].order;
  options_.decimal = decimal_->currentIndex() == 1 ? ',' : '.';
  ShowPlan();
}

void CsvImportDialog::ShowPlan() {
  if (filling_) return;
  const StoreId s = StoreIdOf(document_.main());
  // Planned first without adding anyone, since this plan tells which people are unknown.
  plan_ = PlanCsvImport(s, table_, options_);
  // The first few names: the box keeps one line, the refused rows name every one.
  const size_t count = plan_.unknown_people.size();
  QStringList unknown;
  // With 11 unknown people, 8 are named and "and 3 more" follows; with exactly 8, all are named.
  for (size_t i = 0; i < std::min(count, kNamesShown); ++i)
    unknown << QString::fromStdU16String(plan_.unknown_people[i]);
  if (count > kNamesShown) unknown << QStringLiteral("and %1 more").arg(count - kNamesShown);
  // Hiding the box does not untick it, so its tick counts only together with count > 0 here and
  // the isHidden test in Write.
  add_people_->setVisible(count > 0);
  add_people_->setText(QStringLiteral("A&dd these people to the household: %1")
                           .arg(unknown.join(QStringLiteral(", "))));
  // Plans again with the unknown people handed in. The box's text is built before this, because
  // the new plan replaces the list the names came from.
  if (add_people_->isChecked() && count > 0)
    plan_ = PlanCsvImport(s, table_, options_, plan_.unknown_people);

  // Dropping to no rows deletes the items of the previous plan.
  preview_->setRowCount(0);
  refused_->setRowCount(0);
  if (!plan_.error.empty()) {
    // An error of the whole plan belongs to no line, so its line cell stays empty.
    refused_->setRowCount(1);
    SetRow(refused_, 0, {QString(), QString::fromStdString(plan_.error)});
  }
  for (const CsvRowPlan& row : plan_.rows) {
    const QString line = QString::number(row.line);
    // Not an either-or: a row's receipts are listed below whether or not it has a refusal.
    if (!row.refusal.empty()) {
      const int r = refused_->rowCount();
      refused_->setRowCount(r + 1);
      SetRow(refused_, r, {line, QString::fromStdString(row.refusal)});
    }
    // One CSV row can give several receipts, which then share its line number. With the line in
    // front, PlannedReceiptCells may give at most five cells for the six columns.
    for (const PlannedReceipt& receipt : row.receipts) {
      QStringList cells{line};
      for (const std::string& cell : PlannedReceiptCells(s, receipt))
        cells << QString::fromStdString(cell);
      const int r = preview_->rowCount();
      preview_->setRowCount(r + 1);
      SetRow(preview_, r, cells);
    }
  }
  preview_->resizeColumnsToContents();
  // Only the line number is fitted to its content; the reason, as the last column, stretches over
  // the rest.
  refused_->resizeColumnToContents(0);
  // One receipt and two refusals read "1 receipt will be entered; 2 rows are refused."
  const size_t receipts = plan_.ReceiptCount(), refused = plan_.RefusedCount();
  QString text = receipts == 1 ? QStringLiteral("1 receipt will be entered")
                               : QStringLiteral("%1 receipts will be entered").arg(receipts);
  if (refused > 0)
    text += refused == 1 ? QStringLiteral("; 1 row is refused.")
                         : QStringLiteral("; %1 rows are refused.").arg(refused);
  else
    text += QLatin1Char('.');
  summary_->setText(text);
  // OK needs at least one receipt to enter and a plan without an error.
  ok_->setEnabled(receipts > 0 && plan_.error.empty());
}

CsvImported CsvImportDialog::Write() {
  // The people are added only if the box is ticked and was on offer. isHidden tells whether the
  // box itself was hidden; isVisible would be false for it as soon as the accepted dialog has
  // closed.
  return WriteCsvImport(document_, table_, options_,
                        add_people_->isChecked() && !add_people_->isHidden());
}

}  // namespace dl
