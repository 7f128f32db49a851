// Imaging stand-in: loads PNG and JPEG image files into 8-bit RGB or RGBA pixels and saves
// them again with the encoder of a MIME type ("image/png", "image/jpeg").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImagingImage {
    int width = 0, height = 0;
    int channels = 0;               // 3 RGB or 4 RGBA
    std::vector<uint8_t> pixels;    // rows top down, channels interleaved
};

// The encoders in order; a MIME type names one.
int imaging_encoder_count();
const char* imaging_encoder_mime(int index);
// Index of the first encoder of the MIME type (exact comparison), or -1.
int imaging_find_encoder(const char* mime);

// Loads a PNG or JPEG file (told by its first bytes). 1 on success, 0 otherwise.
int imaging_load(const char* path, ImagingImage* image);
// Saves with the encoder at `encoder` (JPEG drops an alpha channel). 1 on success, 0
// otherwise (a partly written file is removed).
int imaging_save(const ImagingImage& image, const char* path, int encoder);
