#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/model/TxSort.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/Transaction.h"

// What the transactions section shows and how its selection moves, decided without a display.
namespace mirovan {
/// The section's own state: the line shown as an editing row and the selected line, both by
/// transaction id, never by position.
struct SectionSelection {
    std::optional<std::int64_t> editing{};
    std::optional<std::int64_t> selectedTx{};
    friend bool operator==(const SectionSelection&, const SectionSelection&) = default;
};

/// What stands below the section's header.
enum class SectionContent { noTransactions, rows, noMatch };

/// "Transactions (12)": every transaction of the result, shown or not.
[[nodiscard]] std::string transactionsTitle(std::size_t transactionCount);
/// "3 shown" while the search hides some lines; none otherwise.
[[nodiscard]] std::optional<std::string> shownCountText(std::size_t rowCount, std::size_t transactionCount);
/// "Undo 1 edit", "Undo 3 edits"; none without edits.
[[nodiscard]] std::optional<std::string> undoEditsTitle(std::size_t editCount);
/// "No transactions match “…”." with the search exactly as typed.
[[nodiscard]] std::string noMatchText(std::string_view search);
[[nodiscard]] SectionContent sectionContent(std::size_t transactionCount, std::size_t rowCount);
/// A page column only for a document of two or more pages that is not delimited text.
[[nodiscard]] bool showsPageColumn(const ConversionResult& result);
/// The Date heading: oldest first, unless it already is; statement order only through the menu.
[[nodiscard]] TxSort toggleDateSort(TxSort sort);
[[nodiscard]] std::string_view sortMenuLabel(TxSort sort);
/// "chevron.up" or "chevron.down" beside the Date heading; none in statement order.
[[nodiscard]] std::optional<std::string_view> dateHeaderChevron(TxSort sort);

/// What assistive technology can do to a line: both on every line, also on one without an edit.
enum class RowAction { edit, undoEdit };
inline constexpr RowAction rowActions[] = {RowAction::edit, RowAction::undoEdit};
/// The action's name ("Edit", "Undo edit") and the label it is offered with ("Edit…", "Undo Edit").
[[nodiscard]] std::string_view rowActionName(RowAction action);
[[nodiscard]] std::string_view rowActionLabel(RowAction action);
[[nodiscard]] std::optional<RowAction> rowActionNamed(std::string_view name);

/// Up (-1) and Down (+1) in the list: nothing while a line is edited or no line is shown; without a
/// shown selection Down takes the first line and Up the last; at either end the selection stays.
void moveSelection(SectionSelection& state, std::span<const std::int64_t> rowIDs, int delta);
/// Return in the list: edits the selected line when nothing is edited; false when the key is not
/// handled and passes on.
[[nodiscard]] bool beginEditingSelection(SectionSelection& state);

}  // namespace mirovan
