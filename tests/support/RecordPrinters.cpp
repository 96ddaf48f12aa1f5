/*
 * Writes record values as text, so that a failed GoogleTest comparison shows what they hold. Enums
 * print their raw value, records with a keyed coding go through one shared helper that encodes
 * them and writes the JSON, and a few types have a form of their own. The overloads write straight
 * to the stream they are given and keep no state.
 */
#include "tests/support/RecordPrinters.h"

namespace platform {
void PrintTo(const Decimal& value, std::ostream* os) { *os << value.toString(); }
}  // namespace platform

namespace mirovan {
namespace {
// Takes any type KeyedCoding can encode. The output carries the keys of the coded form, so two
// records that differ can be compared key by key.
template <class T>
void printCoded(const T& value, std::ostream* os) {
    *os << KeyedCoding::write(KeyedCoding::encode(value));
}
}  // namespace

void PrintTo(TextSource value, std::ostream* os) { *os << rawValue(value); }
void PrintTo(DocumentKind value, std::ostream* os) { *os << rawValue(value); }
void PrintTo(ColumnRole value, std::ostream* os) { *os << rawValue(value); }
void PrintTo(DateOrder value, std::ostream* os) { *os << rawValue(value); }
void PrintTo(IssueKind value, std::ostream* os) { *os << rawValue(value); }
void PrintTo(IssueSeverity value, std::ostream* os) { *os << rawValue(value); }
void PrintTo(ExportFormat value, std::ostream* os) { *os << rawValue(value); }
void PrintTo(AccountKind value, std::ostream* os) { *os << rawValue(value); }
void PrintTo(ConversionProgress::Phase value, std::ostream* os) { *os << rawValue(value); }

void PrintTo(const Rect& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const Size& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const TextItem& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const ExtractedPage& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const ExtractedDocument& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const TableRow& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const ColumnSpan& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const StatementTable& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const NumberStyle& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const LayoutMapping& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const LocalDate& value, std::ostream* os) { *os << value.isoText(); }
void PrintTo(const Transaction& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const LeftOutLine& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const StatementInfo& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const Issue& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const ReconciliationStatus& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const Reconciliation& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const ConversionResult& value, std::ostream* os) { printCoded(value, os); }
void PrintTo(const ExportOptions& value, std::ostream* os) { printCoded(value, os); }

// Assembled by hand from three members, two of them encoded and generatedAt assigned directly. A
// member not listed here stays out of the failure message, even if it is the one that differs.
void PrintTo(const ExportInput& value, std::ostream* os) {
    nlohmann::json json = nlohmann::json::object();
    json["info"] = KeyedCoding::encode(value.info);
    json["transactions"] = KeyedCoding::encode(value.transactions);
    json["generatedAt"] = value.generatedAt;
    *os << KeyedCoding::write(json);
}

// Page 2 of 5 at fraction 0.4 prints as "(phase, 2, 5, 0.4)", with the raw value of the phase in
// first place.
void PrintTo(const ConversionProgress& value, std::ostream* os) {
    *os << "(" << rawValue(value.phase) << ", " << value.page << ", " << value.pageCount << ", "
        << value.fraction;
    // The test is for presence, not for zero: a count of 0 still prints as "0 done", which tells
    // it from an absent count.
    if (value.pagesDone) *os << ", " << *value.pagesDone << " done";
    *os << ")";
}

// Shows the message alone, so two errors with the same text print alike even if they differ
// otherwise.
void PrintTo(const MirovanError& value, std::ostream* os) { *os << value.what(); }
}  // namespace mirovan
