/*
 * Extracts the plain text from a typed-stream archive of an attributed string. The bytes reach the
 * platform's unarchiver only after the header, the final byte, a string scan and a census of class
 * names have all passed; otherwise the string found by the scan is used. Either result then loses
 * its attachment placeholders. The scan and the census read lengths the same way: one byte, or
 * 0x81 or 0x82 followed by a two-byte or four-byte little-endian number.
 */
#include "messages/database/AttributedBodyDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/PVSafeUnarchiver.h"
#include "platform/Unicode.h"

namespace pelliton::AttributedBodyDecoder {
namespace {
constexpr std::string_view header =
    "\x04\x0B"
    "streamtyped";
constexpr char32_t objectReplacement = U'\uFFFC';

const std::array<bool, 256>& typeCharacterBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> bytes{};
        for (const char c : std::string_view("@#:*%+!^?cCsSiIlLqQfdvBb0123456789")) {
            bytes[static_cast<std::uint8_t>(c)] = true;
        }
        return bytes;
    }();
    return table;
}

const std::set<std::string, std::less<>>& allowedClassNames() {
    static const std::set<std::string, std::less<>> names{
        "NSAttributedString",
        "NSMutableAttributedString",
        "NSString",
        "NSMutableString",
        "NSObject",
        "NSDictionary",
        "NSMutableDictionary",
        "NSArray",
        "NSMutableArray",
        "NSNumber",
        "NSValue",
        "NSData",
        "NSMutableData",
        "NSURL",
        "NSDate",
        "NSNull",
    };
    return names;
}

// Reads from the highest byte down, so 2C 01 gives 0x012C, which is 300. The caller must have
// checked that `at + width` stays within the bytes.
std::uint64_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t index = width; index > 0; --index) value = (value << 8) | bytes[at + index - 1];
    return value;
}

bool isASCIIUpper(std::uint8_t byte) { return byte >= 'A' && byte <= 'Z'; }

bool isFiller(char32_t c) { return c == objectReplacement || platform::Unicode::isWhiteSpace(c); }
}  // namespace

std::optional<std::string> decode(std::span<const std::uint8_t> bytes) {
    auto text = unarchiveIfSafe(bytes);
    // Any refusal or failure of the unarchiver ends up here, so an archive with an unlisted class
    // still yields its text if the scan can read it.
    if (!text) text = scanString(bytes);
    if (!text) return std::nullopt;
    return cleanText(*text);
}

bool hasTypedStreamHeader(std::span<const std::uint8_t> bytes) {
    return bytes.size() > header.size() && std::memcmp(bytes.data(), header.data(), header.size()) == 0;
}

std::optional<std::string> unarchiveIfSafe(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || !hasTypedStreamHeader(bytes)) return std::nullopt;
    if (bytes.back() != 0x86) return std::nullopt;
    // The scanned text itself is dropped; this only makes sure that the unarchiver never gives a
    // text where the scan finds none.
    if (!scanString(bytes)) return std::nullopt;
    const auto names = archivedClassNames(bytes);
    // An empty census is refused too, since `all_of` over no names would be true.
    if (!names || names->empty()) return std::nullopt;
    const auto& allowed = allowedClassNames();
    if (!std::all_of(
            names->begin(), names->end(), [&](const std::string& name) { return allowed.contains(name); })) {
        return std::nullopt;
    }
    if (!names->contains("NSAttributedString") && !names->contains("NSMutableAttributedString"))
        return std::nullopt;
    return unarchive(bytes);
}

std::optional<std::string> unarchive(std::span<const std::uint8_t> bytes) {
    auto object = platform::PVSafeUnarchiver::unarchiveObjectWithData(bytes);
    if (!object || object->kind == platform::UnarchivedObject::Kind::otherObject) return std::nullopt;
    return std::move(object->text);
}

std::optional<std::string> scanString(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view marker = "NSString";
    const std::size_t n = bytes.size();
    const auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    if (found == bytes.end()) return std::nullopt;
    const std::size_t p = static_cast<std::size_t>(found - bytes.begin()) + marker.size();
    // Looks at up to 16 positions after the marker. The bound `n - 1` keeps `bytes[k + 1]`
    // readable, and it cannot wrap because the marker alone takes 8 bytes.
    const std::size_t windowEnd = std::min(p + 16, n - 1);
    std::optional<std::size_t> pair;
    for (std::size_t k = p; k < windowEnd; ++k) {
        if (bytes[k] == 0x01 && bytes[k + 1] == 0x2B) {
            pair = k;
            break;
        }
    }
    if (!pair) return std::nullopt;
    const std::size_t q = *pair + 2;
    if (q >= n) return std::nullopt;
    // A plain length byte stands for itself: 05 is followed by 5 bytes of text, while 81 2C 01 is
    // followed by 300.
    std::uint64_t length = bytes[q];
    std::size_t start = q + 1;
    if (bytes[q] == 0x82) {
        if (q + 4 >= n) return std::nullopt;
        length = littleEndian(bytes, q + 1, 4);
        start = q + 5;
    } else if (bytes[q] == 0x81) {
        if (q + 2 >= n) return std::nullopt;
        length = littleEndian(bytes, q + 1, 2);
        start = q + 3;
    }
    // The checks above keep `start` at most `n`, so this subtraction cannot wrap, whereas `start +
    // length` might with a large length. A length that ends exactly at the last byte is accepted.
    if (length > n - start) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes.data() + start), static_cast<std::size_t>(length));
    if (!platform::Unicode::isValidUTF8(text)) return std::nullopt;
    return text;
}

