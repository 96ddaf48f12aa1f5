/*
 * Keeps the list of statement files on the model's own thread and runs their conversions as
 * executor jobs. Added paths go through a collecting job to addCollected, which lists and queues
 * them, and pump starts queued files while slots are free. A conversion then passes through
 * readJob, claimAndConvert, convertJob and finish; jobs come back to the model by queued calls, so
 * its lists and maps need no lock. Content hashes decide which of two identical files stays, and
 * job numbers let a late answer from a dropped job be told apart from the current one.
 */
#include "app/model/AppModel.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <QLocale>
#include <QMetaObject>
#include <QThread>

#include "app/model/AppTexts.h"
#include "app/model/ConversionEngine.h"
#include "app/model/FileErrorText.h"
#include "app/model/FileReader.h"
#include "app/model/FileTooLarge.h"
#include "app/model/Formatters.h"
#include "app/model/SecurityScopes.h"
#include "app/model/SettingsStore.h"
#include "app/model/UiServices.h"
#include "engine/conversion/LayoutMemory.h"
#include "platform/Cancellation.h"
#include "platform/Fatal.h"
#include "platform/Files.h"
#include "platform/SHA256.h"

namespace mirovan {
namespace fs = std::filesystem;

/// The access to a file's root, held for the whole of one conversion and stopped when the last job
/// holding it lets go.
struct AppModel::Access {
    std::shared_ptr<SecurityScopes> scopes;
    fs::path root;
    // Remembered so that the destructor stops only an access that was really started.
    bool granted = false;

    // The initialiser of granted uses the two members above it, so it has to stay declared after
    // them.
    Access(std::shared_ptr<SecurityScopes> scopesToUse, fs::path accessRoot)
        : scopes(std::move(scopesToUse)),
          root(std::move(accessRoot)),
          granted(scopes->startAccessing(root)) {}
    ~Access() {
        if (granted) scopes->stopAccessing(root);
    }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
};

namespace {
// 1,048,576 bytes. Cancellation is checked once per chunk, so a larger value makes a stopped read
// react later.
constexpr std::size_t readChunkBytes = 1 << 20;

/// Two paths name the same file when their standardized absolute forms are equal texts.
std::string fileKey(const fs::path& url) {
    std::error_code error;
    const fs::path absolute = fs::absolute(url, error);
    // When no absolute form can be made, the path as given is standardized instead, so there is a
    // key in both cases. addCollected and removeFile must build it the same way, or a removed file
    // would still count as listed.
    return platform::standardizedPath(error ? url : absolute);
}

std::string fileName(const fs::path& url) { return url.filename().string(); }

/// The names of two files, each with as many of its folders as tell it from the other
/// ("Downloads/March.pdf" and "Documents/March.pdf"); the bare names when they differ.
std::pair<std::string, std::string> distinctNames(const fs::path& first, const fs::path& second) {
    const std::vector<fs::path> a(first.begin(), first.end());
    const std::vector<fs::path> b(second.begin(), second.end());
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t kept = 1;
    // Compares ever longer tails until they differ or the shorter path is used up. For
    // /home/a/Downloads/March.pdf and /home/a/Documents/March.pdf, one part is equal, so kept
    // becomes 2; the last two parts differ, so two are shown. Both paths need at least one part.
    while (kept < shorter && std::equal(a.end() - static_cast<std::ptrdiff_t>(kept),
                                        a.end(),
                                        b.end() - static_cast<std::ptrdiff_t>(kept))) {
        ++kept;
    }
    const auto tail = [kept](const std::vector<fs::path>& parts) {
        fs::path joined;
        for (auto part = parts.end() - static_cast<std::ptrdiff_t>(kept); part != parts.end(); ++part) {
            joined /= *part;
        }
        return joined.string();
    };
    return {tail(a), tail(b)};
}

/// The whole file in a buffer never larger than its size limit plus one byte: a file that is over the
/// limit when opened, or grows past it while read, is `FileTooLarge`.
std::vector<std::uint8_t> readWithinLimit(const FileReader& reader, const fs::path& url) {
    const std::string name = fileName(url);
    const auto file = reader.open(url);
    // sizeProblem takes a signed size; without the cap an enormous unsigned size would turn
    // negative and pass for a small one.
    const auto reported = static_cast<std::int64_t>(std::min<std::uint64_t>(file->size(), INT64_MAX));
    if (auto problem = FileCollector::sizeProblem(name, reported)) throw FileTooLarge(*problem);
    const auto limit = static_cast<std::size_t>(FileCollector::sizeLimit(name));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::min(static_cast<std::size_t>(reported), limit) + 1);
    // Runs on while the size is at the limit, because only one more read can tell a full file from
    // one that is too large. With a limit of 10, a file of 10 bytes is asked for an 11th, gets 0
    // and is returned; with 11 bytes the loop ends and the throw below follows.
    while (bytes.size() <= limit) {
        platform::checkCancellation();
        const std::size_t start = bytes.size();
        bytes.resize(start + std::min(readChunkBytes, limit + 1 - start));
        const std::size_t count = file->read(std::span(bytes).subspan(start));
        // A read may deliver less than was asked for; the unused tail is cut off so that no zero
        // bytes stay between two chunks.
        bytes.resize(start + count);
        if (count == 0) return bytes;
    }
    throw FileTooLarge(*FileCollector::sizeProblem(name, static_cast<std::int64_t>(bytes.size())));
}

/// The failure text of a conversion that ended in `error`.
std::string failureText(const std::exception_ptr& error, std::string_view name) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return fileErrorText(thrown, name);
    } catch (...) {
        // Something thrown that is not a std::exception cannot be passed to fileErrorText, so the
        // general sentence for an unreadable file is used.
        return AppTexts::unreadableFile(name);
    }
}

