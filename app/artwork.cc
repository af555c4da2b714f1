#include "app/artwork.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QResource>
#include <QScreen>
#include <QSvgRenderer>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <map>
#include <memory>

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
  const QSize pixels = size * dpr;
  // Rendered at build time at this size: read, not drawn.
  if (path.endsWith(QLatin1String(".svg"))) {
    const QString stem =
        path.chopped(4) + QStringLiteral("-%1x%2").arg(pixels.width()).arg(pixels.height());
    QImage read;
    // Raw pixels: wrapped where the resource keeps them; the conversion copies them.
    const QResource raw(stem + QLatin1String(".rgba"));
    if (raw.isValid() && raw.compressionAlgorithm() == QResource::NoCompression &&
        raw.size() == qint64{pixels.width()} * pixels.height() * 4) {
      read = QImage(raw.data(), pixels.width(), pixels.height(), pixels.width() * 4,
                    QImage::Format_RGBA8888);
    } else if (const QString png = stem + QLatin1String(".png"); QFile::exists(png)) {
      read.load(png);
    }
    if (!read.isNull()) {
      read = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      read.setDevicePixelRatio(dpr);
      return read;
    }
  }
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(path);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  image.setDevicePixelRatio(dpr);
  return image;
}

QImage FewColourArt(const QString& path, QSize size, qreal dpr, QRgb transparent) {
  QImage full = RenderArt(path, size, dpr).convertToFormat(QImage::Format_RGBA8888);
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
      if (qAlpha(in[x]) < 128) {
        out[x] = 0;
        continue;
      }
      int best = 1;
      int best_distance = INT_MAX;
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

namespace {

constexpr QSize kToolbarButton(44, 38);

// The toolbar's strip of pictures, rendered at a scale only when a button's picture is first
// asked for at that scale (the first paint asks for the screen's; a HiDPI screen or a menu asks
// for others), and kept.
class ToolbarStrip {
 public:
  ToolbarStrip(int count, bool full_colour, QRgb face)
      : count_(count), full_colour_(full_colour), face_(face) {}

  // Button `index`'s picture at `scale` (device pixels per logical pixel).
  QPixmap Button(int index, qreal scale) {
    QPixmap& strip = strips_[scale];
    if (strip.isNull()) {
      const QSize size(kToolbarButton.width() * count_, kToolbarButton.height());
      const QString path = QString::fromLatin1(art::kToolbar);
      QImage image;
      if (full_colour_) {
        image = RenderArt(path, size, scale);
      } else {
        image = FewColourArt(path, size, scale, art::kLightGrey);
        ReplaceTableColour(&image, art::kLightGrey, face_);
      }
      strip = QPixmap::fromImage(image);
      strip.setDevicePixelRatio(1.0);
    }
    const int w = qRound(kToolbarButton.width() * scale);
    return strip.copy(index * w, 0, w, strip.height());
  }

 private:
  int count_;
  bool full_colour_;
  QRgb face_;
  std::map<qreal, QPixmap> strips_;
};

// An icon of the program's drawings: a subclass gives the normal picture for a size in device
// pixels; the disabled, active and selected looks are the style's, made from it.
class ArtIconEngine : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QPixmap normal = Normal(size);
    if (normal.isNull() || mode == QIcon::Normal) return normal;
    return QIcon(normal).pixmap(normal.size(), 1.0, mode, state);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = painter->device()->devicePixelRatioF();
    QPixmap pm = pixmap(rect.size() * dpr, mode, state);
    pm.setDevicePixelRatio(dpr);
    painter->drawPixmap(rect.topLeft(), pm);
  }

 protected:
  virtual QPixmap Normal(const QSize& size) = 0;
};

// One button's picture from the shared strip, drawn for the size asked for.
class ToolbarIconEngine : public ArtIconEngine {
 public:
  ToolbarIconEngine(std::shared_ptr<ToolbarStrip> strip, int index)
      : strip_(std::move(strip)), index_(index) {}

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return kToolbarButton.scaled(size, Qt::KeepAspectRatio);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {kToolbarButton}; }
  QIconEngine* clone() const override { return new ToolbarIconEngine(strip_, index_); }

 private:
  // The picture is rendered at the scale that fills `size`.
  QPixmap Normal(const QSize& size) override {
    const qreal scale = std::min(qreal(size.width()) / kToolbarButton.width(),
                                 qreal(size.height()) / kToolbarButton.height());
    if (scale <= 0) return QPixmap();
    return strip_->Button(index_, scale);
  }

  std::shared_ptr<ToolbarStrip> strip_;
  int index_;
};

// A square drawing as an icon, rendered at each size when first asked for and kept (Qt's own SVG
// icons come from a plugin loaded at the first icon made).
class SquareArtEngine : public ArtIconEngine {
 public:
  explicit SquareArtEngine(const QString& path) : path_(path) {}

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }
  QIconEngine* clone() const override { return new SquareArtEngine(*this); }

 private:
  QPixmap Normal(const QSize& size) override {
    const QSize square = actualSize(size, QIcon::Normal, QIcon::Off);
    if (square.isEmpty()) return QPixmap();
    QPixmap& normal = rendered_[square.width()];
    if (normal.isNull()) normal = QPixmap::fromImage(RenderArt(path_, square, 1.0));
    return normal;
  }

  QString path_;
  std::map<int, QPixmap> rendered_;
};

}  // namespace

QIcon SquareArtIcon(const QString& path) {
  return QIcon(new SquareArtEngine(path));
}

std::vector<QIcon> ToolbarIcons(int count, bool full_colour, const QColor& face) {
  const auto strip = std::make_shared<ToolbarStrip>(count, full_colour, face.rgb());
  std::vector<QIcon> icons;
  for (int i = 0; i < count; ++i) icons.emplace_back(new ToolbarIconEngine(strip, i));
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
  // What the rendering depends on; the same again (a show, an activation that keeps the version)
  // renders nothing.
  const Rendered now{full_colour_, full_colour_ || !replace_ ? 0 : replacement().rgb(), dpr};
  if (rendered_ && *rendered_ == now) return;
  rendered_ = now;
  if (full_colour_) {
    setPixmap(QPixmap::fromImage(RenderArt(path_, size_, dpr)));
    return;
  }
  QImage few = FewColourArt(path_, size_, dpr, transparent_);
  if (replace_) ReplaceTableColour(&few, transparent_, now.replacement);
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
