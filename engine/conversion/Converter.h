#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/ConversionProgress.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/ExportFormat.h"
#include "engine/records/ExportOptions.h"

namespace mirovan {
class LayoutMemory;

/// The engine's one entry point for a statement: bytes in, a reconciled result out.
///
/// Holds no state that changes; the only shared data it touches is the layout memory,
/// which guards itself. Every operation runs on the caller's thread.
class Converter {
public:
    using ProgressCallback = std::function<void(const ConversionProgress&)>;

    /// Without a memory, saved layouts are neither looked up nor stored.
    explicit Converter(std::shared_ptr<LayoutMemory> memory = nullptr);

    /// Extracts, analyses and reconciles one file. Throws the extraction's `MirovanError`
    /// or `platform::Cancelled`.
    [[nodiscard]] ConversionResult convert(std::span<const std::uint8_t> bytes, std::string_view fileName,
                                           const ProgressCallback& progress = {}) const;
    /// As above for a file on disk; a file that cannot be read is `unreadableFile` with its name.
    [[nodiscard]] ConversionResult convert(const std::filesystem::path& url,
                                           const ProgressCallback& progress = {}) const;
    [[nodiscard]] ConversionResult analyze(const ExtractedDocument& document) const;
    [[nodiscard]] ConversionResult run(const ExtractedDocument& document, const StatementTable& table,
                                       const LayoutMapping& layout, const StatementInfo& info) const;
    /// Re-reads a result with a layout the user changed; the file is not read again.
    [[nodiscard]] ConversionResult apply(LayoutMapping layout, const ConversionResult& result) const;
    /// Starts the layout over from detection, ignoring saved layouts.
    [[nodiscard]] ConversionResult redetect(const ConversionResult& result) const;
    /// The bytes of the export file; throws the writer's error.
    [[nodiscard]] std::vector<std::uint8_t> export_(const ConversionResult& result, ExportFormat format,
                                                    ExportOptions options, double generatedAt) const;
    /// Stores the result's layout in the memory; the outcome is not reported.
    void remember(const ConversionResult& result) const;

    /// The bank name's folded words joined by "_", "@", then the fingerprint; the bare
    /// fingerprint when there is no usable bank name.
    [[nodiscard]] static std::string layoutKey(std::string_view fingerprint,
                                               const std::optional<std::string>& bankName);
    /// True for a key made with a bank name; without one the key fits any bank's file with these columns.
    [[nodiscard]] static bool layoutKeyNamesBank(std::string_view key);
    [[nodiscard]] static StatementInfo mergeInfo(const StatementInfo& first, const StatementInfo& second);
    /// Errors, then warnings, then infos, each group in its incoming order.
    [[nodiscard]] static std::vector<Issue> sortIssues(std::vector<Issue> issues);
    /// True when the result reads its statement as a card's: its signs are flipped, and the statement
    /// shows a card or the flip is not the one the sign retry made for totals that add up only swapped.
    [[nodiscard]] static bool readsAsCard(const ConversionResult& result);

private:
    ConversionResult analyzeExtracted(ExtractedDocument document, const ProgressCallback& progress) const;
    ConversionResult analyzeOwned(ExtractedDocument document) const;
    std::optional<LayoutMapping> savedLayout(const StatementTable& table, const LayoutMapping& detected,
                                             const StatementInfo& info) const;
    ConversionResult retryWithSignsFlipped(ConversionResult first, const StatementInfo& info) const;

    std::shared_ptr<LayoutMemory> m_memory;
};
}  // namespace mirovan
