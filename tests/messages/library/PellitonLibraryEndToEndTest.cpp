#include "messages/library/PellitonLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "messages/backup/BackupPath.h"
#include "messages/library/MainExecutor.h"
#include "messages/merge/OpenConversationSource.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Joined.h"
#include "platform/ThreadPool.h"
#include "platform/Unicode.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/ExportTesting.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/messages/support/LibraryTesting.h"
#include "tests/messages/support/OrdinaryAccount.h"
#include "tests/messages/support/OutsidePrograms.h"

using namespace pelliton;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {
class PellitonLibraryEndToEndTest : public pelliton::testing::FakeHomeTest {};

/// An opened source read as every read was before a window's statement left rows out: each chat
/// whole, then cut to the window.
class WholeChatCutToWindow final : public ConversationSource {
public:
    explicit WholeChatCutToWindow(OpenSource& source) : m_source(source) {}

    [[nodiscard]] const std::string& entryID() const override { return m_source.entryID(); }
    [[nodiscard]] const SourceInfo& info() const override { return m_source.info(); }
    [[nodiscard]] bool hasBackup() const override { return m_source.hasBackup(); }
    [[nodiscard]] std::vector<LibraryError> warnings() const override { return m_source.warnings(); }
    [[nodiscard]] std::vector<Conversation> conversations() override { return m_source.conversations(); }
    [[nodiscard]] MessagesDBSource::ChatContents readChat(std::string_view chatID, std::optional<Date> start,
                                                          std::optional<Date> end) override {
        auto whole = m_source.readChat(chatID, std::nullopt, std::nullopt);
        const auto outside = [&](Date date) { return (start && date < *start) || (end && date > *end); };
        MessagesDBSource::ChatContents cut{.undated = whole.undated, .oversized = whole.oversized};
        for (auto& message : whole.messages) {
            if (!outside(message.date)) cut.messages.push_back(std::move(message));
        }
        for (auto& event : whole.events) {
            if (start && event.date < *start) {
                cut.earlierEvents.push_back(std::move(event));
            } else if (!outside(event.date)) {
                cut.events.push_back(std::move(event));
            }
        }
        return cut;
    }
    [[nodiscard]] std::vector<Message> readCopies(std::string_view chatID,
                                                  const std::unordered_set<std::string>& guids) override {
        return m_source.readCopies(chatID, guids);
    }
    [[nodiscard]] std::vector<std::string> readIssues() override { return m_source.readIssues(); }
    [[nodiscard]] bool hasContactNames() const override { return m_source.hasContactNames(); }
    [[nodiscard]] std::vector<std::string> contactNames(std::string_view handle) override {
        return m_source.contactNames(handle);
    }
    [[nodiscard]] bool hasCallHistory() const override { return m_source.hasCallHistory(); }
    [[nodiscard]] CallsRead readCalls(std::optional<Date> start, std::optional<Date> end) override {
        return m_source.readCalls(start, end);
    }

private:
    OpenConversationSource m_source;
};

/// A library over `locations` with the standard services, refreshed, on its own executor.
struct RefreshedLibrary {
    explicit RefreshedLibrary(const LibraryLocations& locations, const PellitonLibrary::Services& services =
                                                                     PellitonLibrary::Services::standard())
        : library(PellitonLibrary::create(locations, executor, pool, services)) {
        bool refreshed = false;
        library->refresh([&] { refreshed = true; });
        executor.runUntil([&] { return refreshed && !library->isLoading().get(); });
    }
    ~RefreshedLibrary() { library->close(); }
    RefreshedLibrary(const RefreshedLibrary&) = delete;
    RefreshedLibrary& operator=(const RefreshedLibrary&) = delete;

    /// Exports the conversation, limited to `range` when given, into `destination` (made here),
    /// with a cover, a verification page and a text copy.
    Outcome<ExportSummary> exportConversation(const std::string& id, const fs::path& destination,
                                              const std::optional<DateRange>& range,
                                              const std::string& label) {
        fs::create_directories(destination);
        ExportRequest request{.conversationID = id,
                              .dateRange = range,
                              .destinationFolder = destination,
                              .includeTextAppendix = true};
        request.options.exhibitLabel = label;
        request.options.batesPrefix = "R";
        request.options.batesStart = 1;
        request.options.includeCoverPage = true;
        request.options.includeVerificationPage = true;
        std::optional<Outcome<ExportSummary>> exported;
        library->export_(
            request, {}, {}, [&](Outcome<ExportSummary> outcome) { exported = std::move(outcome); });
        executor.runUntil([&] { return exported.has_value(); });
        return std::move(*exported);
    }

    QueuedExecutor executor;
    platform::ThreadPool pool{2};
    std::shared_ptr<PellitonLibrary> library;
};

/// Exports the library's only conversation, limited to `range` when given, into `destination` (made here)
/// through `services`, with a cover, a verification page and a text copy.
ExportSummary exportOnlyConversation(const LibraryLocations& locations,
                                     const PellitonLibrary::Services& services, const fs::path& destination,
                                     const std::optional<DateRange>& range, const std::string& label) {
    RefreshedLibrary refreshed(locations, services);
    const auto& conversations = refreshed.library->conversations().get();
    EXPECT_EQ(conversations.size(), 1u);
    return refreshed.exportConversation(conversations.at(0).id, destination, range, label).take();
}

/// The lines of the text copy's head, up to the first message: the title, the selection, the
/// export line and the source notes.
std::vector<std::string> textCopyHead(const ExportSummary& summary) {
    const std::string text =
        pelliton::testing::readText(fs::path(summary.folderURL) / "Messages as text.txt");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.starts_with("The PDF is the exhibit.")) break;
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

/// The read of the whole conversation cut to the range by the merged messages' own dates.
LibraryReading::ConversationRead wholeConversationCutToRange(
    const std::vector<PellitonLibrary::MemberChat>& chats, std::optional<OpenSource::DateRange> range) {
    std::vector<std::unique_ptr<OpenConversationSource>> views;
    std::vector<LibraryReading::MemberChat> members;
    for (const auto& chat : chats) {
        views.push_back(std::make_unique<OpenConversationSource>(*chat.source));
        members.push_back({.source = views.back().get(), .chatID = chat.chatID});
    }
    auto read = LibraryReading::readConversation(members, std::nullopt, std::nullopt);
    if (!range) return read;
    const auto outside = [&](Date date) { return date < range->lowerBound || date > range->upperBound; };
    MergedMessages& merged = read.merged;
    std::erase_if(merged.messages, [&](const Message& message) { return outside(message.date); });
    std::set<std::string> kept;
    for (const auto& message : merged.messages) kept.insert(message.id);
    std::erase_if(merged.sources, [&](const auto& entry) { return !kept.contains(entry.first); });
    std::erase_if(merged.aliases, [&](const auto& entry) { return !kept.contains(entry.second); });
    std::vector<ConversationEvent> events = std::move(read.events);
    read.events.clear();
    for (auto& event : events) {
        if (event.date < range->lowerBound) {
            read.earlierEvents.push_back(std::move(event));
        } else if (!outside(event.date)) {
            read.events.push_back(std::move(event));
        }
    }
    return read;
}

/// Every file under `folder`, by its path inside it, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    return files;
}
/// Expects two exports to be the same, byte for byte; the first one's files.
std::map<std::string, std::string> expectSameBundles(const ExportSummary& first, const fs::path& firstFolder,
                                                     const ExportSummary& second,
                                                     const fs::path& secondFolder) {
    EXPECT_EQ(first.messageCount, second.messageCount);
    EXPECT_EQ(first.pageCount, second.pageCount);
    auto files = filesUnder(firstFolder);
    EXPECT_TRUE(files == filesUnder(secondFolder));
    return files;
}
}  // namespace

