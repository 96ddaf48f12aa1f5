#include "engine/records/CSVRows.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/records/ExtractedDocument.h"
#include "engine/records/KeyedCoding.h"
#include "platform/HashAll.h"

namespace mirovan {
namespace {
using Vectors = std::vector<std::vector<std::string>>;

TEST(CSVRowsTest, HoldsRowsExactlyAsGiven) {
    // Empty cells, empty rows, rows of other widths and text that looks like a separator.
    const Vectors vectors{{"Date", "", "Amount"}, {}, {""}, {"a,b", "\"q\"", "line\nbreak", "€"}, {"x"}};
    const CSVRows rows(vectors);
    ASSERT_EQ(rows.size(), vectors.size());
    for (std::size_t index = 0; index < vectors.size(); ++index) {
        EXPECT_EQ(rows[index], vectors[index]) << index;
        EXPECT_EQ(rows[index].size(), vectors[index].size());
    }
    EXPECT_EQ(rows.strings(), vectors);
    EXPECT_EQ(rows[3][2], "line\nbreak");
    EXPECT_TRUE(CSVRows().empty());

    Vectors taken = vectors;
    EXPECT_EQ(CSVRows::taking(taken), rows);
    EXPECT_TRUE(taken.empty());
}

TEST(CSVRowsTest, ComparesAndHashesAsTheRowsOfStrings) {
    const Vectors vectors{{"a", "b"}, {"c"}};
    // The same characters split differently are other rows.
    for (const Vectors& other :
         {Vectors{{"ab"}, {"c"}}, Vectors{{"a"}, {"b", "c"}}, Vectors{{"a", "b", "c"}}}) {
        EXPECT_NE(CSVRows(other), CSVRows(vectors));
    }
    EXPECT_EQ(CSVRows(vectors), (CSVRows{{"a", "b"}, {"c"}}));
    EXPECT_EQ(platform::hashAll(CSVRows(vectors)), platform::hashAll(vectors));
}

TEST(CSVRowsTest, KeepsTheDocumentsSavedForm) {
    const ExtractedDocument document{.kind = DocumentKind::csv,
                                     .fileName = "a.csv",
                                     .pages = {},
                                     .csvRows = {{"Date", ""}, {"1.2.", "3"}}};
    const nlohmann::json json = KeyedCoding::encode(document);
    EXPECT_EQ(json.at("csvRows"), nlohmann::json::parse(R"([["Date",""],["1.2.","3"]])"));
    EXPECT_EQ(KeyedCoding::decode<ExtractedDocument>(json), document);
}
}  // namespace
}  // namespace mirovan
