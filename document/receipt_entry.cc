/*
 * Connects the receipt form's controls with the open document, copying stored values into the
 * fields and turning edits, clicks and focus moves into document changes. A keystroke goes from
 * TextEdited through ChangeProtocol, which stores the raw text and caret in the EditContext, to
 * FieldChanged, which applies the ledger's rule and refreshes the other fields. A message code
 * left in the EditContext waits until CheckPendingEntry reports it, when a field is left or a
 * command commits. The receipt and item shown are shared by these paths, so ShowReceipt has to run
 * after an undo or rollback to validate them again.
 */
#include "document/receipt_entry.h"

#include <algorithm>

#include "document/document.h"
#include "ledger/actions.h"
#include "ledger/balances.h"
#include "ledger/item_list.h"
#include "ledger/list_state.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "ledger/summary.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

using namespace form_field;

// The fields with editable text. kTax is left out because it is a check box, so the handlers
// guarded by IsTextField ignore it.
constexpr uint8_t kTextFields[] = {kDate,   kPaidTo,  kTotal,       kPaidBy, kChargeTo,
                                   kAmount, kTaxRate, kDescription, kOwnedBy};
constexpr uint8_t kReceiptFields[] = {kDate, kPaidTo, kTotal, kPaidBy};
// Includes kTax, which can be enabled like the others but has no text; code that sets texts from
// this list must skip it.
constexpr uint8_t kItemFields[] = {kChargeTo, kAmount, kTax, kTaxRate, kDescription, kOwnedBy};

bool IsTextField(int field) {
  return std::find(std::begin(kTextFields), std::end(kTextFields), field) != std::end(kTextFields);
}

// A focusField read from the document: a field the form has, else Date.
uint8_t ValidFocusField(uint8_t field) {
  return IsTextField(field) || field == kTax || field == kNextButton ? field : kDate;
}

// A focusWindow read from the document: 0 the item list, 1 a form field, 2 the summary; else 1.
uint8_t ValidFocusWindow(uint8_t window) {
  return window <= EditContext::kFocusSummary ? window : EditContext::kFocusFormField;
}

// The UTF-16 length of a UTF-8 text, which is what selections count.
uint32_t Units(std::string_view text) {
  return static_cast<uint32_t>(Utf8ToUtf16(text).size());
}

// Positions counted in characters (code points) of `text`, as UTF-16 code units.
uint32_t CodePointsToUnits(std::string_view text, int points) {
  const std::u16string t = Utf8ToUtf16(text);
  uint32_t unit = 0;
  // A surrogate pair is one character but two units: with U+1F600 first in the text, one point
  // gives unit 2. Points past the end stop at the text's length.
  for (int p = 0; p < points && unit < t.size(); ++p)
    unit += (t[unit] >= 0xD800 && t[unit] < 0xDC00 && unit + 1 < t.size()) ? 2 : 1;
  return unit;
}

// A name as the item fields show it: a nameless custom choice reads "Custom...".
std::string ChoiceFieldText(StoreId store, ObjRef choice) {
  if (!choice) return std::string();
  const std::u16string name = ReadText(choice);
  if (!name.empty()) return Utf16ToUtf8(name);
  // The fallback text is read from the document's own custom choice object, not from a constant
  // here.
  return NameOf(MakeRef(store, doc_ref::kCustomChoice));
}

}  // namespace

ReceiptEntry::ReceiptEntry(Document& document, ReceiptFormControls& controls,
                           Notifications& notifications)
    : document_(document), controls_(controls), notifications_(notifications) {}

StoreId ReceiptEntry::store() const {
  return StoreIdOf(document_.main());
}

// With no document open, main() is 0 and the store id is that of store 0, the preferences. A
// reference built then would point into the wrong store, so make sure a document is open first.
ObjRef ReceiptEntry::Ref(Handle handle) const {
  return MakeRef(store(), handle);
}

bool ReceiptEntry::HasItem() const {
  return receipt_ != ObjRef{} && item_ >= 0;
}

