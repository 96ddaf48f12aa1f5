/*
 * Decides whether two handles are the same by reducing each to a canonical string; phone numbers
 * that still differ are then compared by the digits left once calling codes, trunk prefixes and
 * leading zeros are cut off. nationalVariants cuts up the international side and nationalForms the
 * national side, and a match is a string found in both. candidateKeys may offer keys that are
 * wrong, since Index confirms a candidate with sameHandle before returning it. The digit helpers
 * neither trim nor drop separators, so text goes through canonical first. The lookup tables are
 * built on first use and do not change afterwards.
 */
#include "messages/sources/HandleIdentity.h"

#include <algorithm>
#include <cstring>

#include <unicode/locid.h>

#include "messages/sources/HandleCharacters.h"
#include "platform/Unicode.h"

namespace pelliton::HandleIdentity {
namespace {
namespace Unicode = platform::Unicode;

bool isASCIIDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), Unicode::isASCIIDigit);
}

/// True when a character (grapheme cluster) ends at byte `offset`.
bool isCharacterBoundary(std::string_view text, std::size_t offset) {
    if (offset == 0 || offset >= text.size()) return true;
    const auto before = static_cast<unsigned char>(text[offset - 1]);
    const auto after = static_cast<unsigned char>(text[offset]);
    // Two ASCII characters always stand apart, except CR LF.
    if (before < 0x80 && after < 0x80) return !(before == '\r' && after == '\n');
    const auto boundaries = Unicode::characterBoundaries(text);
    return std::binary_search(boundaries.begin(), boundaries.end(), offset);
}

/// "Starts with" by characters: "0\u0301" does not start with "0".
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) && isCharacterBoundary(text, prefix.size());
}

std::size_t length(std::string_view text) {
    return Unicode::isASCII(text) ? text.size() : Unicode::characterCount(text);
}

/// The text without its first `count` characters.
std::string_view droppingFirst(std::string_view text, std::size_t count) {
    // ASCII text without a CR holds no CR LF pair, so each byte is one character and count serves
    // as a byte offset. The min keeps substr from throwing when count exceeds the size.
    if (Unicode::isASCII(text) && text.find('\r') == std::string_view::npos) {
        return text.substr(std::min(count, text.size()));
    }
    return text.substr(Unicode::characterPrefix(text, count).size());
}

std::string wellFormed(std::string_view text) {
    if (Unicode::isValidUTF8(text)) return std::string(text);
    return Unicode::encode(Unicode::decode(text));
}

std::string withoutFormatCharacters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t c = Unicode::nextCodePoint(text, offset);
        if (!Unicode::isFormatCharacter(c)) kept.append(text.substr(start, offset - start));
    }
    return kept;
}

// Only the first code point is looked at, so a space carrying a combining mark still counts as
// white space here.
bool isWhiteSpaceCharacter(std::string_view character) {
    std::size_t offset = 0;
    return !character.empty() && Unicode::isWhiteSpace(Unicode::nextCodePoint(character, offset));
}

// NFC comes last, so a composed and a decomposed "é" end as the same key.
std::string loweredKey(std::string_view text) { return Unicode::nfc(Unicode::lowercased(text)); }

/// The ASCII digits of a phone number, with "+" only in front; none when another character
/// stands in it.
std::optional<std::string> phoneDigits(std::string_view text) {
    std::string digits;
    for (const std::string_view character : HandleCharacters::split(text)) {
        if (character.size() == 1 && Unicode::isASCIIDigit(character.front())) {
            digits += character;
        } else if (character == "+") {
            // A plus after the first character is skipped and does not reject the text: "12+34"
            // gives "1234".
            if (digits.empty()) digits += '+';
        } else if (!isWhiteSpaceCharacter(character) && !HandleCharacters::isSeparator(character)) {
            return std::nullopt;
        }
    }
    return digits;
}

void appendOnce(std::vector<std::string>& list, std::string candidate) {
    // A skipped candidate leaves the last element as it was, which internationalForm relies on
    // when it takes back().
    if (candidate.empty() || std::find(list.begin(), list.end(), candidate) != list.end()) return;
    list.push_back(std::move(candidate));
}
}  // namespace

// 1 and 7 are settled by callingCodeLength before it looks here. A two-digit start that is
// missing, such as 35, is taken as the front of a three-digit code.
const std::unordered_set<int>& twoDigitCallingCodes() {
    static const std::unordered_set<int> codes{20, 27, 30, 31, 32, 33, 34, 36, 39, 40, 41, 43, 44, 45, 46,
                                               47, 48, 49, 51, 52, 53, 54, 55, 56, 57, 58, 60, 61, 62, 63,
                                               64, 65, 66, 81, 82, 84, 86, 90, 91, 92, 93, 94, 95, 98};
    return codes;
}

