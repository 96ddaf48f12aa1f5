/*
 * Answers which options an export starts with and remembers the ones last used, per format, in the
 * settings store. A lookup goes from the stored options of the format to start options, which are
 * the built-in values overlaid with the configured checking account name, the configured date
 * pattern and the locale's decimal sign. Nothing is cached, so a changed setting shows at the next
 * call. Stored values that are missing or unusable fall back to a default instead of raising an
 * error.
 */
#include "app/model/ExportPrefs.h"

#include <optional>

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include "app/model/QtText.h"
#include "engine/records/DecodingError.h"
#include "engine/records/KeyedCoding.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
std::optional<ExportOptions> decoded(const QByteArray& stored) {
    try {
        return KeyedCoding::parse(
                   std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())))
            .get<ExportOptions>();
    } catch (const DecodingError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // stored data is outside input: any failure to read it means "not usable"
    }
}
}  // namespace

ExportPrefs::ExportPrefs(SettingsStore& defaults, QLocale locale)
    : m_defaults(defaults), m_locale(std::move(locale)) {}

std::string_view ExportPrefs::accountNameKey(AccountKind kind) {
    switch (kind) {
        case AccountKind::checking: return "defaults.accountName.checking";
        case AccountKind::savings: return "defaults.accountName.savings";
        case AccountKind::creditCard: return "defaults.accountName.card";
    }
    return {};
}

std::string_view ExportPrefs::builtInAccountName(AccountKind kind) {
    switch (kind) {
        case AccountKind::checking: return "Assets:Bank:Checking";
        case AccountKind::savings: return "Assets:Bank:Savings";
        case AccountKind::creditCard: return "Liabilities:CreditCard";
    }
    return {};
}

std::string ExportPrefs::optionsKey(ExportFormat format) {
    return "export.options." + std::string(rawValue(format));
}

std::string ExportPrefs::defaultAccountName(AccountKind kind) const {
    // A key that was never set reads as an empty string, so a missing name, an empty one and one
    // of only spaces and tabs all lead to the built-in name.
    const std::string configured = m_defaults.value(text(accountNameKey(kind))).toString().toStdString();
    const std::string_view trimmed = platform::Unicode::trimSpaceOrTab(configured);
    if (!trimmed.empty()) return std::string(trimmed);
    return std::string(builtInAccountName(kind));
}

std::string ExportPrefs::datePattern() const {
    const std::string configured = m_defaults.value(text(datePatternKey)).toString().toStdString();
    // The match is exact and without trimming: a stored "dd.MM.yyyy" is not offered, so
    // "yyyy-MM-dd" is returned.
    for (const std::string_view pattern : datePatterns) {
        if (configured == pattern) return configured;
    }
    return std::string(datePatterns.front());
}

ExportOptions ExportPrefs::options(ExportFormat format) const {
    const QVariant stored = m_defaults.value(text(optionsKey(format)));
    if (stored.isValid()) {
        // Stored options win as a whole; the settings' account name and date pattern are not
        // merged into them.
        if (std::optional<ExportOptions> options = decoded(stored.toByteArray())) return *options;
    }
    return startOptions(format);
}

ExportOptions ExportPrefs::builtInOptions() {
    return ExportOptions{
        .accountName = std::string(builtInAccountName(AccountKind::checking)),
        .accountKind = AccountKind::checking,
        .intuitBankID = "3000",
        .counterAccount = "Expenses:Uncategorized",
        .csvDatePattern = std::string(datePatterns.front()),
        .csvDelimiter = ",",
        .csvDecimalSeparator = ".",
        .includeBalance = true,
    };
}

ExportOptions ExportPrefs::startOptions(ExportFormat format) const {
    ExportOptions options = builtInOptions();
    options.accountName = defaultAccountName(AccountKind::checking);
    options.csvDatePattern = datePattern();
    // Where the decimal sign is a comma, 12,50 would split at a comma delimiter, so the delimiter
    // becomes ";". This applies to CSV only; other formats keep "," and ".".
    if (format == ExportFormat::csv && m_locale.decimalPoint() == QStringLiteral(",")) {
        options.csvDelimiter = ";";
        options.csvDecimalSeparator = ",";
    }
    return options;
}

void ExportPrefs::save(const ExportOptions& options, ExportFormat format) {
    ExportOptions remembered = options;
    // Currency and account ID belong to one statement, so they are cleared in the copy and cannot
    // reach the next export. The caller's options keep them.
    remembered.currency.reset();
    remembered.accountID.reset();
    std::string encoded;
    try {
        encoded = KeyedCoding::write(nlohmann::json(remembered));
    } catch (const nlohmann::json::exception&) {
        return;  // text that is not UTF-8 does not encode; the previous options stay
    }
    m_defaults.setValue(text(optionsKey(format)),
                        QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size())));
}

bool ExportPrefs::isDefaultAccountName(AccountKind kind, std::string_view name) const {
    // Both names count: with "Assets:Main" configured for checking, "Assets:Main" and
    // "Assets:Bank:Checking" are each recognised as not typed by the user.
    return name == defaultAccountName(kind) || name == builtInAccountName(kind);
}
}  // namespace mirovan
