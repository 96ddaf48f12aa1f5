// typeset --width W [--mode word|cluster] [--font NAME] TEXT: the lines of TEXT.
// image-size FILE: the upright pixel size of a picture, or {}.
// repair-xref FILE: repairs the PDF's cross-reference table in place.

#include <charconv>
#include <map>
#include <memory>

#include "messages/render/PageImages.h"
#include "messages/render/TextLayout.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// Finds a font by its exact name. The map is filled on the first call and keeps addresses into
// that Fonts object, so it relies on the object living as long as the map does.
const Font& namedFont(const std::string& name) {
    const Fonts& fonts = Fonts::standard();
    static const std::map<std::string, const Font*> byName{
        {"body", &fonts.body},
        {"bodyItalic", &fonts.bodyItalic},
        {"meta", &fonts.meta},
        {"metaBold", &fonts.metaBold},
        {"metaItalic", &fonts.metaItalic},
        {"small", &fonts.small},
        {"smallBold", &fonts.smallBold},
        {"heading", &fonts.heading},
        {"subheading", &fonts.subheading},
        {"title", &fonts.title},
        {"exhibit", &fonts.exhibit},
        {"mono", &fonts.mono},
    };
    const auto found = byName.find(name);
    if (found == byName.end()) throw UsageError("unknown font: " + name);
    return *found->second;
}

// Options and text may come in any order. A repeated option overrides the earlier one, while a
// second text is an error.
int typeset(const Arguments& arguments) {
    std::optional<double> width;
    BreakMode mode = BreakMode::word;
    const Font* font = &Fonts::standard().body;
    std::optional<std::string> text;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // An option in last place has no value, so it skips its own branch and ends as an
        // unexpected argument: in "hi --width", index 1 + 1 is not below 2.
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--width" && hasValue) {
            const std::string& value = arguments[++index];
            double parsed = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
            // The number must use up the whole value: "12pt" parses as 12 but stops at the "p", so
            // it is refused.
            if (error != std::errc() || end != value.data() + value.size())
                throw UsageError("--width takes a number");
            width = parsed;
        } else if (argument == "--mode" && hasValue) {
            const auto parsed = platform::fromRaw<BreakMode>(arguments[++index]);
            if (!parsed) throw UsageError("--mode is word or cluster");
            mode = *parsed;
        } else if (argument == "--font" && hasValue) {
            font = &namedFont(arguments[++index]);
        } else if (argument.starts_with("--") || text) {
            // Reached by unknown options, options lacking a value and a second bare word. Text
            // with spaces therefore has to arrive as one argument, and text that starts with "--"
            // is not accepted.
            throw UsageError("unexpected argument: " + argument);
        } else {
            text = argument;
        }
    }
    // This tests whether the values were given, not what they hold, so an empty TEXT passes. Mode
    // and font have defaults; the width has none.
    if (!width || !text) throw UsageError("typeset takes --width W and a text");
    const auto attributed = std::make_shared<AttributedText>(attributedText(*text, *font, Ink::black));
    // Starts as an array so that a layout without lines prints [] and not null.
    nlohmann::json lines = nlohmann::json::array();
    for (const LaidLine& line : TextLayout::typesetLines(attributed, mode, *width)) {
        lines.push_back(
            {{"location", line.range.location}, {"length", line.range.length}, {"width", line.width}});
    }
    print({{"lines", lines}});
    return 0;
}

int imageSize(const Arguments& arguments) {
    if (arguments.size() != 1) throw UsageError("image-size takes one file");
    // Starts as an object because a default JSON value would print null; a picture whose size
    // can't be found leaves it as {} and still exits with 0.
    nlohmann::json result = nlohmann::json::object();
    if (const auto size = PageImages::imagePixelSize(arguments[0])) {
        result = {{"width", size->width}, {"height", size->height}};
    }
    print(result);
    return 0;
}

int repairXref(const Arguments& arguments) {
    if (arguments.size() != 1) throw UsageError("repair-xref takes one file");
    // The repair runs while the argument of print is being built, so the file has been dealt with
    // before anything is printed. The result is shown as "rewritten" and does not change the exit
    // status.
    print({{"rewritten", PageImages::repairCrossReferenceTable(arguments[0])}});
    return 0;
}

// The usage text is separate from the parsing above, so a new option has to be added in both
// places.
constexpr Verb verbs[] = {
    {"typeset", "typeset --width W [--mode word|cluster] [--font NAME] TEXT", typeset},
    {"image-size", "image-size FILE", imageSize},
    {"repair-xref", "repair-xref FILE", repairXref},
};
}  // namespace

std::span<const Verb> renderVerbs() { return verbs; }
}  // namespace pelliton::Probe
