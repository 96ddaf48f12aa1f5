#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/conversion/Converter.h"
#include "engine/records/ConversionProgress.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/ExportFormat.h"
#include "engine/records/ExportOptions.h"
#include "engine/records/LayoutMapping.h"

namespace mirovan {
class LayoutMemory;

/// What the document model asks of the statement engine; every call runs on the caller's thread and
/// sees the thread's task, so a stopped task ends it with `platform::Cancelled`.
class ConversionEngine {
public:
    using ProgressCallback = std::function<void(const ConversionProgress&)>;

    virtual ~ConversionEngine() = default;
    /// Throws the engine's `MirovanError` or `platform::Cancelled`.
    [[nodiscard]] virtual ConversionResult convert(std::span<const std::uint8_t> bytes,
                                                   std::string_view fileName,
                                                   const ProgressCallback& progress) const = 0;
    /// The base read again with `mapping`; never fails.
    [[nodiscard]] virtual ConversionResult apply(const ConversionResult& base,
                                                 const LayoutMapping& mapping) const = 0;
    /// The base read again with freshly detected columns; never fails.
    [[nodiscard]] virtual ConversionResult redetect(const ConversionResult& base) const = 0;
    /// The bytes of the export file, made at `generatedAt` (seconds since 2001); throws the writer's
    /// error.
    [[nodiscard]] virtual std::vector<std::uint8_t> export_(const ConversionResult& result,
                                                            ExportFormat format, const ExportOptions& options,
                                                            double generatedAt) const = 0;
};

/// The engine of the program: a `Converter` holding the shared layout memory.
class ConverterEngine final : public ConversionEngine {
public:
    explicit ConverterEngine(std::shared_ptr<LayoutMemory> memory);

    [[nodiscard]] ConversionResult convert(std::span<const std::uint8_t> bytes, std::string_view fileName,
                                           const ProgressCallback& progress) const override;
    [[nodiscard]] ConversionResult apply(const ConversionResult& base,
                                         const LayoutMapping& mapping) const override;
    [[nodiscard]] ConversionResult redetect(const ConversionResult& base) const override;
    [[nodiscard]] std::vector<std::uint8_t> export_(const ConversionResult& result, ExportFormat format,
                                                    const ExportOptions& options,
                                                    double generatedAt) const override;

private:
    Converter m_converter;
};
}  // namespace mirovan
