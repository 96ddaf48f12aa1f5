/*
 * Gives each SourceKind its fixed text; a value outside the enumerators yields an empty view.
 */
#include "messages/records/SourceKind.h"

namespace pelliton {
std::string_view rawValue(SourceKind kind) {
    switch (kind) {
        case SourceKind::iPhoneBackup: return "iPhoneBackup";
        case SourceKind::macMessages: return "macMessages";
    }
    return {};
}
}  // namespace pelliton
