/*
 * Drives `PellitonLibrary::export_` from request to outcome over real chat databases, with
 * discovery results, index, reads and the export step scripted through `services()`. `SetUp`
 * builds two sources and refreshes the library once, so the conversation "both" is already listed
 * when a test starts. The scripts work off the test thread and record what they see in a log and
 * in `m_handOvers`; the test thread runs the queued executor until an outcome or a gate is
 * reached. Gates hold a read or an export step in place, so that a test can cancel or retire
 * sources at a known point.
 */
#include "messages/library/PellitonLibrary.h"

#include <algorithm>
#include <fstream>
#include <latch>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/ThreadPool.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/LibraryTesting.h"

using namespace pelliton;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;
using pelliton::testing::caseAndDetailOf;

namespace {
// Keeps order and duplicates, so `ElementsAre` on the result checks the sequence as well as the
// content.
template <class T>
std::vector<std::string> idsOf(const std::vector<T>& records) {
    std::vector<std::string> ids;
    for (const auto& record : records) ids.push_back(record.id);
    return ids;
}

/// What the export step was handed.
struct HandOver {
    // As the library passed it on, after resolving it, so its ids can differ from those the test
    // put in.
    ExportRequest request;
    Conversation conversation;
    MergedMessages merged;
    std::vector<Call> calls;
    std::vector<SourceInfo> sourceInfos;
    Date exportDate = 0;
    // A copy that shares the cancellation object of the export, so tests can query it while the
    // step waits at a gate or after it has returned.
    ExportEnvironment environment;
    PellitonLibrary::ExportProgress progress;
};

/// Two open sources over two homes ("mac", "backup-p") and the conversation "both" with two chats
/// in "mac" and one in "backup-p"; the reads and the export step are scripted.
class PellitonLibraryExportTest : public pelliton::testing::FakeHomeTest {
protected:
    using Gate = pelliton::testing::Gate;

    // The order matters: the databases must exist before discovery looks for them, and
    // `m_discovery` must be filled before the refresh, because the scripted discovery returns it.
    // Subscribing after the refresh keeps the setup's own loading out of the log, which tests
    // compare from empty.
    void SetUp() override {
        FakeHomeTest::SetUp();
        makeChatDB(pelliton::testing::threeMessages);
        fs::create_directories(otherHome() / "Library/Messages");
        fs::copy_file(chatDB(), otherHome() / "Library/Messages/chat.db");
        const auto found =
            SourceDiscovery::discover({.homeDirectory = home(), .backupRoot = folder() / "none"});
        // A fatal failure here leaves `SetUp` and skips the test body, so the `at(0)` below cannot
        // run on an empty list.
        ASSERT_EQ(found.sources.size(), 1u);
        // The second source is the discovered one with another id and path. Its kind stays a Mac
        // database despite the "backup-p" id, so it too is opened through `openMacSource`.
        DiscoveredSource other = found.sources.at(0);
        other.entry.id = "backup-p";
        other.entry.kind = SourceEntry::Kind::macMessages(otherHome() / "Library/Messages/chat.db");
        m_discovery.sources = {found.sources.at(0), other};
        m_library = PellitonLibrary::create({.homeDirectory = home()}, m_executor, m_pool, services());
        refresh();
        m_library->isLoading().subscribe([this](bool loading) { log(loading ? "loading" : "idle"); });
    }
    void TearDown() override {
        m_handOvers.clear();  // their environments hold the library
        m_library.reset();
        FakeHomeTest::TearDown();
    }
    [[nodiscard]] fs::path otherHome() const { return folder() / "other"; }

