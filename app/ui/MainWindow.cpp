#include "app/ui/MainWindow.h"

#include <filesystem>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/SettingsStore.h"
#include "app/ui/DetailView.h"
#include "app/ui/EmptyState.h"
#include "app/ui/Labels.h"
#include "app/ui/MainMenus.h"
#include "app/ui/MainPresenters.h"
#include "app/ui/SidebarView.h"

namespace mirovan {
namespace {
constexpr QSize defaultSize{1100, 740};
constexpr QSize contentMinimumSize{880, 560};
constexpr int sidebarMinimumWidth = 230;
constexpr int sidebarIdealWidth = 260;
constexpr int sidebarMaximumWidth = 360;

/// The local files of a drop in drop order; other URLs are skipped.
std::vector<std::filesystem::path> droppedFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
    }
    return paths;
}

QLabel* privacyFooter(QWidget* parent) {
    auto* footer = new QLabel(text(AppTexts::privacyFooter), parent);
    footer->setObjectName("footer.privacy");
    footer->setAlignment(Qt::AlignCenter);
    footer->setWordWrap(true);
    footer->setContentsMargins(12, 6, 12, 6);
    footer->setFont(Labels::scaledFont(footer->font(), 0.85));
    Labels::makeSecondary(*footer);
    return footer;
}
}  // namespace

MainWindow::MainWindow(AppModel& model, SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_settings(settings) {
    setObjectName("main");
    setWindowTitle(QCoreApplication::applicationName());

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName("main.split");
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setMinimumWidth(contentMinimumSize.width());

    m_sidebar = new SidebarView(m_model, m_splitter);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);

    m_detailColumn = new QWidget(m_splitter);
    m_detailColumn->setObjectName("detail.column");
    auto* column = new QVBoxLayout(m_detailColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_content = new QStackedLayout;
    m_emptyState = new EmptyState(m_model, m_detailColumn);
    m_content->addWidget(m_emptyState);
    column->addLayout(m_content, 1);
    auto* divider = new QFrame(m_detailColumn);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    column->addWidget(privacyFooter(m_detailColumn));

    m_overlay = new DropOverlay(m_detailColumn);
    m_overlay->hide();

    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detailColumn);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdealWidth, defaultSize.width() - sidebarIdealWidth});
    setCentralWidget(m_splitter);

    m_menus = new MainMenus(m_model, *this);
    m_menus->bindRemoveShortcut(*m_sidebar->list());
    // Backspace (the menu item's key) and Delete (the list's own) remove the same rows.
    connect(m_menus, &MainMenus::removeFileRequested, m_sidebar, &SidebarView::removeSelected);
    connect(m_menus, &MainMenus::aboutRequested, this, [this] { showAboutWindow(*this); });
    m_presenters = new MainPresenters(m_model, m_settings, *this);

    connect(&m_model, &AppModel::selectionChanged, this, &MainWindow::refreshDetail);
    connect(&m_model, &AppModel::filesChanged, this, &MainWindow::refreshDetail);
    connect(&m_model, &AppModel::fileChanged, this, &MainWindow::refreshDetail);
    connect(&m_model, &AppModel::progressChanged, this, &MainWindow::refreshDetail);
    refreshDetail();

    // The whole window takes file drops, also where a child such as a line edit would take the drag.
    setAcceptDrops(true);
    qApp->installEventFilter(this);
    // The smallest window, menu bar and toolbar included: the split view takes what they leave.
    setMinimumSize(contentMinimumSize);
    const QSize size = openingSize(screen()->availableGeometry().size());
    resize(size);
    // Too small a screen for the usual size: the whole free area, which a window manager fits exactly.
    if (size != defaultSize) setWindowState(windowState() | Qt::WindowMaximized);
}

QSize MainWindow::openingSize(const QSize& availableArea) {
    return defaultSize.boundedTo(availableArea).expandedTo(contentMinimumSize);
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::setAppearHooks(std::function<void()> installHandlers, std::function<void()> flushPending) {
    m_installHandlers = std::move(installHandlers);
    m_flushPending = std::move(flushPending);
}

DetailView* MainWindow::detailView() const { return m_detail; }

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) onAppear();
}

void MainWindow::onAppear() {
    if (m_installHandlers) m_installHandlers();
    if (!m_settings.value(text(MainPresenters::onboardingDoneKey)).toBool()) m_model.setShowOnboarding(true);
    if (m_flushPending) m_flushPending();
}

void MainWindow::refreshDetail() {
    const auto selected = m_model.selectedFile();
    if (m_detail && (!selected || m_detail->fileID() != selected->id)) {
        // Later, not now: the change may come from a button of the pane itself.
        m_content->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    if (!selected) {
        m_content->setCurrentWidget(m_emptyState);
        return placeOverlay();
    }
    if (m_detail) {
        m_detail->setFile(*selected);
        return placeOverlay();
    }
    // Another file: a fresh pane, so nothing of the last file's view state carries over.
    m_detail = new DetailView(m_model, *selected, m_detailColumn);
    m_content->addWidget(m_detail);
    m_content->setCurrentWidget(m_detail);
    placeOverlay();
}

void MainWindow::setTargeted(bool targeted) {
    if (m_targeted == targeted) return;
    m_targeted = targeted;
    m_emptyState->setTargeted(targeted);
    placeOverlay();
}

void MainWindow::placeOverlay() {
    const bool shown = m_targeted && m_detail;
    if (shown) {
        // Over the review pane only: its border stays clear of the privacy footer below.
        const QWidget* pane = m_content->currentWidget();
        m_overlay->setGeometry(pane != nullptr ? pane->geometry() : m_detailColumn->rect());
        m_overlay->raise();
    }
    m_overlay->setVisible(shown);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop: break;
        case QEvent::Resize:
            // After the column's layout has placed the pane, which it does after this filter.
            if (watched == m_detailColumn)
                QMetaObject::invokeMethod(this, &MainWindow::placeOverlay, Qt::QueuedConnection);
            return false;
        default: return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    return handleDrag(*widget, *event);
}

bool MainWindow::handleDrag(QWidget& receiver, QEvent& event) {
    if (event.type() == QEvent::DragLeave) {
        setTargeted(false);
        return false;
    }
    auto& drag = static_cast<QDropEvent&>(event);
    if (!drag.mimeData()->hasUrls()) {
        // Text and other drags stay with the widgets that take them; the window itself refuses them.
        if (&receiver != this) return false;
        drag.ignore();
        return true;
    }
    if (event.type() == QEvent::Drop) {
        setTargeted(false);
        drag.acceptProposedAction();
        m_model.add(droppedFiles(*drag.mimeData()));
        return true;
    }
    drag.acceptProposedAction();
    setTargeted(true);
    return true;
}
}  // namespace mirovan
