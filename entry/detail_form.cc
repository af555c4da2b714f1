/*
 * Builds the receipt form's widgets, lays them out by font size and stands between them and
 * entry_, which holds the rules. A user's change goes from a widget's signal through run to
 * entry_, and entry_ answers by calling the overrides that set texts, looks, enabling and focus. A
 * move out of a field is checked before it happens for Tab and mouse presses; for other moves
 * focusMoved checks afterwards in a queued call. The two ways share move_checked_, veto_pending_
 * and last_focus_, while message_shown_ tells the mouse path that a modal window came up during
 * its check.
 */
#include "entry/detail_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWindow>
#include <algorithm>

#include "app/help_window.h"
#include "app/summary_view.h"
#include "document/document.h"
#include "entry/item_list_view.h"
#include "entry/type_ahead_combo.h"
#include "ledger/actions.h"
#include "ledger/records.h"
#include "resources/receipt_form_layout.h"
#include "resources/strings.h"
#include "values/entry_errors.h"

namespace dl {

namespace {

// These are three faces of the one button next_. Its current id is kept in its object name, while
// controls_ holds it under kNextReceipt in every state.
constexpr uint16_t kNextReceipt = 1021, kNextItem = 1022, kSetUp = 1023;
constexpr StringId kStringNextItem{32883}, kStringNextReceipt{32884}, kStringSetUp{32903};

bool Within(const QWidget* w, const QWidget* ancestor) {
  return w && ancestor && (w == ancestor || ancestor->isAncestorOf(w));
}

// The widget a Tab from `from` moves to: the next (or previous) one in the focus chain that
// takes the focus by Tab.
QWidget* TabTarget(QWidget* from, bool next) {
  QWidget* w = from;
  // The count ends the walk if the chain does not lead back to from. A null result makes targetOf
  // answer kNone.
  for (int guard = 0; guard < 1000; ++guard) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == nullptr || w == from) return nullptr;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
        w->focusProxy() == nullptr && w->window() == from->window())
      return w;
  }
  return nullptr;
}

}  // namespace

DetailForm::DetailForm(Document& document, SummaryView* summary, Runner runner, QWidget* parent)
    : QWidget(parent),
      document_(document),
      summary_(summary),
      run_(std::move(runner)),
      entry_(document, *this, notifications_) {
  setObjectName(QStringLiteral("101"));
  setProperty("helpContext", help::kReceiptForm);
  build();
  // Needs every widget that build makes, since entry_ fills them through the overrides. The
  // focusChanged connection comes after it, so focusMoved hears nothing of the building and first
  // fill.
  run([this] { entry_.ShowReceipt(); });
  connect(qApp, &QApplication::focusChanged, this, &DetailForm::focusMoved);
}

DetailForm::~DetailForm() {
  // The focus moves while the fields are taken apart: the form no longer hears it then.
  disconnect(qApp, nullptr, this, nullptr);
}

StoreId DetailForm::store() const {
  return document_.is_open() ? StoreIdOf(document_.main()) : StoreId{};
}

void DetailForm::run(const std::function<void()>& f) {
  // The runner must finish f before it returns, as check reads a local that f sets. The signal
  // then follows even if f changed nothing.
  run_(f);
  Q_EMIT receiptEdited();
}

// --- Controls ---

void DetailForm::describe(QWidget* w, uint16_t id) {
  // Registers w for layOut even when the id has no string. A string is split at its first line
  // break: A, break, B gives the status tip A and the tool tip B, and one without a break leaves
  // the tool tip empty.
  w->setObjectName(QString::number(id));
  controls_[id] = w;
  const char* s = LoadString(StringId{id});
  if (s == nullptr) return;
  const QString text = QString::fromUtf8(s);
  w->setStatusTip(text.section(QLatin1Char('\n'), 0, 0));
  w->setToolTip(text.section(QLatin1Char('\n'), 1));
  w->setAccessibleDescription(w->toolTip());
}

void DetailForm::addLabel(uint16_t id, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::number(id));
  label->setTextFormat(Qt::PlainText);
  label->setBuddy(buddy);
  controls_[id] = label;
}

