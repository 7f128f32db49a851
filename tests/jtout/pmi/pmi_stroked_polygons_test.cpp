// Facetted-solid graphics of stroked PMI: polygon data, or polygon glyphs in glyph sets.
#include "jtout/pmi/pmi_stroked.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "model/fsol_records.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each test starts from a fresh factory, a part with one visual entity of type 136, and a
// dimension2 whose only graphic refers to a facetted solid in the same block. The settings globals
// are saved in SetUp and put back in TearDown, so a test may change them at will.
class FsolGraphics : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        entity = dynamic_cast<JtkPMIVisualEntity*>(JtkEntityFactory::createPMI(136, part));
        saved_polygons = pmi_polygons;
        saved_glyphs = pmi_glyphs;
        saved_units = units_factor;
        // With a factor of 1 the expected coordinates are the record's own numbers.
        units_factor = 1;
        record = create_dimension2(DIM2_CREATE_DEFAULT);
        record->dim_type = 23;
        // The record sits at entry 1 and the solid at entry 2: write() passes the first index, and
        // the graphic's gco_id holds the second.
        block.set(1, GCO_DIMENSION2, record);
        // A triangle (0,0,0) (1,0,0) (0,1,0) as the facetted solid 2.
        solid = create_fsol(FSOL_ARRAYS, 3, 1);
        const double v[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) solid->verts[i][k] = v[i][k];
        solid->facets[0].nloops = 1;
        solid->facets[0].loops = static_cast<int32_t*>(std::calloc(4, sizeof(int32_t)));
        // A loop list is a vertex count followed by that many vertex indices, here 3 and then 0,
        // 1, 2.
        const int32_t loop[4] = {3, 0, 1, 2};
        for (int k = 0; k < 4; ++k) solid->facets[0].loops[k] = loop[k];
        block.set(2, GCO_FSOL, solid);
        // The coordinate list stays empty because the geometry is reached through gco_id.
        auto* g = add_graphic(record, 3, DIM2_GRAPHIC_FSOL, {});
        g->dim_graphics.gco_id = 2;
    }
    void TearDown() override
    {
        pmi_polygons = saved_polygons;
        pmi_glyphs = saved_glyphs;
        units_factor = saved_units;
        free_fsol(&solid);
        // Clearing the entry leaves no pointer to the freed solid in the block.
        block.set(2, 0, nullptr);
        free_dimension2(&record);
        block.set(1, 0, nullptr);
        part->unref();
        JtkEntityFactory::fini();
    }
    // The frame keeps the model axes and puts its origin at (10, 0, 0), so as polygon data a solid
    // vertex (x, y, 0) is expected at (x + 10, y, 0).
    void write()
    {
        const double origin[3] = {10, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        const double frame_2d[2] = {0.5, 0.5};
        int first = 0;
        put_stroked_pmi_graphics(block.items.data(), 1, entity, origin, frame_2d, x, y, z, &first);
        EXPECT_EQ(first, 0);
    }
    JtkPart* part = nullptr;
    JtkPMIVisualEntity* entity = nullptr;
    dimension2* record = nullptr;
    fsol* solid = nullptr;
    pmi_test_block block{3};
    int saved_polygons = 1, saved_glyphs = 0;
    double saved_units = 1;
};

TEST_F(FsolGraphics, PolygonDataInTheFrame)
{
    pmi_polygons = 1;
    pmi_glyphs = 0;
    write();
    const JtkPMICall* call = entity->findCall("setVisualPolygonData");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(entity->findCall("setVisualPolylines"), nullptr);
    // Offsets 0, 3 (the facet, then the last facet again) closed with 3 x 2; indices 0 1 2 twice;
    // the vertices moved by the data origin.
    const std::vector<double>& n = call->numbers;
    ASSERT_GE(n.size(), 4u);
    EXPECT_EQ(n[0], 3);   // dimension
    EXPECT_EQ(n[1], 3);   // offsets
    EXPECT_EQ(n[3], 3);   // vertices
    // The list ends with the three vertices, nine numbers, each x being 10 more than in the solid.
    const std::vector<double> tail(n.end() - 9, n.end());
    EXPECT_EQ(tail, (std::vector<double>{10, 0, 0, 11, 0, 0, 10, 1, 0}));
    // Both runs are searched for, so the test does not fix where they stand in the list. Adding to
    // i, not subtracting from size(), keeps the bounds right for a short list.
    bool offsets = false, indices = false;
    for (size_t i = 0; i + 2 < n.size(); ++i) offsets |= n[i] == 0 && n[i + 1] == 3 && n[i + 2] == 6;
    for (size_t i = 0; i + 5 < n.size(); ++i)
        indices |= n[i] == 0 && n[i + 1] == 1 && n[i + 2] == 2 && n[i + 3] == 0 && n[i + 4] == 1 && n[i + 5] == 2;
    EXPECT_TRUE(offsets);
    EXPECT_TRUE(indices);
}

TEST_F(FsolGraphics, GlyphsInGlyphSets)
{
    struct Case {
        int mode;
        std::vector<double> primitive;   // kind then vertices
    };
    const Case cases[] = {{3, {1, 10, 0, 0, 11, 0, 0, 10, 1, 0}}, {2, {1, -0.5, -0.5, 0.5, -0.5, -0.5, 0.5}}};
    for (const Case& c : cases) {
        // A new factory for each case keeps the calls and glyph sets of the case before out of the
        // checks; the count of one glyph set below depends on it.
        TearDown();
        SetUp();
        // The modes are set after SetUp, which takes the current globals as the values to restore.
        pmi_polygons = 0;
        pmi_glyphs = c.mode;
        record->graphics[0]->type = 0;   // not a symbol graphic: glyphs
        write();
        EXPECT_EQ(entity->findCall("setVisualPolygonData"), nullptr);
        const JtkPMICall* text = entity->findCall("addVisualTextData");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->texts[0], "a");
        EXPECT_EQ(JtkEntityFactory::getGlyphSetTable()->numGlyphSets(), 1);
    }
    // A symbol graphic in a glyph mode is polygon data.
    TearDown();
    SetUp();
    pmi_polygons = 0;
    pmi_glyphs = 3;
    write();
    // SetUp made the graphic with type 3 again, so it goes out as polygons although pmi_polygons
    // is 0.
    EXPECT_NE(entity->findCall("setVisualPolygonData"), nullptr);
    // Neither polygons nor glyphs: nothing.
    TearDown();
    SetUp();
    pmi_polygons = 0;
    pmi_glyphs = 0;
    write();
    EXPECT_TRUE(entity->calls().empty());
}

} // namespace
