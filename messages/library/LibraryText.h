#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The library's fixed user texts. Where a text would send a Linux user to a place or program of
/// another system, it names this computer's equivalent; those texts sit in one table here.
namespace pelliton::LibraryText {
inline constexpr std::string_view unreadableBackup = "This backup could not be read";
inline constexpr std::string_view unreadableMessages = "The messages on this computer could not be read";
/// The reason of a source the account may not read: the path of the file or folder refused.
inline constexpr std::string_view accountCannotRead = "this account can't read {}";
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
// clang-format off
inline constexpr std::string_view backupUnreadable = "This iPhone backup could not be read. It may be incomplete or damaged. Try making a new backup of the phone.";
inline constexpr std::string_view messagesUnreadable = "The messages on this computer could not be read. Try again in a moment.";
// What was found, where trying again will not help.
inline constexpr std::string_view messagesDamaged = "The messages on this computer could not be read. Their database is damaged or is not a Messages database. Copy the Messages folder to this computer again, or read the messages from a backup of the phone.";
inline constexpr std::string_view messagesEmpty = "The messages on this computer could not be read. Their database is empty. Copy the Messages folder to this computer again, or read the messages from a backup of the phone.";
inline constexpr std::string_view messagesNoPrivateFolder = "The messages on this computer could not be read. Pelliton has no private folder to work in. Make the folder named in the source list a folder of your own, then try again.";
inline constexpr std::string_view backupNoPrivateFolder = "This iPhone backup could not be read. Pelliton has no private folder to work in. Make the folder named in the source list a folder of your own, then try again.";
inline constexpr std::string_view noAccess = "Pelliton can't read your messages and backups. Make sure your account can read those folders, then try again.";
// clang-format on
}  // namespace ThisComputer

// Longer sentences, each whole on one line so that a search finds it; "{}" marks where
// platform::filled puts a value.
// clang-format off
inline constexpr std::string_view wrongPassword = "That password did not unlock the backup. Enter the password you chose for encrypted backups of this iPhone.";

// Read issues of a source and notes of a conversation's reading.
/// The read issue's lead, the owner ("backup's" or `ThisComputer::possessive`) and the database file name.
inline constexpr std::string_view walDamaged = "{}: the newest changes of this {} Messages database ({}-wal) are damaged and could not be applied.";
/// As `walDamaged`, for a log that belongs to another database.
inline constexpr std::string_view walMismatched = "{}: the change log of this {} Messages database ({}-wal) did not match it and was not applied.";
/// The owner ("backup's" or `ThisComputer::possessive`) and the database file name.
inline constexpr std::string_view damagedDatabase = "This {} Messages database ({}) is damaged, so some of its messages may be missing.";
/// A backup's file index (Manifest.db) found damaged: rows that name attachment files may be lost.
inline constexpr std::string_view damagedFileList = "the backup's file list is damaged, so some attachments could not be found";
/// The read issue's lead and the database file name.
inline constexpr std::string_view changedWhileCopied = "{}: Messages kept changing {} while Pelliton copied it, so the newest messages may be missing. Refresh to read it again.";
/// The count of handles, then of chats, left unread for a text over 1 KB.
inline constexpr std::string_view oversizedHandles = "{} handle(s) of the database are longer than 1 KB and were not read (the database may be damaged)";
inline constexpr std::string_view oversizedChats = "{} chat(s) of the database have a name or identifier longer than 1 KB and were not read (the database may be damaged)";
inline constexpr std::string_view unlinkedMessages = "no readable messages: the database has {} message row(s), but none of them could be linked to a conversation (the database may be damaged)";
/// The tables, joined by ", ".
inline constexpr std::string_view viewsInPlaceOfTables = "the database has a view in place of the table(s) {}, which Pelliton does not read; senders, members or attachments may be missing and conversations may be split";
inline constexpr std::string_view undatedMessages = "{} message(s) of this conversation have no readable date (missing or damaged) and are not included.";
// Notes of an export about the sources it could not read and the picks it could not find.
/// The source's title.
inline constexpr std::string_view lockedSourceNotRead = "{}: this backup is locked and was not read, so any messages of this conversation that only it holds are not in this exhibit.";
/// The source's title.
inline constexpr std::string_view sourceNotRead = "{}: this source could not be read, so any messages of this conversation that only it holds are not in this exhibit.";
/// The number of picked message IDs that matched no message read.
inline constexpr std::string_view unmatchedPicks = "{} picked message(s) were not found among the messages read (they may lie outside the date range or be held only by a source that could not be read) and are not in this exhibit.";
/// The count of messages read from rows that look damaged.
inline constexpr std::string_view damagedRecords = "{} message(s) of this conversation have a GUID that is not valid text, so some records look damaged.";
inline constexpr std::string_view oversizedMessages = "{} message(s) of this conversation have stored data over 64 MB (formatted text or earlier versions) that was not read.";

