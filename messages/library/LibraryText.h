#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The library's fixed user texts. Where a text would send a Linux user to a place or program of
/// another system, it names this computer's equivalent; those texts sit in one table here.
namespace pelliton::LibraryText {
inline constexpr std::string_view unreadableBackup = "This backup could not be read";
inline constexpr std::string_view unreadableMessages = "The messages on this computer could not be read";
inline constexpr std::string_view recentMessagesUnreadable = "Some recent messages could not be read";
inline constexpr std::string_view callsUnavailable =
    "Calls not available from this source: its call history could not be read";
/// The step an export reports first, before any source is read.
inline constexpr std::string_view readingMessages = "Reading messages";

/// The handle, then why no name is shown for it: the names between parentheses, joined by " / ".
[[nodiscard]] std::string ambiguousContact(std::string_view handle, const std::vector<std::string>& names);

/// Texts worded for this computer in place of the Mac, Finder and System Settings.
namespace ThisComputer {
/// The title and label of this computer's Messages database.
inline constexpr std::string_view messagesTitle = "Messages on this computer";
/// Names the operating system before its version in this computer's subtitle.
inline constexpr std::string_view systemName = "Linux";
/// The owner's word in the read issues of this computer's database ("this computer's Messages
/// database").
inline constexpr std::string_view possessive = "computer's";
inline constexpr std::string_view backupUnreadable =
    "This iPhone backup could not be read. It may be incomplete or damaged. Try making a new backup in "
    "the file manager.";
inline constexpr std::string_view messagesUnreadable =
    "The messages on this computer could not be read. Try again in a moment.";
inline constexpr std::string_view noAccess =
    "Pelliton can't read your messages and backups. Make sure your account can read those folders, then "
    "try again.";
}  // namespace ThisComputer
}  // namespace pelliton::LibraryText
