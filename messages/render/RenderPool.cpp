#include "messages/render/RenderPool.h"

namespace pelliton {
platform::ThreadPool& renderPool() {
    static platform::ThreadPool pool;  // one worker per core
    return pool;
}
}  // namespace pelliton
