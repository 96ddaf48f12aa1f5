#include "messages/sources/SourceDiscovery.h"

#include <array>
#include <exception>
#include <utility>

#include <unistd.h>

#include "messages/library/LibraryText.h"
#include "messages/sources/HandleIdentity.h"
#include "messages/sources/MacContacts.h"
#include "messages/sources/OpenSource.h"
#include "platform/Clock.h"

namespace pelliton::SourceDiscovery {
namespace {
/// The computer's name; none when it has none.
std::optional<std::string> hostName() {
    std::array<char, 256> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return std::nullopt;
    return std::string(buffer.data());
}

SourceInfo thisComputerInfo(const std::filesystem::path& database) {
    return SourceInfo{.kind = SourceKind::macMessages,
                      .label = std::string(LibraryText::ThisComputer::messagesTitle),
                      .path = database.string(),
                      .deviceName = hostName(),
                      .systemVersion = runningSystemVersion(),
                      .capturedAt = platform::clock().now()};
}
}  // namespace

std::shared_ptr<OpenSource> openMacSource(const DiscoveredSource& discovered,
                                          const std::filesystem::path& home) {
    // 1. Only this computer's entry.
    if (discovered.entry.kind.kind() != SourceEntry::Kind::Case::macMessages)
        throw LibraryError::sourceNotFound();
    const std::filesystem::path database = discovered.entry.kind.url();

    // 2, 3. Contacts indexed with the region's calling code; look-ups only when a name was read.
    const auto region = HandleIdentity::localeRegion();
    const auto callingCode = region ? HandleIdentity::callingCodeForRegion(*region) : std::nullopt;
    const MacContacts contacts =
        MacContacts::load(home / "Library/Application Support/AddressBook", callingCode);
    OpenSource::Fields fields{.entryID = discovered.entry.id, .fingerprint = discovered.fingerprint};
    if (!contacts.names().empty()) {
        fields.contactLookup = contacts.nameLookup();
        fields.contactNames = contacts.namesLookup();
    }

    // 4-6. The source over a private copy, attachments only from the two Messages folders.
    const auto homeURL = FileURL::fromPath(home.string());
    if (!homeURL) throw LibraryError::messagesUnreadable("the home folder's path holds a NUL character");
    fields.attachmentResolver = MessagesDBSource::homeAttachmentResolver(*homeURL);
    try {
        fields.source = std::make_unique<MessagesDBSource>(database,
                                                           thisComputerInfo(database),
                                                           fields.contactLookup,
                                                           fields.attachmentResolver,
                                                           std::nullopt,
                                                           nullptr,
                                                           /*openInPlace=*/false);
    } catch (...) {
        LibraryError::rethrowMapped(std::current_exception(), /*isBackup=*/false);
    }

    // 7. The call history is copied and read on first use, and only when readable now.
    const std::filesystem::path callHistory =
        home / "Library/Application Support/CallHistoryDB/CallHistory.storedata";
    if (::access(callHistory.c_str(), R_OK) == 0) fields.callHistoryURL = callHistory;
    fields.callHistoryIsPrivate = false;
    return std::make_shared<OpenSource>(std::move(fields));
}
}  // namespace pelliton::SourceDiscovery
