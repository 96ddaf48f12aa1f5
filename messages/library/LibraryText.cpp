/*
 * Builds the note for a handle shared by several contacts: names "A" and "B" appear as "(A / B)",
 * an empty list as "()".
 */
#include "messages/library/LibraryText.h"

namespace pelliton::LibraryText {
std::string ambiguousContact(std::string_view handle, const std::vector<std::string>& names) {
    std::string text(handle);
    text += " belongs to more than one contact in this address book (";
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) text += " / ";
        text += names[index];
    }
    text += "), so no name is shown for it";
    return text;
}
}  // namespace pelliton::LibraryText
