#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/GreyImage.h"

namespace tesseract {
class TessBaseAPI;
}

namespace mirovan {
/// A word found by the text recogniser, in pixels of the recognised bitmap.
struct RecognisedWord {
    std::string text;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int lineTop = 0;  // the vertical extent of the word's text line
    int lineBottom = 0;
    std::optional<double> baseline{};  // where the line's baseline passes under the word's middle
    std::size_t line = 0;              // the word's text line, counted from 0 in reading order
    double lineConfidence = 0.0;       // 0 … 1, the same for every word of a line
    double confidence = 0.0;           // 0 … 1, its least sure letter's or digit's, else the word's
    std::string language{};            // the model that read it, "eng"
    bool fromDictionary = false;       // a word of that model's word list
};

/// A recognition that could not run; `what()` says why.
class RecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Tesseract (LSTM only), on the engines of `RecogniserPool::current()`. Tesseract's library is
/// loaded with the first engine, so a program that reads no scans never loads it.
namespace Recogniser {
/// One Tesseract engine with its models loaded. One made empty holds none and reads nothing;
/// the recogniser pool's bookkeeping is tried with such.
class Engine {
public:
    Engine() = default;
    explicit Engine(tesseract::TessBaseAPI* loaded) : m_handle(loaded) {}
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    [[nodiscard]] tesseract::TessBaseAPI* handle() const { return m_handle; }

private:
    tesseract::TessBaseAPI* m_handle = nullptr;
};

/// How far a recognition has got: the share of its words read, 0 … 1. Tesseract's own monitor
/// does not cover the layout analysis before the first word.
using Progress = std::function<void(double)>;

/// Tesseract model names for the preferred recognition languages, in their order,
/// without repeats; only models installed in `tessdataFolder()` are kept.
[[nodiscard]] std::vector<std::string> installedLanguageModels(
    std::span<const std::string_view> languageTags);
/// The Tesseract model for one language tag ("pt-BR" → "por"); empty when there is none.
[[nodiscard]] std::string_view modelForLanguage(std::string_view languageTag);
/// The folder Tesseract loads its models from.
[[nodiscard]] std::string tessdataFolder();
/// Every preferred language's model, joined with "+": what a page may be read in.
[[nodiscard]] const std::string& languages();
/// A new engine with `languages` loaded; throws `RecognitionError` when they or Tesseract's
/// library cannot be.
[[nodiscard]] std::unique_ptr<Engine> loadEngine(const std::string& languages);

/// What a picture shows: a whole page or frame, or a strip cut from a page whose words are read
/// already, its print at the cut edges cut too.
enum class Extent { whole, strip };

/// The lines of `image`, word by word in reading order, reporting to `progress` (if any) on
/// the calling thread as they are read. Read with the languages of the thread's
/// `DocumentLanguages` for the picture's turn, and again with every language when they read it
/// poorly; a word or figure they read unsurely is read again alone with every language, which
/// may read it otherwise; a figure gets the dash it shows before it (`withDashesBeforeFigures`); a
/// mark between words is read again in the languages of the picture's parts
/// (`readBarsBetweenWordsAgain`). On a whole picture, the print no word covers is read too
/// (`readUnreadInk`), and then the marks over letters (`readMarksOverLetters`). With every language
/// outside a document. `partLanguages`, when given, is set to
/// what parts of the same picture are to be read in: the document's languages, or every language when the
/// picture read poorly with them. Throws `RecognitionError`, or `platform::Cancelled` when the task is
/// cancelled while the recogniser works or waits for an engine.
[[nodiscard]] std::vector<RecognisedWord> recognise(const GreyImage& image, int dotsPerInch,
                                                    const Progress& progress = {},
                                                    std::string* partLanguages = nullptr,
                                                    Extent extent = Extent::whole);
/// `words` of `image`, read in fewer languages than `all`, with each word or figure that reads
/// unsurely (`DocumentLanguages::readsUnsurely`) read again alone in `all`: where that reading
/// is sure and says other letters or digits, it takes the word's place. Marks aside: a speck
/// beside a word reads as one in any language. One recognition at a time does so, on an engine
/// of the pool. Throws as `recognise`.
[[nodiscard]] std::vector<RecognisedWord> readUnsureWordsAgain(const std::string& all, const GreyImage& image,
                                                               int dotsPerInch,
                                                               std::vector<RecognisedWord> words);
/// `words` with the minus of each figure read without it where its dash stands before its digits
/// (`UnreadInk::dashesBeforeFigures`): the recogniser may leave a dash out, or box it with the
/// first digit and read the digit alone.
[[nodiscard]] std::vector<RecognisedWord> withDashesBeforeFigures(const GreyImage& image,
                                                                  std::vector<RecognisedWord> words);

/// `words` with each box widened over the ink of `image` its left or right edge cuts through, to
/// where that ink ends: the recogniser may box a character from part of it (the "7" of "- 7 558,96"
/// from its stem, two spaces from its sign). Ink that ends within an eighth of the word's height of
/// the edge is the print's soft edge and leaves it where it is, as does ink that runs on for more
/// than half the word's height (a rule under the words) and the box of a word beside it on its
/// line, the next or the one before in `words`.
[[nodiscard]] std::vector<RecognisedWord> withBoxesOverTheirInk(const GreyImage& image,
                                                                std::vector<RecognisedWord> words);

/// `words` of `image` with each mark read alone between two words of letters on its line ("|",
/// ")"), less than a phrase's gap from each, read again with those words as a line in `languages`,
/// and else alone in a box holding all of its ink: where a reading gives a sure letter that a bar
/// does not read as ("J", not "I" or "l"), with the two words as they were in a line, the letter
/// takes the mark's place. The reading of a whole page read the "J" of "TO J BLOGGS" as a bar or a
/// bracket. Throws as `recognise`.
[[nodiscard]] std::vector<RecognisedWord> readBarsBetweenWordsAgain(const std::string& languages,
                                                                    const GreyImage& image, int dotsPerInch,
                                                                    std::vector<RecognisedWord> words);
/// `words` of `image` with the runs of print that none of them covers (`UnreadInk`) read alone,
/// each as a line, in `languages`: each word such a reading is sure of joins the line of `words`
/// it lies level with, in its place from left to right, or else a line of its own after them.
/// Throws as `recognise`.
[[nodiscard]] std::vector<RecognisedWord> readUnreadInk(const std::string& languages, const GreyImage& image,
                                                        int dotsPerInch, std::vector<RecognisedWord> words);
/// The model that reads the marks over the letters of every Latin-script language ("ü", "ç", "è"),
/// loaded without its word list.
inline constexpr std::string_view marksModel = "Latin";
/// `words` of `image` with the words of two letters or more read again with `marksModel`, a run of
/// them on a line at a time: where that reading is sure and reads letters with marks for some of
/// a word's letters, and a model of a language writing those letters reads the word alone the
/// same, it takes the word's place ("Überweisung" for "Uberweisung", "Straße" for "StraBe"). A
/// language's model reads a word of another language sure of its letters and without their marks.
/// A word of the word list of the model that read it is read again only when another word of the
/// picture took marks. Words as they are when the model is not installed. Throws as `recognise`.
[[nodiscard]] std::vector<RecognisedWord> readMarksOverLetters(const GreyImage& image, int dotsPerInch,
                                                               std::vector<RecognisedWord> words);
/// The same with an engine of its own loaded with `languages`, for measuring.
[[nodiscard]] std::vector<RecognisedWord> recogniseWith(const std::string& languages, const GreyImage& image,
                                                        int dotsPerInch);
}  // namespace Recogniser
}  // namespace mirovan
