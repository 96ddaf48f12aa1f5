/*
 * Keeps a JSON file in step with what the application shows. An event filter on the application
 * object notices events that may change the picture and arms a single-shot timer, which limits how
 * often the snapshot is rebuilt. When the timer fires, the snapshot is turned into text and
 * written only if it differs from the text last written. The filter also records the order in
 * which top-level windows were shown or activated, and the snapshot lists them in that order.
 */
#include "app/ui/UiDump.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QByteArray>
#include <QEvent>

#include "app/ui/UiSnapshot.h"
#include "platform/Files.h"

namespace mirovan {
std::unique_ptr<UiDump> UiDump::fromEnvironment() {
    const QByteArray file = qgetenv("MIROVAN_UI_DUMP");
    if (file.isEmpty()) return nullptr;
    return std::make_unique<UiDump>(std::filesystem::path(file.toStdString()));
}

UiDump::UiDump(std::filesystem::path file, QObject* parent) : QObject(parent), m_file(std::move(file)) {
    // Anchored now, so a later change of the working folder moves nothing.
    std::error_code error;
    // When the path can't be made absolute it is kept as given.
    if (auto absolute = std::filesystem::absolute(m_file, error); !error) m_file = std::move(absolute);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &UiDump::flush);
    // A filter on the application object sees the events of its thread's objects before they do,
    // so the QApplication must exist before a dump is made.
    QApplication::instance()->installEventFilter(this);
    markChanged();
}

void UiDump::setModelProvider(ModelProvider provider) {
    m_modelProvider = std::move(provider);
    markChanged();
}

nlohmann::json UiDump::snapshot() const {
    const std::vector<QWidget*> windows = windowsBottomToTop();
    return UiSnapshot::snapshot(windows, m_modelProvider ? m_modelProvider() : nlohmann::json(nullptr));
}

bool UiDump::flush() {
    m_timer.stop();
    m_sinceCheck.start();
    // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
    // instead.
    std::string text = snapshot().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');
    if (text == m_written) return false;
    try {
        platform::writeFileAtomically(m_file, text);
    } catch (const platform::FileError& error) {
        // A developer switch: say once why the file stays old and keep the program running.
        if (!m_reportedFailure) qWarning("MIROVAN_UI_DUMP: %s", error.what());
        // `m_written` keeps its old text, so the next check tries to write again, though without
        // another warning.
        m_reportedFailure = true;
        return false;
    }
    m_written = std::move(text);
    return true;
}

void UiDump::markChanged() {
    // A waiting check will pick up this change too, and restarting the timer would let steady
    // repaints put it off for ever.
    if (m_timer.isActive()) return;
    const qint64 interval = minimumInterval.count();
    const qint64 elapsed = m_sinceCheck.isValid() ? m_sinceCheck.elapsed() : interval;
    // 100 ms after the last check this waits 150 ms; after 400 ms the difference of -150 is raised
    // to 0. Before the first check the elapsed time counts as a full interval, which also gives 0.
    m_timer.start(static_cast<int>(std::clamp<qint64>(interval - elapsed, 0, interval)));
}

bool UiDump::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::ZOrderChange:
        case QEvent::WindowActivate:
            if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->isWindow()) {
                noteRaised(widget);
            }
            markChanged();
            break;
        // Nearly every visible change repaints; the rest change no pixels.
        case QEvent::Paint:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::WindowDeactivate:
        case QEvent::WindowStateChange:
        case QEvent::WindowTitleChange:
        case QEvent::EnabledChange:
        case QEvent::ToolTipChange:
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
        case QEvent::ActionRemoved: markChanged(); break;
        default: break;
    }
    return false;
}

std::vector<QWidget*> UiDump::windowsBottomToTop() const {
    std::vector<std::pair<std::ptrdiff_t, QWidget*>> ranked;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!UiSnapshot::isListedWindow(*widget)) continue;
        const auto raised = std::find(m_raised.begin(), m_raised.end(), widget);
        // Windows never noted get -1 and sort to the bottom, where the stable sort keeps their
        // order. With A and B noted in that order, a list of C, B, A becomes C, A, B.
        ranked.emplace_back(raised == m_raised.end() ? -1 : raised - m_raised.begin(), widget);
    }
    std::stable_sort(
        ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QWidget*> windows;
    for (const auto& [rank, widget] : ranked) windows.push_back(widget);
    return windows;
}

void UiDump::noteRaised(QWidget* window) {
    // Removing the window before appending it keeps it in the list once: A, B, C becomes B, C, A
    // when A is raised. Entries of deleted windows go at the same time.
    std::erase_if(m_raised,
                  [window](const QPointer<QWidget>& known) { return known.isNull() || known == window; });
    m_raised.emplace_back(window);
}
}  // namespace mirovan
