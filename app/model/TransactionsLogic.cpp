/*
 * Decides the texts, columns, sort changes and selection moves of the transactions list from plain
 * counts, ids and enum values. The only state is the SectionSelection that the caller passes in:
 * moveSelection changes its selected id and beginEditingSelection copies that id into the editing
 * field, after which both do nothing until the caller clears it.
 */
#include "app/model/TransactionsLogic.h"

#include <algorithm>

#include "app/model/AppTexts.h"
#include "app/model/Formatters.h"

namespace mirovan {
std::string transactionsTitle(std::size_t transactionCount) {
    return std::string(AppTexts::transactionsTitleOpening) + std::to_string(transactionCount) + ")";
}

std::optional<std::string> shownCountText(std::size_t rowCount, std::size_t transactionCount) {
    // Equal counts mean nothing is hidden, so a search that matches every line gives no text
    // either.
    if (rowCount == transactionCount) return std::nullopt;
    return std::to_string(rowCount) + std::string(AppTexts::shownSuffix);
}

std::optional<std::string> undoEditsTitle(std::size_t editCount) {
    if (editCount == 0) return std::nullopt;
    return std::string(AppTexts::undoOpening) + countText(static_cast<std::int64_t>(editCount), "edit");
}

std::string noMatchText(std::string_view search) { return AppTexts::noTransactionsMatch(search); }

SectionContent sectionContent(std::size_t transactionCount, std::size_t rowCount) {
    // The transactions are tested first, because an empty statement also has no rows and would
    // otherwise be shown as a search without a match.
    if (transactionCount == 0) return SectionContent::noTransactions;
    return rowCount > 0 ? SectionContent::rows : SectionContent::noMatch;
}

bool showsPageColumn(const ConversionResult& result) {
    return result.document.kind != DocumentKind::csv && result.document.pages.size() >= 2;
}

TxSort toggleDateSort(TxSort sort) {
    return sort == TxSort::dateAscending ? TxSort::dateDescending : TxSort::dateAscending;
}

std::string_view sortMenuLabel(TxSort sort) {
    switch (sort) {
        case TxSort::statement: return AppTexts::sortStatementOrder;
        case TxSort::dateAscending: return AppTexts::sortOldestFirst;
        case TxSort::dateDescending: return AppTexts::sortNewestFirst;
    }
    return {};
}

std::string_view rowActionName(RowAction action) {
    return action == RowAction::edit ? AppTexts::editActionName : AppTexts::undoEditActionName;
}

std::string_view rowActionLabel(RowAction action) {
    return action == RowAction::edit ? AppTexts::editEllipsis : AppTexts::undoEdit;
}

// Compares with the action names, not the labels, and exactly, so a difference in case alone finds
// no action.
std::optional<RowAction> rowActionNamed(std::string_view name) {
    for (const RowAction action : rowActions) {
        if (rowActionName(action) == name) return action;
    }
    return std::nullopt;
}

std::optional<std::string_view> dateHeaderChevron(TxSort sort) {
    switch (sort) {
        case TxSort::statement: return std::nullopt;
        case TxSort::dateAscending: return "chevron.up";
        case TxSort::dateDescending: return "chevron.down";
    }
    return std::nullopt;
}

void moveSelection(SectionSelection& state, std::span<const std::int64_t> rowIDs, int delta) {
    // Leaving on an empty list also keeps the clamp below valid, whose upper bound would otherwise
    // be -1, under its lower bound of 0.
    if (state.editing || rowIDs.empty()) return;
    const auto count = static_cast<std::int64_t>(rowIDs.size());
    const auto found =
        state.selectedTx ? std::find(rowIDs.begin(), rowIDs.end(), *state.selectedTx) : rowIDs.end();
    std::int64_t position = found - rowIDs.begin();
    // A missing selection, or one the list no longer shows, starts just outside the list: with 5
    // rows, a delta of 1 goes from -1 to 0 and a delta of -1 from 5 to 4.
    if (found == rowIDs.end()) position = delta <= 0 ? count : -1;
    // Clamping holds the selection at the ends: from position 4 of 5 rows, a delta of 1 gives 5
    // and comes back to 4.
    const std::int64_t target = std::clamp<std::int64_t>(position + delta, 0, count - 1);
    state.selectedTx = rowIDs[static_cast<std::size_t>(target)];
}

bool beginEditingSelection(SectionSelection& state) {
    if (!state.selectedTx || state.editing) return false;
    state.editing = state.selectedTx;
    return true;
}
}  // namespace mirovan
