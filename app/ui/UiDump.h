#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <nlohmann/json.hpp>

namespace mirovan {
/// The developer switch MIROVAN_UI_DUMP=FILE: keeps FILE an up-to-date JSON picture of the
/// visible windows, the menu bar's actions, the focus and the document model, so scripts
/// and tests can find what is on screen. Never shown to users.
class UiDump : public QObject {
    Q_OBJECT
public:
    /// Gives the dump's `model` value; none leaves it null.
    using ModelProvider = std::function<nlohmann::json()>;

    /// The dump is rebuilt and compared with the file at most this often.
    static constexpr std::chrono::milliseconds minimumInterval{250};

    /// A dump into FILE when MIROVAN_UI_DUMP=FILE is set and not empty, else none.
    [[nodiscard]] static std::unique_ptr<UiDump> fromEnvironment();

    /// Watches the whole application; the first write follows once the event loop runs.
    explicit UiDump(std::filesystem::path file, QObject* parent = nullptr);

    /// Who fills `model`; call `markChanged` whenever its answer changes.
    void setModelProvider(ModelProvider provider);

    /// The dump as it would be written now.
    [[nodiscard]] nlohmann::json snapshot() const;

    /// Writes the file now when the dump differs from the one last written; true when it wrote.
    bool flush();

    /// Schedules a check for a rewrite.
    void markChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] std::vector<QWidget*> windowsBottomToTop() const;
    void noteRaised(QWidget* window);

    std::filesystem::path m_file;
    ModelProvider m_modelProvider;
    std::string m_written;
    bool m_reportedFailure = false;
    QTimer m_timer;
    QElapsedTimer m_sinceCheck;
    // Top-level windows in the order they were last shown or raised, topmost last.
    std::vector<QPointer<QWidget>> m_raised;
};
}  // namespace mirovan
