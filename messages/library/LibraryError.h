#pragma once

#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Enum.h"

namespace pelliton {
/// The library's own error; what() is the user's sentence. The detail of `backupUnreadable` and
/// `messagesUnreadable` is not part of the sentence: it is shown as a source's reason.
class LibraryError : public std::runtime_error {
public:
    enum class Case {
        backupUnreadable,
        messagesUnreadable,
        exportFailed,
        noAccess,
        wrongPassword,
        passwordRequired,
        sourceNotFound,
        conversationNotFound,
        nothingToExport,
    };

    /// What made a source unreadable, where it decides what the user is told to do.
    enum class Cause {
        other,            // perhaps passing (a locked or busy database): try again
        damaged,          // damaged or not a Messages database
        empty,            // a database without any of the Messages tables
        noPrivateFolder,  // nowhere to work: the folder to mend is in the detail
    };

    /// The sentence says the cause where it is `noPrivateFolder`; a backup is otherwise said to
    /// be incomplete or damaged.
    [[nodiscard]] static LibraryError backupUnreadable(std::string detail, Cause cause = Cause::other);
    [[nodiscard]] static LibraryError messagesUnreadable(std::string detail, Cause cause = Cause::other);
    [[nodiscard]] static LibraryError exportFailed(std::string reason);
    [[nodiscard]] static LibraryError noAccess();
    [[nodiscard]] static LibraryError wrongPassword();
    [[nodiscard]] static LibraryError passwordRequired();
    [[nodiscard]] static LibraryError sourceNotFound();
    [[nodiscard]] static LibraryError conversationNotFound();
    [[nodiscard]] static LibraryError nothingToExport();

    /// The error of a lower layer as the library reports it, with its cause; `isBackup` when the
    /// failing source is a phone backup. A cancellation is no failure: callers pass
    /// `platform::Cancelled` on unchanged instead of mapping it (see `rethrowMapped`).
    [[nodiscard]] static LibraryError from(const std::exception& error, bool isBackup);
    /// A failure of writing an export as the library reports it: a library error unchanged, else
    /// `exportFailed` with the reason `ExportFailure::reason` gives (an error of the PDF renderer
    /// counts as a render error).
    [[nodiscard]] static LibraryError exportFailure(const std::exception& error);
    /// Rethrows the error in flight: a cancellation unchanged, anything else mapped by `from`.
    [[noreturn]] static void rethrowMapped(std::exception_ptr error, bool isBackup);

    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    /// The detail or reason of the three cases that carry one; empty otherwise.
    [[nodiscard]] const std::string& detail() const noexcept { return m_detail; }
    [[nodiscard]] Cause cause() const noexcept { return m_cause; }
    [[nodiscard]] std::string errorDescription() const { return what(); }
    friend bool operator==(const LibraryError& left, const LibraryError& right) {
        return left.m_kind == right.m_kind && left.m_detail == right.m_detail &&
               left.m_cause == right.m_cause;
    }

private:
    LibraryError(Case kind, std::string detail, Cause cause = Cause::other);
    Case m_kind;
    std::string m_detail;
    Cause m_cause;
};

/// Why a database could not be read, in words for a source's reason.
[[nodiscard]] std::string databaseProblemDetail(const std::exception& error);
/// What that failure to read a database says of its cause.
[[nodiscard]] LibraryError::Cause databaseProblemCause(const std::exception& error);

/// The case name, as the probe and the tests write it.
[[nodiscard]] std::string_view rawValue(LibraryError::Case kind);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::LibraryError::Case>{
    pelliton::LibraryError::Case::backupUnreadable,
    pelliton::LibraryError::Case::messagesUnreadable,
    pelliton::LibraryError::Case::exportFailed,
    pelliton::LibraryError::Case::noAccess,
    pelliton::LibraryError::Case::wrongPassword,
    pelliton::LibraryError::Case::passwordRequired,
    pelliton::LibraryError::Case::sourceNotFound,
    pelliton::LibraryError::Case::conversationNotFound,
    pelliton::LibraryError::Case::nothingToExport};
