/*
 * Converts exhibit options and their time zone to and from keyed JSON, and names the option keys.
 * The zone is a nested object holding just its identifier; reading looks that name up again, so a
 * stored zone loads only where the lookup knows it. The option keys are repeated in the writer,
 * the reader and rawValue, and must change together.
 */
#include "messages/records/ExhibitOptions.h"

#include "messages/records/KeyedCoding.h"

namespace pelliton {
nlohmann::json writeValue(const workbook::TimeZone& value) {
    nlohmann::json json = nlohmann::json::object();
    json["identifier"] = value.identifier();
    return json;
}

workbook::TimeZone readValue(const nlohmann::json& json, workbook::TimeZone*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    const std::string identifier = KeyedCoding::required<std::string>(object, "identifier");
    std::optional<workbook::TimeZone> zone = workbook::TimeZone::named(identifier);
    // An unknown name becomes an error here rather than quietly reading as some other zone.
    if (!zone) {
        // The path is written out by hand because the member itself was read without trouble; the
        // failure is found after that call has returned.
        throw DecodingError(
            DecodingError::Case::dataCorrupted, "identifier", "unknown time zone \"" + identifier + "\"");
    }
    // A dereferenced optional is not moved by itself on return; without the move the zone would be
    // copied.
    return std::move(*zone);
}

nlohmann::json writeValue(const ExhibitOptions& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::putOptional(json, "caseName", value.caseName);
    KeyedCoding::putOptional(json, "exhibitLabel", value.exhibitLabel);
    KeyedCoding::putOptional(json, "preparedBy", value.preparedBy);
    KeyedCoding::putOptional(json, "batesPrefix", value.batesPrefix);
    KeyedCoding::put(json, "batesStart", value.batesStart);
    KeyedCoding::put(json, "includeCoverPage", value.includeCoverPage);
    KeyedCoding::put(json, "includeVerificationPage", value.includeVerificationPage);
    KeyedCoding::put(json, "timeZone", value.timeZone);
    return json;
}

// The four texts may be absent; the stamp number, both page switches and the zone are required, so
// the struct's defaults do not fill in for them.
ExhibitOptions readValue(const nlohmann::json& json, ExhibitOptions*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return ExhibitOptions{
        .caseName = KeyedCoding::optional<std::string>(object, "caseName"),
        .exhibitLabel = KeyedCoding::optional<std::string>(object, "exhibitLabel"),
        .preparedBy = KeyedCoding::optional<std::string>(object, "preparedBy"),
        .batesPrefix = KeyedCoding::optional<std::string>(object, "batesPrefix"),
        .batesStart = KeyedCoding::required<std::int64_t>(object, "batesStart"),
        .includeCoverPage = KeyedCoding::required<bool>(object, "includeCoverPage"),
        .includeVerificationPage = KeyedCoding::required<bool>(object, "includeVerificationPage"),
        .timeZone = KeyedCoding::required<workbook::TimeZone>(object, "timeZone"),
    };
}

std::string_view rawValue(ExhibitOptions::CodingKeys key) {
    switch (key) {
        case ExhibitOptions::CodingKeys::caseName: return "caseName";
        case ExhibitOptions::CodingKeys::exhibitLabel: return "exhibitLabel";
        case ExhibitOptions::CodingKeys::preparedBy: return "preparedBy";
        case ExhibitOptions::CodingKeys::batesPrefix: return "batesPrefix";
        case ExhibitOptions::CodingKeys::batesStart: return "batesStart";
        case ExhibitOptions::CodingKeys::includeCoverPage: return "includeCoverPage";
        case ExhibitOptions::CodingKeys::includeVerificationPage: return "includeVerificationPage";
        case ExhibitOptions::CodingKeys::timeZone: return "timeZone";
    }
    // Reached only by a value that is none of the eight keys.
    return {};
}
}  // namespace pelliton
