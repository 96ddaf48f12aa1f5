#include "engine/reading/DocumentLanguages.h"

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Cancellation.h"

// How a document learns its languages from the first page read with all of them.
namespace mirovan {
namespace {
constexpr std::string_view all = "eng+nor+deu";

/// `count` words of `text` read in `language`, each and its line at `confidence`.
void add(std::vector<RecognisedWord>& words, std::size_t count, const std::string& text,
         const std::string& language, double confidence = 0.95) {
    for (std::size_t i = 0; i < count; ++i) {
        words.push_back(RecognisedWord{
            .text = text, .lineConfidence = confidence, .confidence = confidence, .language = language});
    }
}

TEST(DocumentLanguagesTest, LearnsTheLanguagesThatReadATenthOfTheWordsWithLetters) {
    // Beside the first preferred language, one that read only plain letters is learnt only where
    // nothing else is.
    struct Case {
        const char* name;
        std::vector<RecognisedWord> words;
        std::string learnt;  // empty: the next picture learns
    };
    std::vector<Case> cases;
    {
        Case english{"english", {}, "eng"};
        add(english.words, 40, "Coffee", "eng");
        add(english.words, 3, "Kaffe", "nor");    // under a tenth
        add(english.words, 200, "12.50", "deu");  // digits read alike in every language
        cases.push_back(english);
    }
    {
        Case mixed{"mostly Norwegian", {}, "nor+eng"};
        add(mixed.words, 15, "Overføring", "nor");
        add(mixed.words, 8, "Transfer", "eng");
        cases.push_back(mixed);
    }
    {
        // Names in plain letters that another model happened to read say nothing of the language.
        Case names{"English with names read by another model", {}, "eng"};
        add(names.words, 26, "Romano", "eng");
        add(names.words, 46, "Srl", "nor");
        cases.push_back(names);
    }
    {
        Case plain{"all in another model, in plain letters", {}, "nor"};
        add(plain.words, 30, "Kaffe", "nor");
        add(plain.words, 2, "Coffee", "eng");
        cases.push_back(plain);
    }
    {
        Case few{"too few words", {}, ""};
        add(few.words, 19, "Coffee", "eng");
        add(few.words, 100, "01.02.2024", "eng");
        cases.push_back(few);
    }
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        DocumentLanguages languages{std::string(all)};
        const DocumentLanguages::Turn first(languages);
        const DocumentLanguages::Turn second(languages);
        const auto plan = languages.plan(first.number());
        EXPECT_EQ(plan.languages, all);
        EXPECT_TRUE(plan.learning);
        languages.learn(first.number(), each.words);
        const auto next = languages.plan(second.number());
        if (each.learnt.empty()) {
            EXPECT_EQ(next.languages, all);
            EXPECT_TRUE(next.learning);
        } else {
            EXPECT_EQ(next.languages, each.learnt);
            EXPECT_FALSE(next.learning);
        }
    }
}

TEST(DocumentLanguagesTest, LetsPicturesStartedMeanwhileTryTheFirstLanguageUntilItHasLearnt) {
    DocumentLanguages languages{std::string(all)};
    const DocumentLanguages::Turn first(languages);
    const DocumentLanguages::Turn second(languages);
    ASSERT_TRUE(languages.plan(first.number()).learning);
    const auto meanwhile = languages.plan(second.number());
    EXPECT_EQ(meanwhile.languages, "eng");
    EXPECT_TRUE(meanwhile.provisional);
    EXPECT_FALSE(meanwhile.learning);
    auto settled = std::async(std::launch::async, [&] { return languages.settle(second.number()); });
    EXPECT_EQ(settled.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    std::vector<RecognisedWord> words;
    add(words, 30, "Kaffe", "nor");
    languages.learn(first.number(), words);
    const auto plan = settled.get();
    EXPECT_EQ(plan.languages, "nor");
    EXPECT_FALSE(plan.learning);
    const auto after = languages.plan(second.number());
    EXPECT_EQ(after.languages, "nor");
    EXPECT_FALSE(after.provisional);
}

TEST(DocumentLanguagesTest, TeachesInTheDocumentsOrderWhicheverPictureIsReadFirst) {
    // Issue 69: which picture teaches must not depend on which reaches a recogniser first.
    DocumentLanguages languages{std::string(all)};
    const DocumentLanguages::Turn first(languages);
    const DocumentLanguages::Turn second(languages);
    const DocumentLanguages::Turn third(languages);
    EXPECT_TRUE(languages.plan(third.number()).provisional);
    EXPECT_TRUE(languages.plan(second.number()).provisional);
    EXPECT_TRUE(languages.plan(first.number()).learning);
    auto thirdSettles = std::async(std::launch::async, [&] { return languages.settle(third.number()); });
    auto secondSettles = std::async(std::launch::async, [&] { return languages.settle(second.number()); });

    // The first page is too short to teach: the second teaches, the third still waits for it.
    std::vector<RecognisedWord> short_;
    add(short_, 5, "Kaffe", "nor");
    languages.learn(first.number(), short_);
    const auto secondPlan = secondSettles.get();
    EXPECT_EQ(secondPlan.languages, all);
    EXPECT_TRUE(secondPlan.learning);
    EXPECT_EQ(thirdSettles.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    std::vector<RecognisedWord> words;
    add(words, 30, "Overføring", "nor");
    languages.learn(second.number(), words);
    EXPECT_EQ(thirdSettles.get().languages, "nor");
}

TEST(DocumentLanguagesTest, HandsTheTurnToTeachOnWhenThePictureThatTeachesGoesUnread) {
    DocumentLanguages languages{std::string(all)};
    auto first = std::make_unique<DocumentLanguages::Turn>(languages);
    const DocumentLanguages::Turn second(languages);
    ASSERT_TRUE(languages.plan(second.number()).provisional);
    auto settled = std::async(std::launch::async, [&] { return languages.settle(second.number()); });
    first.reset();  // failed, or dropped before it started
    const auto plan = settled.get();
    EXPECT_EQ(plan.languages, all);
    EXPECT_TRUE(plan.learning);
}

TEST(DocumentLanguagesTest, StopsWaitingWhenTheTaskIsCancelled) {
    DocumentLanguages languages{std::string(all)};
    const DocumentLanguages::Turn first(languages);
    const DocumentLanguages::Turn second(languages);
    ASSERT_TRUE(languages.plan(first.number()).learning);
    std::stop_source stop;
    stop.request_stop();
    const platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)languages.settle(second.number()), platform::Cancelled);
}

/// A document that has learnt English from a first page of thirty words at `confidence`.
void learnEnglish(DocumentLanguages& languages, double confidence) {
    const DocumentLanguages::Turn first(languages);
    ASSERT_TRUE(languages.plan(first.number()).learning);
    std::vector<RecognisedWord> words;
    add(words, 30, "Coffee", "eng", confidence);
    languages.learn(first.number(), words);
}

TEST(DocumentLanguagesTest, CallsAPageReadPoorlyAgainstTheFirstPagesConfidence) {
    DocumentLanguages languages{std::string(all)};
    learnEnglish(languages, 0.95);
    const std::pair<double, bool> cases[] = {{0.95, false}, {0.91, false}, {0.89, true}, {0.5, true}};
    for (const auto& [confidence, poorly] : cases) {
        SCOPED_TRACE(confidence);
        std::vector<RecognisedWord> page;
        add(page, 10, "Kaffe", "eng", confidence);
        EXPECT_EQ(languages.readsPoorly(page), poorly);
    }
    EXPECT_TRUE(languages.readsPoorly({}));  // nothing read: maybe nothing the languages know
}

/// Lets the picture of `first` learn English from thirty words read in every language at 0.87.
void learnEnglishInEveryLanguage(DocumentLanguages& languages, const DocumentLanguages::Turn& first) {
    ASSERT_TRUE(languages.plan(first.number()).learning);
    std::vector<RecognisedWord> words;
    add(words, 30, "Coffee", "eng", 0.87);
    languages.learn(first.number(), words);
    ASSERT_EQ(languages.learntOrAll(), "eng");
}

TEST(DocumentLanguagesTest, WeighsAPageAgainstTheFirstAlsoAsReadInTheLearntLanguages) {
    // Every language at once takes the surest model for each word: on grainy print the first page
    // read so was far surer than any page read in English alone, and every page was read again
    // with every language. Weighed against the first page read in English too, the lesser of the
    // two readings, none is; a page far below both still is.
    struct Case {
        const char* name;
        double readInEnglish;  // the first page's
        double page;
        bool poorly;
    } cases[] = {{"grainy: the first page read in English is less sure", 0.76, 0.74, false},
                 {"grainy: a page far below both readings", 0.76, 0.70, true},
                 {"clean: read in English surer than in every language", 0.97, 0.84, false},
                 {"clean: a page far below the reading in every language", 0.97, 0.81, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentLanguages languages{std::string(all)};
        const DocumentLanguages::Turn first(languages);
        learnEnglishInEveryLanguage(languages, first);
        std::vector<RecognisedWord> page;
        add(page, 10, "Kaffe", "eng", c.page);
        // A page below the first as read in every language waits for its reading in English.
        std::future<bool> poorly =
            std::async(std::launch::async, [&] { return languages.readsPoorly(page); });
        std::vector<RecognisedWord> english;
        add(english, 30, "Coffee", "eng", c.readInEnglish);
        languages.weighAgainst(first.number(), english);
        EXPECT_EQ(poorly.get(), c.poorly);
    }
    {
        SCOPED_TRACE("a page above the first read in every language waits for nothing");
        DocumentLanguages languages{std::string(all)};
        const DocumentLanguages::Turn first(languages);
        learnEnglishInEveryLanguage(languages, first);
        std::vector<RecognisedWord> page;
        add(page, 10, "Kaffe", "eng", 0.83);
        EXPECT_FALSE(languages.readsPoorly(page));
    }
    {
        SCOPED_TRACE("the first page's turn ends unread again: weighed against its first reading");
        DocumentLanguages languages{std::string(all)};
        std::vector<RecognisedWord> page;
        add(page, 10, "Kaffe", "eng", 0.80);
        std::future<bool> poorly;
        {
            const DocumentLanguages::Turn first(languages);
            learnEnglishInEveryLanguage(languages, first);
            poorly = std::async(std::launch::async, [&] { return languages.readsPoorly(page); });
        }
        EXPECT_TRUE(poorly.get());
    }
}

TEST(DocumentLanguagesTest, CallsAWordOrFigureReadWithLittleConfidenceUnsure) {
    // Issue 69: a page as sure as the first on the whole may still hold a figure the learnt
    // languages misread ("199771" for "199,71"): such a word is read again with every language.
    const struct {
        const char* text;
        double confidence;
        bool unsure;
    } cases[] = {
        {"199771", 0.4, true},
        {"Bonifico", 0.4, true},
        {"\u00C6R", 0.2, true},
        {"199,71", DocumentLanguages::sureWordConfidence, false},
        {"Bonifico", 0.95, false},
        {"|", 0.2, false},  // marks read as they may
        {"\u00B0", 0.2, false},
        {"\u00A9", 0.2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            DocumentLanguages::readsUnsurely(RecognisedWord{.text = c.text, .confidence = c.confidence}),
            c.unsure);
    }
}

TEST(DocumentLanguagesTest, MeasuresPagesAgainstAFirstPageTooShortToTeachLanguages) {
    DocumentLanguages languages{std::string(all)};
    const DocumentLanguages::Turn first(languages);
    (void)languages.plan(first.number());
    std::vector<RecognisedWord> words;
    add(words, 3, "Coffee", "eng", 0.8);
    languages.learn(first.number(), words);
    std::vector<RecognisedWord> page;
    add(page, 3, "Coffee", "eng", 0.78);
    EXPECT_FALSE(languages.readsPoorly(page));
    page.clear();
    add(page, 3, "Coffee", "eng", 0.7);
    EXPECT_TRUE(languages.readsPoorly(page));
}
}  // namespace
}  // namespace mirovan
