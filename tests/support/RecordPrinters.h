/*
 * Declares the printers that let GoogleTest describe platform and engine values in its failure
 * messages. The overloads share one shape, a value and the stream to write to, and stand in the
 * namespace of the type they print. A test has to include this header before it compares such a
 * type; otherwise GoogleTest picks its own fallback, such as a dump of the bytes. Test files of
 * one program should agree on this, because the printing templates are instantiated in each of
 * them.
 */
#pragma once

#include <ostream>
#include <string_view>

#include "engine/records/ConversionProgress.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/ExportFormat.h"
#include "engine/records/ExportInput.h"
#include "engine/records/ExportOptions.h"
#include "engine/records/KeyedCoding.h"
#include "engine/records/MirovanError.h"
#include "platform/Decimal.h"

// GoogleTest finds these by argument-dependent lookup, so failures show record values.
namespace platform {
// Stands in `platform` because a Decimal argument makes the lookup search that namespace; inside
// `mirovan` it would not be found.
void PrintTo(const Decimal& value, std::ostream* os);
}  // namespace platform

namespace mirovan {
void PrintTo(TextSource value, std::ostream* os);
void PrintTo(DocumentKind value, std::ostream* os);
void PrintTo(ColumnRole value, std::ostream* os);
void PrintTo(DateOrder value, std::ostream* os);
void PrintTo(IssueKind value, std::ostream* os);
void PrintTo(IssueSeverity value, std::ostream* os);
void PrintTo(ExportFormat value, std::ostream* os);
void PrintTo(AccountKind value, std::ostream* os);
// For an enum nested in a class, the lookup searches the namespace around that class, so this
// overload is found as well.
void PrintTo(ConversionProgress::Phase value, std::ostream* os);

void PrintTo(const Rect& value, std::ostream* os);
void PrintTo(const Size& value, std::ostream* os);
void PrintTo(const TextItem& value, std::ostream* os);
void PrintTo(const ExtractedPage& value, std::ostream* os);
void PrintTo(const ExtractedDocument& value, std::ostream* os);
void PrintTo(const TableRow& value, std::ostream* os);
void PrintTo(const ColumnSpan& value, std::ostream* os);
void PrintTo(const StatementTable& value, std::ostream* os);
void PrintTo(const NumberStyle& value, std::ostream* os);
void PrintTo(const LayoutMapping& value, std::ostream* os);
void PrintTo(const LocalDate& value, std::ostream* os);
void PrintTo(const Transaction& value, std::ostream* os);
void PrintTo(const LeftOutLine& value, std::ostream* os);
void PrintTo(const StatementInfo& value, std::ostream* os);
void PrintTo(const Issue& value, std::ostream* os);
void PrintTo(const ReconciliationStatus& value, std::ostream* os);
void PrintTo(const Reconciliation& value, std::ostream* os);
void PrintTo(const ConversionResult& value, std::ostream* os);
void PrintTo(const ExportOptions& value, std::ostream* os);
void PrintTo(const ExportInput& value, std::ostream* os);
void PrintTo(const ConversionProgress& value, std::ostream* os);
void PrintTo(const MirovanError& value, std::ostream* os);
}  // namespace mirovan
