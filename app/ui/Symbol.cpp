#include "app/ui/Symbol.h"

#include <QPainter>
#include <QPainterPath>

namespace mirovan {
namespace {
// Symbols are drawn in a 16 by 16 box and scaled to the given one.
void checkmarkCircleFill(QPainter& painter, const QColor& color, const QColor& mark) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(4.6, 8.3), QPointF(7, 10.6), QPointF(11.4, 5.6)}));
}

void exclamationmarkTriangleFill(QPainter& painter, const QColor& color, const QColor& mark) {
    painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.2), QPointF(1, 14.2)}));
    painter.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 5.8), QPointF(8, 9.4));
    painter.drawPoint(QPointF(8, 12));
}

void questionmarkCircle(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    painter.setPen(QPen(color, 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QPainterPath hook;
    hook.moveTo(5.9, 6.3);
    hook.cubicTo(5.9, 3.6, 10.3, 3.6, 10.3, 6.3);
    hook.cubicTo(10.3, 7.9, 8, 8, 8, 9.8);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(hook);
    painter.drawPoint(QPointF(8, 12));
}

void xmarkOctagon(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    painter.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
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
    painter.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
}

void chevron(QPainter& painter, const QColor& color, bool up) {
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const double tip = up ? 5 : 11;
    const double ends = up ? 11 : 5;
    painter.drawPolyline(QPolygonF({QPointF(3, ends), QPointF(8, tip), QPointF(13, ends)}));
}

void chevronUp(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    chevron(painter, color, true);
}

void chevronDown(QPainter& painter, const QColor& color, const QColor& /*mark*/) {
    chevron(painter, color, false);
}
}  // namespace

void paintSymbol(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color,
                 const QColor& mark) {
    using Draw = void (*)(QPainter&, const QColor&, const QColor&);
    static const std::pair<std::string_view, Draw> symbols[] = {
        {"checkmark.circle.fill", checkmarkCircleFill},
        {"exclamationmark.triangle.fill", exclamationmarkTriangleFill},
        {"questionmark.circle", questionmarkCircle},
        {"xmark.octagon", xmarkOctagon},
        {"slash.circle", slashCircle},
        {"xmark.circle.fill", xmarkCircleFill},
        {"exclamationmark.triangle", exclamationmarkTriangle},
        {"magnifyingglass", magnifyingglass},
        {"chevron.up", chevronUp},
        {"chevron.down", chevronDown},
    };
    for (const auto& [symbolName, draw] : symbols) {
        if (symbolName != name) continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(box.width(), box.height());
        painter.translate(box.center() - QPointF(side / 2, side / 2));
        painter.scale(side / 16, side / 16);
        draw(painter, color, mark);
        painter.restore();
        return;
    }
}

SymbolView::SymbolView(std::string_view name, QColor color, QWidget* parent)
    : QWidget(parent), m_name(name), m_color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolView::sizeHint() const {
    const int side = fontMetrics().height();
    return {side, side};
}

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
