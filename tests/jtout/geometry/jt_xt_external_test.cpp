// External part files of details, free surfaces as sheet bodies: the bodies attached to the JT
// part (the bodies of an assembly where their instances place them), the file found beside the
// input file, the failure messages and the status of a surface that gave no body.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "jtout/geometry/jt_xt_external.h"
#include "jtout/geometry/solid_results.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/model_test_support.h"
#include "model/psol_records.h"
#include "model/run_state.h"
#include "model/surface_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/pskernel/ki_codes.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks how bodies reach a JT part from primitive records, from free surfaces and from Parasolid
// files named by a detail. Each ExternalParts test gets its own temporary folder, an empty part
// and an input_file_name that points into the folder's input subfolder. File tests write a body or
// an assembly with the kernel, name the file in a detail's attribute and import it; the other
// tests pass records, such as those of add_cylinder, straight to the WR_ writers. The results are
// read from the part's body list, the counters and the captured progress text.
int add_cylinder(EntryBlock& b, const double* p1, const double* p2, double radius)
{
    psol* s = create_psol(PSOL_CREATE, PSOL_CYLINDER);
    prot* r = static_cast<prot*>(create_psol_sub_record(PSOL_CYLINDER, 0, nullptr));
    std::memcpy(r->origin, p1, sizeof r->origin);
    std::memcpy(r->axis, p2, sizeof r->axis);
    r->param2 = radius;
    s->sub = r;
    return b.add(GCO_PSOL, s);
}

class ExternalParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_body_builder_state();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("qn_external_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "input");
        saved_input = input_file_name;
        input_path = (dir / "input" / "model.rzf").string();
        // The global is a plain char pointer into the member string, so input_path must not be
        // changed while a test runs. The model file itself is not created; what the tests use is
        // its folder.
        input_file_name = &input_path[0];
        part = JtkEntityFactory::createPart("external");
        part->ref();
        clear_solid_results();
    }
    void TearDown() override
    {
        // Put back before the fixture and its string are destroyed, or the global would be left
        // dangling.
        input_file_name = saved_input;
        part->unref();
        clear_solid_results();
        fs::remove_all(dir);
    }
    int sphere(double radius)
    {
        const double centre[3] = {0, 0, 0};
        int body = 0, ifail = 0;
        CRSPSO(centre, &radius, &body, &ifail);
        return body;
    }
    // A detail naming `reference` through attribute 21002.
    int detail_naming(const std::string& reference)
    {
        const int id = block.add(GCO_DETAIL, create_detail(0));
        add_text_attribute(block.items(), id, ATTR_KEY_REFASSYNAME, "REFASSYNAME", reference.c_str());
        return id;
    }
    // Centre of a body's box (kernel units).
    static void box_centre(int body, double* c)
    {
        PK_BOX_t box{};
        ASSERT_EQ(PK_TOPOL_find_box(body, &box), 0);
        // The box holds the three minima followed by the three maxima: a unit sphere moved to x =
        // 10 spans 9 to 11 and gives 10.
        for (int k = 0; k < 3; ++k) c[k] = (box.coord[k] + box.coord[k + 3]) / 2;
    }
    fs::path dir;
    std::string input_path;
    char* saved_input = nullptr;
    JtkPart* part = nullptr;
    EntryBlock block;
};

