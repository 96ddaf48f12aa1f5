/*
 * Describes a message source for the library's list and makes the description comparable and
 * hashable. A Kind pairs the sort of source with its path and is made through two named functions,
 * which keep the encryption flag false for this computer's database. Equality is memberwise, and
 * the two hash specializations follow the same fields, the entry's hash taking in that of its
 * kind.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/HashAll.h"

namespace pelliton {
/// One message source as the library lists it.
struct SourceEntry {
    /// Where the source's data lies: this computer's Messages database, or one backup folder.
    class Kind {
    public:
        enum class Case { macMessages, iPhoneBackup };
        [[nodiscard]] static Kind macMessages(std::filesystem::path databaseURL) {
            return Kind(Case::macMessages, std::move(databaseURL), false);
        }
        [[nodiscard]] static Kind iPhoneBackup(std::filesystem::path folderURL, bool isEncrypted) {
            return Kind(Case::iPhoneBackup, std::move(folderURL), isEncrypted);
        }
        [[nodiscard]] Case kind() const noexcept { return m_case; }
        /// The database of `macMessages`, the folder of `iPhoneBackup`.
        [[nodiscard]] const std::filesystem::path& url() const noexcept { return m_url; }
        /// False for `macMessages`.
        [[nodiscard]] bool isEncrypted() const noexcept { return m_isEncrypted; }
        friend bool operator==(const Kind&, const Kind&) = default;

    private:
        // Private, so that new kinds come from the two functions above and a macMessages value
        // cannot be built as encrypted.
        Kind(Case kind, std::filesystem::path url, bool isEncrypted)
            : m_case(kind), m_url(std::move(url)), m_isEncrypted(isEncrypted) {}
        Case m_case = Case::macMessages;
        std::filesystem::path m_url{};
        bool m_isEncrypted = false;
    };

    std::string id{};
    // Kind has no default constructor, so a new entry starts as macMessages with an empty path
    // until a real kind is assigned.
    Kind kind = Kind::macMessages({});
    std::string title{};
    std::string subtitle{};
    /// An encrypted backup that is not open and needs its password.
    bool isLocked = false;
    // Its presence alone marks the entry unreadable; an empty text counts too.
    std::optional<std::string> unreadableReason{};
    std::vector<std::string> warnings{};

    [[nodiscard]] bool isUnreadable() const { return unreadableReason.has_value(); }
    // Compares the state as well as the id: two entries with one id differ as soon as their lock
    // state or warnings differ.
    friend bool operator==(const SourceEntry&, const SourceEntry&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::SourceEntry::Kind> {
    std::size_t operator()(const pelliton::SourceEntry::Kind& kind) const noexcept {
        if (kind.kind() == pelliton::SourceEntry::Kind::Case::macMessages) {
            // The leading 0 here and 1 below keep a database and a backup folder with the same
            // path apart. The encryption flag is left out because it is false for this kind.
            return platform::hashAll(std::uint64_t{0}, kind.url().native());
        }
        return platform::hashAll(std::uint64_t{1}, kind.url().native(), kind.isEncrypted());
    }
};

template <>
struct std::hash<pelliton::SourceEntry> {
    std::size_t operator()(const pelliton::SourceEntry& entry) const noexcept {
        // A field added to SourceEntry joins the defaulted equality by itself but must be added
        // here by hand; left out, it merely makes unequal entries collide.
        return platform::hashAll(entry.id,
                                 entry.kind,
                                 entry.title,
                                 entry.subtitle,
                                 entry.isLocked,
                                 entry.unreadableReason,
                                 entry.warnings);
    }
};
