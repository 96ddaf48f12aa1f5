// Reads and writes the keyed form of a conversation's worth of messages. The peak resident
// size of one read is measured in a forked child.
#include "messages/records/KeyedCoding.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Memory.h"
#include "messages/records/Message.h"

namespace {
using namespace pelliton;

// The records depend on the index alone, so two calls with the same count give equal lists, and
// the write and read benchmarks work on the same content. Even indices are marked as the user's
// own messages.
std::vector<Message> messages(std::int64_t count) {
    std::vector<Message> list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index) {
        Message message(
            {.id = "mac:" + std::to_string(index),
             .guid = "5B7C-" + std::to_string(index),
             .date = 730'000'000.0 + static_cast<double>(index),
             .dateRead = 730'000'010.0 + static_cast<double>(index),
             .sender = Participant{.handle = "+12025550123", .displayName = "Ann", .isMe = index % 2 == 0},
             .service = Service::iMessage,
             .text = "Message number " + std::to_string(index) + " about the meeting on Tuesday \U0001F600",
             .reactions = {"Loved by Me"}});
        // The reaction date is the same for each message, while the message dates move on by a
        // second per index. From index 21 on, the reaction is therefore dated before its own
        // message.
        message.reactionEvents = {
            ReactionEvent({.date = 730'000'020.0, .isFromMe = true, .kind = 2000, .part = 0})};
        // Indices 0, 10, 20 and so on get an attachment, which makes 1,000 among 10,000 messages.
        // The path is only named here and no such file is created. The dereference relies on
        // fromPath accepting this absolute path.
        if (index % 10 == 0) {
            message.attachments = {
                Attachment({.id = "at" + std::to_string(index),
                            .filename = "IMG_0001.HEIC",
                            .mimeType = "image/heic",
                            .byteCount = 1'234'567,
                            .localURL = *FileURL::fromPath("/tmp/Attachments/IMG_0001.HEIC")})};
        }
        list.push_back(std::move(message));
    }
    return list;
}

std::string keyedText(std::int64_t count) { return KeyedCoding::write(KeyedCoding::encode(messages(count))); }

void BM_WriteMessages(benchmark::State& state) {
    const auto list = messages(state.range(0));
    // Encoding and writing are timed together, while the list is built once before the loop.
    for (auto _ : state) benchmark::DoNotOptimize(KeyedCoding::write(KeyedCoding::encode(list)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadMessages(benchmark::State& state) {
    // The text is made before the loop, so the timing covers reading only.
    const std::string text = keyedText(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(KeyedCoding::read<std::vector<Message>>(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    // This is one further read after the timed loop, so the measuring does not add to the reported
    // time. The lambda refers to the text without copying it, and textKiB gives the size to hold
    // the peak against.
    state.counters["peakKiB"] = static_cast<double>(bench::peakResidentKiB(
        [&] { benchmark::DoNotOptimize(KeyedCoding::read<std::vector<Message>>(text)); }));
    state.counters["textKiB"] = static_cast<double>(text.size()) / 1024.0;
}

BENCHMARK(BM_WriteMessages)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMessages)->Arg(10'000)->Unit(benchmark::kMillisecond);
}  // namespace
