#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <QObject>
#include <QUuid>

#include "app/model/ExportPrefs.h"
#include "app/model/FileCollector.h"
#include "app/model/JobExecutor.h"
#include "app/model/StatementFile.h"
#include "app/model/TxEdit.h"
#include "engine/records/ColumnRole.h"
#include "engine/records/ConversionProgress.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/DateOrder.h"

namespace mirovan {
class ConversionEngine;
class FileReader;
class LayoutMemory;
class SecurityScopes;
class SettingsStore;
class UiServices;

/// The application's one document model: the added statement files, their conversion queue, the
/// duplicate claims, column fixes and line edits, and the flags the windows show.
///
/// Lives on the thread that made it (the GUI thread) and is used only there. Background jobs reach it
/// only through queued calls; the destructor stops every job and waits for it.
class AppModel final : public QObject {
    Q_OBJECT
public:
    /// What the model works with; all are required except `ui`.
    struct Collaborators {
        std::shared_ptr<ConversionEngine> engine{};
        std::shared_ptr<LayoutMemory> memory{};  // the one the engine's converter holds
        std::shared_ptr<JobExecutor> executor{};
        std::shared_ptr<SettingsStore> settings{};
        std::shared_ptr<FileReader> reader{};
        std::shared_ptr<SecurityScopes> scopes{};
        std::shared_ptr<UiServices> ui{};  // none: the open panel does nothing
    };
    /// The program's collaborators: the layout memory at its default place shared with a `Converter`,
    /// two thread pools, the application's settings, regular files and no security scopes.
    [[nodiscard]] static Collaborators standardCollaborators(std::shared_ptr<UiServices> ui);

    static constexpr std::int64_t maxFilesPerAdd = 500;
    static constexpr std::size_t maxRunningConversions = 2;

    /// A re-parse's work, run off the GUI thread with the engine; never fails.
    using WorkStep = std::function<ConversionResult(const ConversionEngine&)>;
    /// Runs on the GUI thread with the re-parse's result before the file takes it, so what it
    /// changes in the result is what the file shows.
    using AfterStep = std::function<void(AppModel&, ConversionResult&)>;
    /// How a conversion job ended.
    using Outcome = std::variant<std::shared_ptr<const ConversionResult>, std::exception_ptr>;

    /// Reads the saved layouts once; when they cannot be read, the notice says so.
    explicit AppModel(Collaborators collaborators, QObject* parent = nullptr);
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Fields.
    [[nodiscard]] const std::vector<StatementFile>& files() const { return m_files; }
    [[nodiscard]] std::optional<QUuid> selection() const { return m_selection; }
    [[nodiscard]] bool showExport() const { return m_showExport; }
    [[nodiscard]] bool exportAll() const { return m_exportAll; }
    [[nodiscard]] bool showOnboarding() const { return m_showOnboarding; }
    [[nodiscard]] const std::optional<std::string>& notice() const { return m_notice; }
    [[nodiscard]] bool confirmClearAll() const { return m_confirmClearAll; }
    [[nodiscard]] const std::map<QUuid, ConversionProgress>& progress() const { return m_progress; }
    [[nodiscard]] std::int64_t searchFocusRequest() const { return m_searchFocusRequest; }
    /// The folder the last export of this session was written to; empty before the first.
    [[nodiscard]] const std::filesystem::path& lastExportFolder() const { return m_lastExportFolder; }
    [[nodiscard]] ExportPrefs& prefs() { return m_prefs; }
    [[nodiscard]] LayoutMemory& memory() { return *m_memory; }
    [[nodiscard]] const ConversionEngine& engine() const { return *m_engine; }
    [[nodiscard]] const std::deque<QUuid>& pending() const { return m_pending; }
    [[nodiscard]] const std::unordered_map<std::string, QUuid>& hashes() const { return m_hashes; }
    /// The files whose conversion job holds a slot.
    [[nodiscard]] std::vector<QUuid> tasks() const;
    [[nodiscard]] bool hasReparseTask(const QUuid& id) const { return m_reparseTasks.contains(id); }
    [[nodiscard]] std::optional<std::int64_t> reparseGeneration(const QUuid& id) const;

    // Derived values.
    /// A copy of the listed file with this id; none when it is not listed.
    [[nodiscard]] std::optional<StatementFile> file(const QUuid& id) const;
    [[nodiscard]] std::optional<StatementFile> selectedFile() const;
    [[nodiscard]] std::vector<StatementFile> filesWithResults() const;
    [[nodiscard]] bool hasActiveFiles() const;

    // What the windows set.
    void setSelection(std::optional<QUuid> selection);
    void setShowExport(bool show);
    void setShowOnboarding(bool show);
    void setConfirmClearAll(bool confirm);
    /// The user has seen the notice.
    void clearNotice();
    void requestSearchFocus();
    void setLastExportFolder(std::filesystem::path folder) { m_lastExportFolder = std::move(folder); }

    // Adding and exporting.
    /// Collects the files and folders in the background; the new files appear later.
    void add(std::vector<std::filesystem::path> urls);
    void showOpenPanel();
    void exportSelected();
    void exportAllFiles();

