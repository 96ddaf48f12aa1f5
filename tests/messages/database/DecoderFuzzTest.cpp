/*
 * Feeds damaged archives and property lists to the decoders' fuzz entry points. Each corpus
 * function builds valid inputs, and Mutator then changes a copy of one for every run. The loops
 * assert nothing about results: a failure shows as a crash, a sanitizer report or an escaped
 * exception. Seeds are fixed, so a failing input comes up again at the same index with the same
 * standard library.
 */
#include <algorithm>
#include <random>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "tests/fuzz/DecoderEntryPoints.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/support/PlistBytes.h"
#include "tests/support/TypedStreamArchive.h"

namespace pelliton {
namespace {
using Bytes = std::vector<std::uint8_t>;

/// Seeded mutations: byte flips, tag bytes dropped in, insertions, cuts and repeated slices.
class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : m_random(seed) {}

    // Takes the bytes by value, so the corpus entry stays intact for later runs. The one to four
    // rounds build on each other.
    Bytes mutate(Bytes bytes) {
        const int rounds = pick(1, 4);
        for (int round = 0; round < rounds; ++round) {
            // A cut may have emptied the bytes in an earlier round; without one byte the range for
            // `at` would be 0 to -1, which the distribution doesn't allow.
            if (bytes.empty()) bytes.push_back(0x84);
            const std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(bytes.size()) - 1));
            switch (pick(0, 5)) {
                case 0: bytes[at] ^= static_cast<std::uint8_t>(1 << pick(0, 7)); break;
                case 1: {
                    static constexpr std::uint8_t tags[] = {
                        0x00, 0x01, 0x2B, 0x7F, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x92, 0xA1, 0xD1, 0xFF};
                    bytes[at] = tags[pick(0, std::size(tags) - 1)];
                    break;
                }
                case 2:
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 static_cast<std::uint8_t>(pick(0, 255)));
                    break;
                case 3:
                    // The end is clamped to the size: with 12 bytes, a cut of 16 at offset 10
                    // removes two.
                    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + pick(1, 16))));
                    break;
                // Keeps the first `at` bytes, so 0 leaves nothing.
                case 4: bytes.resize(at); break;
                case 5: {
                    const std::size_t length = std::min<std::size_t>(bytes.size() - at, pick(1, 64));
                    // Copied out first, because a vector can't take a range of its own elements as
                    // the source of an insert.
                    const Bytes slice(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
                    // Unlike `at`, this may equal the size, which appends the slice.
                    const std::size_t to = static_cast<std::size_t>(pick(0, static_cast<int>(bytes.size())));
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(to), slice.begin(), slice.end());
                    break;
                }
            }
        }
        return bytes;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    int pick(int low, std::size_t high) { return pick(low, static_cast<int>(high)); }
    std::mt19937_64 m_random;
};

// Mixes the builder's archives with those of the separate generator, ten in all. They include a
// foreign class, attributes, a placeholder, and a text of 300 letters that doesn't fit a one-byte
// length.
std::vector<Bytes> archiveCorpus() {
    std::vector<Bytes> corpus = {
        tests::attributedStringArchive("hello"),
        tests::attributedStringArchive("runs \uFFFC", {.attributes = true}),
        tests::attributedStringArchive("font", {.extraClass = "NSFont"}),
        tests::attributedStringArchive(std::string(300, 'm'), {.rootClass = "NSMutableAttributedString"}),
    };
    const auto folder = fixtures::generatedFixtures("typedstream_fixtures.py");
    for (const auto& name : {"hello", "runs", "attachment", "emoji", "font", "medium"}) {
        corpus.push_back(fixtures::readBytes(folder / (std::string(name) + ".bin")));
    }
    return corpus;
}

// The first tree holds under "ec" and "2" an array of a dictionary with an archive and a number, a
// date and a UID, so a mutation can hit several value types. It is stored in both binary and XML
// form.
std::vector<Bytes> propertyListCorpus() {
    const Bytes archive = tests::attributedStringArchive("first");
    plist_t root = plist_new_dict();
    plist_t parts = plist_new_dict();
    plist_t versions = plist_new_array();
    plist_t version = plist_new_dict();
    plist_dict_set_item(
        version, "t", plist_new_data(reinterpret_cast<const char*>(archive.data()), archive.size()));
    plist_dict_set_item(version, "d", plist_new_real(700000000.0));
    plist_array_append_item(versions, version);
    // Five seconds before 2001 plus 250,000 microseconds, so -4.75: a negative date with a
    // fraction.
    plist_array_append_item(versions, plist_new_date(-5, 250000));
    plist_array_append_item(versions, plist_new_uid(3));
    plist_dict_set_item(parts, "2", versions);
    plist_dict_set_item(root, "ec", parts);
    std::vector<Bytes> corpus = {tests::plistBinary(root), tests::plistXML(root)};
    // The containers own what was put into them, so freeing the root frees the whole tree; the
    // corpus already holds its own bytes.
    plist_free(root);

    plist_t nested = plist_new_array();  // deep enough that mutations cross the nesting bound
    plist_t inner = nested;
    for (int level = 0; level < 300; ++level) {
        plist_t child = plist_new_array();
        plist_array_append_item(inner, child);
        // Steps into the new child, so each array holds the next one and the chain ends up 301
        // deep.
        inner = child;
    }
    corpus.push_back(tests::plistBinary(nested));
    plist_free(nested);
    return corpus;
}

// Under the sanitizers in CI: no crash, no report, no exception, whatever the bytes.
TEST(DecoderFuzzTest, SurvivesMutatedArchives) {
    const auto corpus = archiveCorpus();
    Mutator mutator(30);
    for (int input = 0; input < 100000; ++input) {
        // The index cycles through the corpus, so each of the ten archives is mutated 10,000
        // times.
        fuzz::attributedBody(mutator.mutate(corpus[static_cast<std::size_t>(input) % corpus.size()]));
    }
}

TEST(DecoderFuzzTest, SurvivesMutatedPropertyLists) {
    const auto corpus = propertyListCorpus();
    Mutator mutator(31);
    for (int input = 0; input < 100000; ++input) {
        // Three entries share the runs, about 33,333 each.
        fuzz::propertyList(mutator.mutate(corpus[static_cast<std::size_t>(input) % corpus.size()]));
    }
}
}  // namespace
}  // namespace pelliton
