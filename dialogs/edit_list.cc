/*
 * Turns a QTreeView over a flat item model into a list edited in place, with a single line editor
 * that is moved over whichever cell is open. BeginEdit, CommitEdit and CancelEdit carry an edit;
 * editing_row_ and editing_column_ are -1 while none is open. Left clicks, Tab, the arrow keys,
 * the wheel and presses on the scroll bars all commit first, so a value the CellRules refuse keeps
 * its cell open. Initialize has to supply the rules and columns before rows are added.
 */
#include "dialogs/edit_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <vector>

#include "app/failure_report.h"
#include "dialogs/names.h"
#include "platform/error.h"

namespace dl {

// The Delete key removes the row when the returned id tests false, and otherwise shows the id's
// text as the refusal.
StringId CellRules::QueryDeleteRow(int, bool) {
  return StringId{};
}
QString CellRules::CellTip(int, int, bool) const {
  return {};
}
void CellRules::ToggleCheck(int) {}
// With everything selected, the first key typed replaces the old value.
void CellRules::EditorFocused(QLineEdit* editor, int) {
  editor->selectAll();
}
// False lets the line editor move its caret as usual; true swallows the key.
bool CellRules::EditorArrow(QLineEdit*, int, int) {
  return false;
}

// The cell editor: takes Tab and Backtab before the dialog's focus chain and Return, Enter,
// Escape, Up and Down before the dialog's default and cancel buttons.
class CellEdit : public QLineEdit {
 public:
  // A child of the viewport, so the rectangles visualRect returns can serve as its geometry
  // unconverted.
  explicit CellEdit(EditList* list) : QLineEdit(list->viewport()), list_(list) {}

 protected:
  // Tab is caught here because QWidget::event would move the focus before keyPressEvent saw it.
  // Accepting ShortcutOverride makes Qt deliver Escape and Return as plain key presses, which then
  // reach editorKey.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        list_->editorKey(key->key(), key->modifiers());
        return true;
      }
    }
    if (event->type() == QEvent::ShortcutOverride) {
      const int k = static_cast<QKeyEvent*>(event)->key();
      if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter) {
        event->accept();
        return true;
      }
    }
    return QLineEdit::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int k = event->key();
    if (k == Qt::Key_Left || k == Qt::Key_Right) {
      if (list_->rules_ &&
          list_->rules_->EditorArrow(this, list_->editing_column_, k == Qt::Key_Left ? -1 : 1))
        return;
    }
    if (list_->editorKey(k, event->modifiers())) return;
    QLineEdit::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // While validating_ is set, focus coming back from a message box that the rules showed must
    // not count as entering the cell anew.
    if (!list_->validating_ && list_->rules_ && list_->editing_column_ >= 0)
      list_->rules_->EditorFocused(this, list_->editing_column_);
  }

 private:
  EditList* list_;
};