NextButton ReceiptEntry::next_button() const {
  if (!receipt_) return NextButton::kSetUp;
  // Signed, so that an empty receipt works: 0 items give -1, which equals an item_ of -1 and
  // yields kNextReceipt. With 3 items, item 2 gives kNextReceipt, while 0, 1 or no item (-1) gives
  // kNextItem.
  const auto items = static_cast<int64_t>(ElementCount(receipt_, ReceiptItem::kSize));
  return item_ == items - 1 ? NextButton::kNextReceipt : NextButton::kNextItem;
}

bool ReceiptEntry::MessagePending() const {
  return document_.is_open() && EditContext::PendingMessage::Get(Ref(doc_ref::kEditContext)) != 0;
}

// --- Showing ---

void ReceiptEntry::ShowReceiptFields(int skip) {
  const ObjRef r = receipt_;
  const uint8_t confirmed = Receipt::Confirmed::Get(r);
  const auto show = [&](uint8_t field, const std::string& text, uint8_t bit) {
    // The field being typed in keeps its raw text, because writing the formatted value back would
    // disturb the typing. Its typed mark is still refreshed. A skip of -1 matches no field.
    if (field != skip) controls_.SetText(field, text);
    controls_.SetTyped(field, (confirmed & bit) != 0);
  };
  show(kDate, FormatDate(Receipt::Date::Get(r)), Receipt::kDateConfirmed);
  show(kPaidTo, NameOf(Receipt::PaidTo::Get(r)), Receipt::kPaidToConfirmed);
  show(kTotal, FormatAmount(Receipt::Total::Get(r)), Receipt::kTotalConfirmed);
  show(kPaidBy, NameOf(Receipt::PaidBy::Get(r)), Receipt::kPaidByConfirmed);
}

void ReceiptEntry::ShowItemFields(int skip) {
  const ObjRef r = receipt_;
  const auto i = static_cast<uint32_t>(item_);
  const uint8_t flags = ReceiptItem::Flags::Get(r, i);
  const auto show = [&](uint8_t field, const std::string& text, uint8_t bit) {
    if (field != skip) controls_.SetText(field, text);
    controls_.SetTyped(field, (flags & bit) != 0);
  };
  show(kChargeTo, ChoiceFieldText(store(), ReceiptItem::ChargeTo::Get(r, i)),
       ReceiptItem::kChargeToConfirmed);
  show(kAmount, FormatAmount(ReceiptItem::Amount::Get(r, i)), ReceiptItem::kAmountConfirmed);
  // Two separate bits: kTaxed is the state of the box, kTaxClicked only says whether it shows as
  // typed.
  if (skip != kTax) controls_.SetTaxChecked((flags & ReceiptItem::kTaxed) != 0);
  controls_.SetTyped(kTax, (flags & ReceiptItem::kTaxClicked) != 0);
  show(kTaxRate, FormatPercent(ReceiptItem::TaxRate::Get(r, i)), ReceiptItem::kTaxRateTyped);
  show(kDescription, NameOf(ReceiptItem::Description::Get(r, i)),
       ReceiptItem::kDescriptionConfirmed);
  show(kOwnedBy, ChoiceFieldText(store(), ReceiptItem::OwnedBy::Get(r, i)),
       ReceiptItem::kOwnedByConfirmed);
}

