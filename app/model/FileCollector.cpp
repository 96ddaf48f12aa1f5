#include "app/model/FileCollector.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include "app/model/AppTexts.h"
#include "platform/Fatal.h"
#include "platform/Unicode.h"

namespace mirovan::FileCollector {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t csvLimitBytes = 50 * 1'048'576;
constexpr std::int64_t fileLimitBytes = 300 * 1'048'576;

const std::unordered_set<std::string_view>& acceptedExtensions() {
    static const std::unordered_set<std::string_view> extensions{
        "pdf", "csv", "tsv", "txt", "png", "jpg", "jpeg", "tif", "tiff", "heic"};
    return extensions;
}

const std::unordered_set<std::string_view>& csvLikeExtensions() {
    static const std::unordered_set<std::string_view> extensions{"csv", "tsv", "txt"};
    return extensions;
}

/// The extension without its dot, lower-cased; empty for "README" and ".pdf".
std::string lowerExtension(const fs::path& name) {
    const std::string extension = name.extension().string();
    if (extension.empty()) return {};
    const std::string_view bare = std::string_view(extension).substr(1);
    return platform::Unicode::isASCII(bare) ? platform::Unicode::asciiLowercased(bare)
                                            : platform::Unicode::lowercased(bare);
}

std::string lastComponent(const fs::path& path) {
    if (path.has_filename()) return path.filename().string();
    return path.parent_path().filename().string();
}

/// The file manager's order of paths: numbers inside names by value, letter case ignored.
class FinderOrder {
public:
    FinderOrder() {
        UErrorCode status = U_ZERO_ERROR;
        m_collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status)) m_collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        if (U_FAILURE(status)) platform::fatal("file collector: no collator");
        m_collator->setStrength(icu::Collator::SECONDARY);
    }

    /// Negative, zero or positive as `a` sorts before, with or after `b`. The collator skips the
    /// paths' shared beginning, so siblings cost only their names.
    [[nodiscard]] int compare(std::string_view a, std::string_view b) const {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            m_collator->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                    icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())),
                                    status);
        if (U_FAILURE(status)) platform::fatal("file collector: comparison failed");
        return result;
    }

private:
    std::unique_ptr<icu::Collator> m_collator;
};

/// The first `capacity` files of a folder in file-manager order, kept in a bounded heap so a folder
/// of a million files holds no more than `capacity` paths; equal paths keep the walk's order.
class FirstFiles {
public:
    explicit FirstFiles(std::size_t capacity) : m_capacity(capacity) {
        m_heap.reserve(std::min<std::size_t>(capacity, 1024));
    }

    void offer(const fs::path& file) {
        Candidate candidate{file.native(), m_walked++};
        const auto before = ordering();
        if (m_heap.size() == m_capacity) {
            m_overflowed = true;
            if (!before(candidate, m_heap.front())) return;
            std::pop_heap(m_heap.begin(), m_heap.end(), before);
            m_heap.pop_back();
        }
        m_heap.push_back(std::move(candidate));
        std::push_heap(m_heap.begin(), m_heap.end(), before);
    }

    /// True when some file was left out.
    [[nodiscard]] bool overflowed() const { return m_overflowed; }

    [[nodiscard]] std::vector<fs::path> sorted() && {
        std::sort_heap(m_heap.begin(), m_heap.end(), ordering());
        std::vector<fs::path> files;
        files.reserve(m_heap.size());
        for (Candidate& candidate : m_heap) files.emplace_back(std::move(candidate.path));
        return files;
    }

private:
    struct Candidate {
        std::string path;
        std::uint64_t walked = 0;
    };

    struct Before {
        const FinderOrder* order;
        bool operator()(const Candidate& a, const Candidate& b) const {
            const int compared = order->compare(a.path, b.path);
            return compared != 0 ? compared < 0 : a.walked < b.walked;
        }
    };
    [[nodiscard]] Before ordering() const { return Before{&m_order}; }

    std::size_t m_capacity;
    FinderOrder m_order;
    std::vector<Candidate> m_heap;
    std::uint64_t m_walked = 0;
    bool m_overflowed = false;
};

bool isHidden(const fs::path& entry) {
    const std::string& native = entry.native();
    const std::size_t slash = native.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return nameStart < native.size() && native[nameStart] == '.';
}

