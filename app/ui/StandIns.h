#pragma once

#include <QUuid>
#include <QWidget>

#include "app/model/StatementFile.h"

class QLabel;
class QListWidget;

namespace mirovan {
class AppModel;

/// The file list until the real sidebar lands: the file names, the selection and "Remove All".
class SidebarStandIn : public QWidget {
    Q_OBJECT
public:
    explicit SidebarStandIn(AppModel& model, QWidget* parent = nullptr);
    /// The list that holds the keyboard focus for file commands.
    [[nodiscard]] QListWidget* list() const { return m_list; }

private:
    void refresh();

    AppModel& m_model;
    QListWidget* m_list;
};

/// The selected file's pane until the review pane lands: its name and its status word.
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