void ReceiptEntry::SetReceipt(ObjRef r) {
  // Showing the same receipt again is a plain refresh: nobody has left it, so its paid-to name is
  // not recorded.
  if (r && r == receipt_) return ShowReceipt();
  if (receipt_ && r && notifications_.on() && document_.is_open()) {
    // The name the receipt was paid to is remembered with it, unless it is a Pay Up receipt's
    // copy of "PAY UP!" (which shares that text's body until written).
    const ObjRef old = receipt_;
    // Filled inside the dispatch but passed to the controls only after it returns, so a command
    // that throws leaves the name lists untouched.
    RecordedName recorded;
    document_.Dispatch([&] {
      if (ReceiptIndex(store(), old) < 0) return;  // deleted meanwhile
      const ObjRef name = Receipt::PaidTo::Get(old);
      if (!name) return;
      const std::vector<ObjRef> pay_up = RingOf(Ref(doc_ref::kPayUpText));
      if (std::find(pay_up.begin(), pay_up.end(), name) != pay_up.end()) return;
      recorded = RememberPaidTo(store(), old);
    });
    if (recorded.index >= 0)
      controls_.PaidToNameRecorded(static_cast<uint32_t>(recorded.index), recorded.inserted);
  }
  new_paid_to_ = ObjRef{};
  receipt_ = r;
  // A reference the open document does not list as a receipt gives -1 and is dropped to null, and
  // ShowReceipt then blanks the form.
  receipt_index_ = r != ObjRef{} && document_.is_open() ? ReceiptIndex(store(), r) : -1;
  if (receipt_index_ < 0) receipt_ = ObjRef{};
  ShowReceipt();
}

// Rebuilds the form from the document: receipt fields, item list, current item, then the focus and
// typed text from the EditContext. The typed text has to come last, because SyncForm writes the
// stored values into the item fields and would overwrite it.
void ReceiptEntry::ShowReceipt() {
  // Setting texts and focus must not come back as user input. Handled as such, it would be applied
  // as an edit, and FieldFocused would replace the typing text and selection that are restored
  // below.
  Notifications::Quiet quiet(notifications_);
  // The document may have changed wholesale: what was made for the typing before is not trusted.
  new_paid_to_ = ObjRef{};
  // The next keystroke begins a new undo step instead of joining one from before the rebuild.
  new_typing_step_ = true;
  // An undo or a delete can have removed the receipt, so it is looked up again before any of its
  // fields are read.
  if (receipt_ && (!document_.is_open() || ReceiptIndex(store(), receipt_) < 0))
    receipt_ = ObjRef{};
  receipt_index_ = receipt_ != ObjRef{} ? ReceiptIndex(store(), receipt_) : -1;

  if (receipt_) {
    for (uint8_t field : kReceiptFields) controls_.SetEnabled(field, true);
    ShowReceiptFields(-1);
    controls_.FillNameList(kPaidTo);
    controls_.FillNameList(kPaidBy);
  } else {
    for (uint8_t field : kTextFields) {
      controls_.SetText(field, std::string());
      controls_.SetEnabled(field, false);
    }
    controls_.SetTaxChecked(false);
    controls_.SetEnabled(kTax, false);
    // SyncForm, which otherwise resets the item and the button through SelectItem, runs only with
    // a receipt.
    item_ = -1;
    UpdateNextButton();
  }
  // What follows reads document records, which need an open document.
  if (!document_.is_open()) return;
  controls_.FillNameList(kChargeTo);
  controls_.FillNameList(kOwnedBy);
  controls_.ShowItems();
  // This mode leaves the focus fields of the EditContext unwritten; they are read just below to
  // put the focus back.
  if (receipt_) SyncForm(kKeepFormState);

  const ObjRef context = Ref(doc_ref::kEditContext);
  const uint8_t window = ValidFocusWindow(EditContext::FocusWindow::Get(context));
  const uint8_t field = ValidFocusField(EditContext::FocusField::Get(context));
  if (window == EditContext::kFocusItemList) {
    controls_.Focus(kItemList);
  } else if (window == EditContext::kFocusSummary) {
    controls_.FocusSummary();
  } else {
    controls_.Focus(field);
    // What was being typed, and where the caret was: only a text object of this document.
    const ObjRef typing = EditContext::TypingText::Get(context);
    // The order matters: the handle must lie in the table before its entry is read, and the entry
    // must not be free before the object is resolved to test its class.
    if (receipt_ && typing && IsTextField(field) && StoreIdOf(typing) == store() &&
        HandleInTable(typing) && !(EState(EntryOf(typing)) & kStateFree) &&
        OClass(ObjResolveChecked(typing)) == kClassText) {
      const std::string text = NameOf(typing);
      controls_.SetText(field, text);
      const uint32_t n = Units(text);
      // Both ends are cut to the text, and a start beyond the end collapses onto it: with 5 units,
      // a stored start of 9 and end of 3 become 5 and 3, and the selection is {3, 3}.
      const uint32_t start = std::min(EditContext::SelStart::Get(context), n);
      const uint32_t end = std::min(EditContext::SelEnd::Get(context), n);
      controls_.SetSelection(field, {std::min(start, end), end});
    }
  }
  if (receipt_) controls_.ShowSummaryRow();
  if (HasItem()) controls_.ShowItemRow(static_cast<uint32_t>(item_));
}

