/*
 * Keeps an editable combo box as an ordered set of names: entries are found, placed and matched
 * through CompareNames, so two spellings it calls equal count as one entry. Changing the entries
 * can also change the text on show, so the functions note that text first and put it back.
 */
#include "dialogs/names.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

#include "store/text_ops.h"

namespace dl {

int CompareNames(const QString& a, const QString& b) {
  return CompareText(a.toStdU16String(), b.toStdU16String());
}

void SetUpNameBox(QComboBox* box) {
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->completer()->setCompletionMode(QCompleter::InlineCompletion);
  box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
}

int NameEntry(const QComboBox* box, const QString& name) {
  for (int i = 0; i < box->count(); ++i)
    if (CompareNames(box->itemText(i), name) == 0) return i;
  return -1;
}

void AddName(QComboBox* box, const QString& name) {
  if (NameEntry(box, name) >= 0) return;
  // Inserting into an empty combo box selects the new entry, which would overwrite what the user
  // typed.
  const QString shown = box->currentText();
  int at = 0;
  while (at < box->count() && CompareNames(box->itemText(at), name) <= 0) ++at;
  box->insertItem(at, name);
  box->setEditText(shown);
}

void RemoveName(QComboBox* box, const QString& name) {
  const int at = NameEntry(box, name);
  if (at < 0) return;
  const bool shown = CompareNames(box->currentText(), name) == 0;
  const QString text = box->currentText();
  box->removeItem(at);
  box->setEditText(shown ? QString() : text);
  if (shown) box->setCurrentIndex(-1);
}

void RenameName(QComboBox* box, const QString& old_name, const QString& new_name) {
  const bool shown =
      !box->currentText().isEmpty() && CompareNames(box->currentText(), old_name) == 0;
  const QString text = box->currentText();
  const int at = NameEntry(box, old_name);
  // The old entry goes first: when only the case changes, AddName would find it as equal and add
  // nothing.
  if (at >= 0) box->removeItem(at);
  AddName(box, new_name);
  if (shown)
    box->setCurrentIndex(NameEntry(box, new_name));
  else
    box->setEditText(text);
}

}  // namespace dl
