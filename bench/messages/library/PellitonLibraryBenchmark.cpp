// The library's conversation load over three generated sources of 2,000 and of 4,000 chats each,
// driven as the application drives it: a refresh on a queued executor whose discovery reports
// every source changed, so each one is reopened and its chat list read cold, then grouped. Half of
// each source's chats are with people the other two sources share, half with its own. The larger
// load should take at most about 2.2 times as long as the smaller ("ratio" of the scaling case;
// "reload_ratio" for rebuilding the list from the open sources' kept chat lists). The baseline
// ("direct_ms") is the raw work of the same load: the three sources opened and grouped by
// ConversationIndex::build without the library object. Times are the whole process's processor
// time, since the load runs on the library's thread pool; other programs on a busy machine do not
// count.
//
// BM_LibraryConversationRead reads one conversation of 100,000 and of 200,000 generated messages
// (bench/support/ChatDatabase.h) the way the library loads it, through its opened source and
// LibraryReading::readConversation, against the bare statement loop over the same rows
// ("ratio", at most about 3). "peak_ratio" is how far the resident size rises during the read
// against the messages' own size ("messages_KiB": each Message and the heap blocks of its texts
// and lists), at most about 2.
#include "messages/library/PellitonLibrary.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include "bench/support/ChatDatabase.h"
#include "bench/support/Comparison.h"
#include "bench/support/Memory.h"
#include "bench/support/MessageSizes.h"
#include "bench/support/SQLiteFixtures.h"
#include "messages/library/MainExecutor.h"
#include "messages/merge/LibraryReading.h"
#include "messages/merge/OpenConversationSource.h"
#include "platform/ThreadPool.h"
#include "tests/messages/database/MessagesSchema.h"

