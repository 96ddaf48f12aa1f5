/*
 * Converts the record of a backup file to and from a keyed archive. decode() has
 * platform::KeyedArchive open the bytes and follow references, then checks the class and the field
 * types; what it refuses comes back as no value. encode() goes the other way through
 * BinaryPropertyList, which gathers objects and their offsets until bytes() joins them into a
 * file. An object must be added before the container that refers to it. blobColumnData() copies a
 * blob out of an SQLite row.
 */
#include "messages/backup/BackupMBFileRecord.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include "platform/KeyedArchive.h"

namespace pelliton {
namespace {
bool isDataClass(const std::string& name) { return name == "NSData" || name == "NSMutableData"; }

/// The integer under `key`: 0 when absent, no value when it is something else.
std::optional<std::int64_t> integerField(const platform::PropertyList& record, std::string_view key) {
    const auto* value = record.find(key);
    if (!value) return 0;
    if (const auto* number = value->integer()) return *number;
    return std::nullopt;
}

// Separates "refuse the record" from "no key", for which storedEncryptionKey() returns no value.
// decode() catches it.
struct Refused {};

/// EncryptionKey: raw data, or an NSData object holding "NS.data". Another kind of value gives
/// no key; an object of a class outside the allowed ones refuses the whole record, as secure
/// decoding does.
std::optional<std::vector<std::uint8_t>> storedEncryptionKey(const platform::KeyedArchive& archive,
                                                             const platform::PropertyList& record) {
    const auto* stored = record.find("EncryptionKey");
    if (!stored) return std::nullopt;
    // The field may refer to an object elsewhere in the archive; a reference that leads nowhere
    // gives no key.
    const auto* value = archive.resolve(*stored);
    if (!value) return std::nullopt;
    if (const auto* data = value->data()) return *data;
    if (!value->dictionary()) return std::nullopt;
    const auto className = archive.className(*value);
    // A dictionary whose class cannot be told is refused like one of a foreign class.
    if (!className || !isDataClass(*className)) throw Refused{};
    const auto* bytes = value->find("NS.data");
    if (!bytes) return std::nullopt;
    // The bytes inside the object may be a reference in turn.
    const auto* resolved = archive.resolve(*bytes);
    if (!resolved || !resolved->data()) return std::nullopt;
    return *resolved->data();
}

/// A binary property list written object by object: each object's bytes are appended as it is
/// added, and containers refer to objects added before them.
class BinaryPropertyList {
public:
    using Ref = std::size_t;

    Ref integer(std::int64_t value) {
        const Ref ref = begin();
        // The low digit is a power of two: 2^3 = 8 bytes. The value -1 becomes eight bytes of FF.
        m_objects.push_back(0x13);  // always eight bytes: negative numbers need them
        appendBigEndian(m_objects, static_cast<std::uint64_t>(value), 8);
        return ref;
    }
    // The text must be ASCII, as marker 0x50 stands for one-byte characters.
    Ref text(std::string_view ascii) {
        const Ref ref = begin();
        marker(0x50, ascii.size());
        m_objects.insert(m_objects.end(), ascii.begin(), ascii.end());
        return ref;
    }
    Ref data(std::span<const std::uint8_t> value) {
        const Ref ref = begin();
        marker(0x40, value.size());
        m_objects.insert(m_objects.end(), value.begin(), value.end());
        return ref;
    }
    Ref uid(std::uint32_t value) {
        const Ref ref = begin();
        // For a UID the low digit is the byte count less one, so 3 announces four bytes.
        m_objects.push_back(0x83);
        appendBigEndian(m_objects, value, 4);
        return ref;
    }
    Ref array(const std::vector<Ref>& items) {
        const Ref ref = begin();
        marker(0xA0, items.size());
        for (const Ref item : items) appendBigEndian(m_objects, item, refSize);
        return ref;
    }
    Ref dictionary(const std::vector<std::pair<Ref, Ref>>& entries) {
        const Ref ref = begin();
        marker(0xD0, entries.size());
        // The format wants all key references first, then all value references in the same order.
        for (const auto& entry : entries) appendBigEndian(m_objects, entry.first, refSize);
        for (const auto& entry : entries) appendBigEndian(m_objects, entry.second, refSize);
        return ref;
    }

    /// The whole file with `top` as its root object.
    [[nodiscard]] std::vector<std::uint8_t> bytes(Ref top) const {
        constexpr std::string_view magic = "bplist00";
        std::vector<std::uint8_t> file(magic.size() + m_objects.size());
        std::copy(magic.begin(), magic.end(), file.begin());
        std::copy(
            m_objects.begin(), m_objects.end(), file.begin() + static_cast<std::ptrdiff_t>(magic.size()));
        const std::uint64_t tableOffset = file.size();
        // Stored offsets count from the first object, so the eight header bytes are added: offset
        // 0 becomes 8.
        for (const std::uint64_t offset : m_offsets) appendBigEndian(file, offset + magic.size(), offsetSize);
        // The trailer has a fixed 32 bytes, which readers locate from the end of the file: 6
        // unused, 2 sizes and three numbers of 8 bytes.
        for (int unused = 0; unused < 6; ++unused) file.push_back(0);
        file.push_back(offsetSize);
        file.push_back(refSize);
        appendBigEndian(file, m_offsets.size(), 8);
        appendBigEndian(file, top, 8);
        appendBigEndian(file, tableOffset, 8);
        return file;
    }

private:
    // Two-byte references and four-byte offsets hold any record this writes.
    static constexpr std::uint8_t refSize = 2;
    static constexpr std::uint8_t offsetSize = 4;

