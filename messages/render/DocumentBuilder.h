#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/bundle/RedactionTerms.h"
#include "messages/records/Call.h"
#include "messages/records/Message.h"
#include "messages/records/Service.h"
#include "messages/records/SourceKind.h"
#include "messages/render/LayoutTape.h"
#include "messages/render/PageImages.h"
#include "messages/render/PageStream.h"
#include "messages/render/PictureCache.h"
#include "messages/render/RenderFormatters.h"
#include "messages/render/RenderInput.h"
#include "platform/FileIdentity.h"
#include "platform/ThreadPool.h"
#include "workbook/ExportCancellation.h"

namespace pelliton {
enum class TextAlignment { left, right, centre };

/// The tape a measuring job binds for the builder's line breaking on its own thread.
namespace layoutTapeTaskLocal {
/// The bound tape, or null.
[[nodiscard]] LayoutTape* current();
/// Binds a tape for the scope's lifetime, restoring the previous one after.
class Binding {
public:
    explicit Binding(LayoutTape* tape);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

private:
    LayoutTape* m_previous;
};
}  // namespace layoutTapeTaskLocal

/// The text with a left-to-right paragraph style over its whole length.
[[nodiscard]] AttributedText leftToRight(AttributedText text);

[[nodiscard]] std::string serviceLabel(Service service);
[[nodiscard]] std::map<Service, std::vector<Message>> messagesByService(const std::vector<Message>& messages);
/// "SMS 3" per service, in no defined order.
[[nodiscard]] std::vector<std::string> serviceCountTexts(
    const std::map<Service, std::vector<Message>>& groups);
/// "4 attachments: 1 exported, 1 not available in source, 1 could not be read from source, 1 redacted
/// (not exported)".
[[nodiscard]] std::string attachmentCountText(std::int64_t total, std::int64_t unavailable,
                                              std::int64_t unreadable, std::int64_t redacted);
/// "Messages on this computer and the iPhone backup", or "another source".
[[nodiscard]] std::string sourceNamesText(const std::vector<SourceKind>& kinds);
/// Oldest first; calls of one date keep their order.
[[nodiscard]] std::vector<Call> sortCallsByDate(std::vector<Call> calls);
/// Decimal units: "999 bytes", "1.0 KB", "1.5 MB"; "size unknown" without a count.
[[nodiscard]] std::string formatByteCount(std::optional<std::int64_t> byteCount);
/// The text as it is when it fits one line of `maxWidth`, else the longest prefix of whole
/// characters followed by "…", first-strong isolated.
[[nodiscard]] std::string shortenForDisplay(std::string_view text, const Font& font, double maxWidth);
/// "m:ss" or "h:mm:ss"; "0:00" for a negative duration; "unknown" when not finite or ten years
/// and more.
[[nodiscard]] std::string formatCallDuration(double seconds);

/// Turns one render input into the rows of every section of the exhibit.
class DocumentBuilder {
public:
    /// One piece of a bubble's contents before it becomes rows.
    struct Item {
        enum class Kind { text, image, redactedImage, unavailable, gap };
        Kind kind = Kind::gap;
        std::shared_ptr<const AttributedText> text{};
        std::vector<LaidLine> lines{};
        bool lead = false;
        std::optional<FileURL> file{};
        double width = 0;
        double height = 0;  // also the gap's height
        std::string attachmentID{};
        std::string placeholder{};
    };

    struct Cell {
        std::shared_ptr<const AttributedText> text{};
        double x = 0;
        double width = 0;
        BreakMode mode = BreakMode::word;
    };

    using CellStyle = std::function<AttributedText(const std::string&)>;
    using RowSink = std::function<void(std::vector<Row>)>;
    using Progress = std::function<void(double)>;

    DocumentBuilder(RenderInput input, PageGeometry geometry);

