/*
 * Runs a callable on the thread pool and brings its value or exception back to the executor as an
 * `Outcome`; both entry points share one body and differ in whether a caller's stop can reach the
 * work.
 */
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "messages/library/PellitonLibrary.h"
#include "platform/Cancellation.h"
#include "platform/ThreadPool.h"

// The facade's two ways of running work off the main actor, shared by its source files.
namespace pelliton {
template <class T, class Work, class Then, class KeepAlive>
void PellitonLibrary::submitWork(Work work, Then then, KeepAlive keepAlive, std::stop_token token) {
    // Needs an existing `shared_ptr` owner, so this cannot be called from the constructor or
    // destructor.
    auto self = shared_from_this();
    (void)m_pool.submit(
        [self, work = std::move(work), then = std::move(then), keepAlive]() mutable {
            Outcome<T> outcome;
            try {
                outcome.value.emplace(work());
            } catch (...) {
                // A throw from `work`, cancellation included, still reaches `then`, which must
                // test `error` before reading `value`.
                outcome.error = std::current_exception();
            }
            // Fetched before `self` is moved into the posted task, which takes over the pool
            // task's hold on the library.
            auto& executor = self->m_executor;
            executor.post([self = std::move(self),
                           then = std::move(then),
                           outcome = std::move(outcome),
                           keepAlive = std::move(keepAlive)]() mutable { then(std::move(outcome)); });
        },
        std::move(token));
}

template <class T, class Work, class Then>
void PellitonLibrary::detached(Work work, Then then) {
    // An empty token can never report a stop.
    submitWork<T>(std::move(work), std::move(then), nullptr, {});
}

template <class T, class Work, class Then>
void PellitonLibrary::runCancellable(std::stop_token stop, Work work, Then then) {
    // If `stop` was already requested, constructing the callback below stops `own` before the work
    // is submitted.
    auto own = std::make_shared<std::stop_source>();
    // Forwards the caller's stop to the work until the outcome is back on the executor.
    auto forward = std::make_shared<std::stop_callback<std::function<void()>>>(
        stop, std::function<void()>([own] { own->request_stop(); }));
    auto checked = [work = std::move(work)]() mutable {
        platform::checkCancellation();
        return work();
    };
    submitWork<T>(std::move(checked), std::move(then), std::move(forward), own->get_token());
}
}  // namespace pelliton
