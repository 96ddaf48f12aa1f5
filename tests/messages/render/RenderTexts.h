#pragma once

#include <memory>
#include <string>

#include "messages/render/AttributedText.h"
#include "messages/render/Fonts.h"

namespace pelliton::testing {
/// `text` set in the body font, shared as layout takes it.
inline std::shared_ptr<const AttributedText> body(std::u16string text) {
    AttributedText result{.text = std::move(text)};
    if (!result.text.empty()) result.styles.push_back({{0, result.length()}, {Fonts::standard().body}});
    return std::make_shared<AttributedText>(std::move(result));
}
}  // namespace pelliton::testing
