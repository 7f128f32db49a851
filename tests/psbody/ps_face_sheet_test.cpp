// One-face sheets: every face of the closed primitives becomes a sheet whose area adds up to the
// solid's closed-form area, whose kernel edges carry the he_ids of the gco face's edges, and the
// retry ladders of the trimmed-sheet creation under fault injection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <string>

#include "model/progress_file.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_face_sheet.h"
#include "open_body_fixture.h"
#include "psbody_fixture.h"

namespace {

std::string case_name(const ::testing::TestParamInfo<PrimitiveCase>& info)
{
    std::string s;
    for (char ch : info.param.name) s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return s;
}

class FaceSheets : public ::testing::TestWithParam<PrimitiveCase> {
protected:
    void SetUp() override { reset_body_builder_state(); }
};

TEST_P(FaceSheets, EverySheetHasItsFaceAreaAndItsEdgeIds)
{
    const PrimitiveCase& c = GetParam();
    BrepSolid solid;
    ASSERT_EQ(build_primitive_brep(c, &solid), 0);
    init_attribute_definitions_ps();
    const brep* b = static_cast<brep*>(solid.items[0].data);
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    int lists_before = psk_live_list_count();
    double area = 0;
    for (int k = 0; k < total; ++k) {
        int face_id = b->faceid[k];
        int tag = -1, ifail = -1, state = -1;
        ASSERT_EQ(create_face_sheet_body_ps(solid.items, face_id, &tag, &ifail, &state), 0) << "face " << k;
        EXPECT_EQ(state, 16401);
        EXPECT_EQ(kernel_body_type(tag), 5602);
        double a = 0, v = 0;
        kernel_mass(tag, &a, &v);
        area += a * 1e6;
        // The gco edges of the face and the ids the kernel edges got.
        std::set<int> gco_ids;
        const face* f = static_cast<face*>(solid.items[face_id].data);
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u)
            if (f->edgeptr[u] > 0) gco_ids.insert(solid.items[f->edgeptr[u]].he_id);
        int n = 0, *edges = nullptr;
        ASSERT_EQ(PK_BODY_ask_edges(tag, &n, &edges), 0);
        std::set<int> kernel_ids;
        for (int i = 0; i < n; ++i) kernel_ids.insert(kernel_int_attribute(edges[i], ps_entity_id_attdef));
        PK_MEMORY_free(edges);
        EXPECT_EQ(kernel_ids, gco_ids) << "face " << k;
        int nf = 0, *faces = nullptr;
        ASSERT_EQ(PK_BODY_ask_faces(tag, &nf, &faces), 0);
        ASSERT_EQ(nf, 1);
        EXPECT_EQ(kernel_int_attribute(faces[0], ps_entity_id_attdef), solid.items[face_id].he_id);
        PK_MEMORY_free(faces);
    }
    EXPECT_NEAR(area, c.area, 1e-6 * c.area);
    EXPECT_EQ(psk_live_list_count(), lists_before) << "kernel lists left undeleted";
}

// Every primitive, the sphere's two half-sphere sheets (bounded by two meridian arcs through the
// poles) included.
INSTANTIATE_TEST_SUITE_P(Primitives, FaceSheets, ::testing::ValuesIn(primitive_cases()), case_name);

// A face that cannot be made, with QNC_SPFACE_DUMP set: its solid is written next to the progress
// file as "<progress path without extension>_face<id>.rzf".
TEST(FaceSheetFailure, DumpOfTheFacesSolidNamedAfterTheProgressFile)
{
    reset_body_builder_state();
    BrepSolid solid;
    ASSERT_EQ(build_primitive_brep(primitive_cases()[0], &solid), 0);
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qn_sheet_dump_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string saved_path = progress_file_path;
    std::snprintf(progress_file_path, sizeof progress_file_path, "%s", (dir / "run.log").c_str());
    setenv("QNC_SPFACE_DUMP", "1", 1);
    face_edge_tol = -1;
    ASSERT_EQ(psk_fault_parse("CRTSFA@*=1061/16405"), 0);
    const brep* b = static_cast<brep*>(solid.items[0].data);
    int face_id = b->faceid[0], tag = 0, ifail = 0, state = 0;
    EXPECT_EQ(create_face_sheet_body_ps(solid.items, face_id, &tag, &ifail, &state), -1);
    psk_fault_clear();
    unsetenv("QNC_SPFACE_DUMP");
    EXPECT_EQ(tag, -1);
    EXPECT_EQ(state, 16405);
    EXPECT_TRUE(fs::exists(dir / ("run_face" + std::to_string(face_id) + ".rzf")));
    std::snprintf(progress_file_path, sizeof progress_file_path, "%s", saved_path.c_str());
    fs::remove_all(dir);
}

}  // namespace
