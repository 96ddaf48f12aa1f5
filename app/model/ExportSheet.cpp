/*
 * Holds the state of an export form and runs the export, for either the selected statement or all
 * statements with results. `loadInitialState` fills the form from the preferences, and the setters
 * keep format, account type, account name and currency consistent. `confirmOrExport` stops for a
 * confirmation when a statement is unbalanced; `performExport` stores the user's options, asks for
 * a place, has the engine make the bytes and writes them. The outcome lands in `m_done` or
 * `m_message`. Three sets of options are kept apart throughout: those shown, those the user chose,
 * and those one statement is exported with.
 */
#include "app/model/ExportSheet.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <set>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/ConversionEngine.h"
#include "app/model/ExportFileNames.h"
#include "app/model/ExportPrefs.h"
#include "app/model/FileErrorText.h"
#include "app/model/Formatters.h"
#include "app/model/QtText.h"
#include "app/model/SettingsDefaults.h"
#include "engine/conversion/Converter.h"
#include "engine/records/MirovanError.h"
#include "platform/Clock.h"
#include "platform/Enum.h"
#include "platform/Fatal.h"
#include "platform/Files.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
std::string sourceName(const StatementFile& file) { return file.url.filename().string(); }

/// The file's name with "." and the format's extension.
std::string withExtension(std::string_view name, ExportFormat format) {
    return std::string(name) + "." + std::string(fileExtension(format));
}

/// The text of a failed export or write: a file that could not be saved says so with the system's
/// reason; the engine's and the workbook writer's own sentences are shown as they are.
std::string errorText(const std::exception& error) {
    if (const auto* engine = dynamic_cast<const MirovanError*>(&error);
        engine != nullptr && engine->kind() == MirovanError::Case::exportFailed) {
        return AppTexts::exportFailed(engine->detail());
    }
    if (const auto* file = dynamic_cast<const platform::FileError*>(&error)) {
        return AppTexts::exportFailed(fileErrorReason(*file));
    }
    // Engine errors of any kind other than `exportFailed` also end here.
    return error.what();
}

// A file without a result is not a card, so it also keeps the whole form from being adjusted in
// `applyCardAdjustment`.
bool isCardStatement(const StatementFile& file) {
    return file.result && Converter::readsAsCard(*file.result);
}

/// A statement read without a single transaction: Export All writes no file for it.
bool hasNoTransactions(const StatementFile& file) { return file.result && file.result->transactions.empty(); }

/// The folder's own name, also when the path ends in "/".
std::string folderName(const std::filesystem::path& folder) {
    const std::filesystem::path name = folder.filename();
    // "/home/me/Exports/" has an empty last component, so its parent "/home/me/Exports" supplies
    // "Exports".
    return name.empty() ? folder.parent_path().filename().string() : name.string();
}

/// A file's identity on its device; none when it cannot be looked at.
std::optional<std::pair<dev_t, ino_t>> identity(const std::filesystem::path& path) {
    struct stat status {};
    // `stat` follows symbolic links, so a link and its target have the same identity, as do two
    // hard links to one file.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair(status.st_dev, status.st_ino);
}
}  // namespace

ExportSheet::ExportSheet(AppModel& model, ExportServices services)
    : m_model(model), m_services(std::move(services)), m_options(ExportPrefs::builtInOptions()) {
    // The export methods use the three services without checking them again, so a missing one must
    // stop here.
    if (!m_services.panels || !m_services.writer || !m_services.revealer) {
        platform::fatal("export sheet: a service is missing");
    }
}

std::vector<StatementFile> ExportSheet::filesToExport() const {
    if (m_model.exportAll()) {
        // Only Export All drops statements without transactions. A single selected statement is
        // returned even when it is empty or has no result, so callers must check `result`
        // themselves.
        std::vector<StatementFile> files = m_model.filesWithResults();
        std::erase_if(files, hasNoTransactions);
        return files;
    }
    if (std::optional<StatementFile> selected = m_model.selectedFile()) return {std::move(*selected)};
    return {};
}

