/*
 * Checks the two steps that let redaction terms be searched for inside attachments. One decides
 * from the type or the file name whether an attachment holds text, and the other turns its raw
 * bytes into the words a reader would see. The second test passes that readable text to
 * RedactionTerms, so it proves the two fit together.
 */
#include "messages/bundle/AttachmentTextRedaction.h"

#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "messages/bundle/RedactionTerms.h"

namespace pelliton {
namespace {
TEST(AttachmentTextRedactionTest, TellsTextFilesByTheirTypeOrExtension) {
    const std::tuple<std::optional<std::string>, std::string, bool> cases[] = {
        {"text/vcard", "Dana Whitfield.vcf", true},
        {"text/x-vcard", "card", true},
        {"text/plain", "notes", true},
        {std::nullopt, "card.VCF", true},  // no type: the extension, in any case
        {"application/json", "data", true},
        {std::nullopt, "invite.ics", true},
        {"image/jpeg", "Whitfield.jpeg", false},
        {"application/pdf", "letter.pdf", false},
        {std::nullopt, "vcf", false},  // a name without an extension
    };
    for (const auto& [type, name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AttachmentTextRedaction::holdsText(
                      Attachment(Attachment::Fields{.filename = name, .mimeType = type})),
                  text);
    }
}

// A contact card's words are found as a reader sees them; its encoded picture is not words.
TEST(AttachmentTextRedactionTest, FindsACardsWordsAsAReaderSeesThem) {
    const RedactionTerms terms(std::vector<std::string>{"Whitfield"});
    // In the folded card the line break and the one space after it vanish, so "Whit" and "field"
    // join. In the quoted-printable one, "=69" decodes to "i" and the "=" at the line's end joins
    // the next line, which again gives "Whitfield". Outside a card no unfolding takes place, so
    // the last case finds nothing.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"plain text", "lunch with dana whitfield", true},
        {"a card's name", "BEGIN:VCARD\r\nN:Whitfield;Dana;;;\r\nFN:Dana Whitfield\r\nEND:VCARD\r\n", true},
        {"a folded line", "BEGIN:VCARD\r\nNOTE:ask Whit\r\n field\r\nEND:VCARD\r\n", true},
        {"quoted-printable",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:Wh=69tfi=\r\neld;Dana\r\nEND:VCARD\r\n",
         true},
        {"a picture's data",
         "BEGIN:VCARD\r\nFN:Bo Tran\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQWhitfield\r\n "
         "AAQ==\r\nEND:VCARD\r\n",
         false},
        {"a picture as a data address",
         "BEGIN:VCARD\r\nFN:Bo Tran\r\nPHOTO:data:image/jpeg;base64,WhitfieldAA==\r\nEND:VCARD\r\n",
         false},
        {"a folded line outside a card", "ask Whit\r\n field", false},
    };
    for (const auto& [name, text, found] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(terms.matches(AttachmentTextRedaction::readableText(text)), found);
    }
}
}  // namespace
}  // namespace pelliton
