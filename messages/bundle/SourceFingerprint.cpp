/*
 * Builds, deduplicates and converts to and from JSON the records that tie a source to the files
 * read for it. `ofFiles` hashes the files, `uniqueSourceFingerprints` merges lists that repeat
 * entries, and `writeValue` and `readValue` are the two directions of the keyed form. The key
 * strings are spelled out in `rawValue`, `writeValue` and `readValue`, so a renamed key has to
 * change in all three.
 */
#include "messages/bundle/SourceFingerprint.h"

#include <unordered_set>

#include "messages/bundle/ExportHasher.h"
#include "messages/records/KeyedCoding.h"

namespace pelliton {
std::vector<SourceFingerprint> SourceFingerprint::ofFiles(std::string_view sourcePath,
                                                          const std::vector<std::filesystem::path>& files) {
    std::vector<SourceFingerprint> fingerprints;
    fingerprints.reserve(files.size());
    for (const auto& file : files) {
        // Only the last path component is kept: "/a/b/chat.db" gives "chat.db". The fields not
        // named here keep their defaults, so the entry is no decrypted copy and has no stored hash
        // or path.
        fingerprints.push_back(SourceFingerprint{.sourcePath = std::string(sourcePath),
                                                 .fileName = file.filename().string(),
                                                 .sha256 = ExportHasher::fileSHA256(file)});
    }
    return fingerprints;
}

std::vector<SourceFingerprint> uniqueSourceFingerprints(const std::vector<SourceFingerprint>& fingerprints) {
    std::unordered_set<SourceFingerprint> seen;
    std::vector<SourceFingerprint> unique;
    for (const auto& fingerprint : fingerprints) {
        // Equality covers all six fields, so two files with the same content but different names
        // both stay.
        if (seen.insert(fingerprint).second) unique.push_back(fingerprint);
    }
    return unique;
}

std::string_view rawValue(SourceFingerprint::CodingKeys key) {
    switch (key) {
        case SourceFingerprint::CodingKeys::sourcePath: return "sourcePath";
        case SourceFingerprint::CodingKeys::fileName: return "fileName";
        case SourceFingerprint::CodingKeys::sha256: return "sha256";
        case SourceFingerprint::CodingKeys::isDecryptedCopy: return "isDecryptedCopy";
        case SourceFingerprint::CodingKeys::storedSHA256: return "storedSHA256";
        case SourceFingerprint::CodingKeys::storedPath: return "storedPath";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new key is not handled.
    return {};
}

nlohmann::json writeValue(const SourceFingerprint& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "sourcePath", value.sourcePath);
    KeyedCoding::put(json, "fileName", value.fileName);
    KeyedCoding::put(json, "sha256", value.sha256);
    KeyedCoding::put(json, "isDecryptedCopy", value.isDecryptedCopy);
    KeyedCoding::putOptional(json, "storedSHA256", value.storedSHA256);
    KeyedCoding::putOptional(json, "storedPath", value.storedPath);
    return json;
}

// The unnamed pointer is never read; its type alone selects this overload, since functions cannot
// be overloaded by return type.
SourceFingerprint readValue(const nlohmann::json& json, SourceFingerprint*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // The path, name and hash must be present, while the other three may be missing. The
    // initializers have to follow the order in which the fields are declared.
    return SourceFingerprint{
        .sourcePath = KeyedCoding::required<std::string>(object, "sourcePath"),
        .fileName = KeyedCoding::required<std::string>(object, "fileName"),
        .sha256 = KeyedCoding::required<std::string>(object, "sha256"),
        .isDecryptedCopy = KeyedCoding::optional<bool>(object, "isDecryptedCopy").value_or(false),
        .storedSHA256 = KeyedCoding::optional<std::string>(object, "storedSHA256"),
        .storedPath = KeyedCoding::optional<std::string>(object, "storedPath"),
    };
}
}  // namespace pelliton