std::vector<StatementFile> ExportSheet::filesLeftOut() const {
    if (!m_model.exportAll()) return {};
    std::vector<StatementFile> files = m_model.filesWithResults();
    std::erase_if(files, [](const StatementFile& file) { return !hasNoTransactions(file); });
    return files;
}

std::vector<StatementFile> ExportSheet::filesNeedingConfirmation() const {
    std::vector<StatementFile> files = filesToExport();
    // Every file that remains has a result, which `unbalancedMessage` relies on when it
    // dereferences it.
    std::erase_if(files, [](const StatementFile& file) {
        return !file.result ||
               file.result->reconciliation.status.kind() != ReconciliationStatus::Case::unbalanced;
    });
    return files;
}

std::string ExportSheet::statementCurrency() const {
    const std::vector<StatementFile> files = filesToExport();
    if (files.empty() || !files.front().result || !files.front().result->info.currency) return "USD";
    return *files.front().result->info.currency;
}

std::string ExportSheet::currencyPlaceholder() const {
    // Without a currency of its own each statement is exported in the currency it names, else USD.
    std::set<std::optional<std::string>> named;
    for (const StatementFile& file : filesToExport()) {
        // A statement that names no currency enters the set as an empty value of its own. Two EUR
        // statements leave one entry and give "EUR" with its suffix; one EUR statement and one
        // without a currency leave two entries and give the wording for differing currencies.
        named.insert(file.result ? file.result->info.currency : std::nullopt);
    }
    if (named.size() > 1) return std::string(AppTexts::exportEachStatementCurrency);
    if (named.empty() || !named.begin()->has_value()) return std::string(AppTexts::exportNoStatementCurrency);
    return **named.begin() + std::string(AppTexts::exportFromStatement);
}

void ExportSheet::loadInitialState() {
    // 1. The default format of the settings, exactly as stored.
    const QVariant stored = m_model.prefs().defaults().value(text(SettingsDefaults::exportFormatKey));
    // A stored value that matches no format counts as not set, and the form starts with CSV.
    const std::optional<ExportFormat> configured =
        stored.isValid() ? platform::fromRaw<ExportFormat>(stored.toString().toStdString()) : std::nullopt;
    m_format = configured.value_or(ExportFormat::csv);
    // 2. Its remembered options.
    loadOptionsForFormat(m_format);
    // 3. Card statements make the account a card.
    applyCardAdjustment();
}

void ExportSheet::loadOptionsForFormat(ExportFormat format) {
    // Everything tied to the previous options goes with them: the noted card adjustment and the
    // mark that the user picked a type. Callers that still need `userOptions` must call it before
    // this, and call `applyCardAdjustment` afterwards.
    m_options = m_model.prefs().options(format);
    m_cardAdjustment.reset();
    m_kindChosen = false;
    // A currency is never carried over: without one the export takes the statement's own.
    m_options.currency.reset();
}

// The adjustment belongs to the statements on screen: it is shown, and exported, but never stored as
// the user's choice for the format. In an Export All that mixes card and other statements the form
// shows the user's options, and each card statement is adjusted when it is exported, as `cardNote`
// tells.
void ExportSheet::applyCardAdjustment() {
    const std::vector<StatementFile> files = filesToExport();
    // The empty check is needed because `all_of` is true for an empty list, which would turn the
    // form into a card form with no statement behind it.
    if (files.empty() || !std::ranges::all_of(files, isCardStatement)) return;
    const ExportOptions adjusted = adjustedForCard(m_options);
    // The user's own type and name are noted before they are overwritten below; `userOptions` has
    // no other source to restore them from.
    m_cardAdjustment = CardAdjustment{.kind = m_options.accountKind,
                                      .accountName = m_options.accountName,
                                      .shownName = adjusted.accountName};
    m_options.accountKind = adjusted.accountKind;
    m_options.accountName = adjusted.accountName;
}

