/*
 * Derives command flags from the model's files and selection, plus the updater check, and builds
 * the mailto link for support. supportMailURL gathers version, build and kernel release and hands
 * them to makeSupportMailURL, which takes them as arguments and so queries no system state itself.
 * The flags are a snapshot, to be computed again after the model changes.
 */
#include "app/model/Commands.h"

#include <array>
#include <charconv>
#include <cstdint>

#include <QByteArray>
#include <sys/utsname.h>

#include "app/model/AppLinks.h"
#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/Updater.h"

#ifndef MIROVAN_VERSION
#define MIROVAN_VERSION ""
#endif
#ifndef MIROVAN_BUILD
#define MIROVAN_BUILD ""
#endif

namespace mirovan::Commands {
namespace {
std::string orQuestionMark(std::string_view text) { return text.empty() ? "?" : std::string(text); }

QByteArray queryValue(std::string_view text) {
    // fromRawData borrows the bytes without copying; that works because toPercentEncoding builds
    // its own array while text is still alive.
    return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())).toPercentEncoding();
}
}  // namespace

CommandStates states(const AppModel& model) {
    const auto selected = model.selectedFile();
    const bool selectedHasResult = selected && selected->result != nullptr;
    return CommandStates{.exportSelected = selectedHasResult,
                         .exportAll = model.filesWithResults().size() >= 2,
                         .removeFile = model.selection().has_value(),
                         .removeAll = !model.files().empty(),
                         .findTransactions = selectedHasResult,
                         .checkForUpdates = updaterShouldStart()};
}

QUrl makeSupportMailURL(std::string_view version, std::string_view build, std::string_view systemVersion) {
    const std::string body =
        AppTexts::supportMailBody(orQuestionMark(version), orQuestionMark(build), systemVersion);
    // Every reserved character of the two values is percent-encoded, spaces and line feeds too,
    // so mail programs read them back exactly.
    QUrl url;
    url.setScheme("mailto");
    url.setPath(text(AppLinks::supportMailAddress));
    url.setQuery("subject=" + queryValue(AppTexts::supportMailSubject) + "&body=" + queryValue(body),
                 QUrl::StrictMode);
    // The fallback drops subject and body, so a query that strict parsing rejects still leaves a
    // link with the address.
    if (url.isValid()) return url;
    return QUrl("mailto:" + text(AppLinks::supportMailAddress));
}

QUrl supportMailURL() {
    utsname system{};
    const std::string release = uname(&system) == 0 ? system.release : "";
    return makeSupportMailURL(programVersion(), programBuild(), systemVersion(release));
}

std::string programVersion() { return orQuestionMark(MIROVAN_VERSION); }
std::string programBuild() { return orQuestionMark(MIROVAN_BUILD); }

// Missing or unparsed parts stay zero: 6.8.0-45-generic gives 6.8.0, while 6.10-rc1 stops at the
// hyphen after 10 and gives 6.10.0. Empty input, as after a failed uname, gives 0.0.0.
std::string systemVersion(std::string_view kernelRelease) {
    std::array<std::int64_t, 3> numbers{};
    const char* cursor = kernelRelease.data();
    const char* end = cursor + kernelRelease.size();
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const auto [next, error] = std::from_chars(cursor, end, numbers[index]);
        if (error != std::errc{}) break;
        cursor = next;
        if (cursor == end || *cursor != '.') break;
        ++cursor;
    }
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}
}  // namespace mirovan::Commands
