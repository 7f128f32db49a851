// Texture images re-encoded in place: a PNG texture is saved as a temporary JPEG and back as
// PNG under its own path, with a backup that is put back when the second step fails.
#pragma once

// 1 when the path names an existing file that is no ".png" (ignoring case; left alone);
// 0 in every other case (no path, no file, converted, or left unchanged after a failure).
int normalise_png_image(const char* path);
// 1 when the source was loaded and saved to the target with the encoder of the MIME type.
int convert_image_file(const char* source, const char* target, const char* mime);
// Index of the first encoder of the MIME type, or -1.
int find_image_encoder(const char* mime);
