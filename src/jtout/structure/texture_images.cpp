// Texture image conversion through the imaging stand-in.
#include "jtout/structure/texture_images.h"

#include "model/file_utils.h"
#include "platform/imaging/imaging.h"

#include <cstdio>
#include <cstdlib>

// Re-encodes a PNG texture in place by a round trip through a temporary JPEG. normalise_png_image
// calls convert_image_file once in each direction, and that picks its encoder by MIME type through
// find_image_encoder.
int find_image_encoder(const char* mime)
{
    return imaging_find_encoder(mime);
}

int convert_image_file(const char* source, const char* target, const char* mime)
{
    if (!source || !target || !mime || !file_exists(source)) return 0;
    ImagingImage image;
    if (!imaging_load(source, &image)) return 0;
    int encoder = find_image_encoder(mime);
    if (encoder < 0) return 0;
    return imaging_save(image, target, encoder);
}

int normalise_png_image(const char* path)
{
    if (!path || !file_exists(path)) return 0;
    if (!str_ends_with(path, ".png", 0)) return 1;
    char* jpeg = make_numbered_path("temp_image_file_png_png", "jpeg");
    if (!jpeg) return 0;
    if (!convert_image_file(path, jpeg, "image/jpeg") || !file_exists(jpeg)) {
        std::free(jpeg);
        return 0;
    }
    char* backup = make_numbered_path("temp_image_backup_png", "png");
    // The texture is copied as a file, never through a command line.
    if (backup && copy_file_shell(path, backup) && file_exists(backup)) {
        // The original is removed only once its backup exists on disk, so when the re-encoding
        // leaves no file at the path, the backup can be copied back before it is deleted too.
        std::remove(path);
        convert_image_file(jpeg, path, "image/png");
        if (!file_exists(path)) copy_file_shell(backup, path);
        std::remove(backup);
    }
    std::free(backup);
    std::remove(jpeg);
    std::free(jpeg);
    return 0;
}
