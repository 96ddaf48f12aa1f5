/*
 * Draws a few named line symbols as vector paths and renders them into icons. The painting
 * function picks a path by name on a 24-unit grid, with helpers for the box and arrow shapes, then
 * strokes it in one go. The icon function repeats that on a transparent pixmap for each toolbar
 * size. Coordinates grow downwards, as usual in QPainter.
 */
#include "app/ui/MainSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mirovan::MainSymbols {
namespace {
/// An arrow pointing up from `bottom` to `top`, with its head.
void upArrow(QPainterPath& path, QPointF top, double length, double head) {
    // For top (12, 2), length 12 and head 4, the shaft runs from (12, 14) up to (12, 2) and the
    // head from (8, 6) over the tip to (16, 6).
    path.moveTo(top.x(), top.y() + length);
    path.lineTo(top);
    path.moveTo(top.x() - head, top.y() + head);
    path.lineTo(top);
    path.lineTo(top.x() + head, top.y() + head);
}

/// An open box: the sides and bottom of a square, leaving a gap at the top for the arrow.
void openBox(QPainterPath& path, const QRectF& box) {
    // The length of the stub kept at each end of the top edge, not the opening: a box 14 wide
    // keeps 4.2 on each side and leaves 5.6 open.
    const double gap = box.width() * 0.3;
    path.moveTo(box.left() + gap, box.top());
    path.lineTo(box.left(), box.top());
    path.lineTo(box.bottomLeft());
    path.lineTo(box.bottomRight());
    path.lineTo(box.right(), box.top());
    path.lineTo(box.right() - gap, box.top());
}
}  // namespace

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color) {
    // Symbols are drawn on a 24-unit grid, scaled into the box.
    const double unit = std::min(box.width(), box.height()) / 24.0;
    // Centres the grid in a box that isn't square: 48 by 24 at (0, 0) gives a unit of 1 and starts
    // the grid at x = 12.
    const QPointF origin = box.center() - QPointF(12 * unit, 12 * unit);
    const auto at = [&](double x, double y) { return origin + QPointF(x * unit, y * unit); };
    QPainterPath path;
    if (name == "plus") {
        path.moveTo(at(12, 4));
        path.lineTo(at(12, 20));
        path.moveTo(at(4, 12));
        path.lineTo(at(20, 12));
    } else if (name == "square.and.arrow.up") {
        openBox(path, QRectF(at(5, 9), at(19, 21)));
        upArrow(path, at(12, 2), 12 * unit, 4 * unit);
    } else if (name == "square.and.arrow.up.on.square") {
        path.moveTo(at(7, 6));
        path.lineTo(at(3, 6));
        path.lineTo(at(3, 22));
        path.lineTo(at(17, 22));
        path.lineTo(at(17, 19));
        openBox(path, QRectF(at(8, 8), at(21, 18)));
        upArrow(path, at(14.5, 2), 10 * unit, 3.5 * unit);
    } else if (name == "tray.and.arrow.down") {
        path.moveTo(at(3, 13));
        path.lineTo(at(3, 21));
        path.lineTo(at(21, 21));
        path.lineTo(at(21, 13));
        path.moveTo(at(3, 15));
        path.lineTo(at(8, 15));
        path.lineTo(at(9.5, 17.5));
        path.lineTo(at(14.5, 17.5));
        path.lineTo(at(16, 15));
        path.lineTo(at(21, 15));
        path.moveTo(at(12, 2));
        path.lineTo(at(12, 13));
        path.moveTo(at(8, 9));
        path.lineTo(at(12, 13));
        path.lineTo(at(16, 9));
    } else {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is at least 1 wide: a 48-pixel box gets 3.6, a 16-pixel one 1.2, and the floor acts
    // below about 13.
    painter.setPen(QPen(color, std::max(1.0, 1.8 * unit), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With a brush set, drawPath would also fill the open outlines.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// An unknown name gives an icon of blank pixmaps, not a null icon.
QIcon icon(const QString& name, const QColor& color) {
    QIcon result;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, size, size), name, color);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}
}  // namespace mirovan::MainSymbols
