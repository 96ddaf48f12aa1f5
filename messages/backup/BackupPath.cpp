/*
 * Translates between device files and backup names: fileID() hashes a domain and path into an
 * identifier, and fromAttachmentPath() maps a device path into MediaDomain.
 */
#include "messages/backup/BackupPath.h"

#include <array>

#include <openssl/evp.h>

#include "platform/Fatal.h"
#include "platform/Unicode.h"

namespace pelliton {
// These strings are built during static initialisation, so initialisers in other source files
// cannot count on them.
const BackupPath BackupPath::smsDatabase{std::string(homeDomain), "Library/SMS/sms.db"};
const BackupPath BackupPath::callHistory{std::string(homeDomain),
                                         "Library/CallHistoryDB/CallHistory.storedata"};
const BackupPath BackupPath::addressBook{std::string(homeDomain), "Library/AddressBook/AddressBook.sqlitedb"};
const BackupPath BackupPath::addressBookImages{std::string(homeDomain),
                                               "Library/AddressBook/AddressBookImages.sqlitedb"};

std::string BackupPath::fileID() const {
    const std::string input = domain + "-" + relativePath;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // SHA-1 gives 20 bytes; any other outcome stops here rather than yield a wrong identifier.
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != 20) {
        platform::fatal("backup path: SHA-1 failed");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int index = 0; index < length; ++index) {
        // High half first: byte 0x3d becomes "3d".
        hex.push_back(digits[digest[index] >> 4]);
        hex.push_back(digits[digest[index] & 0x0F]);
    }
    return hex;
}

std::optional<BackupPath> BackupPath::fromAttachmentPath(std::string_view path) {
    std::string_view text = platform::Unicode::trimWhiteSpace(path);
    // At most one prefix is removed: "~/Library/a.jpg" becomes "Library/a.jpg".
    for (const std::string_view prefix : {"~/", "/private/var/mobile/", "/var/mobile/"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            break;
        }
    }
    while (text.starts_with('/')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Compares whole pieces, so "a..b" passes and "a/.." does not. There the pieces start at 0 and
    // 2, and start = 5 ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (text.substr(start, end - start) == "..") return std::nullopt;
        start = end + 1;
    }
    return BackupPath{std::string(mediaDomain), std::string(text)};
}
}  // namespace pelliton
