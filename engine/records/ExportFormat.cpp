/*
 * Holds three texts for each export format: the one stored in JSON, the one to show and the file
 * extension. Only the first takes part in the JSON conversion, so the other two can change without
 * touching saved data. A new format needs a case in each of the three switches.
 */
#include "engine/records/ExportFormat.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
// These texts are distinct, as they must be for a stored one to lead back to a single format.
std::string_view rawValue(ExportFormat format) {
    switch (format) {
        case ExportFormat::csv: return "csv";
        case ExportFormat::xlsx: return "xlsx";
        case ExportFormat::ofx: return "ofx";
        case ExportFormat::ofx1: return "ofx1";
        case ExportFormat::qfx: return "qfx";
        case ExportFormat::qbo: return "qbo";
        case ExportFormat::qif: return "qif";
        case ExportFormat::ynab: return "ynab";
        case ExportFormat::actual: return "actual";
        case ExportFormat::lunchMoney: return "lunchMoney";
        case ExportFormat::xero: return "xero";
        case ExportFormat::beancount: return "beancount";
        case ExportFormat::ledger: return "ledger";
    }
    return {};
}

// Several names add the file type in brackets, since formats for different programs are all CSV
// files.
std::string_view displayName(ExportFormat format) {
    switch (format) {
        case ExportFormat::csv: return "CSV";
        case ExportFormat::xlsx: return "Excel (.xlsx)";
        case ExportFormat::ofx: return "OFX 2 (XML)";
        case ExportFormat::ofx1: return "OFX 1 (SGML)";
        case ExportFormat::qfx: return "Quicken (.qfx)";
        case ExportFormat::qbo: return "QuickBooks (.qbo)";
        case ExportFormat::qif: return "QIF";
        case ExportFormat::ynab: return "YNAB (CSV)";
        case ExportFormat::actual: return "Actual Budget (CSV)";
        case ExportFormat::lunchMoney: return "Lunch Money (CSV)";
        case ExportFormat::xero: return "Xero (CSV)";
        case ExportFormat::beancount: return "Beancount";
        case ExportFormat::ledger: return "Ledger / hledger";
    }
    return {};
}

// Extensions are shared: `ofx` and `ofx1` both give "ofx", and five formats give "csv", so a
// format cannot be told from its file's extension. They come without the dot, which the caller has
// to add.
std::string_view fileExtension(ExportFormat format) {
    switch (format) {
        case ExportFormat::csv: return "csv";
        case ExportFormat::xlsx: return "xlsx";
        case ExportFormat::ofx: return "ofx";
        case ExportFormat::ofx1: return "ofx";
        case ExportFormat::qfx: return "qfx";
        case ExportFormat::qbo: return "qbo";
        case ExportFormat::qif: return "qif";
        case ExportFormat::ynab: return "csv";
        case ExportFormat::actual: return "csv";
        case ExportFormat::lunchMoney: return "csv";
        case ExportFormat::xero: return "csv";
        case ExportFormat::beancount: return "beancount";
        case ExportFormat::ledger: return "ledger";
    }
    return {};
}

void to_json(nlohmann::json& json, ExportFormat value) { json = KeyedCoding::encode(value); }

// Reads the stored text, not the shown name or the extension: "ofx1" stands for the SGML form,
// though its files end in "ofx".
void from_json(const nlohmann::json& json, ExportFormat& value) {
    value = KeyedCoding::decodeRaw<ExportFormat>(json);
}
}  // namespace mirovan