ExportOptions ExportSheet::adjustedForCard(ExportOptions options) const {
    // Only a name that is the default or built-in one of some account type is replaced. A name the
    // user typed stays, while the type becomes card in both cases.
    const bool defaultName = defaultNameKind(options.accountName).has_value();
    options.accountKind = AccountKind::creditCard;
    if (defaultName) options.accountName = m_model.prefs().defaultAccountName(AccountKind::creditCard);
    return options;
}

ExportOptions ExportSheet::userOptions() const {
    ExportOptions options = m_options;
    // A type the user picked is theirs, with the name that followed it.
    if (!m_cardAdjustment || m_kindChosen) return options;
    options.accountKind = m_cardAdjustment->kind;
    if (options.accountName == m_cardAdjustment->shownName)
        options.accountName = m_cardAdjustment->accountName;
    return options;
}

void ExportSheet::setFormat(ExportFormat format) {
    if (format == m_format) return;
    // The old format is kept because `formatChanged` has to store the current options under it
    // after `m_format` has already moved on.
    const ExportFormat previous = std::exchange(m_format, format);
    formatChanged(previous, format);
}

void ExportSheet::formatChanged(ExportFormat previous, ExportFormat next) {
    // Saving comes first: loading replaces `m_options` and clears the card adjustment, and both
    // are needed to work out what the user chose for the previous format.
    m_model.prefs().save(userOptions(), previous);
    loadOptionsForFormat(next);
    applyCardAdjustment();
}

void ExportSheet::setAccountKind(AccountKind kind) {
    if (kind == m_options.accountKind) return;
    m_options.accountKind = kind;
    // From here on the type counts as the user's: `userOptions` stores it as shown, and
    // `optionsFor` applies it to every statement, card or not.
    m_kindChosen = true;
    accountKindChanged(kind);
}

void ExportSheet::accountKindChanged(AccountKind kind) {
    // The name is compared with the defaults of all types, so one that followed an earlier type is
    // recognised and follows the new type too.
    if (!defaultNameKind(m_options.accountName)) return;  // a name the user typed stays
    m_options.accountName = m_model.prefs().defaultAccountName(kind);
}

std::optional<AccountKind> ExportSheet::defaultNameKind(std::string_view name) const {
    for (const AccountKind kind : platform::allCases<AccountKind>) {
        // Names can coincide between types, in which case the first type wins; the callers here
        // only ask whether there is a match.
        if (m_model.prefs().isDefaultAccountName(kind, name)) return kind;
    }
    return std::nullopt;
}

std::string ExportSheet::currencyText() const { return m_options.currency.value_or(""); }

void ExportSheet::setCurrencyText(std::string_view text) {
    if (text.empty()) {
        // An empty field means no currency of its own, not an empty code, so the export falls back
        // to the statement's currency.
        m_options.currency.reset();
    } else {
        m_options.currency = platform::Unicode::uppercased(text);
    }
}

bool ExportSheet::isAccountIDFormat(ExportFormat format) {
    static constexpr ExportFormat accountIDFormats[] = {
        ExportFormat::ofx, ExportFormat::ofx1, ExportFormat::qfx, ExportFormat::qbo, ExportFormat::qif};
    return std::ranges::find(accountIDFormats, format) != std::end(accountIDFormats);
}

std::string_view ExportSheet::formatHelp(ExportFormat format) {
    switch (format) {
        case ExportFormat::csv: return AppTexts::helpCSV;
        case ExportFormat::xlsx: return AppTexts::helpXLSX;
        case ExportFormat::ofx: return AppTexts::helpOFX;
        case ExportFormat::ofx1: return AppTexts::helpOFX1;
        case ExportFormat::qfx: return AppTexts::helpQFX;
        case ExportFormat::qbo: return AppTexts::helpQBO;
        case ExportFormat::qif: return AppTexts::helpQIF;
        case ExportFormat::ynab: return AppTexts::helpYNAB;
        case ExportFormat::actual: return AppTexts::helpActual;
        case ExportFormat::lunchMoney: return AppTexts::helpLunchMoney;
        case ExportFormat::xero: return AppTexts::helpXero;
        case ExportFormat::beancount: return AppTexts::helpBeancount;
        case ExportFormat::ledger: return AppTexts::helpLedger;
    }
    return {};
}

