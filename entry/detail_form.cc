#include "entry/detail_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QWindow>
#include <algorithm>

#include "app/summary_view.h"
#include "document/document.h"
#include "entry/item_list_view.h"
#include "entry/type_ahead_combo.h"
#include "ledger/actions.h"
#include "ledger/list_state.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "resources/receipt_form_layout.h"
#include "resources/strings.h"
#include "store/handles.h"
#include "store/text_ops.h"
#include "values/entry_errors.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr uint16_t kNextReceipt = 1021, kNextItem = 1022, kSetUp = 1023;
constexpr uint32_t kStringNextItem = 32883, kStringNextReceipt = 32884, kStringSetUp = 32903;

QString Utf8(const std::string& s) {
  return QString::fromStdString(s);
}

QString TextOf(ObjRef r) {
  return r == 0 ? QString() : QString::fromStdU16String(ReadText(r));
}

bool Within(const QWidget* w, const QWidget* ancestor) {
  return w && ancestor && (w == ancestor || ancestor->isAncestorOf(w));
}

// The widget a Tab from `from` moves to: the next (or previous) one in the focus chain that
// takes the focus by Tab.
QWidget* TabTarget(QWidget* from, bool next) {
  QWidget* w = from;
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
    : QWidget(parent), document_(document), summary_(summary), run_(std::move(runner)) {
  setObjectName(QStringLiteral("101"));
  build();
  showReceipt();
}

uint32_t DetailForm::store() const {
  return document_.is_open() ? StoreIdOf(document_.main()) : 0;
}

ObjRef DetailForm::context() const {
  return MakeRef(store(), doc_ref::kEditContext);
}

// --- Controls ---

void DetailForm::describe(QWidget* w, uint16_t id) {
  w->setObjectName(QString::number(id));
  controls_[id] = w;
  const char* s = LoadString(id);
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

void DetailForm::build() {
  paid_group_ = new QGroupBox(QStringLiteral("Who Paid What"), this);
  describe(paid_group_, 1000);
  how_group_ = new QGroupBox(QStringLiteral("How to Divvyloom"), this);
  describe(how_group_, 1009);

  date_ = new DateObjRefEdit(form_field::kDate, this);
  describe(date_, 1002);
  addLabel(1001, QStringLiteral("Date:"), date_);
  paid_to_ = new TypeAheadCombo(form_field::kPaidTo, false, this);
  describe(paid_to_, 1004);
  addLabel(1003, QStringLiteral("Paid To:"), paid_to_);
  total_ = new ObjRefEdit(form_field::kTotal, this);
  describe(total_, 1006);
  addLabel(1005, QStringLiteral("Total:"), total_);
  paid_by_ = new TypeAheadCombo(form_field::kPaidBy, true, this);
  describe(paid_by_, 1008);
  addLabel(1007, QStringLiteral("Paid By:"), paid_by_);

  items_ = new ItemListView(this);
  describe(items_, 1010);
  items_->setAccessibleName(items_->toolTip());
  items_->setTabKeyNavigation(false);
  items_->setClickCheck(
      [this] { return store() == 0 || EditContext::PendingMessage::Get(context()) == 0; });

  charge_to_ = new TypeAheadCombo(form_field::kChargeTo, true, this);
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
  owned_by_ = new TypeAheadCombo(form_field::kOwnedBy, true, this);
  describe(owned_by_, 1020);
  addLabel(1019, QStringLiteral("Owned By:"), owned_by_);

  next_ = new QPushButton(this);
  next_->setDefault(true);
  controls_[kNextReceipt] = next_;

  for (TypeAheadCombo* c : {paid_to_, paid_by_, charge_to_, owned_by_}) {
    c->edit()->setObjectName(QStringLiteral("1001"));
    connect(c, &TypeAheadCombo::defaultButtonRequested, next_, &QPushButton::click);
  }
  for (ObjRefEdit* e :
       {static_cast<ObjRefEdit*>(date_), total_, amount_, rate_, description_, paid_to_->edit(),
        paid_by_->edit(), charge_to_->edit(), owned_by_->edit()}) {
    connect(e, &ObjRefEdit::focusEntered, this, &DetailForm::fieldFocused);
    connect(e, &ObjRefEdit::userEdited, this, &DetailForm::fieldEdited);
    connect(e, &ObjRefEdit::caretMoved, this, &DetailForm::caretMoved);
    connect(e, &QLineEdit::returnPressed, next_, &QPushButton::click);
  }
  connect(tax_, &QCheckBox::clicked, this, &DetailForm::taxClicked);
  tax_->installEventFilter(this);
  connect(items_, &ItemListView::defaultButtonRequested, next_, &QPushButton::click);
  connect(items_, &ItemListView::currentItemChanged, this, [this](int row) {
    if (!notifications_) return;
    run_([&] {
      // The list took the focus: the form's focus is the list's, on Charge To's item.
      if (row >= 0) {
        EditContext::FocusField::Set(context(), form_field::kChargeTo);
        EditContext::FocusWindow::Set(context(), EditContext::kFocusItemList);
      }
    });
    selectItem(row);
  });
  connect(next_, &QPushButton::clicked, this, &DetailForm::next);

  QWidget* order[] = {date_,   paid_to_, total_, paid_by_,     items_,    charge_to_,
                      amount_, tax_,     rate_,  description_, owned_by_, next_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  layOut();
}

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
    case kNextField:
      return next_;
    default:
      return nullptr;
  }
}

uint8_t DetailForm::fieldHolding(const QWidget* w) const {
  for (uint8_t f : {form_field::kDate, form_field::kPaidTo, form_field::kTotal, form_field::kPaidBy,
                    form_field::kChargeTo, form_field::kAmount, form_field::kTax,
                    form_field::kTaxRate, form_field::kDescription, form_field::kOwnedBy})
    if (Within(w, fieldWidget(f))) return f;
  return 0;
}

// --- Layout ---

QSize DetailForm::sizeHint() const {
  const QFontMetrics fm(font());
  const int avg =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return QSize(kReceiptFormWidth * avg / 52 / 4, kReceiptFormHeight * fm.height() / 8);
}

void DetailForm::layOut() {
  const QFontMetrics fm(font());
  const double x_unit =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
      52.0 / 4.0;
  const double y_unit = fm.height() / 8.0;
  const QSize design = sizeHint();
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
  if (event->type() == QEvent::FontChange) layOut();
}

void DetailForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Presses are seen on the window before Qt hands the focus to the clicked widget.
  if (!filter_installed_ && window()->windowHandle()) {
    window()->windowHandle()->installEventFilter(this);
    filter_installed_ = true;
  }
}

