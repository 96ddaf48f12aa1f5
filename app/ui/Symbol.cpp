/*
 * Paints small interface symbols with QPainter, so no image files or icon theme are involved.
 * paintSymbol looks a name up in one table and calls the drawing found there between a save and a
 * restore of the painter. Each table entry is a drawing wrapped in one of three adapters,
 * onSmallGrid, onLineGrid or inBox, which fits the shape to the caller's box and gives the
 * differing shape functions one common signature. symbolPixmap, symbolIcon and SymbolView are
 * built on paintSymbol, so a symbol added to the table becomes available to them as well.
 */
#include "app/ui/Symbol.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include <QPainter>
#include <QPainterPath>

namespace mirovan {
namespace {
// Three kinds of drawing share the one name table: shapes on a 16-unit grid that the painter scales,
// line symbols on a 24-unit grid placed in device pixels so a stroke never thins below a pixel, and
// shapes measured from the box itself.
using Draw = void (*)(QPainter& painter, const QRectF& box, const QColor& color, const QColor& mark);

// On the 16-unit grid.
void checkmarkCircleFill(QPainter& painter, const QColor& color, const QColor& mark) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    // The tick goes on after the disc, in the mark colour; the other order would hide it under the
    // fill.
    painter.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(4.6, 8.3), QPointF(7, 10.6), QPointF(11.4, 5.6)}));
}

void exclamationmarkTriangleFill(QPainter& painter, const QColor& color, const QColor& mark) {
    // Stroking the fill's edge in the same colour rounds the three corners through the round join
    // and grows the triangle by 0.6 of a grid unit, half the pen.
    painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.2), QPointF(1, 14.2)}));
    painter.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 5.8), QPointF(8, 9.4));
    // With a round cap a single point becomes a dot as wide as the pen, here 1.8 units; a square
    // cap would make it a small square.
    painter.drawPoint(QPointF(8, 12));
}

void questionmarkCircle(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    painter.setPen(QPen(color, 1.3));
    // The brush must stay off for the hook as well as the ring: drawPath would fill an open curve
    // as if its ends were joined.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QPainterPath hook;
    hook.moveTo(5.9, 6.3);
    // The first curve runs from the left end over the top to (10.3, 6.3), and the second bends
    // back to the middle at (8, 9.8), right above the dot at (8, 12).
    hook.cubicTo(5.9, 3.6, 10.3, 3.6, 10.3, 6.3);
    hook.cubicTo(10.3, 7.9, 8, 8, 8, 9.8);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(hook);
    painter.drawPoint(QPointF(8, 12));
}

void xmarkOctagon(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    painter.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The corners run clockwise from the upper left. The straight sides are 5.2 units long and the
    // slanted ones about 5.5, near enough to look regular while keeping simple coordinates.
    painter.drawPolygon(QPolygonF({QPointF(5.4, 1.5),
                                   QPointF(10.6, 1.5),
                                   QPointF(14.5, 5.4),
                                   QPointF(14.5, 10.6),
                                   QPointF(10.6, 14.5),
                                   QPointF(5.4, 14.5),
                                   QPointF(1.5, 10.6),
                                   QPointF(1.5, 5.4)}));
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5.6, 5.6), QPointF(10.4, 10.4));
    painter.drawLine(QPointF(10.4, 5.6), QPointF(5.6, 10.4));
}

void slashCircle(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    painter.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // Each end is 4.6 units from the centre in x and in y, about 6.5 in a straight line, which is
    // the ring's radius: the slash ends on the ring without sticking out.
    painter.drawLine(QPointF(12.6, 3.4), QPointF(3.4, 12.6));
}

void xmarkCircleFill(QPainter& painter, const QColor& color, const QColor& mark) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

// The outlined counterpart of exclamationmarkTriangleFill: the exclamation mark takes the symbol's
// own colour, as there is no fill to stand out against.
void exclamationmarkTriangle(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    painter.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(QPolygonF({QPointF(8, 1.8), QPointF(14.8, 14), QPointF(1.2, 14)}));
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 6), QPointF(8, 9.6));
    painter.drawPoint(QPointF(8, 12));
}

