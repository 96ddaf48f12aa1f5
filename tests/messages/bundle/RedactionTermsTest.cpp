/*
 * Checks that redaction terms are replaced by a marker in plain strings and in participants, and
 * that the helpers for unique strings keep the first of equal entries. Terms match inside words,
 * so "ann" also hits "Joanna".
 */
#include "messages/bundle/RedactionTerms.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelliton {
namespace {
TEST(ExportScrubberTest, ReplacesEachMatchAndMergesTouchingOnes) {
    const ExportScrubber scrubber{RedactionTerms(std::vector<std::string>{"red", "blue"})};
    // The two matches in "RedBlue" touch, so they share one marker; the text between them here
    // keeps them apart.
    EXPECT_EQ(scrubber.scrub("Red and Blue"), "[Redacted] and [Redacted]");
    EXPECT_EQ(scrubber.scrub("RedBlue"), "[Redacted]");
    EXPECT_EQ(scrubber.scrub("green"), "green");
    EXPECT_EQ(ExportScrubber{RedactionTerms(std::vector<std::string>{})}.scrub("Red"), "Red");
    EXPECT_EQ(RedactionTerms(std::vector<std::string>{"é"}).scrub(std::string_view("café😀 e\u0301")),
              "caf[Redacted]😀 [Redacted]");
}

TEST(RedactionTermsTest, AnswersNothingWithoutTerms) {
    // Neither entry is usable as a term, so the set counts as empty and matches nothing.
    const RedactionTerms none(std::vector<std::string>{"", "\u200B"});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.matches("anything"));
    EXPECT_EQ(none.scrubOptional(std::optional<std::string>()), std::nullopt);
    const RedactionTerms terms(std::vector<std::string>{"ann"});
    EXPECT_TRUE(terms.matches("Joanna"));
    const Participant participant{.handle = "ann@example.com", .displayName = "Ann Lee", .isMe = true};
    const Participant scrubbed = terms.scrubParticipant(participant);
    EXPECT_EQ(scrubbed.handle, "[Redacted]@example.com");
    EXPECT_EQ(scrubbed.displayName, "[Redacted] Lee");
    EXPECT_TRUE(scrubbed.isMe);
}

TEST(RedactionTermsTest, KeepsFirstOccurrences) {
    // Strings are compared untrimmed, so "b" and "b " both stay.
    EXPECT_EQ(uniqueNonBlankStrings({"a", " ", "b", "a", "", "\n", "b "}),
              (std::vector<std::string>{"a", "b", "b "}));
    // The composed and the decomposed é count as equal. Unlike the function above, this one keeps
    // one empty string.
    EXPECT_EQ(uniqueStrings({"é", "e\u0301", "", "x", ""}), (std::vector<std::string>{"é", "", "x"}));
}
}  // namespace
}  // namespace pelliton