    // The scripts capture `this`, so the fixture must outlive every use the library makes of them.
    // Each one takes the mutex only for short copies and never while it waits at a gate.
    PellitonLibrary::Services services() {
        PellitonLibrary::Services script;
        // Returns a copy of the current list, so a test changes what the library sees by editing
        // `m_discovery` and refreshing again.
        script.discover = [this](const LibraryLocations&) {
            const std::lock_guard lock(m_mutex);
            return m_discovery;
        };
        script.openMacSource = [this](const DiscoveredSource& discovered, const fs::path&) {
            // Every id but "mac" is opened against the other home. This is what lets a "~"
            // attachment path of "backup-p" resolve there and not in the first home.
            auto source = SourceDiscovery::openMacSource(discovered,
                                                         discovered.entry.id == "mac" ? home() : otherHome());
            const std::lock_guard lock(m_mutex);
            // The map keeps its own reference, so a test can still ask a source whether it is
            // closed after the library has let go of it. Opening the same id again replaces the
            // entry.
            m_opened[discovered.entry.id] = source;
            return source;
        };
        // Ignores the sources it is given, so "both" stays listed even when its sources have been
        // retired.
        script.buildIndex = [](const std::vector<std::shared_ptr<OpenSource>>&) {
            ConversationIndex index;
            Conversation conversation;
            conversation.id = "both";
            conversation.title = "Family";
            // "gone" is listed as a source but has no member chat below and is never discovered;
            // it stands for a source that the conversation had and that cannot be read now.
            index.conversations.push_back(
                {.id = "both", .conversation = conversation, .sourceIDs = {"backup-p", "gone", "mac"}});
            // The chats of "mac" are deliberately split by one of "backup-p", so that grouping by
            // source shows in the order of the merged messages.
            index.members["both"] = {{"mac", "m1"}, {"backup-p", "b1"}, {"mac", "m2"}};
            return index;
        };
        script.readConversation = [this](const std::vector<PellitonLibrary::MemberChat>& chats,
                                         std::optional<OpenSource::DateRange>) {
            log("read");
            // `take` empties the slot, so only the first read stops here and later ones pass. It
            // has released the mutex before the wait begins.
            if (const auto gate = take(m_readGate)) gate->pass();
            if (const auto error = take(m_readError)) std::rethrow_exception(error);
            LibraryReading::ConversationRead read;
            for (const auto& chat : chats) {
                // Comes after the gate, so a stop requested while the read is held there is
                // noticed before the first message is built.
                platform::checkCancellation();
                Message message;
                // The id shows where a message came from: chat "m1" of "mac" gives "mac:m1", with
                // the evidence id "ev-mac:m1".
                message.id = chat.source->entryID() + ":" + chat.chatID;
                message.evidenceID = "ev-" + message.id;
                read.merged.messages.push_back(message);
            }
            read.merged.duplicatesRemoved = 3;
            read.notes = {"read note"};
            read.events = {{.id = "e1"}};
            read.earlierEvents = {{.id = "e0"}};
            return read;
        };
        script.readCalls = [this](const std::vector<std::shared_ptr<OpenSource>>& sources,
                                  const Conversation& conversation,
                                  std::optional<OpenSource::DateRange>) {
            log("calls");
            LibraryReading::CallsRead read;
            read.calls = {{.id = "c1"}};
            // Puts the id of each source it was handed into the notes, so a test can read from the
            // export's notes which sources were asked for calls, and in what order.
            for (const auto& source : sources) read.notes.push_back(source->entryID());
            // Read without the events of the conversation read.
            if (!conversation.events.empty()) read.notes.push_back("events");
            // The failure is returned beside the calls and not thrown, which leaves it to the
            // library to carry on with the export.
            read.failures = {LibraryError::messagesUnreadable("history")};
            return read;
        };
        script.performExport = [this](const ExportRequest& request,
                                      const Conversation& conversation,
                                      const MergedMessages& merged,
                                      const std::vector<Call>& calls,
                                      const std::vector<SourceInfo>& sourceInfos,
                                      Date exportDate,
                                      const ExportEnvironment& environment,
                                      const PellitonLibrary::ExportProgress& progress) {
            log("export");
            std::shared_ptr<Gate> gate;
            std::function<void(const ExportEnvironment&)> during;
            std::exception_ptr error;
            {
                const std::lock_guard lock(m_mutex);
                // Recorded before the gate, so a test can inspect the hand-over while the step is
                // still held.
                m_handOvers.push_back(
                    {request, conversation, merged, calls, sourceInfos, exportDate, environment, progress});
                // Looked up by destination folder, so two exports running at once can be held and
                // released separately. Unlike the read gate, the entry stays in place.
                if (const auto found = m_exportGates.find(request.destinationFolder);
                    found != m_exportGates.end())
                    gate = found->second;
                during = m_duringExport;
                error = m_exportError;
            }
            // The gate, the callback and the error are used outside the lock. Waiting with the
            // mutex held would block the log and every other script, including those of a second
            // export.
            if (gate) gate->pass();
            if (during) during(environment);
            if (error) std::rethrow_exception(error);
            // Checked last, so an export stopped while it waited at its gate ends in an error
            // instead of a summary.
            environment.cancellation->check();
            return ExportSummary{.folderURL = request.destinationFolder, .pageCount = 7};
        };
        return script;
    }

