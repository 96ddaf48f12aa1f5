// Open Financial Exchange: OFX 1.0.2 (SGML) and OFX 2.2 (XML), https://www.financialexchange.org

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <unicode/gregocal.h>
#include <unicode/normalizer2.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include "engine/export/ExportText.h"
#include "engine/export/Exporter.h"
#include "platform/Unicode.h"
#include "platform/Windows1252.h"

namespace mirovan::Exporter {
namespace {
// The blank line at the end separates the header from the body. CHARSET:1252 must agree with
// appendWindows1252, which encodes the element values of the SGML forms.
constexpr std::string_view sgmlHeader =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
    "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
// The XML form declares UTF-8, and its values are written as UTF-8 without conversion.
constexpr std::string_view xmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<?OFX OFXHEADER=\"200\" VERSION=\"220\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n";
// Both limits count characters, not bytes, and are applied before escaping, so "&" counts as one
// although it is written as "&amp;".
constexpr std::size_t shortTextLimit = 32;
constexpr std::size_t memoLimit = 255;
/// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr double referenceDateOffset = 978307200.0;

/// The first `limit` characters; byte length bounds the character count, which spares the
/// grapheme walk for short texts.
std::string prefix(std::string_view text, std::size_t limit) {
    // A character takes at least one byte, so a text of at most `limit` bytes cannot have more
    // characters than that.
    if (text.size() <= limit) return std::string(text);
    return platform::Unicode::characterPrefix(text, limit);
}

bool longerThan(std::string_view text, std::size_t limit) {
    // The byte test is cheap and settles short texts. Twenty two-byte letters take 40 bytes and
    // pass it for a limit of 32, but the count of 20 then gives false.
    return text.size() > limit && platform::Unicode::characterCount(text) > limit;
}

/// Element text without what XML forbids or an SGML line cannot hold: control characters
/// become spaces and U+FFFE and U+FFFF are dropped. Malformed UTF-8 reads as U+FFFD.
std::string ofxText(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    ExportText::forEachScalar(text, [&](char32_t c) {
        if (c == 0xFFFE || c == 0xFFFF) return;
        // A space instead of nothing keeps words apart: a line break between "Card" and "payment"
        // leaves "Card payment".
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) c = U' ';
        ExportText::append(safe, c);
    });
    return safe;
}

// Noon GMT keeps the calendar day when a reader converts to local time: at UTC-12 it is midnight
// of the same day, at UTC+11 it is 23:00. The date 2024-03-05 becomes "20240305120000[0:GMT]".
std::string noonForm(const LocalDate& date) {
    std::array<char, 48> buffer{};
    const int written = std::snprintf(buffer.data(),
                                      buffer.size(),
                                      "%04lld%02lld%02lld120000[0:GMT]",
                                      static_cast<long long>(date.year),
                                      static_cast<long long>(date.month),
                                      static_cast<long long>(date.day));
    return std::string(buffer.data(), static_cast<std::size_t>(written));
}

// The defaults are also the result of a failed conversion, 1970-01-01 00:00:00.
struct UTCFields {
    std::int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

UTCFields utcFields(double instant) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), status);
    // ICU counts milliseconds from 1970, so instant 0 becomes 978307200000, the start of 2001. The
    // floor drops fractions of a millisecond towards the past, also for negative instants.
    calendar.setTime(std::floor((instant + referenceDateOffset) * 1000.0), status);
    // ICU counts months from 0, hence the 1 added to the month. The extended year runs on through
    // zero and below, where the plain year field would count within an era.
    UTCFields fields{.year = calendar.get(UCAL_EXTENDED_YEAR, status),
                     .month = calendar.get(UCAL_MONTH, status) + 1,
                     .day = calendar.get(UCAL_DATE, status),
                     .hour = calendar.get(UCAL_HOUR_OF_DAY, status),
                     .minute = calendar.get(UCAL_MINUTE, status),
                     .second = calendar.get(UCAL_SECOND, status)};
    // ICU calls do nothing once `status` holds a failure, so one test at the end covers every step
    // above.
    return U_FAILURE(status) ? UTCFields{} : fields;
}

// Covers the three mark categories of Unicode: nonspacing, spacing and enclosing.
bool isMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

