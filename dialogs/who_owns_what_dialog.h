// The Who Owns What window: every owned item of every receipt in a list sorted by the column the
// document keeps (a click on a column title sorts by it and keeps it), with buttons to open the
// receipt of an item, to bring up Find, and to print the list or preview its printout. The list is
// filled once per opening from the document and does not follow changes while the window is up; its
// column widths are the document's (0x330), its selection and match highlight are the window's.
#ifndef DIVVYLOOM_DIALOGS_WHO_OWNS_WHAT_DIALOG_H_
#define DIVVYLOOM_DIALOGS_WHO_OWNS_WHAT_DIALOG_H_

#include <QDialog>
#include <string_view>
#include <vector>

#include "app/list_view.h"
#include "ledger/owned_items.h"

class QPushButton;

namespace dl {

class Document;

class OwnedItemsModel : public StoredListModel {
 public:
  explicit OwnedItemsModel(QObject* parent);

  void setItems(std::vector<OwnedItem> items) { items_ = std::move(items); }
  const std::vector<OwnedItem>& items() const { return items_; }

 protected:
  uint32_t storedRows() const override { return static_cast<uint32_t>(items_.size()); }
  QString cellText(int row, int column) const override;

 private:
  std::vector<OwnedItem> items_;
};

class OwnedItemsView : public ListView {
  Q_OBJECT

 public:
  OwnedItemsView(Document& document, QWidget* parent);

  // The owned items of the open document, sorted by the stored column; row 0 selected.
  void fill();
  // Sorts by `column` and keeps it as the sort column; the selected item stays selected.
  void sort(int column);
  // Searches the list from the selected row; a match is highlighted and its row selected. False
  // when nothing is found.
  bool find(std::u16string_view text, const FindOptions& options);
  const std::vector<OwnedItem>& items() const { return model_->items(); }

 Q_SIGNALS:
  void rowActivated();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void reloadFromStore() override { fill(); }

 private:
  StoreId store() const;

  Document& document_;
  OwnedItemsModel* model_;
};

class WhoOwnsWhatDialog : public QDialog {
  Q_OBJECT

 public:
  // The result when the dialog ended by opening a receipt.
  static constexpr int kOpenedReceipt = 1059;
  // The result when the dialog ended to start the print preview of the list.
  static constexpr int kStartedPreview = 57609;

  WhoOwnsWhatDialog(Document& document, QWidget* parent);

  OwnedItemsView* list() const { return list_; }
  // Find in the list, as the Find window asks for it.
  bool find(std::u16string_view text, const FindOptions& options);
  // Open Receipt: with a row selected, asks for its receipt (receiptOpenRequested) and ends.
  void openSelected();

 Q_SIGNALS:
  // Summary row `row` is to open with item `item` selected.
  void receiptOpenRequested(int row, int item);
  void findRequested();
  void findNextRequested();
  // Print the list as it is shown; preview it (the dialog has ended).
  void printRequested();
  void previewRequested();

 private:
  Document& document_;
  OwnedItemsView* list_;
};

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_WHO_OWNS_WHAT_DIALOG_H_
