/*
 * Builds the exception from a case and a detail, composing its sentence once, at construction.
 */
#include "engine/records/MirovanError.h"

#include "engine/records/MirovanErrorTexts.h"

namespace mirovan {
namespace {
bool takesDetail(MirovanError::Case kind) {
    return kind != MirovanError::Case::encryptedPDF && kind != MirovanError::Case::emptyDocument;
}
}  // namespace

// The base class is initialised first, so describe() reads `detail` before it is moved from. Cases
// without a detail store "", which keeps ignored text out of comparisons.
MirovanError::MirovanError(Case kind, std::string detail)
    : std::runtime_error(MirovanErrorTexts::describe(kind, detail)),
      m_kind(kind),
      m_detail(takesDetail(kind) ? std::move(detail) : std::string()) {}
}  // namespace mirovan
