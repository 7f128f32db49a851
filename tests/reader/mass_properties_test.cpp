// Mass properties: the facet integrals against closed forms (a unit cube anywhere in space, a
// scaled box) and the volume-weighted detail sums.
#include "reader/mass_properties.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/model_test_support.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"
#include "model/psol_records.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A box [x0, x0 + a] x [y0, y0 + b] x [z0, z0 + c] as one facet block of 12 outward triangles.
struct box_mesh {
    std::vector<double> points;
    std::vector<std::vector<int32_t>> loops;
    std::vector<ogl_facet> facets;
    ogl_fsurf block{};

    box_mesh(double x0, double y0, double z0, double a, double b, double c) {
        for (int k = 0; k < 8; k++) {
            points.push_back(x0 + ((k & 1) ? a : 0));
            points.push_back(y0 + ((k & 2) ? b : 0));
            points.push_back(z0 + ((k & 4) ? c : 0));
        }
        // Quads with outward orientation (corner bits: 1 x, 2 y, 4 z).
        const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : quads) {
            loops.push_back({3, q[0], q[1], q[2]});
            loops.push_back({3, q[0], q[2], q[3]});
        }
        for (auto& loop : loops) {
            ogl_facet facet{};
            facet.nloops = 1;
            facet.loops = loop.data();
            facets.push_back(facet);
        }
        block.npoints = 8;
        block.nfacets = static_cast<int32_t>(facets.size());
        block.points = points.data();
        block.facets = facets.data();
    }
};

TEST(IntegrateFacets, UnitCubeAnywhere) {
    const double corners[][3] = {{0, 0, 0}, {-3.5, 12, 1000}, {1e4, -2e4, 5}};
    for (const auto& corner : corners) {
        box_mesh cube(corner[0], corner[1], corner[2], 1, 1, 1);
        double out[5];
        ASSERT_EQ(integrate_facets(&cube.block, 1, out), 0);
        EXPECT_NEAR(out[0], 1.0, 1e-9);
        EXPECT_NEAR(out[1], 6.0, 1e-9);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(out[2 + k], corner[k] + 0.5, 1e-6 * (1 + std::fabs(corner[k])));
    }
}

TEST(IntegrateFacets, BoxSplitOverTwoBlocksAndAnOpenMesh) {
    box_mesh box(1, 2, 3, 2, 3, 4);
    // The same facets in two blocks give the same integrals.
    ogl_fsurf halves[2] = {box.block, box.block};
    halves[0].nfacets = 5;
    halves[1].facets = box.facets.data() + 5;
    halves[1].nfacets = 7;
    double out[5];
    integrate_facets(halves, 2, out);
    EXPECT_NEAR(out[0], 24.0, 1e-12);
    EXPECT_NEAR(out[1], 2 * (6 + 8 + 12), 1e-12);
    EXPECT_NEAR(out[2], 2.0, 1e-12);
    EXPECT_NEAR(out[3], 3.5, 1e-12);
    EXPECT_NEAR(out[4], 5.0, 1e-12);
    // A single flat square encloses nothing: its area, volume 0, centroid at the origin.
    box_mesh flat(0, 0, 0, 1, 1, 1);
    flat.block.nfacets = 2;
    integrate_facets(&flat.block, 1, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_NEAR(out[1], 1.0, 1e-12);
    EXPECT_EQ(out[2], 0.0);
}

TEST(FacetSubexpressions, Closed) {
    double f1, f2, f3;
    facet_subexpressions(1, 2, 3, &f1, &f2, &f3);
    EXPECT_EQ(f1, 6);
    EXPECT_EQ(f2, 1 + 2 + 4 + 3 * 6);
    EXPECT_EQ(f3, 1 + 2 * 7 + 3 * 25);
}

// A block with a detail whose members are closed solids carrying MPROPS (and a ditto).
struct mprops_block {
    gco_block block{};
    mprops_block(const std::vector<std::vector<double>>& solids) {
        int n = static_cast<int>(solids.size()) + 2;
        block.items = static_cast<gco_data*>(calloc(static_cast<size_t>(n), sizeof(gco_data)));
        block.capacity = block.count = n;
        std::vector<int32_t> members;
        for (int i = 0; i < static_cast<int>(solids.size()); i++) {
            gco_data& entry = block.items[i + 1];
            entry.he_id = i + 1;
            entry.header = create_entity_header(HEADER_CREATE_FIELDS, GCO_BREP_CLOSED, 0, 'm', 'y', 'y', 'g');
            add_double_array_attribute(block.items, i + 1, ATTR_KEY_MPROPS, "MPROPS", 5, solids[i].data());
            members.push_back(i + 1);
        }
        members.push_back(n - 1);   // a ditto member does not count
        block.items[n - 1].he_id = n - 1;
        block.items[n - 1].header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DITTO, 0, 'm', 'y', 'y', 'g');
        block.items[n - 1].data = create_ditto(0);
        block.items[0].header = create_entity_header(HEADER_CREATE_FIELDS, GCO_DETAIL, 0, 'm', 'y', 'y', 'n');
        block.items[0].data = create_detail(DETAIL_MEMBERS, static_cast<int>(members.size()), members.data());
    }
    ~mprops_block() { free_gco_block(&block); }
};

