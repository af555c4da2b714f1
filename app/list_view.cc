/*
 * Shows the rows of a stored list and keeps their selection and the column widths in the store.
 * bind() must come first, because the other methods use the model unchecked; reload() then takes a
 * store, registers for its objects and applies rows, widths and selection in that order. User
 * changes go the other way: a changed selection is written at once, the widths after a mouse
 * release on the header. The flag applying_ keeps a selection being restored from being written
 * back. Painting goes through drawRow, which asks the model for each cell's text and shares its
 * colour and range rules with the public queries.
 */
#include "app/list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <exception>
#include <limits>

#include "app/text_fit.h"
#include "ledger/list_state.h"
#include "store/format.h"

namespace dl {

namespace {

constexpr int kDefaultColumnWidth = 60;

QString WithoutMark(const QString& text) {
  return text.endsWith(kDefaultStyleMark) ? text.chopped(1) : text;
}

// Light colours whatever the desktop theme, so the fixed row colours stay readable.
QPalette LightPalette() {
  QPalette p = QApplication::style()->standardPalette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::WindowText, Qt::black);
  return p;
}

}  // namespace

// "LDate\nRAmount\n" gives a left-aligned "Date" and a right-aligned "Amount". The first character
// is dropped whatever it is, and one other than R or C means left. Skipping empty parts matters,
// since front() needs at least one character.
std::vector<ListColumn> ParseColumns(const QString& text) {
  std::vector<ListColumn> columns;
  for (const QString& entry : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    Qt::Alignment alignment = Qt::AlignLeft;
    if (entry.front() == QLatin1Char('R')) alignment = Qt::AlignRight;
    if (entry.front() == QLatin1Char('C')) alignment = Qt::AlignHCenter;
    columns.push_back({alignment, entry.mid(1)});
  }
  return columns;
}

// --- StoredListModel ---

StoredListModel::StoredListModel(std::vector<ListColumn> columns, QObject* parent)
    : CountedRowsModel(parent), columns_(std::move(columns)) {}

// The stored count is unsigned 32-bit while the model counts in int, so a larger count is capped
// at the highest int instead of turning negative. Without a store, storedRows() is not asked at
// all.
void StoredListModel::sync() {
  setRows(store_ == StoreId{} ? 0
                              : static_cast<int>(std::min<uint32_t>(
                                    storedRows(), std::numeric_limits<int>::max())));
}

int StoredListModel::columnCount(const QModelIndex& parent) const {
  // The list is flat: a row has no children and therefore no columns beneath it.
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString StoredListModel::safeCellText(int row, int column) const {
  // Checked against the model's row count, which follows the store only at sync(). In between, the
  // store may hold fewer rows than are shown, and a read that throws for such a row is caught
  // below instead of leaving a paint.
  if (store_ == StoreId{} || row < 0 || row >= rowCount()) return QString();
  try {
    return cellText(row, column);
  } catch (const std::exception&) {
    return QString();  // drawn empty; read again at the next paint
  }
}

// Nothing is cached between roles: the text and the style question each read the cell from the
// store again.
QVariant StoredListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
      return WithoutMark(safeCellText(index.row(), index.column()));
    case kMarkedTextRole:
      return safeCellText(index.row(), index.column());
    case kDefaultStyleRole:
      return safeCellText(index.row(), index.column()).endsWith(kDefaultStyleMark);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].alignment |
                                 Qt::AlignVCenter);
    default:
      return QVariant();
  }
}

QVariant StoredListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
    return QVariant();
  if (role == Qt::DisplayRole) return columns_[static_cast<size_t>(section)].title;
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(columns_[static_cast<size_t>(section)].alignment | Qt::AlignVCenter);
  return QVariant();
}

// --- ListView ---

