#include "engine/table/CheckLists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include <unistd.h>

#include "engine/records/TextFold.h"
#include "engine/table/TBPatterns.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::CheckLists {
namespace {
using TableBuilder::detail::Line;
using TableBuilder::detail::PageLines;
using TableBuilder::detail::Phrase;

constexpr double clusterGap = 4.0;
constexpr double headerReach = 150.0;
constexpr double headerEdgeReach = 60.0;

const platform::Regex& checkNumberRegex() {
    static const platform::Regex regex(R"(^\d{3,7}\*?$)");
    return regex;
}

/// True when `checkNumberRegex` matches the text.
bool isCheckNumber(std::string_view text) {
    // Every line's words are checked, nearly all of them printable ASCII. On such text, where
    // `\d` is an ASCII digit and `$` cannot stop before a line break, the pattern reads as three
    // to seven digits and an optional asterisk; any other text takes the pattern itself.
    const bool printableASCII = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80;
    });
    if (!printableASCII) return checkNumberRegex().contains(text);
    std::string_view digits = text;
    if (digits.ends_with('*')) digits.remove_suffix(1);
    return digits.size() >= 3 && digits.size() <= 7 &&
           std::all_of(digits.begin(), digits.end(), platform::Unicode::isASCIIDigit);
}

/// Folded words that name a money-out column.
bool isKeyword(const std::string& word) {
    static const std::unordered_set<std::string> keywords{"debit",
                                                          "debits",
                                                          "debet",
                                                          "withdrawal",
                                                          "withdrawals",
                                                          "paid",
                                                          "payments",
                                                          "charges",
                                                          "uttak",
                                                          "soll",
                                                          "retraits",
                                                          "cargos",
                                                          "uscite",
                                                          "ud",
                                                          "out",
                                                          "udgifter",
                                                          "uttag"};
    return keywords.contains(word);
}

bool tracing() { return std::getenv("MIROVAN_DEBUG_CK") != nullptr; }

