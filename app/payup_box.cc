/*
 * Fills a combo box from the pay-up lines of a balance sheet and writes the user's choice back to
 * that sheet. The model holds only a sheet reference and a row count; data() reads a line's text
 * on demand. reload() ties the parts together: it moves the live registration to the current
 * sheet, hands that sheet to the model, syncs the row count and then restores the stored
 * selection. A notice from the registration only queues another reload().
 */
#include "app/payup_box.h"

#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <exception>

#include "document/document.h"
#include "ledger/balances.h"
#include "ledger/payup.h"
#include "ledger/records.h"
#include "resources/strings.h"

namespace dl {

namespace {

class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), PayUpBox::kRowHeight};
  }
};

}  // namespace

void PayUpLinesModel::sync() {
  int n = 0;
  try {
    if (sheet_) n = static_cast<int>(PayUpRowCount(sheet_));
  } catch (const std::exception&) {
    n = 0;  // a sheet that cannot be read shows no lines
  }
  setRows(n);
  // Sent even when the row count is unchanged, because the same number of lines can carry new
  // texts.
  if (n > 0) Q_EMIT dataChanged(index(0, 0), index(n - 1, 0));
}

int PayUpLinesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 1;
}

QVariant PayUpLinesModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !sheet_) return QVariant();
  try {
    return QString::fromStdString(PayUpRowText(sheet_, static_cast<uint32_t>(index.row())));
  } catch (const std::exception&) {
    return QString();
  }
}

PayUpBox::PayUpBox(Document& document, QWidget* parent)
    : QComboBox(parent), document_(document), model_(new PayUpLinesModel(this)) {
  setObjectName(QString::number(kControlId));
  setEditable(false);
  setModel(model_);
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  setMinimumWidth(100);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Whole rows that fit in 200 pixels: 200 / 14 gives 14 rows, 196 pixels high.
  setMaxVisibleItems(200 / kRowHeight);
  const QString tips = QString::fromUtf8(LoadString(StringId{kControlId}));
  // The text before the first newline becomes the status tip and all that follows it the tool tip:
  // "A\nB" gives "A" and "B".
  setStatusTip(tips.section(QLatin1Char('\n'), 0, 0));
  setToolTip(tips.section(QLatin1Char('\n'), 1));
  // Qt emits activated only for a user's choice, so the setCurrentIndex in reload() never writes a
  // selection back.
  connect(this, &QComboBox::activated, this, &PayUpBox::chosen);
}

void PayUpBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::ThemeChange)
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  QComboBox::changeEvent(event);
}

void PayUpBox::showPopup() {
  if (!popup_prepared_) {
    // A list below the box rather than the style's menu over it (which ignores the number of
    // visible rows), with rows of the box's own height. Both build the list, so they wait for
    // the first popup.
    popup_prepared_ = true;
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setItemDelegate(new RowDelegate(this));
  }
  QComboBox::showPopup();
}

void PayUpBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down && !(event->modifiers() & Qt::AltModifier)) {
    showPopup();
    return event->accept();
  }
  QComboBox::keyPressEvent(event);
}

void PayUpBox::wheelEvent(QWheelEvent* event) {
  event->ignore();
}

void PayUpBox::LiveObjectChanged(ObjRef, uint32_t) {
  reload_.request();
}

// Null while no document is open, which makes reload() empty and disable the box.
ObjRef PayUpBox::sheet() const {
  return document_.is_open() ? MakeRef(StoreIdOf(document_.main()), doc_ref::kDisplayBalances)
                             : ObjRef{};
}

void PayUpBox::reload() {
  const ObjRef now = sheet();
  // The same sheet alone is not enough to skip the work: once its registration has ended, the
  // lines must be read again and the box registered anew.
  if (now && now == model_->sheet() && IsRegisteredLive(now, *this)) return;
  if (now != model_->sheet()) WithdrawLiveWindow(*this);
  if (now) RegisterLive(now, *this);
  model_->setSheet(now);
  model_->sync();
  // Stays -1, no current line, when there are no rows.
  int row = -1;
  if (model_->sheet() && model_->rowCount() > 0) {
    CheckQuickStart(model_->sheet());
    row = SelectedPayUpRow(model_->sheet());
  }
  setEnabled(model_->rowCount() > 0);
  const QSignalBlocker blocker(this);
  setCurrentIndex(row);
}

void PayUpBox::chosen(int row) {
  // A negative row must stop here, as the cast would turn -1 into 4294967295.
  if (!model_->sheet() || row < 0) return;
  SelectPayUpLine(model_->sheet(), static_cast<uint32_t>(row));
}

}  // namespace dl
