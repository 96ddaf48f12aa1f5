/*
 * Checks how the library discovers, opens, unlocks and closes sources and what it publishes while
 * doing so. Scripted services return the prepared discovery result and index, record each folder
 * list and opening, and can be held or made to fail at chosen points; the sources they return are
 * really opened over a fake home. The library is created on first use with subscribers attached,
 * which write every change of the source list, conversation list and loading flag as text into one
 * log. Tests start an operation, pump the executor until its callback has run, then compare that
 * log and the published values.
 */
#include "messages/library/PellitonLibrary.h"

#include <latch>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ThreadPool.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/LibraryTesting.h"

using namespace pelliton;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;
using pelliton::testing::caseOf;
using pelliton::testing::Gate;

namespace {
// Tests set m_discovery and the gates before they start an operation. Scripts take m_mutex only to
// copy or record state and release it before they run a gate, because a gate may block or throw.
class PellitonLibraryTest : public pelliton::testing::FakeHomeTest {
protected:
    void SetUp() override {
        FakeHomeTest::SetUp();
        makeChatDB("");
        const auto found =
            SourceDiscovery::discover({.homeDirectory = home(), .backupRoot = folder() / "none"});
        ASSERT_EQ(found.sources.size(), 1u);
        m_macFound = found.sources.at(0);
        m_discovery.sources = {mac()};
    }
    void TearDown() override {
        // The library goes before the base class tears down the home that its sources were opened
        // over.
        m_library.reset();
        FakeHomeTest::TearDown();
    }

    [[nodiscard]] DiscoveredSource mac() const { return m_macFound; }
    // Describes a backup without any files behind it; opening one goes through realSource instead.
    // An encrypted backup starts out locked. Giving the same id another fingerprint is how a test
    // says that the backup has changed.
    [[nodiscard]] static DiscoveredSource backup(const std::string& id, bool encrypted,
                                                 const std::string& fingerprint = "f1") {
        DiscoveredSource source;
        source.entry.id = id;
        source.entry.title = "Phone " + id;
        source.entry.kind = SourceEntry::Kind::iPhoneBackup("/backups/" + id, encrypted);
        source.entry.isLocked = encrypted;
        source.backup = BackupSummary{.id = id, .isEncrypted = encrypted};
        source.fingerprint = fingerprint;
        return source;
    }
    /// A real opened source over the fake home, answering for the discovered entry.
    [[nodiscard]] std::shared_ptr<OpenSource> realSource(const DiscoveredSource& discovered) const {
        // Opens the mac database whatever the kind of the entry, taking over only id and
        // fingerprint, so the library sees the identity it asked for.
        DiscoveredSource copy = m_macFound;
        copy.entry.id = discovered.entry.id;
        copy.fingerprint = discovered.fingerprint;
        return SourceDiscovery::openMacSource(copy, home());
    }