void ReceiptEntry::SelectItem(int32_t i) {
  Notifications::Quiet quiet(notifications_);
  const int64_t items = receipt_ != ObjRef{} ? ElementCount(receipt_, ReceiptItem::kSize) : 0;
  // With 3 items, 0 to 2 are kept, while -1 or 3 becomes -1, which HasItem reads as no current
  // item. The fields below are then disabled and emptied.
  item_ = i >= 0 && i < items ? i : -1;
  for (uint8_t field : kItemFields) controls_.SetEnabled(field, HasItem());
  if (HasItem()) {
    controls_.ShowItemRow(static_cast<uint32_t>(item_));
    ShowItemFields(-1);
  } else {
    for (uint8_t field : kItemFields)
      if (field != kTax) controls_.SetText(field, std::string());
    controls_.SetTaxChecked(false);
  }
  UpdateNextButton();
}

void ReceiptEntry::UpdateNextButton() {
  controls_.SetNextButton(next_button());
}

// The item list's SyncForm: its first selected item becomes the current item; with a focus mode
// (not kKeepFormState) the focus is to go to Charge To in that pane.
void ReceiptEntry::SyncForm(uint8_t mode) {
  // Needs a receipt, since its items are counted here. Without selection bytes no item becomes
  // current.
  const ObjRef bytes = ItemSelectionBytes(store());
  const uint32_t items = ElementCount(receipt_, ReceiptItem::kSize);
  int32_t first = -1;
  if (bytes) {
    // A selection past the items (a document can hold anything) shows the first item.
    first = FirstSelectedRow(bytes, ElementCount(bytes, 1));
    // With 2 items and the first selected byte at 5, item 0 is taken. On a receipt without items
    // SelectItem still turns that 0 into -1.
    if (first >= static_cast<int32_t>(items)) first = 0;
  }
  SelectItem(first);
  if (first < 0 || mode == kKeepFormState) return;
  document_.Dispatch([&] {
    const ObjRef context = Ref(doc_ref::kEditContext);
    EditContext::FocusField::Set(context, kChargeTo);
    // The mode is itself the FocusWindow value, so callers pass kFocusFormField or kFocusItemList.
    EditContext::FocusWindow::Set(context, mode);
    // Charge To shows the item's stored value: nothing typed there to restore.
    EditContext::TypingText::Set(context, ObjRef{});
  });
  new_typing_step_ = true;
}

// --- The bound fields' protocols ---

void ReceiptEntry::RecordSelection(uint8_t field, bool new_step) {
  // Writes to the document, so it must be called inside a dispatch. Callers pass new_step when the
  // caret moved other than by typing, which ends the current Typing step.
  const TextSelection selection = controls_.Selection(field);
  const ObjRef context = Ref(doc_ref::kEditContext);
  EditContext::SelStart::Set(context, selection.start);
  EditContext::SelEnd::Set(context, selection.end);
  if (new_step) new_typing_step_ = true;
}