// The writer attaches the body and reports it; a failure attaches nothing.
TEST_F(ExternalParts, PrimitiveWriterAttachesTheBody)
{
    EntryBlock& b = block;
    const double o[3] = {0, 0, 0}, t[3] = {0, 0, 10};
    const int good = add_cylinder(b, o, t, 4);
    // Both end points are the same, so this cylinder has no length and cannot become a body.
    const int bad = add_cylinder(b, o, o, 4);
    ProgressCapture capture;
    int status = -1;
    WR_Primsol_to_XT(b.items(), good, &status, part);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(part->numXTBodies(), 1);
    // status still holds 0 from the good cylinder, so a non-zero value has to come from this call.
    WR_Primsol_to_XT(b.items(), bad, &status, part);
    EXPECT_NE(status, 0);
    EXPECT_EQ(part->numXTBodies(), 1);
    const std::string text = capture.text();
    EXPECT_NE(text.find("INFO : Primitive solid " + std::to_string(good) + " type cylinder primitive created PS tag "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ERROR: Failed to create primitive solid " + std::to_string(bad) + " type cylinder primitive\n"),
              std::string::npos)
        << text;
}

TEST_F(ExternalParts, BodyFileIsAttached)
{
    const int body = sphere(3);
    ASSERT_EQ(psk_write_transmit(body, (dir / "ball.x_t").c_str(), false), 0);
    const std::string reference = (dir / "ball.x_t").string();
    const int detail = detail_naming(reference);
    ProgressCapture capture;
    const int tag = import_parasolid_part_bodies(&block.block, detail, part);
    EXPECT_GT(tag, 0);
    EXPECT_EQ(part->numXTBodies(), 1);
    // The returned tag is that of the attached body, so a caller can use it directly.
    EXPECT_EQ(part->getXTBody(0), tag);
    // The message adds .x_t to the reference as given, so the text expected here ends in
    // ball.x_t.x_t.
    EXPECT_NE(capture.text().find("Imported BODY from Parasolid File " + reference + ".x_t\n"), std::string::npos);
}

// The bodies of an assembly land where their instances put them.
TEST_F(ExternalParts, AssemblyBodiesArePlacedByTheirInstances)
{
    const int type = PSK_ASSEMBLY_TYPE;
    int assembly = 0, ifail = 0;
    CREASS(&type, &assembly, &ifail);
    ASSERT_EQ(ifail, 0);
    const double shifts[2][3] = {{10, 0, 0}, {0, -4, 7}};
    for (const auto& shift : shifts) {
        // The transform is made from a unit direction and a distance, so the shift is split up:
        // (0, -4, 7) has length of about 8.062 and direction (0, -0.496, 0.868). A zero shift
        // would divide by zero.
        double length = std::sqrt(shift[0] * shift[0] + shift[1] * shift[1] + shift[2] * shift[2]);
        double direction[3] = {shift[0] / length, shift[1] / length, shift[2] / length};
        int transform = 0;
        CRETRA(direction, &length, &transform, &ifail);
        ASSERT_EQ(ifail, 0);
        // Each instance gets a new sphere centred on the origin, so a body's final position comes
        // from its transform alone.
        ASSERT_GT(psk_add_instance(assembly, sphere(1), transform), 0);
    }
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::string file = (dir / (binary ? "pair.x_b" : "pair.x_t")).string();
        ASSERT_EQ(psk_write_transmit(assembly, file.c_str(), binary), 0);
        // A fresh part for each round, so that the count of 2 does not include the bodies of the
        // text round.
        JtkPart* own = JtkEntityFactory::createPart("assembly");
        own->ref();
        ProgressCapture capture;
        EXPECT_GT(import_parasolid_part_bodies(&block.block, detail_naming(file), own), 0);
        ASSERT_EQ(own->numXTBodies(), 2);
        for (int i = 0; i < 2; ++i) {
            double c[3];
            box_centre(own->getXTBody(i), c);
            // Also fixes the order: body i must belong to instance i, as added above.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], shifts[i][k], 1e-6);
        }
        EXPECT_NE(capture.text().find("Imported 2 BODIES from Parasolid File " + file + ".x_t\n"), std::string::npos);
        own->unref();
    }
}

TEST_F(ExternalParts, FileIsFoundBesideTheInputFile)
{
    // The file is written next to the input model, while the reference names a folder that does
    // not exist. Just the file name part.x_t can lead to it.
    ASSERT_EQ(psk_write_transmit(sphere(2), (dir / "input" / "part.x_t").c_str(), false), 0);
    const int detail = detail_naming("/no/such/folder/part.x_t");
    ProgressCapture capture;
    EXPECT_GT(import_parasolid_part_bodies(&block.block, detail, part), 0) << capture.text();
    EXPECT_EQ(part->numXTBodies(), 1);
}

TEST_F(ExternalParts, FailuresLeaveThePartAlone)
{
    {
        // The stream lives in its own block so that it is closed, and its text is on disk, before
        // the import opens the file.
        std::ofstream foreign(dir / "input" / "foreign.x_t");
        foreign << "**PART1;MC=unknown;\n";
    }
    struct Case {
        const char* name;
        std::string reference;
        std::string message;
    };
    const Case cases[] = {
        {"missing everywhere", "/no/such/folder/gone.x_t",
         "Unable to locate referenced external file /no/such/folder/gone.x_t\n"},
        {"no extension to look for", "/no/such/folder/gone", ""},
        {"a foreign file", (dir / "input" / "foreign.x_t").string(), "Schema access error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that a message from an earlier case cannot satisfy this
        // one.
        ProgressCapture capture;
        EXPECT_EQ(import_parasolid_part_bodies(&block.block, detail_naming(c.reference), part), -1);
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
        EXPECT_EQ(part->numXTBodies(), 0);
    }
    // A detail without the attribute, and an entry that is no detail.
    const int bare = block.add(GCO_DETAIL, create_detail(0));
    EXPECT_EQ(import_parasolid_part_bodies(&block.block, bare, part), -1);
    ProgressCapture capture;
    EXPECT_EQ(resolve_external_file_path(nullptr), nullptr);
    // Compared as a whole and not searched, so nothing else may be printed for a null path.
    EXPECT_EQ(capture.text(), "ERROR: Referenced external file is NULL\n");
}

// A surface that gives no body fails (status 1) and is counted as a failed face; one that gives
// a sheet is attached and counted as written.
TEST_F(ExternalParts, SurfaceWithoutBodyReportsFailure)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, ax[3] = {0, 0, 1};
    // The plane is the surface that yields no body here, and the full sphere is the one that
    // yields a sheet.
    const int plane = block.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
    const int ball = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 20.0, org, u, ax));
    ProgressCapture capture;
    int status = -1;
    WR_Surface_to_XT(block.items(), plane, &status, part);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(part->numXTBodies(), 0);
    EXPECT_EQ(open_solid_faces_failed, 1);
    // Reset so that the 0 expected next has to be written by the call and is not left over.
    status = -1;
    WR_Surface_to_XT(block.items(), ball, &status, part);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(part->numXTBodies(), 1);
    EXPECT_EQ(open_solid_faces_written, 1);
    // Both surfaces count as processed whatever the outcome: one failed and one written make 2.
    EXPECT_EQ(open_solids_processed, 2);
    EXPECT_NE(capture.text().find("Processing Surface " + std::to_string(plane) + "\n"), std::string::npos);
}

}  // namespace