// Each field is made before its label, because addLabel takes the field as buddy. Signals are
// connected once all the widgets exist, and layOut runs last, when controls_ is complete.
void DetailForm::build() {
  paid_group_ = new QGroupBox(QStringLiteral("Who Paid What"), this);
  describe(paid_group_, 1000);
  how_group_ = new QGroupBox(QStringLiteral("How to Divvyloom"), this);
  describe(how_group_, 1009);

  date_ = new DateObjRefEdit(form_field::kDate, this);
  describe(date_, 1002);
  addLabel(1001, QStringLiteral("Date:"), date_);
  paid_to_ = new TypeAheadCombo(form_field::kPaidTo, this);
  describe(paid_to_, 1004);
  addLabel(1003, QStringLiteral("Paid To:"), paid_to_);
  total_ = new ObjRefEdit(form_field::kTotal, this);
  describe(total_, 1006);
  addLabel(1005, QStringLiteral("Total:"), total_);
  paid_by_ = new TypeAheadCombo(form_field::kPaidBy, this);
  describe(paid_by_, 1008);
  addLabel(1007, QStringLiteral("Paid By:"), paid_by_);

  items_ = new ItemListView(this);
  describe(items_, 1010);
  items_->setAccessibleName(items_->toolTip());
  items_->setTabKeyNavigation(false);
  items_->setClickCheck([this] { return !entry_.MessagePending(); });

  charge_to_ = new TypeAheadCombo(form_field::kChargeTo, this);
  describe(charge_to_, 1012);
  addLabel(1011, QStringLiteral("Charge To:"), charge_to_);
  amount_ = new ObjRefEdit(form_field::kAmount, this);
  describe(amount_, 1014);
  addLabel(1013, QStringLiteral("Amount:"), amount_);
  tax_ = new QCheckBox(QStringLiteral("Tax:"), this);
  tax_->setLayoutDirection(Qt::RightToLeft);  // the box after its text
  describe(tax_, 1015);
  rate_ = new ObjRefEdit(form_field::kTaxRate, this);
  describe(rate_, 1016);
  rate_->setAccessibleName(rate_->toolTip());
  description_ = new ObjRefEdit(form_field::kDescription, this);
  describe(description_, 1018);
  addLabel(1017, QStringLiteral("Description:"), description_);
  owned_by_ = new TypeAheadCombo(form_field::kOwnedBy, this);
  describe(owned_by_, 1020);
  addLabel(1019, QStringLiteral("Owned By:"), owned_by_);

  next_ = new QPushButton(this);
  next_->setDefault(true);
  // Registered without describe, so the object name stays empty until SetNextButton runs; its test
  // for an unchanged id therefore cannot skip the first call.
  controls_[kNextReceipt] = next_;

  for (TypeAheadCombo* c : {paid_to_, paid_by_, charge_to_, owned_by_}) {
    c->edit()->setObjectName(QStringLiteral("1001"));
    connect(c, &TypeAheadCombo::defaultButtonRequested, next_, &QPushButton::click);
  }
  for (TypeAheadCombo* c : {charge_to_, owned_by_})
    connect(c, &TypeAheadCombo::entryPicked, this, [this] { entry_.ChoseFromDropDown(); });
  for (ObjRefEdit* e :
       {static_cast<ObjRefEdit*>(date_), total_, amount_, rate_, description_, paid_to_->edit(),
        paid_by_->edit(), charge_to_->edit(), owned_by_->edit()}) {
    connect(e, &ObjRefEdit::focusEntered, this, [this](ObjRefEdit* e) {
      // Qt delivers the focus-in before focusChanged, so this runs ahead of focusMoved.
      // FieldFocused must wait until the old field is checked; focusMoved finds the flag and
      // queues that check, which then calls FieldFocused itself.
      if (bypassing(e)) {
        veto_pending_ = true;  // the field left is checked first
        return;
      }
      run([&] { entry_.FieldFocused(e->field()); });
    });
    connect(e, &ObjRefEdit::userEdited, this,
            [this](ObjRefEdit* e) { run([&] { entry_.TextEdited(e->field()); }); });
    connect(e, &ObjRefEdit::caretMoved, this,
            [this](ObjRefEdit* e) { run([&] { entry_.CaretMoved(e->field()); }); });
    connect(e, &QLineEdit::returnPressed, next_, &QPushButton::click);
    connect(e, &QLineEdit::cursorPositionChanged, this, &DetailForm::selectionMoved);
    connect(e, &QLineEdit::selectionChanged, this, &DetailForm::selectionMoved);
  }
  // Tips of the controls that are not buttons show centred on the control.
  for (QWidget* w : {static_cast<QWidget*>(date_), static_cast<QWidget*>(paid_to_),
                     static_cast<QWidget*>(total_), static_cast<QWidget*>(paid_by_),
                     static_cast<QWidget*>(items_), static_cast<QWidget*>(charge_to_),
                     static_cast<QWidget*>(amount_), static_cast<QWidget*>(rate_),
                     static_cast<QWidget*>(description_), static_cast<QWidget*>(owned_by_)})
    w->installEventFilter(this);
  connect(tax_, &QCheckBox::clicked, this, [this] { run([this] { entry_.ClickTax(); }); });
  tax_->installEventFilter(this);
  connect(items_, &ItemListView::defaultButtonRequested, next_, &QPushButton::click);
  connect(items_, &ItemListView::currentItemChanged, this,
          [this] { run([this] { entry_.ItemSelectionChanged(); }); });
  connect(next_, &QPushButton::clicked, this, [this] { run([this] { entry_.PressNext(); }); });
  if (summary_)  // Enter in the summary list
    connect(summary_, &SummaryView::nextReceiptRequested, this,
            [this] { run([this] { entry_.NextReceipt(); }); });

  QWidget* order[] = {date_,   paid_to_, total_, paid_by_,     items_,    charge_to_,
                      amount_, tax_,     rate_,  description_, owned_by_, next_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  layOut();
}

// A combo box is returned whole, not its edit part, so that Within covers both. Numbers that name
// no widget give null, which callers have to test for.
QWidget* DetailForm::fieldWidget(uint8_t field) const {
  switch (field) {
    case form_field::kDate:
      return date_;
    case form_field::kPaidTo:
      return paid_to_;
    case form_field::kTotal:
      return total_;
    case form_field::kPaidBy:
      return paid_by_;
    case form_field::kChargeTo:
      return charge_to_;
    case form_field::kAmount:
      return amount_;
    case form_field::kTax:
      return tax_;
    case form_field::kTaxRate:
      return rate_;
    case form_field::kDescription:
      return description_;
    case form_field::kOwnedBy:
      return owned_by_;
    case form_field::kItemList:
      return items_;
    case form_field::kNextButton:
      return next_;
    default:
      return nullptr;
  }
}

uint8_t DetailForm::fieldHolding(const QWidget* w) const {
  for (uint8_t f : {form_field::kDate, form_field::kPaidTo, form_field::kTotal, form_field::kPaidBy,
                    form_field::kItemList, form_field::kChargeTo, form_field::kAmount,
                    form_field::kTax, form_field::kTaxRate, form_field::kDescription,
                    form_field::kOwnedBy, form_field::kNextButton})
    if (Within(w, fieldWidget(f))) return f;
  return 0;
}

// --- Layout ---

DetailForm::FontMeasure DetailForm::measure() const {
  if (!measure_) {
    const QFontMetrics fm(font());
    measure_ = FontMeasure{fm.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                           fm.height()};
  }
  return *measure_;
}

QSize DetailForm::sizeHint() const {
  const FontMeasure m = measure();
  // The design is in dialog units: a quarter of the average letter width across and an eighth of
  // the line height down. With letters 364 the average is 7, so 200 units across come to 350
  // pixels; with a line of 16, 100 units down come to 200.
  return QSize(kReceiptFormWidth * m.letters / 52 / 4, kReceiptFormHeight * m.line / 8);
}

void DetailForm::layOut() {
  const FontMeasure m = measure();
  const double x_unit = m.letters / 52.0 / 4.0;
  const double y_unit = m.line / 8.0;
  const QSize design = sizeHint();
  // Space beyond the design size is given out by each control's grow flags. With a design 600 wide
  // and a form 700 wide dw is 100, so a kWiden control gains 100 and a kMoveRight control shifts
  // by 100. In a smaller form both are 0 and controls keep their design places.
  const int dw = std::max(0, width() - design.width());
  const int dh = std::max(0, height() - design.height());
  for (const FormControlRect& c : kReceiptFormControls) {
    const auto it = controls_.find(c.id);
    if (it == controls_.end()) continue;
    QRect r(qRound(c.x * x_unit), qRound(c.y * y_unit), qRound(c.width * x_unit),
            qRound(c.height * y_unit));
    // An edit is never lower than its font needs.
    if (qobject_cast<QLineEdit*>(it->second) || qobject_cast<QComboBox*>(it->second) ||
        qobject_cast<QPushButton*>(it->second))
      r.setHeight(std::max(r.height(), it->second->sizeHint().height()));
    if (c.grow & grow::kWiden) r.setWidth(r.width() + dw);
    if (c.grow & grow::kHeighten) r.setHeight(r.height() + dh);
    if (c.grow & grow::kMoveRight) r.translate(dw, 0);
    if (c.grow & grow::kMoveDown) r.translate(0, dh);
    it->second->setGeometry(r);
  }
}

void DetailForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void DetailForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    measure_.reset();
    layOut();
  }
}

void DetailForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Presses are seen on the window before Qt hands the focus to the clicked widget.
  if (!filter_installed_ && window()->windowHandle()) {
    // The window handle is null until the native window exists, so the first show that finds one
    // installs the filter. The flag stops later shows from installing it again.
    window()->windowHandle()->installEventFilter(this);
    filter_installed_ = true;
  }
}

// --- Showing a receipt ---

void DetailForm::showRow(int row) {
  run([&] {
    ObjRef r = ObjRef{};
    if (store() != StoreId{} && row >= 0) {
      const ObjRef list = MakeRef(store(), doc_ref::kReceipts);
      if (static_cast<uint32_t>(row) < ElementCount(list, ReceiptList::kElement))
        r = ReceiptList::Entry::Get(list, static_cast<uint32_t>(row));
    }
    entry_.SetReceipt(r);
  });
}

// --- What the rules ask of the widgets ---

ObjRefEdit* DetailForm::editOf(uint8_t field) const {
  QWidget* w = fieldWidget(field);
  if (auto* combo = qobject_cast<TypeAheadCombo*>(w)) return combo->edit();
  return qobject_cast<ObjRefEdit*>(w);
}

TypeAheadCombo* DetailForm::comboOf(uint8_t field) const {
  return qobject_cast<TypeAheadCombo*>(fieldWidget(field));
}