    PellitonLibrary::Services services() {
        PellitonLibrary::Services script;
        // The result is copied before the gate runs. A refresh held there therefore returns the
        // list as it was when it started, even if the test has changed m_discovery since.
        script.discover = [this](const LibraryLocations& locations) {
            std::function<void()> before;
            DiscoveryResult result;
            {
                const std::lock_guard lock(m_mutex);
                m_discoveredFolders.push_back(locations.extraBackupFolders);
                result = m_discovery;
                // The exchange empties the gate as it takes it, so only one discovery is held and
                // a later refresh runs straight through.
                before = std::exchange(m_discoverGate, {});
            }
            if (before) before();
            return result;
        };
        script.openMacSource = [this](const DiscoveredSource& discovered, const fs::path&) {
            return opened(discovered, std::nullopt);
        };
        script.openBackupSource = [this](const DiscoveredSource& discovered,
                                         const BackupSummary&,
                                         std::optional<std::string_view>
                                             password) {
            // The password is copied from the view into a string of its own before it is passed
            // on.
            return opened(discovered, password ? std::optional<std::string>(*password) : std::nullopt);
        };
        script.buildIndex = [this](const std::vector<std::shared_ptr<OpenSource>>& sources) {
            std::function<ConversationIndex(const std::vector<std::shared_ptr<OpenSource>>&)> build;
            {
                const std::lock_guard lock(m_mutex);
                // Prepared builders are used up in order, one for each index build. When none is
                // left, the index is derived from the open sources.
                if (!m_builds.empty()) {
                    build = std::move(m_builds.front());
                    m_builds.erase(m_builds.begin());
                }
            }
            // Runs outside the lock, since a prepared builder may wait at a gate while another
            // reload needs the mutex.
            return build ? build(sources) : indexOf(sources);
        };
        return script;
    }
    // Order matters here: the attempt is recorded first, then the gate runs, then the password is
    // checked. So openings() also counts attempts that fail, while m_opened holds only sources
    // that did open.
    std::shared_ptr<OpenSource> opened(const DiscoveredSource& discovered,
                                       std::optional<std::string> password) {
        std::function<void()> before;
        {
            const std::lock_guard lock(m_mutex);
            m_openings.push_back(discovered.entry.id);
            // The gate is copied and stays in the map, unlike the discovery gate, so it acts on
            // each opening of that id.
            if (auto gate = m_openGates.find(discovered.entry.id); gate != m_openGates.end())
                before = gate->second;
        }
        if (before) before();
        // An empty optional also differs from "right", so an encrypted backup opened without a
        // password fails in the same way as one with a wrong password.
        if (discovered.backup && discovered.backup->isEncrypted && password != "right") {
            throw LibraryError::wrongPassword();
        }
        auto source = realSource(discovered);
        const std::lock_guard lock(m_mutex);
        m_opened.push_back(source);
        return source;
    }
    /// One conversation per open source, named after it.
    static ConversationIndex indexOf(const std::vector<std::shared_ptr<OpenSource>>& sources) {
        ConversationIndex index;
        for (const auto& source : sources) {
            index.conversations.push_back(
                {.id = "with:" + source->entryID(), .sourceIDs = {source->entryID()}});
            index.members["with:" + source->entryID()] = {{source->entryID(), "chat"}};
        }
        return index;
    }

    // Creation waits for the first call, so a test can prepare its scripts beforehand. After
    // m_library.reset() the next call builds a fresh library and subscribes to it again.
    PellitonLibrary& library() {
        if (!m_library) {
            m_library = PellitonLibrary::create({.homeDirectory = home()}, m_executor, m_pool, services());
            record();
        }
        return *m_library;
    }
    // Turns each notification into one line, such as "sources mac backup-e(locked)" or
    // "backup-p(D)" for an entry with a reason. Subscribing adds no line of its own: the first
    // test expects its log to begin with "loading". The log has no lock, so notifications must
    // arrive on the test thread.
    void record() {
        const auto note = [this](std::string text) { m_changes.push_back(std::move(text)); };
        m_library->sources().subscribe([note](const auto& entries) {
            std::string text = "sources";
            for (const auto& entry : entries) {
                text += " " + entry.id + (entry.isLocked ? "(locked)" : "") +
                        (entry.unreadableReason ? "(" + *entry.unreadableReason + ")" : "");
            }
            note(text);
        });
        m_library->conversations().subscribe([note](const auto& list) {
            std::string text = "conversations";
            for (const auto& conversation : list) text += " " + conversation.id;
            note(text);
        });
        m_library->isLoading().subscribe([note](bool value) { note(value ? "loading" : "idle"); });
    }
    void refresh() {
        bool done = false;
        library().refresh([&done] { done = true; });
        m_executor.runUntil([&done] { return done; });
    }
    // Returns the error handed to the callback, null when the unlock succeeded; caseOf turns null
    // into "none". The locals are captured by reference and must outlive the callback, which
    // runUntil ensures.
    std::exception_ptr unlock(const std::string& id, std::string_view password) {
        bool done = false;
        std::exception_ptr error;
        library().unlock(id, password, [&](std::exception_ptr thrown) {
            error = thrown;
            done = true;
        });
        m_executor.runUntil([&done] { return done; });
        return error;
    }
    // Returns a copy so that the caller compares a stable list after the lock is gone.
    std::vector<std::string> openings() {
        const std::lock_guard lock(m_mutex);
        return m_openings;
    }