// Records which field has the focus and copies its text and selection into the document, which is
// what ShowReceipt later restores from.
void ReceiptEntry::FieldFocused(uint8_t field) {
  if (!notifications_.on() || !receipt_ || !IsTextField(field)) return;
  document_.Dispatch([&] {
    const ObjRef context = Ref(doc_ref::kEditContext);
    if (EditContext::FocusWindow::Get(context) == EditContext::kFocusFormField &&
        EditContext::FocusField::Get(context) == field)
      return;  // back into the same field: what was typed there stays recorded
    EditContext::FocusWindow::Set(context, EditContext::kFocusFormField);
    EditContext::FocusField::Set(context, field);
    // One scratch text object serves whichever field is being typed in, so moving to another field
    // overwrites it.
    const ObjRef scratch = Ref(doc_ref::kEmptyText);
    EditContext::TypingText::Set(context, scratch);
    const std::string text = controls_.Text(field);
    WriteText(scratch, Utf8ToUtf16(text));
    RecordSelection(field, true);
  });
}

void ReceiptEntry::CaretMoved(uint8_t field) {
  if (!notifications_.on() || !receipt_ || !IsTextField(field)) return;
  // Written in a dispatch of its own and not as an action, so moving the caret adds no command to
  // undo.
  document_.Dispatch([&] { RecordSelection(field, true); });
}

// Must run inside an action. Raw text, caret and the effect of the rule are written together, so
// one undo takes back the typing along with what it changed.
void ReceiptEntry::ChangeProtocol(uint8_t field) {
  const ObjRef context = Ref(doc_ref::kEditContext), scratch = Ref(doc_ref::kEmptyText);
  EditContext::TypingText::Set(context, scratch);
  const std::string text = controls_.Text(field);
  WriteText(scratch, Utf8ToUtf16(text));
  RecordSelection(field, false);
  FieldChanged(field);
}

void ReceiptEntry::TextEdited(uint8_t field) {
  if (!notifications_.on() || !receipt_ || !IsTextField(field)) return;
  if (command_edit_) return ChangeProtocol(field);  // inside the command's action
  // Typing "ab" after a caret move restarts for "a" and joins for "b". The flag is cleared before
  // the command runs, so a ShowReceipt during it, as after a rollback, can set it again and have
  // that stand.
  const bool restart = new_typing_step_;
  new_typing_step_ = false;
  document_.RunTyping(restart, [&] { ChangeProtocol(field); });
}

// Runs an editing command as one undo step. The control reports the change through TextEdited,
// which sees command_edit_ and applies it within this action instead of beginning a Typing one.
void ReceiptEntry::RunEditCommand(UndoLabel label, uint8_t field,
                                  const std::function<void()>& edit) {
  if (!receipt_ || !IsTextField(field)) return;
  struct Flag {
    bool& on;
    explicit Flag(bool& f) : on(f) { on = true; }
    // Also reached when the edit throws. A flag left on would send later keystrokes to
    // ChangeProtocol outside any action.
    ~Flag() { on = false; }
  };
  document_.RunAction(label, true, [&] {
    Flag in_command(command_edit_);
    edit();
  });
  // Typing after the command gets an undo step of its own.
  new_typing_step_ = true;
}

// --- The rules ---

