#pragma once

#include <string_view>

/// The exhibit's texts in place of attachments it does not show, and about records it shows.
namespace pelliton::RenderText {
inline constexpr std::string_view attachmentNotInSource = "Attachment not available in source";
/// The source has the file, or may have it, but it could not be read.
inline constexpr std::string_view attachmentUnreadableInSource = "Attachment could not be read from source";
inline constexpr std::string_view attachmentUnreadable = "Attachment could not be read from the export copy";
/// The message names an attachment whose record its damaged database could not give.
inline constexpr std::string_view attachmentRecordLost =
    "Attachment record could not be read (database damaged)";
/// A picture that is exported but too large to decode for the page.
inline constexpr std::string_view pictureTooLarge = "Picture too large to draw; the file is exported";
/// A message read from a row that looks damaged and that no sound copy in another source matches.
inline constexpr std::string_view damagedRecord =
    "Damaged record: this message was read from a database row that looks damaged (its GUID is not valid "
    "text), and no other source holds a sound copy of it; its sender and other details may be wrong.";
/// After a participant who had left the group, or been removed, before the first exported message.
inline constexpr std::string_view leftBeforeExcerpt = " (left before this excerpt)";
}  // namespace pelliton::RenderText
