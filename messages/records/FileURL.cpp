/*
 * Converts file paths to file URLs and back, percent-encoding bytes that a URL path cannot hold as
 * they are. The path is kept decoded: encoding happens on output and decoding on input, so a path
 * survives the trip through text byte for byte. Both factories refuse a path with a NUL byte.
 */
#include "messages/records/FileURL.h"

#include <filesystem>
#include <system_error>

#include "messages/records/KeyedCoding.h"

namespace pelliton {
namespace {
constexpr std::string_view scheme = "file://";

/// Characters a URL path may hold as they are (RFC 3986: unreserved, sub-delims, ":", "@", "/").
bool keptInPath(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The percent sign is not in the list, so a literal one is written as %25 and cannot be taken
    // for an escape.
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded += text[index];
            continue;
        }
        // An escape needs two more characters, so text ending in % or %4 is refused.
        if (index + 2 >= text.size()) return std::nullopt;
        const auto high = hexValue(text[index + 1]);
        const auto low = hexValue(text[index + 2]);
        if (!high || !low) return std::nullopt;
        // For %2F, high is 2 and low is 15, giving 47, the slash.
        decoded += static_cast<char>(*high * 16 + *low);
        index += 2;
    }
    return decoded;
}
}  // namespace

std::optional<FileURL> FileURL::fromPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    if (path.starts_with('/')) return FileURL(std::string(path));
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    // Without a usable current directory the path goes under the root: notes.txt becomes
    // /notes.txt.
    if (error) absolute = std::filesystem::path("/") / path;
    return FileURL(absolute.string());
}

std::optional<FileURL> FileURL::fromAbsoluteString(std::string_view text) {
    if (!text.starts_with(scheme)) return std::nullopt;
    const std::string_view encodedPath = text.substr(scheme.size());
    // Refuses text between the scheme and the first slash, such as a host name.
    if (!encodedPath.starts_with('/')) return std::nullopt;
    auto path = percentDecoded(encodedPath);
    // Checked after decoding, since %00 turns into a NUL only then.
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return FileURL(std::move(*path));
}

std::string FileURL::absoluteString() const {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string text(scheme);
    text.reserve(scheme.size() + m_path.size());
    for (const char c : m_path) {
        // Unsigned, so the digit indexes stay within 0 to 15: 0xC3 gives 12 and 3, hence %C3. A
        // negative char would index outside the table.
        const auto byte = static_cast<unsigned char>(c);
        if (keptInPath(byte)) {
            text += c;
        } else {
            text += '%';
            text += hexDigits[byte >> 4];
            text += hexDigits[byte & 0x0F];
        }
    }
    return text;
}

std::string FileURL::lastPathComponent() const {
    std::string_view path = m_path;
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    // The trimming above leaves the root its one slash; /a/b// is cut to /a/b and gives b.
    if (path == "/") return "/";
    return std::string(path.substr(path.rfind('/') + 1));
}

nlohmann::json writeValue(const FileURL& value) { return value.absoluteString(); }

FileURL readValue(const nlohmann::json& json, FileURL*) {
    const std::string text = KeyedCoding::decodeString(json);
    auto url = FileURL::fromAbsoluteString(text);
    // The path is empty because the value itself is at fault; DecodingError::inside can put a key
    // in front.
    if (!url) throw DecodingError(DecodingError::Case::dataCorrupted, "", "not an absolute file URL");
    return std::move(*url);
}

}  // namespace pelliton