// Issue 61: a date range is read by statements that leave out the messages far outside it, and
// its bundle is byte for byte the one the whole chats cut to the range give. The chat has
// reactions outside the range to messages inside it, group events before, in and after it,
// dates in seconds and nanoseconds on and beside its bounds, and rows without a usable date.
TEST_F(PellitonLibraryEndToEndTest, ExportsADateRangeAsTheWholeChatsCutToItWould) {
    std::filesystem::create_directories(chatDB().parent_path());
    pelliton::testing::makeDatabase(chatDB(),
                                    std::string(pelliton::testing::chatTables) +
                                        R"(
        INSERT INTO handle VALUES (1, '+12025550100'), (2, '+12025550101');
        INSERT INTO chat VALUES (1, 'ONE', 'iMessage', 'me@x.org');
        INSERT INTO chat_handle_join VALUES (1, 1);
        INSERT INTO message (ROWID, guid, text, date, associated_message_guid, associated_message_type,
            item_type, group_action_type, group_title, handle_id, other_handle, is_from_me)
            VALUES (1, 'A', 'long before', 731000000, NULL, 0, 0, 0, NULL, 1, 0, 0),
                (2, 'B', 'just before', 731009999.5, NULL, 0, 0, 0, NULL, 1, 0, 1),
                (3, 'C', 'at the start', 731010000000000000, NULL, 0, 0, 0, NULL, 1, 0, 0),
                (4, 'D', 'inside', 731015000, NULL, 0, 0, 0, NULL, 0, 0, 1),
                (5, 'E', 'at the end', 731020000, NULL, 0, 0, 0, NULL, 1, 0, 0),
                (6, 'F', 'just after', 731020000.5, NULL, 0, 0, 0, NULL, 1, 0, 0),
                (7, 'G', 'long after', 731090000000000000, NULL, 0, 0, 0, NULL, 1, 0, 0),
                (8, 'H', 'no date', NULL, NULL, 0, 0, 0, NULL, 1, 0, 0),
                (9, 'R1', 'Loved', 731099000, 'p:0/D', 2000, 0, 0, NULL, 1, 0, 0),
                (10, 'R2', 'Laughed', 731001000, 'bp:C', 2003, 0, 0, NULL, 0, 0, 1),
                (11, 'V1', NULL, 731005000, NULL, 0, 2, 0, 'Before', 1, 0, 0),
                (12, 'V2', NULL, 731012000, NULL, 0, 1, 0, NULL, 1, 2, 0),
                (13, 'V3', NULL, 731016000, NULL, 0, 2, 0, 'Inside', 0, 0, 1),
                (14, 'V4', NULL, 731030000, NULL, 0, 2, 0, 'After', 1, 0, 0);
        INSERT INTO chat_message_join SELECT 1, ROWID FROM message;
        CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, guid TEXT, filename TEXT, mime_type TEXT,
            total_bytes INTEGER, transfer_name TEXT);
        CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);
        INSERT INTO attachment VALUES
            (1, 'AB', '~/Library/Messages/Attachments/b.txt', 'text/plain', 6, 'b.txt'),
            (2, 'AD', '~/Library/Messages/Attachments/d.txt', 'text/plain', 6, 'd.txt'),
            (3, 'AS', '~/Library/Messages/Attachments/shared.txt', 'text/plain', 11, 'shared.txt'),
            (4, 'AF', '~/Library/Messages/Attachments/f.txt', 'text/plain', 6, 'f.txt');
        INSERT INTO message_attachment_join VALUES (2, 1), (4, 2), (4, 3), (7, 3), (1, 3), (6, 4);)");
    // Attachments of the messages just outside the range, and one row that a message inside it
    // shares with messages far outside.
    fs::create_directories(home() / "Library/Messages/Attachments");
    for (const std::string name : {"b", "d", "shared", "f"})
        pelliton::testing::writeFile(home() / "Library/Messages/Attachments" / (name + ".txt"),
                                     name + " text");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const LibraryLocations locations{.homeDirectory = home(), .backupRoot = folder() / "none"};
    const DateRange range{731010000, 731020000};
    const ExportSummary windowed = exportOnlyConversation(
        locations, PellitonLibrary::Services::standard(), folder() / "windowed", range, "EX-61");
    auto wholeThenCut = PellitonLibrary::Services::standard();
    wholeThenCut.readConversation = [](const std::vector<PellitonLibrary::MemberChat>& chats,
                                       std::optional<OpenSource::DateRange>
                                           range) {
        std::vector<std::unique_ptr<WholeChatCutToWindow>> readers;
        std::vector<LibraryReading::MemberChat> members;
        for (const auto& chat : chats) {
            readers.push_back(std::make_unique<WholeChatCutToWindow>(*chat.source));
            members.push_back({.source = readers.back().get(), .chatID = chat.chatID});
        }
        return LibraryReading::readConversation(members,
                                                range ? std::optional(range->lowerBound) : std::nullopt,
                                                range ? std::optional(range->upperBound) : std::nullopt);
    };
    const ExportSummary cut =
        exportOnlyConversation(locations, wholeThenCut, folder() / "cut", range, "EX-61");

    EXPECT_EQ(windowed.messageCount, 3);
    const auto files = expectSameBundles(windowed, folder() / "windowed", cut, folder() / "cut");
    // The PDF, the workbook, the text copy, the checksums and the two attachments of "inside".
    EXPECT_EQ(files.size(), 6u);
}

// Issue 71: a range export across two sources gives exactly what the whole conversation cut to
// the range by the merged messages' dates gives. Two of the 300 messages both sources hold have
// copies two seconds apart across a bound: at the start this computer's copy, without its text,
// is inside and the phone's edited copy outside; at the end the other way round.
TEST_F(PellitonLibraryEndToEndTest, ExportsARangeAcrossSourcesAsTheWholeConversationCutToIt) {
    const fs::path generated = fixtures::generatedFixtures("copies_fixtures.py");
    fs::create_directories(chatDB().parent_path());
    fs::copy_file(generated / "home/Library/Messages/chat.db", chatDB());
    std::ifstream stream(generated / "expectations.json");
    const auto bounds = nlohmann::json::parse(stream).at("range");
    const DateRange range{bounds.at(0).get<Date>(), bounds.at(1).get<Date>()};
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const LibraryLocations locations{.homeDirectory = home(),
                                     .backupRoot = folder() / "none",
                                     .extraBackupFolders = {generated / "backup"}};
    const ExportSummary ranged = exportOnlyConversation(
        locations, PellitonLibrary::Services::standard(), folder() / "ranged", range, "EX-71");
    auto wholeThenCut = PellitonLibrary::Services::standard();
    wholeThenCut.readConversation = wholeConversationCutToRange;
    const ExportSummary cut =
        exportOnlyConversation(locations, wholeThenCut, folder() / "cut", range, "EX-71");

    EXPECT_EQ(ranged.messageCount, 99);
    const auto files = expectSameBundles(ranged, folder() / "ranged", cut, folder() / "cut");
    const auto text = std::find_if(files.begin(), files.end(), [](const auto& file) {
        return file.first.ends_with("Messages as text.txt");
    });
    ASSERT_NE(text, files.end());
    EXPECT_THAT(text->second, HasSubstr("  Edited at the start\n  Earlier version"));
    EXPECT_THAT(text->second, Not(HasSubstr("at the end")));
}

// Issue 71: a group named with spaces and invisible characters is titled by its members, and a
// one-to-one chat whose only member's handle is blank is titled "Unknown", once, as unnamed chats
// are: in the bundle folder's name and on the text copy's first line.
TEST_F(PellitonLibraryEndToEndTest, TitlesNamesThatShowNothingAsUnnamedChatsAre) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(INSERT INTO handle VALUES (1, '+12025550100'), (2, '+12025550101');
            INSERT INTO chat VALUES (1, 'G', 'G', '  ' || char(8203) || char(8288), 43);
            INSERT INTO chat_handle_join VALUES (1, 1), (1, 2);)",
         "+12025550100, +12025550101"},
        {R"(INSERT INTO handle VALUES (1, ' ' || char(8203));
            INSERT INTO chat VALUES (1, 'S', 'S', NULL, 45);
            INSERT INTO chat_handle_join VALUES (1, 1);)",
         "Unknown"},
    };
    for (const auto& [chat, title] : cases) {
        SCOPED_TRACE(title);
        fs::remove_all(folder() / "out");
        fs::remove_all(home());
        fs::create_directories(chatDB().parent_path());
        pelliton::testing::makeDatabase(chatDB(), std::string(pelliton::testing::messagesTables) + chat + R"(
            INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id)
                VALUES (1, 'A', 'hello', 700000000, 0, 1), (2, 'B', 'hi', 700000060, 1, 0);
            INSERT INTO chat_message_join SELECT 1, ROWID FROM message;)");
        const ExportSummary summary =
            exportOnlyConversation({.homeDirectory = home(), .backupRoot = folder() / "none"},
                                   PellitonLibrary::Services::standard(),
                                   folder() / "out",
                                   std::nullopt,
                                   "EX-71");
        const fs::path& bundle = summary.folderURL;
        EXPECT_EQ(bundle.filename().string(), "EX-71 - " + title + " - 2023-03-08");
        const std::string text = pelliton::testing::readText(bundle / "Messages as text.txt");
        EXPECT_EQ(text.substr(0, text.find('\n')), "Messages as text: EX-71: " + title);
    }
}

// The standard services read real opened sources: this computer's database and a backup
// holding the same conversation come back as one conversation, merged.
TEST_F(PellitonLibraryEndToEndTest, ListsAndReadsAConversationSharedByTwoSources) {
    makeChatDB(pelliton::testing::chatSharedWithPlainBackup);
    QueuedExecutor executor;
    platform::ThreadPool pool(2);
    const auto library = PellitonLibrary::create(
        LibraryLocations{
            .homeDirectory = home(),
            .backupRoot = folder() / "none",
            .extraBackupFolders = {fixtures::generatedFixtures("source_fixtures.py") / "sources" / "plain"}},
        executor,
        pool);
    bool refreshed = false;
    library->refresh([&] { refreshed = true; });
    executor.runUntil([&] { return refreshed && !library->isLoading().get(); });

    const auto& conversations = library->conversations().get();
    ASSERT_EQ(conversations.size(), 1u);
    const LibraryConversation& shared = conversations.front();
    ASSERT_EQ(shared.sourceIDs.size(), 2u);
    EXPECT_EQ(shared.sourceIDs[0], "mac");
    EXPECT_TRUE(shared.sourceIDs[1].starts_with("backup-"));

    std::optional<Outcome<std::vector<Message>>> read;
    library->messages(shared.id, std::nullopt, std::nullopt, {}, [&](Outcome<std::vector<Message>> outcome) {
        read = std::move(outcome);
    });
    executor.runUntil([&] { return read.has_value(); });
    std::vector<std::string> texts;
    for (const auto& message : read->take()) texts.push_back(message.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three", "only here"}));
}

// An encrypted member that went stale cannot be reopened without its password: its entry is
// locked again, and the read ends with passwordRequired only after the later member, this
// computer's stale source, was reopened.
TEST_F(PellitonLibraryEndToEndTest, AStaleEncryptedMemberIsLockedAfterTheOtherMembersAreReopened) {
    makeChatDB(pelliton::testing::threeMessages);
    const fs::path encrypted = fixtures::generatedFixtures("source_fixtures.py") / "sources" / "encrypted";
    const std::string backupID = SourceDiscovery::backupEntryID(encrypted.string());
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<OpenSource>> opened;
    auto services = PellitonLibrary::Services::standard();
    services.openMacSource = [&](const DiscoveredSource& discovered, const fs::path& home) {
        auto source = SourceDiscovery::openMacSource(discovered, home);
        const std::lock_guard lock(mutex);
        opened["mac"] = source;
        return source;
    };
    services.openBackupSource = [&](const DiscoveredSource& discovered,
                                    const BackupSummary& summary,
                                    std::optional<std::string_view>
                                        password) {
        auto source = SourceDiscovery::openBackupSource(discovered, summary, password);
        const std::lock_guard lock(mutex);
        opened[discovered.entry.id] = source;
        return source;
    };
    services.buildIndex = [&backupID](const std::vector<std::shared_ptr<OpenSource>>&) {
        ConversationIndex index;
        index.conversations.push_back({.id = "both"});
        index.members["both"] = {{backupID, "ONE"}, {"mac", "ONE"}};
        return index;
    };
    QueuedExecutor executor;
    platform::ThreadPool pool(2);
    const auto library = PellitonLibrary::create(
        LibraryLocations{
            .homeDirectory = home(), .backupRoot = folder() / "none", .extraBackupFolders = {encrypted}},
        executor,
        pool,
        services);
    bool refreshed = false;
    library->refresh([&] { refreshed = true; });
    executor.runUntil([&] { return refreshed; });
    std::optional<std::exception_ptr> unlocked;
    library->unlock(backupID, "backup password 1", [&](std::exception_ptr error) { unlocked = error; });
    executor.runUntil([&] { return unlocked.has_value(); });
    ASSERT_FALSE(*unlocked);
    ASSERT_EQ(library->sources().get().size(), 2u);
    ASSERT_FALSE(library->sources().get()[1].isLocked);

    const auto staleMac = opened.at("mac");
    staleMac->close();
    opened.at(backupID)->close();
    std::optional<Outcome<std::vector<Message>>> read;
    library->messages("both", std::nullopt, std::nullopt, {}, [&](Outcome<std::vector<Message>> outcome) {
        read = std::move(outcome);
    });
    executor.runUntil([&] { return read.has_value(); });

    try {
        (void)read->take();
        FAIL() << "read";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.kind(), LibraryError::Case::passwordRequired);
    }
    EXPECT_TRUE(library->sources().get()[1].isLocked);
    EXPECT_NE(opened.at("mac"), staleMac);
    EXPECT_FALSE(opened.at("mac")->isClosed());
    EXPECT_EQ(library->orderedOpenSources().size(), 1u);
}

