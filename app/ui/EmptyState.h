#pragma once

#include <QWidget>

namespace mirovan {
class AppModel;

/// The detail column while no file is selected: a dashed drop zone that says what can be dropped,
/// a button for the open panel and the three steps of the application. Drops go to the window.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(AppModel& model, QWidget* parent = nullptr);

    /// The window's drag-over state; it colours the border.
    void setTargeted(bool targeted);
    [[nodiscard]] bool targeted() const { return m_targeted; }

    static constexpr double borderInset = 24;
    static constexpr double borderRadius = 16;
    static constexpr double borderWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_targeted = false;
};

/// Dragged files over the detail column of a selected file: a tinted dashed frame saying "Drop to add".
/// Pointer events pass through to the widgets below.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget* parent = nullptr);

    static constexpr double padding = 10;
    static constexpr double borderRadius = 14;
    static constexpr double borderWidth = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
};
}  // namespace mirovan
