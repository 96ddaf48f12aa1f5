/*
 * Turns a message into the rows of an exhibit page: a header line, a bubble with its contents, and
 * footnotes. `messageItems` computes the measures once, collects the contents as items already
 * broken into lines, sizes the bubble from the widest of them, and only then places them as rows.
 * Text must be laid out in the same order in both passes, because a tape matches calls by
 * position. `MeasuringMessages` spreads messages over a thread pool, gives each its own tape and
 * keeps the results in index order; the picture caches they share are guarded by one lock.
 */
#include <algorithm>
#include <cmath>
#include <future>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "messages/bundle/GraphemeRanges.h"
#include "messages/bundle/RedactionResolution.h"
#include "messages/bundle/detail/UTF16Text.h"
#include "messages/render/DocumentBuilder.h"
#include "messages/render/PageImages.h"
#include "messages/render/RenderPool.h"
#include "messages/render/RenderText.h"
#include "messages/render/UnavailableBox.h"
#include "platform/FileIdentity.h"
#include "platform/ThreadPool.h"

namespace pelliton {
namespace {
constexpr std::string_view dot = "  \u00B7  ";

std::shared_ptr<const AttributedText> shared(AttributedText text) {
    return std::make_shared<const AttributedText>(std::move(text));
}

// Halves go away from zero whatever the floating-point rounding mode: 2.5 gives 3 and -2.5 gives
// -3.
double roundHalfAway(double value) { return std::round(value); }

/// The line put at the top of a page a bubble continues on; an empty row when it has no line.
/// Typeset off the tape: it is made whenever a page needs it, in either pass.
Row continuationRow(const std::string& name, const std::string& time, double W, double marginX,
                    TextAlignment alignment, const Font& italic, const Font& bold, const Font& meta) {
    const auto typeset = [](AttributedText text, double width) {
        return TextLayout::typesetLines(
            std::make_shared<const AttributedText>(std::move(text)), BreakMode::word, width);
    };
    const auto widthOf = [&](const std::string& text, const Font& font) {
        double width = 0;
        for (const LaidLine& laid : typeset(attributedText(text, font, Ink::black), 1e6))
            width = std::max(width, laid.width);
        return width;
    };
    const double w1 = widthOf("(continued) ", italic);
    const double w2 = widthOf(std::string(dot) + time, meta);
    AttributedText text = attributedText("(continued) ", italic, Ink::darkGrey);
    // Only the name gives way when space is short; the marker and the time keep their full width.
    // With W 500, w1 60 and w2 112, the name may take 500 - 60 - 112 - 8 = 320 points.
    text.append(attributedText(shortenForDisplay(name, bold, W - w1 - w2 - 8), bold, Ink::black));
    text.append(attributedText(std::string(dot) + time, meta, Ink::darkGrey));
    const auto lines = typeset(leftToRight(std::move(text)), W);
    if (lines.empty()) return {};
    Row row = DocumentBuilder::lineRow(0, lines[0], marginX, W, alignment, false, std::nullopt, std::nullopt);
    // The same 9 points that `messageHeaderRows` leaves between a header and its bubble, so the
    // continued bubble does not start right under this line.
    row.height += 9;
    return row;
}

/// `text` with every span replaced by "[Redacted]"; spans ascending and apart.
std::string replaced(std::string_view text, const std::vector<TextSpan>& spans) {
    return ExportScrubber::replace(spans, text, ExportScrubber::replacement);
}

/// Where a cut before UTF-16 position `position` keeps whole clusters.
std::int64_t clusterStart(const std::u16string& text, std::int64_t position) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // If ICU cannot supply an iterator, the requested position is used unchanged.
    if (U_FAILURE(status)) return position;
    // A read-only alias of the caller's buffer, not a copy, so `text` must stay alive and
    // unchanged while the iterator works on it.
    const icu::UnicodeString units(false, text.data(), static_cast<int32_t>(text.size()));
    iterator->setText(units);
    if (iterator->isBoundary(static_cast<int32_t>(position))) return position;
    // Moves back rather than forward, so the cut never exceeds the requested position. If a
    // surrogate pair occupies units 139 and 140, a cut before 140 would split it, and 139 is
    // returned.
    return iterator->preceding(static_cast<int32_t>(position));
}
}  // namespace