// The exhibit's verification page, its workbook and its text copy.
inline constexpr std::string_view closingStatement = "Exported with Pelliton from the sources listed. Message content is reproduced as stored; no messages were added or changed. Redactions, if any, are marked.";
/// The files listed in SHA256SUMS.txt: `verifiedFiles` or `verifiedFilesWithTextCopy`.
inline constexpr std::string_view verificationPurpose = "This page lists the software, the sources read with a fingerprint of each database read, the export settings, the selection and the SHA-256 hash of each exported attachment. SHA256SUMS.txt in the export folder lists the same attachment hashes plus the hashes of {}, so anyone can check that the files have not changed since they were exported. Pelliton opens sources read-only and reads working copies of the databases.";
inline constexpr std::string_view verifiedFiles = "this PDF and the Excel file";
inline constexpr std::string_view verifiedFilesWithTextCopy = "this PDF, the Excel file and Messages as text.txt";
inline constexpr std::string_view fingerprintsIntroduction = "SHA-256 of each database file as read (computed on Pelliton's private working copy, never the original).";
inline constexpr std::string_view encryptedFingerprints = "For an encrypted backup, the file as stored in the backup folder and the decrypted content Pelliton read are both listed: the stored file's hash can be checked against the backup folder; the decrypted hash cannot be reproduced from the encrypted file without the backup password.";
inline constexpr std::string_view groupEventsShown = "{} group event(s) (name changes, members added, removed or leaving) shown as centred lines between the messages";
inline constexpr std::string_view redactionsWidened = "{} message(s) redacted in full because the text changed after the redaction was made and the redacted words could not be found again";
inline constexpr std::string_view mergedDuplicates = "{} message(s) found in more than one source are shown once, matched by the Messages GUID, or by sender, text and time when a copy has no GUID";
inline constexpr std::string_view textCopyNote = "Messages as text.txt in the export folder holds the message text in reading order, for search and copy. The Excel file holds the same text.";
/// What some messages use (`complexScripts`, `combinedEmoji`, joined by ", and "), then
/// `searchNoteHolders` or `searchNoteHolder`.
inline constexpr std::string_view searchNote = "Some messages use {}. The Excel file {} the exact text.";
inline constexpr std::string_view searchNoteHolder = "holds";
inline constexpr std::string_view searchNoteHolders = "and Messages as text.txt hold";
inline constexpr std::string_view complexScripts = "scripts (for example Arabic) that some PDF viewers cannot search or copy correctly, although they print correctly";
// No installed font joins a family, a skin tone or a flag into one picture: they print as their parts.
inline constexpr std::string_view combinedEmoji = "combined emoji and flags (for example family, skin-tone or flag emoji) that print and copy out of the PDF as their separate parts";
/// The count of characters ("1 character", "3 characters"), then `searchNoteHolders` or `searchNoteHolder`.
inline constexpr std::string_view undrawableCharacters = "{} could not be drawn: no installed font has them or they are not valid text (shown as \uFFFD), or they are marks beyond the first 64 on one letter (left out). The Excel file {} the exact text.";
inline constexpr std::string_view textCopyPurpose = "The PDF is the exhibit. This file repeats the message text in reading order so it can be searched and copied (some PDF viewers cannot search Arabic and some other scripts in the PDF). Redactions are applied as in the PDF.";
/// The number of spaces a message's lines are indented by.
inline constexpr std::string_view textCopyLayout = "Each entry starts with a line in square brackets written by Pelliton; the lines of a message below it are indented by {} spaces. Control characters are removed and line breaks are written as LF.";
// clang-format on
}  // namespace pelliton::LibraryText
