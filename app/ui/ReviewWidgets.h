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
/// A label in the secondary colour and a smaller font.
[[nodiscard]] QLabel* secondaryLabel(const QString& text, QWidget* parent);
}  // namespace mirovan::ReviewWidgets

namespace mirovan {
/// A label that assistive technology reads as a heading; its own class, so the toolkit's label
/// interface does not answer for it.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

/// One line of text that is shortened in the middle to fit, again on every resize.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(QString fullText, QWidget* parent = nullptr);
    [[nodiscard]] const QString& fullText() const { return m_fullText; }
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_fullText;
};
}  // namespace mirovan
