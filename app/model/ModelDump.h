#pragma once

#include <QJsonObject>

namespace mirovan {
class AppModel;

/// The model's state for the developer dump: each file's name, phase, status, error, version and
/// number of line edits, the selected file's name, the notice and the sheet flags.
[[nodiscard]] QJsonObject modelDump(const AppModel& model);
}  // namespace mirovan