    std::mutex m_mutex;
    DiscoveredSource m_macFound;
    DiscoveryResult m_discovery;
    std::vector<std::vector<fs::path>> m_discoveredFolders;
    std::vector<std::string> m_openings;
    std::vector<std::shared_ptr<OpenSource>> m_opened;
    std::map<std::string, std::function<void()>> m_openGates;
    std::function<void()> m_discoverGate;
    std::vector<std::function<ConversationIndex(const std::vector<std::shared_ptr<OpenSource>>&)>> m_builds;
    std::vector<std::string> m_changes;
    platform::ThreadPool m_pool{4};
    QueuedExecutor m_executor;
    // Declared last and so destroyed first, while the executor, pool and scripted state that it
    // uses still exist.
    std::shared_ptr<PellitonLibrary> m_library;
};
}  // namespace

// Finding nothing is a status of its own, not an error.
TEST_F(PellitonLibraryTest, AnEmptyDiscoveryListsNothingFoundWithoutError) {
    m_discovery.sources.clear();
    refresh();
    EXPECT_THAT(library().sources().get(), IsEmpty());
    EXPECT_EQ(library().accessStatus().get(), AccessStatus::nothingFound);
    EXPECT_TRUE(library().hasRefreshed().get());
    EXPECT_FALSE(library().lastError().get());
    // The flag is reported again at each step, even when its value stays the same: "loading" comes
    // three times, and "idle" only once the whole refresh is over.
    EXPECT_THAT(m_changes, ElementsAre("loading", "sources", "loading", "conversations", "loading", "idle"));
}

// A refused access always shows in the status, but it becomes the last error only if no other
// problem was met.
TEST_F(PellitonLibraryTest, AccessRefusedReportsNoAccessUnlessAnotherProblemCameFirst) {
    m_discovery = {.sources = {}, .accessDenied = true};
    refresh();
    EXPECT_EQ(library().accessStatus().get(), AccessStatus::needsFullDiskAccess);
    EXPECT_EQ(library().lastError().get(), LibraryError::noAccess());

    auto damaged = backup("backup-d", false);
    damaged.unreadable = LibraryError::backupUnreadable("D");
    // Only the source list is replaced; accessDenied is still true from above, so both problems
    // meet in this refresh.
    m_discovery.sources = {damaged};
    refresh();
    EXPECT_EQ(library().accessStatus().get(), AccessStatus::needsFullDiskAccess);
    EXPECT_EQ(library().lastError().get(), LibraryError::backupUnreadable("D"));
}

TEST_F(PellitonLibraryTest, OpensReadableSourcesAndKeepsUnchangedOnesOpen) {
    m_discovery.sources = {mac(), backup("backup-e", true), backup("backup-p", false)};
    refresh();
    EXPECT_THAT(openings(), ElementsAre("mac", "backup-p"));  // the encrypted one waits for its password
    EXPECT_THAT(m_changes, ::testing::Contains("sources mac backup-e(locked) backup-p"));
    EXPECT_EQ(library().accessStatus().get(), AccessStatus::granted);
    // The two conversations belong to mac and backup-p; the locked backup has no open source to
    // index.
    EXPECT_THAT(library().conversations().get(), ::testing::SizeIs(2));

    refresh();  // nothing changed: nothing opened again
    EXPECT_THAT(openings(), ElementsAre("mac", "backup-p"));

    // Openings so far were mac at 0 and backup-p at 1, so the reopened backup will be at 2.
    const auto first = m_opened.at(1);
    // A new fingerprint alone makes the refresh open the backup again and close its old source,
    // while mac stays as it is.
    m_discovery.sources[2].fingerprint = "f2";
    refresh();
    EXPECT_THAT(openings(), ElementsAre("mac", "backup-p", "backup-p"));
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(m_opened.at(2)->isClosed());

    m_library.reset();
    // m_opened still holds every source, so they are closed here by the library's end and not by
    // losing their last owner.
    for (const auto& source : m_opened) EXPECT_TRUE(source->isClosed());
}

