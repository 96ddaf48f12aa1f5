// Writes an exhibit bundle that check_bundle.py hands to outside readers. The PDF step draws
// each message's time on a page of its own, so the readers can match the workbook's pages.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <cairo-pdf.h>
#include <cairo.h>

#include "messages/bundle/BundleExporter.h"
#include "messages/bundle/ExhibitWorkbook.h"
#include "messages/render/BatesLabels.h"
#include "platform/Files.h"
#include "tests/messages/support/ExportTesting.h"

namespace {
namespace fs = std::filesystem;
using namespace pelliton;

using pelliton::testing::noon;

// The guid is derived from the id, so m1 becomes guid-m1, and that is the value a reply has to
// carry to point at the message.
Message message(std::string id, Date date, std::string text, Participant sender) {
    Message result;
    result.id = std::move(id);
    // Reads result.id because the parameter has already been moved from.
    result.guid = "guid-" + result.id;
    result.date = date;
    result.text = std::move(text);
    result.service = Service::iMessage;
    result.sender = std::move(sender);
    return result;
}

Attachment attachment(std::string id, std::string name, const fs::path& file) {
    Attachment result;
    result.id = std::move(id);
    result.filename = std::move(name);
    result.mimeType = "image/jpeg";
    // Matches the four bytes "JPEG" that main writes to photo.jpg, so the two must change
    // together.
    result.byteCount = 4;
    result.localURL = FileURL::fromPath(file.string());
    return result;
}

/// One page per message and event, each showing the item's time as the workbook prints it.
PDFRenderOutput render(const PDFRenderContext& context, const BundleRequest& request) {
    // Takes the workbook's own formatter and the request's time zone, so a time drawn on a page
    // and the same time in a cell are the same text.
    const WholeSecondDateFormatter formatter = ExhibitWorkbook::dateTimeFormatter(request.options.timeZone);
    // The size is in points at 72 to the inch, so this is a US Letter page of 8.5 by 11 inches.
    cairo_surface_t* surface = cairo_pdf_surface_create(context.pdfURL.c_str(), 612, 792);
    cairo_t* cairo = cairo_create(surface);
    cairo_select_font_face(cairo, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, 12);
    PDFRenderOutput output;
    // Counts the page before using the number, so pages start at 1 and the stamp, messagePages and
    // messageBates agree on it. The prefix and the start are fixed here and have to match
    // batesPrefix "ABC" and batesStart 1 in main.
    const auto page = [&](const std::string& id, Date date) {
        ++output.pageCount;
        const std::string stamp = formatBatesNumber("ABC", output.pageCount);
        // Cairo's y axis runs downwards, so the time stands one inch below the top edge and the
        // stamp near the bottom.
        cairo_move_to(cairo, 72, 72);
        cairo_show_text(cairo, formatter.string(date).c_str());
        cairo_move_to(cairo, 72, 740);
        cairo_show_text(cairo, stamp.c_str());
        cairo_show_page(cairo);
        output.messagePages[id] = output.pageCount;
        output.messageBates[id] = stamp;
    };
    // Messages come before events whatever their dates: m1, m2 and m3 take pages 1 to 3 and e1
    // takes page 4, although e1 is dated before m3. Calls get no page.
    for (const Message& item : request.selection.messages) page(item.id, item.date);
    for (const ConversationEvent& event : request.selection.conversation.events) page(event.id, event.date);
    cairo_destroy(cairo);
    // Finishing the surface writes out the rest of the PDF, so the file is complete before the
    // exporter gets the output back.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return output;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bundle_interop_fixture FOLDER\n";
        return 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root / "sources");
    platform::writeFileAtomically(root / "sources" / "photo.jpg", std::string_view("JPEG"));
    // Throws when link.jpg already exists, so each run needs a fresh folder.
    fs::create_symlink(root / "sources" / "photo.jpg", root / "sources" / "link.jpg");

    const Participant santa{.handle = "+15550001", .displayName = "Secret Santa"};
    const Participant ben{.handle = "ben@example.org", .displayName = "Ben"};
    const Participant me{.handle = "me", .isMe = true};

    BundleRequest request;
    request.selection.conversation.title = "Family";
    request.selection.conversation.participants = {santa, ben};
    Message first = message("m1", noon, "Hello\r\nthere\u2028friend", santa);
    // Two attachments share one file name, one name spells its é as e plus a combining accent, and
    // one path is a symbolic link.
    first.attachments = {attachment("a1", "photo.jpg", root / "sources" / "photo.jpg"),
                         attachment("a2", "photo.jpg", root / "sources" / "photo.jpg"),
                         attachment("a3", "Cafe\u0301 menu.jpg", root / "sources" / "photo.jpg"),
                         attachment("a4", "link.jpg", root / "sources" / "link.jpg")};
    Message second = message("m2", noon + 60, "", ben);
    second.bodyUndecodable = true;
    Message third = message("m3", noon + 86'400, "Reply from me", me);
    third.isFromMe = true;
    third.replyToGUID = "guid-m1";
    request.selection.messages = {first, second, third};
    request.selection.conversation.events = {
        ConversationEvent{.id = "e1", .date = noon + 120, .kind = ConversationEvent::Kind::photoChanged}};
    request.selection.calls = {Call{.id = "c1", .date = noon + 30, .duration = 75, .participant = ben}};
    request.options.exhibitLabel = "EX-1";
    request.options.batesPrefix = "ABC";
    request.options.batesStart = 1;
    request.options.timeZone = workbook::TimeZone("Europe/Berlin");
    request.destination = root / "out";
    // Set relative to noon rather than read from the clock, so the request's dates stay the same
    // from run to run.
    request.exportDate = noon + 2 * 86'400;
    // The term differs in case from the "Secret" in the first sender's display name;
    // redactionTermCount below has to equal the number of terms.
    request.info.terms = RedactionTerms({"secret"});
    request.info.scope.textAppendix = true;
    request.info.scope.redactionTermCount = 1;
    request.info.version = PellitonVersion::current();

    // Captures the request by reference, so the request must stay alive and in place until the
    // export returns.
    const BundleExporter::Render step = [&](const PDFRenderContext& context) {
        return render(context, request);
    };
    const BundleResult result = BundleExporter::export_(request, step);
    std::cout << result.folderURL.string() << "\n";
    return 0;
}
