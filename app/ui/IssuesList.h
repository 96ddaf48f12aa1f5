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

    IssuesList(std::vector<Issue> issues, bool expanded, ExpandAction setExpanded, ShowAction show,
               QWidget* parent = nullptr);
    /// Redraws with other issues or another expansion.
    void rebuild(std::vector<Issue> issues, bool expanded);

private:
    QVBoxLayout* m_rows;
    std::vector<Issue> m_issues;
    ExpandAction m_setExpanded;
    ShowAction m_show;
};
}  // namespace mirovan
