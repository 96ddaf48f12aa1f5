#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace mirovan {
/// Draws the symbols of the settings window's tabs ("gear", "slider.horizontal.3", "tablecells") and of
/// the first-run sheet's cards ("doc.text.magnifyingglass", "lock.shield") with lines, so they look
/// alike in every theme.
namespace SettingsSymbols {
/// Paints the named symbol into `box` in `color`; an unknown name paints nothing.
void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);
/// An icon of the symbol at tab sizes, in `color`.
[[nodiscard]] QIcon icon(const QString& name, const QColor& color);
/// The symbol as a square pixmap of `size` logical pixels.
[[nodiscard]] QPixmap pixmap(const QString& name, int size, const QColor& color);
}  // namespace SettingsSymbols
}  // namespace mirovan