    // Cancelling, retrying and removing.
    void cancel(const QUuid& id);
    void cancelAll();
    void retry(const QUuid& id);
    void remove(const QUuid& id);
    void clearAll();

    // Column fixes and line edits.
    /// A column index outside the mapping is ignored.
    void setColumnRole(const QUuid& id, std::int64_t column, ColumnRole role);
    void setDateOrder(const QUuid& id, DateOrder order);
    /// "," is the comma style, anything else the point style.
    void setDecimalSeparator(const QUuid& id, std::string_view separator);
    void setFlipSigns(const QUuid& id, bool flip);
    void forgetLayout(const QUuid& id);
    void scheduleReparse(const QUuid& id, WorkStep work, AfterStep after);
    void setEdit(const QUuid& id, std::int64_t transactionID, TxEdit edit);
    void undoAllEdits(const QUuid& id);
    void dismissBanner(const QUuid& id);

    // The model's own steps: jobs reach them through queued calls.
    void addCollected(FileCollector::Result collected,
                      std::vector<std::pair<std::filesystem::path, bool>> access);
    void pump();
    void updateProgress(const ConversionProgress& report, const QUuid& id);
    /// Ends the conversion job `job` of the file: frees its slot when the slot is still its own.
    void finish(const QUuid& id, std::uint64_t job, const Outcome& outcome);
    /// True when the file may go on converting.
    [[nodiscard]] bool claimHash(const std::string& hash, const QUuid& id);
    void dropDuplicate(const QUuid& id, std::optional<QUuid> keep);
    void removeFile(const QUuid& id, bool keepClaim);
    void applyReparse(const QUuid& id, std::int64_t generation, ConversionResult result,
                      const AfterStep& after);
    /// The after step of a column fix: stores the result's mapping when `remember`, and marks the
    /// result as using the saved layout only when it was stored.
    void rememberLayout(ConversionResult& result, bool remember);

signals:
    void filesChanged();
    void fileChanged(const QUuid& id);
    void selectionChanged();
    /// An add selected a file: also when it was selected already, views show that file alone.
    void addedFileSelected();
    void progressChanged(const QUuid& id);
    void noticeChanged();
    void showExportChanged();
    void exportAllChanged();
    void showOnboardingChanged();
    void confirmClearAllChanged();
    void searchFocusRequestChanged();
    /// The file's base result was replaced by a conversion or a re-parse.
    void baseReplaced(const QUuid& id);

private:
    struct Task {
        std::uint64_t job = 0;
        std::stop_source stop;
    };
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    struct Access;

    void requireOwnThread() const;
    [[nodiscard]] StatementFile* findFile(const QUuid& id);
    [[nodiscard]] std::optional<std::size_t> position(const QUuid& id) const;
    void postNotice(std::string_view text);
    void setExportAll(bool all);
    void submit(JobExecutor::Pool pool, const std::stop_source& stop, std::function<void()> job);
    void startConversion(StatementFile& file);
    void readJob(QUuid id, std::uint64_t job, std::filesystem::path url, std::filesystem::path root);
    void claimAndConvert(const QUuid& id, std::uint64_t job, const std::string& hash, Bytes bytes,
                         std::shared_ptr<Access> access);
    void convertJob(QUuid id, std::uint64_t job, std::string fileName, Bytes bytes,
                    std::shared_ptr<Access> access);
    void relayProgress(const QUuid& id, const ConversionProgress& report);
    void fixColumns(const QUuid& id, const std::function<void(LayoutMapping&)>& change);
    void replaceResult(StatementFile& file, std::shared_ptr<const ConversionResult> base,
                       std::shared_ptr<const ConversionResult> result);

    std::vector<StatementFile> m_files;
    std::optional<QUuid> m_selection;
    bool m_showExport = false;
    bool m_exportAll = false;
    bool m_showOnboarding = false;
    std::optional<std::string> m_notice;
    bool m_confirmClearAll = false;
    std::map<QUuid, ConversionProgress> m_progress;
    std::int64_t m_searchFocusRequest = 0;
    std::filesystem::path m_lastExportFolder;

    std::shared_ptr<ConversionEngine> m_engine;
    std::shared_ptr<LayoutMemory> m_memory;
    std::shared_ptr<JobExecutor> m_executor;
    std::shared_ptr<SettingsStore> m_settings;
    std::shared_ptr<FileReader> m_reader;
    std::shared_ptr<SecurityScopes> m_scopes;
    std::shared_ptr<UiServices> m_ui;
    ExportPrefs m_prefs;

    std::map<QUuid, Task> m_tasks;
    std::deque<QUuid> m_pending;
    std::unordered_map<std::string, QUuid> m_hashes;
    std::map<QUuid, std::stop_source> m_reparseTasks;
    std::map<QUuid, std::int64_t> m_reparseGeneration;

    /// Listed files by their standardized path, so adding stays quick in a long list.
    std::unordered_map<std::string, QUuid> m_paths;
    std::uint64_t m_lastJob = 0;
    /// Stops every job when the model goes.
    std::stop_source m_quitting;
};
}  // namespace mirovan
