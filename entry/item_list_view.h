// The items of the receipt open in the form, one row per ReceiptItem, the last row being the
// remainder item, with the columns Charge To, Amount, Tax, Description and Owned By read from the
// store when drawn. The row selection is the document's item selection bytes (0x260), the widths
// its ColumnWidths 0x210. A click does nothing while the form holds an entry error.
#ifndef DIVVYLOOM_ENTRY_ITEM_LIST_VIEW_H_
#define DIVVYLOOM_ENTRY_ITEM_LIST_VIEW_H_

#include <functional>

#include "app/list_view.h"

namespace dl {

class ItemListModel : public StoredListModel {
 public:
  explicit ItemListModel(QObject* parent);
  void setReceipt(ObjRef receipt) { receipt_ = receipt; }
  ObjRef receipt() const { return receipt_; }

 protected:
  uint32_t storedRows() const override;
  QString cellText(int row, int column) const override;

 private:
  ObjRef receipt_ = ObjRef{};
};

class ItemListView : public ListView {
  Q_OBJECT

 public:
  explicit ItemListView(QWidget* parent = nullptr);

  // Shows the items of `receipt` of document store `store` (0: none) with the stored selection.
  void showReceipt(StoreId store, ObjRef receipt);
  // Whether a click may change the item: false while an entry error is pending.
  void setClickCheck(std::function<bool()> may_click) { may_click_ = std::move(may_click); }

 Q_SIGNALS:
  // The user changed the first selected row (-1: none).
  void currentItemChanged(int row);
  // Return or Enter: the form's default button is to be pressed.
  void defaultButtonRequested();

 protected:
  void userSelectionChanged() override;
  void reloadFromStore() override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ItemListModel* model_;
  std::function<bool()> may_click_;
  int shown_row_ = -1;
};

}  // namespace dl

#endif  // DIVVYLOOM_ENTRY_ITEM_LIST_VIEW_H_