namespace {
/// The cover page's text on one line, each row's label before its value.
std::string coverText(const ExportSummary& summary) {
    return pelliton::testing::run("pdftotext -raw -f 1 -l 1 '" + summary.pdfURL.string() +
                                  "' - | tr -s ' \\n' '  '");
}

/// Checks that the text copy and the cover both give `selection`, and the source notes `notes`
/// (none: no source notes at all).
void expectSelectionAndNotes(const ExportSummary& summary, const std::string& selection,
                             const std::vector<std::string>& notes) {
    std::vector<std::string> head = textCopyHead(summary);
    ASSERT_GE(head.size(), 3u);
    std::vector<std::string> expected{selection};
    if (!notes.empty()) expected.emplace_back("Source notes:");
    for (const auto& note : notes) expected.push_back("- " + note);
    head.erase(head.begin());  // the title
    std::erase_if(head, [](const std::string& line) {
        return line.starts_with("Exported ") || line.starts_with("Me (owner of the sources)");
    });
    EXPECT_EQ(head, expected);
    const std::string cover = coverText(summary);
    EXPECT_THAT(cover, HasSubstr("Selection " + selection + " Messages dated"));
    if (notes.empty()) {
        EXPECT_THAT(cover, Not(HasSubstr("Source notes")));
    } else {
        EXPECT_THAT(cover, HasSubstr("Source notes " + platform::joined(notes, " ") + " Exported"));
    }
}
}  // namespace

// Issue 79: a backup that unlocks, or needs no password, but whose Messages database or file index
// is damaged (8 KB of the stored file overwritten) is an unread source exactly as a locked one is:
// named in a source note on the cover and in the text copy, and the exhibit claims only what
// could be read. Opened by a refresh it is listed with its reason; a failed unlock is reported by
// the unlock alone and leaves the backup locked.
TEST_F(PellitonLibraryEndToEndTest, ABackupThatUnlocksButCannotBeReadIsNamedAsALockedOneIs) {
    const fs::path generated = fixtures::generatedFixtures("damaged_fixtures.py");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const std::string locked =
        "Test Phone: this backup is locked and was not read, so any messages of this conversation that "
        "only it holds are not in this exhibit.";
    const std::string unread =
        "Test Phone: this source could not be read, so any messages of this conversation that only it holds "
        "are not in this exhibit.";
    const std::string malformed = "SQL step failed: database disk image is malformed";
    const std::string badIndex = "The backup file index could not be read: database disk image is malformed";
    struct Case {
        std::string name;
        std::string folder;
        std::optional<std::string> unlocked;  // the unlock's outcome, when one is tried
        bool isLocked;
        std::optional<std::string> reason;
        std::string note;
    };
    const Case cases[] = {
        {"locked", "backup", std::nullopt, true, std::nullopt, locked},
        {"unlocked, messages damaged", "backup", "none", false, malformed, unread},
        {"plain, messages damaged", "plain-backup", std::nullopt, false, malformed, unread},
        {"plain, index damaged", "plain-manifest-backup", std::nullopt, false, badIndex, unread},
        {"unlocking, index damaged",
         "manifest-backup",
         "backupUnreadable:" + badIndex,
         true,
         std::nullopt,
         locked},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const fs::path backup = generated / each.folder;
        RefreshedLibrary refreshed({.homeDirectory = generated / "home",
                                    .backupRoot = folder() / "none",
                                    .extraBackupFolders = {backup}});
        PellitonLibrary& library = *refreshed.library;
        if (each.unlocked) {
            std::optional<std::exception_ptr> unlocked;
            library.unlock(SourceDiscovery::backupEntryID(backup.string()),
                           "backup password 1",
                           [&](std::exception_ptr error) { unlocked = error; });
            refreshed.executor.runUntil([&] { return unlocked.has_value() && !library.isLoading().get(); });
            EXPECT_EQ(pelliton::testing::caseAndDetailOf(*unlocked), *each.unlocked);
        }
        const auto& sources = library.sources().get();
        ASSERT_EQ(sources.size(), 2u);
        EXPECT_EQ(sources[1].isLocked, each.isLocked);
        EXPECT_EQ(sources[1].unreadableReason, each.reason);
        ASSERT_EQ(library.conversations().get().size(), 1u);
        const ExportSummary summary =
            refreshed
                .exportConversation(
                    library.conversations().get()[0].id, folder() / each.name, std::nullopt, "EX-79")
                .take();
        EXPECT_EQ(summary.messageCount, 321);
        EXPECT_EQ(summary.unreadSources, std::vector<std::string>{"Test Phone"});
        expectSelectionAndNotes(
            summary,
            "All messages that could be read from the sources (321 messages); see Source notes",
            {each.note});
    }
}

// Issue 79: a damaged page of this computer's database that SQLite's queries pass over without an
// error is found when the database is opened: what could be read is exported with a note that
// says so, while the sound database is still the complete conversation.
TEST_F(PellitonLibraryEndToEndTest, ADamagedDatabaseIsReadAsFarAsItCanBeAndSaysSo) {
    const fs::path generated = fixtures::generatedFixtures("damaged_fixtures.py");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const std::tuple<std::string, std::int64_t, std::string, std::vector<std::string>> cases[] = {
        {"home", 321, "Complete conversation as stored in the sources (321 messages)", {}},
        {"damaged-home",
         305,
         "All messages that could be read from the sources (305 messages); see Source notes",
         {"Messages on this computer: This computer's Messages database (chat.db) is damaged, so some of its "
          "messages may be missing."}},
    };
    for (const auto& [name, count, selection, notes] : cases) {
        SCOPED_TRACE(name);
        const ExportSummary summary =
            exportOnlyConversation({.homeDirectory = generated / name, .backupRoot = folder() / "none"},
                                   PellitonLibrary::Services::standard(),
                                   folder() / name,
                                   std::nullopt,
                                   "EX-79");
        EXPECT_EQ(summary.messageCount, count);
        EXPECT_TRUE(summary.unreadSources.empty());  // it was read, as far as it could be
        expectSelectionAndNotes(summary, selection, notes);
    }
}

// A damaged page of this computer's attachment table, or of its join table, loses attachment records
// while their messages stay: each message that names one, or shows it had one (its flag, a text
// that is only the character standing for an attachment), shows a box that says the record could
// not be read, and the totals count it as not exported. The sound database exports every picture.
TEST_F(PellitonLibraryEndToEndTest, AnAttachmentRecordADamagedDatabaseLostIsNamed) {
    const fs::path generated = fixtures::generatedFixtures("damaged_fixtures.py");
    std::ifstream stream(generated / "expectations.json");
    const auto expected = nlohmann::json::parse(stream);
    const std::int64_t pictures = expected.at("pictures");
    const std::int64_t left = expected.at("pictureRecordsLeft");
    ASSERT_LT(left, pictures);
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const std::tuple<std::string, std::int64_t> cases[] = {
        {"pictures-home", pictures}, {"pictures-damaged-home", left}, {"pictures-joinless-home", 0}};
    for (const auto& [name, exported] : cases) {
        SCOPED_TRACE(name);
        const ExportSummary summary =
            exportOnlyConversation({.homeDirectory = generated / name, .backupRoot = folder() / "none"},
                                   PellitonLibrary::Services::standard(),
                                   folder() / name,
                                   std::nullopt,
                                   "EX-98");
        EXPECT_EQ(summary.messageCount, pictures);
        EXPECT_EQ(summary.attachmentCount, exported);
        EXPECT_EQ(summary.missingAttachmentCount, 0);
        EXPECT_EQ(summary.unreadableAttachmentCount, pictures - exported);
        const std::string pdf =
            pelliton::testing::run("pdftotext '" + summary.pdfURL.string() + "' - | tr -s ' \\n' '  '");
        EXPECT_THAT(pdf, Not(HasSubstr("(no text)")));
        const std::string lost = "Attachment record could not be read (database damaged)";
        if (exported == pictures) {
            EXPECT_THAT(pdf,
                        HasSubstr(std::to_string(pictures) + " attachments: " + std::to_string(pictures) +
                                  " exported"));
            EXPECT_THAT(pdf, Not(HasSubstr(lost)));
        } else {
            EXPECT_THAT(pdf,
                        HasSubstr(std::to_string(pictures) + " attachments: " + std::to_string(exported) +
                                  " exported, " + std::to_string(pictures - exported) +
                                  " could not be read from source"));
            EXPECT_THAT(pdf, HasSubstr(lost));
        }
    }
}

