#include "platform/OpenMP.h"

#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

TEST(OpenMPTest, ThisProgramsRegionsTakeTheRuntimesPlace) {
    // Tesseract is loaded after the program and binds to the first definition the loader finds.
    for (const auto& [name, ours] : {
             std::pair{"GOMP_parallel", reinterpret_cast<void*>(&GOMP_parallel)},
             std::pair{"GOMP_parallel_sections", reinterpret_cast<void*>(&GOMP_parallel_sections)},
             std::pair{"GOMP_sections_next", reinterpret_cast<void*>(&GOMP_sections_next)},
             std::pair{"GOMP_sections_end_nowait", reinterpret_cast<void*>(&GOMP_sections_end_nowait)},
         }) {
        EXPECT_EQ(::dlsym(RTLD_DEFAULT, name), ours) << name;
    }
}

namespace {
struct Region {
    std::vector<int> ran{};
    std::thread::id thread{};
    unsigned innerCount = 0;  // an inner region started from the outer's second section
};

void runSections(void* data) {
    auto& region = *static_cast<Region*>(data);
    region.thread = std::this_thread::get_id();
    for (unsigned section = GOMP_sections_next(); section != 0; section = GOMP_sections_next()) {
        region.ran.push_back(static_cast<int>(section));
        if (section == 2 && region.innerCount > 0) {
            Region inner;
            GOMP_parallel_sections(&runSections, &inner, 4, region.innerCount, 0);
            for (const int ran : inner.ran) region.ran.push_back(100 + ran);
        }
    }
    GOMP_sections_end_nowait();
}
}  // namespace

TEST(OpenMPTest, RunsEachSectionOnceInOrderOnTheCallingThread) {
    Region none;
    GOMP_parallel_sections(&runSections, &none, 4, 0, 0);
    EXPECT_THAT(none.ran, ElementsAre());

    Region three;
    GOMP_parallel_sections(&runSections, &three, 4, 3, 0);
    EXPECT_THAT(three.ran, ElementsAre(1, 2, 3));
    EXPECT_EQ(three.thread, std::this_thread::get_id());

    // An inner region's sections are its own; the outer one goes on where it was.
    Region nested{.innerCount = 2};
    GOMP_parallel_sections(&runSections, &nested, 4, 3, 0);
    EXPECT_THAT(nested.ran, ElementsAre(1, 2, 101, 102, 3));
    EXPECT_EQ(GOMP_sections_next(), 0u);  // outside any region

    int calls = 0;
    GOMP_parallel([](void* data) { ++*static_cast<int*>(data); }, &calls, 8, 0);
    EXPECT_EQ(calls, 1);
}
