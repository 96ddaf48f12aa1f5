// Matches 20 redaction terms over generated message texts (mean 200 characters, some accented
// letters and emoji), against a plain byte search of the same lower-cased terms in lower-cased
// ASCII texts: the raw work without folding, grapheme widening or UTF-16 offsets.
#include "messages/bundle/RedactionMatcher.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {
using namespace pelliton;

// Mixes plain words with terms that exercise folding: accents (Zoë, Müller), full-width letters
// (ＡＢＣ), an emoji and a space inside a term. plainFind holds a folded copy in the same order, so a
// change here belongs there too.
const std::vector<std::string>& terms() {
    static const std::vector<std::string> list{"invoice",     "Zoë",    "account", "password", "Müller",
                                               "secret plan", "pin",    "street",  "ＡＢＣ",   "passport",
                                               "london",      "salary", "Café",    "medical",  "address",
                                               "bank",        "Naïve",  "lawyer",  "😀 ok",     "transfer"};
    return list;
}

// Draws words at random until each text reaches its wanted length. The seed is fixed, so calls
// with the same arguments give the same texts, and a larger count begins with the texts of a
// smaller one.
std::vector<std::string> texts(std::int64_t count, bool asciiOnly) {
    static const std::vector<std::string> words{
        "the",    "meeting", "is",    "on",      "Tuesday", "at",
        "noon",   "please",  "bring", "the",     "file",    "and",
        "call",   "me",      "later", "thanks",  "ok",      "see",
        "you",    "soon",    "café",  "Zoë",     "😀",       "naïve",
        "Straße", "bank",    "pin",   "invoice", "über",    "👨‍👩‍👧"};
    std::mt19937_64 random(42);
    // The words up to "soon" at index 19 are pure ASCII and "café" at 20 is the first that is not,
    // so the first twenty places must stay ASCII or this bound must move.
    std::uniform_int_distribution<std::size_t> pick(0, asciiOnly ? 19 : words.size() - 1);
    std::uniform_int_distribution<int> length(100, 300);
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index) {
        std::string text;
        // Counted in UTF-8 bytes, and a lower bound: a text of 99 bytes that wants 100 can still
        // take "meeting " and end at 107.
        const int wanted = length(random);
        while (static_cast<int>(text.size()) < wanted) text += words[pick(random)] + " ";
        result.push_back(std::move(text));
    }
    return result;
}

void redactionRanges(benchmark::State& state) {
    const std::vector<std::string> corpus = texts(state.range(0), false);
    // Built before the loop, so the time covers matching alone and not the preparation of the
    // terms.
    const RedactionMatcher matcher(terms());
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& text : corpus) found += matcher.ranges(text).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(redactionRanges)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void plainFind(benchmark::State& state) {
    const std::vector<std::string> corpus = texts(state.range(0), true);
    const std::vector<std::string> keys{"invoice",     "zoe",    "account", "password", "muller",
                                        "secret plan", "pin",    "street",  "abc",      "passport",
                                        "london",      "salary", "cafe",    "medical",  "address",
                                        "bank",        "naive",  "lawyer",  "ok",       "transfer"};
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& text : corpus) {
            for (const std::string& key : keys) {
                // Resumes after the whole match, so matches of one key never overlap. Keys must
                // not be empty: an empty one would match at the same place forever.
                for (std::size_t at = text.find(key); at != std::string::npos;
                     at = text.find(key, at + key.size()))
                    ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(plainFind)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
}  // namespace
