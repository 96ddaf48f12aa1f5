/*
 * Pins down how free-form date text is read, mostly through tables of input and expected result
 * that a loop runs through DateParser. The tests start with parsePartial, which yields a date
 * whose year may be absent, or nothing at all. They then cover parse, which supplies that year
 * from an argument or from the clock, and the helpers that judge a whole text or a whole column.
 * The small builders at the top keep the tables short, and the printer makes a failed comparison
 * readable. Refusals count as much as readings: a text that fits only in part has to give no date.
 */
#include "engine/text/DateParser.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace DateParser {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Partial; in the unnamed namespace below it would not be picked up. Nothing is zero-padded:
// date(2024, 1, 5) prints as 2024-1-5, and a missing year prints as four dashes before the
// separator.
void PrintTo(const Partial& date, std::ostream* os) {
    *os << (date.year ? std::to_string(*date.year) : "----") << "-" << date.month << "-" << date.day;
}
}  // namespace DateParser

namespace {
using DateParser::Partial;

// For texts whose reading must not depend on the order passed in. An order added to the
// enumeration has to be added here too, or those tests will pass without trying it.
constexpr DateOrder allOrders[] = {DateOrder::dmy, DateOrder::mdy, DateOrder::ymd};

// Takes year, month, day whatever order the tested text uses, and checks nothing, so an impossible
// expected date in a table would go unnoticed until the comparison fails.
Partial date(std::int64_t year, std::int64_t month, std::int64_t day) {
    return Partial{.year = year, .month = month, .day = day};
}
// The empty year is part of the expectation: a parser that filled in a year by itself would
// compare unequal to this.
Partial yearless(std::int64_t month, std::int64_t day) {
    return Partial{.year = std::nullopt, .month = month, .day = day};
}

/// 2025-06-01 12:00 UTC in seconds since 2001-01-01.
constexpr double firstOfJune2025 = 770'472'000.0;

// The order decides which field is which, so 24-01-15 is 15 January 2024 as ymd but 24 January
// 2015 as dmy. Two-digit years turn over between 69 and 70: 69 gives 2069 and 70 gives 1970. A
// yearless 29/02 is accepted because some years have that day, while 30/02 is refused outright.
TEST(DateParserTest, ReadsNumericDatesInTheGivenOrder) {
    // An expected nullopt means the whole text is refused. Several rows differ from an accepted
    // one by a single character, such as the trailing comma in 15/01/2024, so that the row fails
    // for that one reason.
    const std::tuple<std::string_view, DateOrder, std::optional<Partial>> cases[] = {
        {"15/01/2024", DateOrder::dmy, date(2024, 1, 15)},
        {"15/01/2024", DateOrder::mdy, std::nullopt},  // month 15
        {"01/15/2024", DateOrder::mdy, date(2024, 1, 15)},
        {"1/2/2024", DateOrder::mdy, date(2024, 1, 2)},
        {"24-01-15", DateOrder::ymd, date(2024, 1, 15)},
        {"24-01-15", DateOrder::dmy, date(2015, 1, 24)},
        {"15/01/70", DateOrder::dmy, date(1970, 1, 15)},
        {"15/01/69", DateOrder::dmy, date(2069, 1, 15)},
        {"15/01/124", DateOrder::dmy, std::nullopt},
        {"15/1/5", DateOrder::dmy, std::nullopt},
        {"15.01.", DateOrder::dmy, yearless(1, 15)},
        {"15/01", DateOrder::dmy, yearless(1, 15)},
        {"01/15", DateOrder::mdy, yearless(1, 15)},
        {"15.01", DateOrder::dmy, yearless(1, 15)},
        {"29/02", DateOrder::dmy, yearless(2, 29)},
        {"30/02", DateOrder::dmy, std::nullopt},
        {"31/02/2024", DateOrder::dmy, std::nullopt},
        {"29/02/2023", DateOrder::dmy, std::nullopt},
        {"15/01/1899", DateOrder::dmy, std::nullopt},
        {"15\u221201\u22122024", DateOrder::dmy, date(2024, 1, 15)},  // minus signs
        {"15\u201301\u20132024", DateOrder::dmy, std::nullopt},       // en dashes
        {"15 01 2024", DateOrder::dmy, date(2024, 1, 15)},
        {"15. 01. 2024", DateOrder::dmy, std::nullopt},  // a space beside another separator
        {"15//01/2024", DateOrder::dmy, std::nullopt},
        {"-15/01", DateOrder::dmy, std::nullopt},
        {"2024-01/15", DateOrder::dmy, std::nullopt},
        {"15/01/2024,", DateOrder::dmy, std::nullopt},
        {"15012024", DateOrder::dmy, std::nullopt},
        {"2024-01-150", DateOrder::ymd, std::nullopt},
        {"15/01/2024/1", DateOrder::dmy, std::nullopt},
        {"* 15/01/2024\u2020", DateOrder::dmy, date(2024, 1, 15)},
        {"\u00A015/01/2024\u202F\n", DateOrder::dmy, date(2024, 1, 15)},
        {"\u00A0* 15/01/2024", DateOrder::dmy, std::nullopt},    // marks are trimmed before spaces
        {"\u0661\u0665/01/2024", DateOrder::dmy, std::nullopt},  // only ASCII digits count
        {"15/01/2024 10:30", DateOrder::dmy, date(2024, 1, 15)},
        {"2024-01-15T10:30:00Z", DateOrder::dmy, date(2024, 1, 15)},
        {"15/01/2024 10:30:45.123 +01:00", DateOrder::dmy, date(2024, 1, 15)},
        {"10:30", DateOrder::dmy, std::nullopt},
    };
    for (const auto& [text, order, expected] : cases) {
        // The rows share one assertion, so without the trace a failure would not say which text
        // caused it.
        SCOPED_TRACE(text);
        // Comparing the optionals covers both outcomes at once: two empty values are equal, and an
        // empty one never equals a date.
        EXPECT_EQ(DateParser::parsePartial(text, order), expected);
    }
}

// A four-digit year in front settles the layout as year, month, day, so the order passed in must
// make no difference, and neither must the separator or its absence.
TEST(DateParserTest, ReadsYearFirstDatesInEveryOrder) {
    for (const std::string_view text : {"2024-01-15", "2024/1/15", "20240115", "2024.01.15"}) {
        for (const DateOrder order : allOrders) {
            SCOPED_TRACE(text);
            EXPECT_EQ(DateParser::parsePartial(text, order), date(2024, 1, 15));
        }
    }
    // In the texts above, 15 cannot be a month, so swapped fields would be refused rather than
    // misread. Here both 1 and 5 could be months, and a swap would show up as 1 May.
    EXPECT_EQ(DateParser::parsePartial("2024-1-5", DateOrder::mdy), date(2024, 1, 5));
    // Eight digits without separators are accepted for a narrower span of years than separated
    // dates: 31 December 1989 is a real day, yet its compact form is refused.
    EXPECT_FALSE(
        DateParser::parsePartial("19891231", DateOrder::ymd).has_value());  // no year of the compact form
}

// Once a word names the month, the numbers are told apart by place and length. In 15-Jan-24 the
// first is the day and the second the year, even under ymd, whereas the lone number in Jan-24 is
// the day and the year stays empty.
TEST(DateParserTest, ReadsMonthNamesInEveryOrder) {
    const std::tuple<std::string_view, Partial> cases[] = {
        {"15 January 2024", date(2024, 1, 15)},
        {"January 15, 2024", date(2024, 1, 15)},
        {"Monday, 15 January 2024", date(2024, 1, 15)},
        {"15th Jan 2024", date(2024, 1, 15)},
        {"1er janvier 2024", date(2024, 1, 1)},
        {"15 de enero de 2024", date(2024, 1, 15)},
        {"15. März 2024", date(2024, 3, 15)},
        {"15 AOÛT 2024", date(2024, 8, 15)},
        {"2024 Dec 31", date(2024, 12, 31)},
        {"den 15. Mai", yearless(5, 15)},
        {"Mon 15 Jan", yearless(1, 15)},
        {"15-Jan-24", date(2024, 1, 15)},
        {"Jan-24", yearless(1, 24)},
        {"29 Feb", yearless(2, 29)},
        {"15 Jan 2024 10:30", date(2024, 1, 15)},
    };
    for (const auto& [text, expected] : cases) {
        for (const DateOrder order : allOrders) {
            SCOPED_TRACE(text);
            EXPECT_EQ(DateParser::parsePartial(text, order), expected);
        }
    }
}

// Each row holds something that resembles a date, and the parser must not salvage that piece: a
// leftover word or number, or an impossible day, rejects the whole text.
TEST(DateParserTest, RefusesMonthDatesThatOnlyPartlyFit) {
    const std::string_view cases[] = {
        "Jan 2024",               // a lone number must be a day
        "15 Jan 5",               // a second number must be a two-digit year
        "15 Jan 124",             //
        "15 Jan to 20 Jan",       // "to" is no filler
        "Tues 15 Jan",            // nor is "tues"
        "15 Jan Feb 2024",        // two month names
        "15 Jan Jan 2024",        //
        "January",                // no day
        "Monday, January",        // nor is a weekday
        "first of March",         // nor a day in words
        "15 Jan 2024 2025",       // too many numbers
        "2024 Jan 2025",          // two years
        "015 Jan 2024",           // a day has one or two digits
        "32 Jan 2024",            //
        "30 Feb",                 //
        "29 Feb 2023",            //
        "0 Jan 2024",             //
        "15 Jann 2024",           //
        "15 Jan 1899",            //
        "Jan 15 2024 CR",         //
        "15 \u042F\u043D\u0432",  // a word of another script
    };
    for (const std::string_view text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DateParser::parsePartial(text, DateOrder::dmy).has_value());
    }
}

