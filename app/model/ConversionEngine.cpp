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
    return m_converter.apply(mapping, base);
}

ConversionResult ConverterEngine::redetect(const ConversionResult& base) const {
    return m_converter.redetect(base);
}
}  // namespace mirovan