    void log(std::string entry) {
        const std::lock_guard lock(m_mutex);
        m_log.push_back(std::move(entry));
    }
    std::vector<std::string> logged() {
        const std::lock_guard lock(m_mutex);
        return m_log;
    }
    template <class T>
    T take(T& slot) {
        const std::lock_guard lock(m_mutex);
        // Leaves an empty value behind, so a scripted read gate or read error acts once.
        return std::exchange(slot, {});
    }
    /// A gate whose reaching wakes the executor.
    std::shared_ptr<Gate> makeGate() {
        auto gate = std::make_shared<Gate>();
        // The test thread may be waiting in `runUntil` on a condition that the gate changes
        // without touching the executor; the empty task makes it test that condition again.
        gate->onReached = [this] { m_executor.post([] {}); };
        return gate;
    }

    // Returns only after the completion has run, which is why the callback may refer to a local
    // variable.
    void refresh() {
        bool done = false;
        m_library->refresh([&done] { done = true; });
        m_executor.runUntil([&done] { return done; });
    }
    /// Drops sources from the discovery and refreshes: they are retired, and close once unleased.
    void retire(std::size_t kept) {
        {
            const std::lock_guard lock(m_mutex);
            // `kept` counts from the front: 1 leaves "mac" alone and 0 leaves nothing. It must not
            // exceed the current size, since `resize` would then append empty sources.
            m_discovery.sources.resize(kept);
        }
        // Must stay outside the locked block, because the scripted discovery takes the same mutex.
        refresh();
    }
    // Retires all sources and expects each one to be closed; one still open means that an export
    // kept its lease. The library has no sources left afterwards, so call it at the end of a test.
    void expectEveryLeaseReturned() {
        const auto opened = m_opened;
        retire(0);
        for (const auto& [id, source] : opened) EXPECT_TRUE(source->isClosed()) << id;
    }

    PellitonLibrary::ExportProgress progress() {
        return [this](double fraction, std::string_view text) {
            // Cuts the number after one decimal without rounding: 0.5 prints as "0.500000" and is
            // logged as "0.5", while 0.99 would become "0.9".
            log("progress " + std::to_string(fraction).substr(0, 3) + " " + std::string(text));
        };
    }
    // Returns without waiting. The completion writes through the reference, so `result` must live
    // until the export has ended.
    void start(ExportRequest request, std::optional<Outcome<ExportSummary>>& result,
               std::stop_token stop = {}) {
        m_library->export_(std::move(request), progress(), stop, [&result](Outcome<ExportSummary> outcome) {
            result = outcome;
        });
    }
    // Runs the executor until the outcome arrives, so it suits exports that no gate holds; with a
    // gate, use `start` and open the gate in between.
    Outcome<ExportSummary> exportWith(ExportRequest request, std::stop_token stop = {}) {
        std::optional<Outcome<ExportSummary>> result;
        start(std::move(request), result, stop);
        m_executor.runUntil([&result] { return result.has_value(); });
        return std::move(*result);
    }
    std::shared_ptr<OpenSource> opened(const std::string& id) {
        const std::lock_guard lock(m_mutex);
        // Throws for an id that was never opened, which fails the test at once.
        return m_opened.at(id);
    }

