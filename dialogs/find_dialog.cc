/*
 * Builds the modeless Find window and ties its controls to the find settings in the preferences
 * store. The constructor loads the stored text, fixes the size, lets place() choose the position,
 * and sets initialised_ last; textEdited and moveEvent write nothing before that. Find Next only
 * emits findNextRequested, whose receiver can read text() and options() and answer through
 * setNotFound. The indicator is a child outside the layout, so placeIndicator must run whenever
 * Cancel may have moved.
 */
#include "dialogs/find_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/application.h"
#include "app/help_window.h"
#include "ledger/records.h"

namespace dl {

namespace {

constexpr QSize kIndicatorSize(75, 24);
constexpr int kIndicatorBelowCancel = 33;  // from Cancel's centre to the indicator's
constexpr int kBelowMainTop = 7;

ObjRef Settings() {
  return MakeRef(kPreferencesStore, pref_ref::kFindSettings);
}

// The not-found indicator: a small magnifier with a stroke through it and the words, on a pale
// note, drawn at the screen's pixel density.
QPixmap NotFoundPicture(qreal ratio) {
  // The pixmap is sized in device pixels, 150 by 48 at a ratio of 2. With the ratio set on it,
  // everything below still draws in 75 by 24 coordinates.
  QPixmap pixmap(kIndicatorSize * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents; without this the corners outside the rounded note would
  // show them.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(255, 244, 196));
  // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
  // pixmap, from 0.5 to 74.5 across.
  p.drawRoundedRect(QRectF(0.5, 0.5, kIndicatorSize.width() - 1, kIndicatorSize.height() - 1), 4,
                    4);
  p.setPen(QPen(QColor(60, 60, 60), 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(10, 10.5), 5, 5);
  // The handle starts on the ring: 45 degrees down from the centre (10, 10.5), a radius of 5
  // reaches about (13.5, 14).
  p.drawLine(QPointF(13.6, 14.1), QPointF(18, 18.5));
  p.setPen(QPen(QColor(200, 30, 30), 1.8));
  p.drawLine(QPointF(6.5, 7), QPointF(13.5, 14));
  // The words in the largest size up to 11 pixels that fits beside the magnifier.
  const QString words = QStringLiteral("Not found");
  // Leaves 75 - 22 = 53 pixels for the words, from x = 20 to two pixels short of the right edge.
  const QRectF room(20, 0, kIndicatorSize.width() - 22, kIndicatorSize.height());
  QFont font = QApplication::font();
  font.setBold(true);
  // Tries 11 down to 7. If not even 7 fits, the loop ends with 7 still set and the words are drawn
  // at that size.
  for (int px = 11; px > 6; --px) {
    font.setPixelSize(px);
    if (QFontMetricsF(font).horizontalAdvance(words) <= room.width()) break;
  }
  p.setFont(font);
  p.setPen(QColor(60, 40, 0));
  p.drawText(room, Qt::AlignCenter, words);
  return pixmap;
}

}  // namespace

QPoint FindDialogPlace(QPoint stored, QSize size, QRect main_frame,
                       const QList<ScreenGeometry>& screens) {
  // The pair is compared as a whole, so (-1, 200) on a screen to the left still counts as a place.
  if (stored != QPoint(-1, -1)) {
    const QRect wanted(stored, size);
    for (const ScreenGeometry& s : screens)
      if (s.full.contains(stored)) {
        // The screen holding the stored corner decides alone. On a work area 1920 wide, a 400-wide
        // window stored at x = 1700 would reach past the edge, so it is centred instead; so is one
        // whose screen is gone.
        if (s.available.contains(wanted)) return stored;
        break;
      }
  }
  // A main frame at x = 100, 1000 wide, puts a 400-wide window at 100 + 600 / 2 = 400.
  return QPoint(main_frame.x() + (main_frame.width() - size.width()) / 2,
                main_frame.y() + kBelowMainTop);
}

FindDialog::FindDialog(QWidget* main_window) : QDialog(main_window) {
  setObjectName(QStringLiteral("findDialog"));
  setWindowTitle(QStringLiteral("Find"));
  setProperty("helpContext", help::CommandContext(cmd::kFind));
  // Cancel and Escape end in reject, which with this attribute deletes the window as closing does.
  // A pointer kept elsewhere is dangling from then on.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("1152"));
  label->setBuddy(text_);
  whole_word_ = new QCheckBox(QStringLiteral("Match &whole word only"), this);
  whole_word_->setObjectName(QStringLiteral("1040"));
  match_case_ = new QCheckBox(QStringLiteral("Match &case"), this);
  match_case_->setObjectName(QStringLiteral("1041"));
  auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
  up_ = new QRadioButton(QStringLiteral("&Up"), direction);
  up_->setObjectName(QStringLiteral("1056"));
  down_ = new QRadioButton(QStringLiteral("&Down"), direction);
  down_->setObjectName(QStringLiteral("1057"));
  // The direction and both checks are not stored, so each new window starts with Down and the
  // checks off.
  down_->setChecked(true);
  auto* directions = new QHBoxLayout(direction);
  directions->addWidget(up_);
  directions->addWidget(down_);
  find_next_ = new QPushButton(QStringLiteral("&Find Next"), this);
  find_next_->setObjectName(QStringLiteral("1"));
  find_next_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("2"));

  auto* checks = new QVBoxLayout;
  checks->addStretch();
  checks->addWidget(whole_word_);
  checks->addWidget(match_case_);
  auto* grid = new QGridLayout;
  grid->addWidget(label, 0, 0);
  grid->addWidget(text_, 0, 1, 1, 2);
  grid->addLayout(checks, 1, 0, 1, 2);
  grid->addWidget(direction, 1, 2);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(find_next_);
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* top = new QHBoxLayout(this);
  top->addLayout(grid, 1);
  top->addLayout(buttons);
  // Room below Cancel for the indicator, which lies outside the layout.
  top->setContentsMargins(9, 9, 9, 9);
  // The indicator's lower edge is 33 + 12 = 45 pixels below Cancel's centre. The same 45 are
  // reserved below Cancel's lower edge, so it fits whatever the button's height.
  buttons->addSpacing(kIndicatorBelowCancel + kIndicatorSize.height() / 2);

  not_found_ = new QLabel(this);
  not_found_->setObjectName(QStringLiteral("notFound"));
  not_found_->setAccessibleName(QStringLiteral("Not found"));
  not_found_->setFixedSize(kIndicatorSize);
  not_found_->setPixmap(NotFoundPicture(devicePixelRatioF()));
  not_found_->hide();

  // Set before textChanged is connected, so loading does not write the text back; the button's
  // state must therefore be set by hand here.
  text_->setText(QString::fromStdU16String(ReadText(Settings())));
  text_->selectAll();
  find_next_->setEnabled(!text_->text().isEmpty());
  connect(text_, &QLineEdit::textChanged, this, [this] { textEdited(); });
  connect(find_next_, &QPushButton::clicked, this, [this] { Q_EMIT findNextRequested(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  setFixedSize(sizeHint());
  winId();  // the window's frame is known from here on
  place();
  initialised_ = true;
}

std::u16string FindDialog::text() const {
  return text_->text().toStdU16String();
}

FindOptions FindDialog::options() const {
  // Filled by position: the order must stay that of FindOptions' members.
  return {down_->isChecked(), match_case_->isChecked(), whole_word_->isChecked()};
}

void FindDialog::setNotFound(bool shown) {
  not_found_->setVisible(shown);
  if (shown) not_found_->raise();
}

bool FindDialog::notFoundShown() const {
  // Also false while the window itself is hidden, whatever setNotFound was last told.
  return not_found_->isVisible();
}

void FindDialog::textEdited() {
  find_next_->setEnabled(!text_->text().isEmpty());
  if (initialised_) WriteText(Settings(), text());
}

void FindDialog::place() {
  if (CompositorPlacesWindows()) return;  // the compositor places windows
  const QPoint stored(FindSettings::Left::Get(Settings()), FindSettings::Top::Get(Settings()));
  QList<ScreenGeometry> screens;
  for (QScreen* s : QGuiApplication::screens())
    screens.append({s->geometry(), s->availableGeometry()});
  const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect frame = main ? main->frameGeometry() : QRect();
  // The size includes the window frame, and move() places the frame's corner, the same point that
  // moveEvent stores.
  move(FindDialogPlace(stored, frameGeometry().size(), frame, screens));
}

void FindDialog::placeIndicator() {
  const QPoint centre = cancel_->geometry().center();
  // With Cancel's centre at y = 60 the indicator's top is at 60 + 33 - 12 = 81.
  not_found_->move(centre.x() - kIndicatorSize.width() / 2,
                   centre.y() + kIndicatorBelowCancel - kIndicatorSize.height() / 2);
}

void FindDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  placeIndicator();
}

void FindDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placeIndicator();
}

void FindDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (!initialised_ || CompositorPlacesWindows()) return;
  const QPoint at = frameGeometry().topLeft();
  // The position is stored in 16 bits. Clamping turns 40000 into 32767, where a plain cast would
  // wrap it to -25536. The comparisons below use the clamped value too, or a position out of range
  // would be written again on each move.
  const auto clamp16 = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
  const ObjRef settings = Settings();
  if (FindSettings::Left::Get(settings) != clamp16(at.x()))
    FindSettings::Left::Set(settings, clamp16(at.x()));
  if (FindSettings::Top::Get(settings) != clamp16(at.y()))
    FindSettings::Top::Set(settings, clamp16(at.y()));
}

}  // namespace dl
