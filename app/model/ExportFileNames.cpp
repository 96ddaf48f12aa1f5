#include "app/model/ExportFileNames.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Unicode.h"

namespace mirovan::ExportFileNames {
namespace {
namespace Unicode = platform::Unicode;

/// The name without the text after its last "." and that "."; a name without a "." stays whole.
std::string_view withoutExtension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
}

/// The last four characters whose first code point is a letter or a number; none when fewer than two.
std::string accountPart(std::string_view accountNumber) {
    std::vector<std::string_view> kept;
    const std::vector<std::size_t> bounds = Unicode::characterBoundaries(accountNumber);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view character = accountNumber.substr(bounds[i], bounds[i + 1] - bounds[i]);
        std::size_t offset = 0;
        if (Unicode::isLetterOrDigit(Unicode::nextCodePoint(character, offset))) kept.push_back(character);
    }
    if (kept.size() < 2) return {};
    std::string part;
    for (std::size_t i = kept.size() > 4 ? kept.size() - 4 : 0; i < kept.size(); ++i) part += kept[i];
    return part;
}

/// Each run of white space becomes one "-"; white space at either end goes.
std::string joinedAtWhiteSpace(std::string_view text) {
    std::string joined;
    std::string piece;
    std::size_t offset = 0;
    const auto endPiece = [&] {
        if (piece.empty()) return;
        if (!joined.empty()) joined += '-';
        joined += piece;
        piece.clear();
    };
    while (offset < text.size()) {
        const std::size_t start = offset;
        if (Unicode::isWhiteSpace(Unicode::nextCodePoint(text, offset))) {
            endPiece();
        } else {
            piece.append(text.substr(start, offset - start));
        }
    }
    endPiece();
    return joined;
}

/// Without "-" and "." at either end; spaces and tabs are already gone with the white space.
std::string_view trimmedOfDashesAndDots(std::string_view text) {
    const std::size_t first = text.find_first_not_of("-.");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of("-.") - first + 1);
}

/// The first `maxCharacters` characters, fewer when they pass the byte budget.
std::string cut(std::string_view text) {
    const std::vector<std::size_t> bounds = Unicode::characterBoundaries(text);
    std::size_t end = bounds[std::min(bounds.size() - 1, maxCharacters)];
    const std::size_t budget = maxFileNameBytes - reservedBytes;
    for (std::size_t i = std::min(bounds.size() - 1, maxCharacters); end > budget; --i) end = bounds[i - 1];
    return std::string(text.substr(0, end));
}
}  // namespace

std::string suggestedExportName(const StatementInfo& info, std::string_view fileName) {
    // 1. The parts: bank (else the file's base name), account tail, month.
    const std::string_view baseName = withoutExtension(fileName);
    const bool hasBank = info.bankName && !Unicode::trimSpaceOrTab(*info.bankName).empty();
    const std::string first = hasBank ? *info.bankName : std::string(baseName);
    std::string joined = first;
    if (info.accountNumber && !info.accountNumber->empty()) {
        if (const std::string account = accountPart(*info.accountNumber); !account.empty()) {
            joined += '-' + account;
        }
    }
    const std::optional<LocalDate>& date = info.periodEnd ? info.periodEnd : info.periodStart;
    if (date) {
        const std::string month = date->isoText().substr(0, 7);
        if (first.find(month) == std::string::npos) joined += '-' + month;
    }

    // 2. What file systems refuse becomes white space, white space a single "-".
    std::string mapped;
    std::size_t offset = 0;
    while (offset < joined.size()) mapped += mapForbiddenCharacter(Unicode::nextCodePoint(joined, offset));
    std::string name = joinedAtWhiteSpace(mapped);
    for (std::size_t at = name.find("--"); at != std::string::npos; at = name.find("--"))
        name.replace(at, 2, "-");

    // 3. No dashes, dots or spaces at the edges; never empty; not too long.
    name = std::string(trimmedOfDashesAndDots(name));
    if (name.empty()) name = "Statement";
    return cut(name);
}

std::string uniqueName(std::string_view name, std::unordered_set<std::string>& used) {
    std::string candidate(name);
    for (std::int64_t counter = 2; used.contains(Unicode::lowercased(candidate)); ++counter) {
        candidate = std::string(name) + " " + std::to_string(counter);
    }
    used.insert(Unicode::lowercased(candidate));
    return candidate;
}

std::string mapForbiddenCharacter(char32_t c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|': return " ";
        default: break;
    }
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);  // general category Cc
    if (control || Unicode::isFormatCharacter(c)) return " ";
    return Unicode::encode(c);
}
}  // namespace mirovan::ExportFileNames