// Returns a label and a cleaned text for each earlier version, in stored order. The ranges of a
// redaction are offsets into the current text and mean nothing in an older one, so the caller
// passes the words they hide as `extraTerms`, and these are searched for in each version.
std::vector<std::pair<std::string, std::string>> DocumentBuilder::earlierVersionTexts(
    const Message& message, const Redaction* redaction, const std::vector<std::string>& extraTerms) const {
    std::vector<std::pair<std::string, std::string>> result;
    const RedactionMatcher extra(extraTerms);
    for (const MessageVersion& version : message.previousVersions) {
        std::string text;
        // A text redaction without ranges covers the whole message, so its older versions are
        // hidden whole as well.
        if (redaction && redaction->redactText && redaction->ranges().empty()) {
            text = "[Redacted]";
        } else {
            text = version.text;
            if (!m_input.terms.isEmpty() && !text.empty())
                text = replaced(text, GraphemeRanges::widen(m_input.terms.matcher.ranges(text), text));
            // Searches the text as the first pass left it, because replacements shift what
            // follows: once "Ann" is replaced in "Ann met Lee", "Lee" starts at 15 instead of 8.
            // Widening the spans to whole grapheme clusters keeps a replacement from leaving half
            // a character behind.
            if (!extraTerms.empty() && !text.empty())
                text = replaced(text, GraphemeRanges::widen(extra.ranges(text), text));
        }
        result.emplace_back(version.date ? m_fmt.timestamp.string(*version.date) : "time not recorded",
                            std::move(text));
    }
    return result;
}

// Lays the text out at once, so the order of calls to this method is also the order of the tape's
// entries. The 5-point gap goes between items only; the first item gets none, and a caller must
// not add its own.
void DocumentBuilder::appendTextItem(const AttributedText& text, bool lead, std::vector<Item>& items,
                                     double width) {
    if (!items.empty()) items.push_back({.kind = Item::Kind::gap, .height = 5});
    Item item{.kind = Item::Kind::text, .text = shared(text), .lead = lead};
    item.lines = layoutLines(text, width, BreakMode::word);
    items.push_back(std::move(item));
}

// Builds the text piece by piece: the stretch before a span in the given font and colour, then a
// styled placeholder in place of the span, and last the remainder. For "Call 555 now" with a span
// at 5 of length 3, the pieces are "Call ", the placeholder and " now". Without a redaction the
// text comes back as one piece.
AttributedText DocumentBuilder::markedText(const std::string& text, const Redaction* redaction,
                                           const Font& font, Color color) const {
    if (!redaction) return attributedText(text, font, color);
    const auto spans = RedactionResolution::textRanges(*redaction, text);
    // Spans count UTF-16 units, so the cutting is done on a UTF-16 copy; the same offsets in the
    // UTF-8 string would hit other characters as soon as the text is not plain ASCII.
    const icu::UnicodeString units = detail::toUTF16(text);
    AttributedText result;
    std::int64_t at = 0;
    for (const TextSpan& span : spans) {
        // Clamping keeps the pieces in order and inside the text. After a span from 2 to 5, one
        // from 4 to 8 is treated as 5 to 8, so no unit is copied twice, and a span that runs past
        // the end stops there.
        const std::int64_t start = std::clamp<std::int64_t>(span.location, at, units.length());
        const std::int64_t end = std::clamp<std::int64_t>(span.end(), start, units.length());
        if (start > at)
            result.append(attributedText(detail::toUTF8(units.tempSubString(
                                             static_cast<int32_t>(at), static_cast<int32_t>(start - at))),
                                         font,
                                         color));
        result.append(redactedText("[Redacted]", font));
        at = end;
    }
    if (at < units.length())
        result.append(
            attributedText(detail::toUTF8(units.tempSubString(static_cast<int32_t>(at))), font, color));
    return result;
}

// Gives the line above a reply that names the quoted sender and time and shows the start of the
// quoted text. No reply target, or an empty one, gives no line at all; a target outside the export
// gives a fixed sentence. `m_guidIndex` holds positions in the selection's message list, so the
// two must belong together.
std::optional<AttributedText> DocumentBuilder::replyQuote(const Message& message) const {
    if (!message.replyToGUID || message.replyToGUID->empty()) return std::nullopt;
    const Font& font = m_fonts.metaItalic;
    const auto found = m_guidIndex.find(*message.replyToGUID);
    if (found == m_guidIndex.end())
        return attributedText("Reply to a message not included in this export", font, Ink::darkGrey);
    const Message& quoted = m_input.selection.messages[found->second];
    AttributedText quote = leftToRight(
        attributedText("Reply to " + participantName(quoted.sender, quoted.isFromMe || quoted.sender.isMe) +
                           ", " + m_fmt.timestamp.string(quoted.date) + ": ",
                       font,
                       Ink::darkGrey));
    std::string body = !quoted.text.empty() ? quoted.text : quoted.recoveredText.value_or("");
    // A quoted message with neither text nor recovered text is described by whether it has
    // attachments.
    if (body.empty()) {
        quote.append(
            attributedText(quoted.attachments.empty() ? "(no text)" : "(attachment)", font, Ink::darkGrey));
        return quote;
    }
    // The quoted message's own redaction applies here, not that of the reply. It must be marked
    // before the shortening below, since its spans are offsets into the full body; placeholders
    // therefore count towards the 140 units.
    const auto redaction = m_redactions.find(quoted.id);
    AttributedText marked =
        markedText(body, redaction == m_redactions.end() ? nullptr : &redaction->second, font, Ink::darkGrey);
    quote.append(attributedText("\u201C", font, Ink::darkGrey));
    if (marked.length() <= 140) {
        quote.append(marked);
        quote.append(attributedText("\u201D", font, Ink::darkGrey));
    } else {
        // The limit is 140 UTF-16 units, moved back to a cluster boundary where needed. A marked
        // text of exactly 140 units is quoted whole, and one of 141 is cut and gets the ellipsis.
        quote.append(marked.substring({0, clusterStart(marked.text, 140)}));
        quote.append(attributedText("\u2026\u201D", font, Ink::darkGrey));
    }
    return quote;
}