    // Shared by the test thread and the scripts. It is not recursive, so code that holds it must
    // not call `log`, `logged`, `take` or `opened`.
    std::mutex m_mutex;
    DiscoveryResult m_discovery;
    std::map<std::string, std::shared_ptr<OpenSource>> m_opened;
    std::vector<std::string> m_log;
    std::vector<HandOver> m_handOvers;
    std::shared_ptr<Gate> m_readGate;
    std::exception_ptr m_readError;
    std::map<fs::path, std::shared_ptr<Gate>> m_exportGates;
    std::function<void(const ExportEnvironment&)> m_duringExport;
    // Stays set until a test replaces it, unlike `m_readError`, which the next read consumes.
    std::exception_ptr m_exportError;
    // One test holds two export steps at their gates at the same moment, so a single thread would
    // not do.
    platform::ThreadPool m_pool{4};
    QueuedExecutor m_executor;
    // Declared last and therefore destroyed first, before the executor and pool it was created
    // with and the state its scripts reach.
    std::shared_ptr<PellitonLibrary> m_library;
};
}  // namespace

TEST_F(PellitonLibraryExportTest, AnUnknownConversationFailsBeforeAnyProgressOrLoad) {
    for (const std::string id : {"nobody", ""}) {
        EXPECT_EQ(caseAndDetailOf(exportWith({.conversationID = id}).error), "conversationNotFound");
    }
    // Loading changes, progress and all scripted reads write to this log, so an empty one shows
    // that the lookup fails ahead of them all.
    EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(PellitonLibraryExportTest, HandsTheReadAndItsEnvironmentToTheExportStep) {
    // The fixed time must stay in force during the export, because the export date is compared
    // with it exactly.
    const platform::FixedClock clock(700'000'000);
    const platform::ScopedClock scoped(clock);
    // Messages are named by evidence id here. The library has to translate them into the ids of
    // the merged messages, so "ev-mac:m2" must arrive as "mac:m2", and the redaction's id
    // likewise.
    const auto summary = exportWith({.conversationID = "both",
                                     .pickedMessageIDs = {"ev-mac:m2"},
                                     .includeCalls = true,
                                     .redactions = {Redaction("ev-backup-p:b1", {}, true, false)},
                                     .destinationFolder = "/exhibits",
                                     .redactionTerms = {"secret"}})
                             .take();
    EXPECT_EQ(summary.folderURL, "/exhibits");
    EXPECT_EQ(summary.pageCount, 7);

    ASSERT_EQ(m_handOvers.size(), 1u);
    const HandOver& given = m_handOvers.front();
    // The request resolved against the merged messages.
    EXPECT_THAT(given.request.pickedMessageIDs, ElementsAre("mac:m2"));
    ASSERT_EQ(given.request.redactions.size(), 1u);
    EXPECT_EQ(given.request.redactions.front().messageID, "backup-p:b1");
    // The listed conversation with the events of the read.
    EXPECT_EQ(given.conversation.title, "Family");
    EXPECT_THAT(idsOf(given.conversation.events), ElementsAre("e1"));
    EXPECT_THAT(idsOf(given.conversation.earlierEvents), ElementsAre("e0"));
    // The index lists m1, b1, m2; the read gets its chats grouped by source in order of first
    // appearance, so both "mac" chats come before "b1".
    EXPECT_THAT(idsOf(given.merged.messages), ElementsAre("mac:m1", "mac:m2", "backup-p:b1"));
    EXPECT_EQ(given.merged.duplicatesRemoved, 3);
    EXPECT_THAT(idsOf(given.calls), ElementsAre("c1"));
    // In the conversation's order; "gone" is not open.
    EXPECT_THAT(given.sourceInfos,
                ElementsAre(opened("backup-p")->source().info(), opened("mac")->source().info()));
    EXPECT_EQ(given.exportDate, 700'000'000);

    const ExportEnvironment& environment = given.environment;
    EXPECT_THAT(environment.redactionTerms, ElementsAre("secret"));
    // "mac" holds two of the chats and is fingerprinted once.
    auto fingerprints = opened("mac")->sourceFingerprints();
    // Follows the order of the member chats, "mac" first, whereas the source infos above follow
    // the conversation's list, "backup-p" first.
    const auto other = opened("backup-p")->sourceFingerprints();
    fingerprints.insert(fingerprints.end(), other.begin(), other.end());
    EXPECT_EQ(environment.sourceFingerprints, fingerprints);
    EXPECT_EQ(environment.version, PellitonVersion::current());
    // The read's notes, then the calls read's; an unreadable call history fails nothing.
    // "gone" holds chats of the conversation but is not open: the exhibit says so.
    EXPECT_THAT(environment.sourceNotes,
                ElementsAre("read note",
                            "mac",
                            "backup-p",
                            "gone: this source could not be read, so any messages of this conversation that "
                            "only it holds are not in this exhibit."));
    // Discovery has no entry for "gone", hence no title, so the id itself is reported.
    EXPECT_THAT(summary.unreadSources, ElementsAre("gone"));
    EXPECT_FALSE(environment.cancellation->isCancelled());
    ASSERT_TRUE(environment.materialize);

    // Called after the export has ended: the entry behind "idle" shows that the callback handed to
    // the step reaches the caller's own, with fraction and text unchanged.
    given.progress(0.5, "Writing");
    EXPECT_THAT(logged(),
                ElementsAre("loading",
                            "progress 0.0 Reading messages",
                            "read",
                            "calls",
                            "export",
                            "idle",
                            "progress 0.5 Writing"));
}

TEST_F(PellitonLibraryExportTest, CallsAndSourceInfosFollowTheRequest) {
    struct Case {
        bool includeCalls;
        // Without a value the export may read every source of the conversation; a list narrows it
        // to those ids, which also silences the note about "gone" when it is not among them.
        std::optional<std::vector<std::string>> sourceIDs;
        std::vector<std::string> notes;
        std::size_t calls;
        std::size_t sourceInfos;
    };
    // "gone" holds chats of the conversation but is not open: an export that may read it says so.
    const std::string goneNote =
        "gone: this source could not be read, so any messages of this conversation that only it holds are "
        "not in this exhibit.";
    // In the first row both open sources give an info and "gone" only a note, hence 2. In the
    // second the calls script sees "mac" alone, so its id is the only note added.
    const Case cases[] = {
        {false, std::nullopt, {"read note", goneNote}, 0, 2},
        // A source left out is not read for calls and has no info, though the conversation lists it.
        {true, std::vector<std::string>{"mac"}, {"read note", "mac"}, 1, 1},
        {false, std::vector<std::string>{"backup-p"}, {"read note"}, 0, 1},
    };
    for (const auto& [includeCalls, sourceIDs, notes, calls, sourceInfos] : cases) {
        SCOPED_TRACE(::testing::PrintToString(notes));
        m_handOvers.clear();
        // Both records are emptied for each case, since the checks below count hand-overs and log
        // entries of one export.
        m_log.clear();
        (void)exportWith({.conversationID = "both", .includeCalls = includeCalls, .sourceIDs = sourceIDs})
            .take();
        ASSERT_EQ(m_handOvers.size(), 1u);
        const HandOver& given = m_handOvers.front();
        EXPECT_EQ(given.environment.sourceNotes, notes);
        EXPECT_EQ(given.calls.size(), calls);
        EXPECT_EQ(given.sourceInfos.size(), sourceInfos);
        // When calls are not wanted the history is not read at all, rather than read and dropped.
        EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "calls"), includeCalls ? 1 : 0);
    }
}

