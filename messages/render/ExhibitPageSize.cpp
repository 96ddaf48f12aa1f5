/*
 * Maps a paper choice to its name and its dimensions; a value outside the enum passes both
 * switches and yields an empty result.
 */
#include "messages/render/ExhibitPageSize.h"

namespace pelliton {
std::string_view rawValue(ExhibitPageSize pageSize) {
    switch (pageSize) {
        case ExhibitPageSize::usLetter: return "usLetter";
        case ExhibitPageSize::a4: return "a4";
    }
    return {};
}

PageSize size(ExhibitPageSize pageSize) {
    switch (pageSize) {
        case ExhibitPageSize::usLetter: return {612, 792};
        case ExhibitPageSize::a4: return {595.28, 841.89};
    }
    return {};
}
}  // namespace pelliton
