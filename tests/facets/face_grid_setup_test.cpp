/*
 * Checks the grid set-up of a solid by reading back the attributes it leaves on the solid, its
 * face and its edges. One test compares the attributes of a flat triangle value by value and then
 * rebuilds the work records from them. The other measures how many u values a quarter cylinder
 * gets and tries settings of the environment limit around that number. In both,
 * make_face_curvelist has to run before build_ogl_face_grid, and the global facet_tol has to be
 * set first.
 */
#include "facets/face_grid_setup.h"
#include "facets/facet_settings.h"
#include "facets/facet_work_records.h"
#include "facets/setup_attributes.h"
#include "facets/surface_segments.h"
#include "facets/work_solid_fixture.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/psurface_fixtures.h"
#include "model/attributes.h"
#include "model/brep_fixture.h"
#include "model/gco_entries.h"
#include "model/ogl_fsurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Looks up the attribute's position by key, asks that entry for its count, then reads as many
// integers. A missing attribute gives an empty vector, so a comparison with expected values fails
// cleanly.
std::vector<int> int_values(gco_data* entries, int id, int key)
{
    int position = -1, k = 0, count = 0;
    char type = 0;
    if (find_attribute(entries, id, key, &position) != 0) return {};
    get_entity_attribute_entry(entries, id, position, &k, &type, &count);
    // At least one element, so that data() points at real storage even for a count of 0; the
    // resize below drops the spare.
    std::vector<int> v(count > 0 ? count : 1);
    // Passed by address, so a copy keeps count unchanged for the resize.
    int n = count;
    get_int_attribute_values(entries, id, position, &n, v.data());
    v.resize(count);
    return v;
}

// A quarter of a psurface cylinder of radius 2 and height 3 bounded by its four sides.
int quarter_cylinder(FaceModel& m)
{
    using namespace psurface_fixtures;
    m.add_surface(GCO_PSURFACE, make_cylinder_patch(1, 2.0, 3.0));
    const double o[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
    // The corners are made once and handed to the edges by id, so neighbouring sides share a
    // vertex: b ends the bottom arc and starts the right side.
    const int a = m.add_vertex(2, 0, 0), b = m.add_vertex(0, 2, 0), c = m.add_vertex(2, 0, 3), d = m.add_vertex(0, 2, 3);
    const int bottom = add_shared_edge(m, GCO_CONIC, make_arc(o, 2, 0, PI / 2), a, b);
    const int right = add_shared_edge(m, GCO_STRING, make_string({0, 2, 0, 0, 2, 3}), b, d);
    const int top = add_shared_edge(m, GCO_CONIC, make_arc(c3, 2, 0, PI / 2), c, d);
    const int left = add_shared_edge(m, GCO_STRING, make_string({2, 0, 3, 2, 0, 0}), c, a);
    // The loop runs a, b, d, c, a; the top arc is built from c to d and is therefore taken
    // backwards.
    return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
}

// Null removes the variable, which is a different case from setting it to an empty string. The
// reset comes after the change, so that the next build works from the new setting.
void set_limit(const char* value)
{
    if (value)
        setenv("QN_MAX_FACE_UV", value, 1);
    else
        unsetenv("QN_MAX_FACE_UV");
    reset_max_face_uv_limit();
}

}  // namespace