// An unreadable backup shows its detail as the reason on its entry. A missing access leaves the
// entry without a reason. Both are reported as the last error.
TEST_F(PellitonLibraryTest, OpeningFailuresBecomeReasonsAndProblems) {
    struct Case {
        LibraryError thrown;
        std::optional<std::string> reason;
    };
    for (const auto& [thrown, reason] :
         {Case{LibraryError::backupUnreadable("D"), "D"}, Case{LibraryError::noAccess(), std::nullopt}}) {
        // Each case starts with a new library, so no entry or error of the case before can satisfy
        // the checks.
        m_library.reset();
        m_discovery.sources = {backup("backup-x", false)};
        m_openGates["backup-x"] = [thrown] { throw thrown; };
        refresh();
        ASSERT_EQ(library().sources().get().size(), 1u);
        EXPECT_EQ(library().sources().get()[0].unreadableReason, reason);
        EXPECT_EQ(library().lastError().get(), thrown);
    }
}

// Issue 79: a source that opens but whose chats cannot be read is listed with its reason, as one
// that failed to open is, until a load reads it again; meanwhile a conversation the list lacks is
// answered with its error, which a refresh does not mend, rather than "no longer available".
TEST_F(PellitonLibraryTest, AnOpenSourceWhoseChatsCannotBeReadIsListedWithItsReason) {
    m_discovery.sources = {mac(), backup("backup-p", false)};
    const LibraryError damaged = LibraryError::backupUnreadable("D");
    // Serves the first index build only. It indexes mac alone and marks backup-p as opened but
    // unread; the later reload finds no builder left and indexes both sources.
    m_builds.push_back([&damaged](const std::vector<std::shared_ptr<OpenSource>>& sources) {
        ConversationIndex index = indexOf({sources.at(0)});
        index.problems = {damaged};
        index.unreadSources.emplace("backup-p", damaged);
        return index;
    });
    const auto missingConversation = [this] {
        // The optional separates "not delivered yet" from a delivered outcome, whose error could
        // itself be null.
        std::optional<std::exception_ptr> error;
        library().messages(
            "elsewhere", std::nullopt, std::nullopt, {}, [&](auto outcome) { error = outcome.error; });
        m_executor.runUntil([&error] { return error.has_value(); });
        return pelliton::testing::caseAndDetailOf(*error);
    };
    refresh();
    EXPECT_THAT(m_changes, ::testing::Contains("sources mac backup-p(D)"));
    // An unread source is not a locked one: no password would help, so it must not be shown as
    // waiting for one.
    EXPECT_FALSE(library().sources().get()[1].isLocked);
    EXPECT_EQ(library().lastError().get(), damaged);
    EXPECT_EQ(missingConversation(), "backupUnreadable:D");

    m_changes.clear();
    bool reloaded = false;
    library().reloadConversations([&reloaded] { reloaded = true; });
    m_executor.runUntil([&reloaded] { return reloaded; });
    EXPECT_THAT(m_changes, ::testing::Contains("sources mac backup-p"));
    // With all sources read again, the missing conversation is really unknown and no longer
    // excused by the damage.
    EXPECT_EQ(missingConversation(), "conversationNotFound");
}

TEST_F(PellitonLibraryTest, UnlockOpensTheBackupWithItsPassword) {
    m_discovery.sources = {mac(), backup("backup-e", true)};
    refresh();
    m_changes.clear();
    // The mac source is not a locked backup, so unlocking it gets the same answer as an unknown
    // id, and neither attempt starts a load.
    EXPECT_EQ(caseOf(unlock("mac", "right")), "sourceNotFound");
    EXPECT_EQ(caseOf(unlock("unknown", "right")), "sourceNotFound");
    EXPECT_THAT(m_changes, IsEmpty());  // not even isLoading

    // An unrelated error is planted first to show that a wrong password is told to the caller only
    // and leaves lastError alone. The successful unlock further down clears it.
    library().lastError().set(LibraryError::nothingToExport());
    EXPECT_EQ(caseOf(unlock("backup-e", "wrong")), "wrongPassword");
    EXPECT_TRUE(library().sources().get()[1].isLocked);
    EXPECT_EQ(library().lastError().get(), LibraryError::nothingToExport());

    m_changes.clear();
    EXPECT_EQ(caseOf(unlock("backup-e", "right")), "none");
    // The backup is shown unlocked before the conversations are loaded again, and "idle" comes
    // last, after both parts of the work.
    EXPECT_THAT(m_changes,
                ElementsAre("loading",
                            "sources mac backup-e",
                            "sources mac backup-e",
                            "loading",
                            "conversations with:mac with:backup-e",
                            "loading",
                            "idle"));
    EXPECT_FALSE(library().lastError().get());
    EXPECT_EQ(caseOf(unlock("backup-e", "wrong")), "none");  // already open: the password is not used
}

