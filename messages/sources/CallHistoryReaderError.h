#pragma once

#include <stdexcept>
#include <string>

namespace pelliton {
/// A database that opens but holds no call history; what() is its description.
class CallHistoryReaderError : public std::runtime_error {
public:
    enum class Case { notACallHistory };
    /// `reason` is "no ZCALLRECORD table" or "no ZDATE column".
    CallHistoryReaderError(Case kind, std::string reason);
    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& reason() const noexcept { return m_reason; }
    [[nodiscard]] std::string description() const { return what(); }
    friend bool operator==(const CallHistoryReaderError& a, const CallHistoryReaderError& b) {
        return a.m_kind == b.m_kind && a.m_reason == b.m_reason;
    }

private:
    Case m_kind;
    std::string m_reason;
};
}  // namespace pelliton