std::optional<std::set<std::string>> archivedClassNames(std::span<const std::uint8_t> bytes) {
    std::set<std::string> names;
    const std::size_t n = bytes.size();
    if (n < 3) return names;
    const auto& typeCharacters = typeCharacterBytes();
    std::size_t i = 0;
    while (i + 2 < n) {
        // Only a pair of 0x84 bytes with something else after it introduces a name. In 84 84 84 05
        // the step of one byte lets the last two 0x84 form the pair, with 05 as the length.
        if (bytes[i] != 0x84 || bytes[i + 1] != 0x84 || bytes[i + 2] == 0x84) {
            ++i;
            continue;
        }
        const std::uint8_t m = bytes[i + 2];
        std::uint64_t length = 0;
        std::size_t start = 0;
        if (m == 0x82) {
            if (i + 6 >= n) return std::nullopt;
            length = littleEndian(bytes, i + 3, 4);
            start = i + 7;
        } else if (m == 0x81) {
            if (i + 4 >= n) return std::nullopt;
            length = littleEndian(bytes, i + 3, 2);
            start = i + 5;
        } else if (m <= 0x7F) {
            length = m;
            start = i + 3;
        } else {
            // Bytes 0x80, 0x83 and those above 0x84 are no length in this coding, so the whole
            // census fails rather than skipping a name it could not read.
            return std::nullopt;
        }
        if (length == 0 || start > n || length > n - start) return std::nullopt;
        const auto name = bytes.subspan(start, static_cast<std::size_t>(length));
        const std::size_t end = start + name.size();
        const bool firstIsNameStart = name[0] == '_' || isASCIIUpper(name[0]);
        const bool allTypeCharacters =
            std::all_of(name.begin(), name.end(), [&](std::uint8_t byte) { return typeCharacters[byte]; });
        // Type encodings share this form with class names and are skipped. "C" alone counts as a
        // type, as does "ii", but a longer run that starts with a capital, such as "CC", is taken
        // as a class name and so has to pass the allowed list.
        if (allTypeCharacters && (name.size() == 1 || !firstIsNameStart)) {
            i = end;
            continue;
        }
        const bool identifier = std::all_of(name.begin(), name.end(), [](std::uint8_t byte) {
            return byte == '_' || platform::Unicode::isASCIIDigit(static_cast<char>(byte)) ||
                   platform::Unicode::isASCIILetter(static_cast<char>(byte));
        });
        if (!firstIsNameStart || !identifier) return std::nullopt;
        names.emplace(reinterpret_cast<const char*>(name.data()), name.size());
        // Continues after the name, so its own bytes are not searched for another pair.
        i = end;
    }
    return names;
}

std::string cleanText(std::string_view text) {
    // Valid UTF-8 spells U+FFFC only as these bytes: without them there is nothing to clean,
    // and most texts need no decoding at all.
    if (text.find("\xEF\xBF\xBC") == std::string_view::npos && platform::Unicode::isValidUTF8(text))
        return std::string(text);
    const std::u32string characters = platform::Unicode::decode(text);
    // Reached by text with invalid UTF-8: without a placeholder the original bytes go back, not
    // the decoded form.
    if (characters.find(objectReplacement) == std::u32string::npos) return std::string(text);
    std::size_t begin = 0;
    while (begin < characters.size() && isFiller(characters[begin])) ++begin;
    // White space at the start is dropped only if a placeholder stood among it. For "  hi" the run
    // holds none, so `begin` returns to 0 and the spaces stay.
    if (characters.substr(0, begin).find(objectReplacement) == std::u32string::npos) begin = 0;
    std::size_t end = characters.size();
    while (end > begin && isFiller(characters[end - 1])) --end;
    // The same rule at the end, judged separately: U+FFFC, space, "hi", space becomes "hi" with
    // its last space kept. Text made only of placeholders and white space comes out empty.
    if (characters.substr(end).find(objectReplacement) == std::u32string::npos) end = characters.size();
    std::u32string kept;
    kept.reserve(end - begin);
    for (std::size_t index = begin; index < end; ++index) {
        // Placeholders inside the text go without their surrounding spaces, so "a", space, U+FFFC,
        // space, "b" keeps both spaces.
        if (characters[index] != objectReplacement) kept.push_back(characters[index]);
    }
    return platform::Unicode::encode(kept);
}
}  // namespace pelliton::AttributedBodyDecoder
