/*
 * Checks the archive's outer structure once, on creation, and then looks objects up by their index
 * in the "$objects" table. The later lookups dereference that table without testing for it,
 * because no archive is built unless it is an array. UIDs met afterwards are checked at each
 * lookup.
 */
#include "platform/KeyedArchive.h"

#include <utility>

namespace platform {
std::optional<KeyedArchive> KeyedArchive::create(std::span<const std::uint8_t> bytes) {
    auto list = PropertyList::parse(bytes);
    if (!list || !list->dictionary()) return std::nullopt;
    const auto* archiver = list->find("$archiver");
    const auto* objects = list->find("$objects");
    const auto* top = list->find("$top");
    if (!archiver || !archiver->string() || *archiver->string() != "NSKeyedArchiver") return std::nullopt;
    if (!objects || !objects->array() || !top || !top->dictionary()) return std::nullopt;
    const auto* root = top->find("root");
    if (!root || !root->uid() || root->uid()->value >= objects->array()->size()) return std::nullopt;
    // Copied out before the list is moved, because `root` points into that list.
    const auto rootIndex = static_cast<std::size_t>(root->uid()->value);
    return KeyedArchive(std::move(*list), rootIndex);
}

// Does no range check: the index must be one that `create` has already compared with the table's
// size.
const PropertyList& KeyedArchive::object(std::size_t index) const {
    return (*m_list.find("$objects")->array())[index];
}

const PropertyList* KeyedArchive::object(PropertyList::UID uid) const {
    const auto& objects = *m_list.find("$objects")->array();
    // With five objects, UID 4 names the last one and UID 5 gives null.
    if (uid.value >= objects.size()) return nullptr;
    const PropertyList& found = objects[static_cast<std::size_t>(uid.value)];
    if (found.string() && *found.string() == "$null") return nullptr;
    return &found;
}

const PropertyList* KeyedArchive::resolve(const PropertyList& value) const {
    // Follows one step only: if the object found is itself a UID, it is returned as it is.
    if (const auto* uid = value.uid()) return object(*uid);
    return &value;
}

std::optional<std::string> KeyedArchive::className(const PropertyList& object) const {
    const auto* classReference = object.find("$class");
    if (!classReference || !classReference->uid()) return std::nullopt;
    // `this->` is needed because the parameter hides the member functions of the same name.
    const auto* description = this->object(*classReference->uid());
    if (!description) return std::nullopt;
    const auto* name = description->find("$classname");
    if (!name || !name->string()) return std::nullopt;
    return *name->string();
}
}  // namespace platform