std::string DetailForm::Text(uint8_t field) const {
  const ObjRefEdit* e = editOf(field);
  return e ? e->text().toStdString() : std::string();
}

void DetailForm::SetText(uint8_t field, std::string_view text) {
  const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The combo is tried first because editOf would find its inner edit and pass by the combo's own
  // showText.
  if (TypeAheadCombo* c = comboOf(field))
    c->showText(t);
  else if (ObjRefEdit* e = editOf(field))
    e->showText(t);
}

TextSelection DetailForm::Selection(uint8_t field) const {
  const ObjRefEdit* e = editOf(field);
  if (e == nullptr) return {};
  const EditSelection s = e->selectionRange();
  return {static_cast<uint32_t>(s.start), static_cast<uint32_t>(s.end)};
}

void DetailForm::SetSelection(uint8_t field, TextSelection selection) {
  if (ObjRefEdit* e = editOf(field))
    e->setSelectionRange(static_cast<int>(std::min<uint32_t>(selection.start, 0xFFFF)),
                         static_cast<int>(std::min<uint32_t>(selection.end, 0xFFFF)));
}

void DetailForm::SetTyped(uint8_t field, bool typed) {
  if (field == form_field::kTax)
    ApplyTypedLook(tax_, typed);
  else if (ObjRefEdit* e = editOf(field))
    e->setTyped(typed);
}

void DetailForm::SetEnabled(uint8_t field, bool enabled) {
  if (QWidget* w = fieldWidget(field)) w->setEnabled(enabled);
}

bool DetailForm::TaxChecked() const {
  return tax_->isChecked();
}

void DetailForm::SetTaxChecked(bool checked) {
  tax_->setChecked(checked);
}

void DetailForm::FillNameList(uint8_t field) {
  TypeAheadCombo* c = comboOf(field);
  if (c == nullptr || store() == StoreId{}) return;
  Handle list = doc_ref::kPaidToNames;
  if (field == form_field::kPaidBy) list = doc_ref::kPersons;
  if (field == form_field::kChargeTo) list = doc_ref::kChargeChoices;
  if (field == form_field::kOwnedBy) list = doc_ref::kOwnedByChoices;
  // A model reset makes the combo show an entry of its own choosing: the shown name stays, and
  // its entry is selected again.
  const QString shown = c->edit()->text();
  c->names()->setList(MakeRef(store(), list));
  {
    // Blocks the combo's own signals only, so an entry chosen by the reset cannot reach
    // ChoseFromDropDown through entryPicked. The block ends before showText puts the name back.
    const QSignalBlocker block(c);
    c->names()->fill();
  }
  c->showText(shown);
}

