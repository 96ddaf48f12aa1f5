#include "tools/pelliton/Interruption.h"

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace pelliton::Probe::Interruption {
namespace {
std::stop_source& stopSource() {
    static std::stop_source* source = new std::stop_source;  // the waiting thread outlives main
    return *source;
}

std::atomic<int> received{0};
}  // namespace

void install() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked everywhere, the signals reach only the thread that waits for them, which may do
    // what a signal handler may not.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        for (;;) {
            int number = 0;
            if (sigwait(&signals, &number) != 0) continue;
            int none = 0;
            if (received.compare_exchange_strong(none, number)) {
                stopSource().request_stop();
            } else {
                ::_exit(128 + number);  // asked twice: what is left goes with the next session's clean-up
            }
        }
    }).detach();
}

std::stop_token token() { return stopSource().get_token(); }

std::shared_ptr<workbook::ExportCancellation> cancellation() {
    // The object and the callback that cancels it live and go together.
    struct Wired {
        explicit Wired(std::stop_token stop)
            : onStop(std::move(stop), std::function<void()>([this] { cancellation.cancel(); })) {}
        workbook::ExportCancellation cancellation;
        std::stop_callback<std::function<void()>> onStop;
    };
    auto wired = std::make_shared<Wired>(token());
    return std::shared_ptr<workbook::ExportCancellation>(wired, &wired->cancellation);
}

int signal() { return received.load(); }
}  // namespace pelliton::Probe::Interruption
