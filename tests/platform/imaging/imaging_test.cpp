// The imaging stand-in: PNG and JPEG round trips, encoders by MIME type, refused input.
#include "platform/imaging/imaging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test a scratch folder of its own. The process id and the test's name are both in the
// folder's name, so tests running at the same time in separate processes do not write over each
// other's files.
class Imaging : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qn_imaging_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder under a process id that is now
        // in use again, so it is cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Colour channels hold 30 * x + 10 * c, at most 30 * 7 + 10 * 2 = 230, so the cast to a byte loses
// nothing. A fourth channel is 128 throughout, so alpha is neither clear nor opaque. Rows are
// alike, since y is not used.
ImagingImage gradient(int channels)
{
    ImagingImage image;
    image.width = 8;
    image.height = 4;
    image.channels = channels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < channels; ++c) image.pixels.push_back((uint8_t)(c == 3 ? 128 : 30 * x + 10 * c));
    return image;
}

TEST_F(Imaging, PngRoundTripIsExact)
{
    for (int channels : {3, 4}) {
        ImagingImage image = gradient(channels);
        fs::path path = dir / ("g" + std::to_string(channels) + ".png");
        ASSERT_EQ(1, imaging_save(image, path.c_str(), imaging_find_encoder("image/png")));
        ImagingImage read;
        ASSERT_EQ(1, imaging_load(path.c_str(), &read));
        EXPECT_EQ(channels, read.channels);
        EXPECT_EQ(image.pixels, read.pixels);
    }
}

TEST_F(Imaging, JpegRoundTripIsClose)
{
    ImagingImage image;
    image.width = image.height = 16;
    image.channels = 3;
    image.pixels.assign(16 * 16 * 3, 0);
    // One flat colour has no edges for JPEG's lossy coding to blur, so a tolerance of 3 a channel
    // is enough.
    for (size_t k = 0; k < image.pixels.size(); k += 3) {
        image.pixels[k] = 180;
        image.pixels[k + 1] = 90;
        image.pixels[k + 2] = 45;
    }
    fs::path path = dir / "flat.jpg";
    ASSERT_EQ(1, imaging_save(image, path.c_str(), imaging_find_encoder("image/jpeg")));
    ImagingImage read;
    ASSERT_EQ(1, imaging_load(path.c_str(), &read));
    ASSERT_EQ(image.pixels.size(), read.pixels.size());
    for (size_t k = 0; k < read.pixels.size(); ++k) EXPECT_NEAR(image.pixels[k], read.pixels[k], 3) << k;
}

TEST_F(Imaging, RefusedInput)
{
    std::ofstream(dir / "text.png") << "not an image";
    ImagingImage read;
    EXPECT_EQ(0, imaging_load((dir / "text.png").c_str(), &read));
    EXPECT_EQ(0, imaging_load((dir / "missing.png").c_str(), &read));
    EXPECT_EQ(-1, imaging_find_encoder("image/gif"));
    EXPECT_EQ(0, imaging_save(gradient(3), (dir / "x.gif").c_str(), 7));
    EXPECT_EQ(0, imaging_save(ImagingImage{}, (dir / "empty.png").c_str(), 0));
    // A refused save must leave no file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
    EXPECT_EQ(0, imaging_save(gradient(3), (dir / "no" / "folder.png").c_str(), 0));
}

}  // namespace
