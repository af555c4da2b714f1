/*
 * Shows the items of one receipt as rows read from the store and reports when another item becomes
 * current. Showing a receipt hands it to the model, reloads the rows, then records the first
 * selected row, against which later selection changes are compared. Mouse presses go first to an
 * optional callback that may refuse them.
 */
#include "entry/item_list_view.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>

#include "app/text_fit.h"
#include "ledger/item_rows.h"
#include "ledger/records.h"
#include "resources/strings.h"

namespace dl {

ItemListModel::ItemListModel(QObject* parent)
    : StoredListModel(ParseColumns(QString::fromUtf8(LoadString(kItemColumnsString))), parent) {}

uint32_t ItemListModel::storedRows() const {
  return receipt_ == ObjRef{} ? 0 : ElementCount(receipt_, ReceiptItem::kSize);
}

QString ItemListModel::cellText(int row, int column) const {
  const CellText cell =
      ItemCell(receipt_, static_cast<uint32_t>(row), static_cast<uint32_t>(column));
  QString text = QString::fromStdString(cell.text);
  if (!cell.typed) text += kDefaultStyleMark;
  return text;
}

ItemListView::ItemListView(QWidget* parent) : ListView(parent), model_(new ItemListModel(this)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  // The selection bytes stand for the list: the receipt itself is registered when shown.
  bind(model_, doc_ref::kItemSelection, doc_ref::kItemSelection, doc_ref::kItemWidths);
  header()->setSectionsClickable(false);
  header()->setHighlightSections(false);
  setSortingEnabled(false);
}

void ItemListView::showReceipt(StoreId store, ObjRef receipt) {
  // Without a store the receipt is dropped too, so the model counts zero rows.
  model_->setReceipt(store == StoreId{} ? ObjRef{} : receipt);
  reload(store);
  if (receipt && store != StoreId{}) RegisterLive(receipt, *this);
  shown_row_ = firstSelectedRow();
}

void ItemListView::reloadFromStore() {
  showReceipt(listModel()->store(), model_->receipt());
}

void ItemListView::userSelectionChanged() {
  const int row = firstSelectedRow();
  // Just the first selected row counts: with row 2 shown, extending the selection to rows 2-4
  // emits nothing; moving to row 3 emits 3.
  if (row == shown_row_) return;
  shown_row_ = row;
  Q_EMIT currentItemChanged(row);
}

void ItemListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Q_EMIT defaultButtonRequested();
    return event->accept();
  }
  ListView::keyPressEvent(event);
}

void ItemListView::mousePressEvent(QMouseEvent* event) {
  // Accepting a refused press keeps it from the base class and from the parent widget.
  if (may_click_ && !may_click_()) return event->accept();
  ListView::mousePressEvent(event);
}

void ItemListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt delivers the second press of a double click here, not to mousePressEvent, so it must ask
  // again.
  if (may_click_ && !may_click_()) return event->accept();
  ListView::mouseDoubleClickEvent(event);
}

}  // namespace dl
