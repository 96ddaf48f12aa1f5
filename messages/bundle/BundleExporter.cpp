#include "messages/bundle/BundleExporter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/bundle/AttachmentNaming.h"
#include "messages/bundle/ExhibitWorkbook.h"
#include "messages/bundle/ExportHasher.h"
#include "messages/bundle/ExportNaming.h"
#include "messages/bundle/ExportRedaction.h"
#include "messages/bundle/TextAppendix.h"
#include "messages/bundle/detail/BundleFileCalls.h"
#include "platform/Cancellation.h"
#include "platform/FileDescriptor.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/RegularFile.h"
#include "platform/SHA256.h"
#include "platform/ThreadPool.h"
#include "platform/UUID.h"
#include "platform/Unicode.h"
#include "workbook/ExportError.h"
#include "workbook/XLSXWriter.h"

namespace pelliton {
namespace detail {
BundleFileCalls& bundleFileCalls() {
    static BundleFileCalls calls{&::write, &::close, &::link};
    return calls;
}
}  // namespace detail

namespace BundleExporter {
namespace fs = std::filesystem;

namespace {
constexpr int chunksPerCancellationCheck = 64;
/// Copies running at once, each holding its source open.
constexpr std::size_t copiesInFlight = 32;

/// A source file opened for copying, or why it was not.
struct OpenedSource {
    std::optional<platform::RegularFile> file{};
    bool isUnreadable = false;  // there, but the account may not read it or reading failed
};
OpenedSource openSource(const fs::path& source);
std::pair<std::string, std::int64_t> copyOpened(platform::RegularFile& input, const fs::path& destination,
                                                const workbook::ExportCancellation* cancellation);
constexpr std::int64_t attachmentNameByteLimit = 132;

void checkCancellation(const BundleRequest& request) {
    if (request.cancellation) {
        request.cancellation->check();
    } else {
        platform::checkCancellation();
    }
}

void report(const BundleRequest& request, double fraction, std::string_view text) {
    if (request.progress) request.progress(fraction, text);
}

[[noreturn]] void throwFileError(const fs::path& path, int code) {
    throw platform::FileError(
        platform::FileError::Kind::ioError, code, path.string() + ": " + std::strerror(code));
}

/// The folder with missing parents; an existing one is fine.
void createFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throwFileError(folder, error.value());
}

std::string lastPathComponent(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

/// Where an attachment's file is, or that the source has one that could not be had.
struct SourceFile {
    std::optional<fs::path> path{};
    bool isUnreadable = false;
};

SourceFile sourceFile(const BundleRequest& request, const Attachment& attachment) {
    if (!request.materialize) {
        if (attachment.localURL) return {fs::path(attachment.localURL->path())};
        return {};
    }
    try {
        return {request.materialize(attachment)};
    } catch (const platform::Cancelled&) {
        throw;  // a stop request is not a missing file
    } catch (const std::exception&) {
        // The source has the file, or may have it, but could not give it: not a file never there.
        return {.isUnreadable = true};
    }
}

bool isRegularFileNoFollow(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void writeAll(int descriptor, const std::uint8_t* bytes, std::size_t count, const fs::path& destination) {
    while (count > 0) {
        const ssize_t written = detail::bundleFileCalls().write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        // The errno travels with the error, so a full disk can be told as one.
        if (written < 0) throwFileError(destination, errno);
        if (written == 0) throwFileError(destination, EIO);
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

std::string workbookTitle(const BundleRequest& request, const std::optional<std::string>& label) {
    std::string title;
    if (label && !label->empty()) title = *label;
    const std::string conversation = request.info.terms.scrub(request.selection.conversation.title);
    if (!conversation.empty()) title += (title.empty() ? "" : ": ") + conversation;
    return title;
}

/// Renames without replacing an existing entry; false with errno set when it did not. Where the
/// file system cannot refuse to replace, the name is claimed with an empty folder first, which
/// the rename then replaces.
bool moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::mkdir(to.c_str(), 0755) != 0) return false;
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int code = errno;
    ::rmdir(to.c_str());
    errno = code;
    return false;
}

/// The folder a bundle of `baseName` would take now: "name", else the first free numbered name.
/// Its name bounds the attachment names; `cannotCreateFolder` when all 10,000 are taken.
fs::path firstFreeFolder(const fs::path& destination, std::string_view baseName) {
    const std::string base = platform::Unicode::nfc(baseName);
    fs::path candidate;
    for (int attempt = 1; attempt <= folderAttempts; ++attempt) {
        candidate = destination / (attempt == 1 ? base : base + " (" + std::to_string(attempt) + ")");
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0 && errno == ENOENT) return candidate;
    }
    throw workbook::ExportError(workbook::ExportError::Case::cannotCreateFolder, candidate.string());
}

/// The hidden folder a bundle is built in, locked while this export runs.
class BuildingFolder {
public:
    /// Makes the folder in `destination`; `cannotCreateFolder` naming `planned`, the folder the
    /// user will look for, when it cannot be made.
    static BuildingFolder create(const fs::path& destination, const fs::path& planned) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path path = destination / (std::string(buildingFolderPrefix) + platform::randomUUID());
            if (::mkdir(path.c_str(), 0755) != 0) {
                if (errno == EEXIST) continue;
                break;
            }
            // The umask may have taken bits away; the bundle's folders are 0755.
            ::chmod(path.c_str(), 0755);
            platform::FileDescriptor lock(
                ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (lock.get() < 0) {
                ::rmdir(path.c_str());
                break;
            }
            // A file system without locks keeps its folders from every sweep, which needs the lock.
            if (::flock(lock.get(), LOCK_EX) != 0) return BuildingFolder(path, std::move(lock));
            // Another export's sweep may have taken the folder before the lock held it.
            const auto held = platform::identityOf(lock.get());
            const auto named = platform::identityOf(path);
            if (held && named && held->device == named->device && held->inode == named->inode)
                return BuildingFolder(path, std::move(lock));
        }
        throw workbook::ExportError(workbook::ExportError::Case::cannotCreateFolder, planned.string());
    }

    [[nodiscard]] const fs::path& path() const { return m_path; }

private:
    BuildingFolder(fs::path path, platform::FileDescriptor lock)
        : m_path(std::move(path)), m_lock(std::move(lock)) {}

    fs::path m_path;
    platform::FileDescriptor m_lock;  // held to the end of the export, renamed folder and all
};

/// Removes the hidden folders of bundles whose export no longer runs (killed, crashed, or cut
/// off by a power loss): ours, by their prefix, and not locked.
void removeAbandonedBundles(const fs::path& destination) {
    std::error_code error;
    for (fs::directory_iterator entry(destination, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path path = entry->path();
        if (!path.filename().string().starts_with(buildingFolderPrefix)) continue;
        const platform::FileDescriptor folder(
            ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid()) continue;
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;  // its export is running
        platform::removeQuietly(path);
    }
}

/// Steps 6 to 11, run in the hidden folder the bundle is built in; the paths it returns are
/// inside that folder.
BundleResult fillFolder(const BundleRequest& request, const Render& render, const fs::path& folder,
                        const std::string& folderName, const std::string& baseName,
                        const std::optional<std::string>& label) {
    // 6. Attachments.
    report(request, 0.02, "Copying attachments");
    std::vector<ExportedAttachment> records = copyAttachments(request, folder, folderName);

    // 7. The render context's maps; later records replace earlier ones.
    PDFRenderContext context{
        .folderURL = folder, .pdfURL = folder / (baseName + ".pdf"), .attachments = records};
    for (const ExportedAttachment& record : records) {
        context.attachmentNames.insert_or_assign(record.attachmentID, record.displayName);
        if (record.relativePath && record.sha256) {
            context.attachmentHashes.insert_or_assign(record.attachmentID, *record.sha256);
            context.attachmentFiles.insert_or_assign(record.attachmentID, folder / *record.relativePath);
        }
    }

    // 8. The PDF.
    checkCancellation(request);
    report(request, 0.15, "Creating the PDF");
    const PDFRenderOutput pdfOutput = render(context);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(context.pdfURL, error))) {
        throw workbook::ExportError(workbook::ExportError::Case::fileNotWritten, context.pdfURL.string());
    }
    const fs::path pdfURL = normalizeFileName(context.pdfURL);