void magnifyingglass(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(2, 2, 9, 9));
    // The lens has its centre at (6.5, 6.5) and a radius of 4.5, so its rim crosses the diagonal
    // near 9.7; starting the handle at 9.8 joins it to the rim without entering the lens.
    painter.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
}

enum class Pointing { up, down, left, right };

// Draws the four directions from two numbers, the tip's coordinate and that of the two ends,
// mirrored about the grid's middle at 8. Since y grows downwards, up has its tip at 5 and its ends
// at 11, giving (3, 11), (8, 5), (13, 11); right has its tip at 11 and its ends at 5, giving (5,
// 3), (11, 8), (5, 13).
void chevron(QPainter& painter, const QColor& color, Pointing pointing) {
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const double tip = pointing == Pointing::up || pointing == Pointing::left ? 5 : 11;
    const double ends = 16 - tip;
    if (pointing == Pointing::up || pointing == Pointing::down) {
        painter.drawPolyline(QPolygonF({QPointF(3, ends), QPointF(8, tip), QPointF(13, ends)}));
    } else {
        painter.drawPolyline(QPolygonF({QPointF(ends, 3), QPointF(tip, 8), QPointF(ends, 13)}));
    }
}

void chevronUp(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    chevron(painter, color, Pointing::up);
}

void chevronDown(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    chevron(painter, color, Pointing::down);
}

void chevronLeft(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    chevron(painter, color, Pointing::left);
}

void chevronRight(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    chevron(painter, color, Pointing::right);
}

/// A 16-unit shape scaled into the largest square centred in the box.
template <void (*shape)(QPainter&, const QColor&, const QColor&)>
void onSmallGrid(QPainter& painter, const QRectF& box, const QColor& color, const QColor& mark) {
    // In a box 32 wide and 20 high the side is 20, the origin moves to (6, 0) and the scale is
    // 1.25, so grid point (8, 8) lands on the box's centre (16, 10). Pen widths scale along with
    // the shape.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    // The scale has to follow the translation: the other way round, the offset would itself be
    // scaled. Both stay set on the painter until paintSymbol restores it.
    painter.scale(side / 16, side / 16);
    shape(painter, color, mark);
}

// Line symbols, on the 24-unit grid.
struct LineGrid {
    // The length of one grid step in the painter's units. Points go through at(), but lengths such
    // as radii and arrow heads have to be multiplied by it by hand.
    double unit;
    QPointF origin;
    [[nodiscard]] QPointF at(double x, double y) const { return origin + QPointF(x * unit, y * unit); }
};

/// An arrow pointing up from `bottom` to `top`, with its head.
void upArrow(QPainterPath& path, QPointF top, double length, double head) {
    path.moveTo(top.x(), top.y() + length);
    path.lineTo(top);
    path.moveTo(top.x() - head, top.y() + head);
    path.lineTo(top);
    path.lineTo(top.x() + head, top.y() + head);
}

/// An open box: the sides and bottom of a square, leaving a gap at the top for the arrow.
void openBox(QPainterPath& path, const QRectF& box) {
    // Each upper stub covers 30 percent of the width, so 40 percent stays open: a box from x 5 to
    // 19 is open between 9.2 and 14.8, around an arrow at 12.
    const double gap = box.width() * 0.3;
    path.moveTo(box.left() + gap, box.top());
    path.lineTo(box.left(), box.top());
    path.lineTo(box.bottomLeft());
    path.lineTo(box.bottomRight());
    path.lineTo(box.right(), box.top());
    path.lineTo(box.right() - gap, box.top());
}

