// The receipt form's rules without its windows: which receipt and item are open, how each change
// of a field becomes stored values (FieldChanged), how a field may be left (CheckPendingEntry),
// the bound fields' focus and change protocols with their Typing steps, the Next button and the
// Tax check box, and the item list's selection and Delete. The form's widgets implement
// ReceiptFormControls; everything they show is read from the store here and handed to them.
//
// Invariants: the form keeps no data of its own beyond the open receipt, its index and the current
// item (-1: none; item fields then write nothing and are disabled). What the user is typing, the
// selection, the focused field and the pending entry error live in the EditContext (0x230), so
// undo and redo put the form back where a change was made. Values read from a document are checked
// before use: a focus, selection, typing text or item index the form cannot have is replaced by
// the nearest one it can (Date, clamped, none, item 0).
#ifndef DIVVYLOOM_DOCUMENT_RECEIPT_ENTRY_H_
#define DIVVYLOOM_DOCUMENT_RECEIPT_ENTRY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ledger/field_entry.h"
#include "store/format.h"
#include "store/undo.h"
#include "values/entry_errors.h"

namespace dl {

class Document;

// Places the focus can be asked to go besides the fields of form_field.
namespace form_field {
inline constexpr uint8_t kItemList = 10, kNextButton = 21;
}

// Where the focus is going when a field is left (CheckPendingEntry's argument): a form_field, or
// one of these.
namespace focus_target {
inline constexpr int kNone = -1;    // no window: a command commits the form first
inline constexpr int kOutside = 0;  // a window of the main frame that is not one of the form's
}  // namespace focus_target

// A selection in a text field, in UTF-16 code units; start == end is a caret.
struct TextSelection {
  uint32_t start = 0;
  uint32_t end = 0;
  bool operator==(const TextSelection&) const = default;
};

enum class NextButton : uint8_t {
  kNextReceipt,  // control 1021
  kNextItem,     // 1022
  kSetUp,        // 1023: no receipt is open
};

// The document window's notifications flag. While it is clear, the form and its bound fields
// ignore their own change and focus notifications: the program is filling them itself. A Quiet
// scope clears it and restores the state it found, so clears nest.
class Notifications {
 public:
  bool on() const { return on_; }

  class Quiet {
   public:
    explicit Quiet(Notifications& n) : n_(n), was_(n.on_) { n.on_ = false; }
    ~Quiet() { n_.on_ = was_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    Notifications& n_;
    bool was_;
  };

 private:
  bool on_ = true;
};

// What the receipt form's widgets do for the rules. Fields are named by form_field (control id -
// 1000); a combo box's text is its edit part's. Texts are UTF-8. Setting a text or a selection
// raises no change notification (the widgets tell the form only of the user's edits).
class ReceiptFormControls {
 public:
  ReceiptFormControls() = default;
  ReceiptFormControls(const ReceiptFormControls&) = delete;
  ReceiptFormControls& operator=(const ReceiptFormControls&) = delete;

  // --- Fields ---
  virtual std::string Text(uint8_t field) const = 0;
  // Sets the text unless it already is `text`. A name box also forgets what was typed into it
  // (its TypeAhead record, document/type_ahead.h) and selects the entry of that name, if listed.
  virtual void SetText(uint8_t field, std::string_view text) = 0;
  virtual TextSelection Selection(uint8_t field) const = 0;
  // Selects within the field's text (the selection is clamped to it), caret at `end`, in view.
  virtual void SetSelection(uint8_t field, TextSelection selection) = 0;
  // The typed look: the user's value in the text colour, the program's in blue.
  virtual void SetTyped(uint8_t field, bool typed) = 0;
  // Any field, the Tax check box included.
  virtual void SetEnabled(uint8_t field, bool enabled) = 0;
  virtual bool TaxChecked() const = 0;
  virtual void SetTaxChecked(bool checked) = 0;
  // Makes a name box's drop-down list match its stored list (Paid To, Paid By, Charge To, Owned
  // By).
  virtual void FillNameList(uint8_t field) = 0;
  // The Paid To list has recorded a name at `index`: a new element (inserted), or an element
  // whose name object was replaced; the drop-down follows.
  virtual void PaidToNameRecorded(uint32_t index, bool inserted) = 0;
  virtual void SetNextButton(NextButton button) = 0;

  // --- Focus ---
  // A field, the Tax check box, the Next button (kNextButton) or the item list (kItemList).
  virtual void Focus(uint8_t field) = 0;
  virtual void FocusSummary() = 0;
  // After a refused leave: the form becomes the active view again, the focus goes into `field`
  // and its whole text is selected.
  virtual void HoldFocus(uint8_t field) = 0;

  // --- The item list and the summary ---
  // The item list shows the open receipt's items and their selection afresh from the store.
  virtual void ShowItems() = 0;
  // Makes item row `row` visible and redraws it.
  virtual void ShowItemRow(uint32_t row) = 0;
  // Makes the open receipt's summary row visible and redraws it.
  virtual void ShowSummaryRow() = 0;
  // The summary's open row (ledger/summary.h OpenRow with `mode`); it shows the receipt in the
  // form through SetReceipt.
  virtual void OpenSummaryRow(uint32_t row, uint8_t mode) = 0;
  // The setup wizard; false when it was cancelled.
  virtual bool RunSetup() = 0;

