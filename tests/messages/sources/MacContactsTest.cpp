/*
 * Checks how names are read from address book databases and found by handle. Each test writes
 * small SQLite files into its own folder, reads them into rows of handle and name, and merges the
 * rows into contacts. Those keep two views: a map with the first name for each normalized handle,
 * and an index that keeps the several names of a shared number. Reading order therefore matters,
 * from the order of the databases down to the order of rows in a table.
 */
#include "messages/sources/MacContacts.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/database/SQLiteReader.h"
#include "tests/messages/database/DatabaseFixtures.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Only the columns that the tests fill are created. They have no declared type, so SQLite stores
// text, NULL and blobs as inserted, which the tests of undecodable values rely on.
constexpr std::string_view schema =
    "CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, ZFIRSTNAME, ZLASTNAME, ZORGANIZATION);"
    "CREATE TABLE ZABCDPHONENUMBER (Z_PK INTEGER PRIMARY KEY, ZOWNER, ZFULLNUMBER);"
    "CREATE TABLE ZABCDEMAILADDRESS (Z_PK INTEGER PRIMARY KEY, ZOWNER, ZADDRESS);";

// Supplies the paths and the reading step, so that a test states only its SQL and the rows or
// names it expects.
class MacContactsTest : public testing::PrivateFolderTest {
protected:
    // Only forms the path; a test that wants the folder to exist must create it.
    fs::path addressBook() const { return folder() / "AddressBook"; }

    // Creates missing parent folders and accepts one that already exists. The file name is fixed
    // because the search for databases goes by it.
    void makeBook(const fs::path& subfolder, const std::string& sql) const {
        fs::create_directories(subfolder);
        testing::makeDatabase(subfolder / "AddressBook-v22.abcddb", sql);
    }

    // Reads one database without the search or the merge, so rows can be checked before handles
    // are normalized.
    std::vector<MacContacts::Row> rowsOf(const fs::path& database) const {
        const auto reader = SQLiteReader::openInPlace(database);
        return MacContacts::readDatabase(*reader);
    }
};

TEST_F(MacContactsTest, ReadsTheFolderDatabaseThenSourcesInCodePointOrder) {
    makeBook(addressBook(),
             std::string(schema) +
                 "INSERT INTO ZABCDRECORD VALUES (1, 'Own', NULL, NULL);"
                 "INSERT INTO ZABCDPHONENUMBER VALUES (1, 1, '+447700900001');");
    makeBook(addressBook() / "Sources" / "a",
             std::string(schema) +
                 "INSERT INTO ZABCDRECORD VALUES (1, 'Lower', NULL, NULL);"
                 "INSERT INTO ZABCDPHONENUMBER VALUES (1, 1, '+447700900001');");
    makeBook(addressBook() / "Sources" / "B",
             std::string(schema) +
                 "INSERT INTO ZABCDRECORD VALUES (1, 'Upper', NULL, NULL);"
                 "INSERT INTO ZABCDPHONENUMBER VALUES (1, 1, '07700 900001');");
    fs::create_directories(addressBook() / "Sources" / "C");  // no database: passed over
    // The folder's own database comes first. The sources follow by code point, where B (0x42)
    // precedes a (0x61); an order that ignored case would swap them.
    const auto urls = MacContacts::databaseURLs(addressBook());
    ASSERT_EQ(urls.size(), 3U);
    EXPECT_EQ(urls[0], addressBook() / "AddressBook-v22.abcddb");
    EXPECT_EQ(urls[1].parent_path().filename(), "B");
    EXPECT_EQ(urls[2].parent_path().filename(), "a");

    const auto contacts = MacContacts::load(addressBook(), std::string("44"));
    // The map is keyed by the normalized handle without applying the code 44, so the national form
    // has an entry of its own. Own was read before Lower under the same key and is kept.
    EXPECT_EQ(contacts.names(),
              (std::map<std::string, std::string>{{"+447700900001", "Own"}, {"07700900001", "Upper"}}));
    // Upper was read before Lower but is listed after it: the names stored under the handle asked
    // for come first, then the one from its national form.
    EXPECT_EQ(contacts.lookup("+447700900001"), (Names{"Own", "Lower", "Upper"}));
    // The constructors read and merge as `load` and `merge` do.
    const MacContacts constructed(addressBook(), std::string("44"));
    EXPECT_EQ(constructed.names(), contacts.names());
    EXPECT_EQ(constructed.lookup("+447700900001"), (Names{"Own", "Lower", "Upper"}));
    // The row holds the number as written, with a space; merging normalizes it, and 44 makes it
    // match the international form.
    const MacContacts merged(std::vector<MacContacts::Row>{{"07700 900001", "Upper"}}, std::string("44"));
    EXPECT_EQ(merged.lookup("+447700900001"), Names{"Upper"});
}

