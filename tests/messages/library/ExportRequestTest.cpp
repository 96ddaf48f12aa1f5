#include "messages/library/ExportRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/records/Message.h"

using namespace pelliton;
using ::testing::ElementsAre;

namespace {
Message message(std::string id, std::string evidenceID, std::vector<std::string> mergedIDs) {
    Message result;
    result.id = std::move(id);
    result.evidenceID = std::move(evidenceID);
    result.mergedIDs = std::move(mergedIDs);
    return result;
}

/// "shared" is B's evidence ID and listed among A's merged IDs; "évA" (NFC) is A's evidence ID and
/// listed among C's merged IDs; C and D share the evidence ID "evC".
const std::vector<Message>& messages() {
    static const std::vector<Message> list{message("A", "\u00e9vA", {"A", "x1", "shared"}),
                                           message("B", "shared", {"B", "x1"}),
                                           message("C", "evC", {"C", "\u00e9vA", "x2"}),
                                           message("D", "evC", {"D"})};
    return list;
}
}  // namespace

TEST(ExportRequestTest, ResolvesEachKnownIDToItsMergedMessage) {
    const std::pair<std::string, std::string> cases[] = {
        {"A", "A"},
        {"shared", "B"},     // an evidence ID beats an earlier message's merged IDs
        {"\u00e9vA", "A"},   // and a later message's merged IDs
        {"e\u0301vA", "A"},  // canonically equivalent
        {"x1", "A"},         // among merged IDs the first lister wins
        {"x2", "C"},
        {"evC", "D"},  // of two equal evidence IDs the later message wins
        {"unknown", "unknown"},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        const ExportRequest request{.pickedMessageIDs = {given},
                                    .redactions = {Redaction(given, {}, true, false)}};
        const ExportRequest resolved = request.resolved(messages());
        EXPECT_THAT(resolved.pickedMessageIDs, ElementsAre(expected));
        ASSERT_EQ(resolved.redactions.size(), 1u);
        EXPECT_EQ(resolved.redactions.front().messageID, expected);
    }
}

TEST(ExportRequestTest, MergesRedactionsOfOneMessageAtItsFirstPosition) {
    const ExportRequest request{.conversationID = "with:x",
                                .pickedMessageIDs = {"x1", "A", "nobody"},
                                .context = 3,
                                .redactions = {Redaction("x1", {{0, 2}}, true, false),
                                               Redaction("nobody", {{1, 2}}, true, false),
                                               Redaction("\u00e9vA", {{5, 7}}, true, true),
                                               Redaction("shared", {}, true, false)}};
    const ExportRequest resolved = request.resolved(messages());

    ASSERT_EQ(resolved.redactions.size(), 3u);
    const Redaction& first = resolved.redactions[0];
    EXPECT_EQ(first.messageID, "A");
    EXPECT_THAT(first.ranges(), ElementsAre(HalfOpenRange{0, 2}, HalfOpenRange{5, 7}));
    EXPECT_TRUE(first.redactAttachments);
    EXPECT_EQ(resolved.redactions[1], request.redactions[1]);
    EXPECT_EQ(resolved.redactions[2].messageID, "B");
    EXPECT_THAT(resolved.pickedMessageIDs, ElementsAre("A", "nobody"));
    EXPECT_EQ(resolved.conversationID, "with:x");
    EXPECT_EQ(resolved.context, 3);
}
