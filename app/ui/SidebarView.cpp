/*
 * Mirrors the model's files in a list widget and sends selections, removals, retries and cancels
 * back to the model. The model's signals drive the view: a change of the list runs syncRows, which
 * edits the items in place and then refreshes widgets, selection and footer, while a change of one
 * file or its progress touches one row. The list, m_order, m_items, m_marked and m_attached
 * describe the same rows, so taking a row out has to update them together. Items exist for the
 * whole list but row widgets just near the visible part, so a lookup of a row widget may give
 * null.
 */
#include "app/ui/SidebarView.h"

#include <algorithm>
#include <set>

#include <QDBusConnection>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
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
// A file without an entry in the model's progress map gives an empty optional, which is handed to
// the row as it is.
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

// The initialisers rely on the declaration order in the header: m_list must exist before m_empty
// takes its viewport as parent, and m_footer before the label and buttons placed in it.
SidebarView::SidebarView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_list(new QListWidget(this)),
      m_empty(new QLabel(text(AppTexts::noFilesYet), m_list->viewport())),
      m_footer(new QWidget(this)),
      m_count(new QLabel(m_footer)),
      m_cancelAll(linkButton(AppTexts::cancelAll, "sidebar.cancelAll", m_footer)),
      m_clearAll(linkButton(AppTexts::clearAll, "sidebar.clearAll", m_footer)) {
    setObjectName("sidebar");
    m_list->setObjectName("sidebar.files");
    m_count->setObjectName("sidebar.count");
    m_list->setAccessibleName(text(AppTexts::sidebarFiles));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one item and reuse the result; this holds because syncRows gives the
    // items the same size hint.
    m_list->setUniformItemSizes(true);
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
    // Nothing is removed here: the click just raises a flag in the model.
    connect(m_clearAll, &QPushButton::clicked, this, [this] { m_model.setConfirmClearAll(true); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SidebarView::takeSelection);
    connect(m_list, &QWidget::customContextMenuRequested, this, &SidebarView::showContextMenu);
    // The shortcut's context is the list and its children, so Delete pressed while another part of
    // the window has the focus removes no files.
    auto* remove =
        new QShortcut(QKeySequence::Delete, m_list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, &SidebarView::removeSelected);

    // The viewport is watched rather than the list, since its size decides which rows show and it
    // is the parent of m_empty.
    m_list->viewport()->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &SidebarView::attachShownRows);
    connect(&m_model, &AppModel::filesChanged, this, &SidebarView::syncRows);
    connect(&m_model, &AppModel::fileChanged, this, &SidebarView::updateRow);
    connect(&m_model, &AppModel::progressChanged, this, &SidebarView::updateProgress);
    connect(&m_model, &AppModel::selectionChanged, this, &SidebarView::showChosenFile);
    connect(&m_model, &AppModel::addedFileSelected, this, &SidebarView::showChosenFile);
    // The signals report later changes, so files already in the model have to be listed here.
    syncRows();
}

// Null has two causes: the id is not listed, or its item has no widget at the moment.
FileRow* SidebarView::row(const QUuid& id) const {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : qobject_cast<FileRow*>(m_list->itemWidget(found->second));
}

void SidebarView::syncRows() {
    // Only the rows of files that came or went change: rebuilding 20,000 rows on every change of
    // the list kept the window (and a second launch's hand-off) waiting for seconds.
    const std::vector<StatementFile>& files = m_model.files();
    // Taking out a selected item would emit itemSelectionChanged, and takeSelection would then
    // write a half-updated selection into the model.
    const QSignalBlocker blocker(m_list);
    if (files.empty()) {
        // Clearing the widget deletes its items, so the pointers in m_items must go in the same
        // step.
        m_list->clear();
        m_order.clear();
        m_items.clear();
        m_marked.clear();
        m_attached.clear();
    } else {
        const QSize rowSize(0, FileRow::rowHeight(m_list->fontMetrics()));
        std::size_t row = 0;
        // Rows before `row` already match the model. With A B C D listed and A C D E wanted, A
        // matches, B is taken out because C is listed further down, C and D match, and E, which is
        // not listed, is inserted at row 3. With A B turned into B A, A is taken out and comes
        // back as a new item after B.
        for (const StatementFile& file : files) {
            if (row < m_order.size() && m_order[row] == file.id) {
                ++row;
                continue;
            }
            // A listed file further down means the row here is gone (or moved: it comes back as new).
            while (row < m_order.size() && m_order[row] != file.id && m_items.contains(file.id)) takeRow(row);
            // After rows were taken out, the file's own row may have moved up to this place; it is
            // then kept with its item, selection and widget.
            if (row < m_order.size() && m_order[row] == file.id) {
                ++row;
                continue;
            }
            auto* item = new QListWidgetItem;
            item->setData(Qt::UserRole, file.id);
            item->setData(Qt::AccessibleTextRole, QString::fromStdString(SidebarRows::accessibleName(file)));
            item->setSizeHint(rowSize);
            m_list->insertItem(static_cast<int>(row), item);
            m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(row), file.id);
            m_items[file.id] = item;
            ++row;
        }
        while (m_order.size() > row) takeRow(m_order.size() - 1);
    }
    m_empty->setVisible(files.empty());
    // Widgets come first, so that showSelection can also paint the ones just attached.
    attachShownRows();
    showSelection();
    updateFooter();
}

