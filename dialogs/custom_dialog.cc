/*
 * Splits one receipt item among people: RunCustomDialog begins the split, runs the dialog over a
 * CustomShares made from it, then saves the shares and accepts the split, or cancels it. A cell's
 * text goes from the list's editor through ValidateEdit into CustomShares, and ShowRows copies the
 * resulting strings back into the cells. List row i stands for shares_.rows()[i] throughout, so
 * the list must stay unsorted with its rows fixed.
 */
#include "dialogs/custom_dialog.h"
#include "app/help_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/failure_report.h"
#include "dialogs/edit_list.h"
#include "dialogs/names.h"
#include "ledger/actions.h"

namespace dl {

namespace {

constexpr StringId kStringShareColumns{32871};
constexpr uint8_t kChargeToField = 12;
constexpr int kPercentColumn = 1, kAmountColumn = 2;

}  // namespace

class CustomDialog::Rules : public CellRules {
 public:
  Rules(CustomDialog* d, uint8_t field) : d_(d), field_(field) {}

  // Rows never go: each stands for an active person.
  StringId QueryDeleteRow(int, bool) override { return StringId{}; }

  QString CellTip(int, int column, bool) const override {
    const bool charge = field_ == kChargeToField;
    if (column == kPercentColumn) return Text(charge ? StringId{32868} : StringId{32890});
    if (column == kAmountColumn) return Text(charge ? StringId{32867} : StringId{32889});
    return {};
  }

  bool ValidateEdit(int row, int column, QString* text) override {
    // A cell left as it was (an empty one tabbed through) stays as it is, without rebalancing.
    if (*text == d_->list_->savedText()) return true;
    const auto r = static_cast<size_t>(row);
    const std::string typed = text->toStdString();
    const EntryError e = column == kPercentColumn ? d_->shares_.SetPercent(r, typed)
                                                  : d_->shares_.SetAmount(r, typed);
    if (e != EntryError::kNone) {
      ShowMessage(d_, QString::fromUtf8(EntryErrorMessage(e)));
      return false;
    }
    // The edit is still open here, so ShowRows skips the edited cell; its new text goes back
    // through `text`, which CommitEdit then writes. After a percentage typed in row 2, ShowRows
    // writes row 2's amount and both figures of the other rows.
    d_->ShowRows();
    const CustomShares::Row& shown = d_->shares_.rows()[r];
    *text = QString::fromStdString(column == kPercentColumn ? shown.percent : shown.amount);
    return true;
  }

 private:
  CustomDialog* d_;
  uint8_t field_;
};

CustomDialog::CustomDialog(CustomShares& shares, uint8_t field, QWidget* parent)
    : QDialog(parent), shares_(shares), rules_(std::make_unique<Rules>(this, field)) {
  setObjectName("164");
  setWindowTitle("Custom");
  setProperty("helpContext", help::kCustomDialog);
  auto* text = new QLabel(
      "You can customize how to charge just this item. Type either percentages or specific "
      "amounts.  For details click the ? above, then click this dialog.");
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  list_ = new EditList;
  list_->setObjectName("1025");
  list_->setAccessibleName("Shares");
  list_->setAttribute(Qt::WA_AlwaysShowToolTips);
  // Unsorted, so rows keep the order of shares_; editing starts at column 1, so neither Tab nor a
  // click opens a name.
  list_->Initialize(Text(kStringShareColumns), rules_.get(), false, kPercentColumn, false);
  list_->setRowsFixed(true);
  auto* accept = new QPushButton("Accept");
  accept->setObjectName("1");
  accept->setDefault(true);
  cancel_ = new QPushButton("Cancel");
  cancel_->setObjectName("2");
  // Otherwise Cancel would become the default button, and take Return, while it has the focus.
  cancel_->setAutoDefault(false);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(accept);
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(list_, 1);
  bottom->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(bottom, 1);
  // The rows must exist before ShowRows, which addresses them by number and would throw on a
  // missing one.
  for (const CustomShares::Row& r : shares_.rows())
    list_->insertRow(QString::fromStdU16String(r.name), r.person, false);
  ShowRows();
  setFixedSize(400, 230);
  connect(accept, &QPushButton::clicked, this, &CustomDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &CustomDialog::reject);
  // Presses go to the child widgets, so the filter sits on the application to see them before they
  // are delivered.
  qApp->installEventFilter(this);
}

CustomDialog::~CustomDialog() {
  qApp->removeEventFilter(this);
}

void CustomDialog::ShowRows() {
  const std::vector<CustomShares::Row>& rows = shares_.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    list_->setTyped(row, rows[i].typed);
    if (row == list_->editingRow()) continue;  // the editor's cell gets the committed text
    list_->setText(row, kPercentColumn, QString::fromStdString(rows[i].percent));
    list_->setText(row, kAmountColumn, QString::fromStdString(rows[i].amount));
  }
  if (list_->editingRow() >= 0) {
    // The other cell of the edited row follows its new share.
    const CustomShares::Row& r = rows[static_cast<size_t>(list_->editingRow())];
    const int other = list_->editingColumn() == kPercentColumn ? kAmountColumn : kPercentColumn;
    list_->setText(list_->editingRow(), other,
                   QString::fromStdString(other == kPercentColumn ? r.percent : r.amount));
  }
}

void CustomDialog::accept() {
  if (!list_->CommitEdit()) return;
  QDialog::accept();
}

// A left press inside the dialog first commits the open cell, and is swallowed when the entry is
// refused. Cancel is exempt, so a bad entry can be abandoned, and so is the editor, so the caret
// can be placed. CommitEdit stands last in the condition because it acts: it must run only for
// presses that pass the other tests.
bool CustomDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const QEvent::Type type = event->type();
  if (widget != nullptr && isVisible() && (widget == this || isAncestorOf(widget)) &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && widget != cancel_ &&
      widget != list_->editor() && !list_->CommitEdit())
    return true;
  return QDialog::eventFilter(watched, event);
}

bool RunCustomDialog(ObjRef main, const std::function<bool(const std::function<void()>&)>& run,
                     QWidget* parent, ObjRef receipt, uint32_t item, uint8_t field) {
  // Both outlive the first run: the dialog edits the shares, and the closing run needs the split
  // to accept or cancel it.
  CustomSplit split;
  std::unique_ptr<CustomShares> shares;
  if (!run([&] {
        split = BeginCustomSplit(receipt, item, field);
        shares = std::make_unique<CustomShares>(split);
      }))
    return false;
  CustomDialog dialog(*shares, field, parent);
  if (dialog.exec() != QDialog::Accepted) {
    run([&] { CancelCustomSplit(split); });
    return false;
  }
  // The shares go into split.shares before the split is accepted, all in one run; its result is
  // returned, so true needs more than the click on Accept.
  return run([&] {
    shares->Save(split.shares);
    AcceptCustomSplit(split);
    RelabelAction(main, action::kCustomChargeTo);
  });
}

}  // namespace dl
