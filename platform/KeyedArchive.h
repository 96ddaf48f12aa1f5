#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/PropertyList.h"

namespace platform {
/// A keyed archive (the NSKeyedArchiver format): a property list with "$archiver",
/// "$top"."root" and the "$objects" table. Every UID is checked against the table.
class KeyedArchive {
public:
    /// No value for bytes that are no property list or no keyed archive, or whose root UID
    /// lies outside the object table.
    [[nodiscard]] static std::optional<KeyedArchive> create(std::span<const std::uint8_t> bytes);

    /// The root object of "$top"."root".
    [[nodiscard]] const PropertyList& root() const { return object(m_root); }
    /// The object a UID names; null for a UID outside the table or the "$null" marker.
    [[nodiscard]] const PropertyList* object(PropertyList::UID uid) const;
    /// A value as stored: a UID is followed to its object (null as `object`), anything else is
    /// itself.
    [[nodiscard]] const PropertyList* resolve(const PropertyList& value) const;
    /// The "$classname" of an object's "$class"; no value when it has none or it is malformed.
    [[nodiscard]] std::optional<std::string> className(const PropertyList& object) const;

private:
    KeyedArchive(PropertyList list, std::size_t root) : m_list(std::move(list)), m_root(root) {}
    [[nodiscard]] const PropertyList& object(std::size_t index) const;
    PropertyList m_list;
    std::size_t m_root;
};
}  // namespace platform