void DetailForm::reloadNameBoxes() {
  for (TypeAheadCombo* c : {paid_to_, paid_by_, charge_to_, owned_by_}) c->names()->empty();
}

void DetailForm::PaidToNameRecorded(uint32_t, bool) {
  // Read again when next filled, so a replaced name shows its new object too.
  paid_to_->names()->empty();
}

void DetailForm::SetNextButton(NextButton button) {
  uint16_t id = kSetUp;
  StringId text = kStringSetUp;
  if (button == NextButton::kNextItem) {
    id = kNextItem;
    text = kStringNextItem;
  } else if (button == NextButton::kNextReceipt) {
    id = kNextReceipt;
    text = kStringNextReceipt;
  }
  if (next_->objectName() == QString::number(id)) return;
  describe(next_, id);
  // The call to describe has just filed the button under id, where layOut could meet it a second
  // time. For kNextReceipt this erases the very entry the next line sets, so the two lines must
  // keep their order.
  controls_.erase(id);
  controls_[kNextReceipt] = next_;  // the layout's place of the button, whatever its id
  next_->setText(QString::fromUtf8(LoadString(text)));
}

void DetailForm::Focus(uint8_t field) {
  QWidget* w = fieldWidget(field);
  if (w == nullptr) return;
  // Set before setFocus, because bypassing reads it during the focus-in; focusMoved clears it once
  // the move is done.
  move_checked_ = true;  // the rules move the focus themselves
  if (!w->isEnabled()) w = date_->isEnabled() ? date_ : static_cast<QWidget*>(next_);
  w->setFocus(Qt::OtherFocusReason);
  if (ObjRefEdit* e = editOf(field)) e->selectAll();
}

void DetailForm::FocusSummary() {
  move_checked_ = true;
  if (summary_) summary_->setFocus(Qt::OtherFocusReason);
}

void DetailForm::HoldFocus(uint8_t field) {
  Focus(field);
}

void DetailForm::ShowItems() {
  items_->showReceipt(store(), entry_.receipt());
}

void DetailForm::ShowItemRow(uint32_t row) {
  const QModelIndex index = items_->model()->index(static_cast<int>(row), 0);
  items_->scrollTo(index);
  items_->refreshRow(static_cast<int>(row));
}

void DetailForm::ShowSummaryRow() {
  const int row = entry_.receipt_index();
  if (summary_ == nullptr || row < 0) return;
  summary_->scrollTo(summary_->model()->index(row, 0));
  summary_->refreshRow(row);
}

void DetailForm::OpenSummaryRow(uint32_t row, uint8_t mode) {
  if (summary_) summary_->openRow(static_cast<int>(row), mode, 0);
}

void DetailForm::notAvailable(const QString& what) {
  // Set ahead of every modal window this class opens. The flag is cleared at the start of check,
  // so eventFilter can tell afterwards whether a window came up while the mouse press was waiting.
  message_shown_ = true;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Divvyloom"),
                  what + QStringLiteral(" is not available in this version."), QMessageBox::Ok,
                  window());
  box.setObjectName(QStringLiteral("notAvailable"));
  box.exec();
  window()->activateWindow();
}

bool DetailForm::RunSetup() {
  message_shown_ = true;
  const bool finished = setup_ && setup_();
  window()->activateWindow();  // back from the wizard
  return finished;
}

void DetailForm::RunCustomDialog(uint8_t field) {
  const int32_t item = entry_.item();
  if (!custom_ || item < 0) {
    notAvailable(QStringLiteral("The Custom dialog"));
    return;
  }
  message_shown_ = true;
  custom_(entry_.receipt(), item, field);
  window()->activateWindow();  // the dialog took the activation
  // Nothing is learned from custom_ about what the dialog did, so the items, the summary row and
  // the listeners are refreshed however it ended.
  ShowItems();
  ShowSummaryRow();
  Q_EMIT receiptEdited();
}

