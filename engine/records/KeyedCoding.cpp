/*
 * Reads and writes the engine's JSON without rounding decimals. The parser stores a number with a
 * fraction or exponent as its text, in a tagged binary value; decodeDecimal and decodeDouble read
 * that text, and encodeDecimal makes the same kind of value. Both write and Writer go through
 * writeValue, which puts the text back without quotes. nlohmann's own dump would print such a
 * value as an object of bytes.
 */
#include "engine/records/KeyedCoding.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <system_error>

#include "platform/Fatal.h"

namespace mirovan::KeyedCoding {
namespace {
// Marks a DOM value that holds a number's exact text. JSON text has no binary values, so nothing
// read from outside can be mistaken for one.
constexpr std::uint8_t numberTextSubtype = 0xDE;

[[noreturn]] void failType(const std::string& expected) {
    platform::KeyedCoding::failType<DecodingError>(expected);
}

bool holdsNumberText(const nlohmann::json& value) {
    return value.is_binary() && value.get_binary().has_subtype() &&
           value.get_binary().subtype() == numberTextSubtype;
}

// Call only after holdsNumberText: get_binary throws for a value of another type.
std::string numberText(const nlohmann::json& value) {
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

/// Keeps the text of fraction and exponent numbers, which a double would round.
class ExactNumberParser : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    // Integers too large for 64 bits also arrive here, so their digits are kept as well.
    bool number_float(double /*rounded*/, const std::string& text) {
        nlohmann::json::binary_t bytes(std::vector<std::uint8_t>(text.begin(), text.end()),
                                       numberTextSubtype);
        // The handler takes a non-const reference and moves from it, which is why bytes is a named
        // variable.
        return binary(bytes);
    }
};

// Parses the digits before the exponent exactly, then applies the exponent. With 1.5 held as 15 at
// scale 1, "1.5e-2" becomes 15 at scale 1 + 2 = 3, or 0.015, and "1.5e2" is multiplied by 10
// twice, giving 150.
std::optional<platform::Decimal> decimalFromText(std::string_view text) {
    std::int64_t exponent = 0;
    const std::size_t marker = text.find_first_of("eE");
    if (marker != std::string_view::npos) {
        std::string_view exponentText = text.substr(marker + 1);
        // JSON allows "1e+5", but from_chars does not accept a leading plus.
        if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
        const auto [end, error] =
            std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
        if (error != std::errc{} || end != exponentText.data() + exponentText.size()) return std::nullopt;
        // Bounds the loop below and keeps the cast to int in range; a short text such as
        // "0e999999999" could otherwise ask for that many steps.
        if (exponent > platform::Decimal::maxScale || exponent < -platform::Decimal::maxScale)
            return std::nullopt;
        text = text.substr(0, marker);
    }
    std::optional<platform::Decimal> value = platform::Decimal::parse(text);
    if (!value || exponent == 0) return value;
    if (exponent < 0) return platform::Decimal::fromParts(value->mantissa(), value->scale() - int(exponent));
    // A product that does not fit leaves value empty, which ends the loop and is returned as the
    // failure.
    for (std::int64_t step = 0; step < exponent && value; ++step) value = value->multiplying(10);
    return value;
}

/// Text that nlohmann's `dump` writes between quotes as it is: no escapes and nothing to check.
bool isPlainText(const std::string& text) {
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        // Bytes from 0x80 up belong to non-ASCII text, which needs the UTF-8 check that dump
        // makes.
        if (code < 0x20 || code >= 0x7F || byte == '"' || byte == '\\') return false;
    }
    return true;
}

void writeString(const std::string& text, std::string& out) {
    if (!isPlainText(text)) {
        out += nlohmann::json(text).dump();  // escapes, and fails on text that is not UTF-8
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

template <class Number>
void writeInteger(Number number, std::string& out) {
    // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
    // room.
    std::array<char, 24> digits{};
    const char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

/// The text `dump` writes for a double: its own shortest form, and null for what JSON cannot hold.
void writeDouble(double number, std::string& out) {
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    std::array<char, 64> digits{};
    // Unlike std::to_chars, this writes 1 as "1.0", so the text stays the same as dump's.
    const char* const end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), number);
    out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void writeValue(const nlohmann::json& value, std::string& out) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            // nlohmann::json holds members in a std::map, so they come out in the sorted order
            // that write promises.
            for (auto member = value.begin(); member != value.end(); ++member) {
                if (!first) out += ',';
                first = false;
                writeString(member.key(), out);
                out += ':';
                writeValue(member.value(), out);
            }
            out += '}';
            return;
        }
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                writeValue(element, out);
            }
            out += ']';
            return;
        }
        case nlohmann::json::value_t::binary: {
            // Only binary values tagged as number text can be written; another one is a
            // programming error, not bad input.
            if (!holdsNumberText(value)) platform::fatal("keyed coding: a binary value has no JSON form");
            const auto& bytes = value.get_binary();
            out.append(bytes.begin(), bytes.end());
            return;
        }
        case nlohmann::json::value_t::string: writeString(value.get_ref<const std::string&>(), out); return;
        case nlohmann::json::value_t::number_integer: writeInteger(value.get<std::int64_t>(), out); return;
        // Kept apart from the signed case because values above the int64 maximum would not survive
        // that conversion.
        case nlohmann::json::value_t::number_unsigned: writeInteger(value.get<std::uint64_t>(), out); return;
        case nlohmann::json::value_t::number_float: writeDouble(value.get<double>(), out); return;
        default: out += value.dump(); return;
    }
}
}  // namespace

