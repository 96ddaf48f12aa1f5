/*
 * Builds a fixed exhibit for the render tests: messages, group events and calls, together with the
 * options, redactions, sources and renderer that go with them. The small helpers make dates,
 * people and messages, and basic() combines them and then alters single messages by index to give
 * each one its special case. Two pictures are written into the caller's folder along the way, so
 * that folder must exist before basic() runs and must last as long as the attachments are read.
 * Dates are built in UTC, while the options ask for New York time.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

#include "messages/records/ExportSelection.h"
#include "messages/render/ExhibitPDFRenderer.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/messages/support/OutsidePrograms.h"
#include "workbook/TimeZone.h"

namespace pelliton::exhibit_fixtures {
namespace fs = std::filesystem;

/// Seconds since 2001 of a UTC day and time.
inline Date at(int year, int month, int day, int hour, int minute = 0) {
    // The day count gives Unix seconds at midnight, and subtracting the 2001 offset moves the
    // epoch. For example, at(2001, 1, 2, 1, 30) is 86400 + 3600 + 1800 = 91800. Hours and minutes
    // are added without a range check, so hour 24 lands on the next day.
    return static_cast<Date>(
        (workbook::daysFromCivil(year, month, day) * 86400 - workbook::unixSecondsAt2001) + hour * 3600 +
        minute * 60);
}

inline Participant alice() { return {.handle = "+15550100", .displayName = "Alice Example"}; }
inline Participant owner() { return {.handle = "me@example.org", .isMe = true}; }

// The sender and isFromMe both come from the one flag, so they cannot disagree. The guid follows
// from the id ("m2" gives "guid-m2"), and replies refer to a message by that guid.
inline Message message(std::string id, Date date, bool fromMe, std::string text) {
    Message::Fields fields;
    fields.id = std::move(id);
    // Reads fields.id because the parameter was moved from on the line above.
    fields.guid = "guid-" + fields.id;
    fields.date = date;
    fields.sender = fromMe ? owner() : alice();
    fields.isFromMe = fromMe;
    fields.service = Service::iMessage;
    fields.text = std::move(text);
    return Message(std::move(fields));
}

using pelliton::testing::run;

// Owns a folder for the length of a scope and deletes it with its contents at the end. The process
// id in the name keeps test processes that run at the same time apart; within one process, two
// objects of the same name would share a folder, and the first to go would delete it for both.
struct TemporaryFolder {
    fs::path path;
    explicit TemporaryFolder(const std::string& name)
        : path(fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()))) {
        fs::create_directories(path);
    }
    ~TemporaryFolder() { fs::remove_all(path); }
};

/// A 40 x 20 PNG whose left half is transparent.
inline fs::path writePNG(const fs::path& path) {
    // A new ARGB32 surface starts fully transparent, so filling just x 20 to 40 leaves the left
    // half clear.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgba(context, 0.1, 0.5, 0.2, 1);
    cairo_rectangle(context, 20, 0, 20, 20);
    cairo_fill(context);
    cairo_destroy(context);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

/// A 400 x 300 JPEG written by Leptonica with an Exif orientation-6 segment spliced in.
inline fs::path writeRotatedJPEG(const fs::path& path) {
    Pix* pix = pixCreate(400, 300, 32);
    pixSetAllArbitrary(pix, 0x20406000);
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMemJpeg(&data, &size, pix, 90, 0);
    pixDestroy(&pix);
    // Leptonica allocated the buffer, so it is copied into the string first and then released with
    // lept_free.
    std::string jpeg(reinterpret_cast<char*>(data), size);
    lept_free(data);
    // A JPEG opens with a two-byte start marker, and the Exif segment has to come right after it,
    // ahead of the remaining segments. Orientation 6 asks for a quarter turn, so the 400 x 300
    // pixels are meant to be shown as 300 x 400. The stream is a temporary, so the file is closed
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        << jpeg.substr(0, 2) + mirovan::fixtures::exifOrientationSegment(6) + jpeg.substr(2);
    return path;
}

// Holds what one export needs, so that a test can change any part before rendering.
struct Fixture {
    ExportSelection selection;
    ExhibitOptions options;
    std::vector<Redaction> redactions;
    std::vector<SourceInfo> sources;
    ExhibitPDFRenderer renderer;
};

/// Twelve messages over two days in New York: a reply, an edit, an unsent message, two
/// pictures, a missing attachment, two group events (one at a message's instant), three calls.
inline Fixture basic(const fs::path& folder) {
    Fixture fixture;
    auto& messages = fixture.selection.messages;
    for (int i = 0; i < 12; ++i) {
        // The owner sends m1, m4, m7 and m10; the other eight come from Alice.
        const bool mine = i % 3 == 1;
        // i / 6 picks the day and i % 6 the hour: m0 to m5 run from 15:07 to 20:07 UTC on 4 March,
        // m6 to m11 at the same hours on 5 March. New York is five hours behind on those days, so
        // both groups keep their date there.
        messages.push_back(message("m" + std::to_string(i),
                                   at(2024, 3, 4 + i / 6, 15 + i % 6, 7),
                                   mine,
                                   "Message number " + std::to_string(i) + " about the garden"));
    }
    // "secret" takes up units 4 to 9 of this text, which is the {4, 10} of the redaction below
    // with its end exclusive. A new wording needs a new range.
    messages[2].text = "The secret code is in the shed";
    // The reply quotes the message that holds the redacted term.
    messages[3].replyToGUID = "guid-m2";
    messages[4].isEdited = true;
    messages[4].dateEdited = messages[4].date + 60;
    messages[4].previousVersions = {{.date = messages[4].date, .text = "First draft"}};
    messages[5].isUnsent = true;
    messages[5].dateUnsent = messages[5].date + 30;
    // Clears the text that the loop gave this message, so an unsent message has no words left to
    // show.
    messages[5].text.clear();
    // "zebra" starts at unit 12 and ends before 17, matching the hand-made range {12, 17} below.
    messages[6].text = "Please hide zebra now";
    // The picture is written while its attachment is being built. The byteCount is a fixed figure,
    // not measured from the file.
    messages[7].attachments = {
        Attachment({.id = "a-png",
                    .filename = "leaf.png",
                    .mimeType = "image/png",
                    .byteCount = 900,
                    .localURL = FileURL::fromPath((writePNG(folder / "leaf.png")).string())})};
    messages[8].attachments = {
        Attachment({.id = "a-jpg",
                    .filename = "tree.jpg",
                    .mimeType = "image/jpeg",
                    .byteCount = 4000,
                    .localURL = FileURL::fromPath((writeRotatedJPEG(folder / "tree.jpg")).string())})};
    // Having no localURL is what makes this attachment the missing one.
    messages[9].attachments = {Attachment(
        {.id = "a-gone", .filename = "notes.pdf", .mimeType = "application/pdf", .byteCount = 1200})};
    fixture.selection.conversation.title = "Family";
    fixture.selection.conversation.participants = {alice(), owner()};
    // Falls between m0 at 15:07 and m1 at 16:07.
    ConversationEvent renamed{.id = "e1",
                              .date = at(2024, 3, 4, 15, 30),
                              .kind = ConversationEvent::Kind::renamed,
                              .actor = alice(),
                              .newTitle = "Family"};
    // The date is copied from m7, so the tie between event and message holds even if the message
    // times change.
    ConversationEvent added{.id = "e2",
                            .date = messages[7].date,
                            .kind = ConversationEvent::Kind::memberAdded,
                            .actor = alice(),
                            .target = Participant{.handle = "+15550199", .displayName = "Bob Example"}};
    fixture.selection.conversation.events = {renamed, added};
    // The calls fall between messages: c1 between m2 and m3, c2 between m8 and m9, c3 between m9
    // and m10. Their durations cover nothing at all, 2 minutes 5 seconds, and a full hour.
    fixture.selection.calls = {Call{.id = "c1",
                                    .date = at(2024, 3, 4, 18),
                                    .duration = 0,
                                    .direction = CallDirection::missed,
                                    .participant = alice(),
                                    .service = "FaceTime Audio"},
                               Call{.id = "c2",
                                    .date = at(2024, 3, 5, 18),
                                    .duration = 125,
                                    .direction = CallDirection::incoming,
                                    .participant = alice(),
                                    .service = "Phone"},
                               Call{.id = "c3",
                                    .date = at(2024, 3, 5, 19),
                                    .duration = 3600,
                                    .direction = CallDirection::outgoing,
                                    .participant = alice(),
                                    .service = "Phone"}};
    fixture.options.exhibitLabel = "EX-1";
    fixture.options.caseName = "Example v. Example";
    fixture.options.batesPrefix = "ABC";
    fixture.options.batesStart = 1;
    fixture.options.includeCoverPage = true;
    fixture.options.timeZone = workbook::TimeZone("America/New_York");
    // The facade turns the term's matches into per-message redactions; the range redaction is
    // made by hand.
    Redaction term("m2", {{4, 10}}, true, false);
    term.terms = {"secret"};
    // Listed with m6 ahead of m2, so the redactions are not in message order.
    fixture.redactions = {Redaction("m6", {{12, 17}}, true, false), term};
    fixture.sources = {SourceInfo{.kind = SourceKind::macMessages,
                                  .label = "This Mac",
                                  .path = "/Users/example/Library/Messages/chat.db"}};
    // A fixed export date and version keep the clock and the build out of the rendered result.
    fixture.renderer.exportDate = at(2024, 6, 1, 12);
    fixture.renderer.redactionTerms = RedactionTerms({"secret"});
    fixture.renderer.version = {.version = "development", .build = "0"};
    return fixture;
}
}  // namespace pelliton::exhibit_fixtures
