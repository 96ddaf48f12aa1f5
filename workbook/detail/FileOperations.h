#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

namespace workbook::detail {
/// Throws the platform's file error for the current errno.
[[noreturn]] void throwFileError(const std::string& operation, const std::filesystem::path& path);

/// Writes all of `bytes` at the file's position, retrying short writes.
void writeAll(int descriptor, std::span<const std::uint8_t> bytes, const std::filesystem::path& path);
/// Writes all of `bytes` at `offset` without moving the file's position.
void writeAllAt(int descriptor, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                const std::filesystem::path& path);
/// Reads a whole regular file of at most `maxBytes` bytes.
[[nodiscard]] std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path,
                                                      std::uint64_t maxBytes);
/// Flushes the folder's entries (after a rename into it).
void syncFolder(const std::filesystem::path& folder);
}  // namespace workbook::detail