void DetailForm::ShowEntryError(EntryError code) {
  const char* text = EntryErrorMessage(code);
  if (text == nullptr) return;
  message_shown_ = true;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Divvyloom"), QString::fromUtf8(text),
                  QMessageBox::Ok, window());
  box.setObjectName(QStringLiteral("entryError"));
  box.exec();
  window()->activateWindow();
}

void DetailForm::PostCheck() {
  // Qt drops the queued call if the form is destroyed first. The answer goes unused, since no
  // focus move waits for it.
  QMetaObject::invokeMethod(
      this, [this] { run([this] { entry_.CheckPendingEntry(focus_target::kNone); }); },
      Qt::QueuedConnection);
}

// --- Leaving a field ---

int DetailForm::targetOf(const QWidget* next) const {
  // Null means that no widget takes the focus, as when a command commits. A label or group box of
  // the form gives 0 from fieldHolding, which equals kOutside, so it is treated like a place
  // outside the form.
  if (next == nullptr) return focus_target::kNone;
  return Within(next, this) ? fieldHolding(next) : focus_target::kOutside;
}

bool DetailForm::check(int target) {
  message_shown_ = false;
  bool may = true;
  run([&] { may = entry_.CheckPendingEntry(target); });
  // On the Tab and mouse paths the approved focus move comes next, and the flag lets it past
  // bypassing. After a refusal, or with kNone, no move is due; a flag left set would let a later
  // one go unchecked. The assignment also overrides what Focus set during the call.
  move_checked_ = may && target != focus_target::kNone;
  return may;
}

bool DetailForm::checkPendingEntry(QWidget* next) {
  // Moving between parts of one field, such as a combo box and its inner edit, is no leave and
  // needs no check. A null next goes on to check in any case.
  const uint8_t from = fieldHolding(QApplication::focusWidget());
  if (next != nullptr && from != 0 && Within(next, fieldWidget(from))) return true;
  return check(targetOf(next));
}

bool DetailForm::bypassing(const QWidget* now) const {
  // Asks last_focus_ rather than Qt, whose focus widget may already be the new one. A move counts
  // as unchecked only if a field was left for another place in the same window: a dialog has a
  // window of its own, so opening one is no leave.
  const uint8_t from = fieldHolding(last_focus_);
  return !move_checked_ && notifications_.on() && from != 0 && now != nullptr &&
         now->window() == window() && fieldHolding(now) != from;
}

void DetailForm::focusMoved(QWidget*, QWidget* now) {
  // Evaluated before the next two lines, because bypassing reads the old values of both members.
  // Clearing move_checked_ on every move means that one approval covers one move.
  const bool bypassed = veto_pending_ || bypassing(now);
  move_checked_ = false;
  last_focus_ = now;
  if (!bypassed) return;
  // Nothing asked before this move: the new widget's focus protocol waits for the check.
  veto_pending_ = true;
  // Queued because check may open a message box or send the focus back, which should not happen
  // while Qt is still reporting this move. The pointer guards against the widget being destroyed
  // in the meantime.
  QMetaObject::invokeMethod(
      this,
      [this, now = QPointer<QWidget>(now)] {
        // Cleared before check, or focus moves made during the check would be taken for unchecked
        // ones and queue further checks.
        veto_pending_ = false;
        // The put-off FieldFocused is due only if the leave was allowed and the new widget still
        // exists and has the focus after any message box.
        if (!check(targetOf(now)) || now == nullptr || !now->hasFocus()) return;
        const uint8_t field = fieldHolding(now);
        if (ObjRefEdit* e = field != 0 ? editOf(field) : nullptr)
          run([&] { entry_.FieldFocused(e->field()); });
      },
      Qt::QueuedConnection);
}

void DetailForm::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The pane itself (F6, Tab from the summary): the field the form last had the focus in.
  QWidget* w = date_;
  if (store() != StoreId{}) {
    // A stored field without a widget, or one that is disabled, falls back to Date and then to the
    // Next button, so the focus does not stay on the bare pane.
    w = fieldWidget(EditContext::FocusField::Get(MakeRef(store(), doc_ref::kEditContext)));
    if (w == nullptr || !w->isEnabled())
      w = date_->isEnabled() ? date_ : static_cast<QWidget*>(next_);
  }
  w->setFocus(event->reason());
}

