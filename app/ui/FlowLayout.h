#pragma once

#include <QLayout>
#include <QList>

namespace mirovan {

/// Lays its items out left to right at their natural widths and starts a new line where the next
/// one would not fit; an item wider than the whole line gets the line's width. Items of one line
/// are centred vertically against each other; the last item of a line, when aligned right
/// (`setAlignment(widget, Qt::AlignRight)`), goes to the line's right end.
class FlowLayout final : public QLayout {
public:
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    [[nodiscard]] QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    /// As narrow as the widest item's minimum, so the lines can always be wrapped to fit.
    [[nodiscard]] QSize minimumSize() const override;
    /// Every item on one line.
    [[nodiscard]] QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    enum class Placing { measure, apply };
    /// The height the items take within `rect`; with `apply` they are also moved there.
    int arrange(const QRect& rect, Placing placing) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};
}  // namespace mirovan