// A join row whose attachment is not there, in a database SQLite's check finds sound, is no record
// the database lost: the message is shown as it always was.
TEST_F(PellitonLibraryEndToEndTest, AJoinRowWithoutItsAttachmentInASoundDatabaseStaysAsItWas) {
    makeChatDB(R"(
        INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id)
            VALUES (1, 'A', 'words', 700000000, 0, 1), (2, 'B', NULL, 700000060, 0, 1);
        INSERT INTO chat_message_join SELECT 1, ROWID FROM message;
        INSERT INTO message_attachment_join VALUES (2, 9);)");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const ExportSummary summary =
        exportOnlyConversation({.homeDirectory = home(), .backupRoot = folder() / "none"},
                               PellitonLibrary::Services::standard(),
                               folder() / "out",
                               std::nullopt,
                               "EX-98");
    EXPECT_EQ(summary.messageCount, 2);
    EXPECT_EQ(summary.unreadableAttachmentCount, 0);
    const std::string pdf =
        pelliton::testing::run("pdftotext '" + summary.pdfURL.string() + "' - | tr -s ' \\n' '  '");
    EXPECT_THAT(pdf, HasSubstr("(no text)"));
    EXPECT_THAT(pdf, Not(HasSubstr("Attachment record could not be read")));
}

// Issue 79: a database whose chats cannot be read at all keeps its error, listed as the source's
// reason; and an export asked for a conversation it would hold gives that error, which says what
// to do, not "no longer available", which a refresh never mends.
TEST_F(PellitonLibraryEndToEndTest, AnExportOfAnUnreadableSourcesConversationGivesItsReason) {
    const fs::path generated = fixtures::generatedFixtures("damaged_fixtures.py");
    RefreshedLibrary refreshed({.homeDirectory = generated / "broken-home", .backupRoot = folder() / "none"});
    PellitonLibrary& library = *refreshed.library;
    EXPECT_TRUE(library.conversations().get().empty());
    const LibraryError expected = LibraryError::messagesUnreadable(
        "SQL step failed: database disk image is malformed", LibraryError::Cause::damaged);
    EXPECT_EQ(library.lastError().get(), expected);
    ASSERT_EQ(library.sources().get().size(), 1u);
    EXPECT_EQ(library.sources().get()[0].unreadableReason, expected.detail());
    try {
        (void)refreshed.exportConversation("with:+12025550100", folder() / "out", std::nullopt, "EX-79")
            .take();
        FAIL() << "exported";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error, expected);
        EXPECT_EQ(error.errorDescription(),
                  "The messages on this computer could not be read. Their database is damaged or is not a "
                  "Messages database. Copy the Messages folder to this computer again, or read the messages "
                  "from a backup of the phone.");
    }
}

namespace {
/// Makes `path` and the folders above it, up to `top`, readable and passable by every account, as
/// a home's folders are.
void openToAll(const fs::path& top, const fs::path& path) {
    for (fs::path folder = path; !folder.empty(); folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        if (folder == top) break;
    }
}

/// What the account nobody meets in the library over the location arguments, read through the
/// probe in a process of its own: the `library` verb's state (each listed source as "title:
/// reason", the access status, the last error's case), and, when one conversation is listed, its
/// export into `destination` with a cover, a verification page and a text copy ("export").
nlohmann::json libraryAsOrdinaryAccount(const fs::path& folder, const std::vector<std::string>& location,
                                        const fs::path& destination) {
    const fs::path request = folder / "request.json";
    if (!fs::exists(request)) {
        pelliton::testing::writeFile(request, R"({"options": {"exhibitLabel": "EX-92", "batesPrefix": "R",
            "batesStart": 1, "includeCoverPage": true, "includeVerificationPage": true,
            "timeZone": {"identifier": "UTC"}}, "includeTextAppendix": true})");
        fs::permissions(request, fs::perms::others_read, fs::perm_options::add);
    }
    std::vector<std::string> arguments{"library"};
    arguments.insert(arguments.end(), location.begin(), location.end());
    const nlohmann::json library = pelliton::testing::probeAsOrdinaryAccount(folder, arguments);
    nlohmann::json seen{
        {"access", library.at("accessStatus")},
        {"lastError", library.at("lastError").is_null() ? "none" : library["lastError"]["case"]}};
    for (const auto& source : library.at("sources"))
        seen["sources"].push_back(source.at("title").get<std::string>() + ": " +
                                  source.value("unreadableReason", "read"));
    if (library.at("conversations").size() != 1) return seen;
    fs::create_directories(destination);
    fs::permissions(destination, fs::perms::all);
    arguments = {"export",
                 library["conversations"][0].at("id").get<std::string>(),
                 "--to",
                 destination.string(),
                 "--request",
                 request.string(),
                 "--export-date",
                 "2024-03-02T19:20:00Z"};
    arguments.insert(arguments.end(), location.begin(), location.end());
    seen["export"] = pelliton::testing::probeAsOrdinaryAccount(folder, arguments);
    return seen;
}

/// The summary of the export `libraryAsOrdinaryAccount` made, for the checks of its bundle.
ExportSummary exportedSummary(const nlohmann::json& seen) {
    const nlohmann::json& exported = seen.at("export");
    const auto path = [&](const char* key) {
        return FileURL::fromAbsoluteString(exported.at(key).get<std::string>())->path();
    };
    return ExportSummary{.folderURL = path("folderURL"),
                         .pdfURL = path("pdfURL"),
                         .messageCount = exported.at("messageCount").get<std::int64_t>(),
                         .unreadSources = exported.at("unreadSources").get<std::vector<std::string>>()};
}

/// Checks that the export `libraryAsOrdinaryAccount` made names `title` as its one unread source,
/// in its summary and in a source note, and claims only the `count` messages that could be read.
void expectOneUnreadSource(const nlohmann::json& seen, const std::string& title, int count) {
    const ExportSummary summary = exportedSummary(seen);
    EXPECT_EQ(summary.unreadSources, std::vector<std::string>{title});
    expectSelectionAndNotes(summary,
                            "All messages that could be read from the sources (" + std::to_string(count) +
                                " messages); see Source notes",
                            {title + ": this source could not be read, so any messages of this conversation "
                                     "that only it holds are not in this exhibit."});
}
}  // namespace

