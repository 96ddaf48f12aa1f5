#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

class QPainter;

namespace mirovan {
/// Draws the interface's symbols by name, so they look alike on every desktop, icon theme or not.
/// Unknown names draw nothing.
/// `mark` draws the mark inside the filled symbols (the tick, the cross, the exclamation mark).
void paintSymbol(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color,
                 const QColor& mark = Qt::white);
/// The symbol as a square pixmap of `size` logical pixels, with `ratio` device pixels to each.
[[nodiscard]] QPixmap symbolPixmap(std::string_view name, int size, const QColor& color, qreal ratio = 1);
/// An icon holding the symbol at each of `sizes`.
[[nodiscard]] QIcon symbolIcon(std::string_view name, const QColor& color, std::initializer_list<int> sizes);

/// One symbol at the size of its font's line, in one colour.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(std::string_view name, QColor color, QWidget* parent = nullptr);

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] QColor mark() const { return m_mark; }
    void setColor(const QColor& color, const QColor& mark = Qt::white);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_name;
    QColor m_color;
    QColor m_mark = Qt::white;
};
}  // namespace mirovan
