/*
 * Builds one ExportContext from the input and options and hands it to the writer for the requested
 * format, whose finished bytes go back to the caller unchanged.
 */
#include "engine/export/Exporter.h"

namespace mirovan::Exporter {
Bytes export_(const ExportInput& input, ExportFormat format, const ExportOptions& options) {
    const ExportContext context(input, options);
    switch (format) {
        case ExportFormat::csv: return csv(context);
        // The four OFX formats share one writer and differ in the variant passed.
        case ExportFormat::xlsx: return xlsx(context);
        case ExportFormat::ofx: return ofx(context, OFXVariant::xml);
        case ExportFormat::ofx1: return ofx(context, OFXVariant::sgml);
        case ExportFormat::qfx: return ofx(context, OFXVariant::sgmlIntuit);
        case ExportFormat::qbo: return ofx(context, OFXVariant::sgmlIntuit);
        case ExportFormat::qif: return qif(context);
        case ExportFormat::ynab: return ynab(context);
        case ExportFormat::actual: return actual(context);
        case ExportFormat::lunchMoney: return lunchMoney(context);
        case ExportFormat::xero: return xero(context);
        case ExportFormat::beancount: return beancount(context);
        case ExportFormat::ledger: return ledger(context);
    }
    // Reached when `format` holds a value outside the cases above; the result is then empty.
    return {};
}
}  // namespace mirovan::Exporter
