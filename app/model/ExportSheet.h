#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/ExportServices.h"
#include "app/model/StatementFile.h"
#include "engine/records/AccountKind.h"
#include "engine/records/ExportFormat.h"
#include "engine/records/ExportOptions.h"

namespace mirovan {
class AppModel;

/// The record of a finished export: the written files in the order written and the finished view's text.
struct ExportDone {
    std::vector<std::filesystem::path> urls{};
    std::string message{};
    friend bool operator==(const ExportDone&, const ExportDone&) = default;
};

/// The state of the Export / Export All sheet: the chosen format and its options, the account id typed
/// for one statement, the confirmation, and how the last run ended. Reads the document model afresh on
/// every call; lives on the GUI thread.
class ExportSheet {
public:
    /// `model` must outlive the sheet.
    ExportSheet(AppModel& model, ExportServices services);

    // State.
    [[nodiscard]] ExportFormat format() const { return m_format; }
    [[nodiscard]] const ExportOptions& options() const { return m_options; }
    /// The options' fields without a handler of their own, for the form to change.
    [[nodiscard]] ExportOptions& options() { return m_options; }
    [[nodiscard]] const std::string& accountID() const { return m_accountID; }
    void setAccountID(std::string accountID) { m_accountID = std::move(accountID); }
    [[nodiscard]] bool confirmUnbalanced() const { return m_confirmUnbalanced; }
    /// The alert closed by either of its buttons.
    void closeConfirmation() { m_confirmUnbalanced = false; }
    [[nodiscard]] const std::optional<std::string>& message() const { return m_message; }
    [[nodiscard]] const std::optional<ExportDone>& done() const { return m_done; }

    // What the export covers.
    /// Every file whose result holds a transaction (Export All), else the selected file, with or
    /// without a result.
    [[nodiscard]] std::vector<StatementFile> filesToExport() const;
    /// The files with a result that an Export All leaves out because they hold no transactions.
    [[nodiscard]] std::vector<StatementFile> filesLeftOut() const;
    /// Those of `filesToExport` whose totals do not add up.
    [[nodiscard]] std::vector<StatementFile> filesNeedingConfirmation() const;
    /// The first statement's currency; "USD" when there is none.
    [[nodiscard]] std::string statementCurrency() const;
    /// The Currency field's placeholder: the currency the export takes when the field stays empty.
    [[nodiscard]] std::string currencyPlaceholder() const;

    // Options.
    /// The appear step: the default format, its remembered options, the card-statement adjustment.
    void loadInitialState();
    void loadOptionsForFormat(ExportFormat format);
    /// The user picked `format`: saves the options of the current one and loads those of the new one.
    void setFormat(ExportFormat format);
    void formatChanged(ExportFormat previous, ExportFormat next);
    /// The user picked `kind`: a default account name follows it.
    void setAccountKind(AccountKind kind);
    void accountKindChanged(AccountKind kind);
    void setAccountName(std::string name) { m_options.accountName = std::move(name); }
    /// The options as the user chose them, without the card adjustment made for the statements on
    /// screen: what is remembered for the format.
    [[nodiscard]] ExportOptions userOptions() const;
    [[nodiscard]] std::string currencyText() const;
    /// Empty text removes the currency; any other is kept upper-cased, untrimmed.
    void setCurrencyText(std::string_view text);
    [[nodiscard]] static bool isAccountIDFormat(ExportFormat format);
    [[nodiscard]] static std::string_view formatHelp(ExportFormat format);

    // What the form shows.
    [[nodiscard]] bool offersAccountID() const;
    [[nodiscard]] static bool offersBankID(ExportFormat format);
    [[nodiscard]] static bool offersCounterAccount(ExportFormat format);
    [[nodiscard]] static bool offersDelimitedOptions(ExportFormat format);
    [[nodiscard]] std::string title() const;
    /// The red banner over the buttons; none when every statement adds up.
    [[nodiscard]] std::optional<std::string> banner() const;
    /// "Saves as <name>.<extension>" for one statement with a result; none otherwise.
    [[nodiscard]] std::optional<std::string> hint() const;
    [[nodiscard]] std::string confirmTitle() const;
    [[nodiscard]] bool canConfirm() const { return !filesToExport().empty(); }
    /// The sentence that names the statements Export All leaves out; none when it leaves out none.
    [[nodiscard]] std::optional<std::string> leftOutNote() const;
    /// The sentence that names the card statements an Export All exports as credit cards while the
    /// form shows another account; none when every statement takes the form's options.
    [[nodiscard]] std::optional<std::string> cardNote() const;
    /// The confirmation's lines, its closing sentence and, after it, the statements left out.
    [[nodiscard]] std::string unbalancedMessage() const;

    // Actions.
    /// Opens the confirmation when a statement does not add up, else exports.
    void confirmOrExport();
    /// Saves the options, then runs the single or the Export All run.
    void performExport();
    /// Saves the options; the caller closes the sheet.
    void cancelExport();
    /// The options as the run hands them to the engine: the account id only for one statement.
    [[nodiscard]] ExportOptions effectiveOptions() const;
    void exportSingleFile();
    void exportAllToFolder();
    /// Shows the written files of the finished export in the file manager.
    void showInFileManager();

private:
    /// What the card adjustment replaced in the form's options.
    struct CardAdjustment {
        AccountKind kind = AccountKind::checking;
        std::string accountName;
        std::string shownName;  // the name the adjustment put in its place
    };

    [[nodiscard]] std::optional<AccountKind> defaultNameKind(std::string_view name) const;
    /// Shows a card account in the form when every statement the sheet covers is a card statement.
    void applyCardAdjustment();
    /// `options` made a card account's: the type, and a default name becomes the card's.
    [[nodiscard]] ExportOptions adjustedForCard(ExportOptions options) const;
    /// The options one statement is exported with.
    [[nodiscard]] ExportOptions optionsFor(const StatementFile& file) const;
    /// Where the save and folder panels start: the last export folder, else the first statement's own.
    [[nodiscard]] std::filesystem::path startFolder(const std::vector<StatementFile>& files) const;

    AppModel& m_model;
    ExportServices m_services;
    ExportFormat m_format = ExportFormat::csv;
    ExportOptions m_options;
    std::string m_accountID;
    std::optional<CardAdjustment> m_cardAdjustment;
    bool m_kindChosen = false;  // the user picked the account type for this format
    bool m_confirmUnbalanced = false;
    std::optional<std::string> m_message;
    std::optional<ExportDone> m_done;
};
}  // namespace mirovan