// --- Showing a receipt ---

void DetailForm::showRow(int row) {
  ObjRef r = 0;
  if (store() != 0 && row >= 0) {
    const ObjRef list = MakeRef(store(), doc_ref::kReceipts);
    if (static_cast<uint32_t>(row) < ElementCount(list, ReceiptList::kElement))
      r = ReceiptList::Entry::Get(list, static_cast<uint32_t>(row));
  }
  setReceipt(r);
}

void DetailForm::setReceipt(ObjRef r) {
  if (r != receipt_) {
    const ObjRef old = receipt_;
    if (old != 0 && notifications_ && store() != 0 && ReceiptIndex(store(), old) >= 0) {
      // Leaving a receipt remembers its Paid To name with it, unless it is a Pay Up receipt's
      // untouched copy of "PAY UP!".
      const ObjRef name = Receipt::PaidTo::Get(old);
      const std::vector<ObjRef> ring = name == 0 ? std::vector<ObjRef>() : RingOf(name);
      const ObjRef pay_up = MakeRef(store(), doc_ref::kPayUpText);
      if (name != 0 && std::find(ring.begin(), ring.end(), pay_up) == ring.end())
        run_([&] { RememberPaidTo(store(), old); });
    }
    receipt_ = r;
    receipt_row_ = r == 0 ? -1 : ReceiptIndex(store(), r);
  }
  showReceipt();
}

