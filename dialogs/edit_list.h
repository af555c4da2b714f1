// A report-style list whose cells the user edits in place. One bordered line edit, the cell
// editor, lies over one cell at a time; its text is checked by the list's CellRules before it
// goes back into the cell, and a refused text keeps the editor open with the focus. Rows may carry
// a check mark (drawn at the left of the first column) that a click on it toggles through the
// rules. The list knows nothing of what its rows mean: every rule lives in CellRules.
//
// Invariant: an edit is open exactly when editingColumn() is not -1; then editingRow() is a valid
// row, the cell under the editor shows empty and the list holds the text the cell had when the
// edit began. Rows are placed by the program's name comparison, never by the view's own sorting.
#ifndef DIVVYLOOM_DIALOGS_EDIT_LIST_H_
#define DIVVYLOOM_DIALOGS_EDIT_LIST_H_

#include <QLineEdit>
#include <QStandardItemModel>
#include <QString>
#include <QTreeView>
#include <cstdint>

#include "resources/strings.h"
#include "store/format.h"

namespace dl {

class EditList;

class CellRules {
 public:
  virtual ~CellRules() = default;
  // None when `row` may be deleted, else the id of the message that says why not. With `remove`,
  // the rules first undo the row's traces elsewhere in the dialog.
  virtual StringId QueryDeleteRow(int row, bool remove);
  // The tip of a cell (`on_check`: over the check-mark area of column 0); empty for none.
  virtual QString CellTip(int row, int column, bool on_check) const;
  // A click on the row's check mark.
  virtual void ToggleCheck(int row);
  // Checks `text` for the open cell and may rewrite it into its normal form. False refuses the
  // commit; the rules have shown their message.
  virtual bool ValidateEdit(int row, int column, QString* text) = 0;
  // The editor got the focus on `column`: select what the user will type over.
  virtual void EditorFocused(QLineEdit* editor, int column);
  // Left (-1) or Right (+1) in the editor: true when the rules moved the selection themselves.
  virtual bool EditorArrow(QLineEdit* editor, int column, int direction);
};

class EditList : public QTreeView {
  Q_OBJECT

 public:
  static constexpr int kDataRole = Qt::UserRole;         // the row's item data (a reference)
  static constexpr int kTypedRole = Qt::UserRole + 1;    // how the row's share was typed
  static constexpr int kCheckedRole = Qt::UserRole + 2;  // the check mark
  static constexpr int kCheckWidth = 16;                 // the check-mark area of column 0

  explicit EditList(QWidget* parent = nullptr);

  // Columns from a column string (per column: an alignment letter, the title, a newline, the width
  // in pixels, a newline); `rules` are not owned and outlive the list.
  void Initialize(const QString& columns, CellRules* rules, bool check_marks,
                  int first_editable_column, bool sorted);

  QStandardItemModel* rows() const { return model_; }
  int rowCount() const { return model_->rowCount(); }
  int columnCount() const { return model_->columnCount(); }
  QString text(int row, int column) const;
  void setText(int row, int column, const QString& text);
  ObjRef itemData(int row) const;
  void setItemData(int row, ObjRef data);
  int typed(int row) const;
  void setTyped(int row, int how);
  bool checked(int row) const;
  void setChecked(int row, bool checked);
  QString columnTitle(int column) const;
  void setColumnTitle(int column, const QString& title);
  void insertColumn(int at, const QString& title, int width);
  void removeColumn(int column);
  // A new row with `first` in column 0: at its name position in a sorted list, else at the end.
  int insertRow(const QString& first, ObjRef data, bool checked);
  void removeRow(int row);
  // Re-sorts the rows by their first column (sorted lists only; no edit may be open).
  void resort();

  // The column from `first` on whose title equals `name`; when none, the negated index at which
  // it belongs (the first column from `first` whose title sorts after it, or the column count).
  int FindColumn(int first, const QString& name) const;
  // The first row whose first column equals `name`, or -1.
  int FindRow(const QString& name) const;

  // Opens the editor on a cell (committing the open one first).
  void BeginEdit(int column, int row);
  // True when no edit is open or the open one was stored; false when the rules refused it.
  bool CommitEdit();
  // Closes the editor without storing; a row just added (setNewRow) goes again.
  void CancelEdit();
  // The rows are fixed: the Delete key removes none.
  void setRowsFixed(bool fixed) { rows_fixed_ = fixed; }
  // The row being edited was just inserted by an Add button.
  void setNewRow() { new_row_ = true; }

  int editingRow() const { return editing_row_; }
  int editingColumn() const { return editing_column_; }
  QLineEdit* editor() const { return editor_; }
  // The open cell's text when its edit began.
  const QString& savedText() const { return saved_; }
  bool validating() const { return validating_; }
  int firstEditableColumn() const { return first_editable_; }
  // Clears the selected and focused state of every row.
  void clearRowStates();

  struct Hit {
    int row = -1, column = -1;
    bool on_check = false;
  };
  // The cell under a viewport point.
  Hit hitTest(const QPoint& point) const;
  // Where the editor stands over a cell for a text of `text_width` pixels.
  QRect editorRect(int row, int column, int text_width) const;

 Q_SIGNALS:
  // A cell was committed; the editing row and column still name it.
  void cellChanged(const QString& saved, const QString& text);
  // A row was added or removed (a cancelled new row, the Delete key).
  void rowCountChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class CellEdit;
  void click(QMouseEvent* event);
  // The editor's keys: Tab/Backtab, Return, Escape, Up, Down.
  bool editorKey(int key, Qt::KeyboardModifiers modifiers);
  void placeEditor();
  QStandardItem* item(int row, int column) const;

  QStandardItemModel* model_;
  QLineEdit* editor_;
  CellRules* rules_ = nullptr;
  bool check_marks_ = false, sorted_ = false, rows_fixed_ = false;
  bool new_row_ = false, committing_ = false, validating_ = false;
  int editing_row_ = -1, editing_column_ = -1;
  int first_editable_ = 0;
  QString saved_;
  Hit hover_;
};

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_EDIT_LIST_H_
