/*
 * Maps a file status to the symbol, title and tint its badge shows, through one stateless switch
 * whose results view their text rather than own it.
 */
#include "app/model/BadgeContent.h"

#include "app/model/AppTexts.h"

namespace mirovan {
BadgeContent badgeContent(FileStatus status) {
    using Tint = BadgeContent::Tint;
    switch (status) {
        case FileStatus::balanced: return {"checkmark.circle.fill", AppTexts::statusBalanced, Tint::green};
        case FileStatus::doesntAdd:
            return {"exclamationmark.triangle.fill", AppTexts::statusDoesntAdd, Tint::red};
        case FileStatus::cantCheck: return {"questionmark.circle", AppTexts::statusCantCheck, Tint::orange};
        case FileStatus::loading: return {{}, AppTexts::reading, Tint::secondary};
        case FileStatus::failed: return {"xmark.octagon", AppTexts::statusFailed, Tint::red};
        case FileStatus::cancelled: return {"slash.circle", AppTexts::statusCancelled, Tint::secondary};
    }
    // Reached only when the value matches no case above; the switch has no default, so compilers
    // can warn about an unhandled enumerator.
    return {};
}
}  // namespace mirovan