    // Row helpers.
    [[nodiscard]] std::vector<LaidLine> layoutLines(const AttributedText& text, double width, BreakMode mode);
    [[nodiscard]] static Row lineRow(std::size_t lineIndex, const LaidLine& line, double x, double available,
                                     TextAlignment alignment, bool keepWithNext,
                                     const std::optional<Bubble>& bubble, std::optional<std::int64_t> anchor);
    [[nodiscard]] std::vector<std::pair<double, double>> columns(const std::vector<double>& fractions) const;
    [[nodiscard]] std::vector<Cell> cells(const std::vector<std::string>& texts,
                                          const std::vector<std::pair<double, double>>& columns,
                                          const CellStyle& style) const;
    [[nodiscard]] Row tableRow(const std::vector<Cell>& cells, std::optional<Color> fill, bool keepWithNext);
    /// Unshaded rows that may break across pages, one per entry of `table`, in order. Where no
    /// tape records or replays the order of the line breaks, the rows are laid out on the pool.
    [[nodiscard]] std::vector<Row> tableRows(const std::vector<std::vector<Cell>>& table);
    [[nodiscard]] std::vector<Row> keyValueRows(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                const std::set<std::string>& emphasized);
    [[nodiscard]] std::vector<Row> noticeBox(const std::string& text);
    [[nodiscard]] std::vector<Row> headingRows(const std::string& text, std::optional<Font> font,
                                               double spaceBefore);
    [[nodiscard]] std::vector<Row> paragraphRows(const std::string& text, std::optional<Font> font,
                                                 Color color);
    [[nodiscard]] std::vector<Row> lineRows(const AttributedText& text, TextAlignment alignment,
                                            bool keepWithNext,
                                            std::optional<std::int64_t> anchor = std::nullopt);
    [[nodiscard]] AttributedText headerCellText(const std::string& text) const;
    [[nodiscard]] AttributedText bodyCellText(const std::string& text) const;

    // Document texts.
    [[nodiscard]] std::string documentTitle() const;
    [[nodiscard]] std::string headerTitle() const;
    /// The conversation's title, scrubbed, as the pages show it: isolated by its first strong
    /// character, as a participant's name is, so that a right-to-left title reads in one order.
    [[nodiscard]] std::string shownTitle() const;
    /// The options' case name with the redaction terms scrubbed, as every page prints it.
    [[nodiscard]] std::optional<std::string> caseNameText() const;
    [[nodiscard]] std::string dateRangeText() const;
    /// Title, Creator, Subject and, when set, Author and Keywords.
    [[nodiscard]] std::map<std::string, std::string> documentInfo() const;
    [[nodiscard]] std::string participantName(const Participant& participant, bool asOwner) const;
    [[nodiscard]] const std::vector<std::string>& participantLines();
    [[nodiscard]] const std::set<std::string>& encryptedPaths();
    [[nodiscard]] std::int64_t redactedMessageCount() const;
    [[nodiscard]] bool callsUnavailable() const;
    [[nodiscard]] std::string callsScopeText() const;
    [[nodiscard]] std::string attachmentSummary() const;
    [[nodiscard]] bool hasExportFile(const Attachment& attachment) const;
    /// Without a copy because its file could not be read, though the source has it or may have it.
    [[nodiscard]] bool isUnreadable(const Attachment& attachment) const;
    [[nodiscard]] std::string attachmentDisplayName(const Attachment& attachment) const;

    // Message bubbles.
    [[nodiscard]] std::vector<Row> messageItems(std::size_t index, const Message& message);
    [[nodiscard]] std::pair<std::vector<Row>, LayoutTape> measureMessage(
        std::size_t index, const std::vector<Message>& messages);
    [[nodiscard]] std::string timestampText(std::optional<Date> date) const;
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> earlierVersionTexts(
        const Message& message, const Redaction* redaction, const std::vector<std::string>& extraTerms) const;
    void appendTextItem(const AttributedText& text, bool lead, std::vector<Item>& items, double width);
    [[nodiscard]] std::optional<AttributedText> replyQuote(const Message& message) const;
    [[nodiscard]] AttributedText attachmentLine(const Attachment& attachment, const Font& font) const;
    [[nodiscard]] std::string attachmentSizeText(const Attachment& attachment) const;
    [[nodiscard]] std::string attachmentHashText(const Attachment& attachment) const;
    [[nodiscard]] Row placeholderBoxRow(const std::string& text, Color fill, Color textColor,
                                        const std::optional<Bubble>& bubble, const Rect& rect);

