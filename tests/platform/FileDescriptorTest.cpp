/*
 * Follows both ends of a pipe through move, close, release and assignment, asking the kernel after
 * a close or release whether the descriptor is still open.
 */
#include "platform/FileDescriptor.h"

#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// F_GETFD changes nothing and fails for a number that is not open.
bool isOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST(FileDescriptorTest, ClosesWhatItOwnsAndGivesUpWhatItReleases) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    platform::FileDescriptor reader(ends[0]);
    platform::FileDescriptor writer(ends[1]);
    platform::FileDescriptor moved = std::move(writer);
    EXPECT_EQ(writer.get(), -1);
    EXPECT_EQ(moved.close(), 0);
    EXPECT_FALSE(isOpen(ends[1]));
    EXPECT_EQ(moved.close(), 0);  // nothing left to close

    const int kept = reader.release();
    EXPECT_EQ(reader.get(), -1);
    EXPECT_TRUE(isOpen(kept));
    {
        platform::FileDescriptor owner;
        // The temporary passes the descriptor on to owner, whose end closes it.
        owner = platform::FileDescriptor(kept);
    }
    EXPECT_FALSE(isOpen(kept));
}
}  // namespace