nlohmann::json parse(std::string_view text) {
    nlohmann::json result;
    ExactNumberParser parser(result);
    try {
        // The returned flag can be ignored, since the DOM handler throws on a syntax error.
        nlohmann::json::sax_parse(text, &parser);
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(
            DecodingError::Case::dataCorrupted, "", std::string("not valid JSON: ") + error.what());
    }
    return result;
}

std::string write(const nlohmann::json& value) {
    std::string out;
    writeValue(value, out);
    return out;
}

void Writer::value(const nlohmann::json& value) {
    // The value is formatted whole before the size is checked, so a large one should be split into
    // members by the caller.
    writeValue(value, m_buffer);
    flushWhenFull();
}

// Neither this nor punctuation checks the buffer size; their text waits for the next value or
// flush.
void Writer::key(const std::string& key) {
    writeString(key, m_buffer);
    m_buffer += ':';
}

void Writer::punctuation(char mark) { m_buffer += mark; }

void Writer::flush() {
    m_stream.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_buffer.clear();
}

void Writer::flushWhenFull() {
    // One buffer of about this size, reused: a large value's text is never held whole.
    constexpr std::size_t bufferSize = 64 * 1024;
    if (m_buffer.size() >= bufferSize) flush();
}

nlohmann::json encodeDecimal(const platform::Decimal& value) {
    const std::string text = value.toString();
    // Uses the same tag as the parser, so decodeDecimal accepts the result without a trip through
    // JSON text.
    return nlohmann::json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), numberTextSubtype);
}

platform::Decimal decodeDecimal(const nlohmann::json& value) {
    // Tested first because is_number_integer is also true for unsigned numbers, and the signed
    // branch cannot hold the upper half of their range.
    if (value.is_number_unsigned()) {
        return *platform::Decimal::fromParts(value.get<std::uint64_t>(), 0);
    }
    if (value.is_number_integer()) return platform::Decimal(value.get<std::int64_t>());
    if (holdsNumberText(value)) {
        const std::string text = numberText(value);
        if (const auto decimal = decimalFromText(text)) return *decimal;
        throw DecodingError(DecodingError::Case::dataCorrupted, "", "number does not fit a decimal: " + text);
    }
    // A plain double did not come from parse and may already be rounded, so it is refused rather
    // than converted.
    if (value.is_number_float()) failType("a decimal read from its number text");
    failType("a number");
}

double decodeDouble(const nlohmann::json& value) {
    // Covers integers and doubles set in memory; a parsed fraction such as 0.1 takes the text
    // branch below.
    if (value.is_number()) return value.get<double>();
    if (holdsNumberText(value)) {
        const std::string text = numberText(value);
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc{} && end == text.data() + text.size()) return number;
        throw DecodingError(DecodingError::Case::dataCorrupted, "", "number does not fit a double: " + text);
    }
    failType("a number");
}

std::int64_t decodeInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        // 9223372036854775807 is the largest value accepted; one more would turn negative in the
        // cast.
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            failType("a 64-bit integer");
        }
        return std::int64_t(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // Parsed numbers such as 1.0 and 1e3 also fail here, because they are held as text even when
    // their value is whole.
    failType("an integer");
}

std::string decodeString(const nlohmann::json& value) {
    return platform::KeyedCoding::decodeString<DecodingError>(value);
}

bool decodeBool(const nlohmann::json& value) {
    return platform::KeyedCoding::decodeBool<DecodingError>(value);
}

// Returns the argument itself and not a copy, so the reference is valid only as long as the JSON
// passed in.
const nlohmann::json& requireObject(const nlohmann::json& value) {
    return platform::KeyedCoding::requireObject<DecodingError>(value);
}
}  // namespace mirovan::KeyedCoding
