#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "messages/records/FileURL.h"
#include "messages/render/AttributedText.h"
#include "messages/render/Ink.h"

namespace pelliton {
/// A rectangle in points; y grows downward.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// Where a laid line is drawn: `x` from the page's left edge, `baseline` below the row's top.
struct LineSpec {
    TextRange range{};
    double x = 0;
    double baseline = 0;
    friend bool operator==(const LineSpec&, const LineSpec&) = default;
};

/// Draws the given lines of the text; each entry's range indexes this text.
struct TextDrawOp {
    std::shared_ptr<const AttributedText> text{};
    std::vector<LineSpec> lines{};
};

struct FillDrawOp {
    Rect rect{};
    Color color{};
};

struct StrokeDrawOp {
    Rect rect{};
    Color color{};
};

/// Draws the picture scaled into the rectangle; `attachmentID` names the attachment when the
/// picture cannot be read.
struct ImageDrawOp {
    FileURL url;
    Rect rect{};
    std::string attachmentID{};
};

/// One drawing operation of a row; positions in points, x from the page's left edge, y down
/// from the top of the row.
struct DrawOp {
    using Text = TextDrawOp;
    using Fill = FillDrawOp;
    using Stroke = StrokeDrawOp;
    using Image = ImageDrawOp;

    std::variant<Text, Fill, Stroke, Image> value{};
};
}  // namespace pelliton