void DetailForm::showReceipt() {
  const NotificationsOff quiet(*this);
  // A wholesale refresh forgets the new Paid To name: its object may be gone (undo) or belong to
  // another document.
  new_paid_to_ = 0;
  const uint32_t s = store();
  const bool open = receipt_ != 0 && s != 0;
  for (QWidget* w : {static_cast<QWidget*>(date_), static_cast<QWidget*>(paid_to_),
                     static_cast<QWidget*>(total_), static_cast<QWidget*>(paid_by_)})
    w->setEnabled(open);
  paid_to_->names()->setList(s == 0 ? 0 : MakeRef(s, doc_ref::kPaidToNames));
  paid_by_->names()->setList(s == 0 ? 0 : MakeRef(s, doc_ref::kPersons));
  charge_to_->names()->setList(s == 0 ? 0 : MakeRef(s, doc_ref::kChargeChoices));
  owned_by_->names()->setList(s == 0 ? 0 : MakeRef(s, doc_ref::kOwnedByChoices));
  for (TypeAheadCombo* c : {paid_to_, paid_by_, charge_to_, owned_by_}) {
    if (s != 0)
      c->names()->fill();
    else
      c->names()->empty();
  }
  showReceiptFields(0);
  items_->showReceipt(s, open ? receipt_ : 0);
  int first = -1;
  if (open) {
    const uint32_t n = ElementCount(receipt_, ReceiptItem::kSize);
    first = FirstSelectedRow(MakeRef(s, doc_ref::kItemSelection), n);
    if (first < 0 && n > 0) first = 0;  // a selection the file does not hold: the first item
  }
  selectItem(first);
  restoreFocus();
}

void DetailForm::showReceiptFields(uint8_t except) {
  if (receipt_ == 0 || store() == 0) {
    for (ObjRefEdit* e : {static_cast<ObjRefEdit*>(date_), total_}) e->showText(QString());
    paid_to_->showRef(0);
    paid_by_->showRef(0);
    return;
  }
  const ObjRef r = receipt_;
  const uint8_t confirmed = Receipt::Confirmed::Get(r);
  date_->setTyped(confirmed & Receipt::kDateConfirmed);
  paid_to_->edit()->setTyped(confirmed & Receipt::kPaidToConfirmed);
  total_->setTyped(confirmed & Receipt::kTotalConfirmed);
  paid_by_->edit()->setTyped(confirmed & Receipt::kPaidByConfirmed);
  if (except != form_field::kDate) date_->showText(Utf8(FormatDate(Receipt::Date::Get(r))));
  if (except != form_field::kPaidTo) paid_to_->showRef(Receipt::PaidTo::Get(r));
  if (except != form_field::kTotal) total_->showText(Utf8(FormatAmount(Receipt::Total::Get(r))));
  if (except != form_field::kPaidBy) paid_by_->showRef(Receipt::PaidBy::Get(r));
}

void DetailForm::selectItem(int item) {
  const NotificationsOff quiet(*this);
  const uint32_t n = receipt_ == 0 ? 0 : ElementCount(receipt_, ReceiptItem::kSize);
  item_ = item >= 0 && static_cast<uint32_t>(item) < n ? item : -1;
  showItemFields(0);
  if (item_ >= 0) items_->scrollTo(items_->model()->index(item_, 0));
  updateNextButton();
}

