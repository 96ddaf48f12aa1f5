#pragma once

#include <chrono>
#include <functional>

#include <QDialog>

class QLabel;
class QPushButton;

namespace mirovan {
/// The first-run sheet: what Mirovan does and that it is private, with one button, "Get Started",
/// which runs the presenter's finish. It holds no state of the application; Escape or the close box
/// close it without finishing.
class OnboardingSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;
    /// How long after the sheet shows the title takes the focus, so a screen reader starts there.
    static constexpr std::chrono::milliseconds headingFocusDelay{200};

    explicit OnboardingSheet(std::function<void()> finish, QWidget* parent = nullptr);

    [[nodiscard]] QLabel& title() const { return *m_title; }
    [[nodiscard]] QPushButton& startButton() const { return *m_start; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_finish;
    QLabel* m_title;
    QPushButton* m_start;
};
}  // namespace mirovan