/// A point `radius` away from `centre` at `angle` radians.
QPointF polar(QPointF centre, double radius, double angle) {
    return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

/// One stroke through the grid points, in order.
void polyline(QPainterPath& path, const LineGrid& grid, std::initializer_list<QPointF> points) {
    path.moveTo(grid.at(points.begin()->x(), points.begin()->y()));
    for (const QPointF& point : std::span(points.begin() + 1, points.end()))
        path.lineTo(grid.at(point.x(), point.y()));
}

void plus(const LineGrid& grid, QPainterPath& path, QPainterPath& /*filled*/) {
    polyline(path, grid, {{12, 4}, {12, 20}});
    polyline(path, grid, {{4, 12}, {20, 12}});
}

void squareAndArrowUp(const LineGrid& grid, QPainterPath& path, QPainterPath& /*filled*/) {
    openBox(path, QRectF(grid.at(5, 9), grid.at(19, 21)));
    // The shaft reaches from y 2 down to y 14, through the opening and 5 units into the box, whose
    // upper edge is at 9.
    upArrow(path, grid.at(12, 2), 12 * grid.unit, 4 * grid.unit);
}

void squareAndArrowUpOnSquare(const LineGrid& grid, QPainterPath& path, QPainterPath& /*filled*/) {
    // The part of the rear square that shows. Its ends at (7, 6) and (17, 19) stop short of the
    // front box, which spans 8 to 21 across and 8 to 18 down, so the two outlines do not touch.
    polyline(path, grid, {{7, 6}, {3, 6}, {3, 22}, {17, 22}, {17, 19}});
    openBox(path, QRectF(grid.at(8, 8), grid.at(21, 18)));
    upArrow(path, grid.at(14.5, 2), 10 * grid.unit, 3.5 * grid.unit);
}

void trayAndArrowDown(const LineGrid& grid, QPainterPath& path, QPainterPath& /*filled*/) {
    polyline(path, grid, {{3, 13}, {3, 21}, {21, 21}, {21, 13}});
    polyline(path, grid, {{3, 15}, {8, 15}, {9.5, 17.5}, {14.5, 17.5}, {16, 15}, {21, 15}});
    polyline(path, grid, {{12, 2}, {12, 13}});
    polyline(path, grid, {{8, 9}, {12, 13}, {16, 9}});
}

// Walks once round the rim, giving four points to a tooth: base, two outer corners, base. With 8
// teeth, `half` is 11.25 degrees, so tooth 0 has its base at -22.5 and +22.5 and its outer corners
// at -11.25 and +11.25. Tooth 1 is centred on 45 and begins at 22.5, just where tooth 0 ended, so
// the outline has no gaps.
void gear(const LineGrid& grid, QPainterPath& path, QPainterPath& /*filled*/) {
    constexpr int teeth = 8;
    const QPointF centre = grid.at(12, 12);
    const double outer = 10 * grid.unit;
    const double inner = 7.5 * grid.unit;
    const double half = std::numbers::pi / teeth / 2;  // half a tooth, in radians
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const double angle = 2 * std::numbers::pi * tooth / teeth;
        const QPointF points[] = {polar(centre, inner, angle - 2 * half),
                                  polar(centre, outer, angle - half),
                                  polar(centre, outer, angle + half),
                                  polar(centre, inner, angle + 2 * half)};
        // One moveTo for the whole wheel: another at a later tooth would split the outline, and
        // closeSubpath would then close just the last piece.
        if (tooth == 0) {
            path.moveTo(points[0]);
        } else {
            path.lineTo(points[0]);
        }
        for (const QPointF& point : std::span(points).subspan(1)) path.lineTo(point);
    }
    path.closeSubpath();
    path.addEllipse(centre, 3 * grid.unit, 3 * grid.unit);
}

void sliderHorizontal3(const LineGrid& grid, QPainterPath& path, QPainterPath& filled) {
    // Three rails, each with its knob at another place.
    const double knobs[] = {15, 8, 17};
    for (int rail = 0; rail < 3; ++rail) {
        const double y = 5 + 7 * rail;
        polyline(path, grid, {{3, y}, {21, y}});
        // The knobs go into `filled`, which onLineGrid paints solid after the strokes, so they
        // cover their rails. The rails lie at y 5, 12 and 19.
        filled.addEllipse(grid.at(knobs[rail], y), 2.4 * grid.unit, 2.4 * grid.unit);
    }
}