// Picks the best known size in a fixed order. A size listed for the export wins. Without an export
// file list, an attachment with a local file shows its stored byte count as it is. Otherwise a
// stored count of at least 1 is shown with a note of where it comes from, and a missing or zero
// count becomes "size unknown".
std::string DocumentBuilder::attachmentSizeText(const Attachment& attachment) const {
    if (const auto found = m_input.attachments.sizes.find(attachment.id);
        found != m_input.attachments.sizes.end())
        return formatByteCount(found->second);
    if (!m_input.attachments.files && attachment.localURL) return formatByteCount(attachment.byteCount);
    if (attachment.byteCount && *attachment.byteCount >= 1)
        return formatByteCount(attachment.byteCount) + " (size recorded by Messages)";
    return "size unknown";
}

// Shows the first 16 characters of the digest followed by an ellipsis, enough to compare by eye on
// paper. An empty entry counts the same as no entry.
std::string DocumentBuilder::attachmentHashText(const Attachment& attachment) const {
    const auto found = m_input.attachments.hashes.find(attachment.id);
    if (found == m_input.attachments.hashes.end() || found->second.empty()) return "SHA-256 not computed";
    return "SHA-256 " + found->second.substr(0, 16) + "\u2026";
}

// The last part depends on the file: a digest is given only for an attachment with an exported
// file, and the others state whether the source could not be read or did not have it.
AttributedText DocumentBuilder::attachmentLine(const Attachment& attachment, const Font& font) const {
    const std::string text = "Attachment: " + attachmentDisplayName(attachment) + std::string(dot) +
                             attachmentSizeText(attachment) + std::string(dot) +
                             (hasExportFile(attachment)  ? attachmentHashText(attachment)
                              : isUnreadable(attachment) ? "could not be read from source"
                                                         : "not available in source");
    return leftToRight(attributedText(text, font, Ink::darkGrey));
}

// Draws a filled box with its label centred both ways. The fill is the first operation and has to
// stay so: later operations paint over it, and `itemRows` inserts a border directly after it.
Row DocumentBuilder::placeholderBoxRow(const std::string& text, Color fill, Color textColor,
                                       const std::optional<Bubble>& bubble, const Rect& rect) {
    Row row;
    row.height = rect.height;
    row.bubble = bubble;
    row.ops.push_back({DrawOp::Fill{rect, fill}});
    const auto lines =
        layoutLines(attributedText(text, m_fonts.smallBold, textColor), rect.width - 8, BreakMode::word);
    double total = 0;
    for (const LaidLine& line : lines) total += TextLayout::rowHeight(line);
    // The lines are centred as one block. In a box 60 high, two lines of 10 make a block of 20, so
    // the first starts at 20 and the second at 30.
    double top = (rect.height - total) / 2;
    for (const LaidLine& line : lines) {
        const double leading = TextLayout::rowLeading(line);
        const double height = TextLayout::rowHeight(line);
        row.ops.push_back({DrawOp::Text{
            line.text,
            {{line.range, rect.x + (rect.width - line.width) / 2, top + line.ascent + leading / 2}}}});
        top += height;
    }
    return row;
}

std::vector<Row> DocumentBuilder::messageItems(std::size_t index, const Message& message) {
    // 1. The bubble's measures and the message's redaction; 2. the header line of name, service and
    // time; 3. the contents as items: the reply quote, the text or the notes that stand for it, then
    // the attachments; 4. the bubble around them; 5. the items' rows; 6. the footnotes of an edit and
    // of the reactions. Every step lays out text in this order, which a recorded tape replays.
    const BubbleLayout layout = bubbleLayout(message);
    std::vector<Row> rows = messageHeaderRows(index, message, layout);
    std::vector<Item> items = textItems(message, layout);
    appendAttachmentItems(message, layout, items);
    // The bubble's width comes from the widest item, so the list must be complete before this
    // call, while the rows below need the finished bubble for their position.
    const Bubble bubble = messageBubble(index, items, layout);
    appendRows(rows, itemRows(items, bubble));
    appendRows(rows, footnoteRows(message, layout, bubble));
    return rows;
}

