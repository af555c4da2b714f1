// The main window's toolbar: large picture buttons with their labels under the pictures, all of
// the size the first button takes with its label, a 6-pixel gap before the last button, and the
// pay-up box placed right of the last button by its own rule (not by the toolbar's layout, so a
// narrow window gives the box its minimum width instead of hiding it).
#ifndef DIVVYLOOM_APP_TOOLBAR_H_
#define DIVVYLOOM_APP_TOOLBAR_H_

#include <QToolBar>
#include <vector>

namespace dl {

// Where the pay-up box goes, from the x just past the last button and the toolbar's width: 4
// pixels right of the button, as wide as the free width less 18, but never below 100 (the free
// width c is below 118).
struct BoxPlacement {
  int x;
  int width;
};
BoxPlacement PayUpBoxPlacement(int buttons_end, int toolbar_width);

class PictureToolBar : public QToolBar {
  Q_OBJECT

 public:
  static constexpr QSize kImageSize{44, 38};
  static constexpr int kGap = 6;

  explicit PictureToolBar(QWidget* parent = nullptr);

  // A button for `action`; its picture is the next one of the strip, its label the action's icon
  // text.
  void AddButton(QAction* action);
  // The 6-pixel gap.
  void AddGap();
  // Gives every button the first button's size and shows the pictures.
  void FinishButtons();
  // The pay-up box, a child placed by PayUpBoxPlacement (its font and its drop-down list, 200
  // pixels high, are its own).
  void SetBox(QWidget* box);

  // Whether the pictures show in full colour (ScreenDepth decides).
  bool full_colour() const { return full_colour_; }
  const std::vector<QAction*>& buttons() const { return buttons_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void LoadPictures();
  void PlaceBox();

  std::vector<QAction*> buttons_;
  QWidget* box_ = nullptr;
  bool full_colour_ = true;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_TOOLBAR_H_
