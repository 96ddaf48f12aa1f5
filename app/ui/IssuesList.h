#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "engine/records/Issue.h"

class QVBoxLayout;

namespace mirovan {
/// The issues of one statement; whether it is expanded belongs to the caller, which rebuilds it.
class IssuesList : public QWidget {
    Q_OBJECT
public:
    using ShowAction = std::function<void(const Issue&)>;
    using ExpandAction = std::function<void(bool)>;
    /// True when the statement has a line to show for the issue.
    using LineCheck = std::function<bool(const Issue&)>;

    /// An issue tied to a line gets a "Show" button, disabled when `hasLine` finds no line for it.
    IssuesList(std::vector<Issue> issues, bool expanded, ExpandAction setExpanded, ShowAction show,
               LineCheck hasLine, QWidget* parent = nullptr);
    /// Redraws with other issues or another expansion.
    void rebuild(std::vector<Issue> issues, bool expanded);

private:
    QVBoxLayout* m_rows;
    std::vector<Issue> m_issues;
    ExpandAction m_setExpanded;
    ShowAction m_show;
    LineCheck m_hasLine;
};
}  // namespace mirovan
