// Names as the dialogs show them: compared by the program's name comparison, and the restricted
// name boxes (an editable combo box whose entries are kept in name order and whose text must name
// one of them).
#ifndef DIVVYLOOM_DIALOGS_NAMES_H_
#define DIVVYLOOM_DIALOGS_NAMES_H_

#include <QString>

class QComboBox;

namespace dl {

// The program's name comparison (ignoring case, marks, symbols and width), as CompareText.
int CompareNames(const QString& a, const QString& b);

// A restricted name box: editable, completing typed text inline from its entries.
void SetUpNameBox(QComboBox* box);
// The entry whose name equals `name`, -1 when none.
int NameEntry(const QComboBox* box, const QString& name);
// Adds `name` at its place in the order (nothing when an equal name is there).
void AddName(QComboBox* box, const QString& name);
// Removes the entry equal to `name`; a box showing it shows nothing.
void RemoveName(QComboBox* box, const QString& name);
// Removes `old_name` when present and adds `new_name`; a box that showed the old name shows the
// new one.
void RenameName(QComboBox* box, const QString& old_name, const QString& new_name);

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_NAMES_H_
