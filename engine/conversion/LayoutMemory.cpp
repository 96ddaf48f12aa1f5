#include "engine/conversion/LayoutMemory.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/records/DecodingError.h"
#include "engine/records/KeyedCoding.h"
#include "platform/Files.h"

namespace mirovan {
namespace {
constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;
constexpr std::string_view readFailedText = "Saved layouts could not be read and were set aside: ";
constexpr std::string_view notReadText = "Saved layouts could not be read: ";
constexpr std::string_view writeFailedText = "Saved layouts could not be written: ";
// A save takes far less; a younger temporary file may belong to a save still running elsewhere.
constexpr auto staleAfter = std::chrono::minutes(10);

std::string joined(std::string_view head, std::string_view tail) {
    std::string text(head);
    text += tail;
    return text;
}

/// The file's layouts; throws `DecodingError` for anything but the saved-layouts format.
std::map<std::string, LayoutMapping> decodeFile(const std::string& bytes) {
    const nlohmann::json file = KeyedCoding::parse(bytes);
    const auto& object = KeyedCoding::requireObject(file);
    for (const char* key : {"layouts", "version"}) {
        if (!object.contains(key)) {
            throw DecodingError(
                DecodingError::Case::keyNotFound, key, std::string("no value for \"") + key + "\"");
        }
    }
    (void)KeyedCoding::decodeInteger(object.at("version"));
    const auto& layouts = KeyedCoding::requireObject(object.at("layouts"));
    std::map<std::string, LayoutMapping> decoded;
    for (const auto& [key, value] : layouts.items()) {
        try {
            decoded.emplace(key, value.get<LayoutMapping>());
        } catch (const DecodingError& error) {
            throw error.inside("layouts." + key);
        }
    }
    return decoded;
}

std::string describe(const DecodingError& error) {
    std::string text = "the file is not in the saved-layouts format";
    if (!error.codingPath().empty()) text += " (at " + error.codingPath() + ")";
    return text + ".";
}

bool isNoHeaderKey(const std::string& key) { return key.find("noheader#") != std::string::npos; }
}  // namespace

LayoutMemory::LayoutMemory(std::filesystem::path fileURL) : m_fileURL(std::move(fileURL)) {}

std::filesystem::path LayoutMemory::defaultFileURL() {
    std::filesystem::path base;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome == '/') {
        base = dataHome;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        std::error_code error;
        base = std::filesystem::temp_directory_path(error);
        if (error) base = "/tmp";
    }
    return base / "Mirovan" / "layouts.json";
}

std::optional<LayoutMapping> LayoutMemory::mapping(const std::string& key) {
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    const auto found = m_layouts.find(key);
    if (found == m_layouts.end()) return std::nullopt;
    return found->second;
}

bool LayoutMemory::remember(const LayoutMapping& mapping) {
    // A table without header words has no key worth keeping: any headerless table of the
    // same width would pick the layout up.
    if (mapping.fingerprint.empty() || isNoHeaderKey(mapping.fingerprint)) return false;
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    if (m_state != LoadState::loaded) return false;
    m_layouts.insert_or_assign(mapping.fingerprint, mapping);
    return save();
}

void LayoutMemory::forget(const std::string& key) {
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    if (m_state == LoadState::loaded && m_layouts.erase(key) > 0) save();
}

void LayoutMemory::forgetAll() {
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    if (m_state != LoadState::loaded) return;
    m_layouts.clear();
    save();
}

std::map<std::string, LayoutMapping> LayoutMemory::all() {
    std::lock_guard guard(m_lock);
    loadIfNeeded();
    return m_layouts;
}

std::optional<std::string> LayoutMemory::lastError() const {
    std::lock_guard guard(m_lock);
    return m_lastError;
}

// A file that was read but cannot be decoded is set aside and the memory starts empty. A
// file that could not be read at all (permission, I/O) may be fine: nothing is set aside,
// saving is refused so the file is not overwritten, and the next operation tries again.
void LayoutMemory::loadIfNeeded() {
    if (m_state == LoadState::loaded) return;
    removeStaleTemporaryFiles();
    std::string bytes;
    try {
        const auto content = platform::readFile(m_fileURL, maxFileBytes);
        bytes.assign(content.begin(), content.end());
    } catch (const platform::FileError& error) {
        if (error.kind() == platform::FileError::Kind::notFound) {
            m_state = LoadState::loaded;
            return;
        }
        if (error.kind() == platform::FileError::Kind::tooLarge) {
            m_state = LoadState::loaded;
            m_lastError = joined(readFailedText, "the file is too large.");
            setAside();
            return;
        }
        m_state = LoadState::readFailed;
        m_lastError = joined(notReadText, error.what());
        return;
    }
    m_state = LoadState::loaded;
    if (bytes.empty()) return;
    try {
        m_layouts = decodeFile(bytes);
    } catch (const DecodingError& error) {
        m_lastError = joined(readFailedText, describe(error));
        setAside();
        m_layouts.clear();
    }
}

// A save cut short (the program killed, the power lost) leaves its sibling temporary file
// behind, as large as the memory itself. Only regular files of our own naming are removed.
void LayoutMemory::removeStaleTemporaryFiles() const {
    const std::string prefix = "." + m_fileURL.filename().string() + ".tmp-";
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(m_fileURL.parent_path(), error), end;
         !error && entry != end;
         entry.increment(error)) {
        if (!entry->path().filename().string().starts_with(prefix)) continue;
        std::error_code ignored;
        if (!entry->is_regular_file(ignored) || entry->is_symlink(ignored)) continue;
        const auto modified = entry->last_write_time(ignored);
        if (!ignored && now - modified > staleAfter) std::filesystem::remove(entry->path(), ignored);
    }
}

// The old copy is replaced in one step, only once the new one is complete. The copy is a
// courtesy: a failure is ignored, and the unreadable file stays in place until the next save.
void LayoutMemory::setAside() {
    const std::filesystem::path copy(m_fileURL.string() + ".bak");
    const std::filesystem::path part(m_fileURL.string() + ".bak.part");
    std::error_code error;
    if (std::filesystem::copy_file(
            m_fileURL, part, std::filesystem::copy_options::overwrite_existing, error)) {
        std::filesystem::rename(part, copy, error);
    }
    if (error) std::filesystem::remove(part, error);
}

bool LayoutMemory::save() {
    try {
        std::filesystem::create_directories(m_fileURL.parent_path());
        nlohmann::json layouts = nlohmann::json::object();
        for (const auto& [key, mapping] : m_layouts) layouts[key] = mapping;
        const nlohmann::json file{{"layouts", layouts}, {"version", 1}};
        platform::writeFileAtomically(m_fileURL, file.dump(2) + "\n");
    } catch (const std::filesystem::filesystem_error& error) {
        m_lastError = joined(writeFailedText, error.code().message() + ".");
        return false;
    } catch (const platform::FileError& error) {
        m_lastError = joined(writeFailedText, error.what());
        return false;
    }
    m_lastError.reset();
    return true;
}
}  // namespace mirovan