TEST(DateParserTest, KnowsEveryMonthNameAndFillerWord) {
    // The index is the month less one, so the twelve lists must stay in calendar order. A word
    // moved to a neighbouring list changes the date expected for it.
    const std::initializer_list<std::string_view> months[12] = {
        {"jan",
         "january",
         "januar",
         "januari",
         "jänner",
         "janvier",
         "janv",
         "enero",
         "ene",
         "gennaio",
         "gen",
         "janeiro"},
        {"feb",
         "february",
         "februar",
         "februari",
         "février",
         "fev",
         "fevr",
         "febrero",
         "febbraio",
         "fevereiro"},
        {"mar", "march", "mars", "marts", "märz", "mrz", "maart", "mrt", "marzo", "março"},
        {"apr", "april", "avril", "avr", "abril", "abr", "aprile"},
        {"may", "mai", "maj", "mei", "mayo", "mag", "maggio", "maio"},
        {"jun", "june", "juni", "juin", "junio", "giu", "giugno", "junho"},
        {"jul", "july", "juli", "juil", "juillet", "julio", "lug", "luglio", "julho"},
        {"aug", "august", "augusti", "augustus", "août", "agosto", "ago"},
        {"sep",
         "sept",
         "september",
         "septembre",
         "septiembre",
         "setiembre",
         "set",
         "sett",
         "settembre",
         "setembro"},
        {"oct", "october", "okt", "oktober", "octobre", "octubre", "ott", "ottobre", "out", "outubro"},
        {"nov", "november", "novembre", "noviembre", "novembro"},
        {"dec",
         "december",
         "des",
         "desember",
         "dez",
         "dezember",
         "décembre",
         "dic",
         "diciembre",
         "dicembre",
         "dezembro"},
    };
    for (std::int64_t month = 1; month <= 12; ++month) {
        for (const std::string_view word : months[month - 1]) {
            SCOPED_TRACE(word);
            // 28 exists in every month, February included, and is too large to be a month itself.
            // The day comes first although mdy is passed, so the word has to override the order.
            EXPECT_EQ(DateParser::parsePartial("28 " + std::string(word) + " 2024", DateOrder::mdy),
                      date(2024, month, 28));
        }
    }
    // Words the month-name reading skips. Weekday names are among them, which is how a leading
    // Monday can be ignored; a word outside the accepted set, such as "to", makes the text fail.
    const std::string_view fillers[] = {
        "de",  "del", "of",  "the",    "st",      "nd",        "rd",       "th",     "er",       "d",
        "le",  "el",  "den", "am",     "om",      "on",        "mon",      "tue",    "wed",      "thu",
        "fri", "sat", "sun", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
    };
    for (const std::string_view filler : fillers) {
        SCOPED_TRACE(filler);
        // The filler stands both before and after the number, as in "the 3 the Oct", so it has to
        // be skipped in either place and when repeated.
        EXPECT_EQ(DateParser::parsePartial(std::string(filler) + " 3 " + std::string(filler) + " Oct",
                                           DateOrder::dmy),
                  yearless(10, 3));
    }
}

