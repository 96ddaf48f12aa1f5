#include "engine/export/Exporter.h"
#include "engine/records/MirovanError.h"

namespace mirovan::Exporter {
Bytes xlsx(const ExportContext&) {
    // FIXME(#12): write the workbook through XLSXWriter.
    throw MirovanError::exportFailed("Excel workbooks can't be written yet");
}
}  // namespace mirovan::Exporter