void tablecells(const LineGrid& grid, QPainterPath& path, QPainterPath& /*filled*/) {
    path.addRoundedRect(QRectF(grid.at(3, 4), grid.at(21, 20)), 2 * grid.unit, 2 * grid.unit);
    // Splits the height from 4 to 20 into three nearly equal rows of 5.3, 5.3 and 5.4 units.
    for (const double y : {9.3, 14.6}) {
        polyline(path, grid, {{3, y}, {21, y}});
    }
    polyline(path, grid, {{10, 4}, {10, 20}});
}

void docTextMagnifyingglass(const LineGrid& grid, QPainterPath& path, QPainterPath& /*filled*/) {
    // A page with a folded corner and lines of text, a magnifying glass over its lower right.
    polyline(path, grid, {{12, 21}, {4, 21}, {4, 2}, {13, 2}, {18, 7}, {18, 11}});
    polyline(path, grid, {{13, 2}, {13, 7}, {18, 7}});
    for (const double y : {10.0, 13.5}) {
        polyline(path, grid, {{7, y}, {12, y}});
    }
    polyline(path, grid, {{7, 17}, {10, 17}});
    path.addEllipse(grid.at(16, 16), 3.5 * grid.unit, 3.5 * grid.unit);
    polyline(path, grid, {{18.5, 18.5}, {22, 22}});
}

void lockShield(const LineGrid& grid, QPainterPath& path, QPainterPath& filled) {
    // A shield with a padlock inside.
    polyline(path, grid, {{12, 2}, {20, 5}});
    path.cubicTo(grid.at(20, 13), grid.at(17, 19), grid.at(12, 22));
    path.cubicTo(grid.at(7, 19), grid.at(4, 13), grid.at(4, 5));
    path.closeSubpath();
    polyline(path, grid, {{10, 11}, {10, 9.5}});
    // Angle 180 is the left end of the arc's rectangle, (10, 9.5), where the stroke before it
    // stopped, so no connecting line appears. A sweep of -180 is clockwise in Qt, over the top to
    // (14, 9.5).
    path.arcTo(QRectF(grid.at(10, 7.5), grid.at(14, 11.5)), 180, -180);
    path.lineTo(grid.at(14, 11));
    filled.addRoundedRect(QRectF(grid.at(8.5, 11), grid.at(15.5, 16.5)), grid.unit, grid.unit);
}

