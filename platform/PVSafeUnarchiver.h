#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {
/// The root object of a typed-stream (non-keyed, "streamtyped") archive, as far as anyone asks.
struct UnarchivedObject {
    enum class Kind { string, attributedString, otherObject };
    Kind kind = Kind::otherObject;
    /// The text of a string, or the plain string of an attributed string; empty otherwise.
    std::string text{};
    friend bool operator==(const UnarchivedObject&, const UnarchivedObject&) = default;
};

/// The stand-in for the platform's guarded typed-stream unarchiver: reads the archive's root
/// object from untrusted bytes. Every length is checked before a read; nesting, tables and work
/// are bounded, so any input takes time linear in its size.
namespace PVSafeUnarchiver {
/// Nesting of objects and structures beyond this fails the archive.
inline constexpr std::size_t maxDepth = 200;
/// Shared strings and objects beyond this many fail the archive.
inline constexpr std::size_t maxTableSize = 1 << 20;

/// The root object; nothing for empty bytes and for any archive the unarchiver would refuse
/// (a text that is not UTF-8, a truncated stream, a reference out of range, an unknown type).
[[nodiscard]] std::optional<UnarchivedObject> unarchiveObjectWithData(std::span<const std::uint8_t> bytes);
}  // namespace PVSafeUnarchiver
}  // namespace platform
