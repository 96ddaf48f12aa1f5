#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "platform/HashAll.h"

namespace workbook {
/// One typed worksheet cell; moments are seconds since 2001-01-01 00:00 UTC.
class XLSXCell {
public:
    enum class Kind { text, number, date, time, dateTime, duration, empty };

    XLSXCell() = default;
    [[nodiscard]] static XLSXCell text(std::string value) {
        return XLSXCell(Kind::text, std::move(value), 0);
    }
    [[nodiscard]] static XLSXCell number(double value) { return XLSXCell(Kind::number, {}, value); }
    [[nodiscard]] static XLSXCell date(double moment) { return XLSXCell(Kind::date, {}, moment); }
    [[nodiscard]] static XLSXCell time(double moment) { return XLSXCell(Kind::time, {}, moment); }
    [[nodiscard]] static XLSXCell dateTime(double moment) { return XLSXCell(Kind::dateTime, {}, moment); }
    /// A span of time in seconds.
    [[nodiscard]] static XLSXCell duration(double seconds) { return XLSXCell(Kind::duration, {}, seconds); }
    [[nodiscard]] static XLSXCell empty() { return {}; }

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    /// The text of a `text` cell (empty for the others).
    [[nodiscard]] const std::string& string() const noexcept { return m_text; }
    /// The number, moment or seconds of the other cells (0 for `text` and `empty`).
    [[nodiscard]] double value() const noexcept { return m_value; }

    /// Same kind and equal payload: a NaN never equals itself, 0 equals -0.
    friend bool operator==(const XLSXCell& left, const XLSXCell& right) {
        return left.m_kind == right.m_kind && left.m_text == right.m_text && left.m_value == right.m_value;
    }

private:
    XLSXCell(Kind kind, std::string text, double value)
        : m_kind(kind), m_text(std::move(text)), m_value(value) {}

    Kind m_kind = Kind::empty;
    std::string m_text;
    double m_value = 0;
};
}  // namespace workbook

template <>
struct std::hash<workbook::XLSXCell> {
    std::size_t operator()(const workbook::XLSXCell& cell) const noexcept {
        using Kind = workbook::XLSXCell::Kind;
        switch (cell.kind()) {
            case Kind::text: return platform::hashAll(1, cell.string());
            case Kind::number: return platform::hashAll(2, cell.value());
            case Kind::date: return platform::hashAll(3, cell.value());
            case Kind::time: return platform::hashAll(4, cell.value());
            case Kind::dateTime: return platform::hashAll(5, cell.value());
            case Kind::duration: return platform::hashAll(6, cell.value());
            case Kind::empty: return platform::hashAll(0);
        }
        return 0;
    }
};
