/*
 * Checks how the library reads conversations, calls, events and attachments while sources are
 * closed, retired or a request is cancelled around it. Scripted services replace discovery,
 * indexing and reading, but the sources are really opened over a fake home, so leasing and closing
 * can be observed on them. A request hands its outcome to the queued executor, which the test
 * thread pumps until the callback has run. Two gates can hold a read or a calls request halfway:
 * the test waits until the gate is reached, changes something, then opens it.
 */
#include "messages/library/PellitonLibrary.h"

#include <fstream>
#include <latch>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Cancellation.h"
#include "platform/ThreadPool.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/LibraryTesting.h"

using namespace pelliton;
using ::testing::ElementsAre;
namespace fs = std::filesystem;
using pelliton::testing::caseOf;

namespace {
/// The calls read's failure list as the reading carries it.
std::vector<LibraryError> failuresOf(const std::vector<LibraryError>& errors) { return errors; }

// An exception_ptr can only be inspected by rethrowing it. It must not be null here, so pass only
// the error of an outcome that failed.
std::string asLibraryErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LibraryError& thrown) {
        return thrown.detail();
    } catch (...) {
        return "other";
    }
}

/// Two open sources over the fake home ("mac", "backup-p") and one conversation "both" whose
/// members are listed out of source order.
class PellitonLibraryReadingTest : public pelliton::testing::FakeHomeTest {
protected:
    using Gate = pelliton::testing::Gate;
    void SetUp() override {
        FakeHomeTest::SetUp();
        makeChatDB(pelliton::testing::threeMessages);
        const auto found =
            SourceDiscovery::discover({.homeDirectory = home(), .backupRoot = folder() / "none"});
        ASSERT_EQ(found.sources.size(), 1u);
        m_mac = found.sources.at(0);
        DiscoveredSource backup = m_mac;
        // The second source is the mac one under another id, so both read the same chat database
        // and both are opened through openMacSource.
        backup.entry.id = "backup-p";
        m_discovery.sources = {m_mac, backup};

        PellitonLibrary::Services script;
        // Hands out a copy made under the lock, so a test can change m_discovery between refreshes
        // without touching a list already returned.
        script.discover = [this](const LibraryLocations&) {
            const std::lock_guard lock(m_mutex);
            return m_discovery;
        };
        // Keeps the latest source opened for each id. A reopening replaces the entry, which lets a
        // test compare it with the source it held before.
        script.openMacSource = [this](const DiscoveredSource& discovered, const fs::path&) {
            auto source = SourceDiscovery::openMacSource(discovered, home());
            const std::lock_guard lock(m_mutex);
            m_opened[discovered.entry.id] = source;
            return source;
        };
        // The index ignores which sources are open, so it still names backup-p after that source
        // is retired.
        script.buildIndex = [](const std::vector<std::shared_ptr<OpenSource>>&) {
            ConversationIndex index;
            index.conversations.push_back({.id = "both"});
            // No discovered source is called "gone", so its chat has to drop out of a read without
            // an error. The two mac chats show that chats of one source keep their listed order.
            index.members["both"] = {{"backup-p", "b1"}, {"mac", "m1"}, {"gone", "x"}, {"mac", "m2"}};
            // This conversation has members but no entry in the conversations list, which is
            // enough for the events request.
            index.members["one"] = {{"mac", "ONE"}, {"backup-p", "ONE"}};
            return index;
        };
        // Makes one message per chat and spells source, chat and lower bound into its id, as in
        // "mac:m1@5". A list of ids then shows which chats were read, in what order and with what
        // range.
        script.readConversation = [this](const std::vector<PellitonLibrary::MemberChat>& chats,
                                         std::optional<OpenSource::DateRange>
                                             range) {
            LibraryReading::ConversationRead read;
            for (const auto& chat : chats) {
                // Checked before each chat, so a read held at the gate in its first chat meets the
                // stop request when it comes to the second.
                platform::checkCancellation();
                if (const auto gate = gateOf(m_readGate)) gate->pass();
                Message message;
                message.id = chat.source->entryID() + ":" + chat.chatID;
                // The cast keeps the text a plain whole number, so a bound of 5 is written "@5".
                if (range) message.id += "@" + std::to_string(static_cast<int>(range->lowerBound));
                read.merged.messages.push_back(message);
            }
            return read;
        };
        // Does not look at cancellation: it returns m_calls normally even after a stop request,
        // which leaves the library to notice the stop.
        script.readCalls = [this](const std::vector<std::shared_ptr<OpenSource>>& sources,
                                  const Conversation&,
                                  std::optional<OpenSource::DateRange>) {
            if (const auto gate = gateOf(m_callsGate)) gate->pass();
            LibraryReading::CallsRead read = m_calls;
            for (const auto& source : sources) read.notes.push_back(source->entryID());
            return read;
        };
        m_library = PellitonLibrary::create({.homeDirectory = home()}, m_executor, m_pool, script);
        refresh();
    }
    void TearDown() override {
        // The library goes first because it holds sources open over the home that the base class
        // set up.
        m_library.reset();
        FakeHomeTest::TearDown();
    }

