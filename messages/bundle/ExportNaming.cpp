/*
 * Turns free text into names that file systems accept, by cleaning and trimming it and then
 * cutting it to limits counted in both UTF-8 bytes and UTF-16 units. folderBaseName runs label and
 * title through sanitizeFileName, shortens the title to leave room for the fixed parts and
 * sanitises the joined result once more. uniqueFileName is a separate step: its caller passes a
 * finished name and keeps the same set of used names for as long as uniqueness has to hold.
 */
#include "messages/bundle/ExportNaming.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "messages/records/RecordTexts.h"
#include "platform/Unicode.h"

namespace pelliton::ExportNaming {
namespace {
namespace Unicode = platform::Unicode;

std::int64_t byteCount(std::string_view text) { return static_cast<std::int64_t>(text.size()); }

std::int64_t unitCount(std::string_view text) {
    return static_cast<std::int64_t>(Unicode::utf16Length(text));
}

/// True for the invisible characters that join or vary what they stand in: the zero-width
/// joiners, variation selectors and emoji tags, which emoji sequences and some scripts need.
bool joinsOrVaries(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0x180B && c <= 0x180D) || c == 0x180F ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

/// Step 2 of sanitising: separators and reserved characters replaced, controls and characters
/// that show nothing made spaces (but those that join or vary others, so emoji sequences survive).
std::string mapScalars(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // nextCodePoint moves the offset, so the loop has no step of its own. Control characters turn
    // into spaces rather than vanish, which keeps words on two lines apart, while "10:30?" becomes
    // "10-30".
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t c = Unicode::nextCodePoint(text, offset);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            result.push_back(' ');
        } else if (RecordTexts::showsNothing(c) && !joinsOrVaries(c)) {
            result.push_back(' ');
        } else if (c == U'/' || c == U':' || c == U'<' || c == U'>' || c == U'\\' || c == U'|') {
            result.push_back('-');
        } else if (c == U'*' || c == U'?') {
            continue;
        } else if (c == U'"') {
            result.push_back('\'');
        } else {
            Unicode::encode(c, result);
        }
    }
    return result;
}

/// Runs of Unicode white space become one space; none is left at the ends.
std::string collapseWhiteSpace(std::string_view text) {
    std::string result;
    bool pendingSpace = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t c = Unicode::nextCodePoint(text, offset);
        if (Unicode::isWhiteSpace(c)) {
            // A space is only remembered here and written before the next other character, so
            // white space at either end leaves nothing behind.
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace) result.push_back(' ');
        pendingSpace = false;
        result.append(text.substr(start, offset - start));
    }
    return result;
}

// Looks only at the part before the first dot, trimmed and upper-cased, because Windows reserves
// these names with an extension too: "con.txt" becomes "con_.txt".
void markReservedDeviceName(std::string& text) {
    const std::size_t dot = text.find('.');
    const std::string_view part =
        std::string_view(text).substr(0, dot == std::string::npos ? text.size() : dot);
    const std::string_view trimmed = Unicode::trimSpaceOrTab(part);
    if (!reservedDeviceNames().contains(Unicode::uppercased(trimmed))) return;
    // trimmed points into the buffer of text, so the position has to be worked out before insert
    // changes that buffer.
    const std::size_t end = static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
    text.insert(end, "_");
}

// Tells a likely extension from a dot inside a title: "jpeg" passes, while "2 final" from "Draft
// v1.2 final" fails on its space.
bool keepsExtension(std::string_view extension) {
    if (extension.empty() || Unicode::characterCount(extension) > 10) return false;
    for (const char32_t c : Unicode::decode(extension)) {
        if (!(c >= U'0' && c <= U'9') && !Unicode::isAlphabetic(c)) return false;
    }
    return true;
}
}  // namespace

const std::unordered_set<std::string>& reservedDeviceNames() {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> result{"CON", "PRN", "AUX", "NUL"};
        for (const char* stem : {"COM", "LPT"}) {
            for (const char* suffix : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "¹", "²", "³"})
                result.insert(std::string(stem) + suffix);
        }
        return result;
    }();
    return names;
}

std::string trimDotsAndSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(". ");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(". ");
    return std::string(text.substr(first, last - first + 1));
}

std::string pathExtension(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view component = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(component.substr(dot + 1));
}

std::string truncateFileName(std::string_view text, std::int64_t maxBytes, std::int64_t maxUnits,
                             bool keepExtension) {
    if (byteCount(text) <= maxBytes && unitCount(text) <= maxUnits) return std::string(text);
    const std::string extension = pathExtension(text);
    std::string_view stem = text;
    std::string suffix;
    if (keepExtension && keepsExtension(extension)) {
        stem = text.substr(0, text.size() - extension.size() - 1);
        suffix = "." + extension;
    }
    // The kept extension is paid for first: cutting "holiday.jpeg" to 10 bytes leaves 5 for the
    // stem and gives "holid.jpeg". A budget of zero or less lets no character through.
    const std::int64_t byteBudget = maxBytes - byteCount(suffix);
    const std::int64_t unitBudget = maxUnits - unitCount(suffix);
    const std::vector<std::size_t> cuts = Unicode::characterBoundaries(stem);
    std::size_t taken = 0;
    std::int64_t units = 0;
    for (std::size_t index = 0; index + 1 < cuts.size(); ++index) {
        const std::string_view character = stem.substr(cuts[index], cuts[index + 1] - cuts[index]);
        const std::int64_t nextUnits = units + unitCount(character);
        // The boundary is itself a byte count from the start, so only units need a running sum.
        // Stopping before the first character that breaks either limit keeps an emoji of several
        // code points whole.
        if (static_cast<std::int64_t>(cuts[index + 1]) > byteBudget || nextUnits > unitBudget) break;
        units = nextUnits;
        taken = cuts[index + 1];
    }
    const std::string part = trimDotsAndSpaces(stem.substr(0, taken));
    // Without a stem the extension is dropped as well, so no bare ".jpg" results and the caller
    // can use its fallback.
    if (part.empty()) return {};
    return part + suffix;
}

