// Imaging stand-in over libpng and libjpeg.
#include "platform/imaging/imaging.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace {

// Decodes PNG or JPEG files into a tightly packed 8-bit pixel buffer and encodes such a buffer
// back. Loading picks the decoder from the leading bytes, not the file extension; saving picks the
// encoder by index, which a caller can look up from a MIME string. The libpng paths report failure
// by return value, while the libjpeg paths come back through a long jump. The public functions own
// the FILE, and the helpers just borrow it.
const char* const encoder_mimes[] = {"image/png", "image/jpeg"};
// The values are indexes into encoder_mimes, so the two must stay in the same order.
enum { ENCODER_PNG = 0, ENCODER_JPEG = 1 };

struct FileCloser {
    void operator()(FILE* file) const
    {
        if (file) std::fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Asks for RGB or RGBA whatever the stored format, so libpng expands palettes and grey. Alpha is
// kept when present, so no background colour is needed. On failure the image may already hold a
// size and partial pixels; use it only after a return of 1.
int load_png(FILE* file, ImagingImage* image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&png, file)) return 0;
    bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    image->width = (int)png.width;
    image->height = (int)png.height;
    image->channels = alpha ? 4 : 3;
    image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return 0;
    }
    return 1;
}

// The manager must stay the first member: jpeg_fail casts the library's pointer to it back to the
// whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's default error_exit ends the process, and a replacement must not return to the library,
// hence the jump.
void jpeg_fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

int load_jpeg(FILE* file, ImagingImage* image)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image->width = (int)info.output_width;
    image->height = (int)info.output_height;
    image->channels = 3;
    image->pixels.assign((size_t)image->width * image->height * 3, 0);
    // Each call advances output_scanline by the rows it delivered. At width 100, scanline 2 lands
    // at byte 600.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->pixels.data() + (size_t)info.output_scanline * image->width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 1;
}

int save_png(const ImagingImage& image, FILE* file)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)image.width;
    png.height = (png_uint_32)image.height;
    png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    return png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr) ? 1 : 0;
}

int save_jpeg(const ImagingImage& image, FILE* file)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    // Declared before setjmp so that a jump back does not skip its destructor; the error return
    // frees it normally.
    std::vector<uint8_t> row((size_t)image.width * 3);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return 0;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = (JDIMENSION)image.width;
    info.image_height = (JDIMENSION)image.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const uint8_t* source = image.pixels.data() + (size_t)info.next_scanline * image.width * image.channels;
        // Copies three of the source's 3 or 4 channels. With RGBA, pixel 2 is read from bytes 8 to
        // 10 and written to 6 to 8.
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) row[(size_t)x * 3 + c] = source[(size_t)x * image.channels + c];
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return 1;
}

}  // namespace

int imaging_encoder_count()
{
    return (int)(sizeof encoder_mimes / sizeof encoder_mimes[0]);
}

const char* imaging_encoder_mime(int index)
{
    return index >= 0 && index < imaging_encoder_count() ? encoder_mimes[index] : nullptr;
}

int imaging_find_encoder(const char* mime)
{
    for (int k = 0; mime && k < imaging_encoder_count(); ++k)
        if (std::strcmp(encoder_mimes[k], mime) == 0) return k;
    return -1;
}

int imaging_load(const char* path, ImagingImage* image)
{
    if (!path || !image) return 0;
    File file(std::fopen(path, "rb"));
    if (!file) return 0;
    unsigned char head[8] = {};
    size_t n = std::fread(head, 1, sizeof head, file.get());
    // The decoders expect the stream at its start, so the probed bytes must be given back first.
    std::rewind(file.get());
    if (n == 8 && png_sig_cmp(head, 0, 8) == 0) return load_png(file.get(), image);
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return load_jpeg(file.get(), image);
    return 0;
}

int imaging_save(const ImagingImage& image, const char* path, int encoder)
{
    // Checked before the file is opened, because opening for writing truncates whatever is already
    // at the path.
    if (!path || image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4) ||
        image.pixels.size() < (size_t)image.width * image.height * image.channels)
        return 0;
    if (encoder != ENCODER_PNG && encoder != ENCODER_JPEG) return 0;
    int ok;
    {
        File file(std::fopen(path, "wb"));
        if (!file) return 0;
        ok = encoder == ENCODER_PNG ? save_png(image, file.get()) : save_jpeg(image, file.get());
        // Buffered data may reach the disk only here, so a full disk can show up after the encoder
        // has reported success.
        if (std::fflush(file.get()) != 0) ok = 0;
    }
    // The inner scope has closed the file by now; Windows refuses to remove one that is still
    // open.
    if (!ok) std::remove(path);
    return ok;
}