// One typed account ID cannot fit several statements, so Export All does not offer it;
// `effectiveOptions` drops it there as well.
bool ExportSheet::offersAccountID() const { return isAccountIDFormat(m_format) && !m_model.exportAll(); }

bool ExportSheet::offersBankID(ExportFormat format) {
    return format == ExportFormat::qbo || format == ExportFormat::qfx;
}

bool ExportSheet::offersCounterAccount(ExportFormat format) {
    return format == ExportFormat::beancount || format == ExportFormat::ledger;
}

bool ExportSheet::offersDelimitedOptions(ExportFormat format) { return format == ExportFormat::csv; }

std::string ExportSheet::title() const {
    if (!m_model.exportAll()) return std::string(AppTexts::exportTitle);
    return AppTexts::exportAllTitle(static_cast<std::int64_t>(filesToExport().size()));
}

std::optional<std::string> ExportSheet::banner() const {
    const std::vector<StatementFile> files = filesNeedingConfirmation();
    if (files.empty()) return std::nullopt;
    if (files.size() > 1) return AppTexts::exportSomeUnbalanced(static_cast<std::int64_t>(files.size()));
    // Among all the statements, the one that does not add up is named.
    if (m_model.exportAll()) return AppTexts::exportNamedUnbalanced(sourceName(files.front()));
    return std::string(AppTexts::exportOneUnbalanced);
}

std::optional<std::string> ExportSheet::hint() const {
    if (m_model.exportAll()) return std::nullopt;
    const std::vector<StatementFile> files = filesToExport();
    if (files.empty() || !files.front().result) return std::nullopt;
    // Built from the same parts as the proposal in `exportSingleFile`, so the hint and the save
    // panel show the same name. A change to one must be made to the other.
    const std::string name =
        ExportFileNames::suggestedExportName(files.front().result->info, sourceName(files.front()));
    return AppTexts::savesAs(withExtension(name, m_format));
}

std::string ExportSheet::confirmTitle() const {
    // The unbalanced case is tested first, so it sets the label in Export All too, where a folder
    // is still asked for after the confirmation.
    if (!filesNeedingConfirmation().empty()) return std::string(AppTexts::exportAnywayEllipsis);
    if (m_model.exportAll()) return std::string(AppTexts::chooseFolderEllipsis);
    return std::string(AppTexts::exportEllipsis);
}

std::optional<std::string> ExportSheet::leftOutNote() const {
    const std::vector<StatementFile> files = filesLeftOut();
    if (files.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const StatementFile& file : files) names.push_back(sourceName(file));
    return AppTexts::exportLeftOut(names);
}

std::optional<std::string> ExportSheet::cardNote() const {
    // Only where `optionsFor` adjusts a statement that the form does not show adjusted.
    if (!m_model.exportAll() || m_kindChosen || m_cardAdjustment) return std::nullopt;
    const ExportOptions card = adjustedForCard(m_options);
    // If the user's options already say card with the same name, the adjustment changes nothing
    // and there is nothing to tell.
    if (card.accountKind == m_options.accountKind && card.accountName == m_options.accountName)
        return std::nullopt;
    std::vector<std::string> names;
    for (const StatementFile& file : filesToExport()) {
        if (isCardStatement(file)) names.push_back(sourceName(file));
    }
    if (names.empty()) return std::nullopt;
    return AppTexts::exportCardStatements(names, card.accountName);
}

