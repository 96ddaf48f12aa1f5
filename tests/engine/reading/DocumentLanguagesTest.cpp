#include "engine/reading/DocumentLanguages.h"

#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Cancellation.h"

// How a document learns its languages from the first page read with all of them.
namespace mirovan {
namespace {
constexpr std::string_view all = "eng+nor+deu";

/// `count` words of `text` read in `language`, their lines at `confidence`.
void add(std::vector<RecognisedWord>& words, std::size_t count, const std::string& text,
         const std::string& language, double confidence = 0.95) {
    for (std::size_t i = 0; i < count; ++i)
        words.push_back(RecognisedWord{.text = text, .lineConfidence = confidence, .language = language});
}

TEST(DocumentLanguagesTest, LearnsTheLanguagesThatReadATenthOfTheWordsWithLetters) {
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
        Case few{"too few words", {}, ""};
        add(few.words, 19, "Coffee", "eng");
        add(few.words, 100, "01.02.2024", "eng");
        cases.push_back(few);
    }
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        DocumentLanguages languages{std::string(all)};
        const auto first = languages.plan();
        EXPECT_EQ(first.languages, all);
        EXPECT_TRUE(first.learning);
        languages.learn(each.words);
        const auto next = languages.plan();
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
    ASSERT_TRUE(languages.plan().learning);
    const auto meanwhile = languages.plan();
    EXPECT_EQ(meanwhile.languages, "eng");
    EXPECT_TRUE(meanwhile.provisional);
    EXPECT_FALSE(meanwhile.learning);
    auto settled = std::async(std::launch::async, [&] { return languages.settled(); });
    EXPECT_EQ(settled.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    std::vector<RecognisedWord> words;
    add(words, 30, "Kaffe", "nor");
    languages.learn(words);
    EXPECT_EQ(settled.get(), "nor");
    const auto after = languages.plan();
    EXPECT_EQ(after.languages, "nor");
    EXPECT_FALSE(after.provisional);
}

TEST(DocumentLanguagesTest, HandsLearningOnWhenThePictureThatLearnsGivesUp) {
    DocumentLanguages languages{std::string(all)};
    ASSERT_TRUE(languages.plan().learning);
    auto settled = std::async(std::launch::async, [&] { return languages.settled(); });
    languages.giveUpLearning();
    EXPECT_EQ(settled.get(), "");
    const auto plan = languages.plan();
    EXPECT_EQ(plan.languages, all);
    EXPECT_TRUE(plan.learning);
}

TEST(DocumentLanguagesTest, StopsWaitingWhenTheTaskIsCancelled) {
    DocumentLanguages languages{std::string(all)};
    ASSERT_TRUE(languages.plan().learning);
    std::stop_source stop;
    stop.request_stop();
    const platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)languages.settled(), platform::Cancelled);
}

TEST(DocumentLanguagesTest, CallsAPageReadPoorlyAgainstTheFirstPagesConfidence) {
    DocumentLanguages languages{std::string(all)};
    (void)languages.plan();
    std::vector<RecognisedWord> first;
    add(first, 30, "Coffee", "eng", 0.95);
    languages.learn(first);
    const std::pair<double, bool> cases[] = {{0.95, false}, {0.91, false}, {0.89, true}, {0.5, true}};
    for (const auto& [confidence, poorly] : cases) {
        SCOPED_TRACE(confidence);
        std::vector<RecognisedWord> page;
        add(page, 10, "Kaffe", "eng", confidence);
        EXPECT_EQ(languages.readsPoorly(page), poorly);
    }
    EXPECT_TRUE(languages.readsPoorly({}));  // nothing read: maybe nothing the languages know
}

TEST(DocumentLanguagesTest, MeasuresPagesAgainstAFirstPageTooShortToTeachLanguages) {
    DocumentLanguages languages{std::string(all)};
    (void)languages.plan();
    std::vector<RecognisedWord> first;
    add(first, 3, "Coffee", "eng", 0.8);
    languages.learn(first);
    std::vector<RecognisedWord> page;
    add(page, 3, "Coffee", "eng", 0.78);
    EXPECT_FALSE(languages.readsPoorly(page));
    page.clear();
    add(page, 3, "Coffee", "eng", 0.7);
    EXPECT_TRUE(languages.readsPoorly(page));
}
}  // namespace
}  // namespace mirovan