std::string sanitizeFileName(std::string_view text, std::string_view fallback, std::int64_t maxBytes,
                             std::int64_t maxUnits) {
    // Normalising comes first so that the limits count the composed form, and mapping precedes
    // collapsing because it creates new spaces.
    std::string name = collapseWhiteSpace(mapScalars(Unicode::nfc(text)));
    name = trimDotsAndSpaces(name);
    name = truncateFileName(name, std::max(maxBytes, lowestLimit), std::max(maxUnits, lowestLimit), true);
    name = trimDotsAndSpaces(name);
    if (name.empty()) return std::string(fallback);
    // Marking comes last because the earlier steps can leave a reserved name, as when "CON?" loses
    // its question mark.
    markReservedDeviceName(name);
    return name;
}

WholeSecondDateFormatter posixFormatter(std::string_view pattern, const workbook::TimeZone& zone) {
    return makeExportDateFormatter(pattern, zone);
}

std::string folderBaseName(const std::optional<std::string>& label, std::string_view title,
                           const std::vector<Message>& messages, const workbook::TimeZone& zone,
                           Date exportDate, const RedactionTerms& terms) {
    // 1-2. The days of the messages (those with a real date), else the export's day.
    const WholeSecondDateFormatter formatter = posixFormatter("yyyy-MM-dd", zone);
    std::optional<Date> earliest;
    std::optional<Date> latest;
    for (const Message& message : messages) {
        // An infinite or NaN date would spoil the range; when no message has a finite date, the
        // export date stands.
        if (!std::isfinite(message.date)) continue;
        earliest = earliest ? std::min(*earliest, message.date) : message.date;
        latest = latest ? std::max(*latest, message.date) : message.date;
    }
    std::string dateText = formatter.string(exportDate);
    if (earliest) {
        const std::string first = formatter.string(*earliest);
        const std::string last = formatter.string(*latest);
        // The formatted days are compared, not the instants, so messages at 09:00 and 21:00 on one
        // day in the zone give a single date.
        dateText = first == last ? first : first + " to " + last;
    }
    // 3-4. Label and title, scrubbed of redaction terms and sanitised.
    const auto scrubbed = [&](std::string_view text) {
        // Scrubbing has to precede sanitising, which could change a term beyond recognition: "A/B"
        // would already read "A-B".
        return terms.isEmpty() ? std::string(text) : terms.scrub(text);
    };
    const std::string labelPart =
        label ? sanitizeFileName(scrubbed(*label), "", labelByteLimit, labelUnitLimit) : std::string();
    std::string titlePart = sanitizeFileName(scrubbed(title), "Messages", titleByteLimit, titleUnitLimit);
    // 5-6. The title gives way to the fixed parts and shows its cut with "…".
    const std::string fixed = (labelPart.empty() ? "" : labelPart + " - ") + " - " + dateText;
    // With a label of 28 units and two different days the fixed part takes 28 + 3 + 3 + 24 = 58
    // units, which leaves 14 for the title.
    const std::int64_t unitBudget = std::max<std::int64_t>(folderNameUnitLimit - unitCount(fixed), 12);
    const std::int64_t byteBudget = std::max<std::int64_t>(folderNameByteLimit - byteCount(fixed), 16);
    if (unitCount(titlePart) > unitBudget || byteCount(titlePart) > byteBudget) {
        // The ellipsis takes three UTF-8 bytes and one UTF-16 unit, hence the two subtractions. No
        // extension is kept, since a dot in a title does not start one.
        titlePart = truncateFileName(titlePart, byteBudget - 3, unitBudget - 1, false);
        if (titlePart.empty()) titlePart = "Messages";
        titlePart += "…";
    }
    // 7-8. Joined, and sanitised once more to the whole name's limits.
    const std::string name = (labelPart.empty() ? "" : labelPart + " - ") + titlePart + " - " + dateText;
    return sanitizeFileName(name, "Messages - " + dateText, folderNameByteLimit, folderNameUnitLimit);
}

std::string uniqueFileName(std::string_view name, std::unordered_set<std::string>& used) {
    const std::string extension = pathExtension(name);
    const std::string_view stem =
        extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    std::string candidate(name);
    // Comparing lower-cased forms avoids clashes on file systems that ignore case: with "img.jpg"
    // used, "IMG.JPG" becomes "IMG (2).JPG". The counter lengthens the name, and no limit is
    // applied here.
    for (std::uint64_t counter = 2; used.contains(Unicode::lowercased(candidate)); ++counter) {
        candidate = std::string(stem) + " (" + std::to_string(counter) + ")";
        if (!extension.empty()) candidate += "." + extension;
    }
    used.insert(Unicode::lowercased(candidate));
    return candidate;
}
}  // namespace pelliton::ExportNaming
