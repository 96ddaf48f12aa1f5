#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

namespace pelliton {
/// A value the application observes: every set tells each subscriber the new value before it is
/// stored, equal values included. Used on the main actor only.
template <class T>
class Published {
public:
    using Subscriber = std::function<void(const T&)>;

    explicit Published(T initial) : m_value(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    [[nodiscard]] const T& get() const { return m_value; }
    void set(T value) {
        // A copy, so that a subscriber may unsubscribe while it is told.
        const auto subscribers = m_subscribers;
        for (const auto& [id, subscriber] : subscribers) subscriber(value);
        m_value = std::move(value);
    }
    /// Changes a copy of the value and sets it.
    template <class Change>
    void modify(Change&& change) {
        T copy = m_value;
        std::forward<Change>(change)(copy);
        set(std::move(copy));
    }
    /// Returns the subscription's number, for `unsubscribe`.
    std::size_t subscribe(Subscriber subscriber) const {
        m_subscribers.emplace(++m_lastID, std::move(subscriber));
        return m_lastID;
    }
    void unsubscribe(std::size_t id) const { m_subscribers.erase(id); }

private:
    T m_value;
    mutable std::map<std::size_t, Subscriber> m_subscribers;
    mutable std::size_t m_lastID = 0;
};
}  // namespace pelliton
