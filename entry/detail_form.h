// The receipt form: the lower pane of the main window, showing the receipt open for editing and
// its current item. It keeps no data: every field shows a stored value, every keystroke is
// written into the receipt at once (consecutive keystrokes in one field form one Typing step),
// and which field has the focus, the text being typed, its selection and a pending entry error
// live in the document's EditContext, so undo puts the form back where the change was made.
//
// A rejected entry is held as the pending code and reported when the user tries to leave the
// field: the question is asked before the focus moves (Tab, a click, a button), and a refusal
// keeps the focus and swallows the click. While the form fills its controls itself (the
// notifications flag is off), nothing it does is taken for the user's typing.
#ifndef DIVVYLOOM_ENTRY_DETAIL_FORM_H_
#define DIVVYLOOM_ENTRY_DETAIL_FORM_H_

#include <QWidget>
#include <functional>
#include <map>

#include "entry/obj_ref_edit.h"
#include "ledger/field_entry.h"
#include "store/format.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace dl {

class Document;
class ItemListView;
class SummaryView;
class TypeAheadCombo;
struct FieldOutcome;

class DetailForm : public QWidget {
  Q_OBJECT

 public:
  // The form's fields, for the focus restored from the EditContext; 21 is the Next button.
  static constexpr uint8_t kNextField = 21;
  // Runs a piece of work as the window's commands run: failures are reported and rolled back.
  using Runner = std::function<bool(const std::function<void()>&)>;

  DetailForm(Document& document, SummaryView* summary, Runner runner, QWidget* parent = nullptr);

  // The form shows nothing it hears about while one of these lives (the window rebuilds).
  class NotificationsOff {
   public:
    explicit NotificationsOff(DetailForm& form) : flag_(form.notifications_), saved_(flag_) {
      flag_ = false;
    }
    ~NotificationsOff() { flag_ = saved_; }
    NotificationsOff(const NotificationsOff&) = delete;
    NotificationsOff& operator=(const NotificationsOff&) = delete;

   private:
    bool& flag_;
    bool saved_;
  };

  // Shows receipt `row` of the summary (-1: none), restoring the focus and the typing the
  // EditContext records.
  void showRow(int row);
  ObjRef receipt() const { return receipt_; }
  int currentItem() const { return item_; }

  // May the focus leave the field for `next` (null: a command commits)? Reports a pending
  // entry error (the focus stays) or a warning; reformats the field it leaves.
  bool checkPendingEntry(QWidget* next);

  // The edit commands, on the focused field.
  void copy();
  void cut();
  void paste();
  void deleteSelection();
  bool canDelete() const;

  // The dialogs the form opens, set by the window: the Custom dialog for field 12 (Charge To) or
  // 20 (Owned By) of an item, and the setup wizard of the "Set Up..." button.
  using CustomRunner = std::function<void(ObjRef receipt, int item, uint8_t field)>;
  void setCustomDialog(CustomRunner run) { custom_ = std::move(run); }
  void setSetupWizard(std::function<void()> run) { setup_ = std::move(run); }

  QPushButton* nextButton() const { return next_; }
  ItemListView* itemList() const { return items_; }
  // The widget of field `field` (control id - 1000), null when none.
  QWidget* fieldWidget(uint8_t field) const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  // The open receipt changed: its summary row (`row`) and the balances are to be redrawn.
  void receiptEdited(int row);

 protected:
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void addLabel(uint16_t id, const QString& text, QWidget* buddy);
  void describe(QWidget* w, uint16_t id);
  void layOut();
  uint32_t store() const;
  ObjRef context() const;

  void setReceipt(ObjRef r);
  void showReceipt();
  void selectItem(int item);
  // Fills the receipt's fields (all but `except`) from the store.
  void showReceiptFields(uint8_t except);
  void showItemFields(uint8_t except);
  void showField(uint8_t field);
  void updateNextButton();
  void restoreFocus();

  // The binding protocol of the fields.
  void fieldFocused(ObjRefEdit* edit);
  void fieldEdited(ObjRefEdit* edit);
  void caretMoved(ObjRefEdit* edit);
  void recordSelection(ObjRefEdit* edit);
  void afterChange(const FieldOutcome& out, uint8_t field);
  void taxClicked(bool taxed);

  void next();
  void nextItem();
  void nextReceipt();
  // Shows the message of `code` over the window.
  void showEntryError(uint8_t code);
  void holdFocus(uint8_t field);
  void clearPendingCode();
  uint8_t focusField() const;
  // The form field whose widget holds `w`, or 0.
  uint8_t fieldHolding(const QWidget* w) const;
  ObjRefEdit* focusedEdit() const;
  void commandEdit(uint32_t label, const std::function<void(ObjRefEdit*)>& edit);

  Document& document_;
  SummaryView* summary_;
  Runner run_;
  CustomRunner custom_;
  std::function<void()> setup_;
  ObjRef receipt_ = 0;
  int receipt_row_ = -1;
  int item_ = -1;
  ObjRef new_paid_to_ = 0;
  bool notifications_ = true;
  bool checks_enabled_ = true;
  bool restart_typing_ = true;  // the next keystroke begins a new Typing step
  bool command_edit_ = false;   // Cut, Paste or Delete is changing the text in its own action
  bool message_shown_ = false;  // the last check showed a message box
  bool filter_installed_ = false;

  QGroupBox* paid_group_;
  QGroupBox* how_group_;
  DateObjRefEdit* date_;
  TypeAheadCombo* paid_to_;
  ObjRefEdit* total_;
  TypeAheadCombo* paid_by_;
  ItemListView* items_;
  TypeAheadCombo* charge_to_;
  ObjRefEdit* amount_;
  QCheckBox* tax_;
  ObjRefEdit* rate_;
  ObjRefEdit* description_;
  TypeAheadCombo* owned_by_;
  QPushButton* next_;
  std::map<uint16_t, QWidget*> controls_;  // by control id, for the layout
};

}  // namespace dl

#endif  // DIVVYLOOM_ENTRY_DETAIL_FORM_H_
