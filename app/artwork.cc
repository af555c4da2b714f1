/*
 * Renders SVG drawings into images at a given pixel ratio, either as drawn or reduced to an
 * indexed image, and puts them into toolbar icons and label widgets. The reduced path builds on
 * the full one: FewColourArt reduces what RenderArt draws and keeps transparent areas as entry 0,
 * which ReplaceTableColour can then recolour. Picture repeats the whole path in Load, so its
 * pixmap follows the screen, the window's activation and the palette. ScreenDepth feeds Picture's
 * choice, and one shared override can take its place.
 */
#include "app/artwork.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWindow>
#include <climits>

namespace dl {

namespace {

// Returned by reference, so the setter and ScreenDepth work on the same function object; an empty
// one means no override.
std::function<int(const QWidget*)>& DepthOverride() {
  static std::function<int(const QWidget*)> depth;
  return depth;
}

// The 16 standard colours of a few-colour display.
const QList<QRgb>& StandardColours() {
  static const QList<QRgb> colours = {
      0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
      0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
      0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
  };
  return colours;
}

}  // namespace

bool PictureInFullColour(int depth, bool has_few_colour, bool in_active_window) {
  if (!has_few_colour) return true;
  // For example, depth 24 gives full colour in any window, depth 8 only in the active one, and
  // depth 4 in none.
  return depth > 8 || (depth == 8 && in_active_window);
}

int ScreenDepth(const QWidget* w) {
  if (DepthOverride()) return DepthOverride()(w);
  const QScreen* screen = w ? w->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  // With no screen at all, 32 makes the choice fall on full colour.
  return screen ? screen->depth() : 32;
}

void SetScreenDepthForTest(std::function<int(const QWidget*)> depth) {
  DepthOverride() = std::move(depth);
}

QImage RenderArt(const QString& path, QSize size, qreal dpr) {
  // The image is sized in device pixels: 44 x 38 at ratio 1.5 becomes 66 x 57.
  QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and the drawing is blended over them.
  image.fill(Qt::transparent);
  QSvgRenderer renderer(path);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  image.setDevicePixelRatio(dpr);
  return image;
}

QImage FewColourArt(const QString& path, QSize size, qreal dpr, QRgb transparent) {
  // Colours are matched without premultiplied alpha. Premultiplied, pure red at alpha 128 would
  // read as (128, 0, 0) and match the dark red entry instead of the bright one.
  QImage full = RenderArt(path, size, dpr).convertToFormat(QImage::Format_ARGB32);
  // Entry 0 is the transparent colour; the standard colours follow (the same value may appear
  // twice: the transparent entry is the first and the only one replaced).
  QList<QRgb> table = StandardColours();
  table.prepend(transparent);
  QImage few(full.size(), QImage::Format_Indexed8);
  few.setColorTable(table);
  for (int y = 0; y < full.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(full.constScanLine(y));
    uchar* out = few.scanLine(y);
    for (int x = 0; x < full.width(); ++x) {
      // An indexed pixel is either transparent or opaque here, so alpha is cut at half: 127
      // becomes entry 0, 128 a solid colour.
      if (qAlpha(in[x]) < 128) {
        out[x] = 0;
        continue;
      }
      int best = 1;
      int best_distance = INT_MAX;
      // The search starts at 1, so an opaque pixel never takes entry 0. Opaque light grey lands on
      // entry 8 and stays grey when entry 0 is recoloured. On equal distances the lower entry
      // wins.
      for (int i = 1; i < table.size(); ++i) {
        const int dr = qRed(in[x]) - qRed(table[i]);
        const int dg = qGreen(in[x]) - qGreen(table[i]);
        const int db = qBlue(in[x]) - qBlue(table[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
          best_distance = d;
          best = i;
        }
      }
      out[x] = static_cast<uchar>(best);
    }
  }
  few.setDevicePixelRatio(dpr);
  return few;
}

bool ReplaceTableColour(QImage* indexed, QRgb from, QRgb to) {
  const QList<QRgb> table = indexed->colorTable();
  for (int i = 0; i < table.size(); ++i) {
    // The comparison includes alpha, so `from` must be given with the alpha that the table holds.
    if (table[i] == from) {
      indexed->setColor(i, to);
      return true;
    }
  }
  return false;
}

std::vector<QIcon> ToolbarIcons(int count, bool full_colour, const QColor& face, qreal dpr) {
  constexpr QSize kButton(44, 38);
  // The drawing is scaled to fill the strip, so `count` must match the buttons in it: 7 x 44 =
  // 308, its own width.
  const QSize strip(kButton.width() * count, kButton.height());
  std::vector<QIcon> icons(static_cast<size_t>(count));
  // Every ratio a screen may show at: the window's, and twice that for a move to a HiDPI screen.
  for (const qreal ratio : {dpr, 2 * dpr}) {
    QImage image;
    if (full_colour) {
      image = RenderArt(QString::fromLatin1(art::kToolbar), strip, ratio);
    } else {
      image = FewColourArt(QString::fromLatin1(art::kToolbar), strip, ratio, art::kLightGrey);
      ReplaceTableColour(&image, art::kLightGrey, face.rgb());
    }
    const QPixmap all = QPixmap::fromImage(image);
    // Cuts are made in device pixels: at ratio 1.5 a button is 66 wide and the third one starts at
    // 132.
    const int w = qRound(kButton.width() * ratio);
    for (int i = 0; i < count; ++i) {
      QPixmap one = all.copy(i * w, 0, w, all.height());
      one.setDevicePixelRatio(ratio);
      icons[static_cast<size_t>(i)].addPixmap(one);
    }
  }
  return icons;
}

Picture::Picture(const QString& path, QSize size, bool has_few_colour, bool replace,
                 QRgb transparent, QPalette::ColorRole role, QWidget* parent)
    : QLabel(parent),
      path_(path),
      size_(size),
      has_few_colour_(has_few_colour),
      replace_(replace),
      transparent_(transparent),
      role_(role) {
  // The size is in logical pixels and stays the same whichever version is loaded.
  setFixedSize(size);
  Load();
}

void Picture::Load() {
  const qreal dpr = devicePixelRatioF();
  full_colour_ = PictureInFullColour(ScreenDepth(this), has_few_colour_,
                                     window() && window()->isActiveWindow());
  if (full_colour_) {
    setPixmap(QPixmap::fromImage(RenderArt(path_, size_, dpr)));
    return;
  }
  QImage few = FewColourArt(path_, size_, dpr, transparent_);
  // The palette colour is baked into the pixmap here, which is why a palette change has to load
  // again.
  if (replace_) ReplaceTableColour(&few, transparent_, replacement().rgb());
  setPixmap(QPixmap::fromImage(few));
}

void Picture::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) Load();
}

bool Picture::event(QEvent* event) {
  const bool done = QLabel::event(event);
  // The window passes its activation on to its children.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) Load();
  return done;
}

void Picture::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  Load();
}

}  // namespace dl
