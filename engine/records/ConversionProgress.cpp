/*
 * Names each phase of a conversion as text, which is empty for a value outside the enum.
 */
#include "engine/records/ConversionProgress.h"

namespace mirovan {
std::string_view rawValue(ConversionProgress::Phase phase) {
    switch (phase) {
        case ConversionProgress::Phase::reading: return "reading";
        case ConversionProgress::Phase::recognizing: return "recognizing";
        case ConversionProgress::Phase::analyzing: return "analyzing";
    }
    return {};
}
}  // namespace mirovan
