/*
 * Turns an AppModel into one JSON object, with an array holding an object per file in the model's
 * order and the selection, notice and flags beside it. Missing texts go through optionalText and
 * become explicit nulls, so a dump has the same keys whatever the state. Files appear by file
 * name, without their folders.
 */
#include "app/model/ModelDump.h"

#include <string>
#include <string_view>

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include "app/model/AppModel.h"
#include "app/model/FilePhase.h"
#include "app/model/FileStatus.h"
#include "app/model/QtText.h"

namespace mirovan {
namespace {
QJsonValue optionalText(const std::optional<std::string>& value) {
    return value ? QJsonValue(text(*value)) : QJsonValue(QJsonValue::Null);
}
}  // namespace

QJsonObject modelDump(const AppModel& model) {
    QJsonArray files;
    for (const auto& file : model.files()) {
        // QJsonValue has no constructor for size_t, so the counts are cast to qint64 to pick one
        // overload.
        files.append(QJsonObject{
            {"name", text(file.url.filename().string())},
            {"phase", text(rawValue(file.phase))},
            {"status", text(rawValue(fileStatus(file)))},
            {"error", optionalText(file.error)},
            {"version", static_cast<qint64>(file.version)},
            {"edits", static_cast<qint64>(file.edits.size())},
        });
    }
    const auto selected = model.selectedFile();
    return QJsonObject{
        {"files", files},
        {"selected",
         selected ? QJsonValue(text(selected->url.filename().string())) : QJsonValue(QJsonValue::Null)},
        {"notice", optionalText(model.notice())},
        {"showExport", model.showExport()},
        {"showOnboarding", model.showOnboarding()},
        {"confirmClearAll", model.confirmClearAll()},
    };
}
}  // namespace mirovan