/// The fewest digits a national number has where a country's numbers are of one or two lengths;
/// anything shorter is a short code (242733), which has no international form. Countries with
/// numbers of many lengths are not listed and keep the general six-digit floor.
std::size_t shortestNationalNumber(std::string_view callingCode) {
    static const std::unordered_map<std::string_view, std::size_t> shortest{
        {"1", 10},
        {"7", 10},
        {"30", 10},
        {"31", 9},
        {"33", 9},
        {"34", 9},
        {"41", 9},
        {"45", 8},
        {"47", 8},
        {"48", 9},
        {"52", 10},
        {"55", 10},
        {"61", 9},
        {"81", 9},
        {"91", 10},
        {"351", 9},
    };
    const auto found = shortest.find(callingCode);
    return found == shortest.end() ? 6 : found->second;
}

// The ordinary leading "0" is not listed, because nationalForms strips it whatever the calling
// code.
const std::unordered_map<std::string, std::vector<std::string>>& trunkPrefixes() {
    static const std::unordered_map<std::string, std::vector<std::string>> prefixes{
        {"1", {"1"}}, {"7", {"8"}}, {"36", {"06"}}};
    return prefixes;
}

// Regions can share a code (US, CA and PR have "1"), so a code does not lead back to one region.
const std::unordered_map<std::string, std::string>& callingCodeTable() {
    static const std::unordered_map<std::string, std::string> table{
        {"US", "1"},   {"CA", "1"},   {"PR", "1"},   {"GB", "44"},  {"IE", "353"}, {"NO", "47"},
        {"SE", "46"},  {"DK", "45"},  {"FI", "358"}, {"IS", "354"}, {"DE", "49"},  {"AT", "43"},
        {"CH", "41"},  {"NL", "31"},  {"BE", "32"},  {"LU", "352"}, {"FR", "33"},  {"ES", "34"},
        {"PT", "351"}, {"IT", "39"},  {"GR", "30"},  {"PL", "48"},  {"CZ", "420"}, {"SK", "421"},
        {"HU", "36"},  {"RO", "40"},  {"BG", "359"}, {"HR", "385"}, {"SI", "386"}, {"RS", "381"},
        {"EE", "372"}, {"LV", "371"}, {"LT", "370"}, {"UA", "380"}, {"RU", "7"},   {"KZ", "7"},
        {"TR", "90"},  {"IL", "972"}, {"AE", "971"}, {"SA", "966"}, {"QA", "974"}, {"EG", "20"},
        {"ZA", "27"},  {"NG", "234"}, {"KE", "254"}, {"IN", "91"},  {"PK", "92"},  {"BD", "880"},
        {"LK", "94"},  {"CN", "86"},  {"HK", "852"}, {"TW", "886"}, {"JP", "81"},  {"KR", "82"},
        {"SG", "65"},  {"MY", "60"},  {"TH", "66"},  {"VN", "84"},  {"PH", "63"},  {"ID", "62"},
        {"AU", "61"},  {"NZ", "64"},  {"MX", "52"},  {"BR", "55"},  {"AR", "54"},  {"CL", "56"},
        {"CO", "57"},  {"PE", "51"},
    };
    return table;
}

std::string canonical(std::string_view handle) {
    // 1. Trim; 2. drop one scheme prefix; 3. drop format characters; 4. trim again.
    const std::string valid = wellFormed(handle);
    std::string_view trimmed = Unicode::trimWhiteSpace(valid);
    // The prefix is matched on a lower-cased copy but cut from the original by character count,
    // because lower-casing can change byte lengths. Only one prefix goes: "tel:sms:12" keeps
    // "sms:12".
    const std::string lowered = Unicode::lowercased(trimmed);
    for (const std::string_view prefix : {"tel:", "sms:", "mailto:", "imessage:", "e:", "p:"}) {
        if (startsWith(lowered, prefix)) {
            trimmed = droppingFirst(trimmed, prefix.size());
            break;
        }
    }
    // Dropping format characters can expose white space at the ends, hence the second trim. The
    // trimmed view points into withoutFormat, which must outlive it.
    const std::string withoutFormat = withoutFormatCharacters(trimmed);
    const std::string_view text = Unicode::trimWhiteSpace(withoutFormat);
    // 5. An address; 6. to 9. the digits of a phone number, or the text itself.
    const auto characterList = HandleCharacters::split(text);
    if (std::find(characterList.begin(), characterList.end(), "@") != characterList.end())
        return loweredKey(text);
    const std::optional<std::string> digits = phoneDigits(text);
    if (!digits || digits->empty() || *digits == "+") return loweredKey(text);
    // A leading "00" is read as "+": "004722334455" becomes "+4722334455". Four digits or fewer,
    // such as "0047", stay as they are.
    if (digits->starts_with("00") && digits->size() > 4) return "+" + digits->substr(2);
    return *digits;
}