TEST_F(PellitonLibraryExportTest, CancellingDuringTheReadReturnsTheLoadAndEveryLease) {
    auto gate = makeGate();
    m_readGate = gate;
    std::stop_source stop;
    std::optional<Outcome<ExportSummary>> result;
    start({.conversationID = "both"}, result, stop.get_token());
    // Waiting for the gate makes sure that the stop lands in the middle of the read and not before
    // it.
    m_executor.runUntil([&gate] { return gate->reached.try_wait(); });
    // The stop must come before the gate opens; the other way round, the read could finish before
    // it notices.
    stop.request_stop();
    gate->opened.count_down();
    m_executor.runUntil([&result] { return result.has_value(); });

    EXPECT_EQ(caseAndDetailOf(result->error), "cancelled");
    EXPECT_THAT(m_handOvers, IsEmpty());
    EXPECT_FALSE(m_library->isLoading().get());
    expectEveryLeaseReturned();
}

TEST_F(PellitonLibraryExportTest, EveryFailureReturnsTheLoadAndEveryLease) {
    struct Case {
        std::string name;
        // A null pointer lets that step succeed, so each row fails in one place only.
        std::exception_ptr readError;
        std::exception_ptr exportError;
        std::optional<std::vector<std::string>> sourceIDs;
        std::string expected;
    };
    const Case cases[] = {
        {"read",
         std::make_exception_ptr(LibraryError::messagesUnreadable("disk")),
         {},
         {},
         "messagesUnreadable:disk"},
        {"export step",
         {},
         std::make_exception_ptr(LibraryError::exportFailed("full")),
         {},
         "exportFailed:full"},
        {"no member source", {}, {}, std::vector<std::string>{"gone"}, "sourceNotFound"},
    };
    // Set beforehand to show that a failing export reports through its own outcome and neither
    // replaces nor clears the library's last error.
    m_library->lastError().set(LibraryError::noAccess());
    for (const auto& [name, readError, exportError, sourceIDs, expected] : cases) {
        SCOPED_TRACE(name);
        m_readError = readError;
        // Assigned in every round, also with null, because the export error of the previous row
        // would otherwise still be thrown.
        m_exportError = exportError;
        EXPECT_EQ(caseAndDetailOf(exportWith({.conversationID = "both", .sourceIDs = sourceIDs}).error),
                  expected);
        EXPECT_FALSE(m_library->isLoading().get());
    }
    EXPECT_EQ(m_library->lastError().get(), LibraryError::noAccess());
    expectEveryLeaseReturned();
}