TEST(FaceGridSetup, TriangleWritesItsAttributes)
{
    // A limit set in the shell that runs the tests must not affect this one.
    set_limit(nullptr);
    gco_block block{nullptr, 0, 0, 119};
    brep_fixture_ids id = build_brep_fixture(&block, 0);
    // Only the outer loop: a vertex loop on a plane has no uv curve.
    static_cast<face*>(block.items[id.face].data)->ndom = 1;
    ASSERT_EQ(make_face_curvelist(block.items, id.face), 0);
    facet_tol = 0.01;
    ASSERT_EQ(build_ogl_face_grid(block.items, id.solid), 0);
    // The build must leave the global tolerance as it found it.
    EXPECT_EQ(facet_tol, 0.01);
    EXPECT_EQ(int_values(block.items, id.solid, BREP_SOL_OGL_DATA_HEADER), (std::vector<int>{1, 3}));
    EXPECT_EQ(int_values(block.items, id.solid, BREP_SOL_OGL_EDGE_LIST),
              (std::vector<int>{id.edge0, id.edge0 + 1, id.edge0 + 2}));
    EXPECT_EQ(int_values(block.items, id.face, BREP_FACE_OGL_NEDGES_LIST), (std::vector<int>{3}));
    // The three edge ids come first, then 0, 1, 2, which are the places of these ids in the
    // solid's list above.
    EXPECT_EQ(int_values(block.items, id.face, BREP_FACE_OGL_EDGE_LIST),
              (std::vector<int>{id.edge0, id.edge0 + 1, id.edge0 + 2, 0, 1, 2}));
    for (int k = 0; k < 3; ++k) {
        std::vector<int> data = int_values(block.items, id.edge0 + k, BREP_EDGE_OGL_DATA);
        // Fatal, because the checks below index up to data[5] and a missing attribute gives an
        // empty vector.
        ASSERT_EQ(data.size(), 6u);
        EXPECT_EQ(data[0], 2);     // a straight edge: its two ends
        EXPECT_EQ(data[2], k);     // its position in the face's edge list
        EXPECT_EQ(data[4], 0);     // block of side 1
        EXPECT_EQ(data[5], -1);    // no second face
        std::vector<int> ids = int_values(block.items, id.edge0 + k, BREP_FACE_OGL_EDGE_IPTS);
        ASSERT_EQ(ids.size(), 2u);
        // Vertex records come first in the store: the ends are vertex points 0 .. 2.
        EXPECT_LT(ids[0], 3);
        EXPECT_LT(ids[1], 3);
        EXPECT_NE(ids[0], ids[1]);
    }
    ogl_surface_block* blocks = nullptr;
    ogl_edge_record* edges = nullptr;
    int nb = 0, ne = 0;
    // The records are rebuilt from the attributes alone, so this fails if the set-up left them
    // incomplete.
    ASSERT_EQ(reinit_ogl_surface_blocks(block.items, id.solid, &blocks, &edges, &nb, &ne), 0);
    free_ogl_surface_blocks(blocks, edges, nb, ne);
    free_gco_block(&block);
    facet_tol = 0.0;
}

TEST(FaceGridSetup, GridLimitFromTheEnvironment)
{
    // The grid the quarter cylinder gets at this tolerance.
    const double tol = 0.001;
    // Measured, not written down as a number, so that the rows below follow the segment
    // calculation.
    int nu = 0;
    {
        FaceModel m;
        quarter_cylinder(m);
        ogl_surface_block b{};
        b.surface_id = m.surface;
        b.surface_type = GCO_PSURFACE;
        facet_tol = tol;
        ASSERT_EQ(calc_psurface_segments(m.entries(), 0, &b, tol), 0);
        nu = b.nuvals;
        // The patch is straight along its height, so two v values are enough.
        ASSERT_EQ(b.nvvals, 2);
        // The rows "3" and "-3" are meant to lie below the grid size, which this guarantees.
        ASSERT_GT(nu, 4);
        // free_ogl_surface_blocks releases the block array as well as its contents, so the local b
        // is first copied to the heap.
        ogl_surface_block* copy = static_cast<ogl_surface_block*>(std::calloc(1, sizeof b));
        *copy = b;
        free_ogl_surface_blocks(copy, nullptr, 1, 0);
    }
    struct row {
        std::string value;   // "(absent)" for no variable
        int result;
    };
    // A negative value is a hard limit on its magnitude, the limit itself included: if nu were 9,
    // "-9" would pass and "-8" be refused. A positive value below nu, such as "3", does not fail
    // the build, nor does text that is no number.
    const std::vector<row> rows = {
        {"(absent)", 0}, {"", 0}, {"0", 0}, {"3", 0}, {std::to_string(nu), 0},
        {"-" + std::to_string(nu), 0}, {"-" + std::to_string(nu - 1), -1}, {"-3", -1}, {"x5", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        set_limit(r.value == "(absent)" ? nullptr : r.value.c_str());
        // A new model for each row, since a successful build leaves attributes that would satisfy
        // the next row's lookup.
        FaceModel m;
        int f = quarter_cylinder(m);
        int s = make_solid(m, f);
        ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        facet_tol = tol;
        EXPECT_EQ(build_ogl_face_grid(m.entries(), s), r.result);
        EXPECT_EQ(facet_tol, tol);
        int position = -1;
        // A refused build must leave no header on the solid.
        EXPECT_EQ(find_attribute(m.entries(), s, BREP_SOL_OGL_DATA_HEADER, &position), r.result == 0 ? 0 : -1);
    }
    // The environment belongs to the whole process, so the last row's value is removed for the
    // tests that follow.
    set_limit(nullptr);
    facet_tol = 0.0;
}
