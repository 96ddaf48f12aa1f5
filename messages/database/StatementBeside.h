#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "messages/database/MessagesDatabase.h"
#include "platform/Cancellation.h"

namespace pelliton {
/// Statements of one database run on a connection of their own, on a thread of their own under
/// the starting task, while the caller's connection goes on with others: independent scans of
/// one file then take the longest one's time, not their sum.
///
/// Only an accelerator: when the second connection cannot be opened or its work fails, `take`
/// says so with nothing and the caller runs the same work on its own connection, exactly as it
/// would have without, so results and errors stay what they were. The work ends (stopped when
/// still running) before the object goes, so it never outlives the caller's connection, which
/// owns the private copy.
template <class T>
class StatementBeside {
public:
    using Work = std::function<T(MessagesDatabase&)>;

    StatementBeside() = default;
    StatementBeside(MessagesDatabase& database, Work work) : m_state(std::make_unique<State>()) {
        State* state = m_state.get();
        // The starting task's stop reaches the work.
        state->forward.emplace(platform::currentStopToken(), Forward{state});
        state->thread = std::jthread([state, &database, work = std::move(work)] {
            const platform::TaskScope task(state->stop.get_token());
            try {
                const auto sibling = database.openSibling();
                state->value.emplace(work(*sibling));
            } catch (...) {
                // The caller does the work itself.
            }
        });
    }
    StatementBeside(StatementBeside&&) noexcept = default;
    StatementBeside& operator=(StatementBeside&& other) noexcept {
        if (this != &other) {
            abandon();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    StatementBeside(const StatementBeside&) = delete;
    StatementBeside& operator=(const StatementBeside&) = delete;
    ~StatementBeside() { abandon(); }

    /// Whether work was started and is neither taken nor abandoned.
    [[nodiscard]] bool isPending() const { return m_state != nullptr; }

    /// Waits for the work: its result, or nothing when it did not complete and the caller must
    /// run it itself. Nothing, too, when no work was started or it was taken already.
    [[nodiscard]] std::optional<T> take() {
        if (!m_state) return std::nullopt;
        m_state->thread.join();
        std::optional<T> value = std::move(m_state->value);
        m_state.reset();
        return value;
    }

    /// Stops the work if it still runs and waits for its thread; its result is dropped.
    void abandon() noexcept {
        if (!m_state) return;
        m_state->stop.request_stop();
        m_state->thread.join();
        m_state.reset();
    }

private:
    struct State;
    struct Forward {
        State* state;
        void operator()() const noexcept;
    };
    struct State {
        std::stop_source stop;
        std::optional<std::stop_callback<Forward>> forward;
        std::optional<T> value;
        std::jthread thread;
    };

    std::unique_ptr<State> m_state;
};

template <class T>
void StatementBeside<T>::Forward::operator()() const noexcept {
    state->stop.request_stop();
}
}  // namespace pelliton
