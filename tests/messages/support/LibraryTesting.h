#pragma once

#include <exception>
#include <functional>
#include <latch>
#include <string>

#include "messages/library/LibraryError.h"
#include "platform/Cancellation.h"

namespace pelliton::testing {
/// A gate a scripted step waits at until the test opens it.
struct Gate {
    std::latch reached{1};
    std::latch opened{1};
    std::function<void()> onReached{};  // for example, wakes the executor the test is running
    void pass() {
        reached.count_down();
        if (onReached) onReached();
        opened.wait();
    }
};

namespace detail {
inline std::string describeError(const std::exception_ptr& error, bool withDetail) {
    if (!error) return "none";
    try {
        std::rethrow_exception(error);
    } catch (const LibraryError& thrown) {
        const std::string kind(rawValue(thrown.kind()));
        return withDetail && !thrown.detail().empty() ? kind + ":" + thrown.detail() : kind;
    } catch (const platform::Cancelled&) {
        return "cancelled";
    } catch (...) {
        return "other";
    }
}
}  // namespace detail

/// The library error's case; "none", "cancelled", or "other" for any other error.
inline std::string caseOf(const std::exception_ptr& error) { return detail::describeError(error, false); }
/// As `caseOf`, followed by ":" and the error's detail when it has one.
inline std::string caseAndDetailOf(const std::exception_ptr& error) {
    return detail::describeError(error, true);
}
}  // namespace pelliton::testing
