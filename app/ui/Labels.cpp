#include "app/ui/Labels.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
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

namespace {
/// WCAG 2's relative luminance of an sRGB colour.
double luminance(const QColor& color) {
    const auto channel = [](float value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto blend = [share](float a, float b) { return static_cast<float>(a * share + b * (1 - share)); };
    return QColor::fromRgbF(
        blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()), blend(from.blueF(), to.blueF()));
}
}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = luminance(mixed(first, second, first.alphaF()));
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor secondaryColor(const QPalette& palette) {
    // Not the placeholder colour: themes that leave it as the light scheme's make it unreadable on dark.
    constexpr double minimumContrast = 4.5;
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    const QColor list = palette.color(QPalette::Base);
    for (double share = 0.55; share < 1; share += 0.05) {
        const QColor candidate = mixed(text, window, share);
        if (contrastRatio(candidate, window) >= minimumContrast &&
            contrastRatio(candidate, list) >= minimumContrast)
            return candidate;
    }
    return text;
}

void makePlaceholdersReadable() {
    // Placeholders show what an empty field stands for, so they must read; 3 : 1 is enough for a hint.
    constexpr double minimumContrast = 3;
    QPalette palette = QApplication::palette();
    if (contrastRatio(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Base)) >=
        minimumContrast)
        return;
    palette.setColor(QPalette::PlaceholderText, secondaryColor(palette));
    QApplication::setPalette(palette);
}

void makeSecondary(QWidget& widget) { setTextColor(widget, secondaryColor(widget.palette())); }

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