AppModel::Collaborators& complete(AppModel::Collaborators& collaborators) {
    // The ui member is left out on purpose of this check: it may be null, and showOpenPanel then
    // does nothing.
    if (!collaborators.engine || !collaborators.memory || !collaborators.executor ||
        !collaborators.settings || !collaborators.reader || !collaborators.scopes) {
        platform::fatal("AppModel: a collaborator is missing");
    }
    return collaborators;
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace

AppModel::Collaborators AppModel::standardCollaborators(std::shared_ptr<UiServices> ui) {
    // The engine and the model get the same LayoutMemory object, not one each for the same file.
    auto memory = std::make_shared<LayoutMemory>(LayoutMemory::defaultFileURL());
    return Collaborators{
        .engine = std::make_shared<ConverterEngine>(memory),
        .memory = memory,
        .executor = std::make_shared<ThreadPoolExecutor>(),
        .settings = std::make_shared<QSettingsStore>(),
        .reader = std::make_shared<RegularFileReader>(),
        .scopes = std::make_shared<NoSecurityScopes>(),
        .ui = std::move(ui),
    };
}

// complete checks the whole struct while nothing has been moved out of it, so m_engine must be
// initialised before the other collaborators; a member already moved from would count as missing.
// m_prefs reads m_settings and therefore has to come after it.
AppModel::AppModel(Collaborators collaborators, QObject* parent)
    : QObject(parent),
      m_engine(std::move(complete(collaborators).engine)),
      m_memory(std::move(collaborators.memory)),
      m_executor(std::move(collaborators.executor)),
      m_settings(std::move(collaborators.settings)),
      m_reader(std::move(collaborators.reader)),
      m_scopes(std::move(collaborators.scopes)),
      m_ui(std::move(collaborators.ui)),
      m_prefs(*m_settings, QLocale()) {
    (void)m_memory->all();
    // The list from all() is dropped; the call is made so that lastError can be looked at. The
    // notice is set without a signal, since nothing can be connected to the model during its
    // construction.
    if (m_memory->lastError()) m_notice = std::string(AppTexts::layoutsUnreadable);
}

AppModel::~AppModel() {
    // The stop goes out before the wait, otherwise closing would last as long as the longest
    // conversion. The wait is needed because the jobs hold a plain pointer to this model; calls
    // they have queued by then are discarded by Qt together with the object.
    m_quitting.request_stop();
    m_executor->waitUntilIdle();
}

void AppModel::requireOwnThread() const {
    if (QThread::currentThread() != thread()) platform::fatal("AppModel: used off its own thread");
}

std::vector<QUuid> AppModel::tasks() const {
    std::vector<QUuid> ids;
    for (const auto& [id, task] : m_tasks) ids.push_back(id);
    return ids;
}

std::optional<std::int64_t> AppModel::reparseGeneration(const QUuid& id) const {
    const auto found = m_reparseGeneration.find(id);
    if (found == m_reparseGeneration.end()) return std::nullopt;
    return found->second;
}

// The pointer leads into m_files, so it must not be used after files have been added or removed.
StatementFile* AppModel::findFile(const QUuid& id) {
    const auto found =
        std::find_if(m_files.begin(), m_files.end(), [&](const auto& file) { return file.id == id; });
    return found == m_files.end() ? nullptr : &*found;
}

// addCollected appends new files at the end, so a smaller index also means added earlier.
// claimHash relies on this to decide between two copies.
std::optional<std::size_t> AppModel::position(const QUuid& id) const {
    const auto found =
        std::find_if(m_files.begin(), m_files.end(), [&](const auto& file) { return file.id == id; });
    if (found == m_files.end()) return std::nullopt;
    return static_cast<std::size_t>(found - m_files.begin());
}

// Returns a copy, which stays valid when the list changes but does not follow later changes to the
// file.
std::optional<StatementFile> AppModel::file(const QUuid& id) const {
    const auto at = position(id);
    if (!at) return std::nullopt;
    return m_files[*at];
}

std::optional<StatementFile> AppModel::selectedFile() const {
    if (!m_selection) return std::nullopt;
    return file(*m_selection);
}

std::vector<StatementFile> AppModel::filesWithResults() const {
    std::vector<StatementFile> withResults;
    std::copy_if(m_files.begin(), m_files.end(), std::back_inserter(withResults), [](const auto& file) {
        return file.result != nullptr;
    });
    return withResults;
}

bool AppModel::hasActiveFiles() const {
    return std::any_of(m_files.begin(), m_files.end(), [](const auto& file) {
        return file.phase == FilePhase::queued || file.phase == FilePhase::running;
    });
}

void AppModel::setSelection(std::optional<QUuid> selection) {
    requireOwnThread();
    // An unchanged value sends no signal, so a slot that writes the same value back cannot start a
    // loop.
    if (m_selection == selection) return;
    m_selection = selection;
    emit selectionChanged();
}

void AppModel::setShowExport(bool show) {
    requireOwnThread();
    if (m_showExport == show) return;
    m_showExport = show;
    emit showExportChanged();
}

void AppModel::setExportAll(bool all) {
    if (m_exportAll == all) return;
    m_exportAll = all;
    emit exportAllChanged();
}

void AppModel::setShowOnboarding(bool show) {
    requireOwnThread();
    if (m_showOnboarding == show) return;
    m_showOnboarding = show;
    emit showOnboardingChanged();
}

void AppModel::setConfirmClearAll(bool confirm) {
    requireOwnThread();
    if (m_confirmClearAll == confirm) return;
    m_confirmClearAll = confirm;
    emit confirmClearAllChanged();
}

void AppModel::clearNotice() {
    requireOwnThread();
    if (!m_notice) return;
    m_notice.reset();
    emit noticeChanged();
}

void AppModel::requestSearchFocus() {
    requireOwnThread();
    // A counter rather than a flag, so that a second request in a row is also seen as a change.
    ++m_searchFocusRequest;
    emit searchFocusRequestChanged();
}

// A notice the user has not dismissed yet stays: several events each leave their own line.
void AppModel::postNotice(std::string_view text) {
    if (m_notice) {
        *m_notice += '\n';
        *m_notice += text;
    } else {
        m_notice = std::string(text);
    }
    emit noticeChanged();
}

// The executor and the job's owner know only the job's own stop source. While the job runs, a
// callback passes a stop of m_quitting on to it, so one request in the destructor reaches all
// running jobs. If quitting was requested before the job began, the callback fires at once. The
// copies of a stop source share one state, so stopping the captured copy is enough.
void AppModel::submit(JobExecutor::Pool pool, const std::stop_source& stop, std::function<void()> job) {
    m_executor->submit(
        pool,
        [quitting = m_quitting.get_token(), stop, job = std::move(job)] {
            const std::stop_callback quit(quitting, [stop]() mutable { stop.request_stop(); });
            job();
        },
        stop.get_token());
}

void AppModel::add(std::vector<fs::path> urls) {
    requireOwnThread();
    if (urls.empty()) return;
    std::vector<std::pair<fs::path, bool>> access;
    access.reserve(urls.size());
    // Access is started before the job needs the paths, and the answer is kept for each one,
    // because addCollected must later stop exactly those that were granted.
    for (const auto& url : urls) access.emplace_back(url, m_scopes->startAccessing(url));
    // This source is not stored in m_tasks: collecting takes up no conversion slot, and only
    // quitting can stop it.
    std::stop_source stop;
    submit(JobExecutor::Pool::conversions,
           stop,
           [this, urls = std::move(urls), access, token = stop.get_token()] {
               auto collected = FileCollector::collect(urls, maxFilesPerAdd, token);
               QMetaObject::invokeMethod(
                   this,
                   [this, collected = std::move(collected), access] { addCollected(collected, access); },
                   Qt::QueuedConnection);
           });
}

void AppModel::addCollected(FileCollector::Result collected, std::vector<std::pair<fs::path, bool>> access) {
    requireOwnThread();
    // 1. Take in the items that are not listed yet.
    std::optional<QUuid> firstAdded;
    std::optional<QUuid> listedCandidate;
    for (auto& item : collected.items) {
        // The key must be made before the url is moved into the new file. m_paths grows during the
        // loop, so a path that occurs twice in one batch is caught here as well.
        std::string key = fileKey(item.url);
        if (const auto listed = m_paths.find(key); listed != m_paths.end()) {
            listedCandidate = listed->second;
            continue;
        }
        StatementFile added = StatementFile::added(std::move(item.url), std::move(item.root));
        m_paths.emplace(std::move(key), added.id);
        m_pending.push_back(added.id);
        if (!firstAdded) firstAdded = added.id;
        m_files.push_back(std::move(added));
    }
    // Sent once for the whole batch and before the selection changes, so views know the new file
    // by the time it is selected.
    if (firstAdded) emit filesChanged();
    // 2. Select the first new file, else the last one that was already listed.
    if (const std::optional<QUuid> chosen = firstAdded ? firstAdded : listedCandidate) {
        setSelection(chosen);
        // Sent even when setSelection stayed silent, as when the file that is already selected is
        // added again.
        emit addedFileSelected();
    }
    // 3. Tell what was left out.
    std::vector<std::string> messages;
    // Files of another kind, then paths where nothing is found: one named, or a count and names.
    const auto tell = [&messages](std::span<const std::string> names, auto one, auto many) {
        if (names.size() == 1) {
            messages.push_back(one(names.front()));
        } else if (names.size() > 1) {
            messages.push_back(many(countText(static_cast<std::int64_t>(names.size()), "file"), names));
        }
    };
    tell(collected.skipped, AppTexts::skippedOne, AppTexts::skippedMany);
    tell(collected.missing, AppTexts::missingOne, AppTexts::missingMany);
    if (collected.truncated) messages.push_back(AppTexts::onlyFirstAdded(maxFilesPerAdd));
    // Without this line a request that turned up nothing at all would end without any answer to
    // the user.
    if (collected.items.empty() && collected.skipped.empty() && collected.missing.empty())
        messages.emplace_back(AppTexts::nothingToAdd);
    if (!messages.empty()) {
        std::string text;
        for (const auto& message : messages) text += (text.empty() ? "" : "\n") + message;
        postNotice(text);
    }
    // 4. Start what may start, 5. and let go of the given items.
    pump();
    // Conversions started above do not depend on this access; each readJob starts its own for the
    // root of its file.
    for (const auto& [url, granted] : access) {
        if (granted) m_scopes->stopAccessing(url);
    }
}

void AppModel::pump() {
    requireOwnThread();
    // The size of m_tasks is the number of slots in use, since an entry exists from
    // startConversion until finish or dropDuplicate erases it.
    while (m_tasks.size() < maxRunningConversions && !m_pending.empty()) {
        const QUuid id = m_pending.front();
        m_pending.pop_front();
        StatementFile* file = findFile(id);
        // An id whose file is gone or no longer waiting is passed over without using a slot, and
        // the loop goes on to the next.
        if (file == nullptr || file->phase != FilePhase::queued) continue;
        // The file pointer is used again after the signal, so a slot on fileChanged must not add
        // or remove files directly.
        file->phase = FilePhase::running;
        emit fileChanged(id);
        startConversion(*file);
    }
}

// A conversion is two jobs split at the hash claim, which the GUI thread decides in one call.
void AppModel::startConversion(StatementFile& file) {
    // The number tells two conversions of the same file apart; the file id alone could not.
    const std::uint64_t job = ++m_lastJob;
    std::stop_source stop;
    // Entered before the job is submitted, so the loop in pump counts the slot on its next round.
    m_tasks.insert_or_assign(file.id, Task{job, stop});
    // The job gets copies of what it needs, because the worker thread must not read m_files.
    submit(
        JobExecutor::Pool::conversions,
        stop,
        [this, id = file.id, job, url = file.url, root = file.accessRoot] { readJob(id, job, url, root); });
}

void AppModel::readJob(QUuid id, std::uint64_t job, fs::path url, fs::path root) {
    // Held by shared pointer so that it can travel with the bytes through claimAndConvert into
    // convertJob and span both jobs.
    auto access = std::make_shared<Access>(m_scopes, std::move(root));
    try {
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(readWithinLimit(*m_reader, url));
        std::string hash = platform::SHA256::hex(platform::SHA256::hash(std::span(*bytes)));
        QMetaObject::invokeMethod(
            this,
            [this, id, job, hash = std::move(hash), bytes = std::move(bytes), access] {
                claimAndConvert(id, job, hash, bytes, access);
            },
            Qt::QueuedConnection);
    } catch (...) {
        // A cancellation inside readWithinLimit takes this way too; finish tells it from a real
        // failure by its type.
        QMetaObject::invokeMethod(
            this,
            [this, id, job, error = std::current_exception()] { finish(id, job, error); },
            Qt::QueuedConnection);
    }
}

void AppModel::claimAndConvert(const QUuid& id, std::uint64_t job, const std::string& hash, Bytes bytes,
                               std::shared_ptr<Access> access) {
    requireOwnThread();
    const auto task = m_tasks.find(id);
    const bool ownSlot = task != m_tasks.end() && task->second.job == job;
    // The file may have been removed, stopped or started anew while the call was queued. If the
    // slot belongs to a newer job, finish leaves it alone and only calls pump.
    if (!ownSlot || task->second.stop.stop_requested() || findFile(id) == nullptr) {
        finish(id, job, std::make_exception_ptr(platform::Cancelled()));
        return;
    }
    // On a refused claim the file is removed and its slot freed, so finish is not called for it.
    if (!claimHash(hash, id)) {
        dropDuplicate(id, std::nullopt);
        return;
    }
    // Looked up again because claimHash may have removed another file, which moves the entries
    // behind it.
    const StatementFile& file = *findFile(id);
    submit(JobExecutor::Pool::conversions,
           task->second.stop,
           [this, id, job, name = fileName(file.url), bytes = std::move(bytes), access = std::move(access)] {
               convertJob(id, job, name, bytes, access);
           });
}

void AppModel::convertJob(QUuid id, std::uint64_t job, std::string fileName, Bytes bytes,
                          std::shared_ptr<Access> access) {
    Outcome outcome;
    try {
        auto result = m_engine->convert(
            *bytes, fileName, [this, id](const ConversionProgress& report) { relayProgress(id, report); });
        // Catches a stop that came too late for the engine to notice; the complete result is then
        // thrown away and the file ends as cancelled.
        platform::checkCancellation();
        outcome = std::make_shared<const ConversionResult>(std::move(result));
    } catch (...) {
        outcome = std::current_exception();
    }
    access.reset();
    QMetaObject::invokeMethod(
        this,
        [this, id, job, outcome = std::move(outcome)] { finish(id, job, outcome); },
        Qt::QueuedConnection);
}

// Called by the engine during the conversion, so id and report are copied into the queued call
// rather than kept as references.
void AppModel::relayProgress(const QUuid& id, const ConversionProgress& report) {
    QMetaObject::invokeMethod(
        this, [this, id, report] { updateProgress(report, id); }, Qt::QueuedConnection);
}

void AppModel::updateProgress(const ConversionProgress& report, const QUuid& id) {
    requireOwnThread();
    const StatementFile* file = findFile(id);
    // A report can still be queued when its file is removed or stopped; storing it would leave a
    // progress entry that nothing clears.
    if (file == nullptr || file->phase != FilePhase::running) return;
    m_progress.insert_or_assign(id, report);
    emit progressChanged(id);
}

void AppModel::finish(const QUuid& id, std::uint64_t job, const Outcome& outcome) {
    requireOwnThread();
    // 1. Free the slot when it is still this job's; a dropped or cleared file's slot is gone already.
    const auto task = m_tasks.find(id);
    // If job 4 was given up and job 7 now runs for the same file, the answer of job 4 ends here
    // and leaves the slot of job 7 untouched.
    if (task == m_tasks.end() || task->second.job != job) {
        pump();
        return;
    }
    m_tasks.erase(task);
    if (m_progress.erase(id) > 0) emit progressChanged(id);
    // 2. A removed file leaves only its slot behind.
    StatementFile* file = findFile(id);
    if (file == nullptr) {
        pump();
        return;
    }
    if (const auto* result = std::get_if<std::shared_ptr<const ConversionResult>>(&outcome)) {
        // 3. Converted.
        file->phase = FilePhase::done;
        // A new conversion has no changes yet, so base and result start as the same object.
        replaceResult(*file, *result, *result);
        emit baseReplaced(id);
    } else if (const auto& error = std::get<std::exception_ptr>(outcome); isCancellation(error)) {
        // 4. Cancelled: the claim goes, so a copy added later is converted.
        file->phase = FilePhase::cancelled;
        // There is no hash when the stop came before the claim. The owner is compared as well,
        // because an earlier file may have taken the claim over.
        if (file->contentHash) {
            const auto claim = m_hashes.find(*file->contentHash);
            if (claim != m_hashes.end() && claim->second == id) m_hashes.erase(claim);
        }
    } else {
        // 5. Failed: the claim stays, so a copy of a file the engine refused is not tried again.
        file->phase = FilePhase::failed;
        file->error = failureText(error, fileName(file->url));
    }
    emit fileChanged(id);
    pump();
}

bool AppModel::claimHash(const std::string& hash, const QUuid& id) {
    requireOwnThread();
    StatementFile* file = findFile(id);
    // A file that is gone must not take a listed owner's claim.
    if (file == nullptr) return true;
    // Stored before the decision, even if the claim is then refused, because dropDuplicate finds
    // the other copy by comparing hashes.
    file->contentHash = hash;
    emit fileChanged(id);
    const auto owner = m_hashes.find(hash);
    // The claim is free if nobody holds it, if this file holds it already, or if its owner is no
    // longer listed.
    if (owner == m_hashes.end() || owner->second == id || !position(owner->second)) {
        m_hashes.insert_or_assign(hash, id);
        return true;
    }
    const QUuid ownerID = owner->second;
    const StatementFile* ownerFile = findFile(ownerID);
    // The earlier file keeps priority only over an owner without a result: a converted file and the
    // user's fixes to it are never dropped for a copy of it.
    if (*position(ownerID) < *position(id) || ownerFile->result != nullptr) return false;
    // The claim changes hands before the old owner is removed, so the removal cannot take it away.
    owner->second = id;
    dropDuplicate(ownerID, id);
    return true;
}

void AppModel::dropDuplicate(const QUuid& id, std::optional<QUuid> keep) {
    requireOwnThread();
    const StatementFile* dropped = findFile(id);
    if (dropped == nullptr) return;
    // The names are worked out first, since removeFile makes the dropped pointer invalid.
    std::string name = fileName(dropped->url);
    std::optional<std::string> otherName;
    for (const auto& other : m_files) {
        if (other.id == id) continue;
        // The other copy is the file named by keep or one with an equal hash. If none is found,
        // otherName stays empty and the notice gets the bare name alone.
        if ((keep && other.id == *keep) ||
            (dropped->contentHash && other.contentHash == dropped->contentHash)) {
            std::tie(name, otherName) = distinctNames(dropped->url, other.url);
            break;
        }
    }
    // The dropped file may still be converting. Erasing its entry frees the slot now, and the
    // job's later answer is ignored by finish for lack of an entry.
    if (const auto task = m_tasks.find(id); task != m_tasks.end()) {
        task->second.stop.request_stop();
        m_tasks.erase(task);
    }
    removeFile(id, keep.has_value());
    postNotice(AppTexts::duplicateDropped(name, otherName));
    pump();
}

void AppModel::removeFile(const QUuid& id, bool keepClaim) {
    requireOwnThread();
    const auto at = position(id);
    if (!at) return;
    const StatementFile& file = m_files[*at];
    // Giving up the claim lets a later copy of the same content be converted; it is left alone
    // when another file has taken it over.
    if (!keepClaim && file.contentHash) {
        const auto claim = m_hashes.find(*file.contentHash);
        if (claim != m_hashes.end() && claim->second == id) m_hashes.erase(claim);
    }
    std::erase(m_pending, id);
    if (m_progress.erase(id) > 0) emit progressChanged(id);
    // The key is derived from file, a reference into m_files, so this must come before the erase
    // below.
    m_paths.erase(fileKey(file.url));
    m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(*at));
    emit filesChanged();
    if (m_selection == id) {
        if (m_files.empty()) {
            setSelection(std::nullopt);
        } else {
            // The file that moved into the gap is selected, or the new last one. Of three files,
            // removing index 1 gives min(1, 1), the former third; removing index 2 gives min(2,
            // 1), the one before it.
            setSelection(m_files[std::min(*at, m_files.size() - 1)].id);
        }
    }
}