// A Messages database the account may not read is an unread source, as a damaged one is: listed
// with its reason, named among the unread sources and in a source note, and the exhibit claims
// only what could be read. The access status still asks for access. Read as an ordinary account.
TEST_F(PellitonLibraryEndToEndTest, ADatabaseTheAccountCannotReadIsAnUnreadSource) {
    makeChatDB(pelliton::testing::chatSharedWithPlainBackup);
    const fs::path backup = folder() / "plain";
    fs::copy(fixtures::generatedFixtures("source_fixtures.py") / "sources" / "plain",
             backup,
             fs::copy_options::recursive);
    openToAll(folder(), chatDB().parent_path());
    openToAll(folder(), backup);
    const std::vector<std::string> location{
        "--home", home().string(), "--backups", (folder() / "none").string(), "--extra", backup.string()};

    fs::permissions(chatDB(), fs::perms::none);
    const nlohmann::json refused = libraryAsOrdinaryAccount(folder(), location, folder() / "refused");
    EXPECT_EQ(refused["sources"],
              nlohmann::json({"Messages on this computer: this account can't read " + chatDB().string(),
                              "Test Phone: read"}));
    EXPECT_EQ(refused["access"], "needsFullDiskAccess");
    EXPECT_EQ(refused["lastError"], "noAccess");
    expectOneUnreadSource(refused, "Messages on this computer", 3);

    fs::permissions(chatDB(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const nlohmann::json read = libraryAsOrdinaryAccount(folder(), location, folder() / "read");
    EXPECT_EQ(read["sources"], nlohmann::json({"Messages on this computer: read", "Test Phone: read"}));
    EXPECT_EQ(read["access"], "granted");
    const ExportSummary whole = exportedSummary(read);
    EXPECT_TRUE(whole.unreadSources.empty());
    expectSelectionAndNotes(whole, "Complete conversation as stored in the sources (4 messages)", {});
}

// One backup folder the account may not read hides neither the other backups, the encrypted one
// included, nor this computer's messages: the scan goes on past it, it is listed with its reason,
// and every exhibit made meanwhile names it as unread. Read as an ordinary account.
TEST_F(PellitonLibraryEndToEndTest, ABackupFolderTheAccountCannotReadHidesNoOtherSource) {
    makeChatDB(pelliton::testing::chatSharedWithPlainBackup);
    const fs::path root = folder() / "Backup";
    fs::create_directories(root);
    for (const std::string name : {"encrypted", "plain", "no-extras"}) {
        fs::copy(fixtures::generatedFixtures("source_fixtures.py") / "sources" / name,
                 root / name,
                 fs::copy_options::recursive);
        openToAll(folder(), root / name);
    }
    openToAll(folder(), chatDB().parent_path());
    const fs::path password = folder() / "password";
    pelliton::testing::writeFile(password, "backup password 1");
    fs::permissions(password, fs::perms::others_read, fs::perm_options::add);
    const std::string encrypted =
        SourceDiscovery::backupEntryID(platform::standardizedPath(root / "encrypted"));
    const std::vector<std::string> location{"--home",
                                            home().string(),
                                            "--backups",
                                            root.string(),
                                            "--password",
                                            encrypted + "=" + password.string()};

    fs::permissions(root / "no-extras", fs::perms::none);
    const nlohmann::json refused = libraryAsOrdinaryAccount(folder(), location, folder() / "refused");
    EXPECT_EQ(refused["sources"],
              nlohmann::json({"Messages on this computer: read",
                              "Test Phone: read",
                              "Test Phone: read",
                              "iPhone backup: this account can't read " + (root / "no-extras").string()}));
    EXPECT_EQ(refused["access"], "needsFullDiskAccess");
    expectOneUnreadSource(refused, "iPhone backup", 4);

    fs::permissions(root / "no-extras",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const nlohmann::json read = libraryAsOrdinaryAccount(folder(), location, folder() / "read");
    EXPECT_EQ(
        read["sources"],
        nlohmann::json(
            {"Messages on this computer: read", "Test Phone: read", "Test Phone: read", "Test Phone: read"}));
    EXPECT_EQ(read["access"], "granted");
    expectSelectionAndNotes(
        exportedSummary(read), "Complete conversation as stored in the sources (4 messages)", {});
}

// A backup's file list (the Files table of its Manifest.db) with the cell pointers of one leaf page
// zeroed drops that page's rows from every query without an error, so the files they name look
// absent. SQLite's check finds the damage when the backup is opened, in place or encrypted: the
// exhibit says so in a source note and claims only what could be read, and its attachment boxes
// and counts never say that the backup lacks a file it may hold, while every file the list still
// names is exported, whether or not its indexes name the lost rows. The sound backup stays whole.
TEST_F(PellitonLibraryEndToEndTest, ADamagedFileListNeverCallsTheFilesItLostMissing) {
    const fs::path generated = fixtures::generatedFixtures("damaged_fixtures.py");
    std::ifstream stream(generated / "expectations.json");
    const auto expected = nlohmann::json::parse(stream);
    const std::int64_t attachments = expected.at("attachments");
    const std::string note = ": The backup's file list is damaged, so some attachments could not be found.";
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    // The indexed ones carry a phone's own indexes, which still name the rows the damage took.
    const std::tuple<std::string, std::int64_t, bool> cases[] = {
        {"files-backup", expected.at("attachmentRowsLeft")[1], false},
        {"files-backup-encrypted", expected.at("attachmentRowsLeft")[0], true},
        {"files-backup-indexed", expected.at("indexedAttachmentRowsLeft")[1], false},
        {"files-backup-indexed-encrypted", expected.at("indexedAttachmentRowsLeft")[0], true},
        {"files-backup-sound", attachments, false},
    };
    for (const auto& [name, left, encrypted] : cases) {
        SCOPED_TRACE(name);
        const fs::path backup = generated / name;
        RefreshedLibrary refreshed({.homeDirectory = folder() / "home",
                                    .backupRoot = folder() / "none",
                                    .extraBackupFolders = {backup}});
        if (encrypted) {
            std::optional<std::exception_ptr> unlocked;
            refreshed.library->unlock(SourceDiscovery::backupEntryID(backup.string()),
                                      "backup password 1",
                                      [&](std::exception_ptr error) { unlocked = error; });
            refreshed.executor.runUntil(
                [&] { return unlocked.has_value() && !refreshed.library->isLoading().get(); });
            ASSERT_FALSE(*unlocked);
        }
        ASSERT_EQ(refreshed.library->conversations().get().size(), 1u);
        const ExportSummary summary =
            refreshed
                .exportConversation(
                    refreshed.library->conversations().get()[0].id, folder() / name, std::nullopt, "EX-92")
                .take();
        EXPECT_EQ(summary.attachmentCount, left);
        EXPECT_EQ(summary.missingAttachmentCount, 0);
        EXPECT_EQ(summary.unreadableAttachmentCount, attachments - left);
        const bool damaged = left < attachments;
        ASSERT_EQ(damaged, name != "files-backup-sound");
        expectSelectionAndNotes(
            summary,
            damaged ? "All messages that could be read from the sources (60 messages); see Source notes"
                    : "Complete conversation as stored in the sources (60 messages)",
            damaged
                ? std::vector<std::string>{(encrypted ? "iPhone backup (encrypted)" : "iPhone backup") + note}
                : std::vector<std::string>{});
        const std::string pdf =
            pelliton::testing::run("pdftotext '" + summary.pdfURL.string() + "' - | tr -s ' \\n' '  '");
        EXPECT_THAT(pdf, Not(HasSubstr("not available in source")));
        if (damaged) {
            EXPECT_THAT(pdf,
                        HasSubstr(std::to_string(attachments) + " attachments: " + std::to_string(left) +
                                  " exported, " + std::to_string(attachments - left) +
                                  " could not be read from source"));
            EXPECT_THAT(pdf, HasSubstr("Attachment could not be read from source"));
        }
    }
}

// An attachment the account may not read is no file the source lacks: the exhibit says it could
// not be read, and counts it apart from the one whose file is gone. Read as an ordinary account.
TEST_F(PellitonLibraryEndToEndTest, AnAttachmentTheAccountCannotReadIsToldFromAMissingOne) {
    makeChatDB(R"(
        INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id)
            VALUES (1, 'A', 'read', 700000000, 0, 1), (2, 'B', 'refused', 700000060, 0, 1),
                (3, 'C', 'gone', 700000120, 0, 1);
        INSERT INTO chat_message_join SELECT 1, ROWID FROM message;
        INSERT INTO attachment VALUES
            (1, 'AR', '~/Library/Messages/Attachments/read.txt', 'text/plain', 4, 'read.txt'),
            (2, 'AF', '~/Library/Messages/Attachments/refused.txt', 'text/plain', 7, 'refused.txt'),
            (3, 'AG', '~/Library/Messages/Attachments/gone.txt', 'text/plain', 4, 'gone.txt');
        INSERT INTO message_attachment_join VALUES (1, 1), (2, 2), (3, 3);)");
    const fs::path attachments = home() / "Library/Messages/Attachments";
    fs::create_directories(attachments);
    pelliton::testing::writeFile(attachments / "read.txt", "read");
    pelliton::testing::writeFile(attachments / "refused.txt", "refused");
    openToAll(folder(), attachments / "read.txt");
    fs::permissions(attachments / "refused.txt", fs::perms::none);
    const nlohmann::json seen = libraryAsOrdinaryAccount(
        folder(), {"--home", home().string(), "--backups", (folder() / "none").string()}, folder() / "out");
    const nlohmann::json& exported = seen.at("export");
    EXPECT_EQ(exported.value("attachmentCount", -1), 1);
    EXPECT_EQ(exported.value("missingAttachmentCount", -1), 1);
    EXPECT_EQ(exported.value("unreadableAttachmentCount", -1), 1);
    const ExportSummary summary = exportedSummary(seen);
    expectSelectionAndNotes(summary, "Complete conversation as stored in the sources (3 messages)", {});
    const std::string pdf =
        pelliton::testing::run("pdftotext '" + summary.pdfURL.string() + "' - | tr -s ' \\n' '  '");
    EXPECT_THAT(
        pdf,
        HasSubstr("3 attachments: 1 exported, 1 not available in source, 1 could not be read from source"));
    EXPECT_THAT(
        pdf,
        HasSubstr(
            "Attachment: refused.txt · 7 bytes (size recorded by Messages) · could not be read from source"));
    EXPECT_THAT(
        pdf,
        HasSubstr("Attachment: gone.txt · 4 bytes (size recorded by Messages) · not available in source"));
    EXPECT_THAT(pdf, HasSubstr("Attachment could not be read from source"));
    EXPECT_THAT(pdf, HasSubstr("Attachment not available in source"));
}

// An attachment this computer holds but the account may not read is taken from the phone's backup
// that holds the same file, as one deleted from this computer is; a readable one stays this
// computer's own. Read as an ordinary account.
TEST_F(PellitonLibraryEndToEndTest, AnAttachmentTheAccountCannotReadIsTakenFromAnotherSource) {
    const fs::path backup = folder() / "plain";
    fs::copy(fixtures::generatedFixtures("source_fixtures.py") / "sources" / "plain",
             backup,
             fs::copy_options::recursive);
    openToAll(folder(), backup);
    // The phone's message "one" holds IMG_0001.jpeg (attachment A7); this computer's copy names it too.
    makeChatDB(std::string(pelliton::testing::chatSharedWithPlainBackup) + R"(
        INSERT INTO attachment VALUES
            (1, 'A7', '~/Library/Messages/Attachments/IMG_0001.jpeg', 'image/jpeg', 20, 'IMG_0001.jpeg');
        INSERT INTO message_attachment_join VALUES (2, 1);)");
    const fs::path attachments = home() / "Library/Messages/Attachments";
    fs::create_directories(attachments);
    openToAll(folder(), chatDB());
    openToAll(folder(), attachments);
    const std::string phoneBytes = "\xff\xd8 jpeg bytes \xff\xd9 end";
    const std::string computerBytes = "this computer's copy";
    const std::vector<std::string> location{
        "--home", home().string(), "--backups", (folder() / "none").string(), "--extra", backup.string()};
    const std::tuple<std::string, std::optional<fs::perms>, std::string> cases[] = {
        {"refused", fs::perms::none, phoneBytes},
        {"readable", fs::perms::owner_all | fs::perms::others_read, computerBytes},
        {"deleted", std::nullopt, phoneBytes},
    };
    for (const auto& [name, mode, exportedBytes] : cases) {
        SCOPED_TRACE(name);
        const fs::path file = attachments / "IMG_0001.jpeg";
        fs::remove(file);
        if (mode) {
            pelliton::testing::writeFile(file, computerBytes);
            fs::permissions(file, *mode);
        }
        const nlohmann::json seen = libraryAsOrdinaryAccount(folder(), location, folder() / name);
        const nlohmann::json& exported = seen.at("export");
        EXPECT_EQ(exported.value("attachmentCount", -1), 1);
        EXPECT_EQ(exported.value("unreadableAttachmentCount", -1), 0);
        EXPECT_EQ(exported.value("missingAttachmentCount", -1), 1);  // the phone's folder, no file
        std::vector<std::string> copied;
        for (const auto& [path, bytes] : filesUnder(exportedSummary(seen).folderURL / "Attachments"))
            copied.push_back(bytes);
        EXPECT_EQ(copied, std::vector<std::string>{exportedBytes});
    }
}

// A file of a backup the account may not read says what is wrong, never "is not a regular file":
// an attachment's is one that could not be read, and the Messages database's is the source's
// reason. Read as an ordinary account.
TEST_F(PellitonLibraryEndToEndTest, ABackupFileTheAccountCannotReadSaysSo) {
    const fs::path backup = folder() / "plain";
    fs::copy(fixtures::generatedFixtures("source_fixtures.py") / "sources" / "plain",
             backup,
             fs::copy_options::recursive);
    fs::create_directories(home());
    openToAll(folder(), backup);
    openToAll(folder(), home());
    const auto stored = [&](const BackupPath& path) {
        const std::string id = path.fileID();
        return backup / id.substr(0, 2) / id;
    };
    const std::vector<std::string> location{
        "--home", home().string(), "--backups", (folder() / "none").string(), "--extra", backup.string()};

    const fs::path picture = stored({"MediaDomain", "Library/SMS/Attachments/ab/12/IMG_0001.jpeg"});
    fs::permissions(picture, fs::perms::none);
    const nlohmann::json seen = libraryAsOrdinaryAccount(folder(), location, folder() / "out");
    EXPECT_EQ(seen["sources"], nlohmann::json({"Test Phone: read"}));
    const nlohmann::json& exported = seen.at("export");
    EXPECT_EQ(exported.value("attachmentCount", -1), 0);
    EXPECT_EQ(exported.value("unreadableAttachmentCount", -1), 1);
    EXPECT_EQ(exported.value("missingAttachmentCount", -1), 1);  // a folder is no file to export

    const fs::path database = stored(BackupPath::smsDatabase);
    fs::permissions(database, fs::perms::none);
    const nlohmann::json refused = libraryAsOrdinaryAccount(folder(), location, folder() / "refused");
    const std::string name = database.filename().string();
    EXPECT_EQ(refused["sources"],
              nlohmann::json({"Test Phone: File " + name + " could not be extracted: cannot open " + name +
                              " (" + std::strerror(EACCES) + ")"}));
}

// Issue 98: a file a source cannot be read without (a backup's file list, plain or encrypted, or
// this computer's "-wal") that the account may not read leaves its source unread, as a refused
// folder or database does: listed with the file refused, named among the unread sources and in
// a source note, and the exhibit claims only what could be read; never a damaged backup or a
// passing failure. With every file readable again the conversation is whole. Read as an
// ordinary account.
TEST_F(PellitonLibraryEndToEndTest, AFileListOrLogTheAccountCannotReadLeavesItsSourceUnread) {
    makeChatDB(pelliton::testing::chatSharedWithPlainBackup,
               pelliton::testing::Journal::walKeptUncheckpointed);
    ASSERT_TRUE(fs::exists(chatDB().string() + "-wal"));
    openToAll(folder(), chatDB().parent_path());
    for (const std::string name : {"plain", "encrypted"}) {
        fs::copy(fixtures::generatedFixtures("source_fixtures.py") / "sources" / name,
                 folder() / name,
                 fs::copy_options::recursive);
        openToAll(folder(), folder() / name);
    }
    const auto location = [&](const std::string& backup) {
        return std::vector<std::string>{"--home",
                                        home().string(),
                                        "--backups",
                                        (folder() / "none").string(),
                                        "--extra",
                                        (folder() / backup).string()};
    };
    const auto refuse = [](const fs::path& file) { fs::permissions(file, fs::perms::none); };
    const auto allow = [](const fs::path& file) {
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    };
    const std::string canNotRead = "this account can't read ";

    for (const std::string backup : {"plain", "encrypted"}) {
        SCOPED_TRACE(backup);
        const fs::path fileList = folder() / backup / "Manifest.db";
        refuse(fileList);
        const nlohmann::json refused =
            libraryAsOrdinaryAccount(folder(), location(backup), folder() / (backup + "-out"));
        EXPECT_EQ(refused["sources"],
                  nlohmann::json(
                      {"Messages on this computer: read", "Test Phone: " + canNotRead + fileList.string()}));
        EXPECT_EQ(refused["access"], "needsFullDiskAccess");
        EXPECT_EQ(refused["lastError"], "noAccess");
        expectOneUnreadSource(refused, "Test Phone", 3);
        allow(fileList);
    }

    const fs::path log = chatDB().string() + "-wal";
    refuse(log);
    const nlohmann::json refused =
        libraryAsOrdinaryAccount(folder(), location("plain"), folder() / "log-refused");
    EXPECT_EQ(
        refused["sources"],
        nlohmann::json({"Messages on this computer: " + canNotRead + log.string(), "Test Phone: read"}));
    EXPECT_EQ(refused["access"], "needsFullDiskAccess");
    EXPECT_EQ(refused["lastError"], "noAccess");
    expectOneUnreadSource(refused, "Messages on this computer", 3);

    allow(log);
    const nlohmann::json read = libraryAsOrdinaryAccount(folder(), location("plain"), folder() / "read");
    EXPECT_EQ(read["sources"], nlohmann::json({"Messages on this computer: read", "Test Phone: read"}));
    EXPECT_EQ(read["access"], "granted");
    expectSelectionAndNotes(
        exportedSummary(read), "Complete conversation as stored in the sources (4 messages)", {});
}

// Issue 98: this computer's address book and call history are read while its Messages database
// cannot be: the messages a backup holds are named as the address book names their sender, and
// the exhibit holds the computer's calls with them. Where the call history itself cannot be read,
// a source note says so. Read as an ordinary account.
TEST_F(PellitonLibraryEndToEndTest, ReadsTheComputersNamesAndCallsWhenItsMessagesCannotBeRead) {
    makeChatDB(pelliton::testing::chatSharedWithPlainBackup);
    makeAddressBook(R"(
        INSERT INTO ZABCDRECORD VALUES (1, 'Dana', 'Whitfield', NULL);
        INSERT INTO ZABCDPHONENUMBER VALUES (1, 1, '+1 (202) 555-0100');)");
    makeCallHistory(std::string(pelliton::testing::callHistorySchema) + R"(
        INSERT INTO ZCALLRECORD (Z_PK, ZUNIQUE_ID, ZDATE, ZDURATION, ZORIGINATED, ZANSWERED, ZADDRESS)
            VALUES (1, 'c1', 12, 65, 1, 0, '+12025550100'), (2, 'c2', 22, 30, 0, 1, '+12025550100'),
                (3, 'c3', 32, 0, 0, 0, '+12025550100'), (4, 'c4', 34, 9, 1, 0, '+12025550199');)");
    const fs::path backup = folder() / "no-extras";  // a backup without address book or calls
    fs::copy(fixtures::generatedFixtures("source_fixtures.py") / "sources" / "no-extras",
             backup,
             fs::copy_options::recursive);
    openToAll(folder(), backup);
    openToAll(folder(), home());
    for (const auto& entry : fs::recursive_directory_iterator(home())) openToAll(folder(), entry.path());
    const fs::path request = folder() / "request.json";
    pelliton::testing::writeFile(request, R"({"options": {"exhibitLabel": "EX-98", "batesPrefix": "R",
        "batesStart": 1, "includeCoverPage": true, "includeVerificationPage": true,
        "timeZone": {"identifier": "UTC"}}, "includeTextAppendix": true, "includeCalls": true})");
    fs::permissions(request, fs::perms::others_read, fs::perm_options::add);
    const std::vector<std::string> location{
        "--home", home().string(), "--backups", (folder() / "none").string(), "--extra", backup.string()};
    fs::permissions(chatDB(), fs::perms::none);

    const nlohmann::json seen = libraryAsOrdinaryAccount(folder(), location, folder() / "out");
    ASSERT_TRUE(seen.contains("export")) << seen.dump();
    const ExportSummary summary = exportedSummary(seen);
    EXPECT_EQ(summary.unreadSources, std::vector<std::string>{"Messages on this computer"});
    const std::string text = pelliton::testing::readText(summary.folderURL / "Messages as text.txt");
    EXPECT_THAT(text, HasSubstr("Dana Whitfield (+12025550100)"));
    EXPECT_THAT(coverText(summary), HasSubstr("Calls 3 "));

    fs::permissions(callHistory(), fs::perms::none);
    const nlohmann::json unread = libraryAsOrdinaryAccount(folder(), location, folder() / "calls-refused");
    const ExportSummary withoutCalls = exportedSummary(unread);
    expectSelectionAndNotes(withoutCalls,
                            "All messages that could be read from the sources (3 messages); see Source notes",
                            {"Messages on this computer: Calls not available from this source: its call "
                             "history could not be read.",
                             "Messages on this computer: this source could not be read, so any messages of "
                             "this conversation that "
                             "only it holds are not in this exhibit."});
    EXPECT_THAT(pelliton::testing::readText(withoutCalls.folderURL / "Messages as text.txt"),
                HasSubstr("Dana Whitfield (+12025550100)"));
}

