#pragma once

#include <cstdint>
#include <vector>

#include <plist/plist.h>

namespace tests {
/// libplist's binary form of `root`, which stays the caller's.
inline std::vector<std::uint8_t> plistBinary(plist_t root) {
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    std::vector<std::uint8_t> bytes(data, data + length);
    plist_to_bin_free(data);
    return bytes;
}

/// libplist's XML form of `root`, which stays the caller's.
inline std::vector<std::uint8_t> plistXML(plist_t root) {
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &data, &length);
    std::vector<std::uint8_t> bytes(data, data + length);
    plist_to_xml_free(data);
    return bytes;
}
}  // namespace tests
