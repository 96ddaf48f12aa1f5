#include "workbook/detail/DeflateStatus.h"

#include <zlib.h>

namespace workbook::detail {
DeflateOutcome deflateOutcome(int status, bool finishing, bool madeProgress) {
    if (status == Z_STREAM_END) return DeflateOutcome::streamEnded;
    if (status == Z_OK) return DeflateOutcome::continuing;
    if (status == Z_BUF_ERROR) {
        if (madeProgress) return DeflateOutcome::continuing;
        // Finishing with a whole empty output buffer must always make progress.
        return finishing ? DeflateOutcome::failed : DeflateOutcome::stalled;
    }
    return DeflateOutcome::failed;
}
}  // namespace workbook::detail
