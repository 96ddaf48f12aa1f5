#include "app/ui/ReviewSymbols.h"

#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace mirovan::ReviewSymbols {
QColor color(Tint tint) {
    const QPalette palette = QApplication::palette();
    switch (tint) {
        case Tint::primary: return palette.color(QPalette::WindowText);
        case Tint::secondary: return palette.color(QPalette::PlaceholderText);
        case Tint::accent: return palette.color(QPalette::Highlight);
        case Tint::green: return QColor(0x1e, 0x8e, 0x3e);
        case Tint::red: return QColor(0xd9, 0x30, 0x25);
        case Tint::orange: return QColor(0xe3, 0x74, 0x00);
        case Tint::yellow: break;
    }
    return QColor(0xf9, 0xcc, 0x14);
}

QColor color(const Fill& fill) {
    QColor shade = color(fill.tint);
    shade.setAlphaF(static_cast<float>(fill.opacity));
    return shade;
}

namespace {
void cross(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.setPen(QPen(color, box.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
    const QRectF inner =
        box.adjusted(box.width() * 0.32, box.height() * 0.32, -box.width() * 0.32, -box.height() * 0.32);
    painter.drawLine(inner.topLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomLeft());
}

void glyph(QPainter& painter, const QRectF& box, const QString& text, const QColor& color) {
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(qMax(1, static_cast<int>(box.height() * 0.7)));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, text);
}
}  // namespace

void paint(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = box.adjusted(1, 1, -1, -1);
    const QColor inside = QColor(Qt::white);
    if (name.ends_with("circle.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(square);
    } else if (name == "info.circle") {
        painter.setPen(QPen(color, square.width() * 0.09));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(square);
    }
    if (name == "checkmark.circle.fill" || name == "checkmark") {
        const QColor stroke = name == "checkmark" ? color : inside;
        painter.setPen(QPen(stroke, square.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(square.left() + square.width() * 0.28, square.top() + square.height() * 0.52);
        tick.lineTo(square.left() + square.width() * 0.44, square.top() + square.height() * 0.68);
        tick.lineTo(square.left() + square.width() * 0.72, square.top() + square.height() * 0.34);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else if (name == "xmark.circle.fill") {
        cross(painter, square, inside);
    } else if (name == "questionmark.circle.fill") {
        glyph(painter, square, QStringLiteral("?"), inside);
    } else if (name == "pencil.circle.fill") {
        glyph(painter, square, QStringLiteral("\u270e"), inside);
    } else if (name == "info.circle") {
        glyph(painter, square, QStringLiteral("i"), color);
    } else if (name == "xmark.octagon.fill") {
        QPolygonF octagon;
        const QPointF centre = square.center();
        const double radius = square.width() / 2;
        for (int corner = 0; corner < 8; ++corner) {
            const double angle = (22.5 + 45.0 * corner) * 3.14159265358979 / 180;
            octagon << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(octagon);
        cross(painter, square, inside);
    } else if (name == "exclamationmark.triangle.fill") {
        QPolygonF triangle;
        triangle << QPointF(square.center().x(), square.top()) << square.bottomRight() << square.bottomLeft();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(triangle);
        glyph(painter, square.adjusted(0, square.height() * 0.2, 0, 0), QStringLiteral("!"), inside);
    } else if (name == "bookmark.fill") {
        QPolygonF mark;
        const QRectF narrow = square.adjusted(square.width() * 0.2, 0, -square.width() * 0.2, 0);
        mark << narrow.topLeft() << narrow.topRight() << narrow.bottomRight()
             << QPointF(narrow.center().x(), narrow.bottom() - narrow.height() * 0.25) << narrow.bottomLeft();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(mark);
    }
    painter.restore();
}

QPixmap pixmap(const Symbol& symbol, int size) {
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, size, size), symbol.name, color(symbol.tint));
    return image;
}
}  // namespace mirovan::ReviewSymbols