void DetailForm::showItemFields(uint8_t except) {
  const bool has = item_ >= 0 && receipt_ != 0;
  for (QWidget* w : {static_cast<QWidget*>(charge_to_), static_cast<QWidget*>(amount_),
                     static_cast<QWidget*>(tax_), static_cast<QWidget*>(rate_),
                     static_cast<QWidget*>(description_), static_cast<QWidget*>(owned_by_)})
    w->setEnabled(has);
  if (!has) {
    charge_to_->showRef(0);
    owned_by_->showRef(0);
    for (ObjRefEdit* e : {amount_, rate_, description_}) e->showText(QString());
    tax_->setChecked(false);
    return;
  }
  const ObjRef r = receipt_;
  const auto i = static_cast<uint32_t>(item_);
  const uint8_t flags = ReceiptItem::Flags::Get(r, i);
  charge_to_->edit()->setTyped(flags & ReceiptItem::kChargeToConfirmed);
  amount_->setTyped(flags & ReceiptItem::kAmountConfirmed);
  rate_->setTyped(flags & ReceiptItem::kTaxRateTyped);
  description_->setTyped(flags & ReceiptItem::kDescriptionConfirmed);
  owned_by_->edit()->setTyped(flags & ReceiptItem::kOwnedByConfirmed);
  // A nameless custom choice shows as "Custom...".
  const auto choice = [&](ObjRef c) {
    return c != 0 && ReadText(c).empty() ? MakeRef(store(), doc_ref::kCustomChoice) : c;
  };
  if (except != form_field::kChargeTo)
    charge_to_->showRef(choice(ReceiptItem::ChargeTo::Get(r, i)));
  if (except != form_field::kAmount)
    amount_->showText(Utf8(FormatAmount(ReceiptItem::Amount::Get(r, i))));
  tax_->setChecked(flags & ReceiptItem::kTaxed);
  if (except != form_field::kTaxRate)
    rate_->showText(Utf8(FormatPercent(ReceiptItem::TaxRate::Get(r, i))));
  if (except != form_field::kDescription)
    description_->showText(TextOf(ReceiptItem::Description::Get(r, i)));
  if (except != form_field::kOwnedBy) owned_by_->showRef(choice(ReceiptItem::OwnedBy::Get(r, i)));
}

void DetailForm::showField(uint8_t field) {
  const NotificationsOff quiet(*this);
  // Everything but `field` is shown already: show everything but nothing.
  if (field >= form_field::kChargeTo)
    showItemFields(0);
  else
    showReceiptFields(0);
}

void DetailForm::updateNextButton() {
  uint16_t id = kSetUp;
  uint32_t text = kStringSetUp;
  if (receipt_ != 0) {
    const uint32_t n = ElementCount(receipt_, ReceiptItem::kSize);
    const bool last = item_ < 0 || static_cast<uint32_t>(item_) + 1 >= n;
    id = last ? kNextReceipt : kNextItem;
    text = last ? kStringNextReceipt : kStringNextItem;
  }
  if (next_->objectName() == QString::number(id)) return;
  describe(next_, id);
  controls_.erase(id);
  controls_[kNextReceipt] = next_;
  next_->setText(QString::fromUtf8(LoadString(text)));
}

