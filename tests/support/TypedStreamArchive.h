#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A small typed-stream writer for the tests, written from the public layout of NSArchiver's
// stream and sharing nothing with the readers it checks.
namespace tests {
class TypedStreamArchive {
public:
    TypedStreamArchive() {
        m_bytes.reserve(256);  // also keeps GCC 12's -O3 from a false -Wstringop-overflow
        raw("\x04\x0B"
            "streamtyped");
        integer(1000);
    }

    std::vector<std::uint8_t> bytes() const { return m_bytes; }

    void raw(std::string_view bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void byte(std::uint8_t value) { m_bytes.push_back(value); }

    /// One signed byte, or 0x81 + int16, or 0x82 + int32, little-endian.
    void integer(std::int64_t value) {
        if (value >= -110 && value <= 127) {
            byte(static_cast<std::uint8_t>(value));
        } else if (value >= INT16_MIN && value <= INT16_MAX) {
            byte(0x81);
            littleEndian(static_cast<std::uint64_t>(value), 2);
        } else {
            byte(0x82);
            littleEndian(static_cast<std::uint64_t>(value), 4);
        }
    }
    void littleEndian(std::uint64_t value, int width) {
        for (int index = 0; index < width; ++index) byte(static_cast<std::uint8_t>(value >> (8 * index)));
    }
    void reference(int index) { integer(index - 110); }

    /// A shared string: new the first time, a reference afterwards.
    void sharedString(const std::string& text) {
        if (const auto known = m_strings.find(text); known != m_strings.end()) {
            reference(known->second);
            return;
        }
        byte(0x84);
        integer(static_cast<std::int64_t>(text.size()));
        raw(text);
        m_strings.emplace(text, m_stringCount++);
    }

    /// A class chain, most derived first, each with its version; ends at a known class or nil.
    void classChain(const std::vector<std::pair<std::string, int>>& chain) {
        for (const auto& [name, version] : chain) {
            if (const auto known = m_classes.find(name); known != m_classes.end()) {
                reference(known->second);
                return;
            }
            byte(0x84);
            sharedString(name);
            integer(version);
            m_classes.emplace(name, m_objectCount++);
        }
        byte(0x85);
    }

    /// Starts a new object of the class chain; returns its object number.
    int beginObject(const std::vector<std::pair<std::string, int>>& chain) {
        byte(0x84);
        const int number = m_objectCount++;
        classChain(chain);
        return number;
    }
    void endObject() { byte(0x86); }
    void group(const std::string& encoding) { sharedString(encoding); }

    /// A string object: group "+" with the length and the UTF-8 bytes.
    void stringObject(std::string_view text, const std::string& className = "NSString") {
        beginObject({{className, 1}, {"NSObject", 0}});
        group("+");
        integer(static_cast<std::int64_t>(text.size()));
        raw(text);
        endObject();
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::map<std::string, int> m_strings;
    std::map<std::string, int> m_classes;
    int m_stringCount = 0;
    int m_objectCount = 0;
};

struct AttributedOptions {
    std::string rootClass = "NSAttributedString";
    /// Adds an attribute run: a range and a dictionary holding one number.
    bool attributes = false;
    /// A class outside the usual ones, archived as an attribute value.
    std::string extraClass{};
};

/// An archived attributed string of `text`, laid out as the platform's archiver writes it.
inline std::vector<std::uint8_t> attributedStringArchive(std::string_view text,
                                                         const AttributedOptions& options = {}) {
    TypedStreamArchive archive;
    archive.group("@");
    archive.beginObject({{options.rootClass, 0}, {"NSObject", 0}});
    archive.group("@");
    archive.stringObject(text);
    if (options.attributes || !options.extraClass.empty()) {
        archive.group("iI");
        archive.integer(1);
        archive.integer(static_cast<std::int64_t>(text.size()));
        archive.group("@");
        archive.beginObject({{"NSDictionary", 0}, {"NSObject", 0}});
        archive.group("i");
        archive.integer(1);
        archive.group("@");
        archive.stringObject("__kIMMessagePartAttributeName");
        archive.group("@");
        if (options.extraClass.empty()) {
            archive.beginObject({{"NSNumber", 0}, {"NSValue", 0}, {"NSObject", 0}});
            archive.group("*");
            archive.sharedString("q");
            archive.group("q");
            archive.integer(0);
            archive.endObject();
        } else {
            archive.beginObject({{options.extraClass, 0}, {"NSObject", 0}});
            archive.group("d");
            archive.byte(0x83);
            archive.littleEndian(0x4028000000000000ULL, 8);  // 12.0
            archive.endObject();
        }
        archive.endObject();
    }
    archive.endObject();
    return archive.bytes();
}
}  // namespace tests
