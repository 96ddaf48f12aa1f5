#pragma once

#include <span>

#include <nlohmann/json.hpp>

class QWidget;

namespace mirovan::UiSnapshot {
/// The dump's object: `windows` as given (bottom to top), `actions` of the application's
/// menu bars, `focus` and `model`.
[[nodiscard]] nlohmann::json snapshot(std::span<QWidget* const> windowsBottomToTop, nlohmann::json model);

/// True for the top-level widgets the dump lists: visible windows other than tool tips.
[[nodiscard]] bool isListedWindow(const QWidget& widget);
}  // namespace mirovan::UiSnapshot
