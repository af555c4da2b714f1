// The modeless Find window: "Find what:", Match whole word only, Match case, the direction (Up,
// Down) and the Find Next and Cancel buttons. It searches nothing itself: Find Next asks the main
// window (findNextRequested), which searches the list in front and shows the outcome here.
//
// Its text and screen position live in the preferences store's find settings (object 0x470): a
// new window opens with them, and once it is initialised every change of either is written there
// (only when it differs), so they outlive the window, which is deleted when it closes.
#ifndef DIVVYLOOM_DIALOGS_FIND_DIALOG_H_
#define DIVVYLOOM_DIALOGS_FIND_DIALOG_H_

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>
#include <string>

#include "ledger/receipt_find.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dl {

// Where a Find window of `size` opens: at `stored` when that is a placed point ((-1, -1) never
// is) and the window lies wholly inside the work area of the screen at that point; otherwise
// centred across `main_frame`, its top 7 pixels below the main frame's top. `screens` are the
// screens' full and available geometries.
struct ScreenGeometry {
  QRect full, available;
};
QPoint FindDialogPlace(QPoint stored, QSize size, QRect main_frame,
                       const QList<ScreenGeometry>& screens);

class FindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FindDialog(QWidget* main_window);

  std::u16string text() const;
  FindOptions options() const;

  // The not-found indicator below Cancel.
  void setNotFound(bool shown);
  bool notFoundShown() const;

 Q_SIGNALS:
  void findNextRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void place();
  void placeIndicator();
  void textEdited();

  QLineEdit* text_;
  QCheckBox* whole_word_;
  QCheckBox* match_case_;
  QRadioButton* up_;
  QRadioButton* down_;
  QPushButton* find_next_;
  QPushButton* cancel_;
  QLabel* not_found_;
  bool initialised_ = false;
};

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_FIND_DIALOG_H_
