// The Custom charge dialog: one receipt item charged (Charge To) or owned (Owned By) in shares
// per person, typed as percentages or as amounts into the share list. The rows and their
// rebalancing are CustomShares' (ledger/custom_shares.h); the dialog only shows and edits them.
// Its rows are exactly the active persons: the Delete key removes none.
#ifndef DIVVYLOOM_DIALOGS_CUSTOM_DIALOG_H_
#define DIVVYLOOM_DIALOGS_CUSTOM_DIALOG_H_

#include <QDialog>
#include <functional>
#include <memory>

#include "ledger/custom_shares.h"

class QPushButton;

namespace dl {

class Document;
class EditList;

class CustomDialog : public QDialog {
  Q_OBJECT

 public:
  // `field`: 12 for Charge To, 20 for Owned By (the tips differ).
  CustomDialog(CustomShares& shares, uint8_t field, QWidget* parent);
  ~CustomDialog() override;

  EditList* list() const { return list_; }
  // Commits the open cell first and stays open when it is refused.
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Rules;
  void ShowRows();

  CustomShares& shares_;
  std::unique_ptr<Rules> rules_;
  EditList* list_;
  QPushButton* cancel_;
};

// Runs the dialog for field `field` of item `item` of `receipt` as the receipt form does when
// "Custom..." is chosen: the copies are made, the dialog runs, Accept puts the split on the item
// and names the current action "Custom Charge To", Cancel frees the copies. `run` runs a piece of
// work as the window's commands run. True when the dialog was accepted.
bool RunCustomDialog(ObjRef main, const std::function<bool(const std::function<void()>&)>& run,
                     QWidget* parent, ObjRef receipt, uint32_t item, uint8_t field);

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_CUSTOM_DIALOG_H_
