#include "messages/render/PicturePrefetch.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace pelliton {
/// Shared with the decoding jobs, which may outlive the prefetch.
struct PicturePrefetch::State {
    State(std::shared_ptr<PictureCache> cache, platform::ThreadPool& workers, std::vector<Use> pictureUses,
          std::size_t atOnce)
        : pictures(std::move(cache)), pool(workers), uses(std::move(pictureUses)), parallel(atOnce) {}

    std::shared_ptr<PictureCache> pictures;
    platform::ThreadPool& pool;
    std::vector<Use> uses;
    const std::size_t parallel;
    std::mutex lock;
    std::size_t next = 0;     // the first use not yet begun
    std::size_t allowed = 0;  // uses before this may begin, of those added so far
    std::size_t running = 0;
    bool stopped = false;

    /// Begins what may begin; called with `lock` held.
    void beginMore(const std::shared_ptr<State>& self) {
        while (!stopped && running < parallel && next < std::min(allowed, uses.size())) {
            const Use& use = uses[next++];
            ++running;
            pool.submit([self, path = use.path, pixelSize = use.pixelSize] {
                // However the decode ends (a failure is the drawer's to meet when it decodes the
                // picture itself), the next may begin.
                const Finished finished{self};
                {
                    const std::lock_guard guard(self->lock);
                    if (self->stopped) return;
                }
                (void)self->pictures->load(path, pixelSize);
            });
        }
    }

    struct Finished {
        std::shared_ptr<State> self;
        ~Finished() {
            const std::lock_guard guard(self->lock);
            --self->running;
            self->beginMore(self);
        }
    };
};

PicturePrefetch::PicturePrefetch(std::shared_ptr<PictureCache> pictures, platform::ThreadPool& pool,
                                 std::vector<Use> uses, std::size_t parallel)
    : m_state(std::make_shared<State>(std::move(pictures), pool, std::move(uses),
                                      std::max<std::size_t>(parallel, 1))) {}

PicturePrefetch::~PicturePrefetch() {
    const std::lock_guard guard(m_state->lock);
    m_state->stopped = true;
}

void PicturePrefetch::drawnThrough(std::int64_t page) {
    const std::lock_guard guard(m_state->lock);
    const auto& uses = m_state->uses;
    const auto after = std::upper_bound(
        uses.begin(), uses.end(), page, [](std::int64_t drawn, const Use& use) { return drawn < use.page; });
    m_state->allowed = std::max(m_state->allowed, static_cast<std::size_t>(after - uses.begin()) + ahead);
    m_state->beginMore(m_state);
}

void PicturePrefetch::add(Use use) {
    const std::lock_guard guard(m_state->lock);
    m_state->uses.push_back(std::move(use));
    m_state->beginMore(m_state);
}
}  // namespace pelliton