void ReceiptEntry::FieldChanged(uint8_t field) {
  if (!notifications_.on() || !receipt_) {
    // Cleared here too, or a choice made now would be taken for part of a later edit.
    drop_down_choice_ = false;
    return;
  }
  FieldOutcome out;
  {
    Notifications::Quiet quiet(notifications_);
    // The rule gets the address of new_paid_to_, so what it keeps there lasts from one keystroke
    // to the next until the form is shown again.
    const FieldEdit edit{receipt_, item_, &new_paid_to_};
    document_.Dispatch([&] {
      out = field == kTax ? ChangeTaxed(store(), edit, controls_.TaxChecked())
                          : ChangeField(store(), edit, field, controls_.Text(field));
    });
    const auto items = static_cast<int32_t>(ElementCount(receipt_, ReceiptItem::kSize));
    // The rule may have left fewer items: with item_ at 2 and 2 items left, the last one, 1,
    // becomes current; with none left it is -1.
    if (item_ >= items) item_ = items - 1;
    if (out.item_rows) controls_.ShowItems();
    // The changed field is passed as the one to skip, here and for the item fields, so only the
    // others are rewritten.
    ShowReceiptFields(field);
    if (HasItem()) {
      ShowItemFields(field);
      if (out.item_rows) controls_.ShowItemRow(static_cast<uint32_t>(item_));
    }
    if (out.code == EntryError::kNone && out.summary_row) controls_.ShowSummaryRow();
    UpdateNextButton();
  }
  // A custom choice picked from the drop-down asks for its check now, after the quiet scope has
  // ended; a typed one waits until the field is left.
  if (drop_down_choice_ &&
      (out.code == EntryError::kCustomChargeTo || out.code == EntryError::kCustomOwnedBy))
    controls_.PostCheck();
  drop_down_choice_ = false;
}

// True lets the focus move or the command go on. The messages and dialogs shown by Check can move
// the focus and lead back here, so a nested call returns true at once instead of reporting twice.
bool ReceiptEntry::CheckPendingEntry(int next) {
  if (!checks_enabled_ || !notifications_.on() || !document_.is_open()) return true;
  checks_enabled_ = false;
  struct Restore {
    bool& flag;
    // Runs on every way out, including an exception; otherwise pending entries would no longer be
    // checked.
    ~Restore() { flag = true; }
  } restore{checks_enabled_};
  return Check(next);
}

// The argument is the field about to get the focus, or kNone when a command commits.
bool ReceiptEntry::Check(int next) {
  const ObjRef context = Ref(doc_ref::kEditContext);
  const auto clear = [&] {
    document_.Dispatch([&] { EditContext::PendingMessage::Set(context, 0); });
  };
  uint8_t code = EditContext::PendingMessage::Get(context);
  const uint8_t field = ValidFocusField(EditContext::FocusField::Get(context));
  if (next == field) return true;  // the focus stays in the field (its drop-down, its edit part)
  if (code > static_cast<uint8_t>(EntryError::kCustomOwnedBy)) {  // no such code: nothing pending
    clear();
    code = 0;
  }
  switch (static_cast<EntryError>(code)) {
    case EntryError::kFixedShareToPercent:
    case EntryError::kNobodyPresent:
      document_.Dispatch([&] {
        if (code == static_cast<uint8_t>(EntryError::kFixedShareToPercent) && HasItem()) {
          const ObjRef choice = ReceiptItem::ChargeTo::Get(receipt_, static_cast<uint32_t>(item_));
          // Only a nameless choice is converted; with a named one the warning is shown and nothing
          // else changes. The code is cleared in the same dispatch, so a failure rolls back both.
          if (choice && ReadText(choice).empty()) TypedAmountsBecomePercentages(choice);
        }
        EditContext::PendingMessage::Set(context, 0);
      });
      controls_.ShowEntryError(static_cast<EntryError>(code));
      // A warning, shown once: a command's commit goes on; a field being left stays focused.
      return next == focus_target::kNone;
    case EntryError::kCustomChargeTo:
      // Cleared before the dialog runs, so the same code is not still pending while it is open or
      // after it closes.
      clear();
      controls_.RunCustomDialog(kChargeTo);
      return true;
    case EntryError::kCustomOwnedBy: {
      clear();
      controls_.RunCustomDialog(kOwnedBy);
      // An item the dialog put on the Who Owns What list needs its description next.
      bool owned_without_description = false;
      if (HasItem()) {
        const auto i = static_cast<uint32_t>(item_);
        // An item without a description whose owner is not Nobody.
        owned_without_description = ReceiptItem::Description::Get(receipt_, i) == ObjRef{} &&
                                    ReceiptItem::OwnedBy::Get(receipt_, i) != Ref(doc_ref::kNobody);
      }
      if (!owned_without_description) return true;
      document_.Dispatch([&] {
        EditContext::PendingMessage::Set(context, static_cast<uint8_t>(EntryError::kNoDescription));
      });
      // Checks again with the code just set. That code takes the default branch, so the call goes
      // no deeper.
      return Check(next);
    }
    default:
      break;
  }
  // A missing description does not block a move to Description, where it can be entered, or to
  // Owned By.
  const bool to_description = next == kDescription || next == kOwnedBy;
  if (code != 0 && !(code == static_cast<uint8_t>(EntryError::kNoDescription) && to_description)) {
    uint8_t back = field;
    // Leaving Owned By sends the user to the field that lacks the entry, not back to the one just
    // left.
    if (code == static_cast<uint8_t>(EntryError::kNoDescription) && field == kOwnedBy)
      back = kDescription;
    // The code is not cleared here, so the entry is reported again at the next attempt to leave
    // until an edit changes it.
    controls_.ShowEntryError(static_cast<EntryError>(code));
    controls_.HoldFocus(back);
    return false;
  }
  if (receipt_) Reformat(field);
  return true;
}

