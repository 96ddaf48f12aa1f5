#pragma once

#include <array>
#include <string>
#include <string_view>

#include <QLocale>

#include "app/model/SettingsStore.h"
#include "engine/records/AccountKind.h"
#include "engine/records/ExportFormat.h"
#include "engine/records/ExportOptions.h"

namespace mirovan {
/// What the user chose for exports between launches: each format's last-used options and the
/// defaults of the settings window. Every answer is read from the store at the moment of the call.
class ExportPrefs {
public:
    /// The date patterns offered for delimited exports, the first being the default.
    static constexpr std::array<std::string_view, 3> datePatterns{"yyyy-MM-dd", "dd/MM/yyyy", "MM/dd/yyyy"};

    /// `defaults` must outlive the preferences; `locale` decides the delimited-text defaults.
    ExportPrefs(SettingsStore& defaults, QLocale locale);
    /// The user defaults the preferences read and write.
    [[nodiscard]] SettingsStore& defaults() const { return m_defaults; }

    /// The store key of the configured account name of `kind`.
    [[nodiscard]] static std::string_view accountNameKey(AccountKind kind);
    /// "Assets:Bank:Checking", "Assets:Bank:Savings" or "Liabilities:CreditCard".
    [[nodiscard]] static std::string_view builtInAccountName(AccountKind kind);
    static constexpr std::string_view datePatternKey = "defaults.datePattern";
    /// "export.options." and the format's raw value.
    [[nodiscard]] static std::string optionsKey(ExportFormat format);
    /// The options before any setting or the locale applies: the built-in checking account, the first
    /// date pattern, "," and ".", with the running balance.
    [[nodiscard]] static ExportOptions builtInOptions();

    /// The configured name of `kind` without surrounding spaces and tabs, else the built-in one.
    [[nodiscard]] std::string defaultAccountName(AccountKind kind) const;
    /// The configured pattern when it is one of `datePatterns`, else the first.
    [[nodiscard]] std::string datePattern() const;
    /// The options stored for `format` when they decode, else the start options.
    [[nodiscard]] ExportOptions options(ExportFormat format) const;
    /// Stores `options` as the last used of `format`, without their currency and account id.
    void save(const ExportOptions& options, ExportFormat format);
    /// True when `name` is exactly the default or the built-in name of `kind`.
    [[nodiscard]] bool isDefaultAccountName(AccountKind kind, std::string_view name) const;

private:
    [[nodiscard]] ExportOptions startOptions(ExportFormat format) const;

    SettingsStore& m_defaults;
    QLocale m_locale;
};
}  // namespace mirovan