    // 9. The workbook, while the text copy is written beside it and the PDF is hashed: neither
    //    depends on the workbook.
    checkCancellation(request);
    std::future<std::string> pdfHash =
        std::async(std::launch::async, [&pdfURL] { return ExportHasher::fileSHA256(pdfURL); });
    const fs::path textPath = folder / TextAppendix::fileName;
    std::future<std::string> appendix;
    if (request.info.scope.textAppendix) {
        appendix = std::async(std::launch::async, [&request, &pdfOutput, &textPath] {
            const std::string text = TextAppendix::write(request.selection,
                                                         request.options,
                                                         ExportRedaction::byMessage(request.redactions),
                                                         pdfOutput.messagePages,
                                                         pdfOutput.messageBates,
                                                         request.info,
                                                         request.exportDate);
            platform::writeFileAtomically(textPath, std::string_view(text));
            return ExportHasher::fileSHA256(textPath);
        });
    }
    report(request, 0.88, "Creating the Excel workbook");
    const fs::path workbookPath = folder / (baseName + ".xlsx");
    const std::vector<workbook::XLSXSheet> sheets = ExhibitWorkbook::sheets(request.selection,
                                                                            request.options,
                                                                            request.redactions,
                                                                            request.sources,
                                                                            records,
                                                                            pdfOutput,
                                                                            pdfURL.filename().string(),
                                                                            request.exportDate,
                                                                            request.info);
    const workbook::XLSXWriter writer{
        .timeZone = request.options.timeZone,
        .modified = request.exportDate,
        .title = workbookTitle(request, label),
        .creator = "Pelliton " + request.info.version.version + " (" + request.info.version.build + ")",
        .cancellation = request.cancellation,
    };
    writer.write(sheets, workbookPath);
    const fs::path xlsxURL = normalizeFileName(workbookPath);