std::string ExportSheet::unbalancedMessage() const {
    std::string text;
    for (const StatementFile& file : filesNeedingConfirmation()) {
        if (!text.empty()) text += '\n';
        // An unbalanced statement with no difference, or a difference of zero, gets the sentence
        // about the running balance, since "off by 0" would say nothing. Any other difference is
        // named with its amount, followed by the currency if the statement has one.
        const platform::Decimal difference = file.result->reconciliation.status.difference().value_or(0);
        if (difference == platform::Decimal(0)) {
            text += AppTexts::runningBalanceDoesntFollow(sourceName(file));
            continue;
        }
        std::string amount = moneyFormatter(difference);
        if (const auto& currency = file.result->info.currency) amount += " " + *currency;
        text += AppTexts::unbalancedOffBy(sourceName(file), amount);
    }
    text += "\n\n";
    text += AppTexts::unbalancedClosing;
    // What the run leaves out is named where the user confirms it.
    if (const std::optional<std::string> note = leftOutNote()) text += "\n\n" + *note;
    return text;
}

void ExportSheet::confirmOrExport() {
    if (!filesNeedingConfirmation().empty()) {
        // Only the flag is set, and nothing is stored or written yet. `performExport` does not
        // check the balance again, so it is the step to call once the user has agreed.
        m_confirmUnbalanced = true;
        return;
    }
    performExport();
}

void ExportSheet::performExport() {
    // Clears the failure of an earlier attempt, so that it does not stay on screen through this
    // one.
    m_message.reset();
    // Stored before any panel opens, so the choices are remembered even if the user cancels the
    // panel or the export fails.
    m_model.prefs().save(userOptions(), m_format);
    if (m_model.exportAll()) {
        exportAllToFolder();
    } else {
        exportSingleFile();
    }
}

// Closing the form without exporting still remembers the options for the current format.
void ExportSheet::cancelExport() { m_model.prefs().save(userOptions(), m_format); }

ExportOptions ExportSheet::effectiveOptions() const {
    ExportOptions options = m_options;
    const std::string_view typed = platform::Unicode::trimSpaceOrTab(m_accountID);
    // The account ID is taken from its own field here, not from the loaded options. Only spaces
    // and tabs count as nothing typed, and an ID typed earlier is ignored in Export All.
    if (m_model.exportAll() || typed.empty()) {
        options.accountID.reset();
    } else {
        options.accountID = std::string(typed);
    }
    return options;
}

ExportOptions ExportSheet::optionsFor(const StatementFile& file) const {
    const ExportOptions shown = effectiveOptions();
    // The form already fits when the user picked the type, when an adjusted form meets a card
    // statement, or when an unadjusted form meets a statement that is not a card.
    if (m_kindChosen || isCardStatement(file) == m_cardAdjustment.has_value()) return shown;
    if (m_cardAdjustment) {
        // The form is adjusted but this statement is not a card, so the adjustment is undone.
        // `userOptions` knows nothing of the typed account ID, which is therefore copied over.
        ExportOptions options = userOptions();
        options.accountID = shown.accountID;
        return options;
    }
    return adjustedForCard(shown);
}

std::filesystem::path ExportSheet::startFolder(const std::vector<StatementFile>& files) const {
    // The last used folder wins; without one, the panel opens beside the first statement. With
    // neither, the path returned is empty.
    if (!m_model.lastExportFolder().empty() || files.empty()) return m_model.lastExportFolder();
    return files.front().url.parent_path();
}

void ExportSheet::exportSingleFile() {
    // 1. The statement and the place the user picks for it.
    const std::vector<StatementFile> files = filesToExport();
    if (files.empty() || !files.front().result) return;
    // Refers into the local `files`, which must therefore live until the message at the end has
    // counted the transactions.
    const ConversionResult& result = *files.front().result;
    const std::string proposed =
        withExtension(ExportFileNames::suggestedExportName(result.info, sourceName(files.front())), m_format);
    const std::optional<std::filesystem::path> destination = m_services.panels->chooseFile(
        AppTexts::chooseWhereToSave(displayName(m_format)), proposed, startFolder(files));
    // Cancelling the panel is not a failure: no message is set, and the last folder stays as it
    // was.
    if (!destination) return;

    // 2. The engine's bytes, written whole.
    try {
        const std::vector<std::uint8_t> bytes =
            m_model.engine().export_(result, m_format, optionsFor(files.front()), platform::clock().now());
        m_services.writer->write(*destination, bytes);
    } catch (const std::exception& error) {
        m_message = errorText(error);
        return;
    }
    // Reached only after the write succeeded, so a folder that could not be written to is not
    // remembered.
    m_model.setLastExportFolder(destination->parent_path());
    m_done = ExportDone{
        .urls = {*destination},
        .message = AppTexts::savedTransactions(static_cast<std::int64_t>(result.transactions.size()),
                                               destination->filename().string())};
}

