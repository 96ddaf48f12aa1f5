#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/Recogniser.h"

namespace mirovan {
/// The recognition languages of one document. The pictures of a document take turns in the
/// document's order, whatever thread reads them and whenever: the first is read with every
/// preferred language and teaches the document the languages its words were read in; when it
/// teaches none (too few words), the next one in turn does. The pictures after it are read in
/// the learnt languages, and again with every language when they read poorly; a line holding a
/// word or figure read unsurely is read again with every language, and the surer reading kept,
/// so the learnt languages save time without deciding what is read. Loading fewer models makes a recogniser
/// far smaller and quicker to load, so more of them fit the memory at once. A picture started while the one
/// that teaches is still being read tries the first preferred language, and is read again once the document
/// turns out to need others, or with every language when its turn to teach comes. Shared by the threads that
/// recognise the document's pages.
class DocumentLanguages {
public:
    /// What one recognition reads with.
    struct Plan {
        std::string languages;     // models joined with "+"
        bool learning = false;     // the whole list, and the words teach the document its languages
        bool provisional = false;  // the first preferred language, before the document's are known
    };

    /// A picture's place in its document's order, taken when the picture is queued, in the
    /// document's order; when it goes, read or not, the picture is finished, so one that was to
    /// teach and did not, or was never read, hands the turn to teach on.
    class Turn {
    public:
        explicit Turn(DocumentLanguages& document);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        [[nodiscard]] std::size_t number() const { return m_number; }
        [[nodiscard]] DocumentLanguages& document() const { return m_document; }

    private:
        DocumentLanguages& m_document;
        std::size_t m_number;
    };

    /// Installs `languages` as the calling thread's document for the scope's lifetime; null
    /// installs none, so a job carries its caller's document, or its lack, to another thread. A
    /// picture read under it takes the next turn when it is read.
    class Scope {
    public:
        explicit Scope(DocumentLanguages* languages);
        explicit Scope(DocumentLanguages& languages) : Scope(&languages) {}
        /// Installs the turn's document, and the turn for the picture read under it; null none.
        explicit Scope(const Turn* turn);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DocumentLanguages* m_previous;
        std::optional<std::size_t> m_previousTurn;
    };

    /// A page learns from at least this many words with letters.
    static constexpr std::size_t wordsToLearnFrom = 20;
    /// A language is kept when it read at least this share of those words.
    static constexpr double keptShare = 0.1;
    /// A page reads poorly when its words' mean confidence falls this far below the first page's.
    static constexpr double poorConfidenceMargin = 0.05;
    /// A word with letters or digits read in the learnt languages with less confidence than this
    /// may read otherwise in every language: its line is read again with all of them.
    static constexpr double sureWordConfidence = 0.6;

    /// `all`: every preferred language's model, joined with "+".
    explicit DocumentLanguages(std::string all);
    /// A document of `languages` alone, learnt already: every picture is read in them and never
    /// again, as for a picture's parts, read in the languages its whole was read in.
    [[nodiscard]] static std::shared_ptr<DocumentLanguages> fixed(std::string languages);

    /// The document of the calling thread; none outside a conversion, which then reads every
    /// picture with every language.
    [[nodiscard]] static DocumentLanguages* current();
    /// A turn of the calling thread's document for a picture queued now; null outside a document.
    [[nodiscard]] static std::shared_ptr<const Turn> takeTurn();
    /// The turn the calling thread's scope gave its picture, if any.
    [[nodiscard]] static std::optional<std::size_t> currentTurn();

    /// The languages to read the picture of `turn` with: the learnt ones once known; else the
    /// whole list when it is the picture's turn to teach (it then learns), the first preferred
    /// language while an earlier picture's is.
    [[nodiscard]] Plan plan(std::size_t turn);
    /// After a provisional read of `turn`: waits until the document has learnt its languages,
    /// which it returns, or until it is this picture's turn to teach, which returns the plan to
    /// learn with. Throws `platform::Cancelled` when the task is cancelled meanwhile.
    [[nodiscard]] Plan settle(std::size_t turn);
    /// Ends the learning plan of `turn` with the words it read: the languages that read at least a
    /// tenth of the words with letters, most used first, and the words' mean confidence. Too few
    /// words teach no languages, and the next picture in turn learns instead. When the learnt
    /// languages are fewer than every language, the picture is to be read again in them
    /// (`weighAgainst`).
    void learn(std::size_t turn, std::span<const RecognisedWord> words);
    /// Takes the words of `turn`, the picture that taught, read again in the learnt languages: the
    /// pictures read in them are weighed against the less sure of its two readings. Every language
    /// at once takes the surest of its models for each word, which on grainy print reads far surer
    /// than any page read in fewer languages.
    void weighAgainst(std::size_t turn, std::span<const RecognisedWord> words);
    /// The learnt languages, or every language while none are learnt.
    [[nodiscard]] std::string learntOrAll() const;
    /// True when `words`, read with fewer than every language, read poorly against the page read
    /// to learn from: none at all, or a mean confidence more than the margin below its, in every
    /// language and, when it is read again in the learnt ones (`weighAgainst`), in those too; waits
    /// for that reading where it decides. Throws `platform::Cancelled` when the task is cancelled
    /// while it waits.
    [[nodiscard]] bool readsPoorly(std::span<const RecognisedWord> words);
    /// True when `word`, read with fewer than every language, is a word or figure read with less
    /// confidence than `sureWordConfidence`, which every language may read otherwise.
    [[nodiscard]] static bool readsUnsurely(const RecognisedWord& word);
    /// True for words with letters and for figures: what a statement is read for, unlike marks
    /// such as "°" or "©".
    [[nodiscard]] static bool hasLettersOrDigits(std::string_view text);

    [[nodiscard]] const std::string& all() const { return m_all; }

private:
    void finish(std::size_t turn);
    /// With the lock held: moves the turn to teach past the pictures that finished without teaching.
    void handOnLocked();

    const std::string m_all;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::size_t m_teacher = 0;             // the turn that teaches, while nothing is learnt
    std::vector<bool> m_finished;          // by turn taken: finished without teaching
    std::string m_learnt;                  // empty until learnt
    double m_firstConfidence = 0;          // of the last page read to learn from, with words
    std::optional<std::size_t> m_weigher;  // the turn that taught, while it is read again
};
}  // namespace mirovan
