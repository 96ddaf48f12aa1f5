#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "messages/library/PellitonLibrary.h"
#include "platform/Cancellation.h"
#include "platform/ThreadPool.h"

// The facade's two ways of running work off the main actor, shared by its source files.
namespace pelliton {
template <class T, class Work, class Then>
void PellitonLibrary::detached(Work work, Then then) {
    auto self = shared_from_this();
    (void)m_pool.submit([self, work = std::move(work), then = std::move(then)]() mutable {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        auto& executor = self->m_executor;
        executor.post([self = std::move(self),
                       then = std::move(then),
                       outcome = std::move(outcome)]() mutable { then(std::move(outcome)); });
    });
}

template <class T, class Work, class Then>
void PellitonLibrary::runCancellable(std::stop_token stop, Work work, Then then) {
    auto own = std::make_shared<std::stop_source>();
    // Forwards the caller's stop to the work until the outcome is back on the executor.
    auto forward = std::make_shared<std::stop_callback<std::function<void()>>>(
        stop, std::function<void()>([own] { own->request_stop(); }));
    auto self = shared_from_this();
    (void)m_pool.submit(
        [self, work = std::move(work), then = std::move(then), forward]() mutable {
            Outcome<T> outcome;
            try {
                platform::checkCancellation();
                outcome.value.emplace(work());
            } catch (...) {
                outcome.error = std::current_exception();
            }
            auto& executor = self->m_executor;
            executor.post([self = std::move(self),
                           then = std::move(then),
                           outcome = std::move(outcome),
                           forward = std::move(forward)]() mutable { then(std::move(outcome)); });
        },
        own->get_token());
}
}  // namespace pelliton