// The unlock is held inside the opening while the library closes. The script then still opens the
// source, so the library receives one it no longer wants: it has to close it and report
// sourceNotFound.
TEST_F(PellitonLibraryTest, CloseWhileAnUnlockOpensKeepsNothingItOpened) {
    m_discovery.sources = {mac(), backup("backup-e", true)};
    refresh();
    auto gate = std::make_shared<Gate>();
    m_openGates["backup-e"] = [gate] { gate->pass(); };
    bool done = false;
    std::exception_ptr error;
    library().unlock("backup-e", "right", [&](std::exception_ptr thrown) {
        error = thrown;
        done = true;
    });
    gate->reached.wait();
    // Drops what the unlock has published so far, so the log below starts with the close. Nothing
    // of the late unlock may follow.
    m_changes.clear();
    library().close();
    gate->opened.count_down();
    m_executor.runUntil([&done] { return done; });
    EXPECT_EQ(caseOf(error), "sourceNotFound");
    EXPECT_TRUE(m_opened.back()->isClosed());
    EXPECT_THAT(m_changes, ElementsAre("sources", "conversations", "idle"));
}

// The older reload finishes last with an index of its own. That index must be dropped, but its
// callback still has to run.
TEST_F(PellitonLibraryTest, AReloadOvertakenByALaterOneDoesNotPublish) {
    refresh();
    auto gate = std::make_shared<Gate>();
    m_builds.push_back([gate](const auto&) {
        gate->pass();
        ConversationIndex stale;
        stale.conversations.push_back({.id = "stale"});
        return stale;
    });
    bool firstDone = false;
    bool secondDone = false;
    library().reloadConversations([&firstDone] { firstDone = true; });
    // Waiting here makes sure the first reload has taken the prepared builder, so the second gets
    // the ordinary index.
    gate->reached.wait();
    m_changes.clear();
    library().reloadConversations([&secondDone] { secondDone = true; });
    m_executor.runUntil([&secondDone] { return secondDone; });
    // The second reload is done but the first is still held, so the library is still loading.
    EXPECT_TRUE(library().isLoading().get());
    gate->opened.count_down();
    m_executor.runUntil([&firstDone] { return firstDone; });
    EXPECT_FALSE(library().isLoading().get());
    // The first "loading" is the second reload starting, the next is its end with the older one
    // still running, and "idle" is the end of the older one. "stale" does not appear.
    EXPECT_THAT(m_changes, ElementsAre("loading", "conversations with:mac", "loading", "idle"));
}

// The older refresh carries a list with the backup, the newer one a list without it. Whichever
// ends last, the newer list has to stand.
TEST_F(PellitonLibraryTest, ARefreshOvertakenByALaterOneDoesNotPutBackItsList) {
    m_discovery.sources = {mac(), backup("backup-p", false)};
    auto gate = std::make_shared<Gate>();
    m_discoverGate = [gate] { gate->pass(); };
    bool olderDone = false;
    library().refresh([&olderDone] { olderDone = true; });
    gate->reached.wait();  // the older one found the backup; the user then removes it
    {
        const std::lock_guard lock(m_mutex);
        m_discovery.sources = {mac()};
    }
    refresh();
    gate->opened.count_down();
    m_executor.runUntil([&olderDone] { return olderDone; });
    ASSERT_EQ(library().sources().get().size(), 1u);
    EXPECT_EQ(library().sources().get()[0].id, "mac");
    // Two openings in all: mac by the newer refresh and backup-p by the older, which leaves the
    // mac source already open alone.
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_TRUE(m_opened.back()->isClosed());  // the removed backup the older one opened
    EXPECT_FALSE(library().isLoading().get());
    EXPECT_THAT(library().conversations().get(), ::testing::SizeIs(1));
}