TEST_F(PellitonLibraryExportTest, CancellingOneOfTwoExportsLeavesTheOtherRunning) {
    const auto first = makeGate();
    const auto second = makeGate();
    m_exportGates = {{"/first", first}, {"/second", second}};
    std::stop_source stop;
    std::optional<Outcome<ExportSummary>> cancelled;
    std::optional<Outcome<ExportSummary>> finished;
    start({.conversationID = "both", .destinationFolder = "/first"}, cancelled, stop.get_token());
    start({.conversationID = "both", .destinationFolder = "/second"}, finished);
    // Both steps are now held, and each has recorded its hand-over before reaching its gate.
    m_executor.runUntil([&] { return first->reached.try_wait() && second->reached.try_wait(); });

    stop.request_stop();
    ASSERT_EQ(m_handOvers.size(), 2u);
    // Either export may reach the step first, so hand-overs are found by folder and not by
    // position.
    const auto& byFolder = [this](const fs::path& folder) -> const HandOver& {
        return m_handOvers[0].request.destinationFolder == folder ? m_handOvers[0] : m_handOvers[1];
    };
    // Each export has its own cancellation; the caller's stop reaches only its own.
    EXPECT_TRUE(byFolder("/first").environment.cancellation->isCancelled());
    EXPECT_FALSE(byFolder("/second").environment.cancellation->isCancelled());

    first->opened.count_down();
    m_executor.runUntil([&cancelled] { return cancelled.has_value(); });
    EXPECT_EQ(caseAndDetailOf(cancelled->error), "cancelled");
    // Loading covers both exports: it stays true after the first has ended and drops only with the
    // second.
    EXPECT_TRUE(m_library->isLoading().get());

    second->opened.count_down();
    m_executor.runUntil([&finished] { return finished.has_value(); });
    EXPECT_EQ(finished->take().folderURL, "/second");
    EXPECT_FALSE(m_library->isLoading().get());
}

TEST_F(PellitonLibraryExportTest, AFileThatCannotBeFingerprintedIsItsSourcesLibraryError) {
    const auto mac = opened("mac");
    // Deletes the file behind the open reader, so that fingerprinting "mac" has to fail.
    // "backup-p" is passed first and intact, so one good source does not hide the failure.
    fs::remove(mac->source().database().reader().copyURL());
    try {
        (void)PellitonLibrary::exportFingerprints({opened("backup-p"), mac});
        FAIL() << "fingerprinted";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.kind(), LibraryError::Case::messagesUnreadable);
    }
}

