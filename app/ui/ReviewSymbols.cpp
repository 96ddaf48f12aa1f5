/*
 * Turns tints and fills into concrete colours and hands those to the symbol drawing. The palette
 * is read on each call, so a colour asked for after a theme change follows it, while a pixmap
 * drawn earlier keeps its old one.
 */
#include "app/ui/ReviewSymbols.h"

#include <QApplication>
#include <QPalette>

#include "app/ui/Labels.h"
#include "app/ui/Symbol.h"

namespace mirovan::ReviewSymbols {
QColor color(Tint tint) {
    const QPalette palette = QApplication::palette();
    switch (tint) {
        case Tint::primary: return palette.color(QPalette::WindowText);
        case Tint::secondary: return Labels::secondaryColor(palette);
        case Tint::accent: return palette.color(QPalette::Highlight);
        case Tint::green: return QColor(0x1e, 0x8e, 0x3e);
        case Tint::red: return QColor(0xd9, 0x30, 0x25);
        case Tint::orange: return QColor(0xe3, 0x74, 0x00);
        // Yellow leaves the switch for the last return, which also gives a value outside the
        // listed tints a colour.
        case Tint::yellow: break;
    }
    return QColor(0xf9, 0xcc, 0x14);
}

QColor color(const Fill& fill) {
    QColor shade = color(fill.tint);
    shade.setAlphaF(static_cast<float>(fill.opacity));
    return shade;
}

QPixmap pixmap(const Symbol& symbol, int size) { return symbolPixmap(symbol.name, size, color(symbol.tint)); }
}  // namespace mirovan::ReviewSymbols