/// Writes one trace line in one piece, so lines of concurrent conversions do not mix.
void trace(const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

/// A number as the trace shows it: the shortest exact form, with ".0" on whole numbers.
std::string traceNumber(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(std::begin(buffer), std::end(buffer), value);
    std::string text(std::begin(buffer), error == std::errc{} ? end : std::begin(buffer));
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string traceInteger(double value) {
    return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

double width(const TextItem& word) { return word.rect.maxX() - word.rect.minX(); }

double median(std::vector<double> values) { return TableBuilder::detail::upperMedian(std::move(values)); }

std::size_t spaceSeparatedCount(std::string_view text) {
    std::size_t count = 0;
    bool inWord = false;
    for (const char c : text) {
        if (c != ' ' && !inWord) ++count;
        inWord = c != ' ';
    }
    return count;
}

/// An ordinary transaction line: date, description, ..., amount.
bool isReferenceLine(const Line& line) {
    return line.dateIdx == 0 && line.hasMoney && line.phrases.size() >= 3 && !entryCells(line) &&
           !line.phrases[1].isMoney && !TBPatterns::isDateCell(line.phrases[1].text) &&
           line.phrases.back().isMoney;
}

/// A column header over the dated money lines that follow it within 150 points.
bool isHeaderLine(const Line& line, std::span<const Line> page) {
    if (line.headerMask < 2 || line.dateIdx || line.hasMoney || line.phrases.size() > 8) return false;
    if (std::any_of(line.phrases.begin(), line.phrases.end(), [](const Phrase& phrase) {
            return spaceSeparatedCount(phrase.text) > 3;
        })) {
        return false;
    }
    return std::any_of(page.begin(), page.end(), [&](const Line& other) {
        const double below = other.minY - line.maxY;
        return other.dateIdx == 0 && other.hasMoney && below > 0 && below < headerReach;
    });
}

/// The amount edge a header names as its money-out column, if one lies near enough.
std::optional<double> headerChosenEdge(const PageLines& pages, std::span<const double> clusters) {
    for (const auto& page : pages) {
        for (const Line& line : page) {
            if (!isHeaderLine(line, page)) continue;
            for (const Phrase& phrase : line.phrases) {
                const std::vector<std::string> words = TextFold::words(phrase.text);
                if (std::none_of(words.begin(), words.end(), isKeyword)) continue;
                const double* nearest = &clusters.front();
                for (const double& edge : clusters) {
                    if (std::abs(edge - phrase.maxX) < std::abs(*nearest - phrase.maxX)) nearest = &edge;
                }
                if (std::abs(*nearest - phrase.maxX) <= headerEdgeReach) return *nearest;
            }
        }
    }
    return std::nullopt;
}

std::string describeEdges(std::span<const double> clusters, std::optional<double> chosen,
                          std::size_t references) {
    std::string text = "CK edges [";
    for (std::size_t index = 0; index < clusters.size(); ++index) {
        if (index > 0) text += ", ";
        text += traceNumber(clusters[index]);
    }
    text += "] chosen ";
    text += chosen ? "Optional(" + traceNumber(*chosen) + ")" : "nil";
    text += " dx " + std::to_string(references) + "\n";
    return text;
}

std::string describeLine(const Line& line, double amountEdge) {
    std::string text = "CK line [";
    for (std::size_t index = 0; index < line.phrases.size(); ++index) {
        const Phrase& phrase = line.phrases[index];
        if (index > 0) text += ", ";
        text += "\"" + phrase.text + "@" + traceInteger(phrase.minX) + "-" + traceInteger(phrase.maxX) + "\"";
    }
    text += "] mr " + traceNumber(amountEdge) + "\n";
    return text;
}

/// "Check " and the digits of the check number; a trailing asterisk goes.
std::string checkDescription(std::string_view number) {
    std::string text = "Check ";
    for (const char32_t c : platform::Unicode::decode(number)) {
        if (platform::Unicode::isNumeric(c)) text += platform::Unicode::encode(c);
    }
    return text;
}

/// A new word at `x`, `wordWidth` wide, at the height of `word` and carrying its origin.
TextItem placed(const TextItem& word, std::string text, double x, double wordWidth) {
    TextItem item = word;
    item.text = std::move(text);
    item.rect = Rect{
        .x = x, .y = word.rect.minY(), .width = wordWidth, .height = word.rect.maxY() - word.rect.minY()};
    return item;
}
}  // namespace

std::optional<std::vector<Entry>> entryCells(const Line& line) {
    std::size_t count = 0;
    for (const Phrase& phrase : line.phrases) count += phrase.wordCount;
    if (count < 3 || count % 3 != 0) return std::nullopt;
    // Every line of a document is read here: each thread keeps the list from line to line.
    thread_local std::vector<const TextItem*> words;
    words.clear();
    for (const Phrase& phrase : line.phrases) {
        for (const TextItem& word : line.wordsOf(phrase)) words.push_back(&word);
    }
    const auto byLeftEdge = [](const TextItem* a, const TextItem* b) {
        return a->rect.minX() < b->rect.minX();
    };
    // A line's words mostly stand in order already; without NaN the order is strict, and a
    // stable sort of words in order leaves them as they are.
    const bool ordered =
        std::none_of(
            words.begin(), words.end(), [](const TextItem* word) { return std::isnan(word->rect.minX()); }) &&
        std::is_sorted(words.begin(), words.end(), byLeftEdge);
    if (!ordered) std::stable_sort(words.begin(), words.end(), byLeftEdge);

    bool matches = true;
    for (std::size_t index = 0; matches && index < words.size(); index += 3) {
        matches = isCheckNumber(words[index]->text) && TBPatterns::isDateCell(words[index + 1]->text) &&
                  TBPatterns::isMoneyCell(words[index + 2]->text);
    }
    std::optional<std::vector<Entry>> entries;
    if (matches) {
        entries.emplace().reserve(words.size() / 3);
        for (std::size_t index = 0; index < words.size(); index += 3)
            entries->push_back(Entry{*words[index], *words[index + 1], *words[index + 2]});
    }
    // A line of unusually many words leaves no lasting room behind.
    if (words.capacity() > 1024) words = {};
    return entries;
}

PageLines detect(PageLines lines) {
    // 1. Nothing to do unless at least two lines list checks.
    std::size_t checkLines = 0;
    for (const auto& page : lines) {
        for (const Line& line : page) {
            if (entryCells(line)) ++checkLines;
        }
    }
    if (checkLines < 2) return lines;

    // 2. Where ordinary transaction lines put their date, description and amount.
    std::vector<double> dateXs;
    std::vector<double> descriptionXs;
    std::vector<double> amountEdges;
    for (const auto& page : lines) {
        for (const Line& line : page) {
            if (!isReferenceLine(line)) continue;
            dateXs.push_back(line.phrases[0].minX);
            descriptionXs.push_back(line.phrases[1].minX);
            amountEdges.push_back(line.phrases.back().maxX);
        }
    }
    std::sort(amountEdges.begin(), amountEdges.end());
    double amountEdge = amountEdges.empty() ? 0 : median(amountEdges);

    // 3. With several amount columns, the one a header names as money out, else the leftmost.
    const CheckColumns columns =
        dateXs.size() >= 2 ? CheckColumns::documentGeometry : CheckColumns::ownFirstEntry;
    if (columns == CheckColumns::documentGeometry) {
        std::vector<double> clusters;
        for (const double edge : amountEdges) {
            if (clusters.empty() || edge > clusters.back() + clusterGap) clusters.push_back(edge);
        }
        if (clusters.size() >= 2) {
            const std::optional<double> chosen = headerChosenEdge(lines, clusters);
            amountEdge = chosen.value_or(clusters.front());
            if (tracing()) trace(describeEdges(clusters, chosen, dateXs.size()));
        }
    }

    // 4. Split the check-entry lines of every page.
    for (auto& page : lines) {
        page = split(std::move(page), columns, dateXs, amountEdge, descriptionXs);
    }
    return lines;
}

std::vector<Line> split(std::vector<Line> lines, CheckColumns columns, std::span<const double> dateXs,
                        double amountEdge, std::span<const double> descriptionXs) {
    const double dateColumn = median({dateXs.begin(), dateXs.end()});
    const double descriptionColumn = median({descriptionXs.begin(), descriptionXs.end()});
    std::vector<Line> result;
    for (Line& line : lines) {
        const std::optional<std::vector<Entry>> entries = entryCells(line);
        if (!entries) {
            result.push_back(std::move(line));
            continue;
        }
        const double hl = std::max(1.0, line.h);
        const double gap = 0.8 * hl;
        for (std::size_t k = 0; k < entries->size(); ++k) {
            const auto& [number, date, amount] = (*entries)[k];
            const Entry& first = entries->front();

            double dateX = 0;
            double descX = 0;
            double right = 0;
            if (columns == CheckColumns::documentGeometry) {
                dateX = dateColumn;
                descX = descriptionColumn;
                right = amountEdge;
            } else {
                dateX = first[1].rect.minX();
                right = first[2].rect.maxX();
                descX = dateX + width(date) + 2 * hl;
            }
            if (descX <= dateX + width(date) + gap) descX = dateX + width(date) + 1.5 * hl;

            const std::string description = checkDescription(number.text);
            const double descWidth =
                std::max(hl * static_cast<double>(platform::Unicode::characterCount(description)) / 2,
                         2.6 * width(number));

            double amountWidth = width(amount);
            double amountX = right - amountWidth;
            if (amountX < descX + descWidth + gap) {
                amountWidth = std::max(std::min(width(amount), right - descX - descWidth - gap), 1.0);
                amountX = right - amountWidth;
            }

            std::vector<TextItem> words{
                placed(date, date.text, dateX, width(date)),
                placed(number, description, descX, descWidth),
                placed(amount, amount.text, amountX, amountWidth),
            };
            Line check = TableBuilder::detail::makeLine(line.page, std::move(words));
            check.midY += static_cast<double>(k) * 0.01;
            if (tracing()) trace(describeLine(check, right));
            result.push_back(std::move(check));
        }
    }
    std::stable_sort(
        result.begin(), result.end(), [](const Line& a, const Line& b) { return a.midY < b.midY; });
    return result;
}
}  // namespace mirovan::CheckLists