// Folders are compared after their path is tidied: "a/x/../b/./" and "a/b" are one entry, without
// a trailing slash. None of these folders is created here.
TEST_F(PellitonLibraryTest, BackupFoldersAreStandardisedAndEachChangeRefreshes) {
    m_discovery.sources.clear();
    const fs::path tmp = folder();
    bool done = false;
    library().addBackupFolder(tmp / "a/x/../b/./", [&done] { done = true; });
    m_executor.runUntil([&done] { return done; });
    done = false;
    library().addBackupFolder(tmp / "a/b", [&done] { done = true; });
    m_executor.runUntil([&done] { return done; });
    EXPECT_THAT(library().locations().extraBackupFolders, ElementsAre(tmp / "a/b"));
    // The second add changed nothing in the list but still ran a discovery, so the count is two
    // and not one. Removing an absent folder below counts in the same way.
    EXPECT_EQ(m_discoveredFolders.size(), 2u);

    // The flag must be cleared before each use; left true, runUntil would have nothing to wait
    // for.
    done = false;
    library().removeBackupFolder(tmp / "absent", [&done] { done = true; });
    m_executor.runUntil([&done] { return done; });
    EXPECT_EQ(m_discoveredFolders.size(), 3u);
    done = false;
    library().removeBackupFolder(tmp / "a/./b/", [&done] { done = true; });
    m_executor.runUntil([&done] { return done; });
    EXPECT_THAT(library().locations().extraBackupFolders, IsEmpty());
}

TEST_F(PellitonLibraryTest, BackupFoldersKeepTheirNameByteForByte) {
    // On Linux "José" composed and decomposed are two folders: the one added is the one searched.
    m_discovery.sources.clear();
    // This spelling is a plain e followed by a combining accent, the next one a single accented
    // letter. They look the same but differ in bytes.
    const fs::path decomposed = folder() / "Jose\xCC\x81";
    const fs::path composed = folder() / "Jos\xC3\xA9";
    bool done = false;
    library().addBackupFolder(decomposed / ".", [&done] { done = true; });
    m_executor.runUntil([&done] { return done; });
    done = false;
    library().addBackupFolder(composed, [&done] { done = true; });  // the same name to a reader
    m_executor.runUntil([&done] { return done; });
    // The two spellings count as one entry when folders are compared, so the second add is a
    // duplicate, yet the bytes first added are kept for the search.
    EXPECT_THAT(library().locations().extraBackupFolders, ElementsAre(decomposed));
    ASSERT_FALSE(m_discoveredFolders.empty());
    EXPECT_THAT(m_discoveredFolders.back(), ElementsAre(decomposed));

    done = false;
    // Removal compares in the same way, so the composed spelling takes out the decomposed entry.
    library().removeBackupFolder(composed, [&done] { done = true; });
    m_executor.runUntil([&done] { return done; });
    EXPECT_THAT(library().locations().extraBackupFolders, IsEmpty());
}

// Lines follow the order of the entries and of the warnings within each. An entry without
// warnings, such as "Phone", adds no line.
TEST(PellitonLibraryWarningsTest, EachWarningCarriesItsSourceTitle) {
    const std::vector<SourceEntry> entries{{.id = "mac", .title = "Mac", .warnings = {"a", "b"}},
                                           {.id = "backup-1", .title = "Phone"},
                                           {.id = "backup-2", .title = "Pad", .warnings = {"c"}}};
    EXPECT_THAT(PellitonLibrary::warningLines(entries), ElementsAre("Mac: a", "Mac: b", "Pad: c"));
    EXPECT_THAT(PellitonLibrary::warningLines({}), IsEmpty());
}
