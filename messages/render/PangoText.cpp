/*
 * Turns a range of styled UTF-16 text into a Pango layout measured in points. makeLayout() first
 * builds the UTF-8 text with its direction controls and the two index maps, then sets the base
 * direction on the context, and last applies fonts and colours at byte positions taken from those
 * maps. The contexts belong to the calling thread and are created on first use, so a layout must
 * stay on the thread that made it.
 */
#include "messages/render/PangoText.h"

#include <algorithm>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "messages/render/DrawableText.h"
#include "platform/Unicode.h"

namespace pelliton::PangoText {
namespace {
// One font map and context per thread: Pango objects are not shared between threads.
PangoContext* configuredContext(PangoFontMap* fontMap) {
    // The caller owns the returned reference and must release it.
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // At 72 dots per inch one layout unit is one point, the unit of the page.
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

struct ThreadContext {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoContext* leftToRight = nullptr;
    PangoContext* rightToLeft = nullptr;

    ThreadContext() {
        fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
        context = configuredContext(fontMap);
        leftToRight = configuredContext(fontMap);
        pango_context_set_base_dir(leftToRight, PANGO_DIRECTION_LTR);
        rightToLeft = configuredContext(fontMap);
        pango_context_set_base_dir(rightToLeft, PANGO_DIRECTION_RTL);
    }
    ~ThreadContext() {
        // Layouts still waiting to be drawn keep their own references.
        for (PangoContext* owned : {context, leftToRight, rightToLeft}) g_object_unref(owned);
        g_object_unref(fontMap);
    }
    // A copy would release the same Pango objects twice.
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
};

ThreadContext& threadContexts() {
    thread_local ThreadContext contexts;
    return contexts;
}
}  // namespace

PangoContext* threadContext() { return threadContexts().context; }

// makeLayout() sets the base direction on the context it is given, so a layout made here must be
// given this same direction; any other would change the context under the layouts still waiting on
// it.
PangoContext* directionContext(WritingDirection direction) {
    ThreadContext& contexts = threadContexts();
    return direction == WritingDirection::rightToLeft ? contexts.rightToLeft : contexts.leftToRight;
}

double width(PangoLayout* layout) {
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango counts 1024 units to the point, so 102400 becomes 100.
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

// The caller owns the description and must free it.
PangoFontDescription* fontDescription(const Font& font) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_font_description_set_weight(
        description, font.weight == Font::Weight::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(
        description, font.slant == Font::Slant::oblique ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    return description;
}

Layout makeLayout(const AttributedText& text, TextRange range, std::optional<WritingDirection> direction,
                  PangoContext* context) {
    // 1. The UTF-8 text, with each direction run put back between an isolate and U+2069, and
    //    the maps between units and bytes.
    std::vector<DirectionRun> runs;
    for (const DirectionRun& run : text.directions) {
        // Runs are clipped to the range and made relative to its start: a run over units 5 to 15
        // in a range starting at 10 becomes 0 to 5.
        const auto start = std::max(run.range.location, range.location);
        const auto end = std::min(run.range.end(), range.end());
        if (end > start) runs.push_back({{start - range.location, end - start}, run.direction});
    }
    Layout result;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(range.length) + 16);
    const auto count = static_cast<std::size_t>(range.length);
    result.byteOfUnit.assign(count + 1, 0);
    // Control bytes get an entry in unitOfByte so that it stays in step with the text, but no unit
    // of their own.
    const auto addControl = [&](const char* control, std::int64_t unit) {
        const std::string_view encoded(control);
        bytes += encoded;
        result.unitOfByte.insert(result.unitOfByte.end(), encoded.size(), unit);
    };
    const auto addControlsAt = [&](std::int64_t unit) {
        // Closing before opening keeps two runs that meet at this unit side by side instead of
        // nested.
        for (const DirectionRun& run : runs) {
            if (run.range.end() == unit) addControl("\u2069", unit);
        }
        for (const DirectionRun& run : runs) {
            if (run.range.location == unit && unit < range.length) {
                addControl(run.direction == WritingDirection::leftToRight ? "\u2066" : "\u2067", unit);
            }
        }
    };
    // Undrawable scalars go to the layout as U+FFFD, and the excess of an overlong cluster not at
    // all: its units map to the byte after the cluster's kept part.
    DrawableText::forEachScalar(text.text, range, [&](const DrawableText::Scalar& scalar, char32_t) {
        const std::int64_t index = scalar.unit - range.location;
        addControlsAt(index);
        // Both units of a surrogate pair map to the first byte of their character. Controls are
        // already written, so a unit maps past them: a one-letter range "a" that is a
        // left-to-right run takes 3 + 1 + 3 bytes, giving byteOfUnit {3, 7} and unitOfByte {0, 0,
        // 0, 0, 1, 1, 1, 1}.
        for (int step = 0; step < scalar.units; ++step)
            result.byteOfUnit[static_cast<std::size_t>(index + step)] = static_cast<int>(bytes.size());
        if (scalar.dropped) return;
        const std::size_t before = bytes.size();
        platform::Unicode::encode(scalar.drawn, bytes);
        result.unitOfByte.insert(result.unitOfByte.end(), bytes.size() - before, index);
    });
    addControlsAt(range.length);
    result.byteOfUnit[count] = static_cast<int>(bytes.size());
    result.unitOfByte.push_back(range.length);

    // 2. The layout with the base direction and the fonts and colours of the style runs.
    if (direction) {
        pango_context_set_base_dir(
            context, *direction == WritingDirection::rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    } else {
        // Automatic direction falls back to the context's when the text has no strong character,
        // so a right-to-left setting left by an earlier call must be cleared.
        pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    }
    result.layout.reset(pango_layout_new(context));
    PangoLayout* layout = result.layout.get();
    // Pango's automatic direction is on by default and would override the direction asked for.
    pango_layout_set_auto_dir(layout, direction ? FALSE : TRUE);
    // The style at the start of the range supplies the font wherever no style run reaches.
    const TextStyle base = text.styleAt(range.location);
    PangoFontDescription* baseFont = fontDescription(base.font);
    pango_layout_set_font_description(layout, baseFont);
    pango_font_description_free(baseFont);
    pango_layout_set_text(layout, bytes.data(), static_cast<int>(bytes.size()));

    PangoAttrList* attributes = pango_attr_list_new();
    // An inserted hyphen would change the evidence text.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    for (const StyleRun& run : text.styles) {
        const auto start = std::max(run.range.location, range.location) - range.location;
        const auto end = std::min(run.range.end(), range.end()) - range.location;
        if (end <= start) continue;
        // A run from unit 0 starts at byte 0, not after the leading controls, so that they take
        // its font too. Elsewhere a run ends at the byte where the next one starts, which leaves
        // no gap between neighbours.
        const auto startByte = static_cast<guint>(start == 0 ? 0 : result.byteAt(start));
        const auto endByte = static_cast<guint>(end == range.length ? bytes.size() : result.byteAt(end));
        PangoFontDescription* description = fontDescription(run.style.font);
        PangoAttribute* font = pango_attr_font_desc_new(description);
        pango_font_description_free(description);
        const auto channel = [](double value) {
            // Clamping comes first because converting an out-of-range double to an integer is
            // undefined; 0.5 becomes 32767.
            return static_cast<guint16>(std::clamp(value, 0.0, 1.0) * 65535);
        };
        PangoAttribute* color = pango_attr_foreground_new(
            channel(run.style.color.red), channel(run.style.color.green), channel(run.style.color.blue));
        for (PangoAttribute* attribute : {font, color}) {
            attribute->start_index = startByte;
            attribute->end_index = endByte;
            // The list takes ownership of the attribute, so it is not freed here.
            pango_attr_list_insert(attributes, attribute);
        }
    }
    pango_layout_set_attributes(layout, attributes);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attributes);
    return result;
}
}  // namespace pelliton::PangoText
