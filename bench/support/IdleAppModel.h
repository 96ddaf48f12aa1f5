#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <QString>
#include <QVariant>

#include "app/model/ConversionEngine.h"
#include "app/model/SettingsStore.h"

namespace mirovan::benchmarks {
/// An engine for document-model benchmarks whose conversions never run.
class IdleEngine final : public ConversionEngine {
public:
    [[nodiscard]] ConversionResult convert(std::span<const std::uint8_t>, std::string_view,
                                           const ProgressCallback&) const override {
        return {};
    }
    [[nodiscard]] ConversionResult apply(const ConversionResult& base, const LayoutMapping&) const override {
        return base;
    }
    [[nodiscard]] ConversionResult redetect(const ConversionResult& base) const override { return base; }
    [[nodiscard]] std::vector<std::uint8_t> export_(const ConversionResult&, ExportFormat,
                                                    const ExportOptions&, double) const override {
        return {};
    }
};

/// Settings that hold nothing, so a benchmark never touches the user's.
class NoSettings final : public SettingsStore {
public:
    [[nodiscard]] QVariant value(const QString&) const override { return {}; }
    void setValue(const QString&, const QVariant&) override {}
};
}  // namespace mirovan::benchmarks
