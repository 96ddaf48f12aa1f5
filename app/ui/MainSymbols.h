#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace mirovan {
/// Draws the main window's symbols ("plus", "square.and.arrow.up", "square.and.arrow.up.on.square",
/// "tray.and.arrow.down") with lines, so they look alike at every size and in every theme.
namespace MainSymbols {
/// Paints the named symbol into `box` in `color`; an unknown name paints nothing.
void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);
/// An icon of the symbol at toolbar sizes, in `color`.
[[nodiscard]] QIcon icon(const QString& name, const QColor& color);
}  // namespace MainSymbols
}  // namespace mirovan