// Gathers what the later steps share, so that they agree on widths, side and redaction. With a
// content width of 500, the text may be round(360) - 16 = 344 wide and a picture min(344, 225) =
// 225. The 16 is the bubble's padding, 8 on each side.
DocumentBuilder::BubbleLayout DocumentBuilder::bubbleLayout(const Message& message) const {
    BubbleLayout layout;
    layout.width = contentWidth();
    layout.innerWidth = roundHalfAway(layout.width * 0.72) - 16;
    layout.pictureWidth = std::min(layout.innerWidth, layout.width * 0.45);
    layout.pictureHeight = (m_geometry.size.height - 62 - m_geometry.contentTop) * 0.42;
    layout.own = message.isFromMe || message.sender.isMe;
    layout.redaction = RedactionResolution::find(m_redactions, message.id);
    // The words the redaction hides in the displayed text. Earlier versions and reactions are
    // searched for them, so that what is hidden in the bubble does not show up beside it.
    layout.hidden = RedactionResolution::redactedSubstrings(layout.redaction, displayText(message));
    layout.picked = m_input.scope.excerpt && m_input.scope.excerpt->pickedIDs.contains(message.id);
    layout.time = m_fmt.timestamp.string(message.date);
    layout.name = participantName(message.sender, layout.own);
    layout.alignment = layout.own ? TextAlignment::right : TextAlignment::left;
    return layout;
}

// The header spans the full content width, not the bubble's, and is laid out before anything else
// of the message, which makes it the message's first tape entry.
std::vector<Row> DocumentBuilder::messageHeaderRows(std::size_t index, const Message& message,
                                                    const BubbleLayout& layout) {
    AttributedText header = attributedText(layout.name, m_fonts.metaBold, Ink::black);
    header.append(
        attributedText(std::string(dot) + serviceLabel(message.service) + std::string(dot) + layout.time,
                       m_fonts.meta,
                       Ink::darkGrey));
    if (layout.picked)
        header.append(attributedText(std::string(dot) + "Selected", m_fonts.metaBold, Ink::black));
    const auto headerLines = layoutLines(leftToRight(std::move(header)), layout.width, BreakMode::word);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < headerLines.size(); ++i)
        rows.push_back(lineRow(i,
                               headerLines[i],
                               m_geometry.marginX,
                               layout.width,
                               layout.alignment,
                               true,
                               std::nullopt,
                               static_cast<std::int64_t>(index)));
    // The spacer gets the same flag as the header rows above it, so the gap is treated like them.
    rows.push_back(Row::spacer(9, true));
    return rows;
}

// Builds the text part of the bubble: first the reply quote, then a note on a damaged record, then
// the message text or the notes that stand for it. `lead` marks an item that introduces the one
// after it; `itemRows` keeps such items with what follows, so it must be false for a note that
// stands alone.
std::vector<DocumentBuilder::Item> DocumentBuilder::textItems(const Message& message,
                                                              const BubbleLayout& layout) {
    const double innerWidth = layout.innerWidth;
    const Redaction* redaction = layout.redaction;
    std::vector<Item> items;
    if (auto quote = replyQuote(message)) {
        Item item{.kind = Item::Kind::text, .text = shared(*quote), .lead = true};
        item.lines = layoutLines(*quote, innerWidth, BreakMode::word);
        items.push_back(std::move(item));
    }
    const auto note = [&](const std::string& text, bool lead) {
        appendTextItem(attributedText(text, m_fonts.bodyItalic, Ink::darkGrey), lead, items, innerWidth);
    };
    // The note is a lead only if text or an unsent notice is sure to follow it.
    if (m_input.selection.damagedMessageIDs.contains(message.id))
        note(std::string(RenderText::damagedRecord), !message.text.empty() || message.isUnsent);
    if (message.isUnsent) {
        const std::string start = "Unsent by the sender at " + timestampText(message.dateUnsent);
        // An empty recovered text counts as none; otherwise the note below would announce a text
        // and show a blank.
        const std::optional<std::string> recovered =
            message.recoveredText && !message.recoveredText->empty() ? message.recoveredText : std::nullopt;
        const bool hasVersions = !message.previousVersions.empty();
        // Four cases for an unsent message. Nothing stored and no versions: one closing note. Only
        // versions: a note that leads to them. Text but no versions: a note, then the text. Both:
        // the text first, then a second note before the versions. The source's own text is
        // preferred to a recovered one.
        if (message.text.empty() && !recovered) {
            if (!hasVersions)
                note(start + "; the original text is not available in the sources.", false);
            else
                note(start + ". Earlier versions recorded before it was unsent:", true);
        } else {
            const std::string place =
                !message.text.empty() ? "the source" : sourceNamesText(message.recoveredTextSources);
            note(start + ". The text below is still stored in " + place + ":", true);
            appendTextItem(
                markedText(
                    !message.text.empty() ? message.text : *recovered, redaction, m_fonts.body, Ink::black),
                false,
                items,
                innerWidth);
            if (hasVersions) note("Earlier versions recorded before it was unsent:", true);
        }
        // Versions of an unsent message are listed inside the bubble. `messageFootnotes` leaves
        // out unsent messages when it lists versions, so they are not printed twice.
        for (const auto& [versionTime, versionText] :
             earlierVersionTexts(message, redaction, layout.hidden)) {
            AttributedText text = attributedText("(" + versionTime + ") ", m_fonts.metaItalic, Ink::darkGrey);
            text.append(attributedText(versionText, m_fonts.body, Ink::black));
            appendTextItem(text, false, items, innerWidth);
        }
    } else if (message.text.empty() && message.bodyUndecodable) {
        note("[Message text could not be decoded from the source database]", false);
    } else if (message.text.empty() && message.attachments.empty()) {
        // Reached only when there are no attachments either; a message made of attachments alone
        // gets no note, since they are its content.
        note("(no text)", false);
    } else if (!message.text.empty()) {
        appendTextItem(
            markedText(message.text, redaction, m_fonts.body, Ink::black), false, items, innerWidth);
    }
    return items;
}

