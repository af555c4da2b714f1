// The program's pictures: SVG sources in resources/art, rendered at the size a window needs and
// at the screen's pixel ratio, so they stay crisp on HiDPI screens.
//
// A picture shows in full colour or in a few-colour version, by the colour depth of the screen
// (PictureInFullColour). The few-colour version is the same drawing reduced to the 16 standard
// colours and kept as an indexed image; its transparent areas are one colour-table entry, which
// is replaced by the window's button-face or window colour, so the picture blends with what is
// behind it and follows a palette change. The full-colour version is transparent itself.
#ifndef DIVVYLOOM_APP_ARTWORK_H_
#define DIVVYLOOM_APP_ARTWORK_H_

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace dl {

namespace art {
inline constexpr char kToolbar[] = ":/art/toolbar.svg";  // 308 x 38: seven 44 x 38 buttons
inline constexpr char kIcon[] = ":/art/divvyloom.svg";   // the program icon of the desktop entry
inline constexpr char kSplash[] = ":/art/splash.svg";    // 520 x 317
inline constexpr char kTip[] = ":/art/tip.svg";          // 58 x 74
inline constexpr QRgb kLightGrey = 0xFFC0C0C0;           // RGB(192, 192, 192)
inline constexpr QRgb kWhite = 0xFFFFFFFF;
}  // namespace art

// The choice of version: full colour when there is no few-colour version, when the screen has
// more than 8 bits per pixel, or when it has exactly 8 and the picture is in the active window.
bool PictureInFullColour(int depth, bool has_few_colour, bool in_active_window);

// The colour depth of the screen `w` shows on. Tests replace it (nullptr restores the screen's).
int ScreenDepth(const QWidget* w);
void SetScreenDepthForTest(std::function<int(const QWidget*)> depth);

// The drawing at `path` in `size` logical pixels for a screen of pixel ratio `dpr`, on a
// transparent background. Read from "NAME-WxH.rgba" (raw pixels) or "NAME-WxH.png" beside
// "NAME.svg" when the build rendered the drawing at that pixel size (the start's pictures), else
// drawn.
QImage RenderArt(const QString& path, QSize size, qreal dpr);
// The few-colour version: the drawing reduced to the 16 standard colours, its transparent pixels
// made `transparent` (an entry of its own), as an indexed image.
QImage FewColourArt(const QString& path, QSize size, qreal dpr, QRgb transparent);
// The first colour-table entry equal to `from` becomes `to`; false when there is none. Only that
// entry changes, never other entries that happen to hold the same colour later.
bool ReplaceTableColour(QImage* indexed, QRgb from, QRgb to);

// The square drawing at `path` as an icon of any size (the program icon of the windows).
QIcon SquareArtIcon(const QString& path);

// The toolbar's button pictures, cut from the strip: `count` icons of 44 x 38, in full colour
// or in the few-colour version with the light grey replaced by `face`. The strip is rendered at
// a scale when a picture is first drawn at it (any scale: crisp on every screen and in menus).
std::vector<QIcon> ToolbarIcons(int count, bool full_colour, const QColor& face);

// A picture control: it shows one drawing, choosing the version by the colour depth each time it
// (re)loads: when shown, when its window becomes active or inactive, and on a palette change. With
// `replace`, the few-colour version's `transparent` entry takes the palette colour `role`
// (QPalette::Button for the button face, QPalette::Base for the window colour).
class Picture : public QLabel {
  Q_OBJECT

 public:
  Picture(const QString& path, QSize size, bool has_few_colour, bool replace, QRgb transparent,
          QPalette::ColorRole role, QWidget* parent = nullptr);

  // Chooses the version and renders it, unless the pixmap already shows that rendering.
  void Load();
  bool full_colour() const { return full_colour_; }
  // The replacement colour now in use.
  QColor replacement() const { return palette().color(role_); }

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QString path_;
  QSize size_;
  bool has_few_colour_;
  bool replace_;
  QRgb transparent_;
  QPalette::ColorRole role_;
  bool full_colour_ = true;
  struct Rendered {
    bool full_colour;
    QRgb replacement;
    qreal dpr;
    bool operator==(const Rendered&) const = default;
  };
  std::optional<Rendered> rendered_;  // what the pixmap shows
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_ARTWORK_H_
