#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "engine/reading/Recogniser.h"

namespace mirovan {
/// The recognition languages of one document. Its first page is read with every preferred
/// language; the languages its words were read in are then the first try for the pages after
/// it, and a page that reads poorly with them is read again with every language. Loading fewer
/// models makes a recogniser far smaller and quicker to load, so more of them fit the memory at
/// once. Pages started while the first is still being read try the first preferred language,
/// and are read again once the document turns out to need others. Shared by the threads that
/// recognise the document's pages.
class DocumentLanguages {
public:
    /// What one recognition reads with.
    struct Plan {
        std::string languages;     // models joined with "+"
        bool learning = false;     // the whole list, and the words teach the document its languages
        bool provisional = false;  // the first preferred language, before the document's are known
    };

    /// Installs `languages` as the calling thread's document for the scope's lifetime; null
    /// installs none, so a job carries its caller's document, or its lack, to another thread.
    class Scope {
    public:
        explicit Scope(DocumentLanguages* languages);
        explicit Scope(DocumentLanguages& languages) : Scope(&languages) {}
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DocumentLanguages* m_previous;
    };

    /// A page learns from at least this many words with letters.
    static constexpr std::size_t wordsToLearnFrom = 20;
    /// A language is kept when it read at least this share of those words.
    static constexpr double keptShare = 0.1;
    /// A page reads poorly when its words' mean confidence falls this far below the first page's.
    static constexpr double poorConfidenceMargin = 0.05;

    /// `all`: every preferred language's model, joined with "+".
    explicit DocumentLanguages(std::string all);
    /// A document of `languages` alone, learnt already: every picture is read in them and never
    /// again, as for a picture's parts, read in the languages its whole was read in.
    [[nodiscard]] static std::shared_ptr<DocumentLanguages> fixed(std::string languages);

    /// The document of the calling thread; none outside a conversion, which then reads every
    /// picture with every language.
    [[nodiscard]] static DocumentLanguages* current();

    /// The languages to read the next picture with: the whole list while nothing was learnt and
    /// no other picture is being read to learn from (that one then learns), the first preferred
    /// language while another is, the learnt ones once known.
    [[nodiscard]] Plan plan();
    /// The learnt languages, once the picture being read to learn from is done; empty when
    /// nothing was learnt. Throws `platform::Cancelled` when the task is cancelled meanwhile.
    [[nodiscard]] std::string settled();
    /// Ends a learning plan with the words it read: the languages that read at least a tenth of
    /// the words with letters, most used first, and the words' mean confidence. Too few words
    /// teach no languages, and the next picture learns instead.
    void learn(std::span<const RecognisedWord> words);
    /// The learnt languages, or every language while none are learnt.
    [[nodiscard]] std::string learntOrAll() const;
    /// Ends a learning plan that read nothing.
    void giveUpLearning();
    /// True when `words`, read with fewer than every language, read poorly against the page read
    /// to learn from: none at all, or a mean confidence more than the margin below its.
    [[nodiscard]] bool readsPoorly(std::span<const RecognisedWord> words) const;

    [[nodiscard]] const std::string& all() const { return m_all; }

private:
    const std::string m_all;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_learning = false;
    std::string m_learnt;          // empty until learnt
    double m_firstConfidence = 0;  // of the last page read to learn from, with words
};
}  // namespace mirovan