    void refresh() {
        bool done = false;
        // The callback writes to a local by reference, so this function may not return before
        // runUntil has seen it run.
        m_library->refresh([&done] { done = true; });
        m_executor.runUntil([&done] { return done; });
    }
    // T cannot be deduced from a lambda passed as a std::function, so callers name it, as in
    // await<std::vector<Call>>. The start function only launches the request; the outcome arrives
    // while runUntil drains the executor.
    template <class T>
    Outcome<T> await(std::function<void(PellitonLibrary::Delivery<T>)> start) {
        std::optional<Outcome<T>> result;
        start([&result](Outcome<T> outcome) { result = std::move(outcome); });
        m_executor.runUntil([&result] { return result.has_value(); });
        return std::move(*result);
    }
    Outcome<std::vector<Message>> messages(const std::string& id,
                                           std::optional<std::vector<std::string>> sourceIDs,
                                           std::optional<OpenSource::DateRange> range = std::nullopt) {
        return await<std::vector<Message>>(
            [&](auto done) { m_library->messages(id, range, sourceIDs, {}, done); });
    }
    static std::vector<std::string> idsOf(const std::vector<Message>& messages) {
        std::vector<std::string> ids;
        for (const auto& message : messages) ids.push_back(message.id);
        return ids;
    }
    /// Drops the backup from the discovery and refreshes: it is retired.
    void retireBackup() {
        {
            const std::lock_guard lock(m_mutex);
            m_discovery.sources.pop_back();
        }
        refresh();
    }

    // Copies the pointer under the lock and lets go before the caller blocks in pass(). Waiting
    // with m_mutex held would deadlock with a test that needs the mutex to retire a source before
    // it opens the gate.
    std::shared_ptr<Gate> gateOf(const std::shared_ptr<Gate>& slot) {
        const std::lock_guard lock(m_mutex);
        return slot;
    }
    void setGate(std::shared_ptr<Gate>& slot, std::shared_ptr<Gate> gate) {
        const std::lock_guard lock(m_mutex);
        slot = std::move(gate);
    }

    std::mutex m_mutex;
    DiscoveredSource m_mac;
    DiscoveryResult m_discovery;
    std::map<std::string, std::shared_ptr<OpenSource>> m_opened;
    std::shared_ptr<Gate> m_readGate;
    std::shared_ptr<Gate> m_callsGate;
    // The script reads this without the lock, so set it only while no calls request is running.
    LibraryReading::CallsRead m_calls;
    platform::ThreadPool m_pool{4};
    QueuedExecutor m_executor;
    // Declared last and so destroyed first, ahead of the pool, executor and mutex that it and its
    // scripts use.
    std::shared_ptr<PellitonLibrary> m_library;
};
}  // namespace

// The members are listed as b1, m1, x, m2 and the sources as mac, backup-p. Ordering by source
// gives m1, m2, b1, and naming backup-p alone leaves b1.
TEST_F(PellitonLibraryReadingTest, ReadsMemberChatsInSourceListOrder) {
    auto read = messages("both", std::nullopt, OpenSource::DateRange{5, 9});
    EXPECT_THAT(idsOf(read.take()), ElementsAre("mac:m1@5", "mac:m2@5", "backup-p:b1@5"));
    read = messages("both", std::vector<std::string>{"backup-p"});
    EXPECT_THAT(idsOf(read.take()), ElementsAre("backup-p:b1"));
}

