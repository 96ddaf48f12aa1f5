#include "engine/records/ExportOptions.h"

#include <nlohmann/json.hpp>

#include "engine/records/DecodingError.h"
#include "engine/records/KeyedCoding.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
std::string firstCharacter(const std::string& text, std::string_view fallback) {
    if (text.empty()) return std::string(fallback);
    return platform::Unicode::characterPrefix(text, 1);
}

bool holdsLineBreak(std::string_view character) {
    for (const char32_t c : platform::Unicode::decode(character)) {
        if (platform::Unicode::isSpaceOrLineBreak(c) && !platform::Unicode::isSpaceOrTab(c)) return true;
    }
    return false;
}

/// A control or format character (NUL, U+202E and the like) is invisible in the written file or
/// turns the text around it; a tab is a common delimiter, and the joiner only binds an emoji.
bool holdsInvisibleCharacter(std::string_view character) {
    for (const char32_t c : platform::Unicode::decode(character)) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if ((control && c != U'\t') || (platform::Unicode::isFormatCharacter(c) && c != U'\u200D'))
            return true;
    }
    return false;
}

[[noreturn]] void refuse(const char* key, const std::string& character, std::string_view reason) {
    throw DecodingError(
        DecodingError::Case::dataCorrupted,
        key,
        std::string(key) + " " + nlohmann::json(character).dump() + " " + std::string(reason));
}

/// A line break as the field separator would split every record of the CSV export, so it
/// falls back to ","; a quote, letter or digit would be read back as part of the fields.
std::string delimiterFrom(const std::string& text) {
    std::string delimiter = firstCharacter(text, ",");
    if (holdsLineBreak(delimiter)) return ",";
    const char32_t first = platform::Unicode::decode(delimiter).front();
    if (first == U'"' || platform::Unicode::isLetterOrDigit(first) || holdsInvisibleCharacter(delimiter)) {
        refuse("csvDelimiter", delimiter, "cannot separate fields");
    }
    return delimiter;
}

/// A digit, a sign or a line break inside an amount makes it unreadable, and a quote would end
/// the quoted field that holds it.
std::string decimalSeparatorFrom(const std::string& text) {
    std::string separator = firstCharacter(text, ".");
    const char32_t first = platform::Unicode::decode(separator).front();
    if (first == U'+' || first == U'-' || first == U'"' || platform::Unicode::isLetterOrDigit(first) ||
        holdsLineBreak(separator) || holdsInvisibleCharacter(separator)) {
        refuse("csvDecimalSeparator", separator, "cannot separate decimals");
    }
    return separator;
}
}  // namespace

void to_json(nlohmann::json& json, const ExportOptions& value) {
    json = nlohmann::json::object();
    json["accountName"] = value.accountName;
    json["accountKind"] = KeyedCoding::encode(value.accountKind);
    KeyedCoding::encodeOptional(json, "currency", value.currency);
    KeyedCoding::encodeOptional(json, "accountID", value.accountID);
    json["intuitBankID"] = value.intuitBankID;
    json["counterAccount"] = value.counterAccount;
    json["csvDatePattern"] = value.csvDatePattern;
    json["csvDelimiter"] = value.csvDelimiter;
    json["csvDecimalSeparator"] = value.csvDecimalSeparator;
    json["includeBalance"] = value.includeBalance;
}

void from_json(const nlohmann::json& json, ExportOptions& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = ExportOptions{
        .accountName = KeyedCoding::required<std::string>(object, "accountName"),
        .accountKind = KeyedCoding::required<AccountKind>(object, "accountKind"),
        .currency = KeyedCoding::optional<std::string>(object, "currency"),
        .accountID = KeyedCoding::optional<std::string>(object, "accountID"),
        .intuitBankID = KeyedCoding::required<std::string>(object, "intuitBankID"),
        .counterAccount = KeyedCoding::required<std::string>(object, "counterAccount"),
        .csvDatePattern = KeyedCoding::required<std::string>(object, "csvDatePattern"),
        .csvDelimiter = delimiterFrom(KeyedCoding::required<std::string>(object, "csvDelimiter")),
        .csvDecimalSeparator =
            decimalSeparatorFrom(KeyedCoding::required<std::string>(object, "csvDecimalSeparator")),
        .includeBalance = KeyedCoding::required<bool>(object, "includeBalance"),
    };
    // The CSV export moves its delimiter to ";" when it equals the separator: that must differ too.
    if (value.csvDecimalSeparator == ";" && value.csvDelimiter == ";") {
        refuse("csvDecimalSeparator", value.csvDecimalSeparator, "cannot separate decimals");
    }
}
}  // namespace mirovan