// The left field shows its stored value in the standard form; this changes nothing stored.
void ReceiptEntry::Reformat(uint8_t field) {
  // Kept quiet so that the rewritten text is not handled as an edit, which would begin an undo
  // step. Fields not listed keep their text as it stands.
  Notifications::Quiet quiet(notifications_);
  switch (field) {
    case kDate:
      controls_.SetText(field, FormatDate(Receipt::Date::Get(receipt_)));
      break;
    case kTotal:
      controls_.SetText(field, FormatAmount(Receipt::Total::Get(receipt_)));
      break;
    case kAmount:
      if (HasItem())
        controls_.SetText(
            field, FormatAmount(ReceiptItem::Amount::Get(receipt_, static_cast<uint32_t>(item_))));
      break;
    case kTaxRate:
      if (HasItem())
        controls_.SetText(field, FormatPercent(ReceiptItem::TaxRate::Get(
                                     receipt_, static_cast<uint32_t>(item_))));
      break;
    default:
      break;
  }
}

// --- Buttons ---

void ReceiptEntry::SetUp() {
  // The document is tested after the setup has run, because the setup may open one. A document
  // without receipts then goes straight to row 0 of the summary.
  if (controls_.RunSetup() && document_.is_open() && SummaryRowCount(store()) == 0)
    controls_.OpenSummaryRow(0, EditContext::kFocusFormField);
}

void ReceiptEntry::PressNext() {
  if (!document_.is_open() || !CheckPendingEntry(focus_target::kNone)) return;
  // Asked after the check, since a dialog run by the check can change the items and so what the
  // button means.
  switch (next_button()) {
    case NextButton::kSetUp:
      SetUp();
      return;
    case NextButton::kNextItem: {
      // With no current item, item_ is -1 and this is row 0.
      const auto row = static_cast<uint32_t>(item_ + 1);
      // The selection is written first because SyncForm reads the current item from it.
      document_.Dispatch([&] {
        SelectRowOnly(ItemSelectionBytes(store()), ElementCount(receipt_, ReceiptItem::kSize), row);
      });
      controls_.ShowItems();
      // Records Charge To as the focused field before the focus really moves there, so
      // FieldFocused finds it already current and leaves the typing text null.
      SyncForm(EditContext::kFocusFormField);
      controls_.Focus(kChargeTo);
      controls_.ShowItemRow(row);
      return;
    }
    case NextButton::kNextReceipt:
      return OpenNextReceipt();
  }
}

void ReceiptEntry::NextReceipt() {
  if (document_.is_open() && CheckPendingEntry(focus_target::kNone)) OpenNextReceipt();
}