// An unknown conversation outranks the source filter: the second case names a source that exists
// and still ends in conversationNotFound.
TEST_F(PellitonLibraryReadingTest, ReportsMissingConversationsAndSources) {
    struct Case {
        std::string conversation;
        std::optional<std::vector<std::string>> sourceIDs;
        std::string expected;
    };
    for (const auto& [conversation, sourceIDs, expected] :
         {Case{"unknown", std::nullopt, "conversationNotFound"},
          Case{"unknown", std::vector<std::string>{"mac"}, "conversationNotFound"},
          Case{"both", std::vector<std::string>{"nobody"}, "sourceNotFound"}}) {
        EXPECT_EQ(caseOf(messages(conversation, sourceIDs).error), expected) << conversation;
    }
}

TEST_F(PellitonLibraryReadingTest, ASourceRetiredDuringAReadClosesWhenItsLeasesReturn) {
    auto gate = std::make_shared<Gate>();
    setGate(m_readGate, gate);
    std::optional<Outcome<std::vector<Message>>> result;
    m_library->messages(
        "both", std::nullopt, std::nullopt, {}, [&result](auto outcome) { result = outcome; });
    // Once the gate is reached the read holds its leases, so the retirement below falls in the
    // middle of it.
    gate->reached.wait();
    const auto backup = m_opened.at("backup-p");
    retireBackup();
    EXPECT_FALSE(backup->isClosed());  // still leased by the read
    gate->opened.count_down();
    m_executor.runUntil([&result] { return result.has_value(); });
    // The leases have to be back by the time the outcome is delivered, not at some later point.
    EXPECT_TRUE(backup->isClosed());
    EXPECT_FALSE(m_opened.at("mac")->isClosed());
}

// The stop arrives while the first chat is held at the gate. That chat still finishes, and the
// check before the second one ends the read.
TEST_F(PellitonLibraryReadingTest, ACancelledReadEndsCancelledWithEveryLeaseReturned) {
    auto gate = std::make_shared<Gate>();
    setGate(m_readGate, gate);
    std::stop_source stop;
    std::optional<Outcome<std::vector<Message>>> result;
    m_library->messages(
        "both", std::nullopt, std::nullopt, stop.get_token(), [&result](auto outcome) { result = outcome; });
    gate->reached.wait();
    stop.request_stop();
    gate->opened.count_down();
    m_executor.runUntil([&result] { return result.has_value(); });
    EXPECT_EQ(caseOf(result->error), "cancelled");
    const auto backup = m_opened.at("backup-p");
    // Retiring the backup afterwards is the probe: a lease still held would keep it open through
    // this refresh.
    retireBackup();
    EXPECT_TRUE(backup->isClosed());  // no lease was left behind
}

TEST_F(PellitonLibraryReadingTest, CallsFollowTheFailureAndCancellationRules) {
    const auto calls = [this](std::stop_token stop = {}) {
        return await<std::vector<Call>>(
            [&](auto done) { m_library->calls("both", std::nullopt, stop, done); });
    };
    Call call;
    call.id = "c1";
    // With one readable source the failure does not spoil the result, and the call is delivered.
    m_calls = {.calls = {call},
               .failures = failuresOf({LibraryError::messagesUnreadable("first")}),
               .readableSources = 1};
    EXPECT_EQ(calls().take().size(), 1u);

    // With no readable source the request fails, and of the two failures the first one is
    // reported.
    m_calls = {.failures = failuresOf(
                   {LibraryError::messagesUnreadable("first"), LibraryError::messagesUnreadable("second")}),
               .readableSources = 0};
    EXPECT_EQ(asLibraryErrorText(calls().error), "first");

    EXPECT_EQ(caseOf(await<std::vector<Call>>([&](auto done) {
                         m_library->calls("none", std::nullopt, {}, done);
                     }).error),
              "conversationNotFound");

    // The script will return a valid call from a readable source, so "cancelled" can only come
    // from the stop request.
    m_calls = {.calls = {call}, .readableSources = 1};
    auto gate = std::make_shared<Gate>();
    setGate(m_callsGate, gate);
    std::stop_source stop;
    std::optional<Outcome<std::vector<Call>>> result;
    m_library->calls("both", std::nullopt, stop.get_token(), [&result](auto outcome) { result = outcome; });
    gate->reached.wait();
    stop.request_stop();
    gate->opened.count_down();
    m_executor.runUntil([&result] { return result.has_value(); });
    EXPECT_EQ(caseOf(result->error), "cancelled");
}

