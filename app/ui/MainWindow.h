#pragma once

#include <QMainWindow>

namespace mirovan {
/// The application's one main window: 1100 by 740 at first, never smaller than its content.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
}  // namespace mirovan
