#pragma once

#include <string_view>

#include <QColor>
#include <QPixmap>

#include "app/model/ReviewBlocks.h"

class QPainter;
class QRectF;

// The review pane's colours and symbols, drawn here because the toolkit has no system symbol set.
namespace mirovan::ReviewSymbols {
/// The colour of a tint in the application's palette, at full opacity.
[[nodiscard]] QColor color(Tint tint);
/// The colour of a fill, with its opacity.
[[nodiscard]] QColor color(const Fill& fill);
/// Draws the named symbol into `box`; an unknown name draws nothing.
void paint(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color);
/// The symbol as a square pixmap of `size` logical pixels.
[[nodiscard]] QPixmap pixmap(const Symbol& symbol, int size = 16);
}  // namespace mirovan::ReviewSymbols
