/*
 * Keeps a list of receipts in step with the open document's store and turns clicks, keys and
 * searches into ledger calls. Opening, sorting, deleting and finding share one path: the change
 * runs inside the document's Dispatch or RunAction, ListView::reload rereads the rows, and a
 * signal then tells listeners which row matters. shown_row_ holds the row last sent with
 * receiptShown, so that key movement can be compared with it. With no document open, store() is
 * the empty StoreId and these four do nothing.
 */
#include "app/summary_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QResizeEvent>
#include <algorithm>

#include "app/text_fit.h"
#include "document/document.h"
#include "ledger/actions.h"
#include "ledger/list_state.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "ledger/summary.h"
#include "resources/strings.h"

namespace dl {

SummaryModel::SummaryModel(QObject* parent)
    : StoredListModel(ParseColumns(QString::fromUtf8(LoadString(kSummaryColumnsString))), parent) {}

uint32_t SummaryModel::storedRows() const {
  return SummaryRowCount(store());
}

QString SummaryModel::cellText(int row, int column) const {
  const CellText cell =
      SummaryCell(store(), static_cast<uint32_t>(row), static_cast<uint32_t>(column));
  QString text = QString::fromStdString(cell.text);
  if (!cell.typed) text += kDefaultStyleMark;
  return text;
}

SummaryView::SummaryView(Document& document, QWidget* parent)
    : ListView(parent), document_(document), model_(new SummaryModel(this)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  bind(model_, doc_ref::kReceipts, doc_ref::kEditContext, doc_ref::kSummaryWidths);
  setEntryRowStyle(true);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { sort(column); });
}

StoreId SummaryView::store() const {
  return document_.is_open() ? StoreIdOf(document_.main()) : StoreId{};
}

bool SummaryView::messagePending() const {
  return store() != StoreId{} &&
         EditContext::PendingMessage::Get(MakeRef(store(), doc_ref::kEditContext)) != 0;
}

void SummaryView::reload() {
  ListView::reload(store());
  showSelected(kKeepFormState, 0);
}

void SummaryView::showSelected(int mode, int item) {
  // With no document the row is -1, which is still announced so that listeners can drop the old
  // receipt. A negative item becomes 0, since the unsigned cast would turn -1 into 4294967295.
  const int row = store() == StoreId{} ? -1
                                       : ShowSelected(store(), static_cast<uint8_t>(mode),
                                                      static_cast<uint32_t>(std::max(item, 0)));
  shown_row_ = row;
  Q_EMIT receiptShown(row);
}

void SummaryView::openRow(int row, int mode, int item) {
  if (store() == StoreId{}) return;
  document_.Dispatch([&] {
    OpenRow(store(), static_cast<uint32_t>(row), static_cast<uint8_t>(mode),
            static_cast<uint32_t>(std::max(item, 0)));
  });
  // The reload has to precede scrollTo: the row may be a receipt just created, which the model
  // does not count until it has reread the store.
  ListView::reload(store());
  showSelected(mode, item);
  scrollTo(model_->index(row, 0));
}

void SummaryView::sort(int key) {
  // The commit is asked before any row moves, and only with a document open; an unset hook does
  // not hold up the sort.
  if (store() == StoreId{} || (commit_ && !commit_())) return;
  int open = -1;
  document_.Dispatch([&] { open = SortReceipts(store(), static_cast<uint8_t>(key)); });
  ListView::reload(store());
  if (open >= 0) Q_EMIT openReceiptMoved(open);
}

bool SummaryView::canDelete() const {
  return store() != StoreId{} && CanDeleteReceipts(store());
}

void SummaryView::deleteReceipts() {
  if (store() == StoreId{}) return;
  DeletedReceipts deleted{0, -1};
  document_.RunAction(action::kDelete, true, [&] { deleted = DeleteReceipts(store(), nullptr); });
  ListView::reload(store());
  if (deleted.count > 0) {
    // Announced even when the row number is the same as before, because another receipt may now
    // stand in that row.
    shown_row_ = firstSelectedRow();
    Q_EMIT receiptShown(shown_row_);
  }
  // Deleting at the end can leave first_row past the last row: with first_row 5 and 4 rows left,
  // the list scrolls to row 3.
  if (deleted.first_row >= 0)
    scrollTo(model_->index(std::min(deleted.first_row, model_->rowCount() - 1), 0));
}

bool SummaryView::find(std::u16string_view text, const FindOptions& options) {
  if (store() == StoreId{} || text.empty()) return false;
  std::optional<TextMatch> match;
  document_.Dispatch([&] {
    match = FindReceiptText(store(), text, options);
    if (match) ShowTextMatch(store(), *match, static_cast<uint32_t>(text.size()));
  });
  if (!match) {
    QApplication::beep();
    return false;
  }
  ListView::reload(store());
  scrollTo(model_->index(static_cast<int>(match->receipt), 0));
  // Announced directly rather than through showSelected, so that ShowSelected does not run over
  // what ShowTextMatch has just set.
  shown_row_ = static_cast<int>(match->receipt);
  Q_EMIT receiptShown(shown_row_);
  return true;
}

void SummaryView::userSelectionChanged() {
  // A click shows the receipt whatever it was; keys only when the first selected row changed.
  if (clicking_ || firstSelectedRow() == shown_row_) return;
  showSelected(EditContext::kFocusSummary, 0);
}

void SummaryView::click(QMouseEvent* event, const std::function<void()>& select) {
  if (messagePending()) return event->accept();  // the form's message comes first
  // While this is set, userSelectionChanged returns at once, so a click leads to one showSelected,
  // made below when the selection is final.
  clicking_ = true;
  select();
  clicking_ = false;
  if (firstSelectedRow() >= 0) showSelected(EditContext::kFocusSummary, 0);
}

void SummaryView::mousePressEvent(QMouseEvent* event) {
  click(event, [&] { ListView::mousePressEvent(event); });
}

void SummaryView::mouseDoubleClickEvent(QMouseEvent* event) {
  click(event, [&] { ListView::mouseDoubleClickEvent(event); });
}

void SummaryView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Q_EMIT nextReceiptRequested();
    return event->accept();
  }
  ListView::keyPressEvent(event);
}

void SummaryView::resizeEvent(QResizeEvent* event) {
  // The event may be the viewport's (the scroll area forwards it): the pane is the whole view.
  ListView::resizeEvent(event);
  if (store() == StoreId{} || !live_ || !live_()) return;
  // The height is stored in 16 bits: clamping turns 70000 into 65535, where the bare cast would
  // give 4464.
  const auto pane = static_cast<uint16_t>(std::clamp(height(), 0, 0xFFFF));
  document_.Dispatch(
      [&] { WindowRecord::PaneHeight::Set(MakeRef(store(), doc_ref::kMainWindow), pane); });
}

// Calling setFont raises a FontChange event that also arrives here, but it matches neither type
// tested, so the call does not repeat itself.
void SummaryView::changeEvent(QEvent* event) {
  // A new desktop font or theme: the list keeps the default GUI font, now the new one.
  if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::ThemeChange)
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  ListView::changeEvent(event);
}

// Once formFocusRequested has a listener, both directions go to the form; without one, the usual
// focus chain applies.
bool SummaryView::focusNextPrevChild(bool next) {
  if (isSignalConnected(QMetaMethod::fromSignal(&SummaryView::formFocusRequested))) {
    Q_EMIT formFocusRequested();
    return true;
  }
  return ListView::focusNextPrevChild(next);
}

}  // namespace dl
