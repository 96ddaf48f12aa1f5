#pragma once

#include <optional>

#include <QWidget>

#include "app/model/BadgeContent.h"
#include "app/model/FilePhase.h"
#include "engine/records/ConversionProgress.h"

class QLabel;
class QProgressBar;

namespace mirovan {
class SymbolView;

/// The colour of a badge tint; "secondary" is the palette's placeholder-text colour.
[[nodiscard]] QColor tintColor(BadgeContent::Tint tint, const QPalette& palette);

/// A waiting or running file: a bar or spinner over its reading text, or only "Waiting…"; while
/// several pages are read at once, the pages done at the end of the text's line where they fit.
class ProgressInfo : public QWidget {
    Q_OBJECT
public:
    ProgressInfo(FilePhase phase, const std::optional<ConversionProgress>& progress,
                 QWidget* parent = nullptr);
    /// Shows a new phase or report in place.
    void display(FilePhase phase, const std::optional<ConversionProgress>& progress);

    [[nodiscard]] QProgressBar* bar() const { return m_bar; }
    [[nodiscard]] QLabel* label() const { return m_label; }
    [[nodiscard]] QLabel* pagesDone() const { return m_pagesDone; }
    /// On a selected row the caption takes the selection's text colour, as the status badge does.
    void setSelected(bool selected);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The reading text always shows whole; the pages done only beside it.
    void showPagesDoneWhereTheyFit();

    QProgressBar* m_bar;
    QLabel* m_label;
    QLabel* m_pagesDone;
    bool m_hasPagesDone = false;
};

/// An ended file's status: a coloured symbol and title, or a mini spinner and "Reading…".
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit StatusBadge(FileStatus status, QWidget* parent = nullptr);

    [[nodiscard]] FileStatus status() const { return m_status; }
    /// None for the loading badge.
    [[nodiscard]] SymbolView* symbol() const { return m_symbol; }
    [[nodiscard]] QProgressBar* spinner() const { return m_spinner; }
    [[nodiscard]] QLabel* label() const { return m_label; }
    /// On a selected row the text and symbol take the selection's text colour, so they stay
    /// readable on the highlight; otherwise they keep the status's own colour.
    void setSelected(bool selected);

private:
    FileStatus m_status;
    QColor m_color;
    SymbolView* m_symbol = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_label;
};
}  // namespace mirovan