void ReceiptEntry::OpenNextReceipt() {
  // Where the receipt stands now: a sort or a delete may have moved it.
  receipt_index_ = ReceiptIndex(store(), receipt_);
  if (receipt_index_ < 0) return;
  const auto index = static_cast<uint32_t>(receipt_index_);
  // With 5 rows, a receipt at 3 opens row 4. From row 4 there is no next one, so row 5, one past
  // the end, is opened as a new receipt.
  if (index + 1 < SummaryRowCount(store()))
    return controls_.OpenSummaryRow(index + 1, EditContext::kFocusSummary);
  // The row is opened inside the action, so what it adds to the document is undone with the New
  // Receipt step.
  document_.RunAction(action::kNewReceipt, true,
                      [&] { controls_.OpenSummaryRow(index + 1, EditContext::kFocusFormField); });
  controls_.Focus(kDate);
  const std::string text = controls_.Text(kDate);
  const DateSelection part = FirstDatePart(text);
  // FirstDatePart counts characters, while the control's selection counts UTF-16 units.
  controls_.SetSelection(kDate,
                         {CodePointsToUnits(text, part.start), CodePointsToUnits(text, part.end)});
  // Stores the selection in the EditContext, so a rebuild of the form restores it.
  CaretMoved(kDate);
}

// Applies a click on the Tax box as one action, recording the box as the focused field, then
// reports at once two of the codes it can leave.
void ReceiptEntry::ClickTax() {
  if (!HasItem()) return;
  document_.RunAction(action::kCheckTax, true, [&] {
    const ObjRef context = Ref(doc_ref::kEditContext);
    // The box has no text to restore after a rebuild.
    EditContext::TypingText::Set(context, ObjRef{});
    EditContext::FocusWindow::Set(context, EditContext::kFocusFormField);
    EditContext::FocusField::Set(context, kTax);
    FieldChanged(kTax);
  });
  new_typing_step_ = true;
  // The check box has no text to correct: what a click leaves is reported at once.
  const ObjRef context = Ref(doc_ref::kEditContext);
  const auto code = static_cast<EntryError>(EditContext::PendingMessage::Get(context));
  if (code == EntryError::kAmountOutOfRange) {
    document_.Dispatch([&] { EditContext::PendingMessage::Set(context, 0); });
    {
      Notifications::Quiet quiet(notifications_);
      // FieldChanged skips the field that changed, so the box still shows the click; it is set
      // back to the stored state here.
      controls_.SetTaxChecked((ReceiptItem::Flags::Get(receipt_, static_cast<uint32_t>(item_)) &
                               ReceiptItem::kTaxed) != 0);
    }
    controls_.ShowEntryError(code);
  } else if (code == EntryError::kFixedShareToPercent) {
    // Goes through the common check, which also converts the typed amounts and clears the code.
    CheckPendingEntry(focus_target::kNone);
  }
}

// --- The item list ---

void ReceiptEntry::ItemSelectionChanged() {
  if (!notifications_.on() || !receipt_) return;
  // The item fields follow the selection, while the recorded focus stays with the list.
  SyncForm(EditContext::kFocusItemList);
}

bool ReceiptEntry::CanDeleteItems() const {
  // The qualifier is needed: inside the class the plain name finds this method, not the ledger's
  // function.
  return receipt_ != ObjRef{} && document_.is_open() && dl::CanDeleteItems(store(), receipt_);
}

void ReceiptEntry::DeleteItems() {
  if (!CanDeleteItems()) return;
  int32_t row = -1;
  // The deletion and the refreshed balances share one action, so an undo restores them together.
  document_.RunAction(action::kDelete, true, [&] {
    const ObjRef pair = Ref(doc_ref::kBalances);
    SetOpenReceipt(pair, receipt_);
    row = DeleteSelectedItems(store(), receipt_);
    bool nobody = false;
    RefreshDisplay(pair, &nobody);
  });
  // The list is redrawn before SyncForm takes the current item from the selection the deletion
  // left.
  controls_.ShowItems();
  SyncForm(EditContext::kFocusItemList);
  controls_.ShowSummaryRow();
  if (row >= 0) controls_.ShowItemRow(static_cast<uint32_t>(row));
}

}  // namespace dl
