#pragma once

#include "app/model/UiServices.h"

namespace mirovan {
/// The open panel of the desktop: a file dialog over the active window.
class OpenPanel final : public UiServices {
public:
    [[nodiscard]] std::vector<std::filesystem::path> chooseStatements(std::string_view title,
                                                                      std::string_view acceptLabel) override;
};
}  // namespace mirovan
