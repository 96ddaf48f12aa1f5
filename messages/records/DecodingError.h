#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pelliton {
/// Keyed data that does not read as the wanted record. what() names the path and the cause,
/// for example "messages[3].sender.isMe: expected a Boolean".
class DecodingError : public std::runtime_error {
public:
    enum class Case { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Case kind, std::string codingPath, std::string cause);

    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    /// Keys joined by "." with array positions as "[n]"; empty for the top value.
    [[nodiscard]] const std::string& codingPath() const noexcept { return m_codingPath; }
    /// What was wrong, without the path.
    [[nodiscard]] const std::string& cause() const noexcept { return m_cause; }
    /// The same error seen one level up: `component` (a key or "[n]") goes in front of the path.
    [[nodiscard]] DecodingError inside(std::string_view component) const;

private:
    Case m_kind;
    std::string m_codingPath{};
    std::string m_cause{};
};

[[nodiscard]] std::string_view rawValue(DecodingError::Case kind);
}  // namespace pelliton