// A source retired by a refresh while an export reads it keeps its provenance and its attachments.
TEST_F(PellitonLibraryExportTest, ASourceRetiredDuringTheExportKeepsItsInfoAndAttachments) {
    // The photo exists only under the other home, so the "~" in the stored path has to be resolved
    // by the source the attachment names.
    const fs::path photo = otherHome() / "Library/Messages/Attachments/ab/photo.jpg";
    fs::create_directories(photo.parent_path());
    std::ofstream(photo) << "picture";
    const Attachment attachment({.id = "a1",
                                 .isAvailable = true,
                                 .storedPath = "~/Library/Messages/Attachments/ab/photo.jpg",
                                 .sourceEntryID = "backup-p"});
    std::optional<std::filesystem::path> materialized;
    // Runs inside the export step, when "backup-p" has already been retired. The locals it refers
    // to stay alive because the test waits for the outcome.
    m_duringExport = [&](const ExportEnvironment& environment) {
        materialized = environment.materialize(attachment);
    };
    auto gate = makeGate();
    m_readGate = gate;
    std::optional<Outcome<ExportSummary>> result;
    start({.conversationID = "both"}, result);
    // The export must be inside its read, and so hold its leases, before the source is retired;
    // otherwise "backup-p" could close first.
    m_executor.runUntil([&gate] { return gate->reached.try_wait(); });
    const auto backup = opened("backup-p");
    // Keeps "mac" and drops "backup-p".
    retire(1);
    EXPECT_EQ(m_library->materialize(attachment), std::nullopt);  // the store no longer has it
    gate->opened.count_down();
    m_executor.runUntil([&result] { return result.has_value(); });

    (void)result->take();
    EXPECT_EQ(materialized, photo);
    EXPECT_THAT(m_handOvers.front().sourceInfos,
                ElementsAre(backup->source().info(), opened("mac")->source().info()));
    EXPECT_TRUE(backup->isClosed());  // once the export returned its leases
}

TEST_F(PellitonLibraryExportTest, NamesTheSourcesItCouldNotReadUnlessTheRequestLeftThemOut) {
    // Neither added source appears in the conversation's source list. They are still reported,
    // since a source that cannot be read cannot show whether it holds messages of the
    // conversation.
    DiscoveredSource locked = m_discovery.sources.at(1);
    locked.entry.id = "backup-l";
    locked.entry.title = "Ann's iPhone";
    // Selects the wording of the note: a locked backup is said to be locked, while "gone" is said
    // to be unreadable.
    locked.entry.isLocked = true;
    DiscoveredSource damaged = m_discovery.sources.at(1);
    damaged.entry.id = "backup-d";
    damaged.entry.title = "Old iPad";
    damaged.entry.unreadableReason = "This backup could not be read";
    damaged.unreadable = LibraryError::backupUnreadable("damaged");
    {
        const std::lock_guard lock(m_mutex);
        m_discovery.sources.push_back(locked);
        m_discovery.sources.push_back(damaged);
    }
    // The library learns of the two added sources only through a new discovery.
    refresh();

    const auto all = exportWith({.conversationID = "both", .destinationFolder = "/all"}).take();
    // Discovered sources come first, by title and in discovery order, then the id that discovery
    // does not know.
    EXPECT_THAT(all.unreadSources, ElementsAre("Ann's iPhone", "Old iPad", "gone"));
    EXPECT_THAT(
        m_handOvers.back().environment.sourceNotes,
        ::testing::Contains("Ann's iPhone: this backup is locked and was not read, so any messages of this "
                            "conversation that only it holds are not in this exhibit."));

    // The damaged source and "gone" are left out by choice and so go unmentioned; the locked one
    // was asked for and must still be named.
    const auto chosen = exportWith({.conversationID = "both",
                                    .destinationFolder = "/mac",
                                    .sourceIDs = std::vector<std::string>{"mac", "backup-l"}})
                            .take();
    EXPECT_THAT(chosen.unreadSources, ElementsAre("Ann's iPhone"));
}