    // 10. The text copy, when asked for, and the hashes taken beside the workbook.
    checkCancellation(request);
    const std::string pdfSHA256 = pdfHash.get();
    std::optional<std::string> textSHA256;
    if (appendix.valid()) textSHA256 = appendix.get();

    // 11. The checksums, written last.
    report(request, 0.97, "Computing checksums");
    std::vector<BundleResult::FileHash> entries;
    for (const ExportedAttachment& record : records) {
        if (record.relativePath && record.sha256) entries.push_back({*record.relativePath, *record.sha256});
    }
    entries.push_back({pdfURL.filename().string(), pdfSHA256});
    entries.push_back({xlsxURL.filename().string(), ExportHasher::fileSHA256(xlsxURL)});
    if (textSHA256) entries.push_back({textPath.filename().string(), *textSHA256});
    sortFileHashes(entries);
    const fs::path checksumsURL = folder / checksumsFileName;
    platform::writeFileAtomically(checksumsURL, std::string_view(checksumText(entries)));

    return BundleResult{.folderURL = folder,
                        .pdfURL = pdfURL,
                        .xlsxURL = xlsxURL,
                        .checksumsURL = checksumsURL,
                        .attachments = std::move(records),
                        .fileHashes = std::move(entries),
                        .pdfOutput = pdfOutput};
}
}  // namespace

