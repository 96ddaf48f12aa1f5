#include "engine/records/KeyedCoding.h"

#include <charconv>
#include <cstdint>
#include <limits>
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

std::string numberText(const nlohmann::json& value) {
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

/// Keeps the text of fraction and exponent numbers, which a double would round.
class ExactNumberParser : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    bool number_float(double /*rounded*/, const std::string& text) {
        nlohmann::json::binary_t bytes(std::vector<std::uint8_t>(text.begin(), text.end()),
                                       numberTextSubtype);
        return binary(bytes);
    }
};

std::optional<platform::Decimal> decimalFromText(std::string_view text) {
    std::int64_t exponent = 0;
    const std::size_t marker = text.find_first_of("eE");
    if (marker != std::string_view::npos) {
        std::string_view exponentText = text.substr(marker + 1);
        if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
        const auto [end, error] =
            std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
        if (error != std::errc{} || end != exponentText.data() + exponentText.size()) return std::nullopt;
        if (exponent > platform::Decimal::maxScale || exponent < -platform::Decimal::maxScale)
            return std::nullopt;
        text = text.substr(0, marker);
    }
    std::optional<platform::Decimal> value = platform::Decimal::parse(text);
    if (!value || exponent == 0) return value;
    if (exponent < 0) return platform::Decimal::fromParts(value->mantissa(), value->scale() - int(exponent));
    for (std::int64_t step = 0; step < exponent && value; ++step) value = value->multiplying(10);
    return value;
}

void writeValue(const nlohmann::json& value, std::string& out) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto member = value.begin(); member != value.end(); ++member) {
                if (!first) out += ',';
                first = false;
                out += nlohmann::json(member.key()).dump();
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
        case nlohmann::json::value_t::binary:
            if (!holdsNumberText(value)) platform::fatal("keyed coding: a binary value has no JSON form");
            out += numberText(value);
            return;
        default: out += value.dump(); return;
    }
}
}  // namespace

nlohmann::json parse(std::string_view text) {
    nlohmann::json result;
    ExactNumberParser parser(result);
    try {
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

nlohmann::json encodeDecimal(const platform::Decimal& value) {
    const std::string text = value.toString();
    return nlohmann::json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), numberTextSubtype);
}

platform::Decimal decodeDecimal(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return *platform::Decimal::fromParts(value.get<std::uint64_t>(), 0);
    }
    if (value.is_number_integer()) return platform::Decimal(value.get<std::int64_t>());
    if (holdsNumberText(value)) {
        const std::string text = numberText(value);
        if (const auto decimal = decimalFromText(text)) return *decimal;
        throw DecodingError(DecodingError::Case::dataCorrupted, "", "number does not fit a decimal: " + text);
    }
    if (value.is_number_float()) failType("a decimal read from its number text");
    failType("a number");
}

double decodeDouble(const nlohmann::json& value) {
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
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            failType("a 64-bit integer");
        }
        return std::int64_t(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    failType("an integer");
}

std::string decodeString(const nlohmann::json& value) {
    return platform::KeyedCoding::decodeString<DecodingError>(value);
}

bool decodeBool(const nlohmann::json& value) {
    return platform::KeyedCoding::decodeBool<DecodingError>(value);
}

const nlohmann::json& requireObject(const nlohmann::json& value) {
    return platform::KeyedCoding::requireObject<DecodingError>(value);
}
}  // namespace mirovan::KeyedCoding