// Adds for an attachment either a redaction mark, or a picture or box with a caption, or just the
// caption when the file is exported but is no picture. The type is judged by the stored MIME type;
// without one the attachment is not treated as a picture.
void DocumentBuilder::appendAttachmentItems(const Message& message, const BubbleLayout& layout,
                                            std::vector<Item>& items) {
    const double innerWidth = layout.innerWidth;
    for (const Attachment& attachment : message.attachments) {
        const bool picture = attachment.mimeType.value_or("").starts_with("image/");
        if (!items.empty()) items.push_back({.kind = Item::Kind::gap, .height = 5});
        // Tested before the file or caption is looked at, so a redacted attachment shows neither
        // its name, size nor digest, and is not reported as missing.
        if (layout.redaction && layout.redaction->redactAttachments) {
            if (picture) {
                items.push_back(
                    {.kind = Item::Kind::redactedImage, .width = std::min(innerWidth, 160.0), .height = 90});
            } else {
                const AttributedText text = redactedText("[Redacted attachment]", m_fonts.small);
                Item item{.kind = Item::Kind::text, .text = shared(text)};
                item.lines = layoutLines(text, innerWidth, BreakMode::word);
                items.push_back(std::move(item));
            }
            continue;
        }
        const AttributedText line = attachmentLine(attachment, picture ? m_fonts.meta : m_fonts.small);
        const std::optional<FileURL> file = exportedFile(attachment);
        if (file && picture) {
            appendPictureItem(attachment, *file, layout, items);
        } else if (!file) {
            noteMissing(attachment.id);
            items.push_back({.kind = Item::Kind::unavailable,
                             .width = std::min(innerWidth, 220.0),
                             .height = picture ? 60.0 : 30.0,
                             .placeholder = std::string(
                                 attachment.isRecordLost    ? RenderText::attachmentRecordLost
                                 : isUnreadable(attachment) ? RenderText::attachmentUnreadableInSource
                                                            : RenderText::attachmentNotInSource)});
            items.push_back({.kind = Item::Kind::gap, .height = 3});
        }
        // The caption comes last in each unredacted case, below the picture or box and the 3-point
        // gap that ties the two together.
        Item item{.kind = Item::Kind::text, .text = shared(line)};
        item.lines = layoutLines(line, innerWidth, BreakMode::word);
        items.push_back(std::move(item));
    }
}

// When the export has a file list, that list alone decides: an attachment absent from it has no
// file, even if `localURL` is set.
std::optional<FileURL> DocumentBuilder::exportedFile(const Attachment& attachment) const {
    if (!m_input.attachments.files) return attachment.localURL;
    const auto found = m_input.attachments.files->find(attachment.id);
    if (found == m_input.attachments.files->end()) return std::nullopt;
    return found->second;
}

// Adds the picture scaled to fit, or a box that says why it is not shown, and then the gap before
// the caption.
void DocumentBuilder::appendPictureItem(const Attachment& attachment, const FileURL& file,
                                        const BubbleLayout& layout, std::vector<Item>& items) {
    const PictureSize picture = pictureSize(file);
    std::optional<PageImages::ImageRefusal> refusal = picture.refusal;
    if (const auto& size = picture.size; size && size->width > 0 && size->height > 0) {
        const double w = static_cast<double>(size->width);
        const double h = static_cast<double>(size->height);
        // The 1.0 keeps small pictures from being enlarged. With a limit of 225 x 300, a picture
        // of 4000 x 3000 is scaled by min(0.05625, 0.1, 1) to 225 x 169.
        const double scale = std::min({layout.pictureWidth / w, layout.pictureHeight / h, 1.0});
        // A very flat picture still gets one point: 1000 x 1 at scale 0.225 would otherwise round
        // to a height of 0.
        const double width = std::max(1.0, roundHalfAway(scale * w));
        const double height = std::max(1.0, roundHalfAway(scale * h));
        // The drawer puts its box where the picture goes. One too small (or flat) to say in it
        // why the picture is not shown is decoded now: if it cannot be drawn, it gets the box of
        // a missing picture instead.
        refusal = std::nullopt;
        if (!UnavailableBox::holds(
                {RenderText::attachmentUnreadable, RenderText::pictureTooLarge}, m_fonts, width, height)) {
            refusal = refusalWhenDrawn(file, width, height);
        }
        if (!refusal) {
            items.push_back({.kind = Item::Kind::image,
                             .file = file,
                             .width = width,
                             .height = height,
                             .attachmentID = attachment.id});
        }
    }
    if (refusal == PageImages::ImageRefusal::tooLarge) {
        // Exported, only not drawn: not a missing attachment.
        items.push_back({.kind = Item::Kind::unavailable,
                         .width = std::min(layout.innerWidth, 220.0),
                         .height = 60,
                         .placeholder = std::string(RenderText::pictureTooLarge)});
    } else if (refusal) {
        noteMissing(attachment.id);
        items.push_back({.kind = Item::Kind::unavailable,
                         .width = std::min(layout.innerWidth, 220.0),
                         .height = 60,
                         .placeholder = std::string(RenderText::attachmentUnreadable)});
    }
    items.push_back({.kind = Item::Kind::gap, .height = 3});
}