TEST(DateParserTest, RefusesTextsLongerThanFortyCharacters) {
    // Seven fillers with their spaces make 28 characters, one extra space makes 29, and the 11 of
    // the date bring it to 40. Padding with skipped words keeps the text a valid date right at the
    // limit.
    const std::string forty = "the the the the the the the  15 Jan 2024";
    // Stops the test if an edit changes the length, since the checks below would then no longer
    // sit on the boundary.
    ASSERT_EQ(forty.size(), 40U);
    EXPECT_EQ(DateParser::parsePartial(forty, DateOrder::dmy), date(2024, 1, 15));
    EXPECT_FALSE(DateParser::parsePartial(forty + ".", DateOrder::dmy).has_value());
    // This text has 48 characters, yet it is read: the limit applies to what remains once the
    // outer spaces and marks are trimmed.
    EXPECT_EQ(DateParser::parsePartial("  ***" + forty + "\u2021  ", DateOrder::dmy), date(2024, 1, 15));
}

// A plain numeric date is read as it stands; padded with marks or spaces it takes the full
// preparing steps. Both must read it alike, in every order.
TEST(DateParserTest, ReadsPlainNumericDatesAsWhenPadded) {
    // Shapes picked by hand for their edges: doubled, leading, trailing or mixed separators, a
    // fourth field, long runs of digits. Many are not dates, and then both readings must refuse.
    std::vector<std::string> texts = {"1/2",
                                      "31.12.",
                                      "29-02",
                                      "2024-02-30",
                                      "24-2-29",
                                      "00/00/00",
                                      "1/2/3/4",
                                      "15..01",
                                      "-15.01",
                                      "15.01-",
                                      "15/01.2024",
                                      "/",
                                      "0000000001/02",
                                      "123456789012/1",
                                      "2024-1-1",
                                      "1.1.1"};
    // Days run 0, 4, 8 up to 32 and months 0, 3, 6, 9, 12, so impossible values such as day 0, day
    // 32 and month 0 are mixed in with real ones.
    for (int day = 0; day <= 32; day += 4) {
        for (int month = 0; month <= 13; month += 3) {
            // No year, two digits, four digits, and three digits, a length that is not accepted as
            // a year.
            for (const std::string year : {"", "24", "2024", "202"}) {
                for (const std::string separator : {"/", ".", "-"}) {
                    const std::string dayMonth = std::to_string(day) + separator + std::to_string(month);
                    texts.push_back(year.empty() ? dayMonth : dayMonth + separator + year);
                    // The month is padded here but not in dayMonth, so both field widths occur:
                    // day 4 and month 3 give 4/3 and 03/4, and with a year 4/3/2024 and 2024/03/4.
                    const std::string monthDay =
                        (month < 10 ? "0" : "") + std::to_string(month) + separator + std::to_string(day);
                    texts.push_back(year.empty() ? monthDay : year + separator + monthDay);
                }
            }
        }
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The check looks at shape alone: "/" and 00/00/00 pass although neither is a date. It
        // also ensures that the comparison below really starts from a plain text.
        EXPECT_TRUE(DateParser::isPlainNumeric(text));
        for (const DateOrder order : allOrders) {
            // The two readings are compared with each other, not with a known date, so this proves
            // agreement; the right values are pinned by the tables in the other tests.
            EXPECT_EQ(DateParser::parsePartial(text, order),
                      DateParser::parsePartial(" *" + text + " ", order));
        }
    }
    // Not being plain does not mean not being a date: 20240115 and 15.01.2024 10:30 are still
    // readable, just not by the short way. The last text is 41 digits, one past the length limit.
    for (const std::string_view text : {"",
                                        "20240115",
                                        "15 01",
                                        "15.01.2024 10:30",
                                        "15/Jan",
                                        "1\u22122",
                                        "15,01",
                                        "12345678901234567890123456789012345678901"}) {
        EXPECT_FALSE(DateParser::isPlainNumeric(text)) << text;
    }
}

