#pragma once

#include <QColor>
#include <QPixmap>

#include "app/model/ReviewBlocks.h"

// The review pane's colours, and its symbols in them.
namespace mirovan::ReviewSymbols {
/// The colour of a tint in the application's palette, at full opacity.
[[nodiscard]] QColor color(Tint tint);
/// The colour of a fill, with its opacity.
[[nodiscard]] QColor color(const Fill& fill);
/// The symbol as a square pixmap of `size` logical pixels.
[[nodiscard]] QPixmap pixmap(const Symbol& symbol, int size = 16);
}  // namespace mirovan::ReviewSymbols
