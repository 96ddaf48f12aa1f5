/*
 * Runs the model with thread pools and real files in temporary folders, so conversions finish on
 * other threads while the test thread processes Qt events. Each test adds files and then waits for
 * a state of the model to appear. The first two use the real converter for a CSV statement and a
 * picture. The last uses an engine that ends only when cancelled, to check that the model can be
 * destroyed while jobs are running.
 */
#include "app/model/AppModel.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/model/ConversionEngine.h"
#include "app/model/FileReader.h"
#include "app/model/JobExecutor.h"
#include "app/model/SecurityScopes.h"
#include "engine/conversion/LayoutMemory.h"
#include "platform/Cancellation.h"
#include "tests/app/model/ModelHarness.h"
#include "tests/fixtures/Fixtures.h"

// The model with the real engine and thread pools.
namespace mirovan::testing_model {
namespace {
/// Processes events until `done` holds; a generous bound only keeps a broken build from hanging.
bool waitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    // The condition is tested before the deadline, so one that already holds returns true without
    // processing an event. It is tested again after each round of events, on the test's own
    // thread, which makes it fine for `done` to read the model.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

TEST(AppModelConverterTest, ConvertsACsvStatementAndReparsesItAfterADateOrderFix) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path root(folder.path().toStdString());
    const fs::path statement = root / "statement.csv";
    // The balances follow from the amounts: 1100.00 - 45.20 = 1054.80, then - 700.00 = 354.80,
    // then + 12.50 = 367.30. That is why the reconciliation below must be balanced. The first
    // three dates read either way round; 15/01 can only be day first.
    std::ofstream(statement) << "Date,Description,Amount,Balance\n"
                                "02/01/2024,Salary,1000.00,1100.00\n"
                                "05/01/2024,Groceries,-45.20,1054.80\n"
                                "09/01/2024,Rent,-700.00,354.80\n"
                                "15/01/2024,Refund,12.50,367.30\n";
    // The engine and the model get the same object, so both work on one set of saved layouts.
    auto memory = std::make_shared<LayoutMemory>(root / "data" / "layouts.json");
    AppModel model(AppModel::Collaborators{.engine = std::make_shared<ConverterEngine>(memory),
                                           .memory = memory,
                                           .executor = std::make_shared<ThreadPoolExecutor>(),
                                           .settings = std::make_shared<MemorySettings>(),
                                           .reader = std::make_shared<RegularFileReader>(),
                                           .scopes = std::make_shared<NoSecurityScopes>()});
    model.add({statement});
    // The list can still be empty just after the add, so it is checked before the first element is
    // read.
    ASSERT_TRUE(waitFor([&] { return !model.files().empty() && model.files()[0].phase == FilePhase::done; }));
    // A copy, because the re-parse below changes the model's own entry. The id and the first
    // mapping are still needed then.
    const StatementFile converted = model.files()[0];
    EXPECT_EQ(converted.version, 1);
    EXPECT_EQ(converted.result->reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_EQ(converted.result->transactions.size(), 4u);

    // Takes whichever order the engine did not choose, so the call is a real change in either
    // case.
    const DateOrder fixed =
        converted.base->mapping.dateOrder == DateOrder::mdy ? DateOrder::dmy : DateOrder::mdy;
    model.setDateOrder(converted.id, fixed);
    // The first conversion gave version 1, so version 2 means that the re-parse has been taken
    // over.
    ASSERT_TRUE(waitFor([&] { return model.files()[0].version == 2; }));
    EXPECT_EQ(model.files()[0].base->mapping.dateOrder, fixed);
    // The mapping is no longer pending once it has become the mapping of the base result.
    EXPECT_FALSE(model.files()[0].pendingMapping);
}

TEST(AppModelConverterTest, MovesTheBarWhileItsScanIsRead) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path root(folder.path().toStdString());
    // One picture of several lines: the recogniser reports its progress line by line.
    const std::vector<std::string> lines(8, "03/01 COFFEE SHOP 4.50");
    const fixtures::Bytes png = fixtures::png(fixtures::textRaster(lines, 200), 200);
    std::ofstream(root / "receipt.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    auto memory = std::make_shared<LayoutMemory>(root / "data" / "layouts.json");
    AppModel model(AppModel::Collaborators{.engine = std::make_shared<ConverterEngine>(memory),
                                           .memory = memory,
                                           .executor = std::make_shared<ThreadPoolExecutor>(),
                                           .settings = std::make_shared<MemorySettings>(),
                                           .reader = std::make_shared<RegularFileReader>(),
                                           .scopes = std::make_shared<NoSecurityScopes>()});
    std::vector<ConversionProgress> shown;
    // The signal carries only the id, so the report itself is looked up in the model. An id
    // without an entry is skipped, and the stored reports are copies because the entry changes
    // with the next report.
    QObject::connect(&model, &AppModel::progressChanged, &model, [&](const QUuid& id) {
        if (const auto found = model.progress().find(id); found != model.progress().end())
            shown.push_back(found->second);
    });
    model.add({root / "receipt.png"});
    // A failed conversion ends the wait as well. Otherwise a failure would show up only after the
    // full two minutes.
    ASSERT_TRUE(waitFor([&] {
        return !model.files().empty() &&
               (model.files()[0].phase == FilePhase::done || model.files()[0].phase == FilePhase::failed);
    }));

    std::vector<double> whileRecognising;
    for (const ConversionProgress& report : shown) {
        // Reports of other phases are left out, since the checks below hold for the recognition
        // part of the bar alone.
        if (report.phase == ConversionProgress::Phase::recognizing)
            whileRecognising.push_back(report.fraction);
    }
    // Two values could be just a start and an end; a third shows that the bar moved in between.
    ASSERT_GE(whileRecognising.size(), 3u);
    EXPECT_EQ(whileRecognising.front(), 0.0);
    for (std::size_t i = 1; i < whileRecognising.size(); ++i) {
        // Strictly greater, so a repeated fraction fails just as a step backwards does.
        EXPECT_GT(whileRecognising[i], whileRecognising[i - 1]);
        EXPECT_LT(whileRecognising[i], 0.95);  // before the analysis
    }
}

/// Runs until its task is stopped.
class StubbornEngine final : public ConversionEngine {
public:
    // Atomic because a pool thread sets it while the test thread reads it, and mutable because
    // convert() is const.
    mutable std::atomic<bool> started = false;
    [[nodiscard]] ConversionResult convert(std::span<const std::uint8_t>, std::string_view,
                                           const ProgressCallback& progress) const override {
        started = true;
        while (!platform::isCancelled()) {
            // Keeps sending reports, so some may still be on their way to the model when it is
            // destroyed.
            progress(ConversionProgress{});
            std::this_thread::yield();
        }
        // Leaves by the exception and not by a return, so a stopped job never yields a result.
        throw platform::Cancelled();
    }
    // The test only converts; this and the two methods below merely fill in the interface.
    [[nodiscard]] ConversionResult apply(const ConversionResult& base, const LayoutMapping&) const override {
        return base;
    }
    [[nodiscard]] ConversionResult redetect(const ConversionResult& base) const override { return base; }
    [[nodiscard]] std::vector<std::uint8_t> export_(const ConversionResult&, ExportFormat,
                                                    const ExportOptions&, double) const override {
        return {};
    }
};

TEST(AppModelConverterTest, QuittingStopsRunningJobsAndWaitsForThem) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path root(folder.path().toStdString());
    std::ofstream(root / "a.csv") << "a";
    std::ofstream(root / "b.csv") << "b";
    auto engine = std::make_shared<StubbornEngine>();
    auto model = std::make_unique<AppModel>(
        AppModel::Collaborators{.engine = engine,
                                .memory = std::make_shared<LayoutMemory>(root / "layouts.json"),
                                .executor = std::make_shared<ThreadPoolExecutor>(),
                                .settings = std::make_shared<MemorySettings>(),
                                .reader = std::make_shared<RegularFileReader>(),
                                .scopes = std::make_shared<NoSecurityScopes>()});
    model->add({root / "a.csv", root / "b.csv"});
    // One started job is enough to go on. The flag doesn't tell which file it belongs to, or
    // whether the other job has started too.
    ASSERT_TRUE(waitFor([&] { return engine->started.load(); }));
    // The engine loops until its task is cancelled, so a destructor that waited without cancelling
    // first would hang here.
    model.reset();  // must return, and nothing may reach the model afterwards
    // Events that the jobs left behind are delivered now, when the model is already gone.
    QCoreApplication::processEvents();
    SUCCEED();
}
}  // namespace
}  // namespace mirovan::testing_model
