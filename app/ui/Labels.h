#pragma once

#include <optional>

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

class QColor;
class QPaintEvent;
class QPalette;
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

// How the application's texts are coloured and sized.
namespace Labels {
/// Draws `widget`'s text in `color`: as a label, inside a list and on a button alike.
void setTextColor(QWidget& widget, const QColor& color);
/// The palette's text colour faded towards its window colour, as far as it still reads at 4.5 : 1 on
/// the window and on a list: secondary text that follows the palette in use, light or dark.
[[nodiscard]] QColor secondaryColor(const QPalette& palette);
/// WCAG's contrast ratio of two colours, from 1 to 21; a translucent `first` counts as drawn over `second`.
[[nodiscard]] double contrastRatio(const QColor& first, const QColor& second);
/// Gives the application's palette the secondary colour for placeholders where its theme left one
/// that does not read on its fields, as a dark scheme that keeps the light one's does.
void makePlaceholdersReadable();
/// Draws `widget`'s text in the palette's secondary colour.
void makeSecondary(QWidget& widget);
/// `base` at `factor` times its size, in `weight` when one is given.
[[nodiscard]] QFont scaledFont(const QFont& base, double factor,
                               std::optional<QFont::Weight> weight = std::nullopt);
/// A label in the secondary colour and a smaller font.
[[nodiscard]] QLabel* secondaryLabel(const QString& text, QWidget* parent);
/// A label that draws `text` as it is, never as markup: the application's labels show text from
/// files and statements, where "<b>4.50</b>" is what the file says.
[[nodiscard]] QLabel* textLabel(const QString& text, QWidget* parent);
/// True when `label` draws its present text as rich text, as QLabel itself decides it.
[[nodiscard]] bool drawsRichText(const QLabel& label);
/// Gives `widget` the tooltip `text`, drawn as it is even where it looks like markup.
void setPlainToolTip(QWidget& widget, const QString& text);
}  // namespace Labels
}  // namespace mirovan
