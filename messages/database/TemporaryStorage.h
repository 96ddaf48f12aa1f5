#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelliton {
/// The library's private working space: one root folder under the private storage base,
/// one session folder per running process held by a `flock`ed ".session.lock", and work
/// folders inside the session. Errors are `platform::FileError`.
namespace TemporaryStorage {
/// The root folder's name unless the embedding application sets another.
inline constexpr std::string_view defaultRootName = "Pelliton";
/// The lock file of a session folder, or of any temporary folder: while it is held, clean-ups
/// leave the folder alone.
inline constexpr std::string_view lockFileName = ".session.lock";

[[nodiscard]] std::string rootName();
/// Ignored for a name that is empty once trimmed, contains "/" or NUL, or is "." or "..";
/// another name releases the current session so the next one is made under the new root.
void setRootName(std::string_view name);
/// The private base / the root name: $XDG_RUNTIME_DIR when it is private, else the user's cache
/// folder (made when missing), never a folder other accounts can write; the root is not made.
[[nodiscard]] std::filesystem::path rootDirectory();
/// The current session folder, made (with the root) on first use; making one first removes the
/// stale sessions, as `removeStaleSessions` does, so what a killed process left is gone.
[[nodiscard]] std::filesystem::path sessionDirectory();
/// A new, empty folder of mode 0700 named prefix + "-" + a UUID inside the session.
[[nodiscard]] std::filesystem::path makeDirectory(std::string_view prefix);
/// Releases the session's lock without deleting the folder, which is stale from then on.
void resetSession();
/// Deletes the session folder and releases its lock.
void endSession();
/// Removes the root's entries that no live process holds, and the older temporary folders of
/// ours beside the root whose lock is free; returns how many were removed. A root that is not a
/// private folder of ours is left alone. Never fails.
int removeStaleSessions();
}  // namespace TemporaryStorage
}  // namespace pelliton
