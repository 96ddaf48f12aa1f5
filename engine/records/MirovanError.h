#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace mirovan {
/// A failure that stops a whole file; what() is its sentence, e.g. "The file has no pages or text."
class MirovanError : public std::runtime_error {
public:
    enum class Case { unreadableFile, unsupportedFile, exportFailed, tooLarge, encryptedPDF, emptyDocument };

    /// `detail` completes the sentence of the four cases that carry one; the others ignore it.
    explicit MirovanError(Case kind, std::string detail = {});

    [[nodiscard]] static MirovanError unreadableFile(std::string detail) {
        return MirovanError(Case::unreadableFile, std::move(detail));
    }
    [[nodiscard]] static MirovanError unsupportedFile(std::string detail) {
        return MirovanError(Case::unsupportedFile, std::move(detail));
    }
    [[nodiscard]] static MirovanError exportFailed(std::string detail) {
        return MirovanError(Case::exportFailed, std::move(detail));
    }
    [[nodiscard]] static MirovanError tooLarge(std::string detail) {
        return MirovanError(Case::tooLarge, std::move(detail));
    }
    [[nodiscard]] static MirovanError encryptedPDF() { return MirovanError(Case::encryptedPDF); }
    [[nodiscard]] static MirovanError emptyDocument() { return MirovanError(Case::emptyDocument); }

    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& detail() const noexcept { return m_detail; }
    /// The user-facing sentence.
    [[nodiscard]] std::string description() const { return what(); }

    /// Same case and, for the cases with a detail, the same detail.
    friend bool operator==(const MirovanError& a, const MirovanError& b) {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail;
    }

private:
    Case m_kind;
    std::string m_detail{};
};
}  // namespace mirovan
