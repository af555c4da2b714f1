/*
 * Builds a row of picture buttons and keeps a separate box beside them. AddButton collects the
 * actions in order, and FinishButtons, called after the last of them, gives them pictures and a
 * common size. The box is a child outside the toolbar's layout, so PlaceBox sets its geometry
 * again on each resize or layout request, measuring from the last entry of buttons_.
 */
#include "app/toolbar.h"

#include <QEvent>
#include <QFontDatabase>
#include <QToolButton>

#include "app/artwork.h"

namespace dl {

namespace {

constexpr int kBoxGap = 4;
constexpr int kBoxRightMargin = 18;
constexpr int kBoxMinimumWidth = 100;

}  // namespace

// With buttons ending at 500 in a toolbar 700 wide, 200 is free and the box gets x 504 and width
// 182. At 600 wide only 100 is free, so the box keeps width 100 and runs 4 pixels past the
// toolbar's edge. At exactly 118 free both branches give 100, so the width does not jump.
BoxPlacement PayUpBoxPlacement(int buttons_end, int toolbar_width) {
  const int free = toolbar_width - buttons_end;
  const int width =
      free >= kBoxMinimumWidth + kBoxRightMargin ? free - kBoxRightMargin : kBoxMinimumWidth;
  return {buttons_end + kBoxGap, width};
}

PictureToolBar::PictureToolBar(QWidget* parent) : QToolBar(parent) {
  setObjectName(QStringLiteral("59392"));
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setIconSize(kImageSize);
}

void PictureToolBar::AddButton(QAction* action) {
  addAction(action);
  if (auto* b = qobject_cast<QToolButton*>(widgetForAction(action))) b->setAutoRaise(true);
  buttons_.push_back(action);
}

void PictureToolBar::AddGap() {
  auto* gap = new QWidget(this);
  gap->setObjectName(QStringLiteral("toolbarGap"));
  gap->setFixedWidth(kGap);
  addWidget(gap);
}

void PictureToolBar::FinishButtons() {
  LoadPictures();
  if (buttons_.empty()) return;
  // The first button's size, label included, is every button's.
  const QSize size = widgetForAction(buttons_.front())->sizeHint();
  for (QAction* a : buttons_) widgetForAction(a)->setFixedSize(size);
}

void PictureToolBar::SetBox(QWidget* box) {
  box_ = box;
  box->setParent(this);
  // Changing the parent hides a widget, so it has to be shown again.
  box->show();
  PlaceBox();
}

void PictureToolBar::LoadPictures() {
  full_colour_ = PictureInFullColour(ScreenDepth(this), true, false);
  const std::vector<QIcon> icons = ToolbarIcons(static_cast<int>(buttons_.size()), full_colour_,
                                                palette().color(QPalette::Button));
  // Icons are matched to buttons by position, so ToolbarIcons must return at least one for each
  // button.
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setIcon(icons[i]);
}

void PictureToolBar::PlaceBox() {
  if (!box_ || buttons_.empty()) return;
  const QWidget* last = widgetForAction(buttons_.back());
  // QRect::right() is the last pixel inside the button, hence the 1 added.
  const BoxPlacement p = PayUpBoxPlacement(last->geometry().right() + 1, width());
  const int h = box_->sizeHint().height();
  box_->setGeometry(p.x, (height() - h) / 2, p.width, h);
  box_->raise();
}

void PictureToolBar::resizeEvent(QResizeEvent* event) {
  QToolBar::resizeEvent(event);
  PlaceBox();
}

bool PictureToolBar::event(QEvent* event) {
  const bool done = QToolBar::event(event);
  // The buttons move when the toolbar lays itself out again.
  if (event->type() == QEvent::LayoutRequest) PlaceBox();
  return done;
}

void PictureToolBar::changeEvent(QEvent* event) {
  QToolBar::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    // The few-colour pictures take the new button face.
    if (!buttons_.empty()) LoadPictures();
  } else if (event->type() == QEvent::FontChange && box_) {
    box_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  }
}

}  // namespace dl
