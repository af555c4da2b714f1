// The receipt summary: the upper pane of the main window, one row per receipt of the document
// with the columns Date, Paid To, Total, Paid By and Charge To. Its rows, selection (the
// EditContext's bytes) and column widths (0x2F0) are the document's; the last row is the entry
// row. Selecting a row shows that receipt in the form (receiptShown); Enter asks for the next
// receipt, Tab for the form's Date field, and a click on a column title sorts by that column.
#ifndef DIVVYLOOM_APP_SUMMARY_VIEW_H_
#define DIVVYLOOM_APP_SUMMARY_VIEW_H_

#include <functional>
#include <string_view>

#include "app/list_view.h"
#include "ledger/receipt_find.h"

namespace dl {

class Document;

class SummaryModel : public StoredListModel {
 public:
  explicit SummaryModel(QObject* parent);

 protected:
  uint32_t storedRows() const override;
  QString cellText(int row, int column) const override;
};

class SummaryView : public ListView {
  Q_OBJECT

 public:
  explicit SummaryView(Document& document, QWidget* parent = nullptr);

  // Rebuilds the rows and the selection from the open document, then shows the selected receipt
  // keeping the form's state.
  void reload();
  // The receipt form's commit, asked before a sort; false (a validation message) stops it.
  void setCommitHook(std::function<bool()> commit) { commit_ = std::move(commit); }
  // Whether the views are live (not being rebuilt): only then a new height of the pane is
  // stored in the main window record. Until it is set, nothing is stored.
  void setLiveCheck(std::function<bool()> live) { live_ = std::move(live); }

  // Show selected: the form shows the first selected receipt (mode as in ShowSelected).
  void showSelected(int mode, int item);
  // Open row: row `row` alone selected (a new receipt when it is one past the last), shown,
  // scrolled into view.
  void openRow(int row, int mode, int item);
  // Sort by column `key`, keeping the entry row last and the selection with its receipts.
  void sort(int key);
  // Delete, as the action 32768: the selected receipts except the entry row.
  void deleteReceipts();
  bool canDelete() const;
  // Find in the receipts; a match is opened and selected in its field. False when not found
  // (with the information beep) or when the text is empty.
  bool find(std::u16string_view text, const FindOptions& options);

 Q_SIGNALS:
  // The receipt form is to show receipt `row` (-1: none) and focus what EditContext says.
  void receiptShown(int row);
  // The receipt open in the form moved to `row` by a sort.
  void openReceiptMoved(int row);
  void nextReceiptRequested();
  void formFocusRequested();

 protected:
  void userSelectionChanged() override;
  void reloadFromStore() override { reload(); }
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  StoreId store() const;
  bool messagePending() const;
  // A click (selecting as `select` does) is ignored while the form shows a message; afterwards
  // the selected receipt is shown.
  void click(QMouseEvent* event, const std::function<void()>& select);

  Document& document_;
  SummaryModel* model_;
  std::function<bool()> commit_;
  std::function<bool()> live_;
  int shown_row_ = -1;
  bool clicking_ = false;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_SUMMARY_VIEW_H_
