// The "-wal" check follows the published write-ahead-log format:
// https://www.sqlite.org/fileformat2.html#walformat

#include "messages/database/SQLiteReader.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include <unistd.h>

#include "messages/database/SafeFile.h"

namespace pelliton {
namespace {
constexpr std::size_t headerSize = 32;
constexpr std::size_t frameHeaderSize = 24;

std::uint32_t bigEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) << 24 |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes[offset + 3]);
}

std::uint32_t littleEndianWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset + 3]) << 24 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 | static_cast<std::uint32_t>(bytes[offset]);
}

/// SQLite's WAL checksum: two wrapping 32-bit sums over pairs of words.
struct Checksum {
    std::uint32_t s0 = 0;
    std::uint32_t s1 = 0;
    friend bool operator==(const Checksum&, const Checksum&) = default;

    void add(std::span<const std::uint8_t> bytes, bool bigEndian) {
        for (std::size_t offset = 0; offset + 8 <= bytes.size(); offset += 8) {
            const std::uint32_t x =
                bigEndian ? bigEndianWord(bytes, offset) : littleEndianWord(bytes, offset);
            const std::uint32_t y =
                bigEndian ? bigEndianWord(bytes, offset + 4) : littleEndianWord(bytes, offset + 4);
            s0 += x + s1;
            s1 += y + s0;
        }
    }
};

/// The page size of a header field, or 0 when it is impossible.
std::uint32_t pageSizeOf(std::uint32_t field) {
    const std::uint32_t size = field == 1 ? 65536 : field;
    const bool powerOfTwo = size != 0 && (size & (size - 1)) == 0;
    return size >= 512 && size <= 65536 && powerOfTwo ? size : 0;
}

/// The running checksum continued over a whole frame: its first 8 header bytes, then its page.
Checksum chained(Checksum start, std::span<const std::uint8_t> frame, bool bigEndian) {
    start.add(frame.first(8), bigEndian);
    start.add(frame.subspan(frameHeaderSize), bigEndian);
    return start;
}
}  // namespace

std::optional<std::string> SQLiteReader::walIssue(const std::filesystem::path& walURL) {
    const std::string name = walURL.filename().string();
    switch (SafeFile::kind(walURL)) {
        case SafeFile::Kind::missing: return std::nullopt;
        case SafeFile::Kind::directory:
        case SafeFile::Kind::other:
        case SafeFile::Kind::notPermitted: return name + " is not a regular file";
        case SafeFile::Kind::regularFile: break;
    }
    std::optional<platform::RegularFile> file;
    try {
        file.emplace(SafeFile::openForReading(walURL));
    } catch (const SafeFileError&) {
        return name + " could not be opened";
    }
    try {
        return validateWAL(*file, name);
    } catch (const SafeFileError&) {
        return name + " could not be read";
    }
}

std::optional<std::string> SQLiteReader::validateWAL(platform::RegularFile& file, const std::string& name) {
    const int descriptor = file.descriptor();
    const off_t end = ::lseek(descriptor, 0, SEEK_END);
    if (end < 0 || ::lseek(descriptor, 0, SEEK_SET) < 0) {
        throw SafeFileError(SafeFileError::Case::readFailed, {}, errno);
    }
    const auto size = static_cast<std::uint64_t>(end);
    if (size == 0) return std::nullopt;  // an empty log is valid
    const std::string damagedHeader = name + " has a damaged header";
    if (size < headerSize) return damagedHeader;

    // 1. The header: magic, page size and its own checksum.
    std::array<std::uint8_t, headerSize> header{};
    if (SafeFile::readFully(descriptor, header) < headerSize) return damagedHeader;
    const std::uint32_t magic = bigEndianWord(header, 0);
    if (magic != 0x377F0682 && magic != 0x377F0683) return damagedHeader;
    const bool bigEndian = (magic & 1) != 0;
    const std::uint32_t pageSize = pageSizeOf(bigEndianWord(header, 8));
    if (pageSize == 0) return damagedHeader;
    Checksum running;
    running.add(std::span(header).first(24), bigEndian);
    if (running != Checksum{bigEndianWord(header, 24), bigEndianWord(header, 28)}) return damagedHeader;
    const std::uint32_t salt1 = bigEndianWord(header, 16);
    const std::uint32_t salt2 = bigEndianWord(header, 20);

    // 2. The frames, in order. Those of the current log must chain; SQLite applies them up to the
    // first that does not, and ignores the rest. Whether that hides committed work the frame
    // headers tell: a commit frame of the current log (both salts matching, a database size set)
    // at or after the first frame that cannot be applied was committed and is lost. Without one,
    // what follows the last commit is a writer's open transaction (its frames may even be
    // rewritten in place until it commits), and frames with an older log's salts are leftovers
    // of that log: neither is damage. A file that ends inside a frame of the current log whose
    // frames all chain up to it is another matter: a writer writes whole frames, so the log was
    // cut there, and whatever it held after the cut, commits included, is gone without a frame
    // left to show it. (Behind a frame that does not chain, the cut falls in a writer's open
    // transaction, as above.)
    const std::size_t frameSize = pageSize + frameHeaderSize;
    std::vector<std::uint8_t> frame(frameSize);
    std::optional<std::string> firstProblem;
    const std::string incomplete = name + " is damaged: the last frame is incomplete";
    bool stale = false;
    for (std::uint64_t position = headerSize; position < size;) {
        const std::size_t count = SafeFile::readFully(descriptor, frame);
        if (count == 0) break;
        position += count;
        if (count < 16) {
            // The file ends inside a frame header, before its salts are whole. Its commit field is
            // whole from 8 bytes on and its first salt from 12: a commit showing no other log's
            // salt, with no older log's frame before it, is the current log's last commit cut
            // short. Shorter tails, and the tail of a frame that commits nothing, stay silent.
            const bool commits = count >= 8 && bigEndianWord(frame, 4) != 0;
            const bool otherLog = count >= 12 && bigEndianWord(frame, 8) != salt1;
            if (commits && !otherLog && !stale) return firstProblem.value_or(incomplete);
            break;
        }
        const bool salt1Matches = bigEndianWord(frame, 8) == salt1;
        const bool salt2Matches = bigEndianWord(frame, 12) == salt2;
        const bool current = salt1Matches && salt2Matches;
        if (!current && (stale || !(salt1Matches || salt2Matches))) {
            stale = true;  // a frame of an older log
            continue;
        }
        if (count < frameSize && !stale && !firstProblem) return incomplete;
        const bool commits = bigEndianWord(frame, 4) != 0;
        if (firstProblem) {
            if (current && commits) return firstProblem;
            continue;
        }
        if (stale) {
            firstProblem = name + " is damaged: some frames after a damaged one cannot be applied";
        } else if (const Checksum next = chained(running, frame, bigEndian);
                   current && bigEndianWord(frame, 0) != 0 &&
                   next == Checksum{bigEndianWord(frame, 16), bigEndianWord(frame, 20)}) {
            running = next;
            continue;
        } else {
            firstProblem = name + " is damaged: a frame of the current log fails its checksum";
        }
        // The first frame that cannot be applied, also when only one salt matches it.
        if (commits) return firstProblem;
    }
    return std::nullopt;
}
}  // namespace pelliton
