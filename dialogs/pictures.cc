/*
 * Paints the wizard's pictures in code, so no image files are loaded. WizardPicture picks a size
 * by control id, fills the pixmap and sets up one painter, then a second switch on the same id
 * paints the scene from the House, Person and Coin helpers and fixed pixel positions. The helpers
 * set the brush but leave the pen alone, so their outlines keep the ink pen set beforehand.
 */
#include "dialogs/pictures.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace dl {

namespace {

const QColor kInk(40, 60, 110), kRoof(190, 70, 50), kWall(245, 225, 170), kLeaf(90, 150, 80);
const QColor kCoin(235, 190, 60), kPaper(255, 255, 250), kSkin(240, 200, 160);

// `at` is a point low in the body, not the head or the feet: at scale 1 the body runs from 24
// above it to 20 below, and the head, of radius 11, is centred 38 above.
void Person(QPainter& p, QPointF at, double scale, const QColor& shirt) {
  p.setBrush(kSkin);
  p.drawEllipse(at + QPointF(0, -38 * scale), 11 * scale, 11 * scale);
  p.setBrush(shirt);
  QPainterPath body;
  body.moveTo(at + QPointF(-18 * scale, 20 * scale));
  body.quadTo(at + QPointF(-18 * scale, -24 * scale), at + QPointF(0, -24 * scale));
  body.quadTo(at + QPointF(18 * scale, -24 * scale), at + QPointF(18 * scale, 20 * scale));
  body.closeSubpath();
  p.drawPath(body);
}

void House(QPainter& p, QRectF r) {
  p.setBrush(kWall);
  p.drawRect(QRectF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.45, r.width() * 0.7,
                    r.height() * 0.5));
  // The roof is painted after the wall and reaches down to 48% of the height, covering the wall's
  // top edge at 45%.
  p.setBrush(kRoof);
  p.drawPolygon(QPolygonF{QPointF(r.left() + r.width() * 0.05, r.top() + r.height() * 0.48),
                          QPointF(r.center().x(), r.top() + r.height() * 0.1),
                          QPointF(r.right() - r.width() * 0.05, r.top() + r.height() * 0.48)});
  p.setBrush(kInk.lighter(160));
  p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.58, r.width() * 0.18,
                    r.height() * 0.14));
  p.setBrush(kRoof.darker(130));
  p.drawRect(QRectF(r.left() + r.width() * 0.55, r.top() + r.height() * 0.62, r.width() * 0.16,
                    r.height() * 0.33));
}

void Coin(QPainter& p, QPointF at, double radius) {
  p.setBrush(kCoin);
  p.drawEllipse(at, radius, radius * 0.35);
}

}  // namespace

QPixmap WizardPicture(int control) {
  QSize size;
  switch (control) {
    case 1051:
      size = {209, 221};
      break;
    case 1052:
      size = {117, 101};
      break;
    case 1053:
      size = {191, 230};
      break;
    case 1054:
      size = {207, 220};
      break;
    case 1055:
      size = {197, 214};
      break;
    case 1056:
      size = {204, 218};
      break;
    default:
      // Unknown ids leave before a painter is opened, so the second switch needs no default.
      return {};
  }
  QPixmap pixmap(size);
  pixmap.fill(QApplication::palette().color(QPalette::Button));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 2));
  const QRectF r(0, 0, size.width(), size.height());
  switch (control) {
    case 1051:
      p.setBrush(kLeaf);
      p.drawEllipse(QRectF(r.left() + 4, r.bottom() - 40, r.width() - 8, 34));
      House(p, r.adjusted(10, 0, -10, -20));
      break;
    case 1052:
      // Stacked from the bottom up: with radius 26 a coin is about 18 pixels high but the next
      // lies only 11 higher, so it overlaps the one below.
      for (int i = 0; i < 5; ++i) Coin(p, QPointF(40, 84 - i * 11), 26);
      for (int i = 0; i < 3; ++i) Coin(p, QPointF(84, 84 - i * 11), 22);
      break;
    case 1053:
      House(p, QRectF(20, 0, 150, 120));
      Person(p, QPointF(50, 190), 1.0, QColor(80, 130, 200));
      Person(p, QPointF(96, 196), 1.1, QColor(200, 90, 120));
      Person(p, QPointF(142, 190), 1.0, kLeaf);
      break;
    case 1054: {
      p.setBrush(QColor(200, 160, 110));
      p.drawRect(QRectF(40, 70, 130, 130));
      p.setBrush(Qt::NoBrush);
      // Angles are in sixteenths of a degree, so this is the upper half of the ellipse; its ends
      // meet the bag's top edge at y = 70.
      p.drawArc(QRectF(70, 30, 70, 80), 0, 180 * 16);
      p.setBrush(kLeaf);
      p.drawEllipse(QRectF(60, 50, 40, 40));
      p.setBrush(kRoof);
      p.drawEllipse(QRectF(105, 55, 36, 36));
      break;
    }
    case 1055: {
      p.setBrush(kPaper);
      QPolygonF paper{QPointF(40, 10), QPointF(160, 10), QPointF(160, 200)};
      // Zigzags leftwards along the bottom edge in steps of 15: i = 0 adds (152.5, 192) and (145,
      // 200), and after eight steps x is 160 - 120 = 40, below the starting corner.
      for (int i = 0; i < 8; ++i)
        paper << QPointF(160 - i * 15 - 7.5, 192) << QPointF(160 - (i + 1) * 15, 200);
      paper << QPointF(40, 10);
      p.drawPolygon(paper);
      for (int i = 0; i < 6; ++i) p.drawLine(QPointF(55, 35 + i * 18), QPointF(145, 35 + i * 18));
      QFont f = p.font();
      f.setPixelSize(40);
      f.setBold(true);
      p.setFont(f);
      p.setPen(kRoof);
      p.drawText(QRectF(40, 140, 120, 50), Qt::AlignCenter, "%");
      break;
    }
    case 1056:
      Person(p, QPointF(55, 190), 1.3, QColor(80, 130, 200));
      Person(p, QPointF(150, 190), 1.3, QColor(200, 90, 120));
      Coin(p, QPointF(102, 120), 18);
      p.setPen(QPen(kLeaf, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF{QPointF(80, 40), QPointF(98, 60), QPointF(130, 20)});
      break;
  }
  return pixmap;
}

QLabel* WizardPictureLabel(int control) {
  auto* label = new QLabel;
  label->setObjectName(QString::number(control));
  label->setPixmap(WizardPicture(control));
  label->setFixedSize(label->pixmap().size());
  return label;
}

}  // namespace dl