TEST(DateParserTest, FillsTheMissingYear) {
    // Holds the present at June 2025, so the calls below that pass no year get 2025 whenever the
    // test runs. It is declared before the scoped object that refers to it and is therefore
    // destroyed after it.
    const platform::FixedClock clock(firstOfJune2025);
    const platform::ScopedClock scoped(clock);
    // 29/02 passes as a yearless date, so the day has to be checked again once the year is known:
    // 2023 has no such day, 2024 does.
    EXPECT_FALSE(DateParser::parse("29/02", DateOrder::dmy, 2023).has_value());
    // The parentheses around the expected date are needed, because the preprocessor would
    // otherwise take the commas inside the braces as separating macro arguments.
    EXPECT_EQ(DateParser::parse("29/02", DateOrder::dmy, 2024), (LocalDate{2024, 2, 29}));
    EXPECT_EQ(DateParser::parse("15/01", DateOrder::dmy), (LocalDate{2025, 1, 15}));
    EXPECT_EQ(DateParser::parse("15 Jan", DateOrder::mdy), (LocalDate{2025, 1, 15}));
    // A year written in the text wins over the one passed in.
    EXPECT_EQ(DateParser::parse("15/01/2024", DateOrder::dmy, 2023), (LocalDate{2024, 1, 15}));
    // The supplied year is held to the same lower bound as a written one, so 1899 is refused here
    // too.
    EXPECT_FALSE(DateParser::parse("15/01", DateOrder::dmy, 1899).has_value());
    EXPECT_FALSE(DateParser::parse("15/13", DateOrder::dmy, 2024).has_value());
}

