#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/bundle/BundleRequest.h"
#include "messages/bundle/BundleResult.h"
#include "messages/bundle/PDFRenderContext.h"
#include "messages/bundle/PDFRenderOutput.h"

/// Writes one exhibit bundle into a fresh folder: attachment copies, the PDF, the workbook,
/// the optional text copy and SHA256SUMS.txt. Any failure after the folder exists removes it.
namespace pelliton::BundleExporter {
inline constexpr std::string_view checksumsFileName = "SHA256SUMS.txt";
inline constexpr std::string_view attachmentsFolderName = "Attachments";
inline constexpr std::size_t copyChunkSize = 1'048'576;
inline constexpr int folderAttempts = 10'000;

/// The PDF step: must create the PDF at the context's `pdfURL`, or throw.
using Render = std::function<PDFRenderOutput(const PDFRenderContext&)>;

/// Runs the whole export on the calling thread. Throws `ExportError`, `platform::FileError`,
/// the render step's errors, or `platform::Cancelled`.
[[nodiscard]] BundleResult export_(const BundleRequest& request, const Render& render);
/// A bundle is built in a hidden folder of the destination named with this prefix and a UUID,
/// locked (`flock`) for as long as its export runs, and renamed to its own name once whole.
inline constexpr std::string_view buildingFolderPrefix = ".pelliton-export-";

/// Moves the finished bundle `built` to "name", else "name (2)" up to "name (10000)" in
/// `destination`, the first free, never replacing anything; `cannotCreateFolder` naming the
/// last candidate tried.
[[nodiscard]] std::filesystem::path createExportFolder(const std::filesystem::path& built,
                                                       const std::filesystem::path& destination,
                                                       std::string_view baseName);
/// Copies the attachments into `exportFolder`, naming them within the path budget of a bundle
/// folder named `folderName`. One file copied for several attachments (an attachment shared by
/// many messages) is written once and hard-linked under the later names where the file system
/// allows.
[[nodiscard]] std::vector<ExportedAttachment> copyAttachments(const BundleRequest& request,
                                                              const std::filesystem::path& exportFolder,
                                                              std::string_view folderName);
/// Copies a regular file (no final link, never blocking on a special file) to a new file of
/// mode 0644, hashing it on the way: (SHA-256 hex, bytes), or none when the source cannot be
/// opened. A failed write is the platform's file error with its errno; a failed close is
/// `fileNotWritten` naming the destination.
[[nodiscard]] std::optional<std::pair<std::string, std::int64_t>> copyFile(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    const workbook::ExportCancellation* cancellation);

/// Renames the file to the NFC form of its name through a temporary name; the final path.
[[nodiscard]] std::filesystem::path normalizeFileName(const std::filesystem::path& url);
/// Stable, by the code points of the NFC paths.
void sortFileHashes(std::vector<BundleResult::FileHash>& entries);
/// One "hash  path\n" line per entry.
[[nodiscard]] std::string checksumText(const std::vector<BundleResult::FileHash>& entries);
}  // namespace pelliton::BundleExporter
