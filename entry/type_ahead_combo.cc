#include "entry/type_ahead_combo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

// --- StoredNameListModel ---

void StoredNameListModel::setList(ObjRef list) {
  if (list == list_) return;
  empty();
  list_ = list;
}

void StoredNameListModel::fill() {
  if (filled_ && list_ && IsRegisteredLive(list_, *this)) return;
  beginResetModel();
  refs_.clear();
  filled_ = false;
  if (list_) {
    const uint8_t* obj = ObjResolve(list_);
    const uint32_t size = OElement(obj), fixed = OFixed(obj), length = ObjLength(list_);
    if (size < 4 || fixed > length) throw StoreError("A name list is damaged.");
    obj = ObjResolve(list_);
    for (uint32_t at = fixed; at + size <= length; at += size) refs_.push_back(LoadRef(obj + at));
    RegisterLive(list_, *this);
    filled_ = true;
  }
  endResetModel();
}

void StoredNameListModel::empty() {
  if (refs_.empty() && !filled_) return;
  beginResetModel();
  refs_.clear();
  filled_ = false;
  endResetModel();
}

void StoredNameListModel::LiveObjectChanged(ObjRef, uint32_t) {
  empty();
}

ObjRef StoredNameListModel::ref(int row) const {
  return row >= 0 && row < static_cast<int>(refs_.size()) ? refs_[static_cast<size_t>(row)]
                                                          : ObjRef{};
}

int StoredNameListModel::rowNamed(const QString& text) const {
  if (text.isEmpty()) return -1;
  for (int row = 0; row < rowCount(); ++row)
    if (name(row) == text) return row;
  return -1;
}

QString StoredNameListModel::name(int row) const {
  const ObjRef r = ref(row);
  if (!r) return QString();
  try {
    return QString::fromStdU16String(ReadText(r));
  } catch (const std::exception&) {
    return QString();  // read again when next shown
  }
}

int StoredNameListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(refs_.size());
}

QVariant StoredNameListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  if (role == Qt::DisplayRole || role == Qt::EditRole) return name(index.row());
  if (role == kRefRole) return QVariant::fromValue(ref(index.row()));
  return QVariant();
}

// --- TypeAheadCombo ---

TypeAheadCombo::TypeAheadCombo(uint8_t field, QWidget* parent)
    : QComboBox(parent), edit_(new ObjRefEdit(field, this)), names_(new StoredNameListModel(this)) {
  // Editable through our own edit: setEditable(true) would first build a line edit (and its
  // completer) only to have it replaced. What it does besides, for a list popup, waits for the
  // first popup (preparePopup), as the drop-down list itself does. setLineEdit gives an edit
  // without a completer a new one over the model, which the box never uses: a shared stand-in,
  // dropped again at once, spares building it.
  static QPointer<QCompleter> stand_in;
  if (!stand_in) stand_in = new QCompleter(qApp);
  edit_->setCompleter(stand_in);
  setLineEdit(edit_);
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  setModel(names_);
  edit_->setKeepsSelection(true);
  // The combo's own handlers would look the text up, change the index (rewriting the text) and
  // report a pick on a mere focus change or Return.
  QObject::disconnect(edit_, SIGNAL(editingFinished()), this, nullptr);
  QObject::disconnect(edit_, SIGNAL(returnPressed()), this, nullptr);
  connect(edit_, &QLineEdit::textEdited, this, [this] { followEdit(); });
  connect(this, &QComboBox::activated, this, [this](int row) {
    Q_EMIT entryPicked();
    setShown(row, names_->name(row));
    type_ahead_.Clear();
    last_text_ = edit_->text();
    edit_->reportEdit();  // also when the same entry is picked again
  });
}

void TypeAheadCombo::preparePopup() {
  if (popup_prepared_) return;
  popup_prepared_ = true;
  QStyleOptionComboBox option;
  initStyleOption(&option);
  if (style()->styleHint(QStyle::SH_ComboBox_Popup, &option, this))
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view()->installEventFilter(this);
}

void TypeAheadCombo::showPopup() {
  preparePopup();
  QComboBox::showPopup();
}

void TypeAheadCombo::setShown(int row, const QString& text) {
  // The index first: changing it rewrites the edit text.
  {
    const QSignalBlocker block(this);
    setCurrentIndex(row);
  }
  edit_->showText(text);
}

void TypeAheadCombo::showText(const QString& text) {
  setShown(names_->rowNamed(text), text);
  type_ahead_.Clear();
  last_text_ = edit_->text();
}

void TypeAheadCombo::followEdit() {
  const QString now = edit_->text();
  type_ahead_.TextChanged(last_text_.toStdU16String(), now.toStdU16String());
  last_text_ = now;
}

void TypeAheadCombo::typeAhead(QChar ch) {
  const TypeAhead::Typed typed =
      type_ahead_.Type(names_->list(), edit_->text().toStdU16String(),
                       static_cast<uint32_t>(edit_->selectionRange().start), ch.unicode());
  setShown(typed.entry, QString::fromStdU16String(typed.text));
  edit_->setSelectionRange(static_cast<int>(typed.caret), static_cast<int>(typed.caret));
  last_text_ = edit_->text();
  edit_->reportEdit();
}

void TypeAheadCombo::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers m = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  const QString text = event->text();
  if (m == Qt::NoModifier && text.size() == 1 && text[0].isPrint()) {
    typeAhead(text[0]);
    return event->accept();
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      hidePopup();
      Q_EMIT defaultButtonRequested();
      return event->accept();
    case Qt::Key_Down:
      if (m == Qt::NoModifier) showPopup();
      return event->accept();
    // Keys that would change the entry (and the text) without the user's typing.
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F4:
      return event->accept();
    default:
      QComboBox::keyPressEvent(event);
  }
}

void TypeAheadCombo::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  if (commit.isEmpty() || !event->preeditString().isEmpty())
    return QComboBox::inputMethodEvent(event);
  for (QChar ch : commit) typeAhead(ch);
  event->accept();
}

void TypeAheadCombo::wheelEvent(QWheelEvent* event) {
  event->ignore();  // the wheel would pick another name silently
}

bool TypeAheadCombo::eventFilter(QObject* watched, QEvent* event) {
  // Only the prepared view is watched; view() itself would build a list not yet needed.
  if (popup_prepared_ && watched == view() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The highlighted entry is picked by the view; the default button follows afterwards.
      QMetaObject::invokeMethod(this, &TypeAheadCombo::defaultButtonRequested,
                                Qt::QueuedConnection);
    }
  }
  return QComboBox::eventFilter(watched, event);
}

}  // namespace dl