// No order is passed, so 15/01 and 01/15 both count. Being readable is not enough: parsePartial
// accepts 15.01 as dmy, but here it is turned down, while the closing dot in 15.01. settles the
// matter.
TEST(DateParserTest, LooksLikeDateOnlyForUnmistakableDates) {
    const std::tuple<std::string_view, bool> cases[] = {
        {"15.01.2024", true},
        {"15.01", false},  // may be an amount
        {"15-01", false},  // may be a range
        {"15.01.", true},
        {"15/01", true},
        {"01/15", true},
        {"2024-01-15", true},
        {" 15 Jan ", true},
        {"1.234,56", false},
        {"Jan 2024", false},
        {"12.50", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DateParser::looksLikeDate(text), expected);
    }
}

// Issue 78: a period printed above the table was taken for a row.
TEST(DateParserTest, TellsAStatementPeriodFromARow) {
    // A period needs two dates, with a joining word or dash between them or nothing else on the
    // line. Words may come before it, but a number in that label or an amount after the second
    // date makes the line a row again. "TO" followed by a name is the case most easily mistaken
    // for a period.
    const std::tuple<std::string_view, bool> cases[] = {
        {"1 March 2025 to 31 March 2025", true},
        {"Statement period: 1 March 2025 to 31 March 2025", true},
        {"01.03.2025 - 31.03.2025", true},
        {"01.03.2025\u201331.03.2025", true},
        {"Zeitraum 01.03.2025 bis 31.03.2025", true},
        {"du 1 mars 2025 au 31 mars 2025", true},
        {"March 1, 2025 through March 31, 2025", true},
        {"01/03/2025 31/03/2025", true},  // two dates and nothing else
        {"02 Mar 2025 CARD PAYMENT TESCO", false},
        {"02 Mar 2025 TO J BLOGGS", false},
        {"02 Mar 2025 to 31 Mar 2025 12.50", false},
        {"1 March 2025 to", false},
        {"Statement 3 from 1 March 2025 to 31 March 2025", false},  // a label with a number
        {"02 Mar 2025", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DateParser::isPeriodLine(text), expected);
    }
}