void DetailForm::restoreFocus() {
  if (receipt_ == 0 || store() == 0) return;
  const ObjRef c = context();
  // The stored state comes from the file: only the values the form knows are taken.
  uint8_t field = EditContext::FocusField::Get(c);
  if (fieldWidget(field) == nullptr) field = form_field::kDate;
  uint8_t where = EditContext::FocusWindow::Get(c);
  if (where > EditContext::kFocusSummary) where = EditContext::kFocusFormField;
  if (where == EditContext::kFocusSummary) {
    if (summary_) summary_->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (where == EditContext::kFocusItemList) {
    items_->setFocus(Qt::OtherFocusReason);
    return;
  }
  QWidget* w = fieldWidget(field);
  if (!w->isEnabled()) w = date_;
  w->setFocus(Qt::OtherFocusReason);
  auto* combo = qobject_cast<TypeAheadCombo*>(w);
  ObjRefEdit* edit = combo ? combo->edit() : qobject_cast<ObjRefEdit*>(w);
  if (edit == nullptr) return;
  if (EditContext::TypingText::Get(c) == MakeRef(store(), doc_ref::kEmptyText)) {
    edit->showText(TextOf(EditContext::TypingText::Get(c)));
    edit->setSelectionRange(
        static_cast<int>(std::min<uint32_t>(EditContext::SelStart::Get(c), 0xFFFF)),
        static_cast<int>(std::min<uint32_t>(EditContext::SelEnd::Get(c), 0xFFFF)));
  } else {
    edit->selectAll();
  }
}

// --- The binding protocol ---

void DetailForm::recordSelection(ObjRefEdit* edit) {
  const EditSelection sel = edit->selectionRange();
  EditContext::SelStart::Set(context(), static_cast<uint32_t>(sel.start));
  EditContext::SelEnd::Set(context(), static_cast<uint32_t>(sel.end));
}

void DetailForm::fieldFocused(ObjRefEdit* edit) {
  if (!notifications_ || receipt_ == 0 || store() == 0) return;
  run_([&] {
    const ObjRef c = context();
    if (EditContext::FocusWindow::Get(c) == EditContext::kFocusFormField &&
        EditContext::FocusField::Get(c) == edit->field())
      return;  // refocusing the same field keeps what was typed
    EditContext::FocusWindow::Set(c, EditContext::kFocusFormField);
    EditContext::FocusField::Set(c, edit->field());
    const ObjRef scratch = MakeRef(store(), doc_ref::kEmptyText);
    EditContext::TypingText::Set(c, scratch);
    WriteText(scratch, edit->text().toStdU16String());
    recordSelection(edit);
    restart_typing_ = true;
  });
}

void DetailForm::caretMoved(ObjRefEdit* edit) {
  if (!notifications_ || receipt_ == 0 || store() == 0) return;
  run_([&] { recordSelection(edit); });
  restart_typing_ = true;
}

void DetailForm::fieldEdited(ObjRefEdit* edit) {
  if (!notifications_ || receipt_ == 0 || store() == 0) return;
  const uint8_t field = edit->field();
  const std::string text = edit->text().toStdString();
  const FieldEdit change{receipt_, item_, &new_paid_to_};
  FieldOutcome out;
  const auto write = [&] {
    const ObjRef scratch = MakeRef(store(), doc_ref::kEmptyText);
    EditContext::TypingText::Set(context(), scratch);
    WriteText(scratch, edit->text().toStdU16String());
    recordSelection(edit);
    out = ChangeField(store(), change, field, text);
  };
  const bool restart = restart_typing_;
  restart_typing_ = false;
  // A command's edit (Cut, Paste, Delete of a selection) belongs to the command's own action.
  const bool ok = command_edit_ ? run_(write) : run_([&] { document_.RunTyping(restart, write); });
  if (ok) afterChange(out, field);
}

void DetailForm::afterChange(const FieldOutcome& out, uint8_t field) {
  {
    const NotificationsOff quiet(*this);
    if (out.item_rows) items_->showReceipt(store(), receipt_);
    items_->viewport()->update();
    // Values the rules wrote besides the field show at once (with every typed look); the field
    // keeps what is typed.
    showReceiptFields(field);
    const uint32_t n = ElementCount(receipt_, ReceiptItem::kSize);
    if (item_ >= static_cast<int>(n)) item_ = static_cast<int>(n) - 1;
    showItemFields(field);
    updateNextButton();
  }
  Q_EMIT receiptEdited(receipt_row_);
}

void DetailForm::taxClicked(bool taxed) {
  if (!notifications_ || receipt_ == 0 || item_ < 0) return;
  FieldOutcome out;
  const FieldEdit change{receipt_, item_, &new_paid_to_};
  const bool ok = run_([&] {
    document_.RunAction(action::kCheckTax, true, [&] {
      const ObjRef c = context();
      EditContext::TypingText::Set(c, 0);
      EditContext::FocusWindow::Set(c, EditContext::kFocusFormField);
      EditContext::FocusField::Set(c, form_field::kTax);
      out = ChangeTaxed(store(), change, taxed);
    });
  });
  restart_typing_ = true;
  if (ok) afterChange(out, 0);
  // The box has no leave check of its own: what the click left is reported now.
  if (ok && out.code != EntryError::kNone) {
    showEntryError(static_cast<uint8_t>(out.code));
    clearPendingCode();
  }
}

// --- Leaving a field ---

uint8_t DetailForm::focusField() const {
  const uint8_t f = EditContext::FocusField::Get(context());
  return fieldWidget(f) ? f : form_field::kDate;
}

void DetailForm::showEntryError(uint8_t code) {
  const char* text = EntryErrorMessage(static_cast<EntryError>(code));
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Divvyloom"),
                  text ? QString::fromUtf8(text)
                       : QStringLiteral("The Custom dialog is not available in this version."),
                  QMessageBox::Ok, window());
  box.setObjectName(QStringLiteral("entryError"));
  message_shown_ = true;
  box.exec();
  // The box took the activation: the window gets it back for the field that keeps the focus.
  window()->activateWindow();
}