/// Appends text as lossy Windows-1252: a character the code page lacks becomes its compatibility
/// decomposition without accents when that fits ("ő" → "o", "ﬁ" → "fi"), else "?"; lone accents
/// vanish.
void appendWindows1252(Bytes& bytes, std::string_view utf8) {
    // ASCII bytes are the same in UTF-8 and Windows-1252, so such text is copied without
    // normalising or decoding it.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        bytes.insert(bytes.end(), utf8.begin(), utf8.end());
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFKDInstance(status);
    // Composing first lets a letter typed with a separate accent match its single byte: "e" plus
    // an acute accent becomes "é", which the code page has. Without this step the accent would be
    // dropped.
    const std::string composed = platform::Unicode::nfc(utf8);
    ExportText::forEachScalar(composed, [&](char32_t c) {
        if (const auto byte = platform::Windows1252::encode(c)) {
            bytes.push_back(*byte);
            return;
        }
        // A mark still alone after composing has no single-character form with its base letter,
        // which has already been handled.
        if (isMark(c)) return;
        std::string replacement;
        icu::UnicodeString parts;
        // Without a decomposition, or when ICU gave no normaliser, `replacement` stays empty and
        // becomes "?" below.
        if (U_SUCCESS(status) && decomposition->getDecomposition(static_cast<UChar32>(c), parts)) {
            std::string partsText;
            parts.toUTF8String(partsText);
            // Each part is tried separately: "ő" splits into "o" and an accent that is dropped.
            // "⅓" splits into "1", a fraction slash and "3"; the slash has no byte, so the result
            // is "1?3".
            ExportText::forEachScalar(partsText, [&](char32_t part) {
                if (const auto byte = platform::Windows1252::encode(part)) {
                    replacement += static_cast<char>(*byte);
                } else if (!isMark(part)) {
                    replacement += '?';
                }
            });
        }
        if (replacement.empty()) replacement = "?";
        bytes.insert(bytes.end(), replacement.begin(), replacement.end());
    });
}

/// Builds the document line by line in one variant's form and encoding. Only element values can
/// hold text outside ASCII, so the SGML forms encode each value as it is added, sparing a second
/// copy of the whole document.
class OFXDocument {
public:
    OFXDocument(OFXVariant variant, std::size_t transactionCount)
        : m_lineEnd(variant == OFXVariant::xml ? "\n" : "\r\n"), m_sgml(variant != OFXVariant::xml) {
        // A hint that spares regrowth, not a limit: 100 transactions reserve 34,048 bytes.
        m_bytes.reserve(2048 + transactionCount * 320);  // about one record's bytes each
        // Written here so that the header precedes every element.
        append(m_sgml ? sgmlHeader : xmlHeader);
    }

    void open(std::string_view aggregate) { line("<", aggregate); }
    void close(std::string_view aggregate) { line("</", aggregate); }
    // `value` is plain text: control characters and markup are dealt with here, so callers must
    // not escape it beforehand.
    void element(std::string_view name, std::string_view value) {
        const std::string tagged = ofxTag(name, ofxText(value), m_sgml, m_lineEnd);
        if (!m_sgml) {
            append(tagged);
            return;
        }
        // The tag has two characters besides its name, "<" and ">". In "<MEMO>Café" plus CR LF the
        // value starts at 6 and ends two bytes before the end; that slice alone goes through the
        // Windows-1252 step.
        const std::size_t openingTag = name.size() + 2;
        const std::string_view escaped =
            std::string_view(tagged).substr(openingTag, tagged.size() - openingTag - m_lineEnd.size());
        append(std::string_view(tagged).substr(0, openingTag));
        appendWindows1252(m_bytes, escaped);
        append(m_lineEnd);
    }
    // Callable only on an expiring document, because it moves the buffer out and leaves the
    // document unusable as a source of output.
    [[nodiscard]] Bytes bytes() && { return std::move(m_bytes); }

private:
    void append(std::string_view text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }
    void line(std::string_view start, std::string_view aggregate) {
        append(start);
        append(aggregate);
        append(">");
        append(m_lineEnd);
    }

    // A view of a string literal, which lives as long as the program, so nothing needs to own it.
    std::string_view m_lineEnd;
    bool m_sgml;
    Bytes m_bytes;
};

// Writes one complete STMTTRN record. The identifier comes from the caller, because it depends on
// the transactions written before.
void writeTransaction(OFXDocument& document, const ExportContext& context, const Transaction& transaction,
                      const std::string& identifier) {
    const std::string text = cleanExportText(transaction.description);
    document.open("STMTTRN");
    // Anything not negative, zero included, is a CREDIT; TRNAMT keeps its own sign.
    document.element("TRNTYPE", transaction.amount.isNegative() ? "DEBIT" : "CREDIT");
    document.element("DTPOSTED", noonForm(transaction.date));
    document.element("TRNAMT", decimalText(transaction.amount, context.digits, "."));
    document.element("FITID", identifier);
    if (transaction.reference) {
        const std::string reference = cleanExportText(*transaction.reference);
        if (!reference.empty()) document.element("REFNUM", prefix(reference, shortTextLimit));
    }
    document.element("NAME", text.empty() ? "(no description)" : prefix(text, shortTextLimit));
    // Written only when NAME had to be cut. A description of 40 characters puts its first 32 in
    // NAME and all 40 in MEMO; one of 300 is cut to 255 here.
    if (longerThan(text, shortTextLimit)) document.element("MEMO", prefix(text, memoLimit));
    document.close("STMTTRN");
}
}  // namespace

// The name is written unescaped and must be a valid tag, while the value is escaped. NAME with
// "A&B" gives "<NAME>A&amp;B", followed by "</NAME>" in the XML form.
std::string ofxTag(std::string_view name, std::string_view value, bool openOnly, std::string_view lineEnd) {
    std::string line = "<";
    line += name;
    line += '>';
    line += xmlEscape(value);
    if (!openOnly) {
        line += "</";
        line += name;
        line += '>';
    }
    line += lineEnd;
    return line;
}

