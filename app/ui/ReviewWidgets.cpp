#include "app/ui/ReviewWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>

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
    auto* label = new HeadingLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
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
}  // namespace mirovan::ReviewWidgets