/// Strokes the outline and fills the solid parts of a 24-unit line symbol centred in the box.
template <void (*outline)(const LineGrid&, QPainterPath&, QPainterPath&)>
void onLineGrid(QPainter& painter, const QRectF& box, const QColor& color, const QColor& /*mark*/) {
    // Unlike onSmallGrid, this leaves the painter's scale alone and multiplies the coordinates
    // instead, so the pen width can be chosen apart from the shape's size.
    const double unit = std::min(box.width(), box.height()) / 24.0;
    const LineGrid grid{unit, box.center() - QPointF(12 * unit, 12 * unit)};
    QPainterPath path;
    QPainterPath filled;
    outline(grid, path, filled);
    // A 48-unit box gives a unit of 2 and a pen of 3.6. A 12-unit box gives 0.5 and would get 0.9,
    // so the lower limit of 1 takes over, as it does for sides below about 13.3.
    painter.setPen(QPen(color, std::max(1.0, 1.8 * unit), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(filled);
}

// Shapes measured from the box less a pixel's margin.
void disc(QPainter& painter, const QRectF& square, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(square);
}

void cross(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.setPen(QPen(color, box.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
    // Insets of 32 percent leave the middle 36 percent: in a square 20 wide the strokes cross an
    // area of 7.2 with a pen of 2.4.
    const QRectF inner =
        box.adjusted(box.width() * 0.32, box.height() * 0.32, -box.width() * 0.32, -box.height() * 0.32);
    painter.drawLine(inner.topLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomLeft());
}

void glyph(QPainter& painter, const QRectF& box, const QString& text, const QColor& color) {
    QFont font = painter.font();
    font.setBold(true);
    // The size is cut down to whole pixels, so a height of 18 gives 12. It is held at 1 or more
    // because Qt does not accept a pixel size of zero, which a tiny box would otherwise produce.
    font.setPixelSize(qMax(1, static_cast<int>(box.height() * 0.7)));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, text);
}

void checkmark(QPainter& painter, const QRectF& square, const QColor& color, const QColor& /*mark*/) {
    painter.setPen(QPen(color, square.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    // The corners are fractions of the square, so the tick keeps its proportions at any size, and
    // the pen, 12 percent of the width, grows with it.
    tick.moveTo(square.left() + square.width() * 0.28, square.top() + square.height() * 0.52);
    tick.lineTo(square.left() + square.width() * 0.44, square.top() + square.height() * 0.68);
    tick.lineTo(square.left() + square.width() * 0.72, square.top() + square.height() * 0.34);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void questionmarkCircleFill(QPainter& painter, const QRectF& square, const QColor& color,
                            const QColor& mark) {
    disc(painter, square, color);
    glyph(painter, square, QStringLiteral("?"), mark);
}

void pencilCircleFill(QPainter& painter, const QRectF& square, const QColor& color, const QColor& mark) {
    disc(painter, square, color);
    // The mark is a text character, so its look depends on the fonts at hand, unlike the marks
    // drawn as lines.
    glyph(painter, square, QStringLiteral("\u270e"), mark);
}

void infoCircle(QPainter& painter, const QRectF& square, const QColor& color, const QColor& /*mark*/) {
    // Half of this pen falls outside `square`: at a width of 20 the pen is 1.8, so 0.9 spills
    // over, which fits in the one-pixel margin taken off by inBox.
    painter.setPen(QPen(color, square.width() * 0.09));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square);
    glyph(painter, square, QStringLiteral("i"), color);
}

void xmarkOctagonFill(QPainter& painter, const QRectF& square, const QColor& color, const QColor& mark) {
    QPolygonF octagon;
    const QPointF centre = square.center();
    const double radius = square.width() / 2;
    for (int corner = 0; corner < 8; ++corner) {
        // Starting at 22.5 degrees instead of 0 puts flat sides at the top, bottom, left and
        // right; from 0 the octagon would stand on a corner.
        const double angle = (22.5 + 45.0 * corner) * 3.14159265358979 / 180;
        octagon << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(octagon);
    cross(painter, square, mark);
}

void bookmarkFill(QPainter& painter, const QRectF& square, const QColor& color, const QColor& /*mark*/) {
    QPolygonF mark;
    const QRectF narrow = square.adjusted(square.width() * 0.2, 0, -square.width() * 0.2, 0);
    // In a square of 20 the ribbon spans x 4 to 16, and its notch rises to (10, 15), a quarter of
    // the height above the lower edge.
    mark << narrow.topLeft() << narrow.topRight() << narrow.bottomRight()
         << QPointF(narrow.center().x(), narrow.bottom() - narrow.height() * 0.25) << narrow.bottomLeft();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(mark);
}

/// A shape drawn in the box less a pixel on each side.
template <void (*shape)(QPainter&, const QRectF&, const QColor&, const QColor&)>
void inBox(QPainter& painter, const QRectF& box, const QColor& color, const QColor& mark) {
    shape(painter, box.adjusted(1, 1, -1, -1), color, mark);
}
}  // namespace

void paintSymbol(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color,
                 const QColor& mark) {
    // Built once, at the first call. Names are compared whole and with their case, and the first
    // match wins, so a new entry needs a name not yet in the table.
    static const std::pair<std::string_view, Draw> symbols[] = {
        {"checkmark.circle.fill", onSmallGrid<checkmarkCircleFill>},
        {"exclamationmark.triangle.fill", onSmallGrid<exclamationmarkTriangleFill>},
        {"questionmark.circle", onSmallGrid<questionmarkCircle>},
        {"xmark.octagon", onSmallGrid<xmarkOctagon>},
        {"slash.circle", onSmallGrid<slashCircle>},
        {"xmark.circle.fill", onSmallGrid<xmarkCircleFill>},
        {"exclamationmark.triangle", onSmallGrid<exclamationmarkTriangle>},
        {"magnifyingglass", onSmallGrid<magnifyingglass>},
        {"chevron.up", onSmallGrid<chevronUp>},
        {"chevron.down", onSmallGrid<chevronDown>},
        {"chevron.left", onSmallGrid<chevronLeft>},
        {"chevron.right", onSmallGrid<chevronRight>},
        {"plus", onLineGrid<plus>},
        {"square.and.arrow.up", onLineGrid<squareAndArrowUp>},
        {"square.and.arrow.up.on.square", onLineGrid<squareAndArrowUpOnSquare>},
        {"tray.and.arrow.down", onLineGrid<trayAndArrowDown>},
        {"gear", onLineGrid<gear>},
        {"slider.horizontal.3", onLineGrid<sliderHorizontal3>},
        {"tablecells", onLineGrid<tablecells>},
        {"doc.text.magnifyingglass", onLineGrid<docTextMagnifyingglass>},
        {"lock.shield", onLineGrid<lockShield>},
        {"checkmark", inBox<checkmark>},
        {"questionmark.circle.fill", inBox<questionmarkCircleFill>},
        {"pencil.circle.fill", inBox<pencilCircleFill>},
        {"info.circle", inBox<infoCircle>},
        {"xmark.octagon.fill", inBox<xmarkOctagonFill>},
        {"bookmark.fill", inBox<bookmarkFill>},
    };
    for (const auto& [symbolName, draw] : symbols) {
        if (symbolName != name) continue;
        // The drawings change the pen, brush, font and transform and do not put them back. This
        // save and its restore keep those changes from the caller, so a drawing must not return
        // with a save of its own still open.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, box, color, mark);
        painter.restore();
        return;
    }
}

QPixmap symbolPixmap(std::string_view name, int size, const QColor& color, qreal ratio) {
    // The pixmap is made in device pixels, but drawing stays in logical ones once the ratio is
    // set: size 14 at ratio 2 gives 28 by 28 pixels, painted through a box of 14 by 14.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap holds undefined pixels, so it has to be cleared before a symbol that leaves
    // parts uncovered is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, QRectF(0, 0, size, size), name, color);
    // Painting must have ended before the pixmap is handed on; Qt does not allow a paint device to
    // be copied or destroyed while a painter is active on it.
    painter.end();
    return pixmap;
}

// The pixmaps have a ratio of 1 and the default white mark. An empty `sizes` yields an icon
// without pixmaps.
QIcon symbolIcon(std::string_view name, const QColor& color, std::initializer_list<int> sizes) {
    QIcon icon;
    for (const int size : sizes) icon.addPixmap(symbolPixmap(name, size, color));
    return icon;
}

SymbolView::SymbolView(std::string_view name, QColor color, QWidget* parent)
    : QWidget(parent), m_name(name), m_color(color) {
    // Fixed both ways, so layouts keep the widget at its sizeHint, a square as high as one line of
    // its font.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolView::sizeHint() const {
    const int side = fontMetrics().height();
    return {side, side};
}

// Leaving out `mark` sets it back to white; it does not keep the earlier one. Unchanged colours
// return early and cause no repaint.
void SymbolView::setColor(const QColor& color, const QColor& mark) {
    if (color == m_color && mark == m_mark) return;
    m_color = color;
    m_mark = mark;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSymbol(painter, QRectF(rect()), m_name, m_color, m_mark);
}
}  // namespace mirovan
