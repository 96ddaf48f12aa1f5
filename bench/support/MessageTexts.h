/*
 * Builds repeatable texts from a fixed word list with a linear congruential generator that
 * restarts from the same seed on each call. One draw sets a text's length and one more picks each
 * word, so a larger count begins with the same texts as a smaller one.
 */
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace bench {
/// `count` message texts of 3 to 42 words in several scripts, the same on every run.
inline std::vector<std::string> generatedMessageTexts(int count) {
    static const char* const words[] = {"meeting",
                                        "tomorrow",
                                        "שלום",
                                        "invoice",
                                        "okay",
                                        "the",
                                        "contract",
                                        "😀",
                                        "please",
                                        "call",
                                        "me",
                                        "back",
                                        "مرحبا",
                                        "tonight",
                                        "signed"};
    std::vector<std::string> texts;
    std::uint32_t seed = 12345;
    for (int index = 0; index < count; ++index) {
        std::string text;
        seed = seed * 1103515245 + 12345;
        // The high 16 bits are taken because the low ones repeat in short cycles. They are at most
        // 65535, so the cast stays non-negative: remainder 0 gives 3 words, 39 gives 42.
        const int wordCount = 3 + static_cast<int>(seed >> 16) % 40;
        for (int word = 0; word < wordCount; ++word) {
            seed = seed * 1103515245 + 12345;
            if (word) text += ' ';
            text += words[(seed >> 16) % std::size(words)];
        }
        texts.push_back(std::move(text));
    }
    return texts;
}
}  // namespace bench