// A link is refused as a local file whether or not the attachment is marked available, while a
// regular file is returned under its own path and copied.
TEST_F(PellitonLibraryReadingTest, AttachmentFilesNeverFollowALocalLink) {
    const fs::path file = folder() / "photo.jpg";
    std::ofstream(file) << "picture";
    const fs::path link = folder() / "link.jpg";
    fs::create_symlink(file, link);

    const Attachment linked({.id = "a", .localURL = FileURL::fromPath(link.string()), .isAvailable = false});
    EXPECT_EQ(m_library->materialize(linked), std::nullopt);
    // Naming a source lets the library look further, so the result may be nothing or another file,
    // but not the link itself.
    const Attachment asked({.id = "a",
                            .localURL = FileURL::fromPath(link.string()),
                            .isAvailable = true,
                            .sourceEntryID = "mac"});
    EXPECT_NE(m_library->materialize(asked), FileURL::fromPath(link.string()));

    const Attachment local({.id = "b", .localURL = FileURL::fromPath(file.string())});
    EXPECT_EQ(m_library->materialize(local), FileURL::fromPath(file.string()));
    const fs::path destination = folder() / "out.jpg";
    EXPECT_TRUE(m_library->copyAttachment(local, destination));
    struct stat status {};
    ASSERT_EQ(::stat(destination.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: the copy is readable and
    // writable by its owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(m_library->copyAttachment(linked, destination));

    // A regular file whose reading fails at once (the first page of memory is never mapped).
    const Attachment unreadable({.id = "c", .localURL = FileURL::fromPath("/proc/self/mem")});
    EXPECT_ANY_THROW((void)m_library->copyAttachment(unreadable, destination));
    // Neither the refused link nor the failed read may disturb the earlier copy, so the
    // destination still holds its first contents.
    std::ifstream kept(destination);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "picture");
}

TEST_F(PellitonLibraryReadingTest, EventsSeenByTwoMembersComeOnceInsideTheRange) {
    const auto events = [this](std::optional<OpenSource::DateRange> range) {
        return await<std::vector<ConversationEvent>>(
                   [&](auto done) { m_library->events("one", range, std::nullopt, {}, done); })
            .take();
    };
    const auto all = events(std::nullopt);
    ASSERT_EQ(all.size(), 2u);  // both members hold the same two events
    // The range 10 to 30 takes in one of the two events, again counted once although both members
    // hold it.
    EXPECT_THAT(events(OpenSource::DateRange{10, 30}), ::testing::SizeIs(1));
}

TEST_F(PellitonLibraryReadingTest, AStaleMemberSourceIsReopenedBeforeTheRead) {
    // Holding the old pointer keeps its object alive, so the new source cannot reuse its address
    // and the inequality below proves a reopening.
    const auto stale = m_opened.at("mac");
    stale->close();
    EXPECT_THAT(idsOf(messages("both", std::nullopt).take()), ElementsAre("mac:m1", "mac:m2", "backup-p:b1"));
    EXPECT_NE(m_opened.at("mac"), stale);
    EXPECT_FALSE(m_opened.at("mac")->isClosed());
}

// Leases are counted per member chat, not per source: m1 and m2 take two on mac, b1 takes one on
// the backup, and "gone" adds none.
TEST_F(PellitonLibraryReadingTest, ASourceHoldingTwoMemberChatsCarriesTwoLeases) {
    const auto mac = m_opened.at("mac");
    {
        SourceLeases leases;
        const auto chats = m_library->leaseMemberChats("both", std::nullopt, leases);
        ASSERT_EQ(chats.size(), 3u);
        EXPECT_EQ(std::count(leases.sources().begin(), leases.sources().end(), mac), 2);
        {
            const std::lock_guard lock(m_mutex);
            m_discovery.sources.erase(m_discovery.sources.begin());
        }
        refresh();
        EXPECT_FALSE(mac->isClosed());  // retired, still leased twice
    }
    // Leaving the block destroyed the leases and so returned both. The local pointer keeps the
    // object alive but does not keep the source open.
    EXPECT_TRUE(mac->isClosed());
}
