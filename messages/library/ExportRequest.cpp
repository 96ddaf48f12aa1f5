#include "messages/library/ExportRequest.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "messages/bundle/ExportRedaction.h"
#include "messages/records/Message.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
/// Every ID a caller may know, as an NFC key, to the `id` of the merged message it names. A
/// message's own `id` and `evidenceID` beat any `mergedIDs`; among those the first lister wins.
class IDMap {
public:
    explicit IDMap(const std::vector<Message>& messages) {
        for (const Message& message : messages) {
            m_ids[platform::Unicode::nfc(message.id)] = message.id;
            m_ids[platform::Unicode::nfc(message.evidenceID)] = message.id;
            for (const std::string& merged : message.mergedIDs)
                m_ids.try_emplace(platform::Unicode::nfc(merged), message.id);
        }
    }
    [[nodiscard]] std::string operator()(const std::string& id) const {
        const auto found = m_ids.find(platform::Unicode::nfc(id));
        return found == m_ids.end() ? id : found->second;
    }

private:
    std::unordered_map<std::string, std::string> m_ids;
};
}  // namespace

ExportRequest ExportRequest::resolved(const std::vector<Message>& messages) const {
    const IDMap idOf(messages);
    ExportRequest result = *this;

    std::vector<Redaction> rewritten;
    std::vector<std::string> firstAppearances;
    std::unordered_set<std::string> seen;
    for (Redaction redaction : redactions) {
        redaction.messageID = idOf(redaction.messageID);
        if (seen.insert(redaction.messageID).second) firstAppearances.push_back(redaction.messageID);
        rewritten.push_back(std::move(redaction));
    }
    const std::map<std::string, Redaction> merged = ExportRedaction::byMessage(rewritten);
    result.redactions.clear();
    for (const std::string& id : firstAppearances) result.redactions.push_back(merged.at(id));

    result.pickedMessageIDs.clear();
    for (const std::string& id : pickedMessageIDs) result.pickedMessageIDs.insert(idOf(id));
    return result;
}
}  // namespace pelliton