BundleResult export_(const BundleRequest& request, const Render& render) {
    // 1. The label, trimmed of spaces and tabs but not of line breaks.
    std::optional<std::string> label;
    if (request.options.exhibitLabel)
        label = std::string(platform::Unicode::trimSpaceOrTab(*request.options.exhibitLabel));

    // 2. to 5. The base name, the destination cleared of bundles that killed exports left
    //    half-built, the name the bundle will take and the hidden folder it is built in.
    const std::string baseName = ExportNaming::folderBaseName(label,
                                                              request.selection.conversation.title,
                                                              request.selection.messages,
                                                              request.options.timeZone,
                                                              request.exportDate,
                                                              request.info.terms);
    checkCancellation(request);
    createFolders(request.destination);
    removeAbandonedBundles(request.destination);
    const fs::path planned = firstFreeFolder(request.destination, baseName);
    BuildingFolder building = BuildingFolder::create(request.destination, planned);

    // 6. to 12. Any failure from here on leaves no folder behind; the bundle takes its name
    //    only once it is whole, so neither does a crash or a kill.
    try {
        BundleResult result =
            fillFolder(request, render, building.path(), planned.filename().string(), baseName, label);
        const fs::path folder = createExportFolder(building.path(), request.destination, baseName);
        result.folderURL = folder;
        result.pdfURL = folder / result.pdfURL.filename();
        result.xlsxURL = folder / result.xlsxURL.filename();
        result.checksumsURL = folder / result.checksumsURL.filename();
        try {
            report(request, 1.0, "Export finished");
        } catch (...) {
            platform::removeQuietly(folder);
            throw;
        }
        return result;
    } catch (...) {
        platform::removeQuietly(building.path());
        throw;
    }
}

fs::path createExportFolder(const fs::path& built, const fs::path& destination, std::string_view baseName) {
    const std::string base = platform::Unicode::nfc(baseName);
    fs::path candidate;
    for (int attempt = 1; attempt <= folderAttempts; ++attempt) {
        candidate = destination / (attempt == 1 ? base : base + " (" + std::to_string(attempt) + ")");
        if (moveWithoutReplacing(built, candidate)) return candidate;
        if (errno != EEXIST && errno != ENOTEMPTY) break;
    }
    throw workbook::ExportError(workbook::ExportError::Case::cannotCreateFolder, candidate.string());
}