// Needs `row` to be below m_order's size, and m_order to match the list row for row. The id is
// copied first because the erase drops its element, and takeItem passes ownership of the item to
// the caller, hence the delete.
void SidebarView::takeRow(std::size_t row) {
    const QUuid id = m_order[row];
    m_items.erase(id);
    m_marked.erase(id);
    m_attached.erase(id);
    m_order.erase(m_order.begin() + static_cast<std::ptrdiff_t>(row));
    delete m_list->takeItem(static_cast<int>(row));
}

void SidebarView::attachShownRows() {
    // Only the rows on screen, and a margin around them, carry a row widget: tens of thousands of
    // widgets in the list made every change and every layout of it slow.
    const int count = m_list->count();
    // Keeps the divisions below from dividing by zero.
    const int rowHeight = std::max(1, FileRow::rowHeight(m_list->fontMetrics()));
    QScrollBar* scroll = m_list->verticalScrollBar();
    // The scroll bar counts rows in per-item mode and pixels otherwise, so pixels are turned into
    // a row number.
    const int top = m_list->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                        ? scroll->value()
                        : scroll->value() / rowHeight;
    // The range is half-open. With 1000 rows of 40 pixels, top row 100 and a viewport of 600
    // pixels, first is 100 - 32 = 68 and last is 100 + 15 + 1 + 32 = 148; the extra 1 covers a row
    // cut off at the bottom. Using `first` as the lower bound of `last` keeps the range from
    // reversing when the scroll value lies beyond a shortened list.
    const int first = std::clamp(top - attachMargin, 0, count);
    const int last =
        std::clamp(top + m_list->viewport()->height() / rowHeight + 1 + attachMargin, first, count);
    std::set<QUuid> wanted;
    for (int at = first; at < last; ++at) wanted.insert(m_list->item(at)->data(Qt::UserRole).toUuid());
    // The loop has no step of its own, because erase already returns the next iterator. The item
    // stays in the list when its widget goes, so its selection and accessible name are kept.
    for (auto attached = m_attached.begin(); attached != m_attached.end();) {
        if (wanted.contains(*attached)) {
            ++attached;
            continue;
        }
        if (const auto found = m_items.find(*attached); found != m_items.end())
            m_list->removeItemWidget(found->second);
        attached = m_attached.erase(attached);
    }
    for (int at = first; at < last; ++at) {
        QListWidgetItem* item = m_list->item(at);
        const QUuid id = item->data(Qt::UserRole).toUuid();
        if (m_attached.contains(id)) continue;
        const std::optional<StatementFile> file = m_model.file(id);
        // The id is not entered in m_attached, so a later call tries this row again.
        if (!file) continue;
        auto* fileRow = new FileRow(*file, progressOf(m_model, id));
        connect(fileRow, &FileRow::cancelRequested, this, [this, id] { m_model.cancel(id); });
        // The item may have been selected while it had no widget, so a new widget starts from the
        // item's state.
        fileRow->setSelected(item->isSelected());
        m_list->setItemWidget(item, fileRow);
        m_attached.insert(id);
    }
}

// A resize can bring more rows into view without any scrolling, so the widgets are checked here
// too. The event is passed on, so the viewport still handles it.
bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    // "No files yet" stays in the middle of the list whatever its size.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        m_empty->setGeometry(m_list->viewport()->rect());
        attachShownRows();
    }
    return QWidget::eventFilter(watched, event);
}

// The accessible name lives on the item and is updated even for a row without a widget; a widget
// attached later reads the model's current file. The footer follows because Cancel all depends on
// whether files are active.
void SidebarView::updateRow(const QUuid& id) {
    const std::optional<StatementFile> file = m_model.file(id);
    const auto item = m_items.find(id);
    if (!file || item == m_items.end()) return;
    item->second->setData(Qt::AccessibleTextRole, QString::fromStdString(SidebarRows::accessibleName(*file)));
    if (FileRow* fileRow = row(id)) fileRow->setFile(*file, progressOf(m_model, id));
    updateFooter();
}

// Progress of a row without a widget needs no storing: attachShownRows reads the current value
// when it builds one.
void SidebarView::updateProgress(const QUuid& id) {
    if (FileRow* fileRow = row(id)) fileRow->setProgress(progressOf(m_model, id));
}

