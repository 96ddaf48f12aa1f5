#pragma once

namespace platform {
/// While one lives on a thread, the PNG and JPEG codecs (reached directly or through Leptonica)
/// keep their warnings and errors off standard error on that thread: handlers that would print
/// are replaced by silent ones that unwind exactly as the codecs' own do. Refusals are the
/// caller's to report. Other threads, and a guard made with `enabled` false, keep the codecs'
/// own behaviour. Leptonica's messages go the same way once its user installs
/// `leptonicaMessage` as its handler.
class QuietImageCodecs {
public:
    explicit QuietImageCodecs(bool enabled = true);
    ~QuietImageCodecs();
    QuietImageCodecs(const QuietImageCodecs&) = delete;
    QuietImageCodecs& operator=(const QuietImageCodecs&) = delete;

    /// Whether a guard is in force on this thread.
    [[nodiscard]] static bool isQuiet();
    /// Leptonica's message handler (`leptSetStderrHandler`): writes `message` to standard error
    /// unless a guard is in force on this thread.
    static void leptonicaMessage(const char* message);

private:
    bool m_enabled;
};
}  // namespace platform
