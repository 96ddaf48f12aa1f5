/*
 * Adapts platform::RegularFile to the ReadableFile interface: each open returns a new object that
 * owns its file and forwards size and read to it.
 */
#include "app/model/FileReader.h"

#include "platform/RegularFile.h"

namespace mirovan {
namespace {
class OpenRegularFile final : public ReadableFile {
public:
    // An exception from m_file's constructor leaves through `open`, so no half-built reader
    // reaches the caller.
    explicit OpenRegularFile(const std::filesystem::path& path) : m_file(path) {}
    [[nodiscard]] std::uint64_t size() const override { return m_file.size(); }
    [[nodiscard]] std::size_t read(std::span<std::uint8_t> buffer) override { return m_file.read(buffer); }

private:
    platform::RegularFile m_file;
};
}  // namespace

std::unique_ptr<ReadableFile> RegularFileReader::open(const std::filesystem::path& path) const {
    return std::make_unique<OpenRegularFile>(path);
}
}  // namespace mirovan
