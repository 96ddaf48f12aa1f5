/*
 * Writes a statement as a double-entry journal in Beancount or Ledger syntax. Both writers first
 * turn the typed account names and the currency into forms their syntax accepts, then build one
 * string from top to bottom: the opening balance, a two-posting entry per transaction, and a
 * closing assertion. That assertion goes in when the journal as written would reach the closing
 * balance; otherwise a comment takes its place, because a failed assertion makes the journal tools
 * report an error.
 */
#include <algorithm>
#include <array>

#include <unicode/uchar.h>

#include "engine/export/ExportText.h"
#include "engine/export/Exporter.h"
#include "platform/Unicode.h"

namespace mirovan::Exporter {
namespace {
// The Beancount writer uses this name without passing it through beancountAccount, so it must
// already be valid there.
constexpr std::string_view openingAccount = "Equity:Opening-Balances";
// The first part of each default is also the root given to a typed name that lacks one, so both
// must begin with a root that beancountAccount lists.
constexpr std::string_view defaultStatementAccount = "Assets:Bank";
constexpr std::string_view defaultCounterAccount = "Expenses:Uncategorized";

/// Beancount's account grammar: a component holds letters, decimal digits and "-".
bool isComponentCharacter(char32_t c) {
    return c == U'-' || u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
}

/// ... and begins with an upper-case letter or a decimal digit.
bool canBeginComponent(char32_t c) {
    // Letters of scripts without case, such as Chinese, are not upper-case and fail here;
    // beancountComponent then puts an "X" in front.
    return u_isupper(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
}

// Gives 0 for empty text. The visit runs on to the end of the text, so the flag protects the first
// value from being overwritten.
char32_t firstScalar(std::string_view text) {
    char32_t first = 0;
    bool found = false;
    ExportText::forEachScalar(text, [&](char32_t c) {
        if (!found) first = c;
        found = true;
    });
    return first;
}

/// Splits at `separator`, dropping empty pieces.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    // The pieces are views into `text`, which must outlive them.
    std::vector<std::string_view> result;
    std::size_t start = 0;
    // The end position itself is allowed: the piece there is empty, and `start` then passes the
    // size and ends the loop. "Assets::Bank" gives "Assets" and "Bank".
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string escapedString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + 2);
    for (const char c : text) {
        // An unescaped quote would end the Beancount string early, and an unescaped backslash
        // would change the character after it.
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string isoDate(const LocalDate& date) {
    return formatDate(date.year, date.month, date.day, "yyyy-MM-dd");
}

/// An amount as the journals write it: "-12.50 EUR".
std::string money(const ExportContext& context, const platform::Decimal& value, std::string_view currency) {
    std::string text = decimalText(value, context.digits, ".");
    text += ' ';
    text += currency;
    return text;
}

/// Ledger and hledger read a bare commodity only when it is made of letters; anything else is quoted.
/// Line breaks and other controls would start journal lines of their own, so they go first.
std::string ledgerCommodity(std::string_view currency) {
    bool onlyLetters = true;
    std::string withoutQuotes;
    ExportText::forEachScalar(cleanExportText(currency), [&](char32_t c) {
        // A quote mark counts as a non-letter although it is dropped, since inside a quoted
        // commodity it would end the name. So EUR stays bare, while $ comes out in quotes.
        if (!u_isalpha(static_cast<UChar32>(c))) onlyLetters = false;
        if (c != U'"') ExportText::append(withoutQuotes, c);
    });
    if (withoutQuotes.empty()) return "USD";
    if (onlyLetters) return withoutQuotes;
    return '"' + withoutQuotes + '"';
}

// Each line starts with ";", which both Beancount and Ledger read as a comment. `closing` is
// inserted as it is, so it must not hold a line break.
void appendClosingComment(std::string& text, const std::string& closing) {
    text += "; The statement's closing balance is ";
    text += closing;
    text += ", but the transactions don't add up to it,\n";
    text +=
        "; so no balance assertion is written. Check the statement in Mirovan before relying on these "
        "totals.\n";
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

/// Whether the closing assertion holds in the journal as written. Booked against the statement
/// account itself, the lines cancel out and the account keeps its opening balance.
bool closingHolds(const ExportContext& context, const ExportBalances& written, bool counterIsAccount) {
    // With two different accounts the context compares the balances. With one account the
    // transactions add nothing: opening 100 and closing 150 cannot hold, because +50 and -50 on
    // the same account leave 100.
    if (!counterIsAccount) return context.balancesAgree(written);
    if (!written.closing) return true;
    // A missing opening counts as zero, which is where the journal then starts.
    return written.opening.value_or(platform::Decimal()) == *written.closing;
}
}  // namespace

std::string beancountComponent(std::string_view component) {
    // Composed form first, so an accent is part of its letter rather than a separator.
    const std::string composed = platform::Unicode::nfc(component);
    std::vector<std::string> words(1);
    // Every character outside the grammar ends a word, and the words are joined with "-": "my
    // savings (joint)" becomes "My-Savings-Joint".
    ExportText::forEachScalar(composed, [&](char32_t c) {
        if (!isComponentCharacter(c)) {
            // A run of separators opens one new word at most, because the last word is still empty
            // at the second separator.
            if (!words.back().empty()) words.emplace_back();
            return;
        }
        if (words.back().empty()) {
            // The first character alone is raised, so "iPhone" becomes "IPhone". Its upper-case
            // form can be longer than one character, as "ß" gives "SS", so it is handled as a
            // string.
            words.back() = platform::Unicode::uppercased(platform::Unicode::encode(c));
        } else {
            ExportText::append(words.back(), c);
        }
    });
    std::string result;
    for (const auto& word : words) {
        if (word.empty()) continue;
        if (!result.empty()) result += '-';
        result += word;
    }
    // A typed "-" counts as a component character and can therefore come first: "-cash" becomes
    // "X-cash".
    if (!result.empty() && !canBeginComponent(firstScalar(result))) result.insert(result.begin(), 'X');
    return result;
}

std::string beancountAccount(std::string_view name, std::string_view fallback) {
    static constexpr std::array<std::string_view, 5> roots = {
        "Assets", "Liabilities", "Equity", "Income", "Expenses"};
    std::vector<std::string> components;
    for (const auto piece : pieces(name, ':')) {
        std::string component = beancountComponent(piece);
        if (!component.empty()) components.push_back(std::move(component));
    }
    if (components.empty()) return std::string(fallback);

    // The root is matched without regard to case and then replaced by Beancount's own spelling, so
    // "ASSETS:bank" becomes "Assets:Bank".
    const std::string first = platform::Unicode::caseFolded(components.front());
    const auto root = std::find_if(roots.begin(), roots.end(), [&](std::string_view candidate) {
        return platform::Unicode::caseFolded(candidate) == first;
    });
    if (root != roots.end()) {
        components.front() = std::string(*root);
    } else {
        // A name without a known root takes the fallback's: "My Bank" with the fallback
        // "Assets:Bank" becomes "Assets:My-Bank".
        const auto fallbackPieces = pieces(fallback, ':');
        components.insert(components.begin(),
                          std::string(fallbackPieces.empty() ? "Assets" : fallbackPieces.front()));
    }
    // Beancount needs at least one component below the root, so a bare "expenses" becomes
    // "Expenses:Account".
    if (components.size() == 1) components.emplace_back("Account");

    std::string account;
    for (const auto& component : components) {
        if (!account.empty()) account += ':';
        account += component;
    }
    return account;
}

std::string beancountCurrency(std::string_view code) {
    std::string kept;
    // Upper-casing comes before the checks, so "eur" passes as "EUR". A lone "€" leaves nothing
    // and ends as "USD".
    for (const char c : platform::Unicode::uppercased(code)) {
        const bool letterOrDigit = platform::Unicode::isASCIILetter(c) || platform::Unicode::isASCIIDigit(c);
        if (letterOrDigit || std::string_view("'._-").find(c) != std::string_view::npos) kept += c;
    }
    // Beancount's commodity grammar: a capital first, a capital or digit last, 2 to 24 characters.
    const auto isCapital = platform::Unicode::isASCIIUppercase;
    const auto isCapitalOrDigit = [](char c) {
        return platform::Unicode::isASCIIUppercase(c) || platform::Unicode::isASCIIDigit(c);
    };
    if (kept.size() < 2 || kept.size() > 24 || !isCapital(kept.front()) || !isCapitalOrDigit(kept.back()))
        return "USD";
    return kept;
}

std::string ledgerAccount(std::string_view name, std::string_view fallback) {
    // Two spaces or a tab end an account name and ";" starts a comment, so each becomes one space.
    std::string account;
    // A separator is only remembered and is written when another character follows. Runs therefore
    // shrink to one space and the ends carry none: " Bank;  Main " becomes "Bank Main".
    bool pendingSpace = false;
    ExportText::forEachScalar(name, [&](char32_t c) {
        const bool separator =
            c == U';' || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || platform::Unicode::isWhiteSpace(c);
        if (separator) {
            pendingSpace = !account.empty();
            return;
        }
        if (pendingSpace) account += ' ';
        pendingSpace = false;
        ExportText::append(account, c);
    });
    return account.empty() ? std::string(fallback) : account;
}

Bytes beancount(const ExportContext& context) {
    const std::string account = beancountAccount(context.options.accountName, defaultStatementAccount);
    const std::string counter = beancountAccount(context.options.counterAccount, defaultCounterAccount);
    const std::string currency = beancountCurrency(context.currency);
    // Without a start, open no later than the closing day: a later opening would come after the
    // closing assertion, which then fails.
    const LocalDate opened =
        context.spanStart().value_or(context.spanEnd().value_or(utcCalendarDate(context.input.generatedAt)));
    // Accounts are opened and padded one day ahead, so both directives come before the opening
    // assertion and the first transactions. An opening on 2024-03-01 gives 2024-02-29.
    const std::string dayBefore = isoDate(addingDays(opened, -1));
    const ExportBalances balances = context.balances();

    std::string text = "option \"operating_currency\" \"" + currency + "\"\n\n";
    // Beancount refuses a second "open" of one account, so each is opened once.
    text += dayBefore + " open " + account + " " + currency + "\n";
    if (counter != account) text += dayBefore + " open " + counter + "\n";
    if (balances.opening) {
        // The typed names can resolve to the opening account too, and it must not be opened twice.
        if (openingAccount != account && openingAccount != counter) {
            text += dayBefore + " open " + std::string(openingAccount) + "\n";
        }
        text += "\n";
        // Beancount reports a pad that has nothing to fill as an error. A zero balance holds
        // without one, as nothing is booked before it.
        if (!balances.opening->isZero())
            text += dayBefore + " pad " + account + " " + std::string(openingAccount) + "\n";
        // Beancount checks a balance at the start of its day, so this one is tested before the
        // transactions of the same day.
        text += isoDate(opened) + " balance " + account + " " + money(context, *balances.opening, currency) +
                "\n\n";
    } else {
        text += "\n";
    }

    for (const Transaction& transaction : context.sortedTransactions()) {
        text += isoDate(transaction.date) + " * \"" +
                escapedString(cleanExportText(transaction.description)) + "\"\n";
        if (transaction.reference) {
            const std::string reference = cleanExportText(*transaction.reference);
            if (!reference.empty()) text += "  reference: \"" + escapedString(reference) + "\"\n";
        }
        text += "  " + account + "  " + money(context, transaction.amount, currency) + "\n";
        // The negated amount makes the two postings sum to zero, as Beancount requires of each
        // transaction.
        text += "  " + counter + "  " + money(context, transaction.amount.negated(), currency) + "\n\n";
    }

    const auto closed = context.spanEnd();
    if (balances.closing && closed) {
        if (closingHolds(context, balances, counter == account)) {
            // Dated one day after the end, since an assertion on the closing day itself would be
            // checked before that day's transactions.
            text += isoDate(addingDays(*closed, 1)) + " balance " + account + " " +
                    money(context, *balances.closing, currency) + "\n";
        } else {
            appendClosingComment(text, money(context, *balances.closing, currency));
        }
    }
    return bytesOf(text);
}

Bytes ledger(const ExportContext& context) {
    const std::string account = ledgerAccount(context.options.accountName, defaultStatementAccount);
    const std::string counter = ledgerAccount(context.options.counterAccount, defaultCounterAccount);
    const std::string currency = ledgerCommodity(context.currency);
    const auto opened = context.spanStart();
    const ExportBalances balances = context.balances();

    std::string text = "; Exported by Mirovan\n\n";
    // Without a date there is no opening entry, and the journal then starts from zero.
    ExportBalances written{.opening = opened ? balances.opening : std::nullopt, .closing = balances.closing};
    if (written.opening) {
        const std::string opening = money(context, *written.opening, currency);
        text += isoDate(*opened) + " * Opening balance\n";
        // "100.00 EUR = 100.00 EUR" books the amount and asserts the resulting balance in one
        // posting.
        text += "    " + account + "    " + opening + " = " + opening + "\n";
        // A posting without an amount receives whatever balances the entry, here the negated
        // opening.
        text += "    " + std::string(openingAccount) + "\n\n";
    }

    for (const Transaction& transaction : context.sortedTransactions()) {
        const std::string description = cleanExportText(transaction.description);
        text += isoDate(transaction.date) + " * " + (description.empty() ? "(no description)" : description) +
                "\n";
        if (transaction.reference) {
            const std::string reference = cleanExportText(*transaction.reference);
            // An indented comment above the postings belongs to the transaction, and its
            // "reference:" form is read as a tag with a value.
            if (!reference.empty()) text += "    ; reference: " + reference + "\n";
        }
        text += "    " + account + "    " + money(context, transaction.amount, currency) + "\n";
        text += "    " + counter + "\n\n";
    }

    const auto closed = context.spanEnd();
    if (written.closing && closed) {
        if (closingHolds(context, written, counter == account)) {
            text += isoDate(*closed) + " * Closing balance\n";
            // A posting of zero changes nothing and serves to carry the assertion. It has to
            // follow the transactions, because Ledger checks it against the postings it has read
            // so far.
            text += "    " + account + "    0 " + currency + " = " +
                    money(context, *written.closing, currency) + "\n";
            // Its amount is left out and works out as zero; it gives the entry a second posting.
            text += "    Equity:Reconciliation\n";
        } else {
            appendClosingComment(text, money(context, *written.closing, currency));
        }
    }
    return bytesOf(text);
}
}  // namespace mirovan::Exporter
