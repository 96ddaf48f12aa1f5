/*
 * Converts the verdict to and from an object whose single key names the case and whose value holds
 * the case's data. One table of names serves both directions, so writer and reader cannot disagree
 * on the spelling. Reading first finds the one case name present, then decodes its payload.
 */
#include "engine/records/ReconciliationStatus.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
namespace {
// These names are the stored format: changing one makes verdicts already written under it
// unreadable. A new case needs an entry here, a larger array size and a branch in from_json.
constexpr std::array<std::pair<std::string_view, ReconciliationStatus::Case>, 3> caseKeys{{
    {"balanced", ReconciliationStatus::Case::balanced},
    {"unbalanced", ReconciliationStatus::Case::unbalanced},
    {"notCheckable", ReconciliationStatus::Case::notCheckable},
}};

std::string caseKey(ReconciliationStatus::Case kind) {
    for (const auto& [key, value] : caseKeys) {
        if (value == kind) return std::string(key);
    }
    // Reached only for a case that has no entry in the table.
    return {};
}
}  // namespace

void to_json(nlohmann::json& json, const ReconciliationStatus& value) {
    nlohmann::json payload = nlohmann::json::object();
    // Only an unbalanced status yields a difference, so a balanced one is written as {"balanced":
    // {}}.
    if (const auto difference = value.difference()) payload["difference"] = KeyedCoding::encode(*difference);
    json = nlohmann::json::object();
    json[caseKey(value.kind())] = std::move(payload);
}

void from_json(const nlohmann::json& json, ReconciliationStatus& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // Keys that are not case names are ignored; exactly one case name must remain.
    std::optional<std::pair<std::string, ReconciliationStatus::Case>> found;
    int caseCount = 0;
    for (const auto& [key, kind] : caseKeys) {
        if (object.contains(key)) {
            found.emplace(key, kind);
            ++caseCount;
        }
    }
    // Both {} (count 0) and an object with "balanced" and "unbalanced" together (count 2) end
    // here. Past this check `found` holds a value.
    if (caseCount != 1) {
        throw DecodingError(
            DecodingError::Case::typeMismatch, "", "Invalid number of keys found, expected one.");
    }
    const auto& [key, kind] = *found;
    try {
        // The payload has to be an object for all three cases, though only `unbalanced` reads
        // anything from it.
        const nlohmann::json& payload = KeyedCoding::requireObject(object.at(key));
        switch (kind) {
            case ReconciliationStatus::Case::balanced: value = ReconciliationStatus::balanced(); return;
            case ReconciliationStatus::Case::notCheckable:
                value = ReconciliationStatus::notCheckable();
                return;
            case ReconciliationStatus::Case::unbalanced:
                value = ReconciliationStatus::unbalanced(
                    KeyedCoding::required<platform::Decimal>(payload, "difference"));
                return;
        }
    } catch (const DecodingError& error) {
        // Passes on the error with the case name added to it, since the payload's readers do not
        // know under which key they work.
        throw error.inside(key);
    }
}
}  // namespace mirovan
