#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/// When two handles (phone numbers written any usual way, e-mail addresses, other addresses)
/// name the same person. Pure and total: every operation takes any text, malformed UTF-8
/// included, and never fails. "Character" means a grapheme cluster; calling codes are one to
/// three ASCII digits without "+".
namespace pelliton::HandleIdentity {
/// The country calling codes that have two digits.
[[nodiscard]] const std::unordered_set<int>& twoDigitCallingCodes();
/// Calling code to the trunk prefixes a national number of that country may carry.
[[nodiscard]] const std::unordered_map<std::string, std::vector<std::string>>& trunkPrefixes();
/// Upper-case region identifier (ISO 3166-1 alpha-2) to calling code.
[[nodiscard]] const std::unordered_map<std::string, std::string>& callingCodeTable();

/// The form under which differently written handles of one person are equal: "+" and ASCII
/// digits for a phone number, otherwise the lower-cased text (in NFC); empty for a blank handle.
[[nodiscard]] std::string canonical(std::string_view handle);
/// "+" followed by one or more ASCII digits and nothing else.
[[nodiscard]] bool isInternational(std::string_view text);
/// ASCII digits only after one optional leading "+", at least one of them.
[[nodiscard]] bool isPhoneNumber(std::string_view text);
/// The length of the calling code at the front of digits written without "+": 1, 2, 3 or none.
[[nodiscard]] std::optional<std::size_t> callingCodeLength(std::string_view digits);
/// The calling code of an international handle that has digits after its code.
[[nodiscard]] std::optional<std::string> internationalCallingCode(std::string_view text);
/// The national number after the calling code, and that number without a leading "0".
[[nodiscard]] std::vector<std::string> nationalVariants(std::string_view text);
/// An all-digit text without "+", less one leading "0" (a lone "0" stays).
[[nodiscard]] std::optional<std::string> nationalNumber(std::string_view text);
/// The digits, then without a leading "0", without the code's trunk prefixes and, when
/// `stripCallingCode` is set, without the calling code in front; no form twice.
[[nodiscard]] std::vector<std::string> nationalForms(std::string_view digits, std::string_view callingCode,
                                                     bool stripCallingCode);
/// The handle as "+" + calling code + national number; none for text that is no phone number
/// and for national numbers of fewer than 6 characters.
[[nodiscard]] std::optional<std::string> internationalForm(std::string_view handle,
                                                           std::string_view callingCode);
/// The "n:" keys under which other written forms of the same number are filed.
[[nodiscard]] std::vector<std::string> candidateKeys(std::string_view text);
/// True when a national number of at least 6 characters is one of the international number's
/// national variants.
[[nodiscard]] bool matchesInternational(std::string_view international, std::string_view national);
/// True when both handles name the same person; `defaultCallingCode` is assumed for national
/// numbers.
[[nodiscard]] bool sameHandle(std::string_view a, std::string_view b,
                              const std::optional<std::string>& defaultCallingCode);
/// The calling code assumed for national numbers of a source: that of the own handle when it is
/// international, else that of the region (an ISO 3166-1 code, none for a locale without one).
[[nodiscard]] std::optional<std::string> defaultCallingCode(const std::optional<std::string>& ownHandle,
                                                            const std::optional<std::string>& region);
[[nodiscard]] std::optional<std::string> callingCodeForRegion(std::string_view region);
/// The region of the process locale (ICU's default, set from LANG and LC_ALL); none for the
/// C and POSIX locales and for a locale without a region.
[[nodiscard]] std::optional<std::string> localeRegion();
}  // namespace pelliton::HandleIdentity
