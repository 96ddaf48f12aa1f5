#pragma once

#include <optional>

#include <QWidget>

#include "app/model/StatementFile.h"
#include "engine/records/ConversionProgress.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace mirovan {
class ProgressInfo;
class StatusBadge;

/// One file of the sidebar: its name cut in the middle, its progress or status badge, and a cancel
/// button while it is read.
class FileRow : public QWidget {
    Q_OBJECT
public:
    FileRow(const StatementFile& file, const std::optional<ConversionProgress>& progress,
            QWidget* parent = nullptr);

    /// Shows a changed copy of the file, in place.
    /// The one height of every row, in a font of these metrics.
    [[nodiscard]] static int rowHeight(const QFontMetrics& metrics);
    void setFile(const StatementFile& file, const std::optional<ConversionProgress>& progress);
    /// Shows a new progress report, in place.
    void setProgress(const std::optional<ConversionProgress>& progress);
    /// Draws the name and the status badge or progress caption for a selected or an unselected row.
    void setSelected(bool selected);

    [[nodiscard]] const StatementFile& file() const { return m_file; }
    [[nodiscard]] QLabel* nameLabel() const { return m_name; }
    [[nodiscard]] QToolButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] StatusBadge* badge() const { return m_badge; }

signals:
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elideName();

    StatementFile m_file;
    QString m_fullName;
    QLabel* m_name;
    QVBoxLayout* m_lines;
    ProgressInfo* m_progress = nullptr;
    StatusBadge* m_badge = nullptr;
    QToolButton* m_cancel;
    bool m_selected = false;
};
}  // namespace mirovan