bool isInternational(std::string_view text) { return text.starts_with('+') && isASCIIDigits(text.substr(1)); }

bool isPhoneNumber(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    return isASCIIDigits(text);
}

// "4722334455" gives 2 since 47 is listed; "35312345" gives 3 since 35 is not. The result can
// exceed the digits present ("35" gives 3), so callers compare it with the size before cutting;
// substr would throw past the end.
std::optional<std::size_t> callingCodeLength(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    if (startsWith(digits, "1") || startsWith(digits, "7")) return 1;
    if (length(digits) < 2) return std::nullopt;
    const bool twoDigits = Unicode::isASCIIDigit(digits[0]) && Unicode::isASCIIDigit(digits[1]) &&
                           isCharacterBoundary(digits, 2);
    const int leading = twoDigits ? (digits[0] - '0') * 10 + (digits[1] - '0') : 0;
    return twoDigitCallingCodes().contains(leading) ? 2 : 3;
}

std::optional<std::string> internationalCallingCode(std::string_view text) {
    if (!isInternational(text)) return std::nullopt;
    const std::string_view digits = text.substr(1);
    const auto codeLength = callingCodeLength(digits);
    if (!codeLength || *codeLength >= digits.size()) return std::nullopt;
    return std::string(digits.substr(0, *codeLength));
}

std::vector<std::string> nationalVariants(std::string_view text) {
    if (!isInternational(text)) return {};
    const std::string_view digits = text.substr(1);
    const auto codeLength = callingCodeLength(digits);
    if (!codeLength || *codeLength >= digits.size()) return {};
    const std::string_view national = digits.substr(*codeLength);
    std::vector<std::string> variants{std::string(national)};
    // Whether the zero belongs to the number is not known here, so both forms are offered:
    // "+390612345678" gives "0612345678" and "612345678".
    if (national.starts_with('0') && national.size() >= 2) variants.emplace_back(national.substr(1));
    return variants;
}

std::optional<std::string> nationalNumber(std::string_view text) {
    const std::string_view rest = text.starts_with('+') ? text.substr(1) : text;
    if (!isASCIIDigits(rest) || isInternational(text)) return std::nullopt;
    if (text.starts_with('0') && text.size() >= 2) return std::string(text.substr(1));
    return std::string(text);
}

// Each form is cut from the original digits, not from an earlier form, and the order counts
// because internationalForm takes the last one. With code "36", "06301234567" gives itself,
// "6301234567" and then "301234567".
std::vector<std::string> nationalForms(std::string_view digits, std::string_view callingCode,
                                       bool stripCallingCode) {
    std::vector<std::string> forms;
    appendOnce(forms, std::string(digits));
    const std::size_t digitsLength = length(digits);
    if (startsWith(digits, "0") && digitsLength >= 2)
        appendOnce(forms, std::string(droppingFirst(digits, 1)));
    const auto trunk = trunkPrefixes().find(std::string(callingCode));
    if (trunk != trunkPrefixes().end()) {
        for (const std::string& prefix : trunk->second) {
            // Under code "1" only an 11-digit number loses its leading 1: "12025550123" gives
            // "2025550123", while a 10-digit number keeps all its digits.
            if (startsWith(digits, prefix) && prefix.size() < digitsLength &&
                (callingCode != "1" || digitsLength == 11)) {
                appendOnce(forms, std::string(droppingFirst(digits, prefix.size())));
            }
        }
    }
    const std::size_t codeLength = length(callingCode);
    // At least six characters must remain after the code: under "47", "4722334455" also gives
    // "22334455", but "4712345" is left whole.
    if (stripCallingCode && startsWith(digits, callingCode) && digitsLength > codeLength + 5) {
        appendOnce(forms, std::string(droppingFirst(digits, codeLength)));
    }
    return forms;
}

std::optional<std::string> internationalForm(std::string_view handle, std::string_view callingCode) {
    const std::string text = canonical(handle);
    if (!isPhoneNumber(text)) return std::nullopt;
    if (isInternational(text)) return text;
    if (text.size() < 6) return std::nullopt;
    // The text has six digits or more here, so forms is not empty and back() is valid. Leading
    // digits equal to the calling code are kept, as they may belong to the number.
    const std::vector<std::string> forms = nationalForms(text, callingCode, /*stripCallingCode=*/false);
    // The length is tested after stripping: "012345" passes the check above but leaves only
    // "12345". Under "47", "22334455" has the eight digits needed and gives "+4722334455".
    if (forms.back().size() < shortestNationalNumber(callingCode)) return std::nullopt;
    return "+" + std::string(callingCode) + forms.back();
}

