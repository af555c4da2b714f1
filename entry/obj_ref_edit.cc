/*
 * Turns Qt's line edit events into the few reports the form needs: user edits, caret moves and
 * focus arrivals. Command keys are left to the window's shortcuts, and a name box's selection is
 * saved when the focus leaves and put back when Tab returns it. The date edit builds on this by
 * turning arrow keys and separators into selections of whole date parts.
 */
#include "entry/obj_ref_edit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>

#include "values/value_text.h"

namespace dl {

namespace {

// The keys of the document's commands, which an edit would otherwise take for itself.
bool IsCommandKey(const QKeyEvent* e) {
  const QKeyCombination k = e->keyCombination();
  // The keypad flag is masked out, so the keypad's Delete counts as well. The remaining modifiers
  // must match exactly: Ctrl+Z is a command key, Ctrl+Shift+Z is not.
  const Qt::KeyboardModifiers m = k.keyboardModifiers() & ~Qt::KeypadModifier;
  switch (k.key()) {
    case Qt::Key_Z:
    case Qt::Key_Y:
    case Qt::Key_X:
    case Qt::Key_C:
    case Qt::Key_V:
      return m == Qt::ControlModifier;
    case Qt::Key_Delete:
      return m == Qt::NoModifier || m == Qt::ShiftModifier;
    case Qt::Key_Insert:
      return m == Qt::ShiftModifier || m == Qt::ControlModifier;
    case Qt::Key_Backspace:
      return m == Qt::AltModifier;
    default:
      return false;
  }
}

// UTF-16 positions of a text and code-point positions, both ways.
int CodePointsBefore(const QString& text, int units) {
  // A character outside the Basic Multilingual Plane takes two UTF-16 units but is one code point:
  // with such a character first, 3 units give 2 points.
  return static_cast<int>(text.left(units).toUcs4().size());
}
int UnitsBefore(const QString& text, int points) {
  // The way back: 2 points of that same text give 3 units. A count past the end yields the whole
  // length.
  const QList<uint> ucs4 = text.toUcs4();
  return static_cast<int>(QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()),
                                            std::min<qsizetype>(points, ucs4.size()))
                              .size());
}

}  // namespace

void ApplyTypedLook(QWidget* w, bool typed) {
  QPalette p = w->palette();
  // A check box draws its caption in the window text colour.
  const QPalette::ColorRole role =
      qobject_cast<QAbstractButton*>(w) ? QPalette::WindowText : QPalette::Text;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, role, typed ? QApplication::palette().color(g, role) : kGuessColour);
    p.setColor(g, QPalette::Base, QApplication::palette().color(g, QPalette::Base));
  }
  w->setPalette(p);
  if (w->isVisible()) w->repaint();
}

ObjRefEdit::ObjRefEdit(uint8_t field, QWidget* parent) : QLineEdit(parent), field_(field) {
  setContextMenuPolicy(Qt::NoContextMenu);
  // typed_ starts out false, so setTyped(false) would return early; the matching look has to be
  // applied here.
  ApplyTypedLook(this, false);
  // Qt emits textEdited for the user's edits but not for setText, which is why showText reports
  // nothing.
  connect(this, &QLineEdit::textEdited, this, [this] { Q_EMIT userEdited(this); });
}

void ObjRefEdit::showText(const QString& text) {
  // setText moves the caret to the end and drops the selection, so an equal text is left alone.
  if (this->text() != text) setText(text);
}

void ObjRefEdit::setTyped(bool typed) {
  if (typed == typed_) return;
  typed_ = typed;
  ApplyTypedLook(this, typed);
}

EditSelection ObjRefEdit::selectionRange() const {
  // With nothing selected selectionStart is -1, so the caret stands for both ends.
  if (!hasSelectedText()) return {cursorPosition(), cursorPosition()};
  return {static_cast<int>(selectionStart()), static_cast<int>(selectionEnd())};
}

void ObjRefEdit::setSelectionRange(int start, int end) {
  const int n = static_cast<int>(text().size());
  // The initial saved range 0 to 0xFFFF becomes 0 to 5 in a text of five units, which selects all
  // of it.
  start = std::clamp(start, 0, n);
  end = std::clamp(end, 0, n);
  if (start == end)
    setCursorPosition(end);
  else
    setSelection(start, end - start);
}

bool ObjRefEdit::event(QEvent* event) {
  // QLineEdit would accept this event for its editing keys, and the shortcut would then not fire.
  if (event->type() == QEvent::ShortcutOverride && IsCommandKey(static_cast<QKeyEvent*>(event))) {
    event->ignore();  // the window's shortcut runs the document's command
    return true;
  }
  return QLineEdit::event(event);
}

void ObjRefEdit::focusInEvent(QFocusEvent* event) {
  // The base class selects the whole text on Tab, so the saved range must be set after it.
  QLineEdit::focusInEvent(event);
  if (keeps_selection_ &&
      (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
    setSelectionRange(saved_.start, saved_.end);
  Q_EMIT focusEntered(this);
}

void ObjRefEdit::focusOutEvent(QFocusEvent* event) {
  // A switch to another window or an opening popup leaves the saved range as it was.
  if (keeps_selection_ && event->reason() != Qt::ActiveWindowFocusReason &&
      event->reason() != Qt::PopupFocusReason)
    saved_ = selectionRange();
  QLineEdit::focusOutEvent(event);
}

void ObjRefEdit::keyPressEvent(QKeyEvent* event) {
  // The key is handled first, so receivers of caretMoved see the new position.
  QLineEdit::keyPressEvent(event);
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) Q_EMIT caretMoved(this);
}

void ObjRefEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  Q_EMIT caretMoved(this);
}

void DateObjRefEdit::selectPart(int direction) {
  const QString t = text();
  const std::string utf8 = t.toStdString();
  // The date rules count in code points, the edit in UTF-16 units, hence the conversion on the way
  // in and out.
  const DateSelection part =
      NextDatePart(utf8, CodePointsBefore(t, selectionRange().start), direction);
  setSelectionRange(UnitsBefore(t, part.start), UnitsBefore(t, part.end));
}

void DateObjRefEdit::selectFirstPart() {
  const QString t = text();
  const DateSelection part = FirstDatePart(t.toStdString());
  setSelectionRange(UnitsBefore(t, part.start), UnitsBefore(t, part.end));
}

void DateObjRefEdit::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  const QString typed = event->text();
  const bool separator = typed.size() == 1 &&
                         DateSeparatorSelectsNextPart(text().toStdString(), typed.at(0).unicode());
  // Arrows with Shift or Ctrl fall through to the ordinary caret handling. A separator steps
  // forward like the right arrow and is not inserted.
  if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || separator)) {
    selectPart(event->key() == Qt::Key_Left ? -1 : 1);
    event->accept();
    Q_EMIT caretMoved(this);  // a move between date parts ends the Typing step too
    return;
  }
  ObjRefEdit::keyPressEvent(event);
}

}  // namespace dl
