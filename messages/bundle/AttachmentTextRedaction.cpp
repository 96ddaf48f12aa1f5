/*
 * Finds attachments whose own text contains a redaction term and asks for them to be withheld.
 * withheld() picks candidates with holdsText(), gets their files from fileOf(), and has
 * holdsTerm() match the terms against readableText(), which undoes the line folding and encoding
 * of contact and calendar cards that could split or disguise a word. A hit becomes one redaction
 * covering the attachments of the message; a file that cannot be obtained or read gives none.
 */
#include "messages/bundle/AttachmentTextRedaction.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>

#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/Unicode.h"

namespace pelliton::AttachmentTextRedaction {
namespace {
namespace fs = std::filesystem;

// Larger text files are not read for their words; they are withheld as if they held a term,
// since nobody can tell that they do not.
constexpr std::size_t largestReadText = std::size_t{64} << 20;

// Compared whole after lowercasing; types that begin with "text/" are recognised separately in
// holdsText().
constexpr std::array textTypes{std::string_view("application/json"),
                               std::string_view("application/xml"),
                               std::string_view("application/rtf")};
constexpr std::array textExtensions{std::string_view("vcf"),
                                    std::string_view("vcard"),
                                    std::string_view("ics"),
                                    std::string_view("vcs"),
                                    std::string_view("txt"),
                                    std::string_view("text"),
                                    std::string_view("csv"),
                                    std::string_view("tsv"),
                                    std::string_view("htm"),
                                    std::string_view("html"),
                                    std::string_view("xml"),
                                    std::string_view("json"),
                                    std::string_view("md"),
                                    std::string_view("rtf")};

// '7' gives 7, and 'c' or 'C' gives 12; -1 marks a character that is no hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = platform::Unicode::asciiLowercased(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// RFC 6350, section 3.2 (and RFC 5545, section 3.1): a line break followed by a space or a tab
// continues the line.
std::string unfolded(std::string_view text) {
    // Without unfolding, a term broken across lines would be missed: "NOTE:gar\r\n den" becomes
    // "NOTE:garden".
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t breakLength = text.substr(at, 2) == "\r\n" ? 2 : text[at] == '\n' ? 1 : 0;
        if (breakLength > 0 && at + breakLength < text.size() &&
            (text[at + breakLength] == ' ' || text[at + breakLength] == '\t')) {
            at += breakLength;  // the break and the one white-space character that marks it
            continue;
        }
        result += text[at];
    }
    return result;
}

// RFC 2045, section 6.7, as vCard 2.1 writes names: "=" and two hex digits is a byte, "=" at a
// line's end joins the next line.
std::string quotedPrintableDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '=') {
            result += text[at];
            continue;
        }
        // For a "=" at the very end substr() gives an empty view, so it falls through the branches
        // and is kept as it stands.
        if (text.substr(at + 1, 2) == "\r\n") {
            at += 2;
        } else if (text.substr(at + 1, 1) == "\n") {
            at += 1;
        } else if (at + 2 < text.size() && hexValue(text[at + 1]) >= 0 && hexValue(text[at + 2]) >= 0) {
            // "=41" gives 4 * 16 + 1 = 65, the letter A.
            result += static_cast<char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]));
            at += 2;
        } else {
            result += '=';
        }
    }
    return result;
}

// "Card.VCF" gives "vcf"; a name such as ".vcf" has no extension for std::filesystem and gives an
// empty string.
std::string lowercasedExtension(const std::string& filename) {
    const std::string extension = fs::path(filename).extension().string();
    return platform::Unicode::asciiLowercased(extension.empty() ? extension : extension.substr(1));
}

std::optional<fs::path> fileOf(const Attachment& attachment, const BundleRequest::Materialize& materialize) {
    // Without a callback the recorded local file is used, if there is one.
    if (!materialize) {
        if (attachment.localURL) return fs::path(attachment.localURL->path());
        return std::nullopt;
    }
    try {
        return materialize(attachment);
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;  // the copy asks again and says why it could not read the file
    }
}