ListView::ListView(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setAlternatingRowColors(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setPalette(LightPalette());
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setSectionResizeMode(QHeaderView::Interactive);
  header()->setDefaultSectionSize(kDefaultColumnWidth);
  // The mouse events of a header go to its viewport, so the filter that notices the end of a drag
  // has to sit there.
  header()->viewport()->installEventFilter(this);
}

void ListView::bind(StoredListModel* model, Handle list_handle, Handle selection_handle,
                    Handle widths_handle) {
  model_ = model;
  list_handle_ = list_handle;
  selection_handle_ = selection_handle;
  widths_handle_ = widths_handle;
  // setModel() installs a new selection model and gives the header its sections, so the resizing
  // and the connection below must come after it.
  setModel(model);
  for (int c = 0; c < model->columnCount(); ++c) header()->resizeSection(c, kDefaultColumnWidth);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Set while the view itself changes the selection from the store; only other changes are
    // written and announced.
    if (applying_) return;
    writeSelection();
    userSelectionChanged();
  });
}

ObjRef ListView::selectionObject() const {
  return model_->store() == StoreId{} || selection_handle_ == Handle{}
             ? ObjRef{}
             : MakeRef(model_->store(), selection_handle_);
}

ObjRef ListView::widthsObject() const {
  return model_->store() == StoreId{} ? ObjRef{} : MakeRef(model_->store(), widths_handle_);
}

void ListView::reload(StoreId store) {
  if (store != model_->store()) WithdrawLiveWindow(*this);
  // Must precede the registrations: widthsObject() and selectionObject() build their references
  // from the model's store.
  model_->setStore(store);
  if (store != StoreId{}) {
    RegisterLive(widthsObject(), *this);
    if (list_handle_ != Handle{}) RegisterLive(MakeRef(store, list_handle_), *this);
    if (selectionObject()) RegisterLive(selectionObject(), *this);
  }
  // Rows removed at the end leave the selection model, which must not write that back: the
  // stored selection is what the rows show afterwards.
  applying_ = true;
  model_->sync();
  applying_ = false;
  if (store != StoreId{}) applyWidths();
  // Runs without a store as well, where it just clears the selection and the current row.
  applySelection();
  // sync() only adds or removes rows at the end, so changed texts in the rows that stay need this
  // repaint.
  viewport()->update();
}

void ListView::refreshRow(int row) {
  // visualRect() covers the first cell only. Widening it by the viewport's width on both sides
  // reaches the whole row: with a viewport of 400, a cell at 0 to 59 becomes -400 to 459.
  viewport()->update(
      visualRect(model_->index(row, 0)).adjusted(-viewport()->width(), 0, viewport()->width(), 0));
}

void ListView::LiveObjectChanged(ObjRef, uint32_t) {
  // Whichever object changed, everything is reloaded, so the arguments are not needed.
  reload_.request();
}

void ListView::applyWidths() {
  const std::vector<uint16_t> widths =
      StoredWidths(widthsObject(), static_cast<uint32_t>(model_->columnCount()));
  // Resizing here does not write the widths back, since only a mouse release on the header does
  // that.
  for (size_t c = 0; c < widths.size(); ++c)
    header()->resizeSection(static_cast<int>(c), widths[c]);
}

void ListView::writeWidths() {
  if (!widthsObject()) return;
  std::vector<uint16_t> widths;
  // Widths are stored in 16 bits. The clamp turns 70000 into 65535, where the bare cast would wrap
  // it to 4464.
  for (int c = 0; c < model_->columnCount(); ++c)
    widths.push_back(static_cast<uint16_t>(std::clamp(header()->sectionSize(c), 0, 0xFFFF)));
  WriteWidths(widthsObject(), widths);
}

void ListView::applySelection() {
  // clear() and select() both signal a selection change. Without the flag the handler would write
  // the cleared selection over the stored one before it is read below.
  applying_ = true;
  selectionModel()->clear();
  const ObjRef bytes = selectionObject();
  if (bytes) {
    const std::vector<uint32_t> rows =
        SelectedRows(bytes, static_cast<uint32_t>(model_->rowCount()));
    QItemSelection selection;
    // Consecutive rows are joined into one range: rows 2, 3, 4, 7 become the ranges 2 to 4 and 7
    // to 7. Each spans all columns, because isRowSelected() holds only when the whole row is
    // selected.
    for (size_t i = 0; i < rows.size();) {
      size_t j = i;
      while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
      selection.select(model_->index(static_cast<int>(rows[i]), 0),
                       model_->index(static_cast<int>(rows[j]), model_->columnCount() - 1));
      i = j + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::Select);
    // The first stored row becomes current; NoUpdate moves the current index without disturbing
    // the selection just made.
    if (!rows.empty())
      selectionModel()->setCurrentIndex(model_->index(static_cast<int>(rows.front()), 0),
                                        QItemSelectionModel::NoUpdate);
  }
  applying_ = false;
}

