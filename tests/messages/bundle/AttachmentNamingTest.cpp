/*
 * Checks which attachment names an export may show: a name that holds a redacted word or a listed
 * term gives way to a numbered one, and the rest pass unchanged.
 */
#include "messages/bundle/AttachmentNaming.h"

#include <gtest/gtest.h>

namespace pelliton {
namespace {
Message withAttachments(std::string id, std::string text, std::vector<std::string> names) {
    Message message;
    message.id = std::move(id);
    message.text = std::move(text);
    for (std::string& name : names) {
        message.attachments.push_back(
            Attachment(Attachment::Fields{.id = message.id + name, .filename = name}));
    }
    return message;
}

TEST(AttachmentNamingTest, ReplacesNamesThatShowRedactedContent) {
    const std::vector<Message> messages{
        withAttachments("m1", "Meet Zoë at noon", {"a.jpg", "zoe-photo.png"}),
        withAttachments("m2", "", {"Invoice-March.pdf", "report.march", "plain.txt"}),
    };
    // Offsets 5 to 8 cover "Zoë", and the name it hides is spelled "zoe": the match ignores case
    // and accents.
    Redaction zoe("m1", {{5, 8}}, true, false);
    const auto names = AttachmentNaming::exportName(
        messages, {{"m1", zoe}}, RedactionTerms(std::vector<std::string>{"march"}));
    EXPECT_EQ(names.at("m1a.jpg"), "a.jpg");
    EXPECT_EQ(names.at("m1zoe-photo.png"), "attachment-2.png");
    EXPECT_EQ(names.at("m2Invoice-March.pdf"), "attachment-3.pdf");
    // Numbers count attachments across both messages, so this is the fourth. Its extension is
    // itself the term, so none is kept.
    EXPECT_EQ(names.at("m2report.march"), "attachment-4");
    EXPECT_EQ(names.at("m2plain.txt"), "plain.txt");
}
}  // namespace
}  // namespace pelliton