void ExportSheet::exportAllToFolder() {
    // 1. The folder.
    const std::vector<StatementFile> files = filesToExport();
    const std::optional<std::filesystem::path> folder = m_services.panels->chooseFolder(
        AppTexts::chooseExportFolder, AppTexts::exportHere, startFolder(files));
    if (!folder) return;

    // The statements' own files are never written over, wherever they sit.
    std::set<std::pair<dev_t, ino_t>> sources;
    // All files of the model are collected, not just those being exported, so statements that
    // failed or were left out are protected as well.
    for (const StatementFile& file : m_model.files()) {
        if (const auto source = identity(file.url)) sources.insert(*source);
    }

    // 2. One file per statement, each under a name of its own in this run.
    std::unordered_set<std::string> used;
    std::vector<std::filesystem::path> written;
    std::vector<std::string> failures;
    for (const StatementFile& file : files) {
        if (!file.result) continue;
        const std::string proposed =
            ExportFileNames::suggestedExportName(file.result->info, sourceName(file));
        std::filesystem::path destination;
        std::optional<std::pair<dev_t, ino_t>> existing;
        // `uniqueName` records each name it returns, so every pass tries a new one: if
        // "Bank-2024-03.csv" is itself a source, the next try is "Bank-2024-03 2.csv". A
        // destination that does not exist has no identity and ends the loop at once. Only sources
        // are avoided, not every file already in the folder.
        do {
            destination = *folder / withExtension(ExportFileNames::uniqueName(proposed, used), m_format);
            existing = identity(destination);
        } while (existing && sources.contains(*existing));
        // The `try` encloses one statement, so a failure is noted with its name and the remaining
        // statements are still exported.
        try {
            const std::vector<std::uint8_t> bytes =
                m_model.engine().export_(*file.result, m_format, optionsFor(file), platform::clock().now());
            m_services.writer->write(destination, bytes);
            written.push_back(destination);
        } catch (const std::exception& error) {
            failures.push_back(AppTexts::exportFailureLine(sourceName(file), errorText(error)));
        }
    }

    // 3. The summary.
    std::string failureLines;
    for (const std::string& line : failures) {
        if (!failureLines.empty()) failureLines += '\n';
        failureLines += line;
    }
    const auto writtenCount = static_cast<std::int64_t>(written.size());
    // One written file is enough to remember the folder; a run in which every write failed leaves
    // the previous one.
    if (writtenCount > 0) m_model.setLastExportFolder(*folder);
    if (failures.empty()) {
        m_done = ExportDone{.urls = std::move(written),
                            .message = AppTexts::savedFiles(writtenCount, folderName(*folder))};
    } else if (writtenCount > 0) {
        // With five statements and two failures the message says three of five were saved and then
        // lists the two, while `urls` holds just the three written.
        m_done = ExportDone{
            .urls = std::move(written),
            .message = AppTexts::savedSomeFiles(writtenCount, static_cast<std::int64_t>(files.size())) +
                       "\n" + failureLines};
    } else {
        // With nothing written there is no `m_done`, so the form gets the failure lines as its
        // message.
        m_message = std::move(failureLines);
    }
}

void ExportSheet::showInFileManager() {
    // Does nothing until an export has set `m_done`.
    if (m_done) m_services.revealer->reveal(m_done->urls);
}
}  // namespace mirovan
