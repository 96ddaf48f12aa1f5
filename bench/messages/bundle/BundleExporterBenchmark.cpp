// Writes whole exhibit bundles (1,000 messages with 100 attachments of 1 MiB, then twice as
// many), and hashes the same attachment files through the bundle's hasher and through bare
// OpenSSL SHA-256 with the same 1 MiB reads.
#include "messages/bundle/BundleExporter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "messages/bundle/ExportHasher.h"
#include "platform/Files.h"

namespace {
namespace fs = std::filesystem;
using namespace pelliton;

constexpr std::size_t mebibyte = 1'048'576;
constexpr Date noon = 731'073'600;

/// 200 attachment files of 1 MiB each, made once per run.
const std::vector<fs::path>& attachmentFiles() {
    static const std::vector<fs::path> files = [] {
        const fs::path folder = platform::createPrivateTemporaryFolder("bundle-bench");
        std::vector<fs::path> result;
        std::string bytes(mebibyte, '\0');
        for (int index = 0; index < 200; ++index) {
            for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
                bytes[offset] = static_cast<char>((offset * 31 + static_cast<std::size_t>(index)) & 0xFF);
            }
            result.push_back(folder / ("file-" + std::to_string(index) + ".bin"));
            platform::writeFileAtomically(result.back(), std::string_view(bytes));
        }
        return result;
    }();
    return files;
}

BundleRequest request(std::int64_t messageCount, std::int64_t attachmentCount, const fs::path& destination) {
    BundleRequest result;
    result.selection.conversation.title = "Benchmark";
    result.options.exhibitLabel = "EX-1";
    result.destination = destination;
    result.exportDate = noon;
    result.info.scope.textAppendix = true;
    const std::int64_t every = messageCount / attachmentCount;
    for (std::int64_t index = 0; index < messageCount; ++index) {
        Message message;
        message.id = "m" + std::to_string(index);
        message.date = noon + static_cast<double>(index) * 60;
        message.text = "Message number " + std::to_string(index) + " with some ordinary words in it.";
        message.sender = Participant{.handle = index % 2 ? "+15550001" : "ann@example.org"};
        if (index % every == 0 && index / every < attachmentCount) {
            Attachment attachment;
            attachment.id = "a" + std::to_string(index);
            attachment.filename = "photo.jpg";
            attachment.byteCount = static_cast<std::int64_t>(mebibyte);
            const fs::path& file = attachmentFiles()[static_cast<std::size_t>(index / every)];
            attachment.localURL = FileURL::fromPath(file.string());
            message.attachments = {attachment};
        }
        result.selection.messages.push_back(std::move(message));
    }
    return result;
}

void BM_ExportBundle(benchmark::State& state) {
    const fs::path destination = platform::createPrivateTemporaryFolder("bundle-bench-out");
    const BundleRequest input = request(state.range(0), state.range(1), destination);
    const BundleExporter::Render render = [](const PDFRenderContext& context) {
        platform::writeFileAtomically(context.pdfURL, std::string_view("%PDF-1.4\n%%EOF\n"));
        return PDFRenderOutput{.pageCount = 1};
    };
    for (auto _ : state) {
        const BundleResult result = BundleExporter::export_(input, render);
        state.PauseTiming();
        fs::remove_all(result.folderURL);
        state.ResumeTiming();
    }
    fs::remove_all(destination);
}
BENCHMARK(BM_ExportBundle)->Args({1000, 100})->Args({2000, 200})->Unit(benchmark::kMillisecond);

void BM_BundleHashing(benchmark::State& state) {
    for (auto _ : state) {
        for (const fs::path& file : attachmentFiles())
            benchmark::DoNotOptimize(ExportHasher::fileSHA256(file));
    }
    state.SetBytesProcessed(state.iterations() * 200 * static_cast<std::int64_t>(mebibyte));
}
BENCHMARK(BM_BundleHashing)->Unit(benchmark::kMillisecond);

void BM_OpenSSLHashing(benchmark::State& state) {
    std::vector<unsigned char> buffer(mebibyte);
    for (auto _ : state) {
        for (const fs::path& file : attachmentFiles()) {
            const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            EVP_MD_CTX* context = EVP_MD_CTX_new();
            EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
            for (ssize_t count; (count = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
                EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(count));
            }
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(context, digest, &length);
            benchmark::DoNotOptimize(digest);
            EVP_MD_CTX_free(context);
            ::close(descriptor);
        }
    }
    state.SetBytesProcessed(state.iterations() * 200 * static_cast<std::int64_t>(mebibyte));
}
BENCHMARK(BM_OpenSSLHashing)->Unit(benchmark::kMillisecond);
}  // namespace