// Tells whether a picture can be drawn by decoding it at its drawn size, and remembers the answer
// by path. A stored empty value means that it can be drawn, which is different from having no
// entry yet.
std::optional<PageImages::ImageRefusal> DocumentBuilder::refusalWhenDrawn(const FileURL& file, double width,
                                                                          double height) {
    const std::string path = file.path();
    {
        const std::lock_guard lock(m_pictureLock);
        if (const auto found = m_pictureRefusals.find(path); found != m_pictureRefusals.end())
            return found->second;
    }
    // Decoded outside the lock, as the drawer would; kept for the replaying pass, which must lay
    // the picture out the same way even if the file changed since.
    const int pixelSize = PageImages::drawnPixelSize(width, height);
    const PageImages::EmbeddableImage picture =
        pictures ? pictures->load(path, pixelSize) : PageImages::loadEmbeddableImage(path, pixelSize);
    std::optional<PageImages::ImageRefusal> refusal;
    if (!picture.surface) refusal = picture.refusal;
    const std::lock_guard lock(m_pictureLock);
    // Two threads may decode the same file at once. The first to store its answer wins and the
    // other returns that stored answer, so both lay the picture out alike.
    return m_pictureRefusals.try_emplace(path, refusal).first->second;
}

// Looks for the size by path, then by file identity, and reads the file only if both fail.
// Failures are stored too, so an unreadable file is not tried again for each message that uses it.
DocumentBuilder::PictureSize DocumentBuilder::pictureSize(const FileURL& file) {
    const std::string path = file.path();
    {
        const std::lock_guard lock(m_pictureLock);
        if (const auto found = m_pictureSizes.find(path); found != m_pictureSizes.end()) return found->second;
    }
    // Read outside the lock: messages measured in parallel each wait only for their own files.
    // A file met before under another name (a hard link) is not read again.
    const std::optional<platform::FileIdentity> identity = platform::identityOf(path);
    std::optional<PictureSize> size;
    if (identity) {
        const std::lock_guard lock(m_pictureLock);
        if (const auto found = m_pictureFiles.find(*identity); found != m_pictureFiles.end())
            size = found->second;
    }
    if (!size) {
        if (const auto pixels = PageImages::imagePixelSize(path)) {
            size = PictureSize{.size = pixels};
        } else {
            // Without a pixel size, the file's byte size decides between the two reasons, which
            // lead to different boxes and to a different treatment as missing.
            size = PictureSize{.refusal = PageImages::exceedsPictureBytes(path)
                                              ? PageImages::ImageRefusal::tooLarge
                                              : PageImages::ImageRefusal::unreadable};
        }
    }
    const std::lock_guard lock(m_pictureLock);
    if (identity) m_pictureFiles.try_emplace(*identity, *size);
    // Returns the stored value rather than the local one, so threads that measured the same path
    // at the same time get the same size.
    return m_pictureSizes.try_emplace(path, *size).first->second;
}

// Sizes the bubble to its contents and sets its side: own messages end at the right margin, others
// start at the left one. Gaps have only a height and do not count.
Bubble DocumentBuilder::messageBubble(std::size_t index, const std::vector<Item>& items,
                                      const BubbleLayout& layout) const {
    const double innerWidth = layout.innerWidth;
    double widest = 0;
    for (const Item& item : items) {
        if (item.kind == Item::Kind::text) {
            for (const LaidLine& laid : item.lines) widest = std::max(widest, laid.width);
        } else if (item.kind != Item::Kind::gap) {
            widest = std::max(widest, item.width);
        }
    }
    // Rounds up so the widest line still fits, and keeps at least 24 unless the inner width is
    // smaller. A widest line of 100.3 gives 101 and, with padding, a bubble 117 wide; for an own
    // message in a content width of 500 it starts 383 right of the margin.
    const double contentWidth =
        (items.empty() || widest < 24) ? std::min(24.0, innerWidth) : std::min(std::ceil(widest), innerWidth);
    const double W = layout.width;
    const double marginX = m_geometry.marginX;
    Bubble bubble;
    bubble.id = static_cast<std::int64_t>(index);
    bubble.width = contentWidth + 16;
    bubble.x = layout.own ? marginX + W - bubble.width : marginX;
    bubble.color = layout.own ? Ink::paleBlue : Ink::paleGrey;
    // The closure copies the values it needs and does not hold the builder, so it can run after
    // this message's layout is gone. Rows copy the bubble, and all the copies share this one
    // closure.
    bubble.continuation = std::make_shared<const ContinuationRow>([name = layout.name,
                                                                   time = layout.time,
                                                                   W,
                                                                   marginX,
                                                                   alignment = layout.alignment,
                                                                   italic = m_fonts.metaItalic,
                                                                   bold = m_fonts.metaBold,
                                                                   meta = m_fonts.meta] {
        return continuationRow(name, time, W, marginX, alignment, italic, bold, meta);
    });
    return bubble;
}