// A field above 12 cannot be a month, so 15/01/2024 is evidence for dmy and 01/15/2024 for mdy.
// The flag in the inference is set when slashed dates leave the two undecided, as with 03/02 and
// 04/05, and when samples contradict each other: 15/01 against 02/13 and 03/14 yields mdy by two
// to one, but flagged.
TEST(DateParserTest, InfersTheOrderOfAColumn) {
    using Samples = std::vector<std::string>;
    using Inference = DateParser::OrderInference;
    // The inferred order, and the one order the samples can only be read in, if any.
    const std::tuple<Samples, Inference, std::optional<DateOrder>> cases[] = {
        {{"15/01/2024", "03/02/2024"}, {DateOrder::dmy, false}, DateOrder::dmy},
        {{"01/15/2024", "02/03/2024"}, {DateOrder::mdy, false}, DateOrder::mdy},
        {{"03/02/2024", "04/05/2024"}, {DateOrder::dmy, true}, std::nullopt},
        {{"03.02.2024", "04.05.2024"}, {DateOrder::dmy, false}, std::nullopt},  // day-first by custom only
        {{"2024-01-15", "2024-02-03", "15/01/2024"}, {DateOrder::ymd, false}, std::nullopt},
        {{"2024-01-15", "2024-02-03"}, {DateOrder::ymd, false}, DateOrder::ymd},
        {{"24-01-15", "33-02-03"},
         {DateOrder::dmy, false},
         std::nullopt},  // one year-first proof is no majority
        {{"99-01-15", "33-02-03"}, {DateOrder::ymd, false}, DateOrder::ymd},
        {{"15/01", "02/13", "03/14"}, {DateOrder::mdy, true}, std::nullopt},
        {{"15/01", "16/01", "02/13"}, {DateOrder::dmy, true}, std::nullopt},
        {{"Jan 15", "n/a", "", " * ", "15/01/24x", "15"},
         {DateOrder::dmy, false},
         std::nullopt},  // nothing countable
        {{"\t03/02/2024 *", "\u2020 15/01/2024"}, {DateOrder::dmy, false}, DateOrder::dmy},
        {{"03/02/2024", "99999999999999999999/1/2024"}, {DateOrder::dmy, true}, std::nullopt},
        {{}, {DateOrder::dmy, false}, std::nullopt},
    };
    for (const auto& [samples, expected, proven] : cases) {
        // One case has no samples, and calling front on an empty vector is undefined, hence the
        // check first.
        SCOPED_TRACE(samples.empty() ? "" : samples.front());
        // inferOrder has an answer even for an empty column, where it falls back to dmy.
        EXPECT_EQ(DateParser::inferOrder(samples), expected);
        // provenOrder is stricter and may return nothing: two year-first dates beside 15/01/2024
        // infer ymd but prove no order, since the third sample cannot be read that way.
        EXPECT_EQ(DateParser::provenOrder(samples), proven);
    }
}
}  // namespace
}  // namespace mirovan
