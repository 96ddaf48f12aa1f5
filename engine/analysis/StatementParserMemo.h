#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace mirovan::StatementParser {
/// The answers of a pure function of a text, kept for the texts one parse meets again: the
/// dates of one day, descriptions that recur. It keeps at most `capacity` texts, so a long
/// file of distinct texts costs no more memory than that; later texts are simply computed.
template <typename Value>
class TextMemo {
public:
    template <typename Compute>
    [[nodiscard]] const Value& get(std::string_view text, Compute&& compute) {
        if (const auto found = m_values.find(text); found != m_values.end()) return found->second;
        if (m_values.size() >= capacity) {
            m_overflow = std::forward<Compute>(compute)(text);
            return m_overflow;
        }
        return m_values.emplace(std::string(text), std::forward<Compute>(compute)(text)).first->second;
    }

private:
    static constexpr std::size_t capacity = 4096;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, Value, Hash, std::equal_to<>> m_values;
    Value m_overflow{};
};
}  // namespace mirovan::StatementParser
