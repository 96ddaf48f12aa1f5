#pragma once

#include <filesystem>
#include <vector>

class QDBusConnection;

namespace mirovan {
/// Selects the files in the file manager: `org.freedesktop.FileManager1.ShowItems` on `bus`, else (no
/// connection, or the call fails) opens the first file's folder through the desktop's default handler.
void revealFiles(const std::vector<std::filesystem::path>& files, const QDBusConnection& bus);
}  // namespace mirovan
