#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QFont>
#include <QString>
#include <QStyledItemDelegate>

namespace mirovan {
/// Cell widths and spacing that the rows and the column headings share, so they line up.
namespace TxColumns {
inline constexpr int dateWidth = 92;
inline constexpr int pageWidth = 40;
inline constexpr int moneyWidth = 108;
inline constexpr int markWidth = 22;
inline constexpr int gap = 10;
inline constexpr int sideMargin = 10;

/// The widths of the cells that hold figures: the constants above, or more where the font or the
/// figures need it, since a figure is never cut.
struct Widths {
    int date = dateWidth;
    int page = pageWidth;
    int money = moneyWidth;
    friend bool operator==(const Widths&, const Widths&) = default;
};
/// Widths that hold a date, a four-digit page and `longestMoney` whole in the rows' font for `font`.
[[nodiscard]] Widths widthsFor(const QFont& font, const QString& longestMoney);
}  // namespace TxColumns

/// Draws the rows of a `TxListModel`: cells, mark, background, leading bar and the divider below.
/// The line being edited is a persistent editor made by `makeEditor`; the delegate never closes it
/// itself (focus changes, Tab and Return belong to the editing row).
class TxRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using EditorMaker = std::function<QWidget*(QWidget* parent, std::int64_t transactionID)>;

    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorMaker(EditorMaker maker) { m_makeEditor = std::move(maker); }
    void setWidths(const TxColumns::Widths& widths) { m_widths = widths; }
    [[nodiscard]] const TxColumns::Widths& widths() const { return m_widths; }
    /// The line shown as an editing row, and that row's height.
    void setEditing(std::optional<std::int64_t> transactionID, int editorHeight);
    /// The height of one plain row in `font`.
    [[nodiscard]] static int rowHeight(const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditorMaker m_makeEditor;
    TxColumns::Widths m_widths;
    std::optional<std::int64_t> m_editing;
    int m_editorHeight = 0;
    // Measured once per font: the list asks for every row's size at every layout.
    mutable QFont m_measuredFont;
    mutable int m_rowHeight = 0;
};
}  // namespace mirovan
