#include "app/ui/Labels.h"

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace mirovan {
ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode) {}

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent), m_mode(mode) {}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), shownText());
}

namespace Labels {
void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    // Inside a list the foreground role is the text colour, on a button the button's, elsewhere the
    // window's.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

void makeSecondary(QWidget& widget) {
    setTextColor(widget, widget.palette().color(QPalette::PlaceholderText));
}

QFont scaledFont(const QFont& base, double factor, std::optional<QFont::Weight> weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    if (weight) font.setWeight(*weight);
    return font;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(scaledFont(label->font(), 0.85));
    makeSecondary(*label);
    return label;
}
}  // namespace Labels
}  // namespace mirovan
