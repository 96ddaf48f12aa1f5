#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/bundle/ExportDocumentInfo.h"
#include "messages/bundle/ExportedAttachment.h"
#include "messages/bundle/PDFRenderOutput.h"
#include "messages/bundle/RedactionTerms.h"
#include "messages/database/DateRanges.h"
#include "messages/records/Call.h"
#include "messages/records/ExhibitOptions.h"
#include "messages/records/ExportSelection.h"
#include "messages/records/Redaction.h"
#include "messages/records/Service.h"
#include "messages/records/SourceKind.h"
#include "messages/render/WholeSecondDateFormatter.h"
#include "workbook/XLSXSheet.h"
#include "workbook/XLSXWriter.h"

/// The spreadsheet companion of the exhibit PDF: Summary, Messages, Calls and Attachments.
namespace pelliton::ExhibitWorkbook {
/// One row of the Messages sheet: a message or a group event, by its position.
struct MessageSheetEntry {
    bool isEvent = false;
    std::int64_t index = 0;
    friend bool operator==(const MessageSheetEntry&, const MessageSheetEntry&) = default;
};

/// What every Messages row reads, captured once by the sheet's provider.
struct MessageRowContext {
    std::vector<MessageSheetEntry> entries{};
    std::vector<Message> messages{};
    std::vector<ConversationEvent> events{};
    workbook::TimeZone zone{};
    RedactionTerms terms{};
    std::optional<std::string> ownerHandle{};
    std::map<std::string, std::int64_t> messagePages{};
    std::map<std::string, std::string> messageBates{};
    std::map<std::string, Redaction> redactions{};  // re-anchored, per message ID
    std::map<std::string, std::string> attachmentNames{};
    std::map<std::string, std::int64_t> guidIndex{};
    WholeSecondDateFormatter formatter;
    std::map<std::string, std::vector<SourceKind>> sources{};
    std::optional<std::set<std::string>> pickedIDs{};
    std::set<std::string> damagedIDs{};  // messages read from a row that looks damaged
};

[[nodiscard]] const std::vector<workbook::XLSXColumn>& summaryColumns();
[[nodiscard]] const std::vector<workbook::XLSXColumn>& messageColumns();
[[nodiscard]] const std::vector<workbook::XLSXColumn>& callColumns();
[[nodiscard]] const std::vector<workbook::XLSXColumn>& attachmentColumns();

/// The four sheets, in the order Summary, Messages (streamed), Calls, Attachments. A list longer
/// than `rowsPerSheet` continues on "Messages (2)" (and so on) right after its first sheet.
[[nodiscard]] std::vector<workbook::XLSXSheet> sheets(
    const ExportSelection& selection, const ExhibitOptions& options, const std::vector<Redaction>& redactions,
    const std::map<std::string, std::vector<SourceKind>>& sources,
    const std::vector<ExportedAttachment>& attachments, const PDFRenderOutput& pdfOutput,
    const std::optional<std::string>& pdfFileName, Date exportDate, const ExportDocumentInfo& info,
    std::int64_t rowsPerSheet = workbook::XLSXWriter::maxRowsPerSheet);

/// (item, value) pairs of the Summary sheet.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> summaryRows(
    const ExportSelection& selection, const ExhibitOptions& options,
    const std::map<std::string, Redaction>& redactions, const std::vector<ExportedAttachment>& attachments,
    std::int64_t pageCount, const ExportDocumentInfo& info, Date exportDate,
    const std::optional<std::string>& pdfFileName, const RedactionTerms& terms);
[[nodiscard]] workbook::XLSXSheet::Row callRow(const Call& call, const workbook::TimeZone& zone,
                                               const RedactionTerms& terms);
[[nodiscard]] workbook::XLSXSheet::Row attachmentRow(const ExportedAttachment& record,
                                                     const workbook::TimeZone& zone,
                                                     const RedactionTerms& terms);

/// Messages and events in reading order; an event at a message's instant comes after it.
[[nodiscard]] std::vector<MessageSheetEntry> messageSheetEntries(
    const std::vector<Message>& messages, const std::vector<ConversationEvent>& events);
/// Message GUID to the position of the first message carrying it.
[[nodiscard]] std::map<std::string, std::int64_t> guidIndex(const std::vector<Message>& messages);
/// The 19 cells of the entry at `position`.
[[nodiscard]] workbook::XLSXSheet::Row messageRow(std::int64_t position, const MessageRowContext& context);

/// "yyyy-MM-dd HH:mm:ss zzz" in the zone, whole seconds.
[[nodiscard]] WholeSecondDateFormatter dateTimeFormatter(const workbook::TimeZone& zone);
/// "Europe/Berlin (UTC+01:00)": the offset at `date`, seconds dropped.
[[nodiscard]] std::string utcOffsetLabel(const workbook::TimeZone& zone, Date date);
/// "iMessage", "SMS", "RCS" or "Unknown".
[[nodiscard]] std::string serviceName(Service service);
/// The text with the redaction applied: its spans, or the whole text without stored ranges.
[[nodiscard]] std::string redactedText(std::string_view text, const Redaction* redaction);
/// "Me" for the owner, else the display name (even empty) or the handle; names and handles scrubbed.
[[nodiscard]] std::string senderLabel(const Participant& participant, bool isFromMe,
                                      const RedactionTerms& terms);
/// A "Handle" cell: the handle scrubbed; empty for one that shows nothing (spaces, zero-width
/// characters).
[[nodiscard]] std::string handleText(std::string_view handle, const RedactionTerms& terms);
/// "<lower bound> to <upper bound>".
[[nodiscard]] std::string rangeText(const DateRange& range, const WholeSecondDateFormatter& formatter);
}  // namespace pelliton::ExhibitWorkbook
