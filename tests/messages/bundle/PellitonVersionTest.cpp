#include "messages/bundle/PellitonVersion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "messages/records/KeyedCoding.h"

namespace pelliton {
namespace {
TEST(PellitonVersionTest, NamesTheSoftware) {
    const PellitonVersion version = PellitonVersion::current();
    EXPECT_EQ(version, (PellitonVersion{"development", "0"}));
    EXPECT_EQ(version.softwareDescription(), "Pelliton development (build 0), PellitonCore 1.0.0");
    EXPECT_EQ(version.description(), "Pelliton development (0)");
    EXPECT_EQ(KeyedCoding::write(writeValue(PellitonVersion{"1.2", "34"})),
              R"({"build":"34","version":"1.2"})");
    EXPECT_THROW((void)readValue(nlohmann::json::parse(R"({"version":"1.2"})"),
                                 static_cast<PellitonVersion*>(nullptr)),
                 DecodingError);
}
}  // namespace
}  // namespace pelliton