void ListView::writeSelection() {
  const ObjRef bytes = selectionObject();
  if (!bytes) return;
  // One flag per row of the model: with five rows and the ranges 1 to 2 and 4 to 4, the flags are
  // 0, 1, 1, 0, 1.
  std::vector<bool> selected(static_cast<size_t>(model_->rowCount()), false);
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int r = range.top(); r <= range.bottom(); ++r) selected[static_cast<size_t>(r)] = true;
  WriteSelection(bytes, selected);
}

// The selection's ranges come in no particular row order, so all are compared: 7 to 9 and 2 to 3
// give 2.
int ListView::firstSelectedRow() const {
  int first = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    if (first < 0 || range.top() < first) first = range.top();
  return first;
}

// The stored selection follows through the selectionChanged handler. A row out of range clears the
// selection but leaves the current row as it was.
void ListView::selectOnlyRow(int row) {
  if (row < 0 || row >= model_->rowCount()) {
    selectionModel()->clearSelection();
    return;
  }
  selectionModel()->setCurrentIndex(
      model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::setMatchHighlight(int row, int column, int start, int end) {
  match_ = {row, column, start, end};
  viewport()->update();
}

bool ListView::rowSelected(int row) const {
  return selectionModel()->isRowSelected(row, QModelIndex());
}

// The row with the match is left out: its found characters are marked in the same highlight colour
// and would vanish against a highlighted row.
bool ListView::highlighted(int row) const {
  return rowSelected(row) && hasFocus() && row != match_.row;
}

// The order decides. A selected entry row shows its selection first, and a selected row holding
// the match falls through to its usual background while the list has focus, but turns grey without
// it.
QColor ListView::rowBackground(int row) const {
  if (highlighted(row)) return palette().color(QPalette::Active, QPalette::Highlight);
  if (rowSelected(row) && !hasFocus()) return list_colour::kInactiveSelection;
  if (entry_row_style_ && row == model_->rowCount() - 1) return palette().color(QPalette::Base);
  return row % 2 == 0 ? list_colour::kEvenRow : list_colour::kOddRow;
}

// On a highlighted row white wins over the blue of the default style, and the style is not read.
QColor ListView::textColour(int row, int column) const {
  if (highlighted(row)) return list_colour::kHighlightedText;
  const bool default_style =
      model_->data(model_->index(row, column), StoredListModel::kDefaultStyleRole).toBool();
  return default_style ? list_colour::kDefaultStyle : list_colour::kText;
}

std::pair<int, int> ListView::highlightedRange(int row, int column) const {
  if (row != match_.row || column != match_.column) return {0, 0};
  const int length = static_cast<int>(displayedText(row, column).size());
  // The start is clamped first and then bounds the end, so the range cannot run backwards. With 7
  // characters drawn, a match of 4 to 12 gives {4, 7} and one of 10 to 12 gives {7, 7}, which is
  // empty.
  const int start = std::clamp(match_.start, 0, length);
  return {start, std::clamp(match_.end, start, length)};
}

QString ListView::displayedText(int row, int column) const {
  const QString text = model_->data(model_->index(row, column), Qt::DisplayRole).toString();
  // Each allowance is twice the inset that drawRow leaves at either side: with an inset of 6, a
  // column 60 wide has 48 left for its text.
  const int allowance = column == 0 ? kFirstColumnAllowance : kColumnAllowance;
  return FitText(text, fontMetrics(), header()->sectionSize(column), allowance);
}

void ListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
  const int row = index.row();
  // Spans the viewport rather than the columns, so the background also fills the space right of
  // the last column.
  const QRect line(0, option.rect.top(), viewport()->width(), option.rect.height());
  painter->save();
  painter->fillRect(line, rowBackground(row));
  // An entry row that is the only row gets no line, as there is nothing above to separate it from.
  if (entry_row_style_ && row == model_->rowCount() - 1 && row != 0) {
    painter->setPen(list_colour::kText);
    painter->drawLine(line.topLeft(), line.topRight());
  }
  painter->setFont(font());
  const QFontMetrics metrics = fontMetrics();
  for (int c = 0; c < model_->columnCount(); ++c) {
    const int inset = c == 0 ? kFirstColumnInset : kColumnInset;
    const QRect cell(header()->sectionViewportPosition(c), line.top(), header()->sectionSize(c),
                     line.height());
    const QRect text_rect = cell.adjusted(inset, 0, -inset, 0);
    // The first column is drawn at the left whatever its letter says; its header title still
    // follows the letter.
    const Qt::Alignment alignment =
        c == 0 ? Qt::AlignLeft : model_->columns()[static_cast<size_t>(c)].alignment;
    const int flags =
        static_cast<int>(alignment) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    const QString text = displayedText(row, c);
    painter->setPen(textColour(row, c));
    painter->drawText(text_rect, flags, text);

    if (const auto [start, end] = highlightedRange(row, c); start < end) {
      const int width = metrics.horizontalAdvance(text);
      int left = text_rect.left();
      // Finds where drawText placed the text. QRect::right() is the last pixel inside, hence the
      // 1: a text area from 6 with width 48 ends at 53, so a text 30 wide starts at 24.
      if (alignment & Qt::AlignRight) left = text_rect.right() + 1 - width;
      if (alignment & Qt::AlignHCenter) left = text_rect.left() + (text_rect.width() - width) / 2;
      const QString part = text.mid(start, end - start);
      const QRect marked(left + metrics.horizontalAdvance(text.left(start)), line.top(),
                         metrics.horizontalAdvance(part), line.height());
      // The found part is painted a second time, over the text already drawn. Its rectangle starts
      // exactly at its first character, so the column's alignment is swapped for left.
      painter->fillRect(marked, palette().color(QPalette::Active, QPalette::Highlight));
      painter->setPen(list_colour::kHighlightedText);
      painter->drawText(
          marked, (flags & ~static_cast<int>(Qt::AlignHorizontal_Mask)) | Qt::AlignLeft, part);
    }
  }
  if (hasFocus() && currentIndex().row() == row) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = line.adjusted(0, 0, -1, -1);
    focus.backgroundColor = rowBackground(row);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
  }
  painter->restore();
}

