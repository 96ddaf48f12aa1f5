// The probe verbs of the body decoder and the backup primitives. Passwords and keys are read
// from a file or, for "-", from standard input, never from the command line, and never printed.

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "messages/backup/BackupCrypto.h"
#include "messages/backup/BackupKeyBag.h"
#include "messages/backup/BackupMBFileRecord.h"
#include "messages/backup/BackupPath.h"
#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/AttributedBodyDecoder.h"
#include "platform/Files.h"
#include "platform/PropertyList.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// 64 MiB, the limit handed to readFile for the inputs that are read whole; decrypt passes its
// source on by path instead.
constexpr std::size_t maxInputBytes = 64 * 1024 * 1024;

std::vector<std::uint8_t> readBytes(const std::string& path) {
    return platform::readFile(path, maxInputBytes);
}

/// The value after `option`, or no value.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::string_view option) {
    // Stops one short of the end, so an option in last place counts as having no value. The first
    // occurrence wins.
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == option) return arguments[index + 1];
    }
    return std::nullopt;
}

/// A key file holds the raw key or its hexadecimal digits.
SecretBuffer readKey(const std::string& path) {
    // `text` below is a view into this buffer, which therefore has to live until the digits are
    // converted.
    SecretBuffer secret = readSecret(path, "a password or key");
    const auto text = secret.bytes();
    // 32, 48 or 64 digits stand for AES keys of 16, 24 or 32 bytes. The text decides alone: 32
    // bytes that all happen to be hexadecimal digits become a 16-byte key, and anything else is
    // returned unchanged as the raw key.
    const bool hex = (text.size() == 32 || text.size() == 48 || text.size() == 64) &&
                     std::all_of(text.begin(), text.end(), [](std::uint8_t c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                     });
    if (!hex) return secret;
    SecretBuffer key(text.size() / 2);
    for (std::size_t index = 0; index < key.size(); ++index) {
        // Two digits make one byte: index 3 reads characters 6 and 7, and "a3" gives 163. The
        // result needs no check because every character was tested above.
        std::from_chars(reinterpret_cast<const char*>(text.data()) + 2 * index,
                        reinterpret_cast<const char*>(text.data()) + 2 * index + 2,
                        key.bytes()[index],
                        16);
    }
    return key;
}

int body(const Arguments& arguments) {
    requireArguments(arguments, 1, "body");
    const auto bytes = readBytes(arguments[0]);
    // Starts as an object, since a default json value would print as null. Each decoder below
    // works on the same bytes independently and adds its key only when it finds something, so {}
    // means that none did.
    nlohmann::json result = nlohmann::json::object();
    if (const auto decoded = AttributedBodyDecoder::decode(bytes)) result["decode"] = *decoded;
    if (const auto unarchived = AttributedBodyDecoder::unarchiveIfSafe(bytes))
        result["unarchived"] = *unarchived;
    if (const auto scanned = AttributedBodyDecoder::scanString(bytes)) result["scanned"] = *scanned;
    if (const auto names = AttributedBodyDecoder::archivedClassNames(bytes)) result["classNames"] = *names;
    print(result);
    return 0;
}

int keybag(const Arguments& arguments) {
    // The three are PLIST, the option and its value. PLIST has to come first, because it is read
    // from position 0.
    requireArguments(arguments, 3, "keybag");
    const auto passwordFile = optionValue(arguments, "--password-file");
    if (!passwordFile) throw UsageError("keybag takes --password-file F");
    const auto manifest = platform::PropertyList::parse(readBytes(arguments[0]));
    const auto* blob = manifest ? manifest->find("BackupKeyBag") : nullptr;
    // A file that does not parse, a missing entry and an entry that is not data all end here with
    // the same message.
    if (!blob || !blob->data()) throw std::runtime_error(arguments[0] + " has no BackupKeyBag");
    // Read only once the key bag is found, so a bad PLIST fails before standard input is consumed.
    const SecretBuffer password = readSecret(*passwordFile, "a password or key");
    // A wrong password or a damaged key bag is thrown and printed as the probe's error object.
    const auto keys = BackupKeyBag::parse(*blob->data()).unlock(password.bytes());
    nlohmann::json classes = nlohmann::json::array();
    // Only the class numbers go into the output; the unlocked keys stay in this function.
    for (const auto& [protectionClass, key] : keys) classes.push_back(protectionClass);
    print(nlohmann::json{{"classes", classes}});
    return 0;
}

int mbfile(const Arguments& arguments) {
    requireArguments(arguments, 1, "mbfile");
    const auto record = BackupMBFileRecord::decode(readBytes(arguments[0]));
    nlohmann::json result = nlohmann::json::object();
    // A record that does not decode prints {} and still exits 0, so callers have to look at the
    // output rather than the status.
    if (record) {
        result["size"] = record->size;
        result["protectionClass"] = record->protectionClass;
        if (const auto& key = record->encryptionKey) {
            result["encryptionKeyLength"] = key->size();
            if (key->size() >= 4) {  // the class prefix, little-endian
                // Each byte is widened before its shift, so a top byte of 0x80 or more cannot run
                // into the sign of an int. The bytes 04 00 00 00 give 4.
                result["keyClass"] =
                    static_cast<std::uint32_t>((*key)[0]) | static_cast<std::uint32_t>((*key)[1]) << 8 |
                    static_cast<std::uint32_t>((*key)[2]) << 16 | static_cast<std::uint32_t>((*key)[3]) << 24;
            }
        }
    }
    print(result);
    return 0;
}

int backupPath(const Arguments& arguments) {
    requireArguments(arguments, 1, "backup-path");
    nlohmann::json result = nlohmann::json::object();
    // A path with no place in the backup leaves the result as {}, also with status 0.
    if (const auto path = BackupPath::fromAttachmentPath(arguments[0])) {
        result = {{"domain", path->domain}, {"relativePath", path->relativePath}, {"fileID", path->fileID()}};
    }
    print(result);
    return 0;
}

int decrypt(const Arguments& arguments) {
    // Four covers SRC, DST, --key-file and its value; --size N comes on top.
    requireArguments(arguments, 4, "decrypt");
    const auto keyFile = optionValue(arguments, "--key-file");
    if (!keyFile) throw UsageError("decrypt takes --key-file F");
    // Without --size this stays empty, which decryptFile can tell apart from a given size of 0.
    std::optional<std::int64_t> size;
    if (const auto text = optionValue(arguments, "--size")) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The number must use up the whole text: "12k" stops at the k and is refused, as are an
        // empty value and one too large for 64 bits. This happens before the key is read.
        if (error != std::errc() || end != text->data() + text->size())
            throw UsageError("--size takes a number");
        size = value;
    }
    const SecretBuffer key = readKey(*keyFile);
    const std::int64_t length =
        BackupCrypto::decryptFile(arguments[0], arguments[1], key.bytes(), size, 1048576);
    print(nlohmann::json{{"length", length}});
    return 0;
}

// Each row holds the name typed on the command line, the usage text printed after "pelliton-probe
// " and the function to run. Keep the argument counts in those functions in step with the usage
// texts.
constexpr Verb verbs[] = {
    {"body", "body FILE", body},
    {"keybag", "keybag PLIST --password-file F", keybag},
    {"mbfile", "mbfile FILE", mbfile},
    {"backup-path", "backup-path TEXT", backupPath},
    {"decrypt", "decrypt SRC DST --key-file F [--size N]", decrypt},
};
}  // namespace

// The table has static storage, so the returned view stays valid for the whole run.
std::span<const Verb> backupVerbs() { return verbs; }
}  // namespace pelliton::Probe
