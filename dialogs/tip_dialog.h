// Tip of the Day: one tip of the program's tips at a time, the next one on Next Tip, and the
// "Show tips at startup" choice. Every opening and every Next Tip moves Preferences.nextTip on by
// one tip (kept however the dialog closes); Close writes the choice when it changed, Escape and
// the close box keep the old one.
#ifndef DIVVYLOOM_DIALOGS_TIP_DIALOG_H_
#define DIVVYLOOM_DIALOGS_TIP_DIALOG_H_

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace dl {

class TipOfTheDayDialog : public QDialog {
  Q_OBJECT

 public:
  // Loads the next tip.
  explicit TipOfTheDayDialog(QWidget* parent = nullptr);

  QString tip() const;
  void accept() override;

 private:
  void ShowNextTip();

  QLabel* tip_ = nullptr;
  QCheckBox* at_startup_ = nullptr;
  QPushButton* next_ = nullptr;
};

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_TIP_DIALOG_H_