    // Writes the highest byte first: 0x0102 at width 2 gives 01 02. Bits above the width are
    // dropped, so the value must fit.
    static void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    /// Starts the next object; its reference is its place in the offset table.
    Ref begin() {
        // Must run before any byte of the object is appended, or the offset would miss its marker.
        m_offsets.push_back(m_objects.size());
        return m_offsets.size() - 1;
    }
    /// A type marker with its count, the count following as an integer object from 15 on.
    void marker(std::uint8_t type, std::size_t count) {
        // "Size" has 4 characters and gets the single byte 0x54. "ProtectionClass" has 15 and gets
        // 0x5F, then 0x13 and the count in eight bytes.
        if (count < 15) {
            m_objects.push_back(static_cast<std::uint8_t>(type | count));
            return;
        }
        m_objects.push_back(static_cast<std::uint8_t>(type | 0x0F));
        m_objects.push_back(0x13);
        appendBigEndian(m_objects, count, 8);
    }

    std::vector<std::uint8_t> m_objects;
    // Entry i is where object i starts in m_objects.
    std::vector<std::uint64_t> m_offsets;
};
}  // namespace

std::vector<std::uint8_t> BackupMBFileRecord::encode() const {
    // The keyed archive's object table: "$null", the record, its class, then the key's data.
    constexpr std::uint32_t recordUID = 1;
    // These numbers are positions in the `objects` vector below and must follow its order.
    constexpr std::uint32_t classUID = 2;
    constexpr std::uint32_t keyUID = 3;
    // Two numberings meet here: a Ref is an object's place in the property list, a UID its place
    // in the archive's "$objects" array.
    BinaryPropertyList list;
    std::vector<std::pair<BinaryPropertyList::Ref, BinaryPropertyList::Ref>> fields{
        {list.text("$class"), list.uid(classUID)},
        {list.text("Size"), list.integer(size)},
        {list.text("ProtectionClass"), list.integer(protectionClass)},
    };
    // Has to come before the dictionary of fields is written, as its bytes are final once added.
    if (encryptionKey) fields.emplace_back(list.text("EncryptionKey"), list.uid(keyUID));
    std::vector<BinaryPropertyList::Ref> objects{list.text("$null"), list.dictionary(fields)};
    objects.push_back(list.dictionary({
        {list.text("$classname"), list.text("MBFile")},
        {list.text("$classes"), list.array({list.text("MBFile"), list.text("NSObject")})},
    }));
    // Depends on the same condition as the field above, so UID 3 is used only if a fourth object
    // exists. The key goes in as plain data, which storedEncryptionKey() accepts without a class.
    if (encryptionKey) objects.push_back(list.data(*encryptionKey));
    const auto top = list.dictionary({
        {list.text("$version"), list.integer(100000)},
        {list.text("$archiver"), list.text("NSKeyedArchiver")},
        {list.text("$top"), list.dictionary({{list.text("root"), list.uid(recordUID)}})},
        {list.text("$objects"), list.array(objects)},
    });
    return list.bytes(top);
}

std::optional<BackupMBFileRecord> BackupMBFileRecord::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto archive = platform::KeyedArchive::create(bytes);
    if (!archive) return std::nullopt;
    const platform::PropertyList& root = archive->root();
    // A root without a class name compares unequal to "MBFile" and is refused as well.
    if (!root.dictionary() || archive->className(root) != "MBFile") return std::nullopt;
    const auto size = integerField(root, "Size");
    const auto protectionClass = integerField(root, "ProtectionClass");
    if (!size || !protectionClass) return std::nullopt;
    try {
        return BackupMBFileRecord{.size = *size,
                                  .protectionClass = *protectionClass,
                                  .encryptionKey = storedEncryptionKey(*archive, root)};
    } catch (const Refused&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> blobColumnData(int column, sqlite3_stmt* statement) {
    // The type is asked first because SQLite leaves it undefined after a conversion.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    const void* blob = sqlite3_column_blob(statement, column);
    const int length = sqlite3_column_bytes(statement, column);
    // SQLite returns a null pointer for a blob of length zero; that is an empty value, not a
    // missing one.
    if (length < 1 || !blob) return std::vector<std::uint8_t>{};
    const auto* start = static_cast<const std::uint8_t*>(blob);
    // Copied because SQLite's pointer does not outlast the next step of the statement.
    return std::vector<std::uint8_t>(start, start + length);
}
}  // namespace pelliton