std::vector<ExportedAttachment> copyAttachments(const BundleRequest& request, const fs::path& exportFolder,
                                                std::string_view folderName) {
    // 1. Re-anchored redactions and the withheld messages.
    const std::map<std::string, Redaction> redactions = ExportRedaction::reanchored(
        ExportRedaction::byMessage(request.redactions), request.selection.messages);
    std::unordered_set<std::string> withheld;
    for (const auto& [id, redaction] : redactions) {
        if (redaction.redactAttachments) withheld.insert(id);
    }
    // 2. and 3. Names, the date prefix, the folder and the name budget.
    const std::map<std::string, std::string> exportNames =
        AttachmentNaming::exportName(request.selection.messages, redactions, request.info.terms);
    const WholeSecondDateFormatter formatter =
        ExportNaming::posixFormatter("yyyy-MM-dd HHmmss", request.options.timeZone);
    const fs::path attachmentsFolder = exportFolder / attachmentsFolderName;
    const auto folderUnits =
        static_cast<std::int64_t>(platform::Unicode::utf16Length(platform::Unicode::nfc(folderName)));
    const std::int64_t budget = std::clamp<std::int64_t>(
        ExportNaming::attachmentPathUnitBudget - (folderUnits + 1 + 11 + 1 + 18 + 6), 24, 102);
    std::unordered_set<std::string> used;

    // 4. The progress counter covers withheld attachments too.
    std::int64_t total = 0;
    for (const Message& message : request.selection.messages)
        total += static_cast<std::int64_t>(message.attachments.size());
    total = std::max<std::int64_t>(total, 1);
    std::int64_t counter = 0;

    // 5. Each attachment in order: named, and its source opened, here; copied and hashed on the
    //    copiers, a few files at once. A source that cannot be opened gives its name back, so
    //    the names never depend on how the copies run.
    //    A source already copied for an earlier attachment (one file shared by many messages)
    //    is not written again: its copy gets the later name too, as a hard link, once it is
    //    done; where the file system has no hard links, it is copied after all.
    struct Copy {
        std::size_t record = 0;
        std::future<std::pair<std::string, std::int64_t>> result{};  // none for a link
        std::optional<std::size_t> linkTo{};                         // the record whose copy to link
        std::shared_ptr<std::optional<platform::RegularFile>> input{};
    };
    std::vector<ExportedAttachment> records;
    std::deque<Copy> copies;
    std::optional<platform::ThreadPool> copiers;
    std::map<platform::FileIdentity, std::size_t> copiedSources;
    bool linksWork = true;
    const auto collectOldest = [&] {
        Copy copy = std::move(copies.front());
        copies.pop_front();
        ExportedAttachment& record = records[copy.record];
        if (copy.linkTo) {
            const ExportedAttachment& copied = records[*copy.linkTo];
            const fs::path destination = exportFolder / *record.relativePath;
            if (detail::bundleFileCalls().link((exportFolder / *copied.relativePath).c_str(),
                                               destination.c_str()) == 0) {
                record.sha256 = copied.sha256;
                record.byteCount = copied.byteCount;
                return;
            }
            linksWork = false;
            const auto [sha256, byteCount] =
                copyOpened(**copy.input, destination, request.cancellation.get());
            record.sha256 = sha256;
            record.byteCount = byteCount;
            return;
        }
        const auto [sha256, byteCount] = copy.result.get();
        record.sha256 = sha256;
        record.byteCount = byteCount;
    };
    try {
        for (const Message& message : request.selection.messages) {
            for (const Attachment& attachment : message.attachments) {
                ++counter;
                if (withheld.contains(message.id)) continue;
                checkCancellation(request);
                if (counter % 10 == 0) {
                    report(request,
                           (static_cast<double>(counter) * 0.13) / static_cast<double>(total) + 0.02,
                           "Copying attachments");
                }
                ExportedAttachment record{
                    .messageID = message.id,
                    .attachmentID = attachment.id,
                    .messageDate = message.date,
                    .sender = message.sender,
                    .originalName = attachment.filename,
                    .displayName = ExportedAttachment::displayNameFor(
                        attachment.id, attachment.filename, exportNames, request.info.terms),
                    .mimeType = attachment.mimeType,
                    .byteCount = attachment.byteCount,
                };
                const SourceFile source = sourceFile(request, attachment);
                if (!source.path || !isRegularFileNoFollow(*source.path)) {
                    // A record its database lost is in the source, but could not be read from it.
                    record.isUnreadable = source.isUnreadable || attachment.isRecordLost;
                    records.push_back(std::move(record));
                    continue;
                }
                if (used.empty()) {
                    createFolders(attachmentsFolder);
                    ::chmod(attachmentsFolder.c_str(), 0755);
                }
                const std::string safeName = ExportNaming::sanitizeFileName(
                    lastPathComponent(record.displayName), "attachment", attachmentNameByteLimit, budget);
                const std::string fileName = platform::Unicode::nfc(
                    ExportNaming::uniqueFileName(formatter.string(message.date) + " " + safeName, used));
                OpenedSource opened = openSource(*source.path);
                auto input = std::make_shared<std::optional<platform::RegularFile>>(std::move(opened.file));
                if (!*input) {
                    used.erase(platform::Unicode::lowercased(fileName));
                    record.isUnreadable = opened.isUnreadable;
                    records.push_back(std::move(record));
                    continue;
                }
                record.relativePath = std::string(attachmentsFolderName) + "/" + fileName;
                records.push_back(std::move(record));
                if (copies.size() >= copiesInFlight) collectOldest();
                const std::optional<platform::FileIdentity> identity =
                    platform::identityOf((*input)->descriptor());
                if (identity && linksWork) {
                    const auto [copied, first] = copiedSources.try_emplace(*identity, records.size() - 1);
                    if (!first) {
                        copies.push_back(
                            {.record = records.size() - 1, .linkTo = copied->second, .input = input});
                        continue;
                    }
                }
                if (!copiers) copiers.emplace(std::min<std::size_t>(4, std::thread::hardware_concurrency()));
                auto task = std::make_shared<std::packaged_task<std::pair<std::string, std::int64_t>()>>(
                    [input,
                     destination = attachmentsFolder / fileName,
                     cancellation = request.cancellation,
                     token = platform::currentStopToken()] {
                        const platform::TaskScope scope(token);
                        return copyOpened(**input, destination, cancellation.get());
                    });
                copies.push_back({records.size() - 1, task->get_future()});
                (void)copiers->submit([task] { (*task)(); });
            }
        }
        while (!copies.empty()) collectOldest();
    } catch (...) {
        // The copies still running write into the folder the caller removes.
        for (Copy& copy : copies) {
            if (copy.result.valid()) copy.result.wait();
        }
        throw;
    }
    return records;
}

