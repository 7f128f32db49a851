// Tiny-solid and void-shell removal and whole-solid reversal on the triangular sheet solid of
// brep_fixture.h (legs of length 1, so its box diagonal is sqrt 2), copied into one block
// three times and placed in one detail.
#include "blockops/solid_removal.h"

#include "blockops/block_extent.h"
#include "geom/eval/ranges/extent_boxes.h"
#include "model/brep_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SolidRemoval : public testing::Test {
protected:
    void SetUp() override
    {
        for (int k = 0; k < 3; k++) fixtures[k] = build_brep_fixture(&block, 16 * k);
        // The second solid shrinks to a thousandth: its box diagonal becomes sqrt 2 / 1000.
        for (int c = 0; c < 3; c++) {
            string* s = static_cast<string*>(block.items[fixtures[1].curve0 + c].data);
            for (int p = 0; p < 2; p++)
                for (int x = 0; x < 3; x++) s->sections[0].points[p][x] *= 0.001;
        }
        // Each fixture's own detail keeps only its point: the solids live in the one detail below.
        for (const brep_fixture_ids& f : fixtures) static_cast<detail*>(block.items[f.detail].data)->num_ents = 1;
        const int32_t members[3] = {fixtures[0].solid, fixtures[1].solid, fixtures[2].solid};
        holder = block.count;
        increase_gco_block_size(&block, 1);
        put_fixture_entry(&block, holder, GCO_DETAIL, create_detail(DETAIL_MEMBERS, 3, members), 'n');
        block.count++;
    }
    void TearDown() override { free_gco_block(&block); }

    gco_block block{nullptr, 0, 0, 0};
    brep_fixture_ids fixtures[3];
    int holder = -1;
};

}  // namespace

TEST_F(SolidRemoval, TinyMemberLeavesTheDetailOthersKeepTheirOrder)
{
    remove_tiny_solids(&block, 0.01);
    const detail* d = static_cast<const detail*>(block.items[holder].data);
    ASSERT_EQ(d->num_ents, 2);
    EXPECT_EQ(d->items[0], fixtures[0].solid);
    EXPECT_EQ(d->items[1], fixtures[2].solid);
    EXPECT_EQ(block.items[fixtures[1].solid].he_id, -1);
    EXPECT_GE(block.items[fixtures[0].solid].he_id, 0);
    EXPECT_GE(block.items[fixtures[2].solid].he_id, 0);
}

TEST_F(SolidRemoval, StripValueAtTheDiagonalRemovesStandaloneSolidsToo)
{
    block.items[fixtures[0].solid].header->state = 'n';
    block.items[fixtures[2].solid].header->state = 'n';
    remove_tiny_solids(&block, std::sqrt(2.0));
    const detail* d = static_cast<const detail*>(block.items[holder].data);
    EXPECT_EQ(d->num_ents, 0);
    for (const brep_fixture_ids& f : fixtures) EXPECT_EQ(block.items[f.solid].he_id, -1);
    // A strip value just below the diagonal keeps a solid of that size.
    EXPECT_GE(block.items[fixtures[0].point].he_id, 0);
}

TEST_F(SolidRemoval, VoidShellsOfAClosedSolidAreMarkedUnused)
{
    // A closed solid of two shells: the first fixture's face, then the third fixture's face.
    brep* solid = static_cast<brep*>(block.items[fixtures[0].solid].data);
    const int32_t shell_faces[2] = {1, 1};
    const int32_t face_ids[2] = {fixtures[0].face, fixtures[2].face};
    brep* two_shells = create_bsolid(BREP_SHELLS, 0, 2, shell_faces, face_ids);
    free_brep(&solid);
    block.items[fixtures[0].solid].data = two_shells;
    block.items[fixtures[0].solid].header->type = GCO_BREP_CLOSED;

    EXPECT_EQ(keep_outer_shell_only(block.items, fixtures[0].solid), 0);
    EXPECT_EQ(two_shells->nshells, 1);
    const brep_fixture_ids& inner = fixtures[2];
    EXPECT_EQ(block.items[inner.face].he_id, -1);
    EXPECT_EQ(block.items[inner.plane].he_id, -1);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(block.items[inner.edge0 + k].he_id, -1);
        EXPECT_EQ(block.items[inner.curve0 + k].he_id, -1);
        EXPECT_EQ(block.items[inner.vertex0 + k].he_id, -1);
    }
    EXPECT_GE(block.items[fixtures[0].face].he_id, 0);
    EXPECT_GE(block.items[fixtures[0].edge0].he_id, 0);
}

