// The type-ahead of a name box (Paid To, Paid By, Charge To, Owned By, and the name boxes of the
// dialogs) without its window: completing a name as the user types, in the list's name order
// (the text comparison of the user's locale, which ignores case, marks and symbols), and turning
// between the box's text and the list's elements without writing anything.
//
// Invariant: the typed-characters record describes the box's text, position by position: the
// character the user typed there, or kFromList where it came from a completion. The owner tells
// the record of every change of the text that Type did not make; a record longer than the text
// is never read past the text.
#ifndef DIVVYLOOM_DOCUMENT_TYPE_AHEAD_H_
#define DIVVYLOOM_DOCUMENT_TYPE_AHEAD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "store/format.h"

namespace dl {

// The element of name list `list` whose first word is `name` (the entry the drop-down shows as
// selected for it); -1 for 0 or a name the list does not hold.
int32_t ListIndexOfName(ObjRef list, ObjRef name);

class TypeAhead {
 public:
  static constexpr char16_t kFromList = 8;

  struct Typed {
    std::u16string text;  // the box's new text
    int32_t entry;        // the element completed and to be selected in the drop-down; -1: none
    uint32_t caret;       // after the typed character, nothing selected (UTF-16 code units)
  };

  // A printable character typed into `text` whose selection starts at `start`, in a box over
  // name list `list`. What the user typed keeps the case it was typed in; a completion brings the
  // rest of the first name that begins with it, as the list spells it, unless the text already is
  // a name of the list. The caller sets the text (a Typing keystroke) and the caret.
  Typed Type(ObjRef list, std::u16string_view text, uint32_t start, char16_t ch);
  // The text changed otherwise (Backspace, Delete, Cut, Paste, drag and drop, undo): the record
  // keeps only what lies before the first position where the two texts differ.
  void TextChanged(std::u16string_view before, std::u16string_view after);
  // The program set the text (showing a name, a drop-down pick): nothing of it was typed.
  void Clear() { record_.clear(); }
  const std::u16string& record() const { return record_; }

 private:
  std::u16string record_;
};

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_TYPE_AHEAD_H_
