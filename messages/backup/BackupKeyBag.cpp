/*
 * Reads the keybag of an encrypted backup and turns a password into the class keys that it
 * protects. Parsing splits the blob into header records and class records and rejects unusable
 * derivation settings. Unlocking derives the passcode key from the password with those settings,
 * then unwraps the class keys with it. The integrity check of that unwrapping is what reveals a
 * wrong password.
 */
#include "messages/backup/BackupKeyBag.h"

#include <string>
#include <string_view>
#include <utility>

#include "messages/backup/BackupCrypto.h"
#include "messages/backup/BackupCryptoError.h"
#include "messages/backup/IPhoneBackupError.h"

namespace pelliton {
namespace {
using Bytes = BackupKeyBag::Bytes;
using Record = std::map<std::string, Bytes, std::less<>>;

/// A tag as text a reader can see: control bytes (a NUL cuts an error text short) as "\xNN".
std::string printableTag(std::string_view tag) {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text;
    for (const char c : tag) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            // Two hex digits, high half first: byte 0x1F becomes \x1F. The unsigned conversion
            // above keeps both indexes within 0 to 15.
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        }
    }
    return text;
}

// A big-endian number of exactly 4 bytes: 00 00 27 10 gives 10000. A value of another size counts
// as absent, so callers handle both alike.
std::optional<std::uint32_t> integer(const Record& record, std::string_view tag) {
    const auto found = record.find(tag);
    if (found == record.end() || found->second.size() != 4) return std::nullopt;
    const Bytes& value = found->second;
    return static_cast<std::uint32_t>(value[0]) << 24 | static_cast<std::uint32_t>(value[1]) << 16 |
           static_cast<std::uint32_t>(value[2]) << 8 | value[3];
}

std::optional<Bytes> bytesOf(const Record& record, std::string_view tag) {
    const auto found = record.find(tag);
    if (found == record.end()) return std::nullopt;
    return found->second;
}

/// A finished class record becomes a class key unless it lacks a 4-byte CLAS or a WPKY.
void parseClassKey(Record record, std::map<std::uint32_t, BackupKeyBag::ClassKey>& classKeys) {
    const auto protectionClass = integer(record, "CLAS");
    auto wrappedKey = bytesOf(record, "WPKY");
    if (!protectionClass || !wrappedKey) return;
    // If two records share a class, the later one replaces the earlier. A missing WRAP becomes 0,
    // which unwrapClassKeys passes over.
    classKeys.insert_or_assign(*protectionClass,
                               BackupKeyBag::ClassKey{
                                   .uuid = bytesOf(record, "UUID").value_or(Bytes{}),
                                   .protectionClass = *protectionClass,
                                   .wrapFlags = integer(record, "WRAP").value_or(0),
                                   .keyType = integer(record, "KTYP").value_or(0),
                                   .wrappedKey = std::move(*wrappedKey),
                               });
}
}  // namespace