namespace {
namespace fs = std::filesystem;
using namespace pelliton;

constexpr int sourceCount = 3;
constexpr int messagesPerChat = 3;

/// A Messages database with `chats` one-to-one chats of three messages each.
void writeDatabase(const fs::path& path, int source, int chats) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    bench::execute(db, std::string(pelliton::testing::messagesTables) + "BEGIN;");
    sqlite3_stmt* handle = bench::prepare(db, "INSERT INTO handle VALUES (?1, ?2)");
    sqlite3_stmt* chat = bench::prepare(db, "INSERT INTO chat VALUES (?1, ?2, ?3, NULL, 45)");
    sqlite3_stmt* member = bench::prepare(db, "INSERT INTO chat_handle_join VALUES (?1, ?1)");
    sqlite3_stmt* message = bench::prepare(db,
                                           R"(
                                    INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type,
                                        group_action_type, handle_id, other_handle)
                                        VALUES (?1, ?2, ?3, ?4, ?5, 0, 0, ?6, 0))");
    sqlite3_stmt* joined = bench::prepare(db, "INSERT INTO chat_message_join VALUES (?1, ?2)");
    std::int64_t row = 0;
    for (int index = 1; index <= chats; ++index) {
        // Even chats are with people every source knows, odd ones with this source's own.
        const std::string person = index % 2 == 0
                                       ? "+1202" + std::to_string(1000000 + index)
                                       : "+1303" + std::to_string(source) + std::to_string(100000 + index);
        sqlite3_bind_int(handle, 1, index);
        sqlite3_bind_text(handle, 2, person.c_str(), -1, SQLITE_TRANSIENT);
        bench::step(handle);
        sqlite3_bind_int(chat, 1, index);
        sqlite3_bind_text(chat, 2, ("iMessage;-;" + person).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(chat, 3, person.c_str(), -1, SQLITE_TRANSIENT);
        bench::step(chat);
        sqlite3_bind_int(member, 1, index);
        bench::step(member);
        for (int count = 0; count < messagesPerChat; ++count) {
            ++row;
            const std::string guid = "G-" + std::to_string(source) + "-" + std::to_string(row);
            sqlite3_bind_int64(message, 1, row);
            sqlite3_bind_text(message, 2, guid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(message, 3, ("message " + std::to_string(row)).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(message, 4, 700000000000000000 + row * 60000000000);
            sqlite3_bind_int(message, 5, count % 2);
            sqlite3_bind_int(message, 6, index);
            bench::step(message);
            sqlite3_bind_int(joined, 1, index);
            sqlite3_bind_int64(joined, 2, row);
            bench::step(joined);
        }
    }
    for (auto* statement : {handle, chat, member, message, joined}) sqlite3_finalize(statement);
    bench::execute(db, "COMMIT;");
    sqlite3_close(db);
}

/// The database read in place: opening costs no copy, so the load is what is measured.
std::shared_ptr<OpenSource> openInPlace(const DiscoveredSource& discovered) {
    const fs::path database = discovered.entry.kind.url();
    return std::make_shared<OpenSource>(OpenSource::Fields{
        .entryID = discovered.entry.id,
        .fingerprint = discovered.fingerprint,
        .source = std::make_unique<MessagesDBSource>(
            database,
            SourceInfo{.kind = SourceKind::macMessages, .label = "Messages", .path = database.string()},
            nullptr,
            nullptr,
            std::nullopt,
            nullptr,
            /*openInPlace=*/true)});
}

/// Three generated sources and a library over them, made once per size for the whole run.
class Load {
public:
    explicit Load(int chats)
        : m_folder(fs::temp_directory_path() /
                   ("pelliton-library-bench-" + std::to_string(::getpid()) + "-" + std::to_string(chats))) {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        for (int source = 0; source < sourceCount; ++source) {
            const fs::path database = m_folder / ("chat-" + std::to_string(source) + ".db");
            writeDatabase(database, source, chats);
            m_sources.push_back({.entry = {.id = "source-" + std::to_string(source),
                                           .kind = SourceEntry::Kind::macMessages(database),
                                           .title = "Source " + std::to_string(source)}});
        }
        auto services = PellitonLibrary::Services::standard();
        // Every discovery reports changed files, so every refresh reopens and reads cold.
        services.discover = [this](const LibraryLocations&) {
            DiscoveryResult result{.sources = m_sources};
            for (auto& source : result.sources) source.fingerprint = std::to_string(m_generation);
            return result;
        };
        services.openMacSource = [](const DiscoveredSource& discovered, const fs::path&) {
            return openInPlace(discovered);
        };
        m_library = PellitonLibrary::create({.homeDirectory = m_folder}, m_executor, m_pool, services);
        coldLoad();
        if (m_library->conversations().get().empty()) std::abort();
    }
    ~Load() {
        m_library.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    void coldLoad() {
        ++m_generation;
        bool done = false;
        m_library->refresh([&done] { done = true; });
        m_executor.runUntil([&done] { return done; });
    }
    void reload() {
        bool done = false;
        m_library->reloadConversations([&done] { done = true; });
        m_executor.runUntil([&done] { return done; });
    }
    /// The same sources opened and grouped without the library object.
    void directLoad() const {
        std::vector<std::shared_ptr<OpenSource>> opened;
        std::vector<OpenConversationSource> readers;
        std::vector<ConversationSource*> pointers;
        readers.reserve(m_sources.size());
        for (const auto& source : m_sources) {
            opened.push_back(openInPlace(source));
            readers.emplace_back(*opened.back());
            pointers.push_back(&readers.back());
        }
        benchmark::DoNotOptimize(ConversationIndex::build(pointers));
        for (const auto& source : opened) source->close();
    }
    [[nodiscard]] std::size_t conversationCount() const { return m_library->conversations().get().size(); }

private:
    fs::path m_folder;
    std::vector<DiscoveredSource> m_sources;
    std::uint64_t m_generation = 0;
    QueuedExecutor m_executor;
    platform::ThreadPool m_pool{2};
    std::shared_ptr<PellitonLibrary> m_library;
};

Load& load(int chats) {
    static std::map<int, std::unique_ptr<Load>> made;
    auto& slot = made[chats];
    if (!slot) slot = std::make_unique<Load>(chats);
    return *slot;
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double secondsOf(const std::function<void()>& work) {
    const double start = processSeconds();
    work();
    return processSeconds() - start;
}

// The library's cold load against the raw work of the same load, one size per run.
void BM_LibraryConversationLoad(benchmark::State& state) {
    Load& fixture = load(static_cast<int>(state.range(0)));
    double library = 0;
    double direct = 0;
    bool libraryFirst = true;
    for (auto _ : state) {
        const auto timeLibrary = [&] { library += secondsOf([&] { fixture.coldLoad(); }); };
        const auto timeDirect = [&] { direct += secondsOf([&] { fixture.directLoad(); }); };
        if (libraryFirst) {
            timeLibrary();
            timeDirect();
        } else {
            timeDirect();
            timeLibrary();
        }
        libraryFirst = !libraryFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["library_ms"] = 1000 * library / iterations;
    state.counters["direct_ms"] = 1000 * direct / iterations;
    state.counters["ratio"] = library / direct;
    state.counters["conversations"] = static_cast<double>(fixture.conversationCount());
}
BENCHMARK(BM_LibraryConversationLoad)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 4,000 chats per source against 2,000, interleaved so that neither size always runs warm;
// "fastest_ratio" compares the fastest runs, which a busy machine disturbs least.
void BM_LibraryConversationLoadScaling(benchmark::State& state) {
    Load& small = load(2000);
    Load& large = load(4000);
    struct Times {
        double total = 0;
        double fastest = 1e9;
        void add(double seconds) {
            total += seconds;
            fastest = std::min(fastest, seconds);
        }
    };
    Times smallCold, largeCold, smallReload, largeReload;
    bool smallFirst = true;
    for (auto _ : state) {
        const auto timeSmall = [&] {
            smallCold.add(secondsOf([&] { small.coldLoad(); }));
            smallReload.add(secondsOf([&] { small.reload(); }));
        };
        const auto timeLarge = [&] {
            largeCold.add(secondsOf([&] { large.coldLoad(); }));
            largeReload.add(secondsOf([&] { large.reload(); }));
        };
        if (smallFirst) {
            timeSmall();
            timeLarge();
        } else {
            timeLarge();
            timeSmall();
        }
        smallFirst = !smallFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["2000_ms"] = 1000 * smallCold.total / iterations;
    state.counters["4000_ms"] = 1000 * largeCold.total / iterations;
    state.counters["ratio"] = largeCold.total / smallCold.total;
    state.counters["fastest_ratio"] = largeCold.fastest / smallCold.fastest;
    state.counters["reload_2000_ms"] = 1000 * smallReload.total / iterations;
    state.counters["reload_4000_ms"] = 1000 * largeReload.total / iterations;
    state.counters["reload_ratio"] = largeReload.total / smallReload.total;
    state.counters["reload_fastest_ratio"] = largeReload.fastest / smallReload.fastest;
}
BENCHMARK(BM_LibraryConversationLoadScaling)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// One conversation read through the library's loading path against the bare statement loop.
void BM_LibraryConversationRead(benchmark::State& state) {
    const fs::path file = bench::chatDatabase(state.range(0));
    const DiscoveredSource discovered{
        .entry = {.id = "source-0", .kind = SourceEntry::Kind::macMessages(file), .title = "Source 0"}};
    const auto opened = openInPlace(discovered);
    OpenConversationSource reader(*opened);
    const std::vector<LibraryReading::MemberChat> members{{.source = &reader, .chatID = "CHAT"}};
    const std::string statement = MessagesDatabase::openInPlace(file)->messagesStatement();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    std::size_t messages = 0;
    const auto ours = [&] {
        messages =
            LibraryReading::readConversation(members, std::nullopt, std::nullopt).merged.messages.size();
    };
    bench::compareInterleaved(
        state, "library", ours, "sqlite3_step", [&] { bench::stepEveryColumn(db, statement); });
    sqlite3_close(db);
    const double own =
        static_cast<double>(bench::ownSize(
            LibraryReading::readConversation(members, std::nullopt, std::nullopt).merged.messages)) /
        1024;
    const auto added = static_cast<double>(bench::addedResidentKiB(ours));
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["messages_KiB"] = own;
    state.counters["peak_KiB"] = added;
    state.counters["peak_ratio"] = added / own;
    opened->close();
}
BENCHMARK(BM_LibraryConversationRead)->Arg(100000)->Arg(200000)->Iterations(4)->Unit(benchmark::kMillisecond);
}  // namespace
