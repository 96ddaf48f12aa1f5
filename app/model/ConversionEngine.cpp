/*
 * Forwards each engine request to the `Converter` member, which the constructor builds around the
 * shared layout memory, and hands back its result unchanged.
 */
#include "app/model/ConversionEngine.h"

#include <utility>

#include "engine/conversion/LayoutMemory.h"

namespace mirovan {
ConverterEngine::ConverterEngine(std::shared_ptr<LayoutMemory> memory) : m_converter(std::move(memory)) {}

ConversionResult ConverterEngine::convert(std::span<const std::uint8_t> bytes, std::string_view fileName,
                                          const ProgressCallback& progress) const {
    return m_converter.convert(bytes, fileName, progress);
}

ConversionResult ConverterEngine::apply(const ConversionResult& base, const LayoutMapping& mapping) const {
    // The converter takes the mapping before the base, the reverse of this interface's order, so
    // the arguments are swapped here and nowhere else.
    return m_converter.apply(mapping, base);
}

ConversionResult ConverterEngine::redetect(const ConversionResult& base) const {
    return m_converter.redetect(base);
}

std::vector<std::uint8_t> ConverterEngine::export_(const ConversionResult& result, ExportFormat format,
                                                   const ExportOptions& options, double generatedAt) const {
    return m_converter.export_(result, format, options, generatedAt);
}
}  // namespace mirovan
