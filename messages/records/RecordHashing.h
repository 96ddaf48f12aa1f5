#pragma once

#include <cstddef>
#include <vector>

#include "messages/records/Attachment.h"
#include "messages/records/MessageVersion.h"
#include "messages/records/Participant.h"

namespace pelliton {
// Each feeds the element count and then every element, field by field, into `hasher`.
void hashMessageVersions(std::size_t& hasher, const std::vector<MessageVersion>& versions);
void hashAttachments(std::size_t& hasher, const std::vector<Attachment>& attachments);
void hashParticipants(std::size_t& hasher, const std::vector<Participant>& participants);
}  // namespace pelliton