std::string xmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the bytes means the "&" of a new entity is not escaped again. UTF-8 sequences
    // pass intact, since their bytes are all above the ASCII range.
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Instant 0 gives "20010101000000[0:GMT]", and 86399 gives "20010101235959[0:GMT]".
std::string ofxDateTime(double instant) {
    const UTCFields fields = utcFields(instant);
    std::array<char, 64> buffer{};
    const int written = std::snprintf(buffer.data(),
                                      buffer.size(),
                                      "%04d%02d%02d%02d%02d%02d[0:GMT]",
                                      fields.year,
                                      fields.month,
                                      fields.day,
                                      fields.hour,
                                      fields.minute,
                                      fields.second);
    return std::string(buffer.data(), static_cast<std::size_t>(written));
}

LocalDate utcCalendarDate(double instant) {
    // Taken in UTC, the day does not depend on the time zone of the machine: 86400 is 2001-01-02
    // everywhere.
    const UTCFields fields = utcFields(instant);
    return LocalDate{.year = fields.year, .month = fields.month, .day = fields.day};
}

// Writes a sign-on response, then one statement response with account, transactions and balance.
// The account kind chooses the card or bank aggregates, and the variant adds the Intuit elements.
Bytes ofx(const ExportContext& context, OFXVariant variant) {
    const bool card = context.options.accountKind == AccountKind::creditCard;
    const std::string_view messageSet = card ? "CREDITCARDMSGSRSV1" : "BANKMSGSRSV1";
    const std::string_view transactionResponse = card ? "CCSTMTTRNRS" : "STMTTRNRS";
    const std::string_view statementResponse = card ? "CCSTMTRS" : "STMTRS";
    const double generatedAt = context.input.generatedAt;
    const LocalDate exportDay = utcCalendarDate(generatedAt);
    // Either end of the period falls back to the export day on its own when the context has none.
    const std::string startText = noonForm(context.periodStart().value_or(exportDay));
    const std::string endText = noonForm(context.periodEnd().value_or(exportDay));

    OFXDocument document(variant, context.transactions.size());
    document.open("OFX");
    document.open("SIGNONMSGSRSV1");
    document.open("SONRS");
    document.open("STATUS");
    document.element("CODE", "0");
    document.element("SEVERITY", "INFO");
    document.close("STATUS");
    document.element("DTSERVER", ofxDateTime(generatedAt));
    document.element("LANGUAGE", "ENG");
    if (variant == OFXVariant::sgmlIntuit) {
        const auto& bankName = context.input.info.bankName;
        document.open("FI");
        // Control characters go before the cut, so they cannot change what is counted.
        document.element("ORG", bankName ? prefix(ofxText(*bankName), shortTextLimit) : "Mirovan");
        document.element("FID", context.options.intuitBankID);
        document.close("FI");
        document.element("INTU.BID", context.options.intuitBankID);
    }
    document.close("SONRS");
    document.close("SIGNONMSGSRSV1");

    document.open(messageSet);
    document.open(transactionResponse);
    document.element("TRNUID", "1");
    document.open("STATUS");
    document.element("CODE", "0");
    document.element("SEVERITY", "INFO");
    document.close("STATUS");
    document.open(statementResponse);
    document.element("CURDEF", context.currency);
    const std::string accountID = context.accountID();
    if (card) {
        document.open("CCACCTFROM");
        document.element("ACCTID", accountID);
        document.close("CCACCTFROM");
    } else {
        document.open("BANKACCTFROM");
        document.element("BANKID", "000000000");
        document.element("ACCTID", accountID);
        // Cards were handled above, so every kind other than savings is written as CHECKING.
        document.element("ACCTTYPE",
                         context.options.accountKind == AccountKind::savings ? "SAVINGS" : "CHECKING");
        document.close("BANKACCTFROM");
    }

    document.open("BANKTRANLIST");
    document.element("DTSTART", startText);
    document.element("DTEND", endText);
    // Identical lines get distinct identifiers because they share one count of what was issued.
    std::unordered_map<std::string, std::int64_t> seen;
    seen.reserve(context.transactions.size());
    // The identifier map is filled as the loop runs, so makeTransactionID must be called once per
    // transaction.
    for (const Transaction& transaction : context.transactions) {
        writeTransaction(document, context, transaction, makeTransactionID(transaction, context, seen));
    }
    document.close("BANKTRANLIST");

    document.open("LEDGERBAL");
    // The balance element is written in any case; without a closing balance it states zero.
    const auto closing = context.balances().closing.value_or(platform::Decimal());
    document.element("BALAMT", decimalText(closing, context.digits, "."));
    document.element("DTASOF", endText);
    document.close("LEDGERBAL");
    document.close(statementResponse);
    document.close(transactionResponse);
    document.close(messageSet);
    document.close("OFX");

    // The move is required by bytes() and hands over the buffer without copying it.
    return std::move(document).bytes();
}
}  // namespace mirovan::Exporter