namespace {

// Paints the check mark of column 0 and shifts the text right of it.
class CheckDelegate : public QStyledItemDelegate {
 public:
  CheckDelegate(bool check_marks, QObject* parent)
      : QStyledItemDelegate(parent), check_marks_(check_marks) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!check_marks_ || index.column() != 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem text = option;
    text.rect.setLeft(option.rect.left() + EditList::kCheckWidth);
    QStyledItemDelegate::paint(painter, text, index);
    if (index.data(EditList::kCheckedRole).toBool()) {
      const QRect box(option.rect.left(), option.rect.center().y() - 8, 16, 16);
      // The painter is shared with the cells painted next, so pen and render hint are put back.
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(QPen(QColor(0, 0, 255), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF a(box.left() + 3.5, box.top() + 8.5), b(box.left() + 6.5, box.top() + 12),
          c(box.left() + 12.5, box.top() + 4);
      painter->drawPolyline(QPolygonF{a, b, c});
      painter->restore();
    }
  }

 private:
  bool check_marks_;
};

Qt::Alignment AlignmentOf(QChar letter) {
  if (letter == u'R') return Qt::AlignRight | Qt::AlignVCenter;
  if (letter == u'C') return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// The edit triggers are off so that Qt's own cell editors never open beside editor_. The editor is
// placed again on each change of its text, as its width follows the text.
EditList::EditList(QWidget* parent)
    : QTreeView(parent), model_(new QStandardItemModel(this)), editor_(new CellEdit(this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setAllColumnsShowFocus(true);
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  editor_->setObjectName("100");
  editor_->setFrame(true);
  editor_->hide();
  connect(editor_, &QLineEdit::textChanged, this, [this] { placeEditor(); });
  verticalScrollBar()->installEventFilter(this);
  horizontalScrollBar()->installEventFilter(this);
}

// `columns` holds pairs of lines, a title and a width, the title led by its alignment letter:
// "RAmount\n60" makes a right-aligned column "Amount" 60 pixels wide. A last title without a width
// is dropped, and an empty title is skipped before its first letter is read.
void EditList::Initialize(const QString& columns, CellRules* rules, bool check_marks,
                          int first_editable_column, bool sorted) {
  rules_ = rules;
  check_marks_ = check_marks;
  first_editable_ = first_editable_column;
  sorted_ = sorted;
  setItemDelegate(new CheckDelegate(check_marks, this));
  const QStringList parts = columns.split(u'\n');
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) continue;
    insertColumn(columnCount(), parts[i].mid(1), parts[i + 1].toInt());
    model_->setHeaderData(columnCount() - 1, Qt::Horizontal,
                          static_cast<int>(AlignmentOf(parts[i][0])), Qt::TextAlignmentRole);
  }
  editor_->setFont(font());
}

// Throws instead of returning null, so the accessors below can use the result unchecked.
QStandardItem* EditList::item(int row, int column) const {
  QStandardItem* it = model_->item(row, column);
  if (it == nullptr) throw Error(ErrorKind::kRefused, "The list has no such cell.");
  return it;
}

QString EditList::text(int row, int column) const {
  return item(row, column)->text();
}

void EditList::setText(int row, int column, const QString& text) {
  if (!model_->setData(model_->index(row, column), text))
    throw Error(ErrorKind::kRefused, "The list refused a cell's text.");
}

// The row's data, typed mark and check live on the item in column 0, so they travel with the row
// when resort moves it.
ObjRef EditList::itemData(int row) const {
  return ObjRef{item(row, 0)->data(kDataRole).toUInt()};
}
void EditList::setItemData(int row, ObjRef data) {
  item(row, 0)->setData(data.value(), kDataRole);
}
int EditList::typed(int row) const {
  return item(row, 0)->data(kTypedRole).toInt();
}
void EditList::setTyped(int row, int how) {
  item(row, 0)->setData(how, kTypedRole);
}
bool EditList::checked(int row) const {
  return item(row, 0)->data(kCheckedRole).toBool();
}
void EditList::setChecked(int row, bool checked) {
  item(row, 0)->setData(checked, kCheckedRole);
}

QString EditList::columnTitle(int column) const {
  return model_->headerData(column, Qt::Horizontal).toString();
}
void EditList::setColumnTitle(int column, const QString& title) {
  model_->setHeaderData(column, Qt::Horizontal, title);
}

// Existing rows each get an empty item in the new column, since item() throws where a cell has
// none.
void EditList::insertColumn(int at, const QString& title, int width) {
  QList<QStandardItem*> cells;
  for (int r = 0; r < rowCount(); ++r) cells.append(new QStandardItem);
  if (rowCount() == 0) {
    if (!model_->insertColumn(at)) throw Error(ErrorKind::kRefused, "The list refused a column.");
  } else {
    model_->insertColumn(at, cells);
  }
  model_->setHeaderData(at, Qt::Horizontal, title);
  setColumnWidth(at, width);
}

void EditList::removeColumn(int column) {
  model_->removeColumn(column);
}

// In a sorted list the row goes after those with an equal name: adding Bob to Ann, Bob, Cid gives
// row 2. The caller needs the returned number, as the row need not be last.
int EditList::insertRow(const QString& first, ObjRef data, bool checked) {
  int at = rowCount();
  if (sorted_) {
    at = 0;
    while (at < rowCount() && CompareNames(text(at, 0), first) <= 0) ++at;
  }
  QList<QStandardItem*> cells;
  for (int c = 0; c < columnCount(); ++c) {
    auto* cell = new QStandardItem(c == 0 ? first : QString());
    cell->setEditable(false);
    cells.append(cell);
  }
  model_->insertRow(at, cells);
  if (model_->item(at, 0) == nullptr) throw Error(ErrorKind::kRefused, "The list refused a row.");
  setItemData(at, data);
  setChecked(at, checked);
  return at;
}

void EditList::removeRow(int row) {
  model_->removeRow(row);
  Q_EMIT rowCountChanged();
}

// Does nothing while a cell is open, because editing_row_ would then point at a different row.
// takeRow hands over the items without deleting them, so their data survives, and the stable sort
// keeps equal names in their order.
void EditList::resort() {
  if (!sorted_ || editing_column_ != -1) return;
  std::vector<QList<QStandardItem*>> taken;
  while (rowCount() > 0) taken.push_back(model_->takeRow(0));
  std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) {
    return CompareNames(a[0]->text(), b[0]->text()) < 0;
  });
  for (auto& cells : taken) model_->appendRow(cells);
}