// Whether the file's words hold a term; a file that cannot be read is left to the copy.
bool holdsTerm(const fs::path& path, const RedactionTerms& terms) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A file of exactly 64 MiB, 67,108,864 bytes, is still read. When the size cannot be
    // determined, the read below decides.
    if (!error && size > largestReadText) return true;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = platform::readFile(path, largestReadText, platform::FinalLink::refuse);
    } catch (const platform::FileError&) {
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return terms.matches(readableText(text));
}
}  // namespace

// Either sign is enough: "notes.csv" counts even when its MIME type is absent or says something
// else.
bool holdsText(const Attachment& attachment) {
    const std::string type = platform::Unicode::asciiLowercased(attachment.mimeType.value_or(""));
    if (type.starts_with("text/")) return true;
    for (const std::string_view known : textTypes) {
        if (type == known) return true;
    }
    const std::string extension = lowercasedExtension(attachment.filename);
    for (const std::string_view known : textExtensions) {
        if (extension == known) return true;
    }
    return false;
}

std::string readableText(std::string_view bytes) {
    const std::string lowered = platform::Unicode::asciiLowercased(bytes);
    if (lowered.find("begin:vcard") == std::string::npos &&
        lowered.find("begin:vcalendar") == std::string::npos)
        return std::string(bytes);
    // A card's picture or key is encoded data, not words: a short term is found in it by chance.
    std::string words;
    // Unfolding comes before the split, so encoded data folded over many lines is one line here
    // and is dropped whole.
    const std::string lines = unfolded(bytes);
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string_view line = std::string_view(lines).substr(start, end - start);
        // The part before the first colon holds the parameters, so "PHOTO;ENCODING=B:..." is
        // recognised by it; "encoding=b" also covers "encoding=base64".
        const std::string head = platform::Unicode::asciiLowercased(line.substr(0, line.find(':')));
        // An inline form such as "PHOTO:data:image/jpeg;base64,..." shows its encoding after the
        // first colon, so the start of the line is searched as well; stopping at 64 bytes avoids
        // lowercasing a whole picture.
        const std::string value = platform::Unicode::asciiLowercased(line.substr(0, 64));
        const bool encodedData = head.find("encoding=b") != std::string::npos ||
                                 head.find("base64") != std::string::npos ||
                                 value.find(":data:") != std::string::npos;
        // A carriage return at the line's end is kept, so quotedPrintableDecoded() can still
        // recognise "=" followed by "\r\n".
        if (!encodedData) words.append(line).append(1, '\n');
        start = end + 1;
    }
    if (words.find("=") == std::string::npos) return words;
    if (platform::Unicode::asciiLowercased(words).find("quoted-printable") == std::string::npos) return words;
    // Decoding runs over the lines that are not quoted-printable too and may alter them, so the
    // undecoded words are returned as well and a term is found in either form.
    return words + quotedPrintableDecoded(words);
}

std::vector<Redaction> withheld(const std::vector<Message>& messages, const RedactionTerms& terms,
                                const BundleRequest::Materialize& materialize) {
    std::vector<Redaction> redactions;
    if (terms.isEmpty()) return redactions;
    for (const Message& message : messages) {
        for (const Attachment& attachment : message.attachments) {
            if (!holdsText(attachment)) continue;
            // Asked before a file is fetched and read, which can take long.
            platform::checkCancellation();
            const std::optional<fs::path> file = fileOf(attachment, materialize);
            if (!file || !holdsTerm(*file, terms)) continue;
            // The empty range list and the first flag leave the message's text alone; the second
            // flag withholds its attachments.
            redactions.emplace_back(message.id,
                                    std::vector<HalfOpenRange>{},
                                    /*redactText=*/false,
                                    /*redactAttachments=*/true);
            // One redaction covers the attachments of the message, so its remaining files need not
            // be read.
            break;
        }
    }
    return redactions;
}
}  // namespace pelliton::AttachmentTextRedaction
