#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

class QPaintEvent;
class QWidget;

namespace mirovan {
/// One line of text cut with "…" where it does not fit, again at every paint; `text()` stays whole
/// for screen readers, tooltips and the dump.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    /// The text as it is painted at the label's present width.
    [[nodiscard]] QString shownText() const;
    /// As narrow as nothing: the layout decides how much of the text shows.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
};

// The one secondary style of the application's texts.
namespace Labels {
/// Draws `widget`'s text in the palette's secondary colour, in a list as elsewhere.
void makeSecondary(QWidget& widget);
/// A label in the secondary colour and a smaller font.
[[nodiscard]] QLabel* secondaryLabel(const QString& text, QWidget* parent);
}  // namespace Labels
}  // namespace mirovan