// Turns items into rows, a text line or a box to a row, each carrying the bubble. Positions inside
// a row start at 0; the row's height is what moves the next one down.
std::vector<Row> DocumentBuilder::itemRows(const std::vector<Item>& items, const Bubble& bubble) {
    std::vector<Row> rows;
    const double x0 = bubble.x + 8;
    // True until the first item that is not a lead. While it holds, lead lines and the gaps
    // between them are kept with what follows, so a quote or note is not left alone at the foot of
    // a page. Gaps do not change it, or the chain would end at the first one.
    bool atStart = true;
    for (const Item& item : items) {
        switch (item.kind) {
            case Item::Kind::text:
                for (const LaidLine& laid : item.lines) {
                    const double leading = TextLayout::rowLeading(laid);
                    Row row;
                    row.height = TextLayout::rowHeight(laid);
                    row.ops.push_back(
                        {DrawOp::Text{laid.text, {{laid.range, x0, laid.ascent + leading * 0.5}}}});
                    row.keepWithNext = atStart && item.lead;
                    row.bubble = bubble;
                    rows.push_back(std::move(row));
                }
                atStart = atStart && item.lead;
                break;
            case Item::Kind::image: {
                Row row;
                row.height = item.height;
                row.ops.push_back(
                    {DrawOp::Image{*item.file, {x0, 0, item.width, item.height}, item.attachmentID}});
                row.bubble = bubble;
                rows.push_back(std::move(row));
                atStart = false;
                break;
            }
            case Item::Kind::redactedImage:
                rows.push_back(placeholderBoxRow("[Redacted image]",
                                                 Ink::redactionBlack,
                                                 Ink::white,
                                                 bubble,
                                                 {x0, 0, item.width, item.height}));
                atStart = false;
                break;
            case Item::Kind::unavailable: {
                Row row = placeholderBoxRow(
                    item.placeholder, Ink::white, Ink::black, bubble, {x0, 0, item.width, item.height});
                // The border goes after the fill at position 0, which would cover it, and before
                // the label.
                row.ops.insert(row.ops.begin() + 1,
                               DrawOp{DrawOp::Stroke{{x0, 0, item.width, item.height}, Ink::darkGrey}});
                rows.push_back(std::move(row));
                atStart = false;
                break;
            }
            case Item::Kind::gap: {
                Row row = Row::spacer(item.height, atStart);
                row.bubble = bubble;
                rows.push_back(std::move(row));
                break;
            }
        }
    }
    return rows;
}

// Lays the footnotes out below the bubble, at the full content width and on the message's side.
// The closing space is always there: 14 points without footnotes, otherwise 9 before them and 8
// after.
std::vector<Row> DocumentBuilder::footnoteRows(const Message& message, const BubbleLayout& layout,
                                               const Bubble& bubble) {
    const std::vector<std::string> footnotes = messageFootnotes(message, layout);
    if (footnotes.empty()) return {Row::spacer(14, false)};
    std::vector<Row> rows{Row::spacer(9, false)};
    for (const std::string& footnote : footnotes) {
        const auto lines = layoutLines(
            attributedText(footnote, m_fonts.metaItalic, Ink::darkGrey), layout.width, BreakMode::word);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Row row = lineRow(i,
                              lines[i],
                              m_geometry.marginX,
                              layout.width,
                              layout.alignment,
                              false,
                              std::nullopt,
                              std::nullopt);
            // Footnote rows lie outside the bubble and have no `bubble` of their own, so they take
            // its continuation line directly for a page break among them.
            row.continuation = bubble.continuation;
            rows.push_back(std::move(row));
        }
    }
    rows.push_back(Row::spacer(8, false));
    return rows;
}