    // Sections.
    [[nodiscard]] Section coverPage();
    [[nodiscard]] std::string excerptCountText(const ExportScope::ExcerptInfo& excerpt) const;
    /// Emits the section's rows group by group; throws `platform::Cancelled` when cancelled.
    void messagesSection(const Progress& progress, const RowSink& emit);
    [[nodiscard]] std::vector<Row> messagesIntro();
    [[nodiscard]] std::vector<Row> dayHeaderIfNeeded(Date date, std::optional<std::string>& day);
    [[nodiscard]] std::vector<Row> dayHeaderRows(const std::string& text);
    [[nodiscard]] std::vector<Row> groupHistoryNoteRows();
    [[nodiscard]] std::vector<Row> groupEventRow(const ConversationEvent& event, std::int64_t anchor);
    [[nodiscard]] std::vector<Row> omittedMarkerRow(std::int64_t count);
    [[nodiscard]] Section callsSection();
    /// The closing page: what was read and exported, with the hashes to check it by.
    [[nodiscard]] Section verificationPage(std::int64_t totalPages);
    [[nodiscard]] std::string requestedRangeText(const DateRange& range) const;

    [[nodiscard]] const RenderInput& input() const noexcept { return m_input; }
    [[nodiscard]] const Fonts& fonts() const noexcept { return m_fonts; }
    [[nodiscard]] const std::string& zoneText() const noexcept { return m_zoneText; }
    [[nodiscard]] const std::map<std::string, Redaction>& redactions() const noexcept { return m_redactions; }
    [[nodiscard]] std::set<std::string> missingAttachmentIDs() const;

    std::map<std::int64_t, std::string> monthStarts{};  // message index to "MMMM yyyy"
    /// Characters of the exhibit that could not be drawn, as the renderer counted them before
    /// the verification page, which states the count.
    std::int64_t undrawableCharacters = 0;
    std::shared_ptr<workbook::ExportCancellation> cancellation{};
    /// Where messages are measured in parallel; null for the process's render pool.
    platform::ThreadPool* pool = nullptr;
    /// The render's decoded pictures, shared with its drawer; null to decode without keeping.
    std::shared_ptr<PictureCache> pictures{};
    LayoutTape tape{LayoutTape::Mode::off};

private:
    void noteMissing(const std::string& attachmentID);
    [[nodiscard]] double contentWidth() const { return m_geometry.contentWidth(); }
    [[nodiscard]] std::string scrubbed(std::string_view text) const;
    [[nodiscard]] AttributedText markedText(const std::string& text, const Redaction* redaction,
                                            const Font& font, Color color) const;
    [[nodiscard]] std::vector<Row> centredRows(const AttributedText& text, bool keepWithNext,
                                               std::optional<std::int64_t> anchor = std::nullopt);
    [[nodiscard]] std::vector<std::string> normalizedNotes() const;

    /// What the steps of one message's rows share.
    struct BubbleLayout {
        double width = 0;  // of the page's content
        double innerWidth = 0;
        double pictureWidth = 0;
        double pictureHeight = 0;
        bool own = false;
        bool picked = false;
        const Redaction* redaction = nullptr;
        std::vector<std::string> hidden{};  // the pieces the redaction hides
        std::string time{};
        std::string name{};
        TextAlignment alignment = TextAlignment::left;
    };

    // The steps of a message's rows.
    [[nodiscard]] BubbleLayout bubbleLayout(const Message& message) const;
    [[nodiscard]] std::vector<Row> messageHeaderRows(std::size_t index, const Message& message,
                                                     const BubbleLayout& layout);
    [[nodiscard]] std::vector<Item> textItems(const Message& message, const BubbleLayout& layout);
    void appendAttachmentItems(const Message& message, const BubbleLayout& layout, std::vector<Item>& items);
    /// The attachment's file as exported, else as the source has it; none when there is none.
    [[nodiscard]] std::optional<FileURL> exportedFile(const Attachment& attachment) const;
    void appendPictureItem(const Attachment& attachment, const FileURL& file, const BubbleLayout& layout,
                           std::vector<Item>& items);
    /// A picture's upright pixel size, or why it has none.
    struct PictureSize {
        std::optional<PageImages::PixelSize> size{};
        PageImages::ImageRefusal refusal = PageImages::ImageRefusal::unreadable;  // when no size
    };
    /// The picture's size, read from its file once per builder (both layout passes ask for it,
    /// and many messages may show one file, under hard-linked names too).
    [[nodiscard]] PictureSize pictureSize(const FileURL& file);
    /// Why the picture drawn at `width` x `height` points would not be drawn, none when it is;
    /// found once per builder.
    [[nodiscard]] std::optional<PageImages::ImageRefusal> refusalWhenDrawn(const FileURL& file, double width,
                                                                           double height);
    [[nodiscard]] Bubble messageBubble(std::size_t index, const std::vector<Item>& items,
                                       const BubbleLayout& layout) const;
    [[nodiscard]] std::vector<Row> itemRows(const std::vector<Item>& items, const Bubble& bubble);
    [[nodiscard]] std::vector<Row> footnoteRows(const Message& message, const BubbleLayout& layout,
                                                const Bubble& bubble);
    [[nodiscard]] std::vector<std::string> messageFootnotes(const Message& message,
                                                            const BubbleLayout& layout) const;

