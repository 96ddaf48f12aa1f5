// The baseline of the photo export benchmark: libheif's own decode of each file named, at full
// size, to the interleaved RGB (RGBA with transparency) that heif-convert decodes to before it
// writes its output; nothing is written. Exits 1 when a file cannot be decoded.
#include <cstdio>

#include <libheif/heif.h>

int main(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        heif_context* context = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        heif_image* image = nullptr;
        bool decoded = heif_context_read_from_file(context, argv[index], nullptr).code == heif_error_Ok &&
                       heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
        if (decoded) {
            const bool alpha = heif_image_handle_has_alpha_channel(handle);
            decoded = heif_decode_image(handle,
                                        &image,
                                        heif_colorspace_RGB,
                                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                        nullptr)
                          .code == heif_error_Ok;
        }
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        heif_context_free(context);
        if (!decoded) {
            std::fprintf(stderr, "heif-decode: %s: not decoded\n", argv[index]);
            return 1;
        }
    }
    return 0;
}
