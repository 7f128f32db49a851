// Shared single-part models translated by velmoor in the JT B-rep mode: every face of the
// exact B-rep reaches the JT file (no face reported lost, no B-rep kept without a mesh), and
// the meshes enclose OpenCASCADE's exact volume of the same STEP file within the chord bound.
// Besides the NIST parts, a screw whose thread crests are narrow B-spline bands along a helix:
// the uv curves of their rims must stay on the band, not on its extension a turn further on.
#include "translation_support.h"

#include <gtest/gtest.h>

#include "platform/occt/step_reader_allocations.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>


namespace {

// Relative chord of the JT B-rep meshes: of the box diagonal of the part's faces.
const double kRelativeChord = 0.001;

struct ExactSolid {
    double volume = 0, area = 0, diagonal = 0;  // mm^3, mm^2, mm
};

// OpenCASCADE's volume, area and box diagonal of the shape of a STEP file, in millimetres.
bool exact_solid(const std::string& path, ExactSolid* out)
{
    untracked_allocations untracked;
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) return false;
    TopoDS_Shape shape = reader.OneShape();
    GProp_GProps volume, area;
    BRepGProp::VolumeProperties(shape, volume);
    BRepGProp::SurfaceProperties(shape, area);
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    out->volume = volume.Mass();
    out->area = area.Mass();
    out->diagonal = std::sqrt(box.SquareExtent());
    return true;
}

struct NistBrepCase {
    const char* file;
    const char* name;
};

void PrintTo(const NistBrepCase& c, std::ostream* out)
{
    *out << c.name;
}

class NistJtBrepTranslation : public testing::TestWithParam<NistBrepCase> {};

TEST_P(NistJtBrepTranslation, EveryFaceIsMeshedAndTheVolumeIsWithinTheChordBound)
{
    const std::string path = std::string(QN_SHARED_DATA_DIR) + "/step/" + GetParam().file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared model " << path;
    ExactSolid exact;
    ASSERT_TRUE(exact_solid(path, &exact));
    Temp_Folder folder;
    Translation result;
    translate_step_file(folder, path, {"jt_brep"}, result);
    EXPECT_EQ(0, result.exit_code);
    EXPECT_NE(result.console.find("JT file successfully created"), std::string::npos) << result.console;
    EXPECT_EQ(result.progress.find("failed to produce tessellation"), std::string::npos) << result.progress;
    EXPECT_EQ(result.progress.find("B-rep face(s) kept in the model"), std::string::npos) << result.progress;
    double volume = 0;
    for (const JtPartPlacement& p : result.walk.placements) {
        JtReadFile file;
        std::string error;
        ASSERT_EQ(0, jt_read_file(p.file, file, &error)) << error;
        const double mm = jt_file_mm_per_unit(file);
        volume += jt_measure_meshes(file).volume * mm * mm * mm;
    }
    // Every mesh point within the chord of the surface: the enclosed volume moves by at most
    // the chord times the area.
    const double chord = kRelativeChord * exact.diagonal;
    EXPECT_NEAR(volume, exact.volume, chord * exact.area);
}

INSTANTIATE_TEST_SUITE_P(SharedModels, NistJtBrepTranslation,
                         testing::Values(NistBrepCase{"nist_ftc_07_asme1_ap242-e2.stp", "ftc_07"},
                                         NistBrepCase{"nist_ctc_05_asme1_ap242-e1.stp", "ctc_05"},
                                         NistBrepCase{"m6_screw.stp", "m6_screw"}),
                         [](const testing::TestParamInfo<NistBrepCase>& info) { return std::string(info.param.name); });

}  // namespace