// No calling code is known here, so a national number gets a key for several possible readings.
// The last one takes the digits as an international number lacking its "+": "4722334455" also gets
// "n:22334455", the key that "+4722334455" has.
std::vector<std::string> candidateKeys(std::string_view text) {
    std::vector<std::string> keys;
    if (isInternational(text)) {
        for (const std::string& variant : nationalVariants(text)) keys.push_back("n:" + variant);
        return keys;
    }
    if (!nationalNumber(text)) return keys;
    // All ASCII digits from here on.
    appendOnce(keys, "n:" + std::string(text));
    if (text.starts_with('0') && text.size() >= 2) appendOnce(keys, "n:" + std::string(text.substr(1)));
    if (text.starts_with("06") && text.size() >= 3) appendOnce(keys, "n:" + std::string(text.substr(2)));
    if (text.size() == 11 && (text.starts_with('1') || text.starts_with('8'))) {
        appendOnce(keys, "n:" + std::string(text.substr(1)));
    }
    for (const std::string& variant : nationalVariants("+" + std::string(text)))
        appendOnce(keys, "n:" + variant);
    return keys;
}

bool matchesInternational(std::string_view international, std::string_view national) {
    if (length(national) < 6 || !isInternational(international)) return false;
    const auto code = internationalCallingCode(international);
    if (!code) return false;
    const std::vector<std::string> variants = nationalVariants(international);
    // The code is now known from the international side, so it may be stripped: "4722334455"
    // matches "+4722334455".
    const std::vector<std::string> forms = nationalForms(national, *code, /*stripCallingCode=*/true);
    return std::any_of(forms.begin(), forms.end(), [&](const std::string& form) {
        // The form is measured again because stripping shortens it: "012345" leaves "12345", which
        // must not match "+4712345".
        return length(form) >= 6 && std::find(variants.begin(), variants.end(), form) != variants.end();
    });
}

bool sameHandle(std::string_view a, std::string_view b,
                const std::optional<std::string>& defaultCallingCode) {
    const std::string first = canonical(a);
    const std::string second = canonical(b);
    // Two blank handles are equal strings but name nobody, so they are not the same.
    if (first == second) return !first.empty();
    if (!isPhoneNumber(first) || !isPhoneNumber(second)) return false;
    const bool firstInternational = isInternational(first);
    const bool secondInternational = isInternational(second);
    if (firstInternational && secondInternational) return false;
    // The default code is not consulted here: "22334455" matches both "+4722334455" and
    // "+4522334455", though those two differ from each other. Sameness is therefore not
    // transitive, and code that groups handles must deal with several matches.
    if (firstInternational) return matchesInternational(first, second);
    if (secondInternational) return matchesInternational(second, first);
    if (defaultCallingCode) {
        const auto firstForm = internationalForm(first, *defaultCallingCode);
        const auto secondForm = internationalForm(second, *defaultCallingCode);
        // When only one of the two forms exists, the bare national digits decide below.
        if (firstForm && secondForm) return *firstForm == *secondForm;
    }
    const auto firstNational = nationalNumber(first);
    const auto secondNational = nationalNumber(second);
    // Testing one length is enough, as equality gives the other the same. Shorter numbers match
    // only when their canonical forms are equal, which was settled at the top.
    if (!firstNational || !secondNational || firstNational->size() < 6) return false;
    return *firstNational == *secondNational;
}

std::optional<std::string> defaultCallingCode(const std::optional<std::string>& ownHandle,
                                              const std::optional<std::string>& region) {
    if (ownHandle) {
        const std::string own = canonical(*ownHandle);
        if (isInternational(own)) {
            // An own handle that is national, or has no digits after its code, leaves the choice
            // to the region.
            if (auto code = internationalCallingCode(own)) return code;
        }
    }
    if (!region) return std::nullopt;
    return callingCodeForRegion(*region);
}

std::optional<std::string> callingCodeForRegion(std::string_view region) {
    const auto found = callingCodeTable().find(Unicode::uppercased(region));
    if (found == callingCodeTable().end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> localeRegion() {
    const icu::Locale& locale = icu::Locale::getDefault();
    // ICU reports the C and POSIX locales, and an unset LANG, as en_US_POSIX.
    if (std::strcmp(locale.getVariant(), "POSIX") == 0) return std::nullopt;
    const std::string region = locale.getCountry();
    if (region.empty()) return std::nullopt;
    return region;
}
}  // namespace pelliton::HandleIdentity