namespace {
/// Where the frame after the commit frame nearest the middle of a "-wal" starts.
std::size_t frameAfterMiddleCommit(const std::string& log) {
    const auto word = [&](std::size_t offset) {
        std::uint32_t value = 0;
        for (std::size_t index = 0; index < 4; ++index)
            value = value << 8 | static_cast<std::uint8_t>(log[offset + index]);
        return value;
    };
    const std::size_t frameSize = word(8) + 24;
    std::size_t found = 0;
    for (std::size_t frame = 32; frame + frameSize <= log.size() && found < log.size() / 2;
         frame += frameSize) {
        if (word(frame + 4) != 0) found = frame + frameSize;
    }
    return found;
}
}  // namespace

// Issue 98: a "-wal" cut inside a frame that is no commit, halfway through the log, loses every
// later transaction: the exhibit says so in a source note and claims only what could be read. The
// same log cut between two frames holds the same messages and is whole.
TEST_F(PellitonLibraryEndToEndTest, ALogCutInsideAFrameIsNoted) {
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    // A message and its join in one transaction: two frames, only the second a commit.
    std::string rows;
    for (int row = 1; row <= 60; ++row) {
        rows += "BEGIN; INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id) VALUES (" +
                std::to_string(row) + ", 'M" + std::to_string(row) + "', 'message " + std::to_string(row) +
                "', " + std::to_string(700000000 + 60 * row) + ", 0, 1);";
        rows += "INSERT INTO chat_message_join VALUES (1, " + std::to_string(row) + "); COMMIT;";
    }
    makeChatDB(rows, pelliton::testing::Journal::walKeptUncheckpointed);
    const fs::path log = chatDB().string() + "-wal";
    const std::string whole = pelliton::testing::readWholeFile(log);
    const std::size_t cut = frameAfterMiddleCommit(whole);
    ASSERT_GT(cut, 32u);
    ASSERT_EQ(whole.substr(cut + 4, 4), std::string(4, '\0'));  // the frame cut commits nothing
    std::optional<std::int64_t> between;
    for (const std::size_t extra : {std::size_t{0}, std::size_t{100}}) {
        SCOPED_TRACE(extra);
        pelliton::testing::writeFile(log, whole.substr(0, cut + extra));
        const ExportSummary summary =
            exportOnlyConversation({.homeDirectory = home(), .backupRoot = folder() / "none"},
                                   PellitonLibrary::Services::standard(),
                                   folder() / ("cut" + std::to_string(extra)),
                                   std::nullopt,
                                   "EX-98");
        EXPECT_LT(summary.messageCount, 60);
        EXPECT_GT(summary.messageCount, 0);
        const std::string count = std::to_string(summary.messageCount);
        if (extra == 0) {
            between = summary.messageCount;
            expectSelectionAndNotes(
                summary, "Complete conversation as stored in the sources (" + count + " messages)", {});
        } else {
            EXPECT_EQ(summary.messageCount, between);
            expectSelectionAndNotes(
                summary,
                "All messages that could be read from the sources (" + count + " messages); see Source notes",
                {"Messages on this computer: Some recent messages could not be read: the newest changes of "
                 "this "
                 "computer's Messages database (chat.db-wal) are damaged and could not be applied."});
        }
    }
}