void DetailForm::holdFocus(uint8_t field) {
  QWidget* w = fieldWidget(field);
  if (w == nullptr) return;
  w->setFocus(Qt::OtherFocusReason);
  if (auto* combo = qobject_cast<TypeAheadCombo*>(w))
    combo->edit()->selectAll();
  else if (auto* edit = qobject_cast<QLineEdit*>(w))
    edit->selectAll();
}

void DetailForm::clearPendingCode() {
  run_([&] { EditContext::PendingMessage::Set(context(), 0); });
}

bool DetailForm::checkPendingEntry(QWidget* next) {
  message_shown_ = false;
  if (!notifications_ || !checks_enabled_ || receipt_ == 0 || store() == 0) return true;
  const uint8_t field = focusField();
  if (next != nullptr && Within(next, fieldWidget(field))) return true;
  checks_enabled_ = false;
  struct Restore {
    bool& flag;
    ~Restore() { flag = true; }
  } restore{checks_enabled_};
  const auto code = static_cast<EntryError>(EditContext::PendingMessage::Get(context()));
  switch (code) {
    case EntryError::kNone:
      showField(field);  // the value in its own format
      return true;
    case EntryError::kFixedShareToPercent:
    case EntryError::kNobodyPresent: {
      if (code == EntryError::kFixedShareToPercent && item_ >= 0)
        run_([&] {
          TypedAmountsBecomePercentages(
              ReceiptItem::ChargeTo::Get(receipt_, static_cast<uint32_t>(item_)));
        });
      showEntryError(static_cast<uint8_t>(code));
      clearPendingCode();
      showField(field);
      // A command goes on; a field being left keeps the focus this once.
      if (next == nullptr) return true;
      holdFocus(field);
      return false;
    }
    case EntryError::kCustomChargeTo:
    case EntryError::kCustomOwnedBy:
      clearPendingCode();
      if (custom_ && item_ >= 0) {
        custom_(receipt_, item_,
                code == EntryError::kCustomChargeTo ? form_field::kChargeTo : form_field::kOwnedBy);
        FieldOutcome shown;
        shown.item_rows = true;
        afterChange(shown, 0);
      } else {
        showEntryError(static_cast<uint8_t>(code));
      }
      showField(field);
      return true;
    default:
      if (static_cast<uint8_t>(code) > static_cast<uint8_t>(EntryError::kCustomOwnedBy)) {
        clearPendingCode();  // a code no change leaves: the file's own
        return true;
      }
      showEntryError(static_cast<uint8_t>(code));
      holdFocus(field);
      return false;
  }
}

bool DetailForm::focusNextPrevChild(bool next) {
  QWidget* f = QApplication::focusWidget();
  if (f != nullptr && fieldHolding(f) != 0 && !checkPendingEntry(TabTarget(f, next)))
    return true;  // refused: the focus stays
  return QWidget::focusNextPrevChild(next);
}

