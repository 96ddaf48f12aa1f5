#pragma once

#include <functional>

#include <QMainWindow>
#include <QPointer>
#include <QUuid>

class QAction;
class QSplitter;
class QStackedLayout;

namespace mirovan {
class AppModel;

class DetailView;
class DropOverlay;
class EmptyState;
class MainMenus;
class MainPresenters;
class SettingsStore;
class SidebarView;

/// The application's one main window: 1100 by 740 at first, or the screen's free area where that is
/// smaller, never smaller than its content. The file list beside the selected file's results or the
/// drop zone; the whole window takes dropped files.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// `settings` holds whether the first-run sheet was finished; it must outlive the window.
    MainWindow(AppModel& model, SettingsStore& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// What runs each time the window shows, around the first-run check: `installHandlers` before it,
    /// `flushPending` (the files opened before the window existed) after it.
    void setAppearHooks(std::function<void()> installHandlers, std::function<void()> flushPending);
    /// The size the window opens at on a screen whose free area is `availableArea`.
    [[nodiscard]] static QSize openingSize(const QSize& availableArea);

    [[nodiscard]] MainMenus& menus() const { return *m_menus; }
    [[nodiscard]] MainPresenters& presenters() const { return *m_presenters; }
    [[nodiscard]] QSplitter& splitter() const { return *m_splitter; }
    [[nodiscard]] SidebarView& sidebar() const { return *m_sidebar; }
    [[nodiscard]] QWidget& detailColumn() const { return *m_detailColumn; }
    [[nodiscard]] EmptyState& emptyState() const { return *m_emptyState; }
    [[nodiscard]] DropOverlay& dropOverlay() const { return *m_overlay; }
    /// The selected file's pane; none while no file is selected.
    [[nodiscard]] DetailView* detailView() const;
    /// True while a drag carrying URLs is over the window.
    [[nodiscard]] bool targeted() const { return m_targeted; }

signals:
    /// The window was closed: on Linux that ends the program, as Quit does.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onAppear();
    void refreshDetail();
    void setTargeted(bool targeted);
    void placeOverlay();
    /// Handles a drag event that reached any widget of this window; true when it was taken.
    bool handleDrag(QWidget& receiver, QEvent& event);

    AppModel& m_model;
    SettingsStore& m_settings;
    QSplitter* m_splitter;
    SidebarView* m_sidebar;
    QWidget* m_detailColumn;
    QStackedLayout* m_content;
    EmptyState* m_emptyState;
    QPointer<DetailView> m_detail;
    DropOverlay* m_overlay;
    MainMenus* m_menus;
    MainPresenters* m_presenters;
    bool m_targeted = false;
    std::function<void()> m_installHandlers;
    std::function<void()> m_flushPending;
};
}  // namespace mirovan
