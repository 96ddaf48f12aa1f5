/*
 * Draws named symbols from lines and curves at whatever size is asked for. A name picks the branch
 * that collects outlines in one path and solid parts in another, and the shared end of the routine
 * strokes the first and fills the second. Icons and pixmaps go through the same routine, so a
 * symbol keeps its shape at each size. The painter is not touched until the name is known, and its
 * state is restored afterwards.
 */
#include "app/ui/SettingsSymbols.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include <QPainter>
#include <QPainterPath>

namespace mirovan::SettingsSymbols {
namespace {
/// A point `radius` away from `centre` at `angle` radians.
QPointF polar(QPointF centre, double radius, double angle) {
    return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

void gear(QPainterPath& path, QPointF centre, double unit) {
    constexpr int teeth = 8;
    const double outer = 10 * unit;
    const double inner = 7.5 * unit;
    // Eight teeth get 45 degrees each, so this is 11.25 degrees. The first tooth has inner corners
    // at -22.5 and 22.5 and outer corners at -11.25 and 11.25; the next one starts at 22.5, where
    // the first ended.
    const double half = std::numbers::pi / teeth / 2;  // half a tooth, in radians
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const double angle = 2 * std::numbers::pi * tooth / teeth;
        const QPointF points[] = {polar(centre, inner, angle - 2 * half),
                                  polar(centre, outer, angle - half),
                                  polar(centre, outer, angle + half),
                                  polar(centre, inner, angle + 2 * half)};
        // Only the first tooth moves the pen. A move at each tooth would start a new subpath, and
        // closeSubpath() would close just the last.
        if (tooth == 0) {
            path.moveTo(points[0]);
        } else {
            path.lineTo(points[0]);
        }
        for (const QPointF& point : std::span(points).subspan(1)) path.lineTo(point);
    }
    path.closeSubpath();
    path.addEllipse(centre, 3 * unit, 3 * unit);
}
}  // namespace

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color) {
    // Symbols are drawn on a 24-unit grid, scaled into the box.
    const double unit = std::min(box.width(), box.height()) / 24.0;
    const QPointF origin = box.center() - QPointF(12 * unit, 12 * unit);
    const auto at = [&](double x, double y) { return origin + QPointF(x * unit, y * unit); };
    QPainterPath path;
    QPainterPath filled;
    if (name == "gear") {
        gear(path, at(12, 12), unit);
    } else if (name == "slider.horizontal.3") {
        // Three rails, each with its knob at another place.
        const double knobs[] = {15, 8, 17};
        for (int rail = 0; rail < 3; ++rail) {
            const double y = 5 + 7 * rail;
            path.moveTo(at(3, y));
            path.lineTo(at(21, y));
            filled.addEllipse(at(knobs[rail], y), 2.4 * unit, 2.4 * unit);
        }
    } else if (name == "tablecells") {
        path.addRoundedRect(QRectF(at(3, 4), at(21, 20)), 2 * unit, 2 * unit);
        // The two lines split the height from 4 to 20 into three nearly equal rows.
        for (const double y : {9.3, 14.6}) {
            path.moveTo(at(3, y));
            path.lineTo(at(21, y));
        }
        path.moveTo(at(10, 4));
        path.lineTo(at(10, 20));
    } else if (name == "doc.text.magnifyingglass") {
        // A page with a folded corner and lines of text, a magnifying glass over its lower right.
        path.moveTo(at(12, 21));
        path.lineTo(at(4, 21));
        path.lineTo(at(4, 2));
        path.lineTo(at(13, 2));
        path.lineTo(at(18, 7));
        path.lineTo(at(18, 11));
        path.moveTo(at(13, 2));
        path.lineTo(at(13, 7));
        path.lineTo(at(18, 7));
        for (const double y : {10.0, 13.5}) {
            path.moveTo(at(7, y));
            path.lineTo(at(12, y));
        }
        path.moveTo(at(7, 17));
        path.lineTo(at(10, 17));
        path.addEllipse(at(16, 16), 3.5 * unit, 3.5 * unit);
        // The handle begins on the rim: at 45 degrees a circle of radius 3.5 around 16 reaches
        // about 18.5 both ways.
        path.moveTo(at(18.5, 18.5));
        path.lineTo(at(22, 22));
    } else if (name == "lock.shield") {
        // A shield with a padlock inside.
        path.moveTo(at(12, 2));
        path.lineTo(at(20, 5));
        // The two curves mirror each other about x = 12 and meet in the tip at the bottom.
        path.cubicTo(at(20, 13), at(17, 19), at(12, 22));
        path.cubicTo(at(7, 19), at(4, 13), at(4, 5));
        path.closeSubpath();
        path.moveTo(at(10, 11));
        path.lineTo(at(10, 9.5));
        // Qt counts angles anticlockwise from the right, so 180 with a sweep of -180 runs from the
        // left side over the top to (14, 9.5).
        path.arcTo(QRectF(at(10, 7.5), at(14, 11.5)), 180, -180);
        path.lineTo(at(14, 11));
        filled.addRoundedRect(QRectF(at(8.5, 11), at(15.5, 16.5)), unit, unit);
    } else {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line scales with the symbol but stays at least 1 wide: a box of 24 gives 1.8, and a box
    // of 12 gives 1 instead of 0.9.
    painter.setPen(QPen(color, std::max(1.0, 1.8 * unit), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The caller's painter may carry a brush, which would fill the outlines.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(filled);
    painter.restore();
}

QIcon icon(const QString& name, const QColor& color) {
    QIcon result;
    for (const int size : {16, 24, 32}) result.addPixmap(pixmap(name, size, color));
    return result;
}

QPixmap pixmap(const QString& name, int size, const QColor& color) {
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels, so it is cleared before the symbol goes on top.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size), name, color);
    return pixmap;
}
}  // namespace mirovan::SettingsSymbols
