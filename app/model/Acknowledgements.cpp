/*
 * Finds which of two places holds the notices text, then reads it whole as strict UTF-8. Each
 * failure on the way ends in the same fallback sentence, so a caller can show the returned string
 * without checking it first.
 */
#include "app/model/Acknowledgements.h"

#include <QFile>
#include <QStringDecoder>

#include "app/model/AppTexts.h"

namespace mirovan {
namespace {
// The notices of every library the program links fit easily; anything larger is not our file.
constexpr qint64 maximumSize = 16 * 1024 * 1024;
}  // namespace

std::filesystem::path acknowledgementsPath(const std::filesystem::path& executableFolder) {
    const std::filesystem::path beside = executableFolder / "Acknowledgements.txt";
    const std::filesystem::path installed =
        executableFolder.parent_path() / "share" / "mirovan" / "Acknowledgements.txt";
    std::error_code error;
    if (!std::filesystem::is_regular_file(beside, error) &&
        std::filesystem::is_regular_file(installed, error))
        return installed;
    return beside;
}

std::string loadAcknowledgements(const std::filesystem::path& path) {
    const std::string missing{AppTexts::acknowledgementsMissing};
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumSize) return missing;
    // One byte more than the limit is asked for, so a file that grew after the size check is still
    // found too large instead of being cut short unnoticed.
    const QByteArray bytes = file.read(maximumSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maximumSize) return missing;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return missing;
    return text.toStdString();
}
}  // namespace mirovan
