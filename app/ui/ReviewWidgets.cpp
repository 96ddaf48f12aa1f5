/*
 * Builds the review pane's labels: bold headings with their own accessibility interface, and
 * symbols shown as pixmaps. Both heading functions share one template, which sets up the
 * accessibility factory before it creates its first label. The wrapping kind measures and paints
 * with the same line breaking, so the height given to layouts fits what is drawn.
 */
#include "app/ui/ReviewWidgets.h"

#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTextLayout>

#include "app/model/QtText.h"
#include "app/ui/ReviewSymbols.h"

namespace mirovan::ReviewWidgets {
namespace {
// Qt offers each object to the installed factories; the null result leaves other widgets to the
// next one.
QAccessibleInterface* headingAccessible(const QString&, QObject* object) {
    class Heading : public QAccessibleWidget {
    public:
        explicit Heading(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
        QString text(QAccessible::Text kind) const override {
            // The name is read from the label on each request, so it follows a later setText().
            // The cast holds because only a HeadingLabel gets this interface.
            if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
            return QAccessibleWidget::text(kind);
        }
    };
    if (auto* label = qobject_cast<HeadingLabel*>(object)) return new Heading(label);
    return nullptr;
}

/// A heading that wraps between words and, where one word is wider than the label, inside it, so
/// a long file name never makes the pane wider.
class WrappingHeading final : public HeadingLabel {
public:
    using HeadingLabel::HeadingLabel;

    [[nodiscard]] QSize sizeHint() const override {
        // The spare pixel keeps rounding from wrapping a text that has just its preferred width.
        return {fontMetrics().horizontalAdvance(text()) + 1, heightForWidth(QWIDGETSIZE_MAX)};
    }
    [[nodiscard]] QSize minimumSizeHint() const override {
        const int width = fontMetrics().horizontalAdvance(QStringLiteral("WWW"));
        return {width, heightForWidth(width)};
    }
    // QLabel asks for this only with word wrap on, which stays off here; without it layouts would
    // not ask for the wrapped height.
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override {
        QTextLayout layout(text(), font());
        return lay(layout, width);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QTextLayout layout(text(), font());
        lay(layout, width());
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    /// Breaks `layout` into lines of `width`; their height together.
    static int lay(QTextLayout& layout, int width) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return static_cast<int>(std::ceil(height));
    }
};

template <typename Label>
QLabel* makeHeading(const QString& content, QWidget* parent) {
    // A static initialiser runs once, so further headings do not install the factory again.
    static const bool installed = (QAccessible::installFactory(headingAccessible), true);
    (void)installed;
    auto* label = new Label(parent);
    // Set before the text, so that markup characters in a name show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
}  // namespace

QLabel* headingLabel(const QString& content, QWidget* parent) {
    return makeHeading<HeadingLabel>(content, parent);
}

QLabel* wrappingHeadingLabel(const QString& content, QWidget* parent) {
    return makeHeading<WrappingHeading>(content, parent);
}

QLabel* symbolLabel(const Symbol& symbol, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ReviewSymbols::pixmap(symbol, size));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    label->setProperty("symbol", text(symbol.name));
    return label;
}
}  // namespace mirovan::ReviewWidgets
