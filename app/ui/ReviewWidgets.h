#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <QLabel>
#include <QString>
#include <QWidget>

#include "app/model/ReviewBlocks.h"

class QVBoxLayout;

// Small pieces the review blocks share.
namespace mirovan::ReviewWidgets {
/// A label showing a symbol, hidden from accessibility.
[[nodiscard]] QLabel* symbolLabel(const Symbol& symbol, int size, QWidget* parent);
/// A bold label that assistive technology reads as a heading.
[[nodiscard]] QLabel* headingLabel(const QString& text, QWidget* parent);
/// A heading that wraps onto further lines, inside a word too when one word is wider than it.
[[nodiscard]] QLabel* wrappingHeadingLabel(const QString& text, QWidget* parent);
}  // namespace mirovan::ReviewWidgets

namespace mirovan {
/// A label that assistive technology reads as a heading; its own class, so the toolkit's label
/// interface does not answer for it.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};
}  // namespace mirovan