// Issue 98: a database older than its "-wal" (a copy of the Messages folder taken while Messages
// wrote it: the log was written after a checkpoint the older file never saw) passes SQLite's
// quick check, yet its indexes disagree with its tables and messages are missing: the exhibit
// gives the damaged-database note and claims only what could be read. The database with its own
// log is whole.
TEST_F(PellitonLibraryEndToEndTest, ADatabaseOlderThanItsLogIsReadAsFarAsItCanBeAndSaysSo) {
    const fs::path generated = fixtures::generatedFixtures("generations_fixtures.py");
    std::ifstream stream(generated / "expectations.json");
    const auto expected = nlohmann::json::parse(stream);
    const std::int64_t messages = expected.at("messages");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    for (const std::string name : {"home", "mixed-home"}) {
        SCOPED_TRACE(name);
        const ExportSummary summary =
            exportOnlyConversation({.homeDirectory = generated / name, .backupRoot = folder() / "none"},
                                   PellitonLibrary::Services::standard(),
                                   folder() / name,
                                   std::nullopt,
                                   "EX-98");
        const std::string count = std::to_string(summary.messageCount);
        if (name == "home") {
            EXPECT_EQ(summary.messageCount, messages);
            expectSelectionAndNotes(
                summary, "Complete conversation as stored in the sources (" + count + " messages)", {});
        } else {
            EXPECT_LT(summary.messageCount, messages);
            expectSelectionAndNotes(
                summary,
                "All messages that could be read from the sources (" + count + " messages); see Source notes",
                {"Messages on this computer: This computer's Messages database (chat.db) is damaged, so some "
                 "of its "
                 "messages may be missing."});
        }
    }
}

// Within one exhibit a handle shows the name any source read gives it: the messages of a one-to-one
// chat that only the phone (no address book) held are Dana's as much as those the computer named,
// and a group only the phone holds is titled by the names the computer's address book gives. A
// group of two handles of one contact names that person once.
TEST_F(PellitonLibraryEndToEndTest, NamesEachPersonAsAnySourceNamesThem) {
    makeChatDB(R"(
        INSERT INTO handle VALUES (2, '+14155550123'), (3, '+12025550177'), (4, 'ann@example.com');
        INSERT INTO chat VALUES (2, 'DANA', '+14155550123', NULL, 45), (3, 'chat-ann', 'chat-ann', NULL, 43);
        INSERT INTO chat_handle_join VALUES (2, 2), (3, 3), (3, 4);
        INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id)
            VALUES (1, 'S1', 'on both', 100, 0, 2), (2, 'A1', 'from the phone', 400, 0, 3),
                (3, 'A2', 'from the mail', 500, 0, 4);
        INSERT INTO chat_message_join VALUES (2, 1), (3, 2), (3, 3);)");
    makeAddressBook(R"(
        INSERT INTO ZABCDRECORD VALUES (1, 'Dana', 'Whitfield', NULL), (2, 'Bo', 'Tran', NULL), (3, 'Ann', 'Lee', NULL);
        INSERT INTO ZABCDPHONENUMBER VALUES (1, 1, '+1 (415) 555-0123'), (2, 2, '+14155550124'), (3, 3, '+12025550177');
        INSERT INTO ZABCDEMAILADDRESS VALUES (1, 3, 'ann@example.com');)");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    RefreshedLibrary refreshed(
        {.homeDirectory = home(),
         .backupRoot = folder() / "none",
         .extraBackupFolders = {fixtures::generatedFixtures("source_fixtures.py") / "names"}});
    std::map<std::string, std::string> titles;
    for (const LibraryConversation& listed : refreshed.library->conversations().get())
        titles[listed.id] = listed.conversation.title;
    EXPECT_EQ(titles,
              (std::map<std::string, std::string>{{"with:+14155550123", "Dana Whitfield"},
                                                  {"group:chat-pair", "Dana Whitfield, Bo Tran"},
                                                  {"group:chat-ann", "Ann Lee"}}));
    const ExportSummary summary =
        refreshed.exportConversation("with:+14155550123", folder() / "out", std::nullopt, "EX-92").take();
    const std::string text = pelliton::testing::readText(summary.folderURL / "Messages as text.txt");
    EXPECT_THAT(text,
                HasSubstr("] Dana Whitfield (+14155550123), Unknown, PDF page 2, R000002\n  on both\n"));
    EXPECT_THAT(
        text,
        HasSubstr("] Dana Whitfield (+14155550123), Unknown, PDF page 2, R000002\n  only on the phone\n"));
}

// Issue 98: a reaction that one source holds is carried to the message it names, whichever source
// read that message: the phone's backup holds "Loved" on a message only this computer holds, and
// "Laughed at" on two group messages only this computer holds (beside one of the group's it holds). A
// reaction both sources hold (the same GUID) is shown once, and a message no source holds a reaction to shows
// none.
TEST_F(PellitonLibraryEndToEndTest, AReactionReachesItsMessageWhicheverSourceHoldsIt) {
    makeChatDB(R"(
        ALTER TABLE message ADD COLUMN associated_message_guid TEXT;
        ALTER TABLE message ADD COLUMN associated_message_type INTEGER;
        INSERT INTO handle VALUES (2, '+12025550101');
        INSERT INTO chat VALUES (2, 'TEAM', 'chat-team', 'Team', 43);
        INSERT INTO chat_handle_join VALUES (2, 1), (2, 2);
        INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id, associated_message_guid,
            associated_message_type)
            VALUES (1, 'B1', 'on both', 700000000, 0, 1, NULL, 0),
                (2, 'M1', 'only on the computer', 700000100, 0, 1, NULL, 0),
                (3, 'R2', NULL, 700000210, 0, 1, 'p:0/B1', 2001),
                (4, 'N1', 'no reaction anywhere', 700000150, 1, 0, NULL, 0),
                (5, 'G1', 'first to the team', 700000250, 1, 0, NULL, 0),
                (6, 'G2', 'second to the team', 700000260, 1, 0, NULL, 0),
                (7, 'G3', 'third to the team', 700000270, 1, 0, NULL, 0);
        INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (1, 3), (1, 4), (2, 5), (2, 6), (2, 7);)");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    RefreshedLibrary refreshed(
        {.homeDirectory = home(),
         .backupRoot = folder() / "none",
         .extraBackupFolders = {fixtures::generatedFixtures("held_elsewhere_fixtures.py") / "reactions"}});
    const ExportSummary pair =
        refreshed.exportConversation("with:+12025550100", folder() / "pair", std::nullopt, "EX-98").take();
    EXPECT_EQ(pair.messageCount, 3);
    const std::string pairText = pelliton::testing::readText(pair.folderURL / "Messages as text.txt");
    EXPECT_THAT(pairText, HasSubstr("  only on the computer\n  Reactions: Loved by Me\n"));
    EXPECT_THAT(pairText, HasSubstr("  on both\n  Reactions: Liked by +12025550100\n"));
    EXPECT_THAT(pairText, Not(HasSubstr("  no reaction anywhere\n  Reactions")));
    const ExportSummary team =
        refreshed.exportConversation("group:chat-team", folder() / "team", std::nullopt, "EX-98").take();
    EXPECT_EQ(team.messageCount, 4);
    const std::string teamText = pelliton::testing::readText(team.folderURL / "Messages as text.txt");
    EXPECT_THAT(teamText, HasSubstr("  first to the team\n  Reactions: Laughed at by +12025550101\n"));
    EXPECT_THAT(teamText, HasSubstr("  second to the team\n  Reactions: Laughed at by +12025550101\n"));
    EXPECT_THAT(teamText, Not(HasSubstr("  third to the team\n  Reactions")));
    const std::string pdf = pelliton::testing::run("pdftotext -raw '" + team.pdfURL.string() + "' -");
    EXPECT_THAT(pdf, HasSubstr("Laughed at by +12025550101"));
}