void SidebarView::updateFooter() {
    const std::size_t count = m_model.files().size();
    m_footer->setVisible(count > 0);
    m_count->setText(QString::fromStdString(SidebarRows::footerCount(count)));
    m_cancelAll->setVisible(m_model.hasActiveFiles());
}

void SidebarView::showChosenFile() {
    // A selection the user made in the list stays as they made it.
    if (m_takingSelection) return markSelectedRows();
    // Without the blocker this change would come back through takeSelection as if the user had
    // made it.
    const QSignalBlocker blocker(m_list);
    const std::optional<QUuid> selected = m_model.selection();
    // No selection in the model and a selected id that is not listed both end in a cleared
    // highlight.
    const auto found = selected ? m_items.find(*selected) : m_items.end();
    if (found == m_items.end()) {
        m_list->clearSelection();
    } else {
        // Rows highlighted before, perhaps scrolled out of view, must not go with the next Delete.
        m_list->setCurrentItem(found->second, QItemSelectionModel::ClearAndSelect);
    }
    markSelectedRows();
}

void SidebarView::showSelection() {
    const QSignalBlocker blocker(m_list);
    const std::optional<QUuid> selected = m_model.selection();
    // With rows 2, 3 and 5 highlighted and row 5 both current and the model's file, neither branch
    // below runs and all three stay highlighted.
    const auto found = selected ? m_items.find(*selected) : m_items.end();
    if (found == m_items.end()) {
        m_list->clearSelection();
    } else if (!found->second->isSelected() || m_list->currentItem() != found->second) {
        // A selection of several rows that holds the model's file stays as the user made it.
        m_list->setCurrentItem(found->second);
    }
    markSelectedRows();
}

// Compares the rows painted last time with the selected ones, so the cost follows the size of the
// selection and not of the list. With A and B marked and B and C selected, A is unpainted and B
// and C are painted. Ids without a widget are skipped, as attachShownRows sets their state later.
void SidebarView::markSelectedRows() {
    std::set<QUuid> selected;
    for (const QListWidgetItem* item : m_list->selectedItems())
        selected.insert(item->data(Qt::UserRole).toUuid());
    for (const QUuid& id : m_marked)
        if (!selected.contains(id))
            if (FileRow* fileRow = row(id)) fileRow->setSelected(false);
    for (const QUuid& id : selected)
        if (FileRow* fileRow = row(id)) fileRow->setSelected(true);
    m_marked = std::move(selected);
}

void SidebarView::takeSelection() {
    // The model holds one file: the row last clicked when it is selected, else the first selected.
    QListWidgetItem* current = m_list->currentItem();
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (current == nullptr || !current->isSelected())
        current = selected.isEmpty() ? nullptr : selected.front();
    // setSelection can emit selectionChanged before it returns, which leads into showChosenFile.
    // The flag makes that repaint the rows instead of reducing a selection of several rows to one.
    m_takingSelection = true;
    m_model.setSelection(current == nullptr ? std::nullopt
                                            : std::optional<QUuid>(current->data(Qt::UserRole).toUuid()));
    m_takingSelection = false;
    // Adding a row to the selection can leave the model's file the same, so the repaint does not
    // depend on a signal from the model.
    markSelectedRows();
}

// The actions capture the id or path by value, so they do not depend on `file` outliving this
// call. Which entries appear, and in what order, is decided by SidebarRows::menu from the file's
// phase.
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

// The position is in viewport coordinates, which is what itemAt expects and why the viewport maps
// it to the screen.
void SidebarView::showContextMenu(const QPoint& position) {
    QListWidgetItem* item = m_list->itemAt(position);
    FileRow* fileRow = item == nullptr ? nullptr : qobject_cast<FileRow*>(m_list->itemWidget(item));
    if (fileRow == nullptr) return;
    // A copy: the row may be rebuilt while the menu is open.
    const std::unique_ptr<QMenu> menu = contextMenu(StatementFile(fileRow->file()));
    menu->exec(m_list->viewport()->mapToGlobal(position));
}

// Row numbers serve as offsets into the model's files because syncRows keeps both in the same
// order.
void SidebarView::removeSelected() {
    std::vector<std::size_t> offsets;
    for (const QListWidgetItem* item : m_list->selectedItems())
        offsets.push_back(static_cast<std::size_t>(m_list->row(item)));
    if (offsets.empty()) {
        if (const std::optional<QUuid> selected = m_model.selection()) m_model.remove(*selected);
        return;
    }
    // Every id is taken before the first removal shortens the list.
    for (const QUuid& id : SidebarRows::idsAtOffsets(m_model.files(), std::move(offsets))) m_model.remove(id);
}
}  // namespace mirovan
