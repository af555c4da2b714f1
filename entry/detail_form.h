// The receipt form: the lower pane of the main window, showing the receipt open for editing and
// its current item. Its widgets keep no data: the rules of document/receipt_entry.h fill them
// from the store and turn every keystroke into stored values at once; the form only hands the
// widgets' events to those rules and does what the rules ask of the widgets.
//
// Whether the focus may leave a field is asked before it moves (Tab, a click, a button, a
// command), so a refusal keeps the focus and swallows the click. While the rules fill the
// widgets (the notifications flag is off), nothing the widgets report is taken for the user's.
#ifndef DIVVYLOOM_ENTRY_DETAIL_FORM_H_
#define DIVVYLOOM_ENTRY_DETAIL_FORM_H_

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "document/receipt_entry.h"
#include "entry/obj_ref_edit.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace dl {

class ItemListView;
class SummaryView;
class TypeAheadCombo;

class DetailForm : public QWidget, private ReceiptFormControls {
  Q_OBJECT

 public:
  // Runs a piece of work as the window's commands run: failures are reported and rolled back.
  using Runner = std::function<bool(const std::function<void()>&)>;

  DetailForm(Document& document, SummaryView* summary, Runner runner, QWidget* parent = nullptr);
  ~DetailForm() override;

  // Set Up... runs this: the setup wizard, true when it was finished.
  void setSetupRunner(std::function<bool()> setup) { setup_ = std::move(setup); }
  // Set Up as the button runs it: the wizard, then a new receipt when the document has none.
  void setUp() { entry_.SetUp(); }

  // The form ignores what its widgets report while a Notifications::Quiet of it lives.
  Notifications& notifications() { return notifications_; }

  // Shows receipt `row` of the summary (-1: none), restoring the focus and the typing the
  // EditContext records.
  void showRow(int row);
  ObjRef receipt() const { return entry_.receipt(); }
  int currentItem() const { return entry_.item(); }

  // After the Settings dialog or the setup wizard changed the people, the choices or the
  // remembered names: the name boxes read their lists afresh when next shown.
  void reloadNameBoxes();

  // May the focus leave the focused field for `next` (null: a command commits first)?
  bool checkPendingEntry(QWidget* next);

  // The edit commands, on the focused field; Delete in the item list deletes items.
  void copy();
  void cut();
  void paste();
  void deleteSelection();
  bool canDelete() const;
  // A text field has the focus; some of its text is selected.
  bool editFocused() const { return focusedEdit() != nullptr; }
  bool editHasSelection() const;

  // The Custom dialog for field 12 (Charge To) or 20 (Owned By) of an item, set by the window.
  using CustomRunner = std::function<void(ObjRef receipt, int32_t item, uint8_t field)>;
  void setCustomRunner(CustomRunner custom) { custom_ = std::move(custom); }

  QPushButton* nextButton() const { return next_; }
  ItemListView* itemList() const { return items_; }
  // The widget of field `field` (control id - 1000; 21 the Next button), null when none.
  QWidget* fieldWidget(uint8_t field) const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  // The open receipt may have changed: the balances are to be redrawn.
  void receiptEdited();
  // The caret or the selection of a field moved: the edit commands' states may change.
  void selectionMoved();

 protected:
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  // What the rules ask of the widgets.
  std::string Text(uint8_t field) const override;
  void SetText(uint8_t field, std::string_view text) override;
  TextSelection Selection(uint8_t field) const override;
  void SetSelection(uint8_t field, TextSelection selection) override;
  void SetTyped(uint8_t field, bool typed) override;
  void SetEnabled(uint8_t field, bool enabled) override;
  bool TaxChecked() const override;
  void SetTaxChecked(bool checked) override;
  void FillNameList(uint8_t field) override;
  void PaidToNameRecorded(uint32_t index, bool inserted) override;
  void SetNextButton(NextButton button) override;
  void Focus(uint8_t field) override;
  void FocusSummary() override;
  void HoldFocus(uint8_t field) override;
  void ShowItems() override;
  void ShowItemRow(uint32_t row) override;
  void ShowSummaryRow() override;
  void OpenSummaryRow(uint32_t row, uint8_t mode) override;
  bool RunSetup() override;
  void ShowEntryError(EntryError code) override;
  void RunCustomDialog(uint8_t field) override;
  void PostCheck() override;

  void build();
  void addLabel(uint16_t id, const QString& text, QWidget* buddy);
  void describe(QWidget* w, uint16_t id);
  void layOut();
  // What the layout is measured in, from the font: the width of the 52 letters (the design unit
  // is a quarter of their average width) and the line height (eight units). Measured once per
  // font: layouts ask for the size hint often.
  struct FontMeasure {
    int letters;
    int line;
  };
  FontMeasure measure() const;
  StoreId store() const;
  // Runs a call into the rules as a command runs; the balances follow.
  void run(const std::function<void()>& f);
  ObjRefEdit* editOf(uint8_t field) const;
  TypeAheadCombo* comboOf(uint8_t field) const;
  // The form field whose widget holds `w` (the item list counts), or 0.
  uint8_t fieldHolding(const QWidget* w) const;
  ObjRefEdit* focusedEdit() const;
  void commandEdit(UndoLabel label, const std::function<void(ObjRefEdit*)>& edit);
  void notAvailable(const QString& what);
  // CheckPendingEntry for the focus going to `target` (a form field, or focus_target).
  bool check(int target);
  int targetOf(const QWidget* next) const;
  // A focus move that asked nobody (assistive technology, the window manager): the field left
  // is checked afterwards, and refocused when it refuses.
  void focusMoved(QWidget* old, QWidget* now);
  bool bypassing(const QWidget* now) const;

  Document& document_;
  SummaryView* summary_;
  Runner run_;
  std::function<bool()> setup_;
  CustomRunner custom_;
  Notifications notifications_;
  ReceiptEntry entry_;
  bool message_shown_ = false;  // the last check showed a message or a dialog
  bool move_checked_ = false;   // the next focus move was asked for (or made by the form)
  bool veto_pending_ = false;   // a move that asked nobody waits for its check
  QPointer<QWidget> last_focus_;
  bool filter_installed_ = false;
  mutable std::optional<FontMeasure> measure_;  // of the font now in use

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
