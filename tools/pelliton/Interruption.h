#pragma once

#include <memory>
#include <stop_token>

#include "workbook/ExportCancellation.h"

/// Ctrl+C and SIGTERM for pelliton-probe: the first of them stops the running operation the way
/// the library's own cancellation does (an export removes its half-made folder), after which the
/// probe exits; a second one ends the process at once. Without `install` (the tests call the
/// verbs directly) nothing is ever stopped.
namespace pelliton::Probe::Interruption {
/// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread started after it, and
/// starts the one thread that waits for them. Call first thing in main.
void install();
/// Stopped once a signal has arrived.
[[nodiscard]] std::stop_token token();
/// A cancellation object that a signal cancels, for the writers that poll one.
[[nodiscard]] std::shared_ptr<workbook::ExportCancellation> cancellation();
/// The signal that arrived, or 0.
[[nodiscard]] int signal();
}  // namespace pelliton::Probe::Interruption
