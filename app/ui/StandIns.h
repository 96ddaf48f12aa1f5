#pragma once

#include <QUuid>
#include <QWidget>

#include "app/model/StatementFile.h"

class QLabel;

namespace mirovan {
/// The selected file's pane while it has no result to review: its name and its status word.
class DetailStandIn : public QWidget {
    Q_OBJECT
public:
    DetailStandIn(const StatementFile& file, QWidget* parent = nullptr);
    [[nodiscard]] QUuid fileID() const { return m_id; }
    /// The same file changed: shows its new state in place.
    void setFile(const StatementFile& file);

private:
    QUuid m_id;
    QLabel* m_name;
    QLabel* m_status;
};
}  // namespace mirovan
