/*
 * Composes the sentence of an error from fixed parts chosen by its case. describe() joins head,
 * detail and tail, and skips the detail for the cases whose sentence is complete without it.
 */
#include "engine/records/MirovanErrorTexts.h"

namespace mirovan::MirovanErrorTexts {
namespace {
struct Sentence {
    std::string_view head;
    std::string_view tail;
    // Must agree with takesDetail() in MirovanError.cpp, which decides whether the error keeps its
    // detail.
    bool takesDetail;
};

// The sentences are static, so the returned reference stays valid after the call.
const Sentence& sentence(MirovanError::Case kind) {
    static const Sentence unreadableFile{"The file could not be read: ", "", true};
    static const Sentence unsupportedFile{"This kind of file isn't supported: ", "", true};
    static const Sentence exportFailed{"The export failed: ", "", true};
    // The only sentence that goes on after the detail: with "90 MB" it reads "This file is too
    // large to convert: 90 MB. Split it into smaller files ...".
    static const Sentence tooLarge{"This file is too large to convert: ",
                                   ". Split it into smaller files (for example one per month) and add those.",
                                   true};
    static const Sentence encryptedPDF{
        "This PDF is password-protected. Open it in a PDF viewer, enter the password, and save a copy "
        "without a password (File > Export as PDF), then add that copy.",
        "",
        false};
    static const Sentence emptyDocument{"The file has no pages or text.", "", false};
    switch (kind) {
        case MirovanError::Case::unreadableFile: return unreadableFile;
        case MirovanError::Case::unsupportedFile: return unsupportedFile;
        case MirovanError::Case::exportFailed: return exportFailed;
        case MirovanError::Case::tooLarge: return tooLarge;
        case MirovanError::Case::encryptedPDF: return encryptedPDF;
        case MirovanError::Case::emptyDocument: return emptyDocument;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new case is not handled.
    return emptyDocument;
}
}  // namespace

std::string describe(MirovanError::Case kind, std::string_view detail) {
    const Sentence& text = sentence(kind);
    std::string description(text.head);
    if (text.takesDetail) description += detail;
    description += text.tail;
    return description;
}
}  // namespace mirovan::MirovanErrorTexts
