#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// Turns the files and folders the user hands the application into the statement files to add, and
// owns the size rule every file must pass before it is read.
namespace mirovan::FileCollector {
/// One collected file and the given path that led to it (the file itself or a folder above it).
struct Item {
    std::filesystem::path url{};
    std::filesystem::path root{};
    friend bool operator==(const Item&, const Item&) = default;
};

struct Result {
    std::vector<Item> items{};           // in the order they were added
    std::vector<std::string> skipped{};  // names of given files of another kind
    std::vector<std::string> missing{};  // names of given paths where nothing is found
    bool truncated = false;              // an acceptable file was left out because of the limit
    friend bool operator==(const Result&, const Result&) = default;
};

/// Collects at most `limit` files from `paths`, in the order given; folders are walked (hidden
/// entries, symbolic links and unreadable subfolders left out) and their files taken in file-manager
/// order. Opens no file and throws nothing. When `stop` is requested the walk ends and what was
/// collected so far is returned.
[[nodiscard]] Result collect(std::span<const std::filesystem::path> paths, std::int64_t limit,
                             std::stop_token stop = {});

/// The failure text of a file too large to read, by its name (last path component) and size in
/// bytes; no value when it passes. Delimited text may have 50 MB, anything else 300 MB.
[[nodiscard]] std::optional<std::string> sizeProblem(std::string_view fileName, std::int64_t size);

/// The most bytes a file of this name may have: 50 MB for delimited text, 300 MB for anything else.
[[nodiscard]] std::int64_t sizeLimit(std::string_view fileName);

/// `paths` in the file manager's order (numbers inside names by value, letter case ignored), the order
/// in which the files and folders of one choice in the open panel are added.
[[nodiscard]] std::vector<std::filesystem::path> inFileManagerOrder(std::vector<std::filesystem::path> paths);

/// True when a file of this name is of a kind the application reads (by its extension, any case).
[[nodiscard]] bool isAccepted(const std::filesystem::path& name);
}  // namespace mirovan::FileCollector
