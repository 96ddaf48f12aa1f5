/*
 * Converts a whole conversion result to and from JSON, and can also write it to a stream without
 * building all of its JSON in memory. `to_json` and `writeJSON` share one helper for the small
 * members and differ in how they treat the document and the transactions. A member added to the
 * helper reaches both outputs, but `from_json` has to be told of it separately.
 */
#include "engine/records/ConversionResult.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
namespace {
/// Every member but the document and the transactions, which hold nearly all of a result's size.
nlohmann::json encodedSmallMembers(const ConversionResult& value) {
    nlohmann::json json = nlohmann::json::object();
    json["table"] = KeyedCoding::encode(value.table);
    json["mapping"] = KeyedCoding::encode(value.mapping);
    json["info"] = KeyedCoding::encode(value.info);
    json["reconciliation"] = KeyedCoding::encode(value.reconciliation);
    json["issues"] = KeyedCoding::encode(value.issues);
    json["usedSavedLayout"] = KeyedCoding::encode(value.usedSavedLayout);
    return json;
}
}  // namespace

// Builds the full JSON value, with all pages and transactions in memory at once; `writeJSON`
// avoids that.
void to_json(nlohmann::json& json, const ConversionResult& value) {
    json = encodedSmallMembers(value);
    json["document"] = KeyedCoding::encode(value.document);
    json["transactions"] = KeyedCoding::encode(value.transactions);
}

void writeJSON(std::ostream& stream, const ConversionResult& value) {
    // The document's pages and the transactions are encoded, written and let go one at a time,
    // so the memory of their JSON values is reused from one to the next. Their members hold
    // places in the sorted order of the keys.
    nlohmann::json json = encodedSmallMembers(value);
    // The null is never written: it only makes the key exist, so that the loop over the sorted
    // keys comes to "transactions" between "table" and "usedSavedLayout".
    json["transactions"] = nullptr;
    // Encoding a document without pages keeps its own keys, "pages" among them, in their places;
    // the CSV rows are encoded whole here, not piece by piece.
    json["document"] = KeyedCoding::encode(ExtractedDocument{.kind = value.document.kind,
                                                             .fileName = value.document.fileName,
                                                             .pages = {},
                                                             .csvRows = value.document.csvRows});
    KeyedCoding::Writer writer(stream);
    // Walks the object in key order and leaves each value to `writeMember`, which may write
    // something else than the value held there. The comma goes before every member but the first,
    // so an empty object comes out as {}.
    const auto writeMembers = [&writer](const nlohmann::json& object, const auto& writeMember) {
        writer.punctuation('{');
        bool first = true;
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (!first) writer.punctuation(',');
            first = false;
            writer.key(member.key());
            writeMember(member.key(), member.value());
        }
        writer.punctuation('}');
    };
    const auto writeElements = [&writer](const auto& elements) {
        writer.punctuation('[');
        for (std::size_t index = 0; index < elements.size(); ++index) {
            if (index > 0) writer.punctuation(',');
            // The encoded element is a temporary, gone before the next one is made.
            writer.value(KeyedCoding::encode(elements[index]));
        }
        writer.punctuation(']');
    };
    // Called for the outer object's members: the two placeholders are replaced by the real data
    // and the rest is written as encoded. For the document the same walk runs one level down,
    // where "pages" is replaced in turn.
    writeMembers(json, [&](const std::string& key, const nlohmann::json& member) {
        if (key == "transactions") return writeElements(value.transactions);
        if (key != "document") return writer.value(member);
        writeMembers(member, [&](const std::string& documentKey, const nlohmann::json& documentMember) {
            if (documentKey == "pages") return writeElements(value.document.pages);
            writer.value(documentMember);
        });
    });
    // Comes after the outermost brace is closed, so that nothing is left behind in the writer.
    writer.flush();
}

// Every key is required, those of the small members too; the result is assigned only when all of
// them have decoded.
void from_json(const nlohmann::json& json, ConversionResult& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = ConversionResult{
        .document = KeyedCoding::required<ExtractedDocument>(object, "document"),
        .table = KeyedCoding::required<StatementTable>(object, "table"),
        .mapping = KeyedCoding::required<LayoutMapping>(object, "mapping"),
        .info = KeyedCoding::required<StatementInfo>(object, "info"),
        .transactions = KeyedCoding::required<std::vector<Transaction>>(object, "transactions"),
        .reconciliation = KeyedCoding::required<Reconciliation>(object, "reconciliation"),
        .issues = KeyedCoding::required<std::vector<Issue>>(object, "issues"),
        .usedSavedLayout = KeyedCoding::required<bool>(object, "usedSavedLayout"),
    };
}
}  // namespace mirovan