void AppModel::showOpenPanel() {
    requireOwnThread();
    if (!m_ui) return;
    // The panel answers in the order the items were clicked; they are added as the file manager lists them.
    auto chosen = m_ui->chooseStatements(AppTexts::openPanelTitle, AppTexts::openPanelAccept);
    // An empty choice needs no check here, because add returns at once for an empty list.
    add(FileCollector::inFileManagerOrder(std::move(chosen)));
}

void AppModel::exportSelected() {
    requireOwnThread();
    const auto selected = selectedFile();
    if (!selected || !selected->result) return;
    // Set before the export is shown, so a slot on showExportChanged already reads the right
    // scope; exportAllFiles keeps the same order.
    setExportAll(false);
    setShowExport(true);
}

void AppModel::exportAllFiles() {
    requireOwnThread();
    if (std::none_of(
            m_files.begin(), m_files.end(), [](const auto& file) { return file.result != nullptr; })) {
        return;
    }
    setExportAll(true);
    setShowExport(true);
}

void AppModel::replaceResult(StatementFile& file, std::shared_ptr<const ConversionResult> base,
                             std::shared_ptr<const ConversionResult> result) {
    file.base = std::move(base);
    file.result = std::move(result);
    // Counts each replacement, so a holder of an older copy of the file can tell that its result
    // is out of date.
    ++file.version;
}
}  // namespace mirovan
