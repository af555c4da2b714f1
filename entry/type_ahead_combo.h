// A name box of the receipt form: an editable combo box whose entries are the names of a stored
// list (read from the store when shown), and which completes a name while the user types. The
// completed tail is left unselected after the caret; what the user typed keeps the case it was
// typed in. Qt's own completion, insertion and index-changing keys are off, so the text changes
// only by the user's typing or a pick from the list, and every such change is reported by the
// edit part as the user's edit.
#ifndef DIVVYLOOM_ENTRY_TYPE_AHEAD_COMBO_H_
#define DIVVYLOOM_ENTRY_TYPE_AHEAD_COMBO_H_

#include <QAbstractListModel>
#include <QComboBox>

#include "document/type_ahead.h"
#include "entry/obj_ref_edit.h"
#include "ledger/live_windows.h"
#include "store/format.h"

namespace dl {

// The names of a stored name list (a RefList or the PaidToList: each element's first word names
// a text, a person or a choice). Filled from the store on demand and registered as a live window
// for the list, so an undo or redo that exchanges the list empties it until the next fill.
class StoredNameListModel : public QAbstractListModel, public LiveWindow {
 public:
  static constexpr int kRefRole = Qt::UserRole;

  explicit StoredNameListModel(QObject* parent) : QAbstractListModel(parent) {}

  void setList(ObjRef list);
  ObjRef list() const { return list_; }
  // Makes the rows those of the stored list, unless they still are.
  void fill();
  // Empties the rows; the next fill reads the list again.
  void empty();
  ObjRef ref(int row) const;
  // The first row whose name is exactly `text`, -1 when none.
  int rowNamed(const QString& text) const;
  QString name(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void LiveObjectChanged(ObjRef object, uint32_t context) override;

  ObjRef list_ = ObjRef{};
  std::vector<ObjRef> refs_;
  bool filled_ = false;
};

class TypeAheadCombo : public QComboBox {
  Q_OBJECT

 public:
  // `field`: the combo's control id - 1000. Whether only listed names are accepted is the entry
  // rules' to decide when the text is committed.
  explicit TypeAheadCombo(uint8_t field, QWidget* parent = nullptr);

  ObjRefEdit* edit() const { return edit_; }
  StoredNameListModel* names() const { return names_; }
  // Shows `text` set by the program, selecting the entry of that name when one is listed.
  void showText(const QString& text);
  // The type-ahead for one typed character (the caret's selection is replaced).
  void typeAhead(QChar ch);
  // The drop-down list, prepared for the type-ahead the first time it shows.
  void showPopup() override;

 Q_SIGNALS:
  // Return or Enter: the form's default button is to be pressed.
  void defaultButtonRequested();
  // The user picked an entry from the drop-down; its name is shown and reported as an edit next.
  void entryPicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void preparePopup();
  void setShown(int row, const QString& text);
  // The record of typed characters follows an edit not made by the type-ahead: it is cut where
  // the old and the new text first differ.
  void followEdit();

  ObjRefEdit* edit_;
  StoredNameListModel* names_;
  TypeAhead type_ahead_;
  QString last_text_;  // the text the type-ahead's record describes
  bool popup_prepared_ = false;
};

}  // namespace dl

#endif  // DIVVYLOOM_ENTRY_TYPE_AHEAD_COMBO_H_
