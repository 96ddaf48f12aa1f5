#pragma once

#include <QMainWindow>

class QAction;
class QSplitter;

namespace mirovan {
/// The application's one main window: 1100 by 740 at first, never smaller than its content.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    /// Puts the sidebar in the left column; the right column stays empty until the detail pane.
    void setSidebar(QWidget* sidebar);

    [[nodiscard]] QAction* quitAction() const { return m_quit; }
    [[nodiscard]] QAction* acknowledgementsAction() const { return m_acknowledgements; }

signals:
    /// Each time the window is shown.
    void shown();
    /// The window was closed: on Linux that ends the program, as Quit does.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QSplitter* m_columns;
    QAction* m_quit;
    QAction* m_acknowledgements;
};
}  // namespace mirovan
