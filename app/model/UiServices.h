#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace mirovan {
/// What the model asks of the windowing side.
class UiServices {
public:
    virtual ~UiServices() = default;
    /// Shows a modal panel that accepts several files and folders in one choice, with `title` and the
    /// accept button `acceptLabel`; the chosen paths, none when the user cancelled.
    [[nodiscard]] virtual std::vector<std::filesystem::path> chooseStatements(
        std::string_view title, std::string_view acceptLabel) = 0;
};
}  // namespace mirovan
