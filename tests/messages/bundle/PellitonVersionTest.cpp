/*
 * Checks the version and build that the program reports about itself, in its two descriptive texts
 * and as JSON. The expected current values come from the same build macros that the build passes
 * to the program, so they need no edit at a release.
 */
#include "messages/bundle/PellitonVersion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "messages/records/KeyedCoding.h"

namespace pelliton {
namespace {
TEST(PellitonVersionTest, TakesTheVersionFromTheBuild) {
    // The project's version and build, as the build gives them to the program.
    EXPECT_EQ(PellitonVersion::current(), (PellitonVersion{MIROVAN_VERSION, MIROVAN_BUILD}));
    EXPECT_NE(PellitonVersion::current().version, "development");
}

TEST(PellitonVersionTest, NamesTheSoftware) {
    const PellitonVersion version{"development", "0"};
    EXPECT_EQ(version.softwareDescription(), "Pelliton development (build 0), PellitonCore 1.0.0");
    EXPECT_EQ(version.description(), "Pelliton development (0)");
    EXPECT_EQ(PellitonVersion({"1.2", "34"}).softwareDescription(),
              "Pelliton 1.2 (build 34), PellitonCore 1.0.0");
}

TEST(PellitonVersionTest, WritesAndReadsBothKeys) {
    // The keys are written in alphabetical order, while reading accepts them in either order.
    EXPECT_EQ(KeyedCoding::write(writeValue(PellitonVersion{"1.2", "34"})),
              R"({"build":"34","version":"1.2"})");
    // The null pointer carries nothing but the type to read; there is no object behind it.
    EXPECT_EQ(readValue(nlohmann::json::parse(R"({"version":"1.2","build":"34"})"),
                        static_cast<PellitonVersion*>(nullptr)),
              (PellitonVersion{"1.2", "34"}));
    // Both keys are required: a missing build throws instead of giving an empty value.
    EXPECT_THROW((void)readValue(nlohmann::json::parse(R"({"version":"1.2"})"),
                                 static_cast<PellitonVersion*>(nullptr)),
                 DecodingError);
}
}  // namespace
}  // namespace pelliton
