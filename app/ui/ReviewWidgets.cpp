#include "app/ui/ReviewWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QResizeEvent>

#include "app/model/QtText.h"
#include "app/ui/ReviewSymbols.h"

namespace mirovan::ReviewWidgets {
namespace {
QAccessibleInterface* headingAccessible(const QString&, QObject* object) {
    class Heading : public QAccessibleWidget {
    public:
        explicit Heading(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
        QString text(QAccessible::Text kind) const override {
            if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
            return QAccessibleWidget::text(kind);
        }
    };
    if (auto* label = qobject_cast<HeadingLabel*>(object)) return new Heading(label);
    return nullptr;
}
}  // namespace

QLabel* headingLabel(const QString& content, QWidget* parent) {
    static const bool installed = (QAccessible::installFactory(headingAccessible), true);
    (void)installed;
    auto* label = new HeadingLabel(content, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* symbolLabel(const Symbol& symbol, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ReviewSymbols::pixmap(symbol, size));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    label->setProperty("symbol", text(symbol.name));
    return label;
}

QLabel* secondaryLabel(const QString& content, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}
}  // namespace mirovan::ReviewWidgets

namespace mirovan {
MiddleElidedLabel::MiddleElidedLabel(QString fullText, QWidget* parent)
    : QLabel(parent), m_fullText(std::move(fullText)) {
    setText(m_fullText);
    setAccessibleName(m_fullText);
    setToolTip(m_fullText);
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4,
            QLabel::minimumSizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide() { setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width())); }
}  // namespace mirovan
