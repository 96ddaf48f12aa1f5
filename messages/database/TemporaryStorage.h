#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace pelliton {
/// The library's private working space: one root folder under the private storage base,
/// one session folder per running process held by a `flock`ed ".session.lock", and work
/// folders inside the session. Where no root can be had there, a process works in a root made
/// fresh for it in the temporary folder. Errors are `platform::FileError`.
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
/// The root in use: this process's fresh root when it has one, else the private base / the root
/// name ($XDG_RUNTIME_DIR when it is private, else the user's cache folder, made when missing, its
/// links resolved); the root is not made. Throws the base's refusal while there is no fresh root.
[[nodiscard]] std::filesystem::path rootDirectory();
/// The current session folder, made (with the root) on first use; making one first removes the
/// stale sessions, as `removeStaleSessions` does, so what a killed process left is gone. When the
/// private base or the root in it is refused (another account's, writable by all, a link, not a
/// folder), the root is a fresh private folder (mkdtemp, mode 0700) of this process; when even that
/// cannot be made, the error's text is `noPrivateFolder`.
[[nodiscard]] std::filesystem::path sessionDirectory();
/// A new, empty folder of mode 0700 named prefix + "-" + a UUID inside the session.
[[nodiscard]] std::filesystem::path makeDirectory(std::string_view prefix);
/// Releases the session's lock without deleting the folder, which is stale from then on.
void resetSession();
/// Deletes the session folder (and this process's fresh root) and releases its lock.
void endSession();
/// Removes the root's entries that no live process holds, the older temporary folders of ours
/// beside the root whose lock is free, and the fresh roots of processes that have ended; returns
/// how many were removed. A root that is not a private folder of ours is left alone. Never fails.
int removeStaleSessions();

/// Why the library has no folder to work in, for the user: the refusal of the usual folder (it
/// names the folder and says why), that of the temporary folder, then the folder to mend.
// clang-format off
inline constexpr std::string_view noPrivateFolder = "Pelliton has no private folder to work in: {}, and {}. Make {} a folder of your own that no other account can change, then try again.";
// clang-format on

/// The library has no folder to work in at all; its text is `noPrivateFolder`.
class NoPrivateFolderError : public platform::FileError {
public:
    using platform::FileError::FileError;
};
}  // namespace TemporaryStorage
}  // namespace pelliton
