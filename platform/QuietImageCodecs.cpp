/*
 * Puts its own definitions of libpng's and libjpeg's handler setup functions in front of the
 * libraries' and forwards each call to the real one. A guard raises a counter of its thread while
 * it lives, and the wrappers read that counter once, during setup. The guard must therefore exist
 * before a decoder is set up, and the handlers chosen then stay after it ends.
 */
#include "platform/QuietImageCodecs.h"

#include <cstdio>  // before jpeglib.h, which needs FILE

#include <dlfcn.h>
#include <jpeglib.h>
#include <png.h>

#include "platform/Fatal.h"

// The codecs offer no process-wide hook for their messages, so their two constructors of
// handlers are wrapped here, for every library of the program that decodes pictures.
namespace {
// Counts enabled guards, so the end of an inner one leaves an outer one in force.
thread_local int quietDepth = 0;

template <class Function>
Function codecsOwn(const char* name) {
    // RTLD_NEXT looks past this definition to the next one in load order; calling by plain name
    // would recurse.
    auto* function = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
    if (function == nullptr) platform::fatal("the image codecs cannot be reached");
    return function;
}

// libpng does not allow an error handler to return, so this jumps to the reader's setjmp point.
[[noreturn]] void silentPNGError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void silentPNGWarning(png_structp /*png*/, png_const_charp /*message*/) {}
void silentJPEGMessage(j_common_ptr /*info*/) {}
}  // namespace

extern "C" {
png_structp png_create_read_struct(png_const_charp version, png_voidp errorData, png_error_ptr errorFunction,
                                   png_error_ptr warningFunction) {
    using Create = png_structp (*)(png_const_charp, png_voidp, png_error_ptr, png_error_ptr);
    static const Create create = codecsOwn<Create>("png_create_read_struct");
    if (platform::QuietImageCodecs::isQuiet()) {
        // A handler the caller passed is kept; null would select libpng's printing one.
        if (errorFunction == nullptr) errorFunction = silentPNGError;
        if (warningFunction == nullptr) warningFunction = silentPNGWarning;
    }
    return create(version, errorData, errorFunction, warningFunction);
}

struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* errors) {
    using Make = struct jpeg_error_mgr* (*)(struct jpeg_error_mgr*);
    static const Make make = codecsOwn<Make>("jpeg_std_error");
    struct jpeg_error_mgr* made = make(errors);
    // Replaced after the library has filled in the structure, which would otherwise overwrite it;
    // error_exit stays as set there.
    if (made != nullptr && platform::QuietImageCodecs::isQuiet()) made->output_message = silentJPEGMessage;
    return made;
}
}

namespace platform {
QuietImageCodecs::QuietImageCodecs(bool enabled) : m_enabled(enabled) {
    if (m_enabled) ++quietDepth;
}

QuietImageCodecs::~QuietImageCodecs() {
    if (m_enabled) --quietDepth;
}

bool QuietImageCodecs::isQuiet() { return quietDepth > 0; }

void QuietImageCodecs::leptonicaMessage(const char* message) {
    if (isQuiet() || message == nullptr) return;
    std::fputs(message, stderr);
}
}  // namespace platform
