// Texture images: a PNG texture re-encoded in place through a temporary JPEG, other images
// left alone, and nothing left behind in the temporary folder.
#include "jt_structure_fixture.h"
#include "structure_test_support.h"

#include "jtout/structure/texture_images.h"
#include "model/file_utils.h"
#include "platform/imaging/imaging.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// A 16 x 8 RGB picture of two flat halves (red left, blue right): flat areas survive JPEG.
ImagingImage two_halves()
{
    ImagingImage image;
    image.width = 16;
    image.height = 8;
    image.channels = 3;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            bool left = x < 8;
            image.pixels.push_back(left ? 200 : 20);
            image.pixels.push_back(40);
            image.pixels.push_back(left ? 30 : 220);
        }
    return image;
}

// Writes the picture as PNG with libpng itself.
void write_png_fixture(const fs::path& path, const ImagingImage& image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr));
}

bool is_png(const fs::path& path)
{
    std::string bytes = read_text(path);
    return bytes.size() > 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

// The temporary JPEG and the backup of a conversion are gone.
bool no_temporary_files()
{
    char* jpeg = make_numbered_path("temp_image_file_png_png", "jpeg");
    char* backup = make_numbered_path("temp_image_backup_png", "png");
    bool gone = jpeg && backup && !fs::exists(jpeg) && !fs::exists(backup);
    std::free(jpeg);
    std::free(backup);
    return gone;
}

class TextureImages : public JtStructureTest {};

TEST_F(TextureImages, PngIsReencodedInPlace)
{
    for (const char* name : {"skin.png", "SKIN.PNG"}) {
        fs::path texture = temp_dir() / name;
        ImagingImage original = two_halves();
        write_png_fixture(texture, original);
        EXPECT_EQ(0, normalise_png_image(texture.c_str()));
        ASSERT_TRUE(is_png(texture)) << name;
        ImagingImage read;
        ASSERT_EQ(1, imaging_load(texture.c_str(), &read));
        EXPECT_EQ(16, read.width);
        EXPECT_EQ(8, read.height);
        // Away from the edge between the halves the colours come back within JPEG's error.
        for (int x : {1, 14}) {
            const uint8_t* p = &read.pixels[(size_t)(4 * 16 + x) * read.channels];
            const uint8_t* q = &original.pixels[(size_t)(4 * 16 + x) * 3];
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], p[c], 12) << name << " x " << x << " c " << c;
        }
        // No temporary JPEG or backup stays behind.
        EXPECT_TRUE(no_temporary_files()) << name;
    }
}

TEST_F(TextureImages, OtherImagesAreLeftAlone)
{
    fs::path jpeg = temp_dir() / "wood.jpg";
    ASSERT_EQ(1, imaging_save(two_halves(), jpeg.c_str(), imaging_find_encoder("image/jpeg")));
    std::string before = read_text(jpeg);
    EXPECT_EQ(1, normalise_png_image(jpeg.c_str()));
    EXPECT_EQ(before, read_text(jpeg));
    EXPECT_EQ(0, normalise_png_image((temp_dir() / "missing.png").c_str()));
    EXPECT_EQ(0, normalise_png_image(nullptr));
}

TEST_F(TextureImages, UnreadablePngStaysUnchanged)
{
    // A name with blanks and shell characters is only ever a file name.
    fs::path texture = temp_dir() / "bad $(touch x) & name.png";
    write_text(texture, "not an image");
    EXPECT_EQ(0, normalise_png_image(texture.c_str()));
    EXPECT_EQ("not an image", read_text(texture));
    EXPECT_TRUE(no_temporary_files());
}

TEST_F(TextureImages, ShellCharactersInAPngPathAreOnlyAName)
{
    fs::path texture = temp_dir() / "it's \"a\" ; rm -rf x.png";
    write_png_fixture(texture, two_halves());
    EXPECT_EQ(0, normalise_png_image(texture.c_str()));
    EXPECT_TRUE(is_png(texture));
    EXPECT_TRUE(no_temporary_files());
}

TEST_F(TextureImages, ConversionsBetweenFormats)
{
    fs::path dir = temp_dir();
    write_png_fixture(dir / "a.png", two_halves());
    const struct {
        const char* source;
        const char* target;
        const char* mime;
        int result;
    } cases[] = {
        {"a.png", "b.jpeg", "image/jpeg", 1},
        {"b.jpeg", "c.png", "image/png", 1},
        {"a.png", "d.gif", "image/gif", 0},
        {"missing.png", "e.png", "image/png", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, convert_image_file((dir / c.source).c_str(), (dir / c.target).c_str(), c.mime)) << c.target;
        EXPECT_EQ(c.result == 1, fs::exists(dir / c.target)) << c.target;
    }
    EXPECT_TRUE(is_png(dir / "c.png"));
    EXPECT_EQ(-1, find_image_encoder("image/bmp"));
    EXPECT_EQ(0, find_image_encoder("image/png"));
}

}  // namespace
