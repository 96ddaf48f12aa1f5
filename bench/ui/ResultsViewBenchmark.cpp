#include "app/ui/ResultsView.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/model/AppModel.h"
#include "app/model/ConversionEngine.h"
#include "app/model/ManualExecutor.h"
#include "app/model/StepScheduler.h"
#include "app/ui/TransactionsSection.h"
#include "bench/support/IdleAppModel.h"

namespace mirovan {
namespace {

/// Answers every file with a statement of `count` lines.
class LargeStatementEngine final : public benchmarks::IdleEngine {
public:
    explicit LargeStatementEngine(std::int64_t count) : m_count(count) {}
    [[nodiscard]] ConversionResult convert(std::span<const std::uint8_t>, std::string_view,
                                           const ProgressCallback&) const override {
        ConversionResult result;
        result.document.kind = DocumentKind::csv;
        for (std::int64_t id = 0; id < m_count; ++id) {
            // Each field is derived from the id alone, so every run gets the same lines. The day
            // stays within 1 to 28 and is valid in any month: id 13 gives 14 February 2024, "Card
            // payment 2947 Shop" (13 * 7919 = 102947, less 100000) and -13.25. Amounts repeat
            // every 500 lines.
            result.transactions.push_back(Transaction{
                .id = id,
                .date = LocalDate{2024, static_cast<int>(id % 12 + 1), static_cast<int>(id % 28 + 1)},
                .description = "Card payment " + std::to_string(id * 7919 % 100000) + " Shop",
                .amount = *platform::Decimal::parse("-" + std::to_string(id % 500) + ".25")});
        }
        result.reconciliation.status = ReconciliationStatus::notCheckable();
        return result;
    }

private:
    std::int64_t m_count;
};

/// A document model holding one converted statement of `count` lines.
struct LoadedModel {
    explicit LoadedModel(std::int64_t count)
        : executor(std::make_shared<ManualExecutor>()),
          model(benchmarks::benchmarkCollaborators(std::make_shared<LargeStatementEngine>(count), executor)) {
        const std::string path = folder.path().toStdString() + "/large.csv";
        // The file holds only a header, as the engine ignores the bytes it is given. The unnamed
        // stream closes at the end of this statement, so the file is complete before the model is
        // told of it.
        std::ofstream(path) << "Date,Description,Amount\n";
        model.add({path});
        QApplication::sendPostedEvents();
        // Nothing runs in the background here: queued work advances only through this loop. Posted
        // events are delivered after each task, before the queue is looked at again, since
        // handling them may queue more.
        while (!executor->empty()) {
            executor->run(0);
            QApplication::sendPostedEvents();
        }
        id = model.files().at(0).id;
    }
    // Member order matters: the executor must exist before the model that is built with it, and
    // the folder, declared first, is removed last.
    QTemporaryDir folder;
    std::shared_ptr<ManualExecutor> executor;
    AppModel model;
    QUuid id;
};

// Showing the results view of a statement of `range(0)` lines, laid out and painted once.
void showResultsView(benchmark::State& state) {
    LoadedModel loaded(state.range(0));
    ManualScheduler scheduler;
    for (auto _ : state) {
        ResultsView view(loaded.model, loaded.id, scheduler);
        view.resize(900, 700);
        view.show();
        // Showing a widget leaves layout and painting to the event loop, so without this call they
        // would fall outside the measurement. The view's destruction at the end of the iteration
        // is timed too.
        QApplication::processEvents();
    }
}
BENCHMARK(showResultsView)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void typeKey(QLineEdit& field, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // Delivered directly to the field, so the call returns once the key is handled, whatever
    // window has the focus.
    QApplication::sendEvent(&field, &press);
    QApplication::processEvents();
}

// One keystroke in the search field: filter, list update, layout and paint. Keys alternate between
// typing "2" and deleting it, so every keystroke changes the shown lines. The aim: under 16 ms (one
// frame) at 40,000 lines.
void searchKeystroke(benchmark::State& state) {
    LoadedModel loaded(state.range(0));
    ManualScheduler scheduler;
    ResultsView view(loaded.model, loaded.id, scheduler);
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    QLineEdit* field = view.section().searchField();
    field->setFocus();
    // Carried across iterations: the first types "2", the second deletes it, and so on, so the
    // field never holds more than one character.
    bool typed = false;
    for (auto _ : state) {
        typeKey(*field, typed ? Qt::Key_Backspace : Qt::Key_2, typed ? QString() : QStringLiteral("2"));
        typed = !typed;
    }
    if (view.search().size() > 1) state.SkipWithError("the keystrokes did not reach the search");
}
BENCHMARK(searchKeystroke)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The first keystroke in a freshly shown view, which also makes the lines' search texts.
void firstSearchKeystroke(benchmark::State& state) {
    LoadedModel loaded(state.range(0));
    ManualScheduler scheduler;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<ResultsView>(loaded.model, loaded.id, scheduler);
        view->resize(900, 700);
        view->show();
        QApplication::processEvents();
        QLineEdit* field = view->section().searchField();
        field->setFocus();
        state.ResumeTiming();
        typeKey(*field, Qt::Key_2, QStringLiteral("2"));
        state.PauseTiming();
        if (view->search() != "2") state.SkipWithError("the keystroke did not reach the search");
        // Destroyed while the clock is stopped, with leftover events handled, so neither cost
        // leaks into the next keystroke.
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(firstSearchKeystroke)->Arg(40000)->Unit(benchmark::kMillisecond);

// Typing a word letter by letter, each letter narrowing the last: "shop 12".
void typeAWord(benchmark::State& state) {
    LoadedModel loaded(state.range(0));
    ManualScheduler scheduler;
    ResultsView view(loaded.model, loaded.id, scheduler);
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    QLineEdit* field = view.section().searchField();
    field->setFocus();
    const QString word = QStringLiteral("shop 12");
    for (auto _ : state) {
        // The field inserts the event's text, so one key code serves for every letter and the
        // space.
        for (const QChar letter : word) typeKey(*field, Qt::Key_unknown, letter);
        state.PauseTiming();
        // With everything selected, one Backspace empties the field, so each iteration starts from
        // an empty search.
        field->selectAll();
        typeKey(*field, Qt::Key_Backspace, QString());
        state.ResumeTiming();
    }
    // Counts letters, seven an iteration, so the reported rate is keystrokes a second while the
    // time is for the whole word.
    state.SetItemsProcessed(state.iterations() * word.size());
}
BENCHMARK(typeAWord)->Arg(40000)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace mirovan
