/*
 * Checks the two ways an export can learn of a cancel: a call on the object itself, and a stop
 * requested for the task in scope.
 */
#include "workbook/ExportCancellation.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/Cancellation.h"

namespace workbook {
namespace {
TEST(ExportCancellationTest, ReportsACancelFromAnotherThread) {
    ExportCancellation cancellation;
    EXPECT_FALSE(cancellation.isCancelled());
    EXPECT_NO_THROW(cancellation.check());
    // Joining first means the cancel has happened before the checks below read it.
    std::thread([&] { cancellation.cancel(); }).join();
    EXPECT_TRUE(cancellation.isCancelled());
    EXPECT_THROW(cancellation.check(), platform::Cancelled);
}

TEST(ExportCancellationTest, ReportsACancelledTask) {
    // Being const, this object is not cancelled directly; the stop token alone changes its answer.
    const ExportCancellation cancellation;
    std::stop_source stop;
    const platform::TaskScope task(stop.get_token());
    EXPECT_FALSE(cancellation.isCancelled());
    stop.request_stop();
    EXPECT_TRUE(cancellation.isCancelled());
    EXPECT_THROW(cancellation.check(), platform::Cancelled);
}
}  // namespace
}  // namespace workbook