// Returns the column of an equal title, or else minus the place where the name would be inserted.
// With Ann in column 1 and Cid in column 2, looking for Bob from 1 gives -2. `first` should be at
// least 1, as minus 0 would look like a match. The titles are taken to be in order from `first`
// on.
int EditList::FindColumn(int first, const QString& name) const {
  for (int c = first; c < columnCount(); ++c)
    if (CompareNames(columnTitle(c), name) == 0) return c;
  for (int c = first; c < columnCount(); ++c)
    if (CompareNames(columnTitle(c), name) > 0) return -c;
  return -columnCount();
}

int EditList::FindRow(const QString& name) const {
  for (int r = 0; r < rowCount(); ++r)
    if (CompareNames(text(r, 0), name) == 0) return r;
  return -1;
}

void EditList::clearRowStates() {
  selectionModel()->clearSelection();
  selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// Commits any open cell first, and leaves it open if it is refused. The target is scrolled into
// view before the editor is placed by its rectangle. Its text is saved and then blanked, so that
// it does not show beside an editor narrower than the cell.
void EditList::BeginEdit(int column, int row) {
  if (!CommitEdit()) return;
  scrollTo(model_->index(row, column));
  clearRowStates();
  editing_column_ = column;
  editing_row_ = row;
  saved_ = text(row, column);
  new_row_ = false;
  setText(row, column, QString());
  editor_->setText(saved_);
  // setText signals only a changed text, so a cell with the same text as the last one needs this
  // placement.
  placeEditor();
  editor_->show();
  editor_->raise();
  editor_->setFocus(Qt::OtherFocusReason);
  // A focus event may already have made this call, but none arrives while the window is inactive;
  // the rules must bear being called twice.
  if (rules_) rules_->EditorFocused(editor_, column);
}

// Returns true when no cell is open any more or a commit is already running, false when the rules
// refuse the text. The guard matters because validation and focus changes can lead back here.
// ValidateEdit may rewrite the text, and the rewritten text is what gets stored.
bool EditList::CommitEdit() {
  if (committing_) return true;
  committing_ = true;
  if (editing_column_ != -1) {
    QString typed = editor_->text();
    validating_ = true;
    const bool ok =
        rules_ == nullptr || rules_->ValidateEdit(editing_row_, editing_column_, &typed);
    validating_ = false;
    if (!ok) {
      committing_ = false;
      editor_->setFocus(Qt::OtherFocusReason);
      editor_->selectAll();
      return false;
    }
    // Focus is moved first, as hiding a focused widget would pass it on to another widget in the
    // dialog.
    if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
    editor_->hide();
    setText(editing_row_, editing_column_, typed);
    // Sent with editing_row_ and editing_column_ still set, so a slot can tell which cell changed.
    Q_EMIT cellChanged(saved_, typed);
    editing_row_ = editing_column_ = -1;
  }
  committing_ = false;
  return true;
}

// Ends the edit without asking the rules. The cell numbers are cleared before the model is
// touched, so whatever reacts to that change finds no edit open. A row flagged new_row_ is removed
// altogether; otherwise the saved text returns and the row is selected.
void EditList::CancelEdit() {
  if (editing_column_ == -1) return;
  if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
  editor_->hide();
  const int row = editing_row_, column = editing_column_;
  editing_row_ = editing_column_ = -1;
  if (new_row_) {
    new_row_ = false;
    removeRow(row);
  } else {
    setText(row, column, saved_);
    selectionModel()->setCurrentIndex(
        model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

// For a column past 0 the widths between are added up: with column 0 at 0 to 99 and column 1 60
// wide, column 2's editor starts at 100 + 60 + 4 = 164. The width is the text's plus 18, at least
// 36: a text of 40 gives 58, one of 10 gives 36.
QRect EditList::editorRect(int row, int column, int text_width) const {
  QRect label = visualRect(model_->index(row, 0));
  if (check_marks_) label.setLeft(label.left() + kCheckWidth);
  int left = label.left();
  if (column > 0) {
    left = label.right() + 1;
    for (int c = 1; c < column; ++c) left += columnWidth(c);
    left += 4;
  }
  const int width = text_width >= 18 ? text_width + 18 : 36;
  const int height = std::max(label.height(), editor_->fontMetrics().height() + 6);
  return QRect(left, label.top(), width, height);
}

void EditList::placeEditor() {
  if (editing_column_ == -1) return;
  editor_->setGeometry(editorRect(editing_row_, editing_column_,
                                  editor_->fontMetrics().horizontalAdvance(editor_->text())));
}

// The row is looked up just inside column 0, so a point beyond the last column still finds its
// row, with column -1. Left of the text in a list with check marks, the hit is on the check.
EditList::Hit EditList::hitTest(const QPoint& point) const {
  Hit hit;
  const QModelIndex at = indexAt(QPoint(header()->sectionViewportPosition(0) + 1, point.y()));
  if (!at.isValid()) return hit;
  hit.row = at.row();
  const int left = header()->sectionViewportPosition(0) + (check_marks_ ? kCheckWidth : 0);
  if (point.x() < left) {
    hit.column = 0;
    hit.on_check = check_marks_;
    return hit;
  }
  hit.column = header()->logicalIndexAt(point.x());
  return hit;
}

// A click on a name selects its row first and edits it only if the row was already selected; other
// editable cells open at once. A check is only reported to the rules, which have to change the
// mark themselves.
void EditList::click(QMouseEvent* event) {
  const Hit hit = hitTest(event->position().toPoint());
  const int column = hit.on_check ? -1 : hit.column;
  if (hit.row >= 0 && (column > 0 || (column == 0 && selectionModel()->isRowSelected(hit.row)))) {
    if (column >= first_editable_) {
      BeginEdit(column, hit.row);
      return;
    }
  } else if (hit.row >= 0 && hit.on_check) {
    if (!CommitEdit()) return;
    if (rules_) rules_->ToggleCheck(hit.row);
    return;
  }
  if (!CommitEdit()) return;
  QTreeView::mousePressEvent(event);
}

void EditList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QTreeView::mousePressEvent(event);
  click(event);
}

// The second of two quick clicks arrives as a double click, so it is handled like any other click.
void EditList::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  click(event);
}

// Returns true when the key is used up, even if there is no cell to go to. With columns 1 and 2
// editable, Tab in column 2 of row 0 opens column 1 of row 1, and Tab in the last cell stays put.
// BeginEdit does the committing, so a refused text also holds the cell.
bool EditList::editorKey(int key, Qt::KeyboardModifiers modifiers) {
  const int row = editing_row_, column = editing_column_;
  if (column == -1) return false;
  const int last_column = columnCount() - 1, last_row = rowCount() - 1;
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool back = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
      if (!back) {
        if (column < last_column)
          BeginEdit(column + 1, row);
        else if (row < last_row)
          BeginEdit(first_editable_, row + 1);
      } else {
        if (column > first_editable_)
          BeginEdit(column - 1, row);
        else if (row > 0)
          BeginEdit(last_column, row - 1);
      }
      return true;
    }
    case Qt::Key_Down:
      if (row < last_row) BeginEdit(column, row + 1);
      return true;
    case Qt::Key_Up:
      if (row > 0) BeginEdit(column, row - 1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Only a committed name can change the order. Tab and the arrows do not resort, since they
      // go on by row number.
      if (CommitEdit() && column == 0) resort();
      return true;
    case Qt::Key_Escape:
      CancelEdit();
      return true;
    default:
      return false;
  }
}

void EditList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    if (rows_fixed_) return;
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (!selected.isEmpty() && rules_) {
      const int row = selected.first().row();
      if (const StringId message = rules_->QueryDeleteRow(row, true))
        ShowMessage(this, Text(message));
      else
        removeRow(row);
    }
    return;
  }
  QTreeView::keyPressEvent(event);
}