// Issue 98: a row that looks damaged (its GUID not valid text, its handle lost) whose time and
// text match a sound copy another source holds is that copy, counted once with no "Unknown"
// sender; one that matches no sound copy stays, marked in the exhibit as the damaged record.
TEST_F(PellitonLibraryEndToEndTest, ADamagedRowIsTheSoundCopyItMatchesOrIsMarked) {
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const std::string note =
        "Messages on this computer: 1 message(s) of this conversation have a GUID that is not valid text, so "
        "some records look damaged.";
    // The backup's sound copy: "hello" from +12025550101 at 700000060, in the group.
    const std::tuple<std::string, std::string, std::string, std::int64_t> cases[] = {
        {"a sound copy in the backup", "hello", "700000061", 2},
        {"the same text, 3 seconds away", "hello", "700000063", 3},
        {"another text at the same time", "hello again", "700000060", 3},
    };
    for (const auto& [name, text, date, count] : cases) {
        SCOPED_TRACE(name);
        const bool marked = count == 3;
        fs::remove_all(home());
        makeChatDB(R"(
            INSERT INTO handle VALUES (2, '+12025550101');
            INSERT INTO chat VALUES (2, 'TEAM', 'chat-team', 'Team', 43);
            INSERT INTO chat_handle_join VALUES (2, 1), (2, 2);
            INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id)
                VALUES (1, 'A1', 'first', 700000000, 0, 1),
                    (2, CAST(X'C3FF28' AS TEXT), ')" +
                   text + "', " + date + R"(, 0, 9);
            INSERT INTO chat_message_join SELECT 2, ROWID FROM message;)");
        const ExportSummary summary = exportOnlyConversation(
            {.homeDirectory = home(),
             .backupRoot = folder() / "none",
             .extraBackupFolders = {fixtures::generatedFixtures("held_elsewhere_fixtures.py") /
                                    "sound-copy"}},
            PellitonLibrary::Services::standard(),
            folder() / name,
            std::nullopt,
            "EX-98");
        EXPECT_EQ(summary.messageCount, count);
        expectSelectionAndNotes(summary,
                                "All messages that could be read from the sources (" + std::to_string(count) +
                                    " messages); see Source notes",
                                {note});
        const std::string copy = pelliton::testing::readText(summary.folderURL / "Messages as text.txt");
        const std::string mark =
            "  (Damaged record: this message was read from a database row that looks damaged";
        EXPECT_EQ(copy.find(mark) != std::string::npos, marked);
        EXPECT_THAT(
            coverText(summary),
            HasSubstr(
                "Participants Me (owner of the sources): +15550100 +12025550100 +12025550101 Selection"));
        if (marked) {
            EXPECT_THAT(copy, HasSubstr(mark));
            EXPECT_THAT(
                pelliton::testing::run("pdftotext -raw '" + summary.pdfURL.string() +
                                       "' - | tr -s ' \\n' '  '"),
                HasSubstr("Damaged record: this message was read from a database row that looks damaged"));
        }
    }
}

// Issue 98: an excerpt of a group begun after two members were removed or left lists them on the
// cover as having left before it; one added again during the excerpt, and the export of the whole
// conversation, list them as members.
TEST_F(PellitonLibraryEndToEndTest, AMemberWhoLeftBeforeAnExcerptIsListedSo) {
    makeChatDB(R"(
        INSERT INTO handle VALUES (2, '+12025550101'), (3, '+12025550102');
        INSERT INTO chat VALUES (2, 'G', 'G', 'Family', 43);
        INSERT INTO chat_handle_join VALUES (2, 1), (2, 2), (2, 3);
        INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type, handle_id,
            other_handle)
            VALUES (1, 'A', 'all of us', 700000000, 0, 0, 0, 2, 0),
                (2, 'B', NULL, 700000100, 1, 1, 1, 0, 2),
                (3, 'C', NULL, 700000200, 0, 3, 0, 3, 0),
                (4, 'D', 'after they went', 700000300, 0, 0, 0, 1, 0),
                (5, 'E', NULL, 700000350, 1, 1, 0, 0, 2),
                (6, 'F', 'later', 700000400, 1, 0, 0, 0, 0);
        INSERT INTO chat_message_join SELECT 2, ROWID FROM message;)");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const std::string left = " (left before this excerpt)";
    const std::tuple<std::string, std::optional<DateRange>, std::string> cases[] = {
        {"whole", std::nullopt, "+12025550100 +12025550101 +12025550102 Selection"},
        {"both gone",
         DateRange{700000250, 700000320},
         "+12025550100 +12025550101" + left + " +12025550102" + left + " Selection"},
        {"one back",
         DateRange{700000250, 700000500},
         "+12025550100 +12025550101 +12025550102" + left + " Selection"},
    };
    for (const auto& [name, range, participants] : cases) {
        SCOPED_TRACE(name);
        const ExportSummary summary =
            exportOnlyConversation({.homeDirectory = home(), .backupRoot = folder() / "none"},
                                   PellitonLibrary::Services::standard(),
                                   folder() / name,
                                   range,
                                   "EX-98");
        EXPECT_THAT(coverText(summary), HasSubstr("Participants Me (owner of the sources) " + participants));
    }
}

// Issue 98: the redaction of a word reaches no file's contents, so a text attachment (here contact
// cards) whose words hold a redacted word is withheld, as a redacted attachment: a card naming
// the person in its "FN:" and "N:" lines, and one naming her only in quoted-printable. A card that
// names someone else is exported, even where its picture's encoded data spells the word.
TEST_F(PellitonLibraryEndToEndTest, ATextAttachmentHoldingARedactedWordIsWithheld) {
    makeChatDB(R"(
        INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id)
            VALUES (1, 'A', 'her card', 700000000, 0, 1), (2, 'B', 'his card', 700000060, 1, 0),
                (3, 'C', 'her old card', 700000120, 0, 1);
        INSERT INTO chat_message_join SELECT 1, ROWID FROM message;
        INSERT INTO attachment VALUES
            (1, 'AT1', '~/Library/Messages/Attachments/Dana Whitfield.vcf', 'text/vcard', 74, 'Dana Whitfield.vcf'),
            (2, 'AT2', '~/Library/Messages/Attachments/Bo Tran.vcf', 'text/x-vcard', 94, 'Bo Tran.vcf'),
            (3, 'AT3', '~/Library/Messages/Attachments/card.vcf', NULL, 98, 'card.vcf');
        INSERT INTO message_attachment_join VALUES (1, 1), (2, 2), (3, 3);)");
    const fs::path attachments = home() / "Library/Messages/Attachments";
    fs::create_directories(attachments);
    pelliton::testing::writeFile(
        attachments / "Dana Whitfield.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Whitfield;Dana;;;\r\nFN:Dana Whitfield\r\nEND:VCARD\r\n");
    pelliton::testing::writeFile(attachments / "Bo Tran.vcf",
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo Tran\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/"
                                 "4AAQWhitfieldAAQ\r\n SkZJRgABAQ==\r\nEND:VCARD\r\n");
    pelliton::testing::writeFile(
        attachments / "card.vcf",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:Wh=69tfield;Dana\r\n"
        "FN:Dana W.\r\nEND:VCARD\r\n");
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    RefreshedLibrary refreshed({.homeDirectory = home(), .backupRoot = folder() / "none"});
    ExportRequest request{.conversationID = "with:+12025550100",
                          .destinationFolder = folder() / "out",
                          .redactionTerms = {"Whitfield"},
                          .includeTextAppendix = true};
    request.options.exhibitLabel = "EX-98";
    request.options.includeCoverPage = true;
    request.options.includeVerificationPage = true;
    fs::create_directories(request.destinationFolder);
    std::optional<Outcome<ExportSummary>> exported;
    refreshed.library->export_(
        request, {}, {}, [&](Outcome<ExportSummary> outcome) { exported = std::move(outcome); });
    refreshed.executor.runUntil([&] { return exported.has_value(); });
    const ExportSummary summary = exported->take();

    const auto files = filesUnder(summary.folderURL);
    std::vector<std::string> copied;
    for (const auto& [path, bytes] : files) {
        if (path.starts_with("Attachments/")) copied.push_back(path);
        if (path.ends_with(".txt")) {
            EXPECT_THAT(platform::Unicode::asciiLowercased(bytes), Not(HasSubstr("whitfield"))) << path;
        }
    }
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_THAT(copied.front(), HasSubstr("Bo Tran.vcf"));
    const std::string cover = coverText(summary);
    EXPECT_THAT(cover, HasSubstr("Attachments 3 attachments: 1 exported, 2 redacted (not exported)"));
    const std::string pdf =
        pelliton::testing::run("pdftotext -raw '" + summary.pdfURL.string() + "' - | tr -s ' \\n' '  '");
    EXPECT_THAT(
        pdf,
        HasSubstr("2 message(s) with redacted text or attachments, marked in black; 1 redacted word(s) "
                  "removed from all text, names and file names"));
}

// A message row garbled where SQLite's check cannot see (its GUID no longer valid text, its
// handle lost) looks damaged: the exhibit says so in a source note and lists no participant for
// it, while a row whose handle is merely unknown still adds the "Unknown" one it always did.
TEST_F(PellitonLibraryEndToEndTest, ARecordThatLooksDamagedAddsNoParticipant) {
    const platform::FixedClock fixed(731100000);
    const platform::ScopedClock clock(fixed);
    const std::string group = R"(
        INSERT INTO handle VALUES (2, '+12025550101');
        INSERT INTO chat VALUES (2, 'G', 'G', 'Family', 43);
        INSERT INTO chat_handle_join VALUES (2, 1), (2, 2);
        INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id)
            VALUES (1, 'A', 'hello', 700000000, 0, 1), (2, 'B', 'hi', 700000060, 0, 2);)";
    const std::tuple<std::string, std::string, std::vector<std::string>, std::string> cases[] = {
        {"garbled GUID, handle lost",
         "INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id) VALUES (3, CAST(X'C3FF28' AS "
         "TEXT), "
         "'hi', 700000060, 0, 9);",
         {"Messages on this computer: 1 message(s) of this conversation have a GUID that is not valid "
          "text, so some records look damaged."},
         "Participants Me (owner of the sources) +12025550100 +12025550101 Selection"},
        {"handle unknown",
         "INSERT INTO message (ROWID, guid, text, date, is_from_me, handle_id) VALUES (3, 'C', 'hi', "
         "700000060, 0, 9);",
         {},
         "Participants Me (owner of the sources) +12025550100 +12025550101 Unknown Selection"},
    };
    for (const auto& [name, row, notes, participants] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(home());
        makeChatDB(group + row + "INSERT INTO chat_message_join SELECT 2, ROWID FROM message;");
        const ExportSummary summary =
            exportOnlyConversation({.homeDirectory = home(), .backupRoot = folder() / "none"},
                                   PellitonLibrary::Services::standard(),
                                   folder() / name,
                                   std::nullopt,
                                   "EX-92");
        EXPECT_EQ(summary.messageCount, 3);
        expectSelectionAndNotes(summary,
                                notes.empty()
                                    ? "Complete conversation as stored in the sources (3 messages)"
                                    : "All messages that could be read from the sources (3 messages); "
                                      "see Source notes",
                                notes);
        EXPECT_THAT(coverText(summary), HasSubstr(participants));
    }
}
