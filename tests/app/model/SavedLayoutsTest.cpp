/*
 * Checks how remembered column layouts are described, ordered and forgotten. LayoutMemory holds
 * the mappings by fingerprint and writes them to a JSON file, while SavedLayouts shows a sorted
 * snapshot of that memory, filled by reloadLayouts. Forgetting goes through SavedLayouts to the
 * memory and on to the file, and returns a message only when a write fails. The tests compare the
 * snapshot with the file, or put the file where it cannot be written.
 */
#include "app/model/SavedLayouts.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "engine/conversion/LayoutMemory.h"

namespace mirovan {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Optional;
using ::testing::StartsWith;

// The fingerprint is the key under which LayoutMemory stores the mapping, so two mappings with the
// same one would share an entry.
LayoutMapping mapping(std::vector<ColumnRole> roles, std::string key) {
    return LayoutMapping{.roles = std::move(roles), .fingerprint = std::move(key)};
}

std::vector<std::string> keys(const std::vector<SavedLayout>& layouts) {
    std::vector<std::string> list;
    for (const auto& layout : layouts) list.push_back(layout.key);
    return list;
}

// Reads from disk, not through LayoutMemory, so it shows what was really written. A missing file
// or a missing "layouts" entry throws and fails the test.
nlohmann::json fileLayouts(const fs::path& file) {
    std::ifstream stream(file);
    return nlohmann::json::parse(stream).at("layouts");
}

TEST(SavedLayoutsTest, SummarisesRolesDateOrderSeparatorAndFlip) {
    const std::vector<ColumnRole> five = {ColumnRole::date,
                                          ColumnRole::description,
                                          ColumnRole::debit,
                                          ColumnRole::credit,
                                          ColumnRole::balance};
    const LayoutMapping comma{.roles = five, .dateOrder = DateOrder::dmy, .numberStyle = NumberStyle::comma};
    EXPECT_EQ(layoutSummary(comma),
              (LayoutSummary{
                  "Date \u00b7 Description \u00b7 Money out (debit) \u00b7 Money in (credit) \u00b7 Balance",
                  "Day/Month, decimal ,"}));
    // The third part of the details appears only when invertSign is set; the mapping above leaves
    // it out.
    const LayoutMapping card{
        .roles = five, .dateOrder = DateOrder::mdy, .numberStyle = NumberStyle::point, .invertSign = true};
    EXPECT_EQ(layoutSummary(card).details, "Month/Day, decimal ., card statement");
    // With no number style given, the default shows a decimal point.
    EXPECT_EQ(layoutSummary(LayoutMapping{.dateOrder = DateOrder::ymd}).details, "Year first, decimal .");

    const LayoutMapping ignored{.roles = {ColumnRole::date, ColumnRole::ignore, ColumnRole::amount}};
    EXPECT_EQ(layoutSummary(ignored).roles, "Date \u00b7 Ignore \u00b7 Amount");
    // The name uses commas where the summary uses middle dots, and ignored columns are kept in
    // both.
    EXPECT_EQ(forgetLayoutName(ignored), "Forget layout Date, Ignore, Amount");
}

TEST(SavedLayoutsTest, CountsWithTheSingularForOne) {
    EXPECT_EQ(savedLayoutsCount(0), "0 saved layouts");
    EXPECT_EQ(savedLayoutsCount(1), "1 saved layout");
    EXPECT_EQ(savedLayoutsCount(3), "3 saved layouts");
}

TEST(SavedLayoutsTest, SortsByTheBytesOfTheComposedKeys) {
    // The map already orders its keys by raw bytes, so sortedLayouts has to move just one entry.
    // As stored, the decomposed key begins with a plain "e" and would come before "f#1". Composed,
    // it begins with the byte C3, which is above "z" (7A). Composition serves the comparison only:
    // the key comes back as it was stored.
    const std::map<std::string, LayoutMapping> layouts = {
        {"date|description|amount#3", {}},
        {"balance|date|amount#3", {}},
        {"z\U0001F4B3#1", {}},  // above U+FFFF: after U+E000 in code points, before it in UTF-16 units
        {"z\uE000#1", {}},
        {"e\u0301#1", {}},  // composes to U+00E9, which sorts after every ASCII letter
        {"f#1", {}},
        {"Zebra#1", {}},  // no case folding: "Z" before "b"
    };
    EXPECT_THAT(keys(sortedLayouts(layouts)),
                ElementsAre("Zebra#1",
                            "balance|date|amount#3",
                            "date|description|amount#3",
                            "f#1",
                            "z\uE000#1",
                            "z\U0001F4B3#1",
                            "e\u0301#1"));
}

// Gives each test a temporary folder of its own, which is deleted with the fixture, so no layouts
// file carries over from one test to another.
class SavedLayoutsMemoryTest : public ::testing::Test {
protected:
    // A failure here skips the test body. Without a valid folder the path would be empty and the
    // files would land in the working directory.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    [[nodiscard]] fs::path root() const { return fs::path(m_folder.path().toStdString()); }

private:
    QTemporaryDir m_folder;
};

TEST_F(SavedLayoutsMemoryTest, ForgetRemovesExactlyThatKeyAndForgetAllEmptiesTheFile) {
    const fs::path file = root() / "layouts.json";
    LayoutMemory memory(file);
    ASSERT_TRUE(memory.remember(mapping({ColumnRole::date, ColumnRole::amount}, "a#2")));
    ASSERT_TRUE(memory.remember(mapping({ColumnRole::date, ColumnRole::balance}, "b#2")));
    ASSERT_TRUE(memory.remember(mapping({ColumnRole::amount, ColumnRole::date}, "c#2")));
    // Works on the same memory object as the test, so what it forgets is also gone from
    // memory.mapping.
    SavedLayouts list(memory);
    EXPECT_TRUE(list.layouts().empty());  // a snapshot: nothing until read
    list.reloadLayouts();
    ASSERT_THAT(keys(list.layouts()), ElementsAre("a#2", "b#2", "c#2"));

    // No value means that there was no error to report. The snapshot is already up to date
    // afterwards, without another reloadLayouts.
    EXPECT_EQ(list.forgetLayout("b#2"), std::nullopt);
    EXPECT_THAT(keys(list.layouts()), ElementsAre("a#2", "c#2"));
    // The expected JSON is built from the mappings still in memory, so the two remaining entries
    // must match in content as well as in key.
    EXPECT_EQ(
        fileLayouts(file),
        (nlohmann::json{{"a#2", memory.mapping("a#2").value()}, {"c#2", memory.mapping("c#2").value()}}));
    EXPECT_EQ(list.forgetLayout("not stored"), std::nullopt);

    EXPECT_EQ(list.forgetAllLayouts(), std::nullopt);
    EXPECT_TRUE(list.layouts().empty());
    // The "layouts" entry stays in the file as an empty object, so the file can still be read in
    // the usual way.
    EXPECT_EQ(fileLayouts(file), nlohmann::json::object());
}

TEST_F(SavedLayoutsMemoryTest, ReadsAnUnreadableFileAsNoLayouts) {
    const fs::path file = root() / "layouts.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LayoutMemory opens the file.
    std::ofstream(file) << "{ not json";
    LayoutMemory memory(file);
    SavedLayouts list(memory);
    list.reloadLayouts();
    EXPECT_TRUE(list.layouts().empty());
}

// Below a regular file nothing can be written, also as root: the memory keeps what it was told.
TEST_F(SavedLayoutsMemoryTest, ReportsAFailedWriteOnlyWhenTheCallWrote) {
    std::ofstream(root() / "plain") << "a file, not a folder";
    LayoutMemory memory(root() / "plain" / "layouts.json");
    // False reports the failed write, yet the mapping is kept in memory, as the reload below
    // shows.
    EXPECT_FALSE(memory.remember(mapping({ColumnRole::date, ColumnRole::amount}, "a#2")));
    EXPECT_FALSE(memory.remember(mapping({ColumnRole::date, ColumnRole::balance}, "b#2")));
    SavedLayouts list(memory);
    list.reloadLayouts();
    ASSERT_THAT(keys(list.layouts()), ElementsAre("a#2", "b#2"));

    EXPECT_THAT(list.forgetLayout("a#2"), Optional(StartsWith("Saved layouts could not be written: ")));
    // The layout is gone from the list even though the file could not be updated.
    EXPECT_THAT(keys(list.layouts()), ElementsAre("b#2"));
    // Nothing was stored under this key, so nothing was written and nothing is reported.
    EXPECT_EQ(list.forgetLayout("a#2"), std::nullopt);

    // "b#2" is still stored, so this call has something to remove and does try to write.
    EXPECT_THAT(list.forgetAllLayouts(), Optional(StartsWith("Saved layouts could not be written: ")));
    EXPECT_TRUE(list.layouts().empty());
}
}  // namespace
}  // namespace mirovan