bool DetailForm::focusNextPrevChild(bool next) {
  QWidget* f = QApplication::focusWidget();
  // The target is worked out before the move, since CheckPendingEntry wants to know where the
  // focus is going. Returning true tells Qt that the Tab was dealt with.
  if (fieldHolding(f) != 0 && !checkPendingEntry(TabTarget(f, next)))
    return true;  // refused: the focus stays
  return QWidget::focusNextPrevChild(next);
}

bool DetailForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->toolTip().isEmpty()) return false;
    QToolTip::showText(w->mapToGlobal(w->rect().center()), w->toolTip(), w);
    return true;
  }
  if (watched == tax_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      next_->click();
      return true;
    }
  }
  if (watched == window()->windowHandle() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    QWidget* focus = QApplication::focusWidget();
    const uint8_t field = fieldHolding(focus);
    if (field == 0) return false;  // no field of the form is being left
    const auto* me = static_cast<QMouseEvent*>(event);
    QWidget* top = window();
    QWidget* target = top->childAt(top->mapFromGlobal(me->globalPosition().toPoint()));
    // The widget the click would give the focus to.
    while (target && !target->isWindow() && !(target->focusPolicy() & Qt::ClickFocus))
      target = target->parentWidget();
    if (target == nullptr || target->isWindow() || Within(target, fieldWidget(field))) return false;
    // The lists ignore a click while an entry error is pending, without a message.
    if ((Within(target, items_) || Within(target, summary_)) && entry_.MessagePending())
      return true;
    if (!checkPendingEntry(target)) return true;  // refused: the click has no effect
    if (message_shown_) {
      // The press is stale after a message box: the focus move alone is made.
      target->setFocus(Qt::MouseFocusReason);
      return true;
    }
    // The press goes on to its widget and Qt moves the focus; check has set move_checked_, so
    // focusMoved does not check the leave again.
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

// --- Edit commands ---

ObjRefEdit* DetailForm::focusedEdit() const {
  // The focus widget is application-wide, so one outside this form gives null and the edit
  // commands leave it alone. The focus may sit on a combo box or on its inner edit, and both lead
  // to the same edit.
  QWidget* f = QApplication::focusWidget();
  if (!Within(f, this)) return nullptr;
  if (auto* combo = qobject_cast<TypeAheadCombo*>(f)) return combo->edit();
  return qobject_cast<ObjRefEdit*>(f);
}

void DetailForm::copy() {
  if (ObjRefEdit* e = focusedEdit()) e->copy();
}

void DetailForm::commandEdit(UndoLabel label, const std::function<void(ObjRefEdit*)>& edit) {
  ObjRefEdit* e = focusedEdit();
  if (e == nullptr) return;
  // The text changes while RunEditCommand is running, so TextEdited arrives through a second run
  // inside this one; the runner has to allow nested calls.
  run([&] { entry_.RunEditCommand(label, e->field(), [&] { edit(e); }); });
}

void DetailForm::cut() {
  // Without a selection no action is begun, so no Cut step that changed nothing enters the undo
  // history.
  if (ObjRefEdit* e = focusedEdit(); e && e->hasSelectedText())
    commandEdit(action::kCut, [](ObjRefEdit* e) { e->cut(); });
}

void DetailForm::paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data && data->hasText()) commandEdit(action::kPaste, [](ObjRefEdit* e) { e->paste(); });
}

void DetailForm::deleteSelection() {
  if (Within(QApplication::focusWidget(), items_)) {
    run([this] { entry_.DeleteItems(); });
    return;
  }
  ObjRefEdit* e = focusedEdit();
  if (e == nullptr) return;
  if (e->hasSelectedText())
    commandEdit(action::kDelete, [](ObjRefEdit* e) { e->del(); });
  else
    e->del();  // one character, as a keystroke: a Typing step
}

bool DetailForm::editHasSelection() const {
  const ObjRefEdit* e = focusedEdit();
  return e != nullptr && e->hasSelectedText();
}

// Follows the cases of deleteSelection. Without a selection a character must stand after the
// caret: in a text of 3, position 2 allows it and position 3 does not.
bool DetailForm::canDelete() const {
  if (Within(QApplication::focusWidget(), items_)) return entry_.CanDeleteItems();
  const ObjRefEdit* e = focusedEdit();
  return e != nullptr && e->isEnabled() &&
         (e->hasSelectedText() || e->cursorPosition() < e->text().size());
}

}  // namespace dl