TEST(DetailMprops, VolumeWeightedCentroid) {
    mprops_block fixture({{1, 6, 0, 0, 0}, {3, 10, 4, 2, -2}});
    set_detail_mprops(&fixture.block);
    double values[5];
    ASSERT_EQ(get_mprops_attribute(fixture.block.items, 0, values), -1);   // a detail is not a solid
    int position;
    ASSERT_EQ(find_attribute(fixture.block.items, 0, ATTR_KEY_MPROPS, &position), 0);
    const attribute& a = fixture.block.items[0].attributes->items[position];
    ASSERT_EQ(a.nvalues, 5);
    EXPECT_DOUBLE_EQ(a.values[0].d, 4);
    EXPECT_DOUBLE_EQ(a.values[1].d, 16);
    EXPECT_DOUBLE_EQ(a.values[2].d, 3);
    EXPECT_DOUBLE_EQ(a.values[3].d, 1.5);
    EXPECT_DOUBLE_EQ(a.values[4].d, -1.5);
}

TEST(DetailMprops, SolidsKeepTheirValuesAndEmptyDetailsGetNone) {
    mprops_block fixture({{2, 3, 1, 1, 1}});
    set_all_mprops(&fixture.block);   // the solid already has MPROPS: unchanged
    double values[5];
    ASSERT_EQ(get_mprops_attribute(fixture.block.items, 1, values), 0);
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[4], 1);

    mprops_block empty({});
    set_detail_mprops(&empty.block);
    int position;
    EXPECT_EQ(find_attribute(empty.block.items, 0, ATTR_KEY_MPROPS, &position), -1);
}

}  // namespace

namespace {

// A closed solid without MPROPS that cannot be computed is reported and left without; the
// general facet tolerance is restored after the step.
TEST(SetAllMprops, FailedSolidIsReportedAndTheToleranceRestored) {
    ProgressCapture capture;
    mprops_block fixture({});
    gco_data& solid = fixture.block.items[1];   // the ditto entry becomes an empty closed solid
    free_entity_data(fixture.block.items, 1);
    solid.header->type = GCO_BREP_CLOSED;
    const double saved_facet_tol = facet_tol, saved_mprops_tol = mprops_tol;
    facet_tol = 0.3;
    mprops_tol = 0.5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(set_all_mprops(&fixture.block), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(facet_tol, 0.3);
    int position;
    EXPECT_EQ(find_attribute(fixture.block.items, 1, ATTR_KEY_MPROPS, &position), -1);
    EXPECT_NE(capture.text().find("Error: Unable to calc mprops for solid gco 1\n"), std::string::npos);
    facet_tol = saved_facet_tol;
    mprops_tol = saved_mprops_tol;
}

}  // namespace

TEST(MassProperties, SolidsAreMeasuredFromTheirFacets)
{
    // A cylinder of radius 2 and height 4 standing at (100, -50, 30) along z, from the
    // primitive builder.
    entity_header header{};
    header.type = GCO_PSOL;
    header.space_flag = 'm';
    header.flag_a = 'y';
    header.visible = 'y';
    header.state = 'n';
    prot rec{};
    const double base[3] = {100, -50, 30}, top[3] = {100, -50, 34};
    std::memcpy(rec.origin, base, sizeof base);
    std::memcpy(rec.axis, top, sizeof top);
    rec.param1 = 0;
    rec.param2 = 2;
    rec.param3 = 1;
    psol record{};
    record.type = GCO_PSOL;
    record.prim_type = PSOL_CYLINDER;
    record.sub = &rec;
    gco_data entry{};
    entry.he_id = 5;
    entry.header = &header;
    entry.data = &record;
    gco_data* items = nullptr;
    int count = 0;
    ASSERT_EQ(create_psol_brep(&entry, 0, &items, &count), 0);
    Facet_Tol_Scope scope(0.001);
    double out[5];
    ASSERT_EQ(solid_mass_properties(items, 0, out), 0);
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(out[0], pi * 4 * 4, pi * 16 * 1e-3);
    EXPECT_NEAR(out[1], 2 * pi * 2 * 4 + 2 * pi * 4, 1e-2);
    EXPECT_NEAR(out[2], 100, 1e-6);
    EXPECT_NEAR(out[3], -50, 1e-6);
    EXPECT_NEAR(out[4], 32, 1e-6);
    release_prim_entity_array(items, count);
}
