// The owner-drawn list behind the program's tables. A ListView shows a StoredListModel, whose
// rows are the elements of a stored list and whose cell texts are read from the store each time
// a cell is drawn; the view keeps no copy of them. The row selection lives in a stored byte array
// and the column widths in a stored ColumnWidths record: reload() applies both, and the view
// writes the selection back whenever the user changes it and the widths when a drag of a column
// border ends, so both are saved with the document and follow undo.
//
// The view registers as a live window for the list, the selection and the widths: when undo,
// redo or closing the store ends a registration, it reloads (on the next turn of the event loop,
// after the engine has finished with the registration). Code that writes into these objects
// otherwise reloads the view itself.
//
// Rows are drawn by the view itself: alternating pale backgrounds, the entry row (the last row,
// in the window colour with a line along its top), values the program filled in in blue, the
// selection across the whole width of the window (grey while the list has no focus), a found text
// highlighted inside its cell, and text shortened with "..." to fit its column.
#ifndef DIVVYLOOM_APP_LIST_VIEW_H_
#define DIVVYLOOM_APP_LIST_VIEW_H_

#include <QColor>
#include <QString>
#include <QTreeView>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/counted_rows_model.h"
#include "app/queued_call.h"
#include "ledger/live_windows.h"
#include "store/format.h"

namespace dl {

struct ListColumn {
  Qt::Alignment alignment;
  QString title;
};

// A column string: per column an alignment letter ("L" left, "R" right, "C" centred) and the
// title, each ending with a newline.
std::vector<ListColumn> ParseColumns(const QString& text);

// The rows of a stored list. Subclasses say how many rows the store holds and what a cell reads;
// a cell that cannot be read shows empty (it is read again at the next paint).
class StoredListModel : public CountedRowsModel {
 public:
  // The cell's text as the store gives it, ending with kDefaultStyleMark for the default style.
  static constexpr int kMarkedTextRole = Qt::UserRole + 1;
  // true when the value is shown in the default style (the program filled it in).
  static constexpr int kDefaultStyleRole = Qt::UserRole + 2;

  StoredListModel(std::vector<ListColumn> columns, QObject* parent);

  // The document store the rows come from; StoreId{} = none (no rows).
  void setStore(StoreId store) { store_ = store; }
  StoreId store() const { return store_; }
  // Makes the row count that of the store, inserting or removing rows at the end only; no cell
  // text is read.
  void sync();

  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  const std::vector<ListColumn>& columns() const { return columns_; }

 protected:
  virtual uint32_t storedRows() const = 0;
  // The text of a cell with the default-style mark at its end when it has the default style.
  virtual QString cellText(int row, int column) const = 0;

 private:
  QString safeCellText(int row, int column) const;

  std::vector<ListColumn> columns_;
  StoreId store_;
};

// The fixed colours of the lists.
namespace list_colour {
inline const QColor kText(0, 0, 0);
inline const QColor kDefaultStyle(0, 0, 255);
inline const QColor kHighlightedText(255, 255, 255);
inline const QColor kEvenRow(255, 255, 230);
inline const QColor kOddRow(255, 255, 200);
inline const QColor kInactiveSelection(192, 192, 192);
}  // namespace list_colour

class ListView : public QTreeView, public LiveWindow {
  Q_OBJECT

 public:
  static constexpr int kFirstColumnAllowance = 4, kFirstColumnInset = 2;
  static constexpr int kColumnAllowance = 12, kColumnInset = 6;

  explicit ListView(QWidget* parent = nullptr);

  // Shows `model`; its rows are the list at `list_handle`, the selection bytes and widths the
  // document objects at these handles of the model's store. Handle{}: the rows are not a
  // stored list (nothing to register for) or the selection is not stored (it lasts as long as
  // the view).
  void bind(StoredListModel* model, Handle list_handle, Handle selection_handle,
            Handle widths_handle);
  // Rows from the store (on `store`; StoreId{} = none), then the widths and the selection;
  // registers for the three objects.
  void reload(StoreId store);
  // Repaints one row from the store (after a change of its receipt).
  void refreshRow(int row);
  // The last row is drawn as the entry row.
  void setEntryRowStyle(bool on) { entry_row_style_ = on; }

  // Shows characters [start, end) of the cell highlighted; a row of -1 clears it. A range that
  // lies outside the drawn text is clamped to it.
  void setMatchHighlight(int row, int column, int start, int end);
  void clearMatchHighlight() { setMatchHighlight(-1, 0, 0, 0); }
  struct MatchHighlight {
    int row = -1, column = 0, start = 0, end = 0;
  };
  MatchHighlight matchHighlight() const { return match_; }

  // What the cell draws: its text without the mark, shortened to its column.
  QString displayedText(int row, int column) const;
  // The characters [first, second) of displayedText that the match highlight covers: the stored
  // range clamped to the drawn text; empty when the cell has no highlight.
  std::pair<int, int> highlightedRange(int row, int column) const;
  // The colour the cell's text is drawn in.
  QColor textColour(int row, int column) const;
  // The background of a row.
  QColor rowBackground(int row) const;

  // The first selected row, -1 when none.
  int firstSelectedRow() const;
  // Makes exactly `row` selected and current (none for -1), writing the selection.
  void selectOnlyRow(int row);

 protected:
  StoredListModel* listModel() const { return model_; }
  ObjRef selectionObject() const;
  ObjRef widthsObject() const;
  // After the user changed the selection (written already).
  virtual void userSelectionChanged() {}
  // Reloads after a registration ended.
  virtual void reloadFromStore() { reload(model_->store()); }
  void LiveObjectChanged(ObjRef object, uint32_t context) override;

  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool highlighted(int row) const;
  bool rowSelected(int row) const;
  void applyWidths();
  void writeWidths();
  void applySelection();
  void writeSelection();
  // Lets a click through only on a row; afterwards a row stays selected.
  bool clickOnRow(QMouseEvent* event);
  void keepARowSelected();

  StoredListModel* model_ = nullptr;
  Handle list_handle_, selection_handle_, widths_handle_;
  QueuedCall reload_{this, [this] { reloadFromStore(); }};
  bool entry_row_style_ = false;
  bool applying_ = false;
  MatchHighlight match_;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_LIST_VIEW_H_