bool ListView::clickOnRow(QMouseEvent* event) {
  if (indexAt(event->position().toPoint()).isValid()) return true;
  // Returning false keeps the event from QTreeView, whose handling of a click on empty space would
  // clear the selection.
  event->accept();  // below the last row: the selection and the current row stay
  return false;
}

// Ctrl+click on the only selected row deselects it; the current row is then selected again. It has
// to run after the base class has handled the click.
void ListView::keepARowSelected() {
  if (!selectionModel()->hasSelection() && currentIndex().isValid())
    selectOnlyRow(currentIndex().row());
}

void ListView::mousePressEvent(QMouseEvent* event) {
  if (!clickOnRow(event)) return;
  // Cleared before the click is handled, so the clicked row is drawn as a normal selection even if
  // it held the match.
  clearMatchHighlight();
  QTreeView::mousePressEvent(event);
  keepARowSelected();
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!clickOnRow(event)) return;
  clearMatchHighlight();
  QTreeView::mouseDoubleClickEvent(event);
  keepARowSelected();
}

void ListView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // Focus changes the colours of every selected row, not just the current one, so the whole
  // viewport is repainted.
  viewport()->update();
}

void ListView::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  viewport()->update();
}

bool ListView::eventFilter(QObject* watched, QEvent* event) {
  // The widths are written once the drag has finished, not while it resizes the column.
  if (watched == header()->viewport() && event->type() == QEvent::MouseButtonRelease)
    QMetaObject::invokeMethod(
        this, [this] { writeWidths(); }, Qt::QueuedConnection);
  // The release still goes on to the header, which ends its drag with it; the queued write runs
  // after that and sees the final widths.
  return QTreeView::eventFilter(watched, event);
}

}  // namespace dl
