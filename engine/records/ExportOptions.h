#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/AccountKind.h"
#include "platform/HashAll.h"

namespace mirovan {
/// The settings of one export, kept per format by the application.
struct ExportOptions {
    std::string accountName{};  // the statement's account in the double-entry exports
    AccountKind accountKind = AccountKind::checking;
    std::optional<std::string> currency{};   // absent: the statement's own currency
    std::optional<std::string> accountID{};  // absent: the writers derive one
    std::string intuitBankID{};              // INTU.BID of the QFX and QBO exports
    std::string counterAccount{};            // the balancing account of the double-entry exports
    std::string csvDatePattern{};            // such as "yyyy-MM-dd"
    std::string csvDelimiter = ",";          // one character, never a line break
    std::string csvDecimalSeparator = ".";   // one character
    bool includeBalance = false;
    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

/// Absent optional fields write no key; the two character fields read only their first character.
void to_json(nlohmann::json& json, const ExportOptions& value);
void from_json(const nlohmann::json& json, ExportOptions& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::ExportOptions> {
    std::size_t operator()(const mirovan::ExportOptions& options) const noexcept {
        return platform::hashAll(options.accountName,
                                 options.accountKind,
                                 options.currency,
                                 options.accountID,
                                 options.intuitBankID,
                                 options.counterAccount,
                                 options.csvDatePattern,
                                 options.csvDelimiter,
                                 options.csvDecimalSeparator,
                                 options.includeBalance);
    }
};