  // --- Messages and dialogs ---
  virtual void ShowEntryError(EntryError code) = 0;
  // The Custom dialog for the current item's Charge To or Owned By.
  virtual void RunCustomDialog(uint8_t field) = 0;
  // Runs ReceiptEntry::CheckPendingEntry(focus_target::kNone) once the current event is over
  // (a drop-down list that was picked from has closed).
  virtual void PostCheck() = 0;

 protected:
  ~ReceiptFormControls() = default;
};

class ReceiptEntry {
 public:
  ReceiptEntry(Document& document, ReceiptFormControls& controls, Notifications& notifications);
  ReceiptEntry(const ReceiptEntry&) = delete;
  ReceiptEntry& operator=(const ReceiptEntry&) = delete;

  ObjRef receipt() const { return receipt_; }
  // The open receipt's row when it was last shown (a sort or a delete may have moved it since).
  int32_t receipt_index() const { return receipt_index_; }
  int32_t item() const { return item_; }
  NextButton next_button() const;
  // An entry error is pending: the item list and the summary ignore clicks meanwhile.
  bool MessagePending() const;

  // --- Showing ---
  // Makes r (0: none) the open receipt and shows it. Leaving a receipt records its Paid To name
  // with it in the Paid To list.
  void SetReceipt(ObjRef r);
  // Refills every field from the store and restores focus and typing from the EditContext; after
  // an undo, a redo or a rebuild too (the document was changed wholesale: Paid To's new name
  // object is forgotten and the next keystroke begins a new Typing step).
  void ShowReceipt();
  // Makes item i (-1: none) the current item and shows it in the item fields.
  void SelectItem(int32_t i);
  void UpdateNextButton();

  // --- The bound fields' protocols ---
  // The focus came into a bound field.
  void FieldFocused(uint8_t field);
  // The user changed a field's text (typing, Backspace, Delete, drag and drop, a drop-down pick):
  // a Typing keystroke, unless it is the edit of a command run by RunEditCommand.
  void TextEdited(uint8_t field);
  // The caret moved by the arrow keys or a click, or a date part was selected: the next keystroke
  // begins a new Typing step.
  void CaretMoved(uint8_t field);
  // Cut, Paste or Delete of a selection in `field`: the action `label`, inside which `edit` changes
  // the field's text (its change reaches TextEdited and joins this action).
  void RunEditCommand(UndoLabel label, uint8_t field, const std::function<void()>& edit);
  // The user picked an entry from the Charge To or Owned By drop-down list (before TextEdited).
  void ChoseFromDropDown() { drop_down_choice_ = true; }

  // --- The rules ---
  // The central update after a change of `field`'s text (or of the Tax check box).
  void FieldChanged(uint8_t field);
  // May the focus leave the focused field for `next` (focus_target::kNone: a command commits)?
  // Reports the pending code: an error holds the focus in its field (false); a warning is shown
  // once and cleared; a Custom request opens the dialog. Then the left field is reformatted.
  bool CheckPendingEntry(int next);

  // --- Buttons ---
  // The Next button (and Enter in the form): commits first, then Next Item, Next Receipt or Set Up.
  void PressNext();
  // Set Up: the setup wizard; once it is finished, a new receipt opens when there is none yet.
  void SetUp();
  // Next Receipt whatever the button reads (Enter in the summary list): commits first.
  void NextReceipt();
  // The user clicked the Tax check box (TaxChecked() tells its new state): the action Check Tax.
  void ClickTax();

  // --- The item list ---
  // The user changed the item list's selection (the list wrote the selection bytes).
  void ItemSelectionChanged();
  bool CanDeleteItems() const;
  // Delete in the item list: the selected items but the remainder, their amounts given to it.
  void DeleteItems();

 private:
  StoreId store() const;
  ObjRef Ref(Handle handle) const;
  bool HasItem() const;
  void ShowReceiptFields(int skip);
  void ShowItemFields(int skip);
  void RecordSelection(uint8_t field, bool new_step);
  void ChangeProtocol(uint8_t field);
  void SyncForm(uint8_t mode);
  void OpenNextReceipt();
  void Reformat(uint8_t field);
  bool Check(int next);

  Document& document_;
  ReceiptFormControls& controls_;
  Notifications& notifications_;
  ObjRef receipt_ = ObjRef{};
  int32_t receipt_index_ = -1;
  int32_t item_ = -1;
  ObjRef new_paid_to_ = ObjRef{};  // Paid To's new name object, until the name is recorded
  bool new_typing_step_ = true;    // the next keystroke begins a new Typing action
  bool checks_enabled_ = true;     // clear while CheckPendingEntry runs
  bool drop_down_choice_ = false;
  bool command_edit_ = false;  // an edit command's action is in progress
};

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_RECEIPT_ENTRY_H_
