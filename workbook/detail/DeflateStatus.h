#pragma once

namespace workbook::detail {
/// What one call of zlib's deflate() means for the compressor loop.
enum class DeflateOutcome { streamEnded, continuing, stalled, failed };

/// `status` is deflate()'s answer; `madeProgress` says whether the call consumed input or
/// produced output. Z_BUF_ERROR only says that a call could make no progress: while
/// streaming it is not a failure, the loop just has nothing more to do.
[[nodiscard]] DeflateOutcome deflateOutcome(int status, bool finishing, bool madeProgress);
}  // namespace workbook::detail
