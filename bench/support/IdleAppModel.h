#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QVariant>

#include "app/model/AppModel.h"
#include "app/model/ConversionEngine.h"
#include "app/model/FileReader.h"
#include "app/model/ManualExecutor.h"
#include "app/model/SecurityScopes.h"
#include "app/model/SettingsStore.h"
#include "engine/conversion/LayoutMemory.h"

namespace mirovan::benchmarks {
/// An engine for document-model benchmarks: a conversion gives an empty result, and applying a
/// mapping, detecting again and exporting change nothing. Benchmarks that need lines override `convert`.
class IdleEngine : public ConversionEngine {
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

/// A document model's parts that touch nothing of the user's: a layouts file that is never there, no
/// settings, regular files and no security scopes, around `engine` and `executor`.
inline AppModel::Collaborators benchmarkCollaborators(
    std::shared_ptr<ConversionEngine> engine,
    std::shared_ptr<JobExecutor> executor = std::make_shared<ManualExecutor>()) {
    return AppModel::Collaborators{
        .engine = std::move(engine),
        .memory = std::make_shared<LayoutMemory>("/nonexistent/mirovan-benchmark/layouts.json"),
        .executor = std::move(executor),
        .settings = std::make_shared<NoSettings>(),
        .reader = std::make_shared<RegularFileReader>(),
        .scopes = std::make_shared<NoSecurityScopes>()};
}
}  // namespace mirovan::benchmarks