std::optional<std::pair<std::string, std::int64_t>> copyFile(
    const fs::path& source, const fs::path& destination, const workbook::ExportCancellation* cancellation) {
    OpenedSource opened = openSource(source);
    if (!opened.file) return std::nullopt;
    return copyOpened(*opened.file, destination, cancellation);
}

namespace {
OpenedSource openSource(const fs::path& source) {
    // A regular file only: opened without blocking and without following a final link, so a
    // FIFO or link swapped in after the lstat is refused rather than waited on.
    try {
        return {platform::RegularFile(source, platform::FinalLink::refuse)};
    } catch (const platform::FileError& error) {
        // Gone, or no longer a file: not there. Refused or failing: there, but unread.
        using Kind = platform::FileError::Kind;
        return {.isUnreadable = error.kind() == Kind::permissionDenied || error.kind() == Kind::ioError};
    }
}

std::pair<std::string, std::int64_t> copyOpened(platform::RegularFile& input, const fs::path& destination,
                                                const workbook::ExportCancellation* cancellation) {
    // 2. A new destination; an existing file is never overwritten.
    const int output =
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (output < 0)
        throw workbook::ExportError(workbook::ExportError::Case::fileNotWritten, destination.string());
    bool open = true;
    try {
        ::fchmod(output, 0644);
        // 3. Hash while copying, one chunk at a time.
        platform::SHA256::Hasher hasher;
        std::vector<std::uint8_t> buffer(copyChunkSize);
        std::int64_t totalBytes = 0;
        std::int64_t chunks = 0;
        for (std::size_t count; (count = input.read(buffer)) != 0;) {
            const std::span<const std::uint8_t> chunk(buffer.data(), count);
            ExportHasher::update(chunk, hasher);
            writeAll(output, buffer.data(), count, destination);
            totalBytes += static_cast<std::int64_t>(count);
            if (++chunks % chunksPerCancellationCheck == 0) {
                if (cancellation) {
                    cancellation->check();
                } else {
                    platform::checkCancellation();
                }
            }
        }
        // 4. A failed close can mean the data never reached the disk: the copy is not recorded.
        open = false;
        if (detail::bundleFileCalls().close(output) != 0) {
            throw workbook::ExportError(workbook::ExportError::Case::fileNotWritten, destination.string());
        }
        return std::pair{platform::SHA256::hex(hasher.finish()), totalBytes};
    } catch (...) {
        if (open) ::close(output);
        throw;
    }
}
}  // namespace

fs::path normalizeFileName(const fs::path& url) {
    const std::string name = platform::Unicode::nfc(url.filename().string());
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x7F; })) {
        return url;
    }
    const fs::path folder = url.parent_path();
    const fs::path temporary = folder / (".pelliton-rename-" + platform::randomUUID());
    if (::rename(url.c_str(), temporary.c_str()) != 0) {
        throw workbook::ExportError(workbook::ExportError::Case::fileNotWritten, url.string());
    }
    const fs::path target = folder / name;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::rename(temporary.c_str(), url.c_str());
        throw workbook::ExportError(workbook::ExportError::Case::fileNotWritten, url.string());
    }
    return target;
}

void sortFileHashes(std::vector<BundleResult::FileHash>& entries) {
    // UTF-8 bytes compared unsigned sort as the code points they encode.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& left, const auto& right) {
        return platform::Unicode::nfc(left.relativePath) < platform::Unicode::nfc(right.relativePath);
    });
}

std::string checksumText(const std::vector<BundleResult::FileHash>& entries) {
    std::string text;
    for (const BundleResult::FileHash& entry : entries) {
        text += entry.sha256 + "  " + platform::Unicode::nfc(entry.relativePath) + "\n";
    }
    return text;
}
}  // namespace BundleExporter
}  // namespace pelliton