TEST_F(MacContactsTest, NamesCardsFromTheirFieldsAsStored) {
    const auto database = folder() / "book.abcddb";
    testing::makeDatabase(database,
                          std::string(schema) +
                              "INSERT INTO ZABCDRECORD VALUES (1, ' Ann ', 'Lee', 'Ignored Ltd');"
                              "INSERT INTO ZABCDRECORD VALUES (2, NULL, 'Lee', NULL);"
                              "INSERT INTO ZABCDRECORD VALUES (3, ' \t', NULL, '  Example Org  ');"
                              "INSERT INTO ZABCDRECORD VALUES (4, 'Bo' || char(10), NULL, NULL);"
                              "INSERT INTO ZABCDRECORD VALUES (5, NULL, NULL, NULL);"
                              "INSERT INTO ZABCDRECORD VALUES (6, x'ff', 'Blob', NULL);"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (1, 1, '01');"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (2, 2, '02');"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (3, 3, '03');"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (4, 4, '04');"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (5, 5, '05');"  // a card without a name
                              "INSERT INTO ZABCDPHONENUMBER VALUES (6, 6, '06');"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (7, 1, '   ');"    // empty key: dropped
                              "INSERT INTO ZABCDPHONENUMBER VALUES (8, 99, '08');"    // no such card
                              "INSERT INTO ZABCDPHONENUMBER VALUES (9, NULL, '09');"  // no owner
                              "INSERT INTO ZABCDPHONENUMBER VALUES (10, 1, 'HOME');"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (11, 1, x'ff');"  // undecodable
                              "INSERT INTO ZABCDRECORD VALUES (7, '伟', '王', NULL);"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (12, 7, '07');");
    // Rows come in primary key order and keep the handle as written, so even HOME stays. Of twelve
    // phone rows seven remain: those dropped have a nameless card, a blank or undecodable number,
    // an unknown card or no owner. The organization is used only when the personal name is blank,
    // and then with its spaces, as in card 3. An undecodable first name counts as absent, which
    // leaves Blob for card 6.
    const std::vector<MacContacts::Row> expected{{"01", "Ann Lee"},
                                                 {"02", "Lee"},
                                                 {"03", "  Example Org  "},
                                                 {"04", "Bo\n"},
                                                 {"06", "Blob"},
                                                 {"HOME", "Ann Lee"},
                                                 {"07", "王伟"}};  // family name first, no space
    EXPECT_EQ(rowsOf(database), expected);
}

TEST_F(MacContactsTest, ReadsWhatTheTablesHave) {
    const auto database = folder() / "book.abcddb";
    testing::makeDatabase(database,
                          "CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, ZFIRSTNAME);"
                          "CREATE TABLE ZABCDPHONENUMBER (Z_PK INTEGER PRIMARY KEY, ZFULLNUMBER);"
                          "CREATE TABLE ZABCDEMAILADDRESS (Z_PK INTEGER PRIMARY KEY, ZOWNER, ZADDRESS);"
                          "INSERT INTO ZABCDRECORD VALUES (1, 'Ann');"
                          "INSERT INTO ZABCDRECORD VALUES (2, NULL);"
                          "INSERT INTO ZABCDPHONENUMBER VALUES (1, '+447700900123');"
                          "INSERT INTO ZABCDEMAILADDRESS VALUES (2, 1, 'Ann@Example.org');"
                          "INSERT INTO ZABCDEMAILADDRESS VALUES (1, 2, 'nobody@example.org');");
    // The phone table has no ZOWNER, so its number cannot be tied to a card and the table adds
    // nothing. The record table lacks the last name and organization, yet the first name alone is
    // enough. The second address belongs to a card without a name.
    EXPECT_EQ(rowsOf(database), (std::vector<MacContacts::Row>{{"Ann@Example.org", "Ann"}}));

    const auto noCards = folder() / "empty.abcddb";
    // With no card table there are no names to give, and the result is an empty list rather than
    // an error.
    testing::makeDatabase(noCards, "CREATE TABLE ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER);");
    EXPECT_TRUE(rowsOf(noCards).empty());
}

TEST_F(MacContactsTest, KeepsTheFirstNameOfASharedNumberAndIndexesBoth) {
    const auto database = folder() / "book.abcddb";
    testing::makeDatabase(database,
                          std::string(schema) +
                              "INSERT INTO ZABCDRECORD VALUES (1, 'Ann', 'Example', NULL);"
                              "INSERT INTO ZABCDRECORD VALUES (2, 'Bob', 'Sample', NULL);"
                              "INSERT INTO ZABCDEMAILADDRESS VALUES (1, 2, '+44 7700 900123');"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (5, 2, '+447700900123');"
                              "INSERT INTO ZABCDPHONENUMBER VALUES (3, 1, '+44 (7700) 900-123');");
    // Three rows reduce to one number, one of them a phone number kept in the email table. Phone
    // rows are read before email rows and by primary key, so key 3 (Ann) precedes key 5 (Bob),
    // although Bob was inserted first.
    const auto contacts = MacContacts::merge(rowsOf(database), std::nullopt);
    EXPECT_EQ(contacts.names().at("+447700900123"), "Ann Example");
    EXPECT_EQ(contacts.lookup("07700900123"), (Names{"Ann Example", "Bob Sample"}));
    // The two views differ here: the map still holds Ann Example for this number, while the
    // single-name lookup gives nothing because two people share it.
    EXPECT_EQ(contacts.nameLookup()("07700900123"), std::nullopt);
    EXPECT_EQ(contacts.namesLookup()("+447700900123"), (Names{"Ann Example", "Bob Sample"}));
}

TEST_F(MacContactsTest, GivesNothingForWhatCannotBeRead) {
    EXPECT_TRUE(MacContacts::databaseURLs(folder() / "missing").empty());
    const auto missing = MacContacts::load(folder() / "missing", std::string("44"));
    EXPECT_TRUE(missing.names().empty());
    EXPECT_TRUE(missing.index().isEmpty());
    // The calling code is kept even when nothing was loaded, so the empty contacts still report
    // it.
    EXPECT_EQ(missing.index().callingCode(), "44");

    fs::create_directories(addressBook());
    // The file has the expected name but is not a database. It must not stop the load: the source
    // beside it is still read.
    testing::writeFile(addressBook() / "AddressBook-v22.abcddb", "this is not a database, only some text");
    makeBook(addressBook() / "Sources" / "x",
             std::string(schema) +
                 "INSERT INTO ZABCDRECORD VALUES (1, 'Ann', NULL, NULL);"
                 "INSERT INTO ZABCDEMAILADDRESS VALUES (1, 1, 'ann@example.org');");
    const auto contacts = MacContacts::load(addressBook(), std::nullopt);
    EXPECT_EQ(contacts.nameLookup()("ANN@example.org"), "Ann");
}

TEST_F(MacContactsTest, BuildsFromNamesInHandleOrder) {
    const auto contacts = MacContacts::fromNames(
        {{"07700900123", "National"}, {"+447700900123", "International"}}, std::nullopt);
    // The pairs are given with the national number first, but they are filed by handle, and the
    // plus (0x2B) sorts before 0 (0x30).
    EXPECT_EQ(contacts.lookup("+447700900123"), (Names{"International", "National"}));
    EXPECT_EQ(contacts.names().size(), 2U);
}
}  // namespace
}  // namespace pelliton