bool DetailForm::eventFilter(QObject* watched, QEvent* event) {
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
    if (field == 0) return false;
    const auto* me = static_cast<QMouseEvent*>(event);
    QWidget* top = window();
    QWidget* target = top->childAt(top->mapFromGlobal(me->globalPosition().toPoint()));
    // The widget the click would give the focus to.
    while (target && !target->isWindow() && !(target->focusPolicy() & Qt::ClickFocus))
      target = target->parentWidget();
    if (target == nullptr || target->isWindow() || Within(target, fieldWidget(field)) ||
        Within(target, focus))
      return false;
    const bool list = Within(target, items_) || Within(target, summary_);
    if (list && EditContext::PendingMessage::Get(context()) != 0) return true;  // silently
    if (!checkPendingEntry(target)) return true;
    if (message_shown_) {
      // The press is stale after a message box: the focus move alone is made.
      target->setFocus(Qt::MouseFocusReason);
      return true;
    }
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

// --- The Next button ---

void DetailForm::next() {
  // Whatever pressed it (a click, Enter, assistive technology), the field is committed first.
  if (!checkPendingEntry(nullptr)) return;
  const int id = next_->objectName().toInt();
  if (id == kNextItem)
    nextItem();
  else if (id == kNextReceipt)
    nextReceipt();
  else if (setup_)
    setup_();
}

void DetailForm::nextItem() {
  const int row = item_ + 1;
  run_([&] {
    items_->selectOnlyRow(row);
    EditContext::FocusField::Set(context(), form_field::kChargeTo);
    EditContext::FocusWindow::Set(context(), EditContext::kFocusFormField);
  });
  selectItem(row);
  {
    const NotificationsOff quiet(*this);
    charge_to_->setFocus(Qt::OtherFocusReason);
    charge_to_->edit()->selectAll();
  }
  restart_typing_ = true;
}

void DetailForm::nextReceipt() {
  if (summary_ == nullptr || receipt_row_ < 0) return;
  const int row = receipt_row_;
  const auto last = static_cast<int>(
      ElementCount(MakeRef(store(), doc_ref::kReceipts), ReceiptList::kElement) - 1);
  if (row == last) {
    run_([&] {
      document_.RunAction(action::kNewReceipt, true, [&] { summary_->openRow(row + 1, 1, 0); });
    });
    date_->setFocus(Qt::OtherFocusReason);
    date_->selectFirstPart();
    run_([&] { recordSelection(date_); });
    restart_typing_ = true;
  } else {
    run_([&] { summary_->openRow(row + 1, EditContext::kFocusSummary, 0); });
    summary_->setFocus(Qt::OtherFocusReason);
  }
}

// --- Edit commands ---

ObjRefEdit* DetailForm::focusedEdit() const {
  QWidget* f = QApplication::focusWidget();
  if (!Within(f, this)) return nullptr;
  if (auto* combo = qobject_cast<TypeAheadCombo*>(f)) return combo->edit();
  return qobject_cast<ObjRefEdit*>(f);
}

void DetailForm::copy() {
  if (ObjRefEdit* e = focusedEdit()) e->copy();
}

void DetailForm::commandEdit(uint32_t label, const std::function<void(ObjRefEdit*)>& edit) {
  ObjRefEdit* e = focusedEdit();
  if (e == nullptr) return;
  run_([&] {
    document_.RunAction(label, true, [&] {
      command_edit_ = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{command_edit_};
      edit(e);
    });
  });
  restart_typing_ = true;
}

void DetailForm::cut() {
  if (ObjRefEdit* e = focusedEdit(); e && e->hasSelectedText())
    commandEdit(action::kCut, [](ObjRefEdit* e) { e->cut(); });
}

void DetailForm::paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data && data->hasText()) commandEdit(action::kPaste, [](ObjRefEdit* e) { e->paste(); });
}

void DetailForm::deleteSelection() {
  ObjRefEdit* e = focusedEdit();
  if (e == nullptr) return;
  if (e->hasSelectedText())
    commandEdit(action::kDelete, [](ObjRefEdit* e) { e->del(); });
  else
    e->del();  // one character, as a keystroke: a Typing step
}

bool DetailForm::canDelete() const {
  const ObjRefEdit* e = focusedEdit();
  return e != nullptr && e->isEnabled() &&
         (e->hasSelectedText() || e->cursorPosition() < e->text().size());
}

}  // namespace dl
