#include "app/ui/SidebarView.h"

#include <QDBusConnection>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/SidebarRows.h"
#include "app/ui/FileRow.h"
#include "app/ui/Labels.h"
#include "app/ui/Reveal.h"

namespace mirovan {
namespace {
std::optional<ConversionProgress> progressOf(const AppModel& model, const QUuid& id) {
    const auto found = model.progress().find(id);
    if (found == model.progress().end()) return std::nullopt;
    return found->second;
}

QPushButton* linkButton(std::string_view title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text(title), parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
}  // namespace

SidebarView::SidebarView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_list(new QListWidget(this)),
      m_empty(new QLabel(text(AppTexts::noFilesYet), m_list)),
      m_footer(new QWidget(this)),
      m_count(new QLabel(m_footer)),
      m_cancelAll(linkButton(AppTexts::cancelAll, "sidebar.cancelAll", m_footer)),
      m_clearAll(linkButton(AppTexts::clearAll, "sidebar.clearAll", m_footer)) {
    setObjectName("sidebar");
    m_list->setObjectName("sidebar.files");
    m_count->setObjectName("sidebar.count");
    m_list->setAccessibleName(text(AppTexts::sidebarFiles));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_empty->setAlignment(Qt::AlignCenter);
    Labels::makeSecondary(*m_empty);
    Labels::makeSecondary(*m_count);

    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(12, 8, 12, 8);
    footer->addWidget(m_count);
    footer->addStretch();
    footer->addWidget(m_cancelAll);
    footer->addWidget(m_clearAll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_footer);

    connect(m_cancelAll, &QPushButton::clicked, &m_model, &AppModel::cancelAll);
    connect(m_clearAll, &QPushButton::clicked, this, [this] { m_model.setConfirmClearAll(true); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SidebarView::takeSelection);
    connect(m_list, &QWidget::customContextMenuRequested, this, &SidebarView::showContextMenu);
    auto* remove =
        new QShortcut(QKeySequence::Delete, m_list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, &SidebarView::removeSelected);

    connect(&m_model, &AppModel::filesChanged, this, &SidebarView::rebuildRows);
    connect(&m_model, &AppModel::fileChanged, this, &SidebarView::updateRow);
    connect(&m_model, &AppModel::progressChanged, this, &SidebarView::updateProgress);
    connect(&m_model, &AppModel::selectionChanged, this, &SidebarView::showSelection);
    rebuildRows();
}

FileRow* SidebarView::row(const QUuid& id) const {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : qobject_cast<FileRow*>(m_list->itemWidget(found->second));
}

void SidebarView::rebuildRows() {
    // Rows of files still listed are kept, so a change to the list never rebuilds every row.
    const std::vector<StatementFile>& files = m_model.files();
    bool sameOrder = files.size() == static_cast<std::size_t>(m_list->count());
    for (std::size_t i = 0; sameOrder && i < files.size(); ++i)
        sameOrder = m_list->item(static_cast<int>(i))->data(Qt::UserRole).toUuid() == files[i].id;
    if (!sameOrder) {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        m_items.clear();
        for (const StatementFile& file : files) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, file.id);
            auto* fileRow = new FileRow(file, progressOf(m_model, file.id));
            connect(fileRow, &FileRow::cancelRequested, this, [this, id = file.id] { m_model.cancel(id); });
            item->setSizeHint(QSize(0, fileRow->minimumHeight()));
            m_list->setItemWidget(item, fileRow);
            m_items[file.id] = item;
        }
    } else {
        for (const StatementFile& file : files) updateRow(file.id);
    }
    m_empty->setVisible(files.empty());
    m_empty->resize(m_list->viewport()->size());
    showSelection();
    updateFooter();
}

void SidebarView::updateRow(const QUuid& id) {
    FileRow* fileRow = row(id);
    const std::optional<StatementFile> file = m_model.file(id);
    if (fileRow == nullptr || !file) return;
    fileRow->setFile(*file, progressOf(m_model, id));
    updateFooter();
}

void SidebarView::updateProgress(const QUuid& id) {
    if (FileRow* fileRow = row(id)) fileRow->setProgress(progressOf(m_model, id));
}

void SidebarView::updateFooter() {
    const std::size_t count = m_model.files().size();
    m_footer->setVisible(count > 0);
    m_count->setText(QString::fromStdString(SidebarRows::footerCount(count)));
    m_cancelAll->setVisible(m_model.hasActiveFiles());
}

void SidebarView::showSelection() {
    const QSignalBlocker blocker(m_list);
    const std::optional<QUuid> selected = m_model.selection();
    const auto found = selected ? m_items.find(*selected) : m_items.end();
    if (found == m_items.end())
        m_list->clearSelection();
    else
        m_list->setCurrentItem(found->second);
    markSelectedRows();
}

void SidebarView::markSelectedRows() {
    for (const auto& [id, item] : m_items)
        if (auto* fileRow = qobject_cast<FileRow*>(m_list->itemWidget(item)))
            fileRow->setSelected(item->isSelected());
}

void SidebarView::takeSelection() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    m_model.setSelection(selected.isEmpty()
                             ? std::nullopt
                             : std::optional<QUuid>(selected.front()->data(Qt::UserRole).toUuid()));
    markSelectedRows();
}

std::unique_ptr<QMenu> SidebarView::contextMenu(const StatementFile& file) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName("sidebar.contextMenu");
    for (const SidebarRows::MenuItem entry : SidebarRows::menu(file.phase)) {
        switch (entry) {
            case SidebarRows::MenuItem::showInFileManager:
                menu->addAction(text(AppTexts::showInFileManager),
                                [url = file.url] { revealFiles({url}, QDBusConnection::sessionBus()); });
                break;
            case SidebarRows::MenuItem::tryAgain:
                menu->addAction(text(AppTexts::tryAgain), [this, id = file.id] { m_model.retry(id); });
                break;
            case SidebarRows::MenuItem::cancelReading:
                menu->addAction(text(AppTexts::cancelReading), [this, id = file.id] { m_model.cancel(id); });
                break;
            case SidebarRows::MenuItem::divider: menu->addSeparator(); break;
            case SidebarRows::MenuItem::remove:
                menu->addAction(text(AppTexts::remove), [this, id = file.id] { m_model.remove(id); });
                break;
        }
    }
    return menu;
}

void SidebarView::showContextMenu(const QPoint& position) {
    QListWidgetItem* item = m_list->itemAt(position);
    FileRow* fileRow = item == nullptr ? nullptr : qobject_cast<FileRow*>(m_list->itemWidget(item));
    if (fileRow == nullptr) return;
    // A copy: the row may be rebuilt while the menu is open.
    const std::unique_ptr<QMenu> menu = contextMenu(StatementFile(fileRow->file()));
    menu->exec(m_list->viewport()->mapToGlobal(position));
}

void SidebarView::removeSelected() {
    if (const std::optional<QUuid> selected = m_model.selection()) m_model.remove(*selected);
}
}  // namespace mirovan
