/*
 * Checks how an address book database becomes names for phone numbers and e-mail addresses. Most
 * tests write a small SQLite file through load and query the BackupContacts read from it; the last
 * one opens generated backups and goes through IPhoneBackup. displayName is tested on its own
 * because it decides what each person is called, and so who is left out for having no name.
 */
#include "messages/backup/BackupContacts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/backup/IPhoneBackup.h"
#include "messages/backup/IPhoneBackupError.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// record_id holds the ROWID of the person a value belongs to. In the rows below, property 3 marks
// phone numbers and 4 e-mail addresses.
constexpr std::string_view schema =
    "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT, Last TEXT, Organization TEXT);"
    "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, value TEXT);";

class BackupContactsTest : public testing::PrivateFolderTest {
protected:
    BackupContacts load(std::string_view sql) {
        const fs::path book = folder() / ("book" + std::to_string(m_count++) + ".sqlitedb");
        testing::makeDatabase(book, std::string(sql));
        return BackupContacts::loadFile(book);
    }

private:
    // Numbers the files, so a test that calls load twice gets book0.sqlitedb and book1.sqlitedb
    // instead of creating the tables twice in one file.
    int m_count = 0;
};

TEST(BackupContactsNameTest, BuildsDisplayNames) {
    using Name = std::optional<std::string>;
    // Columns are first name, last name, organization and expected result. Parts are trimmed,
    // blank counts as absent, and the organization is used only when both names are blank.
    const std::tuple<Name, Name, Name, Name> cases[] = {
        {" Ann ", std::nullopt, "ACME", "Ann"},
        {std::nullopt, std::nullopt, " ACME ", "ACME"},
        {" ", "\n", std::nullopt, std::nullopt},
        {" ", " ", " ", std::nullopt},
        {"Ann", "Lee", "ACME", "Ann Lee"},
        {" ", "Lee", std::nullopt, "Lee"},
        // Issue 48: names of Chinese, Japanese and Korean script are written family name first, with
        // no space; a name mixing scripts keeps the Western order.
        {"伟", "王", std::nullopt, "王伟"},
        {"太郎", "山田", std::nullopt, "山田太郎"},
        {"민준", "김", std::nullopt, "김민준"},
        {"Wei", "王", std::nullopt, "Wei 王"},
        {"José", "García", std::nullopt, "José García"},
    };
    for (const auto& [first, last, organization, expected] : cases) {
        // The dash sets an absent part apart from a blank one in the failure text.
        SCOPED_TRACE(first.value_or("-") + "|" + last.value_or("-") + "|" + organization.value_or("-"));
        EXPECT_EQ(BackupContacts::displayName(first, last, organization), expected);
    }
}

TEST_F(BackupContactsTest, NamesHandlesByTheFirstPersonAndIndexesEveryone) {
    const BackupContacts contacts = load(std::string(schema) +
                                         R"(
             INSERT INTO ABPerson
                 VALUES (2, 'Bea', NULL, NULL), (1, 'Ann', NULL, NULL), (3, ' ', ' ', NULL),
                     (4, NULL, NULL, ' ACME ');
             INSERT INTO ABMultiValue
                 VALUES (1, 2, 3, '+1 555 0100'), (2, 1, 3, '+1 (555) 0100'), (3, 3, 3, '+1 555 0199'),
                     (4, 4, 4, 'Desk@Acme.example'), (5, 1, 5, '+1 555 0177'), (6, 1, 3, NULL),
                     (7, 4, 3, X'FF00'), (8, 1, 3, '');)");
    // Both spellings of the shared number fold to +15550100. The person with ROWID 1 names it,
    // although the other owner was inserted first and has the lower UID. The NULL, blob and empty
    // values give no handle, so two entries remain.
    EXPECT_EQ(contacts.namesByHandle(),
              (std::map<std::string, std::string>{{"+15550100", "Ann"}, {"desk@acme.example", "ACME"}}));
    EXPECT_EQ(contacts.name("+15550100"), std::nullopt);  // two people share it
    // The argument is folded like the stored numbers, so its spaces do not matter.
    EXPECT_THAT(contacts.names("+1 555 0100"), ElementsAre("Ann", "Bea"));
    EXPECT_EQ(contacts.name("desk@acme.example"), "ACME");
    EXPECT_EQ(contacts.name("+1 555 0199"), std::nullopt);  // blank names: skipped
    EXPECT_EQ(contacts.name("+1 555 0177"), std::nullopt);  // neither phone nor e-mail

    const Participant unnamed{.handle = "desk@acme.example"};
    EXPECT_EQ(contacts.resolve(unnamed).displayName, "ACME");
    const Participant named{.handle = "desk@acme.example", .displayName = "Front desk"};
    // A name the participant already has is kept, even though the address book says ACME for this
    // handle.
    EXPECT_EQ(contacts.resolve(named), named);
}

// A database without ABMultiValue gives an empty result instead of an exception, unlike a backup
// without the address book file, which throws in the next test.
TEST_F(BackupContactsTest, GivesNoContactsWithoutTheTables) {
    const BackupContacts contacts = load("CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, First TEXT);");
    EXPECT_TRUE(contacts.namesByHandle().empty());
    EXPECT_EQ(contacts.name("+15550100"), std::nullopt);
}

TEST_F(BackupContactsTest, ReadsTheAddressBookOfABackup) {
    const fs::path backups = fixtures::generatedFixtures("backup_fixtures.py") / "backups";
    auto backup = IPhoneBackup::open(backups / "plain", std::nullopt);
    const BackupContacts contacts = BackupContacts::loadFromBackup(*backup);
    EXPECT_EQ(contacts.name("+15550100001"), "Ann");
    EXPECT_EQ(contacts.name("desk@bolt.example"), "Bolt Ltd");
    const BackupContacts fromFile(backup->addressBookURL());  // the constructor reads as loadFile does
    EXPECT_EQ(fromFile.namesByHandle(), contacts.namesByHandle());

    auto without = IPhoneBackup::open(backups / "no-address-book", std::nullopt);
    // The matcher calls the lambda itself; a direct call would throw before there was anything to
    // match. StrEq compares the whole message, so a change of wording fails here.
    EXPECT_THAT([&] { (void)BackupContacts::loadFromBackup(*without); },
                ThrowsMessage<IPhoneBackupError>(StrEq(
                    "The backup does not contain HomeDomain/Library/AddressBook/AddressBook.sqlitedb.")));
}
}  // namespace
}  // namespace pelliton
