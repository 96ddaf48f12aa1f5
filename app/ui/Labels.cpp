#include "app/ui/Labels.h"

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>
#include <QWidget>

namespace mirovan {
// The text is painted as it is, so the label says so too.
ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode) {
    setTextFormat(Qt::PlainText);
}

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : ElidedLabel(mode, parent) {
    setText(text);
}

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
    auto* label = textLabel(text, parent);
    label->setFont(scaledFont(label->font(), 0.85));
    makeSecondary(*label);
    return label;
}

QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

bool drawsRichText(const QLabel& label) {
    switch (label.textFormat()) {
        case Qt::PlainText: return false;
        case Qt::AutoText: return Qt::mightBeRichText(label.text());
        case Qt::RichText:
        case Qt::MarkdownText: return true;
    }
    return true;
}

void setPlainToolTip(QWidget& widget, const QString& text) {
    // Tooltips take text that looks like markup as markup; such text goes in escaped.
    widget.setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal)
                                                : text);
}
}  // namespace Labels
}  // namespace mirovan