// The row stays marked if the focus merely went to the cell editor.
void EditList::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  if (!editor_->hasFocus()) clearRowStates();
}

bool EditList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && rules_) {
    const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
    const Hit hit = hitTest(pos);
    // Leaving a cell hides its tip, so a neighbour with the same text gets a fresh one. The
    // rectangle passed to showText below bounds the tip, hence the split of column 0 into check
    // and text.
    if (hit.row != hover_.row || hit.column != hover_.column || hit.on_check != hover_.on_check)
      QToolTip::hideText();
    hover_ = hit;
    const QString tip =
        hit.column >= 0 ? rules_->CellTip(hit.row, hit.column, hit.on_check) : QString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QRect cell = visualRect(model_->index(hit.row, hit.column));
      if (hit.column == 0 && check_marks_) {
        if (hit.on_check)
          cell.setRight(cell.left() + kCheckWidth - 1);
        else
          cell.setLeft(cell.left() + kCheckWidth);
      }
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, viewport(), cell);
    }
    return true;
  }
  // A refused commit swallows the wheel, so the list does not scroll away under the open editor.
  if (event->type() == QEvent::Wheel && editing_column_ != -1) {
    if (!CommitEdit()) return true;
    resort();
  }
  return QTreeView::viewportEvent(event);
}

// Presses on the scroll bars do not pass through viewportEvent, so they are caught here and
// treated as the wheel is.
bool EditList::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == verticalScrollBar() || watched == horizontalScrollBar()) &&
      event->type() == QEvent::MouseButtonPress && editing_column_ != -1) {
    if (!CommitEdit()) return true;
    resort();
  }
  return QTreeView::eventFilter(watched, event);
}

}  // namespace dl
