// Cancelling, retrying and removing files.
#include "app/model/AppModel.h"

#include <vector>

namespace mirovan {
// Acts only on queued and running files. A queued file is cancelled on the spot, because no job
// exists yet that could report its end.
void AppModel::cancel(const QUuid& id) {
    requireOwnThread();
    StatementFile* file = findFile(id);
    if (file == nullptr) return;
    if (file->phase == FilePhase::queued) {
        std::erase(m_pending, id);
        file->phase = FilePhase::cancelled;
        emit fileChanged(id);
    } else if (file->phase == FilePhase::running) {
        // The job reports its end; until then it keeps its slot and the file stays running.
        if (const auto task = m_tasks.find(id); task != m_tasks.end()) task->second.stop.request_stop();
    }
}

void AppModel::cancelAll() {
    requireOwnThread();
    // The ids are copied first because cancel emits fileChanged, and a slot that changed m_files
    // would break a loop still walking it.
    std::vector<QUuid> active;
    for (const auto& file : m_files) {
        if (file.phase == FilePhase::queued || file.phase == FilePhase::running) active.push_back(file.id);
    }
    for (const auto& id : active) cancel(id);
}

void AppModel::retry(const QUuid& id) {
    requireOwnThread();
    StatementFile* file = findFile(id);
    if (file == nullptr || (file->phase != FilePhase::failed && file->phase != FilePhase::cancelled)) return;
    file->phase = FilePhase::queued;
    file->error.reset();
    // The signal goes out only when old progress was really there to drop.
    if (m_progress.erase(id) > 0) emit progressChanged(id);
    m_pending.push_back(id);
    emit fileChanged(id);
    pump();
}

void AppModel::remove(const QUuid& id) {
    requireOwnThread();
    if (const auto task = m_tasks.find(id); task != m_tasks.end()) task->second.stop.request_stop();
    if (const auto reparse = m_reparseTasks.find(id); reparse != m_reparseTasks.end()) {
        reparse->second.request_stop();
        m_reparseTasks.erase(reparse);
    }
    removeFile(id, false);
}

void AppModel::clearAll() {
    requireOwnThread();
    // Stops are requested before the maps are cleared, while the jobs can still be reached through
    // them.
    for (auto& [id, task] : m_tasks) task.stop.request_stop();
    for (auto& [id, stop] : m_reparseTasks) stop.request_stop();
    m_tasks.clear();
    m_pending.clear();
    m_hashes.clear();
    // m_reparseGeneration keeps its counts. A re-parse result that still arrives is dropped by
    // applyReparse, which no longer finds the file.
    m_reparseTasks.clear();
    // The ids are set aside so that the signals go out once m_progress is empty and a slot reading
    // it finds no old report.
    std::vector<QUuid> withProgress;
    for (const auto& [id, report] : m_progress) withProgress.push_back(id);
    m_progress.clear();
    for (const auto& id : withProgress) emit progressChanged(id);
    m_files.clear();
    m_paths.clear();
    emit filesChanged();
    setSelection(std::nullopt);
}
}  // namespace mirovan