// Each record is a 4-byte tag, a 4-byte big-endian length and the value. The first UUID belongs to
// the header; every later one opens a class record. Other tags go to the open class record, or to
// the header while none is open, so SALT and ITER count only before the second UUID. A repeated
// tag keeps its last value.
BackupKeyBag BackupKeyBag::parse(std::span<const std::uint8_t> bytes) {
    const auto invalid = [](std::string reason) {
        return IPhoneBackupError::invalidKeyBag(std::move(reason));
    };
    Record header;
    std::optional<Bytes> headerUUID;
    std::optional<Record> open;
    BackupKeyBag keyBag;
    std::size_t position = 0;
    while (position < bytes.size()) {
        if (bytes.size() - position < 8) throw invalid("truncated record header");
        std::string tag(reinterpret_cast<const char*>(bytes.data() + position), 4);
        for (const char c : tag) {
            if (static_cast<unsigned char>(c) >= 0x80) throw invalid("non-ASCII tag");
        }
        const std::uint64_t length = static_cast<std::uint64_t>(bytes[position + 4]) << 24 |
                                     static_cast<std::uint64_t>(bytes[position + 5]) << 16 |
                                     static_cast<std::uint64_t>(bytes[position + 6]) << 8 |
                                     bytes[position + 7];
        // At least 8 bytes remain after the check above, so the subtraction cannot wrap. Comparing
        // with what is left also avoids adding an unchecked length to position.
        if (length > bytes.size() - position - 8)
            throw invalid("record " + printableTag(tag) + " overruns the keybag");
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(position + 8);
        Bytes value(start, start + static_cast<std::ptrdiff_t>(length));
        position += 8 + length;
        if (tag == "UUID") {
            if (!headerUUID) {
                headerUUID = std::move(value);
                continue;
            }
            // A new UUID is the only end mark of the class record before it.
            if (open) parseClassKey(std::move(*open), keyBag.classKeys);
            open = Record{{"UUID", std::move(value)}};
            continue;
        }
        (open ? *open : header).insert_or_assign(std::move(tag), std::move(value));
    }
    // No UUID follows the last class record, so it is finished here.
    if (open) parseClassKey(std::move(*open), keyBag.classKeys);

    const auto salt = bytesOf(header, "SALT");
    if (!salt || salt->empty()) throw invalid("missing SALT");
    const auto iterations = integer(header, "ITER");
    // ITER is required and not 0, whereas DPIC may be absent or 0, which means a derivation
    // without the first stage.
    if (!iterations || *iterations == 0) throw invalid("missing ITER");
    if (*iterations > maxIterations)
        throw invalid("ITER " + std::to_string(*iterations) + " exceeds the supported limit");
    const auto dpIterations = integer(header, "DPIC");
    if (dpIterations && *dpIterations > maxDataProtectionIterations) {
        throw invalid("DPIC " + std::to_string(*dpIterations) + " exceeds the supported limit");
    }
    // Reached without class records, or when every one lacked a usable CLAS or a WPKY.
    if (keyBag.classKeys.empty()) throw invalid("no class keys");

    keyBag.version = integer(header, "VERS");
    keyBag.type = integer(header, "TYPE");
    keyBag.wrapFlags = integer(header, "WRAP");
    keyBag.uuid = std::move(headerUUID);
    keyBag.salt = *salt;
    keyBag.iterations = *iterations;
    keyBag.dpSalt = bytesOf(header, "DPSL");
    keyBag.dpIterations = dpIterations;
    return keyBag;
}

SecretBuffer BackupKeyBag::passcodeKey(std::span<const std::uint8_t> password) const {
    if (dpSalt && dpIterations && *dpIterations != 0) {
        const SecretBuffer firstStage =
            BackupCrypto::pbkdf2(password, *dpSalt, *dpIterations, /*useSHA256=*/true, 32);
        // The 32 raw bytes of the first stage serve as the password of the second, so the order of
        // the stages matters.
        return BackupCrypto::pbkdf2(firstStage.bytes(), salt, iterations, /*useSHA256=*/false, 32);
    }
    return BackupCrypto::pbkdf2(password, salt, iterations, /*useSHA256=*/false, 32);
}

BackupKeyBag::ClassKeys BackupKeyBag::unwrapClassKeys(const SecretBuffer& passcodeKey) const {
    ClassKeys unwrapped;
    for (const auto& [protectionClass, classKey] : classKeys) {  // the map is in ascending order
        // Checked before unwrapping, so a class with another WRAP value cannot be mistaken for a
        // wrong password.
        if (classKey.wrapFlags != 2) continue;
        try {
            unwrapped.emplace(protectionClass,
                              BackupCrypto::aesKeyUnwrap(classKey.wrappedKey, passcodeKey.bytes()));
        } catch (const BackupCryptoError& error) {
            // Only a failed check value points to the password. Other errors, such as a 20-byte
            // WPKY, which is no multiple of 8, are reported as keybag damage with their class
            // number.
            if (error.kind() == BackupCryptoError::Case::integrityCheckFailed)
                throw IPhoneBackupError::wrongPassword();
            throw IPhoneBackupError::invalidKeyBag("class " + std::to_string(protectionClass) +
                                                   " key: " + error.reason());
        }
    }
    // With no class unwrapped, the password was not tested at all, and an empty result would look
    // like a successful unlock.
    if (unwrapped.empty()) throw IPhoneBackupError::invalidKeyBag("no password-protected class keys");
    return unwrapped;
}

BackupKeyBag::ClassKeys BackupKeyBag::unlock(std::span<const std::uint8_t> password) const {
    const SecretBuffer key = passcodeKey(password);
    return unwrapClassKeys(key);
}
}  // namespace pelliton
