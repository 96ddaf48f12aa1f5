#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace pelliton {
/// A file URL: an absolute path on this machine, written "file://" + the percent-encoded path.
class FileURL {
public:
    /// The URL of `path`; a relative path is taken from the current folder. No value for a path
    /// holding a NUL byte, which the file system would cut short there.
    [[nodiscard]] static std::optional<FileURL> fromPath(std::string_view path);
    /// The URL an absolute "file://" text names; no value for any other text, a host, a bad
    /// percent escape or a path holding a NUL byte.
    [[nodiscard]] static std::optional<FileURL> fromAbsoluteString(std::string_view text);

    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    [[nodiscard]] std::string absoluteString() const;
    /// The last component of the path, trailing slashes ignored; "/" for the root.
    [[nodiscard]] std::string lastPathComponent() const;

    // Percent-encoding is one to one, so equal paths are equal absolute strings.
    friend bool operator==(const FileURL&, const FileURL&) = default;

private:
    explicit FileURL(std::string path) : m_path(std::move(path)) {}
    std::string m_path{};
};

/// Coded as its absolute string.
[[nodiscard]] nlohmann::json writeValue(const FileURL& value);
[[nodiscard]] FileURL readValue(const nlohmann::json& json, FileURL*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::FileURL> {
    std::size_t operator()(const pelliton::FileURL& url) const noexcept {
        return std::hash<std::string>{}(url.path());
    }
};