    // The verification page's steps, each with its heading.
    [[nodiscard]] std::vector<Row> verificationHeading(const std::string& title);
    [[nodiscard]] Cell verificationCell(const std::string& text, const std::pair<double, double>& column,
                                        const Font& font, BreakMode mode = BreakMode::word) const;
    [[nodiscard]] std::vector<Row> verificationIntroduction();
    [[nodiscard]] std::vector<Row> softwareAndExportRows();
    [[nodiscard]] std::vector<Row> sourceRows();
    [[nodiscard]] std::vector<Row> fingerprintRows();
    [[nodiscard]] std::vector<Row> selectionRows();
    [[nodiscard]] std::vector<Row> exportSettingsRows(std::int64_t totalPages);
    [[nodiscard]] std::vector<Row> totalsRows();
    [[nodiscard]] std::vector<Row> attachmentHashRows();
    [[nodiscard]] Cell attachmentNameCell(const Attachment& attachment, bool withheld,
                                          const std::pair<double, double>& column) const;
    [[nodiscard]] Cell attachmentHashCell(const Attachment& attachment, bool withheld,
                                          const std::pair<double, double>& column) const;

    Fonts m_fonts;
    RenderInput m_input;
    std::map<std::string, Redaction> m_redactions;
    PageGeometry m_geometry;
    RenderFormatters m_fmt;
    std::map<std::string, std::size_t> m_guidIndex;
    ExportScrubber m_scrubber;
    std::map<std::string, std::string> m_displayNames;
    std::optional<std::string> m_ownHandle;
    std::vector<std::string> m_ownHandles;
    std::string m_zoneText;
    mutable std::mutex m_missingLock;
    std::set<std::string> m_missingAttachmentIDs;
    std::mutex m_pictureLock;
    std::map<std::string, PictureSize> m_pictureSizes;
    std::map<platform::FileIdentity, PictureSize> m_pictureFiles;
    std::map<std::string, std::optional<PageImages::ImageRefusal>> m_pictureRefusals;
    std::optional<std::set<std::string>> m_encryptedPaths;
    std::optional<std::vector<std::string>> m_participantLines;
};

/// Messages being measured on the render pool while the caller goes on.
class MeasuringMessages {
public:
    using Results = std::vector<std::pair<std::vector<Row>, LayoutTape>>;
    MeasuringMessages() = default;
    /// Starts measuring the messages at `indices`, each with a recording tape of its own; the
    /// builder and the messages must outlive the jobs.
    MeasuringMessages(const std::vector<std::size_t>& indices, DocumentBuilder& builder,
                      const std::vector<Message>& messages);
    MeasuringMessages(MeasuringMessages&&) noexcept = default;
    MeasuringMessages& operator=(MeasuringMessages&& other) noexcept;
    /// Waits for jobs still running: they use the builder.
    ~MeasuringMessages();

    [[nodiscard]] bool started() const { return m_results != nullptr; }
    /// Waits for the jobs and passes on the first failure; results in index order.
    [[nodiscard]] Results finish();

private:
    void wait();
    std::shared_ptr<Results> m_results{};
    std::vector<std::future<void>> m_done{};
};

/// Measures the messages at `indices` at once, each with a recording tape of its own; results
/// in index order.
[[nodiscard]] std::vector<std::pair<std::vector<Row>, LayoutTape>> buildMessageItemsInParallel(
    const std::vector<std::size_t>& indices, DocumentBuilder& builder, const std::vector<Message>& messages);
}  // namespace pelliton
