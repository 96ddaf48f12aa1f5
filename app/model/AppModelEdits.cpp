// Column fixes, re-parses and line edits of the document model.
#include "app/model/AppModel.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QMetaObject>

#include "app/model/AppTexts.h"
#include "app/model/ConversionEngine.h"
#include "app/model/ReviewRows.h"
#include "engine/conversion/LayoutMemory.h"
#include "engine/records/NumberStyle.h"
#include "platform/Cancellation.h"

namespace mirovan {
namespace {
/// A headerless layout has no key worth keeping.
constexpr std::string_view noHeaderMark = "noheader#";
}  // namespace

void AppModel::setColumnRole(const QUuid& id, std::int64_t column, ColumnRole role) {
    fixColumns(id, [column, role](LayoutMapping& mapping) {
        if (column < 0 || static_cast<std::size_t>(column) >= mapping.roles.size()) return;
        mapping.roles[static_cast<std::size_t>(column)] = role;
    });
}

void AppModel::setDateOrder(const QUuid& id, DateOrder order) {
    fixColumns(id, [order](LayoutMapping& mapping) { mapping.dateOrder = order; });
}

void AppModel::setDecimalSeparator(const QUuid& id, std::string_view separator) {
    const NumberStyle style = separator == "," ? NumberStyle::comma : NumberStyle::point;
    fixColumns(id, [style](LayoutMapping& mapping) { mapping.numberStyle = style; });
}

void AppModel::setFlipSigns(const QUuid& id, bool flip) {
    fixColumns(id, [flip](LayoutMapping& mapping) { mapping.invertSign = flip; });
}

void AppModel::fixColumns(const QUuid& id, const std::function<void(LayoutMapping&)>& change) {
    requireOwnThread();
    StatementFile* file = findFile(id);
    if (file == nullptr || !file->base) return;
    const LayoutMapping current = file->pendingMapping ? *file->pendingMapping : file->base->mapping;
    LayoutMapping fixed = current;
    change(fixed);
    if (fixed == current) return;
    file->pendingMapping = fixed;
    emit fileChanged(id);
    // A change of roles, date order or decimal separator against the engine's latest answer is kept
    // for the next statement; the sign flip alone is the file's.
    const LayoutMapping& read = file->base->mapping;
    const bool changed = fixed.roles != read.roles || fixed.dateOrder != read.dateOrder ||
                         fixed.numberStyle != read.numberStyle;
    const bool remember = changed && fixed.fingerprint.find(noHeaderMark) == std::string::npos;
    scheduleReparse(
        id,
        [base = file->base, fixed](const ConversionEngine& engine) { return engine.apply(*base, fixed); },
        [remember](AppModel& model, ConversionResult& result) { model.rememberLayout(result, remember); });
}

void AppModel::forgetLayout(const QUuid& id) {
    requireOwnThread();
    StatementFile* file = findFile(id);
    if (file == nullptr || !file->base) return;
    // The memory keeps a failed write of a forget to itself; the user must hear of it, or the layout
    // is back at the next start unexplained.
    const std::string& key = file->base->mapping.fingerprint;
    const bool existed = m_memory->mapping(key).has_value();
    m_memory->forget(key);
    if (const auto error = m_memory->lastError(); existed && error) postNotice(*error);
    file->pendingMapping = file->base->mapping;
    emit fileChanged(id);
    scheduleReparse(
        id,
        [base = file->base](const ConversionEngine& engine) { return engine.redetect(*base); },
        [](AppModel&, ConversionResult&) {});
}

void AppModel::scheduleReparse(const QUuid& id, WorkStep work, AfterStep after) {
    requireOwnThread();
    const std::int64_t generation = ++m_reparseGeneration[id];
    if (const auto running = m_reparseTasks.find(id); running != m_reparseTasks.end()) {
        running->second.request_stop();
    }
    std::stop_source stop;
    m_reparseTasks.insert_or_assign(id, stop);
    submit(JobExecutor::Pool::reparses,
           stop,
           [this, engine = m_engine, work = std::move(work), after = std::move(after), id, generation] {
               std::shared_ptr<ConversionResult> result;
               try {
                   result = std::make_shared<ConversionResult>(work(*engine));
               } catch (const platform::Cancelled&) {
                   return;
               }
               if (platform::isCancelled()) return;
               QMetaObject::invokeMethod(
                   this,
                   [this, id, generation, result, after] { applyReparse(id, generation, *result, after); },
                   Qt::QueuedConnection);
           });
}

void AppModel::applyReparse(const QUuid& id, std::int64_t generation, ConversionResult result,
                            const AfterStep& after) {
    requireOwnThread();
    // 1.–2. A newer re-parse has started, or the file is gone: drop the result.
    const auto current = m_reparseGeneration.find(id);
    if (current == m_reparseGeneration.end() || current->second != generation) return;
    StatementFile* file = findFile(id);
    if (file == nullptr) return;
    // 3. The file's re-parse has ended.
    m_reparseTasks.erase(id);
    // 4.–5. Line edits belong to the old columns.
    if (!file->edits.empty()) file->banner = std::string(AppTexts::editsCleared);
    file->edits.clear();
    // 6. The after step, then the new result, 7. and no fix is pending any more.
    after(*this, result);
    file = findFile(id);
    auto shown = std::make_shared<const ConversionResult>(std::move(result));
    replaceResult(*file, shown, shown);
    file->pendingMapping.reset();
    emit fileChanged(id);
    emit baseReplaced(id);
}

void AppModel::rememberLayout(ConversionResult& result, bool remember) {
    requireOwnThread();
    if (!remember) return;
    if (m_memory->remember(result.mapping)) {
        result.usedSavedLayout = true;
    } else {
        postNotice(AppTexts::columnFixesNotSaved);
    }
}

void AppModel::setEdit(const QUuid& id, std::int64_t transactionID, TxEdit edit) {
    requireOwnThread();
    StatementFile* file = findFile(id);
    if (file == nullptr || !file->base) return;
    // A field equal to the engine's value is no edit, so saving a row unchanged is the same as undo.
    const auto& transactions = file->base->transactions;
    const auto original =
        std::find_if(transactions.begin(), transactions.end(), [&](const auto& transaction) {
            return transaction.id == transactionID;
        });
    if (original != transactions.end()) {
        if (edit.date == original->date) edit.date.reset();
        if (edit.description == original->description) edit.description.reset();
        if (edit.amount == original->amount) edit.amount.reset();
    }
    if (edit.isEmpty()) {
        file->edits.erase(transactionID);
    } else {
        file->edits.insert_or_assign(transactionID, edit);
    }
    file->banner.reset();
    file->result = std::make_shared<const ConversionResult>(applyEdits(*file->base, file->edits));
    ++file->version;
    emit fileChanged(id);
}

void AppModel::undoAllEdits(const QUuid& id) {
    requireOwnThread();
    StatementFile* file = findFile(id);
    if (file == nullptr || !file->base) return;
    file->edits.clear();
    file->result = file->base;
    ++file->version;
    emit fileChanged(id);
}

void AppModel::dismissBanner(const QUuid& id) {
    requireOwnThread();
    StatementFile* file = findFile(id);
    if (file == nullptr || !file->banner) return;
    file->banner.reset();
    emit fileChanged(id);
}
}  // namespace mirovan