// Collects the edit notice, the earlier versions and the reactions as plain strings that are
// already cleaned; `footnoteRows` prints them as they are.
std::vector<std::string> DocumentBuilder::messageFootnotes(const Message& message,
                                                           const BubbleLayout& layout) const {
    std::vector<std::string> footnotes;
    if (message.isEdited && !message.isUnsent) {
        footnotes.push_back("Edited at " + timestampText(message.dateEdited) +
                            ". Text shown is the latest version.");
        for (const auto& [versionTime, versionText] :
             earlierVersionTexts(message, layout.redaction, layout.hidden))
            footnotes.push_back("Earlier version (" + versionTime + "): \u201C" + versionText + "\u201D");
    }
    if (!message.reactions.empty()) {
        const RedactionMatcher hiddenMatcher(layout.hidden);
        std::string joined;
        for (std::size_t i = 0; i < message.reactions.size(); ++i) {
            std::string text =
                replaced(message.reactions[i],
                         GraphemeRanges::widen(m_input.terms.matcher.ranges(message.reactions[i]),
                                               message.reactions[i]));
            // The hidden words are searched for in the text left by the first pass, since its
            // replacements have moved the offsets.
            if (!layout.hidden.empty())
                text = replaced(text, GraphemeRanges::widen(hiddenMatcher.ranges(text), text));
            joined += (i ? "; " : "") + text;
        }
        footnotes.push_back("Reactions: " + joined);
    }
    return footnotes;
}

// Measures one message on a tape of its own, so that messages can be measured in any order and
// their tapes appended in message order afterwards.
std::pair<std::vector<Row>, LayoutTape> DocumentBuilder::measureMessage(
    std::size_t index, const std::vector<Message>& messages) {
    LayoutTape recording(LayoutTape::Mode::record);
    std::vector<Row> rows;
    {
        // The inner block ends the binding before the tape it points to is moved into the result.
        const layoutTapeTaskLocal::Binding binding(&recording);
        rows = messageItems(index, messages[index]);
    }
    return {std::move(rows), std::move(recording)};
}

// Starts the jobs and returns without waiting. They hold references to the builder and the message
// list, so both must outlive this object or the call to `finish`, and the list must not change
// meanwhile.
MeasuringMessages::MeasuringMessages(const std::vector<std::size_t>& indices, DocumentBuilder& builder,
                                     const std::vector<Message>& messages)
    : m_results(std::make_shared<Results>(indices.size())) {
    // A run of messages per job, a few per worker: a message alone is too small a job for the
    // pool's hand-over.
    platform::ThreadPool& pool = builder.pool ? *builder.pool : renderPool();
    // Four runs per thread, but no more runs than messages; no indices means no jobs. A pool that
    // reports 0 threads is counted as 1.
    const std::size_t runs = std::min(indices.size(), std::max<std::size_t>(pool.threadCount(), 1) * 4);
    m_done.reserve(runs);
    for (std::size_t run = 0; run < runs; ++run) {
        // Multiplying before dividing spreads the remainder: 10 messages in 4 runs are cut at 0,
        // 2, 5, 7 and 10, with no message left out or measured twice.
        const std::size_t first = indices.size() * run / runs;
        const std::size_t last = indices.size() * (run + 1) / runs;
        std::vector<std::size_t> slice(indices.begin() + static_cast<std::ptrdiff_t>(first),
                                       indices.begin() + static_cast<std::ptrdiff_t>(last));
        m_done.push_back(
            pool.submit([results = m_results, first, slice = std::move(slice), &builder, &messages] {
                // The result list has its full size from the start and each job writes only its
                // own slots, so the jobs need no lock.
                for (std::size_t slot = 0; slot < slice.size(); ++slot)
                    (*results)[first + slot] = builder.measureMessage(slice[slot], messages);
            }));
    }
}

// Waits for this object's own jobs before their futures are replaced; otherwise they could still
// be using their builder and messages after nobody waits for them.
MeasuringMessages& MeasuringMessages::operator=(MeasuringMessages&& other) noexcept {
    if (this != &other) {
        wait();
        m_results = std::move(other.m_results);
        m_done = std::move(other.m_done);
    }
    return *this;
}

// The jobs use references, so the object must not go away while one runs, even if `finish` was
// never called.
MeasuringMessages::~MeasuringMessages() { wait(); }

void MeasuringMessages::wait() {
    for (auto& future : m_done) {
        if (future.valid()) future.wait();
    }
}

// Hands over the results in index order and can do so once; a second call returns an empty list.
MeasuringMessages::Results MeasuringMessages::finish() {
    std::vector<std::future<void>> done = std::move(m_done);
    m_done.clear();
    // Waits for all jobs before the first `get`, because `get` rethrows a job's exception and the
    // caller may then destroy what the other jobs still use.
    for (auto& future : done) future.wait();
    std::shared_ptr<Results> results = std::move(m_results);
    for (auto& future : done) future.get();
    return results ? std::move(*results) : Results{};
}

std::vector<std::pair<std::vector<Row>, LayoutTape>> buildMessageItemsInParallel(
    const std::vector<std::size_t>& indices, DocumentBuilder& builder, const std::vector<Message>& messages) {
    // A single message is measured on the calling thread, which spares the hand-over to the pool.
    if (indices.size() == 1) {
        std::vector<std::pair<std::vector<Row>, LayoutTape>> results(1);
        results[0] = builder.measureMessage(indices[0], messages);
        return results;
    }
    MeasuringMessages measuring(indices, builder, messages);
    return measuring.finish();
}
}  // namespace pelliton
