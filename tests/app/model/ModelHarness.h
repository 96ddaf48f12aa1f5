/*
 * Lets a test decide when background work runs and what it returns. ModelTest builds an AppModel
 * on fakes that it also keeps hold of: a test scripts the engine, starts work through the model,
 * runs the queued jobs and calls settle to deliver what they posted, and then looks at the model.
 * A script must be in place before the job that reads it runs. Calling makeModel again swaps the
 * file reader and keeps the engine, the executor and the scopes.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/model/AppModel.h"
#include "app/model/ConversionEngine.h"
#include "app/model/FileReader.h"
#include "app/model/ManualExecutor.h"
#include "app/model/SecurityScopes.h"
#include "app/model/SettingsStore.h"
#include "engine/conversion/LayoutMemory.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"
#include "tests/support/Decimals.h"

// A document model driven without threads or a display: a scripted engine, a manual executor and
// files in a temporary folder.
namespace mirovan::testing_model {
namespace fs = std::filesystem;

/// Answers each file by its name: a scripted error, a scripted result, else a small balanced statement;
/// exports through `exporter`, by default the text "<n> transactions".
class FakeEngine final : public ConversionEngine {
public:
    using Exporter = std::function<std::vector<std::uint8_t>(const ConversionResult&, ExportFormat,
                                                             const ExportOptions&, double)>;
    // Looked up when convert runs. An error wins over an answer for the same name.
    std::map<std::string, MirovanError> errors;
    std::map<std::string, ConversionResult> answers;  // by file name, in place of the small statement
    Exporter exporter;
    std::optional<ConversionProgress> report;  // sent once before the answer
    LayoutMapping mapping{.roles = {ColumnRole::date, ColumnRole::description, ColumnRole::amount},
                          .fingerprint = "date|description|amount"};
    // Put in place by redetect. It has the same roles and fingerprint as mapping and names a date
    // order of its own.
    LayoutMapping detected{.roles = {ColumnRole::date, ColumnRole::description, ColumnRole::amount},
                           .dateOrder = DateOrder::mdy,
                           .fingerprint = "date|description|amount"};
    // The logs are mutable because the engine's methods are const. They take no lock, which suits
    // jobs that run on the test's own thread.
    mutable std::vector<std::string> converted;
    mutable std::vector<LayoutMapping> applied;
    mutable int redetected = 0;

    [[nodiscard]] ConversionResult statement() const {
        ConversionResult result;
        result.mapping = mapping;
        // The id also gives the day: ids 0, 1 and 2 fall on 1, 2 and 3 January.
        for (std::int64_t id = 0; id < 3; ++id) {
            result.transactions.push_back(Transaction{.id = id,
                                                      .date = LocalDate{2024, 1, static_cast<int>(id + 1)},
                                                      .description = "Line " + std::to_string(id),
                                                      .amount = dec("10.00")});
        }
        // The status is set and not calculated. The statement has no balances, so a real check, as
        // after an edit, ends as not checkable.
        result.reconciliation.status = ReconciliationStatus::balanced();
        return result;
    }

    [[nodiscard]] ConversionResult convert(std::span<const std::uint8_t>, std::string_view fileName,
                                           const ProgressCallback& progress) const override {
        // Logged before anything can throw, so cancelled and failed conversions are listed too.
        converted.emplace_back(fileName);
        if (report && progress) progress(*report);
        // Placed after the report, so a cancellation requested inside the progress callback is
        // noticed before an answer is given.
        platform::checkCancellation();
        // Throws a copy and leaves the script in place, so the same file fails again when it is
        // converted again.
        if (const auto error = errors.find(std::string(fileName)); error != errors.end()) throw error->second;
        if (const auto answer = answers.find(std::string(fileName)); answer != answers.end())
            return answer->second;
        return statement();
    }
    [[nodiscard]] ConversionResult apply(const ConversionResult& base,
                                         const LayoutMapping& layout) const override {
        // Checked before the call is logged, the reverse of convert, so a cancelled call leaves no
        // trace in applied.
        platform::checkCancellation();
        applied.push_back(layout);
        // The mapping alone changes. The transactions remain those of the base, so a test can't
        // expect them to follow the new layout.
        ConversionResult result = base;
        result.mapping = layout;
        return result;
    }
    [[nodiscard]] ConversionResult redetect(const ConversionResult& base) const override {
        platform::checkCancellation();
        ++redetected;
        ConversionResult result = base;
        result.mapping = detected;
        // A fresh detection doesn't rest on a saved layout, so the flag must not carry over from
        // the base.
        result.usedSavedLayout = false;
        return result;
    }
    [[nodiscard]] std::vector<std::uint8_t> export_(const ConversionResult& result, ExportFormat format,
                                                    const ExportOptions& options,
                                                    double generatedAt) const override {
        if (exporter) return exporter(result, format, options, generatedAt);
        const std::string text = std::to_string(result.transactions.size()) + " transactions";
        // An iterator can't become a byte, so the braces choose the range constructor and copy the
        // characters: three transactions give the 14 bytes of "3 transactions".
        return {text.begin(), text.end()};
    }
};

// Settings live as long as this object, so a test neither reads nor changes those stored for the
// user. An unknown key gives an invalid QVariant.
class MemorySettings final : public SettingsStore {
public:
    [[nodiscard]] QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }

private:
    QVariantMap m_values;
};

/// Grants every start, so the test can see that each is stopped.
class CountingScopes final : public SecurityScopes {
public:
    // Once all work has ended the two counters should agree. A higher started means that an access
    // was not given back.
    int started = 0;
    int stopped = 0;
    [[nodiscard]] bool startAccessing(const fs::path&) override {
        ++started;
        return true;
    }
    void stopAccessing(const fs::path&) override { ++stopped; }
};

/// A file that says it is small and then delivers `delivered` zero bytes, as one still being written.
class GrowingFileReader final : public FileReader {
public:
    explicit GrowingFileReader(std::uint64_t delivered) : m_delivered(delivered) {}
    [[nodiscard]] std::unique_ptr<ReadableFile> open(const fs::path&) const override {
        class Growing final : public ReadableFile {
        public:
            explicit Growing(std::uint64_t left) : m_left(left) {}
            // Stays at 10 whatever is delivered, so a check of the announced size can't notice the
            // excess; the bytes read have to be counted.
            [[nodiscard]] std::uint64_t size() const override { return 10; }
            [[nodiscard]] std::size_t read(std::span<std::uint8_t> buffer) override {
                // Limited by the buffer and by what is left, so after the last byte each read
                // returns 0. The minimum is taken in 64 bits before the cast, which keeps a large
                // remainder from being cut.
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), m_left));
                std::fill_n(buffer.begin(), count, std::uint8_t{0});
                m_left -= count;
                return count;
            }

        private:
            std::uint64_t m_left;
        };
        // Each open starts again with the full number of bytes.
        return std::make_unique<Growing>(m_delivered);
    }

private:
    std::uint64_t m_delivered;
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, which would otherwise work
        // without a folder or a model.
        ASSERT_TRUE(m_folder.isValid());
        makeModel();
    }
    void TearDown() override { model.reset(); }

    void makeModel(std::shared_ptr<FileReader> reader = std::make_shared<RegularFileReader>()) {
        // The old model goes first, because the new LayoutMemory uses the same file below the
        // root.
        model.reset();
        memory = std::make_shared<LayoutMemory>(root() / "data" / "layouts.json");
        AppModel::Collaborators parts = collaborators();
        // collaborators makes new MemorySettings on each call, so settings don't outlast a second
        // makeModel, while the layout file stays in the folder.
        parts.reader = std::move(reader);
        model = std::make_unique<AppModel>(std::move(parts));
    }

    /// The fixture's engine, memory, executor and scopes, with settings in memory and regular files.
    [[nodiscard]] AppModel::Collaborators collaborators() const {
        return AppModel::Collaborators{.engine = engine,
                                       .memory = memory,
                                       .executor = executor,
                                       .settings = std::make_shared<MemorySettings>(),
                                       .reader = std::make_shared<RegularFileReader>(),
                                       .scopes = scopes};
    }

    [[nodiscard]] fs::path root() const { return fs::path(m_folder.path().toStdString()); }

    /// A file below the root holding `content` (by default its own name, so no two are alike).
    fs::path write(const fs::path& relative, std::optional<std::string> content = std::nullopt) {
        // The argument must be relative: joining an absolute path would drop the root and write
        // outside the temporary folder.
        const fs::path path = root() / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written out before the path is returned.
        std::ofstream(path, std::ios::binary) << content.value_or(relative.string());
        return path;
    }

    /// Delivers what the jobs posted.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    /// Runs every job, oldest first, delivering what each posts before the next.
    void runAll() {
        // Delivers first what is already posted, since that may queue the first job.
        settle();
        // Asked again after each delivery, because a delivered result can queue further jobs.
        while (!executor->empty()) {
            executor->run(0);
            settle();
        }
    }

    /// Adds the paths and takes the collected files in, starting nothing else.
    void addAndCollect(std::vector<fs::path> paths) {
        // Jobs that already wait keep their places, so the new job is the one at this index.
        const std::size_t before = executor->size();
        model->add(std::move(paths));
        // A fatal failure leaves this helper but not the test that called it.
        ASSERT_EQ(executor->size(), before + 1);
        executor->run(before);
        settle();
    }

    [[nodiscard]] const StatementFile& at(std::size_t index) const { return model->files().at(index); }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& file : model->files()) list.push_back(file.url.filename().string());
        return list;
    }
    [[nodiscard]] std::vector<FilePhase> phases() const {
        std::vector<FilePhase> list;
        for (const auto& file : model->files()) list.push_back(file.phase);
        return list;
    }
    [[nodiscard]] std::string notice() const { return model->notice().value_or("<none>"); }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<CountingScopes> scopes = std::make_shared<CountingScopes>();
    std::shared_ptr<LayoutMemory> memory;
    std::unique_ptr<AppModel> model;

private:
    QTemporaryDir m_folder;
};
}  // namespace mirovan::testing_model
