/*
 * Shows a statement's issues as rows under a heading, with a link to show more or fewer where
 * there is text for one. Each rebuild throws the old rows away and makes new ones from the issues
 * and the expansion it is given. Clicks go out through the callbacks stored at construction, and
 * the list changes only when rebuild is called again.
 */
#include "app/ui/IssuesList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/ReviewBlocks.h"
#include "app/ui/Labels.h"
#include "app/ui/ReviewWidgets.h"

namespace mirovan {

IssuesList::IssuesList(std::vector<Issue> issues, bool expanded, ExpandAction setExpanded, ShowAction show,
                       LineCheck hasLine, QWidget* parent)
    : QWidget(parent),
      m_rows(new QVBoxLayout(this)),
      m_setExpanded(std::move(setExpanded)),
      m_show(std::move(show)),
      m_hasLine(std::move(hasLine)) {
    setObjectName(QStringLiteral("detail.issues"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    // Comes last, because rebuild needs the layout and may already call m_hasLine.
    rebuild(std::move(issues), expanded);
}

void IssuesList::rebuild(std::vector<Issue> issues, bool expanded) {
    m_issues = std::move(issues);
    while (auto* item = m_rows->takeAt(0)) {
        // Deleted later, not at once: a click on the toggle or on a "Show" button may lead back
        // here through its callback, while that button is still handling the click. The layout
        // item has no such tie and goes right away.
        if (auto* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    m_rows->addWidget(ReviewWidgets::headingLabel(text(issuesHeader(m_issues.size())), this));
    if (m_issues.empty()) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(ReviewWidgets::symbolLabel({"checkmark", Tint::secondary}, 14, row));
        line->addWidget(Labels::secondaryLabel(text(AppTexts::nothingToFlag), row), 1);
        m_rows->addWidget(row);
        // With no issues there is nothing to expand, so the toggle is left out as well.
        return;
    }
    const auto shown = shownIssues(m_issues, expanded);
    for (std::size_t position = 0; position < shown.size(); ++position) {
        const Issue& issue = shown[position];
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(ReviewWidgets::symbolLabel(severitySymbol(issue.severity), 14, row), 0, Qt::AlignTop);
        auto* message = Labels::textLabel(text(issue.message), row);
        message->setWordWrap(true);
        line->addWidget(message, 1);
        line->addSpacing(8);
        if (issueHasLine(issue)) {
            auto* button = new QPushButton(text(AppTexts::show), row);
            button->setObjectName(QStringLiteral("detail.issue.show"));
            button->setAccessibleName(text(showLineLabel(issue)));
            // Pressing it would do nothing when no line of the statement answers to the issue.
            button->setEnabled(m_hasLine(issue));
            // The issue is captured by copy, because the click comes long after this loop and
            // m_issues may hold other issues by then.
            connect(button, &QPushButton::clicked, this, [this, issue] { m_show(issue); });
            line->addWidget(button, 0, Qt::AlignTop);
        }
        m_rows->addWidget(row);
    }
    // The full count decides, not the number of rows shown, and no text means no toggle.
    if (const auto toggle = issuesToggleText(m_issues.size(), expanded)) {
        auto* link = new QPushButton(text(*toggle), this);
        link->setFlat(true);
        // Asks for the opposite of the state this link was drawn with. The link itself stays as it
        // is until the caller rebuilds the list.
        connect(link, &QPushButton::clicked, this, [this, expanded] { m_setExpanded(!expanded); });
        m_rows->addWidget(link, 0, Qt::AlignLeft);
    }
}
}  // namespace mirovan
