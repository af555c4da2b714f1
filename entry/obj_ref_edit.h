// A line edit bound to one value of the receipt open in the form. It shows what the owner puts
// into it (only when the text differs, reporting nothing), reports the user's own edits (keys,
// Backspace, cut and paste, drag and drop, input methods) and its caret moves, and shows whether
// its value was typed (the palette's text colour) or filled in by the program (pure blue). The
// document's commands take Undo, Cut, Copy, Paste and Delete: the edit keeps none of its own.
#ifndef DIVVYLOOM_ENTRY_OBJ_REF_EDIT_H_
#define DIVVYLOOM_ENTRY_OBJ_REF_EDIT_H_

#include <QLineEdit>
#include <cstdint>

namespace dl {

// The look of a value the program filled in.
inline const QColor kGuessColour(0, 0, 255);

// Gives `w` the typed look (palette text colour) or the guess look (blue), repainting at once.
void ApplyTypedLook(QWidget* w, bool typed);

// A selection as stored: start and end in UTF-16 code units, the caret at the end.
struct EditSelection {
  int start = 0;
  int end = 0;
};

class ObjRefEdit : public QLineEdit {
  Q_OBJECT

 public:
  // `field`: the control id - 1000 this edit stands for (a combo box's id for its edit part).
  ObjRefEdit(uint8_t field, QWidget* parent = nullptr);

  uint8_t field() const { return field_; }
  // Text set by the program: only when it differs; no edit is reported.
  void showText(const QString& text);
  void setTyped(bool typed);
  bool typed() const { return typed_; }
  EditSelection selectionRange() const;
  // Clamped to the text.
  void setSelectionRange(int start, int end);
  // The edit part of a name box: a focus change keeps its selection (the whole text at first).
  void setKeepsSelection(bool keeps) { keeps_selection_ = keeps; }
  // Reports an edit the owner made in the user's name (type-ahead, a pick from the list).
  void reportEdit() { Q_EMIT userEdited(this); }

 Q_SIGNALS:
  void focusEntered(dl::ObjRefEdit* edit);
  void userEdited(dl::ObjRefEdit* edit);
  // The caret moved by an arrow key or a click: the next keystroke begins a new Typing step.
  void caretMoved(dl::ObjRefEdit* edit);

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  uint8_t field_;
  bool typed_ = false;
  bool keeps_selection_ = false;
  EditSelection saved_{0, 0xFFFF};
};

// The date field: the right and left arrow keys, and the date separator once the text holds two,
// select the next or previous part of the date instead of moving the caret.
class DateObjRefEdit : public ObjRefEdit {
  Q_OBJECT

 public:
  using ObjRefEdit::ObjRefEdit;
  // Selects the first part of the date (the focus put into a new receipt's Date).
  void selectFirstPart();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void selectPart(int direction);
};

}  // namespace dl

#endif  // DIVVYLOOM_ENTRY_OBJ_REF_EDIT_H_