/// The entry's own type, as its symbolic-link status gives it; read from the walk itself wherever the
/// file system reports types, so most entries cost no system call.
/// `none` when the type cannot be read.
fs::file_type ownType(const fs::directory_entry& entry) {
    std::error_code error;
    if (entry.is_symlink(error)) return fs::file_type::symlink;
    if (error) return fs::file_type::none;
    if (entry.is_directory(error)) return fs::file_type::directory;
    if (error) return fs::file_type::none;
    if (entry.is_regular_file(error)) return fs::file_type::regular;
    return error ? fs::file_type::none : fs::file_type::unknown;
}

enum class Walk { finished, stopped };

/// Calls `visit` with every regular file below `folder` that the walk counts; `visit` returns false to
/// end the walk. Hidden entries and their contents, symbolic links and unreadable folders are left out.
template <class Visit>
Walk walk(const fs::path& folder, const std::stop_token& stop, Visit visit) {
    constexpr auto options = fs::directory_options::skip_permission_denied;
    std::vector<fs::directory_iterator> open;
    {
        std::error_code error;
        fs::directory_iterator top(folder, options, error);
        if (error) return Walk::finished;
        open.push_back(std::move(top));
    }
    while (!open.empty()) {
        if (stop.stop_requested()) return Walk::stopped;
        fs::directory_iterator& current = open.back();
        if (current == fs::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const fs::path path = current->path();
        const fs::file_type type = ownType(*current);
        std::error_code error;
        current.increment(error);
        if (error) current = fs::directory_iterator();  // a folder that fails midway ends there
        if (isHidden(path)) continue;
        if (type == fs::file_type::directory) {
            fs::directory_iterator child(path, options, error);
            if (!error) open.push_back(std::move(child));
        } else if (type == fs::file_type::regular && isAccepted(path)) {
            if (!visit(path)) return Walk::finished;
        }
    }
    return Walk::finished;
}

/// Adds the first files of `folder` while the limit allows. A folder is only walked in full when
/// files can still be taken: at the limit its first acceptable file is enough to know it is cut.
Walk collectFolder(const fs::path& folder, std::size_t capacity, const std::stop_token& stop,
                   Result& result) {
    if (capacity == 0) {
        return walk(folder, stop, [&](const fs::path&) {
            result.truncated = true;
            return false;
        });
    }
    FirstFiles first(capacity);
    const Walk outcome = walk(folder, stop, [&](const fs::path& file) {
        first.offer(file);
        return true;
    });
    if (outcome == Walk::stopped) return outcome;
    if (first.overflowed()) result.truncated = true;
    for (fs::path& file : std::move(first).sorted()) {
        result.items.push_back(Item{.url = std::move(file), .root = folder});
    }
    return outcome;
}
}  // namespace

bool isAccepted(const fs::path& name) { return acceptedExtensions().contains(lowerExtension(name)); }

std::vector<fs::path> inFileManagerOrder(std::vector<fs::path> paths) {
    const FinderOrder order;
    std::stable_sort(paths.begin(), paths.end(), [&](const fs::path& a, const fs::path& b) {
        return order.compare(a.native(), b.native()) < 0;
    });
    return paths;
}

Result collect(std::span<const fs::path> paths, std::int64_t limit, std::stop_token stop) {
    Result result;
    const auto room = [&]() -> std::size_t {
        const auto count = static_cast<std::int64_t>(result.items.size());
        return limit > count ? static_cast<std::size_t>(limit - count) : 0;
    };
    for (const fs::path& path : paths) {
        if (stop.stop_requested()) break;
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (!fs::exists(status)) {
            result.missing.push_back(lastComponent(path));
        } else if (fs::is_directory(status)) {
            if (collectFolder(path, room(), stop, result) == Walk::stopped) break;
        } else if (!isAccepted(path)) {
            result.skipped.push_back(lastComponent(path));
        } else if (room() == 0) {
            result.truncated = true;
        } else {
            result.items.push_back(Item{.url = path, .root = path});
        }
    }
    return result;
}

std::int64_t sizeLimit(std::string_view fileName) {
    return csvLikeExtensions().contains(lowerExtension(fs::path(fileName))) ? csvLimitBytes : fileLimitBytes;
}

std::optional<std::string> sizeProblem(std::string_view fileName, std::int64_t size) {
    const std::int64_t limit = sizeLimit(fileName);
    if (size <= limit) return std::nullopt;
    return limit == csvLimitBytes ? AppTexts::csvTooLarge(fileName) : AppTexts::fileTooLarge(fileName);
}
}  // namespace mirovan::FileCollector
