#pragma once

#include <stdexcept>
#include <string>

namespace mirovan {
/// Keyed data that does not decode into the wanted record; what() is the debug description.
class DecodingError : public std::runtime_error {
public:
    enum class Case { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Case kind, std::string codingPath, const std::string& debugDescription);

    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    /// Where the failure is, as keys and indices joined by "." ("" for the top value).
    [[nodiscard]] const std::string& codingPath() const noexcept { return m_codingPath; }
    [[nodiscard]] std::string debugDescription() const { return what(); }
    /// The same error one level further down: `component` is put in front of the path.
    [[nodiscard]] DecodingError inside(const std::string& component) const;

private:
    Case m_kind;
    std::string m_codingPath{};
};
}  // namespace mirovan
