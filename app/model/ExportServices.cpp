/*
 * Implements the program's export writer by passing path and bytes to
 * `platform::writeFileAtomically`.
 */
#include "app/model/ExportServices.h"

#include "platform/Files.h"

namespace mirovan {
void AtomicExportWriter::write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    platform::writeFileAtomically(path, bytes);
}
}  // namespace mirovan
