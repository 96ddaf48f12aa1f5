#pragma once

#include <string>
#include <string_view>

#include "engine/records/MirovanError.h"

namespace mirovan::MirovanErrorTexts {
/// The user-facing sentence of an engine error: its case's text with the detail inserted verbatim.
[[nodiscard]] std::string describe(MirovanError::Case kind, std::string_view detail);
}  // namespace mirovan::MirovanErrorTexts