TEST_F(SolidRemoval, ReversingASolidTwiceRestoresItsFaces)
{
    const face* f = static_cast<const face*>(block.items[fixtures[0].face].data);
    EXPECT_EQ(reverse_solid_faces(&block, fixtures[0].solid), 2);
    EXPECT_EQ(f->dirn, -1);
    EXPECT_EQ(f->edgeptr[0], fixtures[0].edge0 + 2);
    EXPECT_EQ(f->direction[1], 1);
    EXPECT_EQ(reverse_solid_faces(&block, fixtures[0].solid), 2);
    EXPECT_EQ(f->dirn, 1);
    EXPECT_EQ(f->edgeptr[0], fixtures[0].edge0);
    EXPECT_EQ(f->direction[1], -1);
    EXPECT_EQ(reverse_solid_faces(&block, fixtures[0].point), 2);
}

TEST_F(SolidRemoval, BlockExtentPlacesADittoBoxAroundItsDetailsCentre)
{
    // Only the first fixture's standalone entries: its point (the origin), its detail (not an
    // extent type of its own), its ditto (the detail box of point and triangle, [0,1]x[0,1]x0,
    // centre (.5,.5,0) moved by (5,6,7), widened by 0.7 x sqrt 2 / 2) and its group.
    static_cast<detail*>(block.items[fixtures[0].detail].data)->num_ents = 2;
    gco_block first{block.items, 16, 16, 0};
    double box[6];
    compute_block_extent(first.items, first.count, 'm', 0, box);
    const double spread = 0.7 * std::sqrt(2.0) / 2.0;
    EXPECT_DOUBLE_EQ(box[3], 5.5 + spread);
    EXPECT_DOUBLE_EQ(box[4], 6.5 + spread);
    EXPECT_DOUBLE_EQ(box[5], 7.0 + spread);
    EXPECT_DOUBLE_EQ(box[0], 0.0);   // the point at the origin
}

TEST(SampledPcurveExtent, TheCurveNotItsControlPolygonBoundsTheBox)
{
    // A quadratic Bezier through (0,0,0) and (2,0,0) with its middle pole at height 2 peaks at
    // height 1 at its middle parameter, one of the 251 samples. Without a form it cannot be
    // evaluated: its poles (and origin) bound the box instead.
    struct Case { char form; double top; };
    const Case cases[] = {{'z', 1.0}, {'\0', 2.0}};
    for (const Case& c : cases) {
        const double poles[3][4] = {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, 0, 0, 1}};
        const double zero[3] = {0, 0, 0}, extents[2] = {0, 1};
        gco_data entry = {};
        entity_header header = {};
        header.type = GCO_PCURVE;
        entry.header = &header;
        pcurve* curve = create_pcurve(701, 2, 3, &poles[0][0], nullptr, zero, 0, extents, 0, 0, 0, 0, 0);
        const char form = curve->form;
        curve->form = c.form;
        entry.data = curve;
        double box[6];
        clear_extents(box);
        add_sampled_pcurve_extent(&entry, 0, box);
        EXPECT_NEAR(box[0], 0.0, 1e-12) << c.top;
        EXPECT_NEAR(box[3], 2.0, 1e-12) << c.top;
        EXPECT_NEAR(box[4], c.top, 1e-12) << c.top;
        EXPECT_NEAR(box[1], 0.0, 1e-12) << c.top;
        curve->form = form;
        free_pcurve(&curve);
    }
}
