// Bodies of every entity type this library reads and writes: a block holding one or more
// entities of each type is written, read back and written again, in both forms; the two
// files must be byte for byte the same, and key values are checked against the source.
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Appends an entry whose he_id is its position in the list. The entry takes over the record, and
// free_entries releases it together with the header made here. A null record is accepted at this
// point; the round-trip test checks for it before writing.
void add_entry(std::vector<gco_data>& items, int type, void* record)
{
    gco_data e{};
    e.he_id = static_cast<int32_t>(items.size());
    e.mark = -1;
    e.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'n');
    e.data = record;
    items.push_back(e);
}

// Builds the list that the round-trip test writes. That test picks entries by position, such as 5
// for the string of two sections, 8 for the NURBS curve and 18 for the torus, so a new entry
// belongs at the end unless those numbers are changed as well.
std::vector<gco_data> make_geometry_entries()
{
    std::vector<gco_data> items;
    add_entry(items, GCO_POINT, create_point(POINT_XYZ, 1.5, -2.25, 1e-12));
    const double vertex[3] = {1, 2, 0};
    // The rows are unit vectors at right angles, turned a quarter about the third axis, so
    // exchanged rows or signs change the written file.
    const double frame[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    add_entry(items, GCO_CONIC, create_conic(CONIC_ARC, vertex, 5.0, 0.0, M_PI, frame));
    add_entry(items, GCO_CONIC, create_conic(CONIC_ELLIPSE, vertex, 0.5, 4.0, 2.0, 0.0, 2 * M_PI, frame));
    add_entry(items, GCO_CONIC, create_conic(CONIC_HYPERBOLA, vertex, 0.0, 3.0, 1.0, -1.0, 1.0, frame));
    add_entry(items, GCO_CONIC, create_conic(CONIC_PARABOLA, vertex, 0.25, 2.0, -1.0, 1.0, frame));
    // A string of two sections: the writer writes both and the reader must read both.
    const double first[6] = {0, 0, 0, 1, 0, 0};
    const double second[9] = {1, 0, 0, 1, 1, 0, 2, 2, 2};
    string* two = create_string(STRING_OP_ARRAY, 2, first, STRING_OP_ARRAY, 3, second, STRING_OP_END);
    add_entry(items, GCO_STRING, two);
    add_entry(items, GCO_PCURVE, create_pcurve(-1));
    // Each pole is a point followed by its weight. Just the second pole has a weight other than 1,
    // and the test reads back that 0.5.
    const double poles[4][4] = {{0, 0, 0, 1}, {1, 1, 0, 0.5}, {2, 0, 0, 1}, {3, 1, 0, 1}};
    add_entry(items, GCO_PCURVE, create_pcurve(PCURVE_UNIFORM, 3, 4, &poles[0][0]));
    // The knot count is poles plus degree minus one: 4 + 2 - 1 = 5. The surface below keeps the
    // same rule in both directions, with 3 + 2 - 1 = 4 and 2 + 1 - 1 = 2.
    const double knots[5] = {0, 0, 0.5, 1, 1};
    const double origin[3] = {10, 20, 30};
    const double extents[2] = {0.1, 0.9};
    add_entry(items, GCO_PCURVE,
              create_pcurve(PCURVE_NURBS, 2, 4, &poles[0][0], knots, origin, 1, extents, 0, 1, 0, 128, 1));
    add_entry(items, GCO_PSURFACE, create_psurface(-1));
    // Three by two poles with the first direction running fastest: the first three rows have y =
    // 0, the next three y = 1.
    const double grid[6][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 2, 0.5}, {2, 1, 0, 1}};
    const double uknots[4] = {0, 0, 1, 1}, vknots[2] = {0, 1};
    add_entry(items, GCO_PSURFACE,
              create_psurface(PSURFACE_NURBS, 2, 1, 3, 2, &grid[0][0], 7.5, uknots, vknots, origin, 0, 1, 1, 0, 0, 143,
                              0));
    add_entry(items, GCO_TCYLINDER, create_tcylinder(-1));
    add_entry(items, GCO_SREVOLUTION, create_srevolution(-1));
    add_entry(items, GCO_RSURFACE, create_rsurface(-1));
    const double org[3] = {0, 0, 5}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    add_entry(items, GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, -5.0, org, u, v));
    const double centre[3] = {1, 2, 3}, ref[3] = {1, 0, 0}, axis[3] = {0, 0, 1};
    add_entry(items, GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.5, centre, ref, axis));
    add_entry(items, GCO_CONE, create_cone(CONE_FULL, 2.5, 0.25, centre, ref, axis));
    add_entry(items, GCO_SPHERE, create_sphere(SPHERE_FULL, 4.0, centre, ref, axis));
    add_entry(items, GCO_TORUS, create_torus(TORUS_FULL, 10.0, 1.5, centre, ref, axis));
    // The second word has its top bit set, so reading it back as a signed number would fail the
    // comparison with 0xABCD.
    const uint16_t mask[2] = {0x1234, 0xABCD};
    add_entry(items, GCO_DRAWING, create_drawing(DRAWING_CREATE, "sheet", 1, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0, nullptr,
                                                 17, mask, 32, mask, 5, 6));
    add_entry(items, GCO_VIEW, create_view(-1));
    add_entry(items, GCO_ESPACE, create_espace(-1));
    add_entry(items, GCO_VIEW_3D, create_view_3d(-1, nullptr, nullptr, nullptr, nullptr));
    return items;
}

// Wraps the vector's own storage in a block so that free_entity_data can work on it. The array
// still belongs to the vector, so free_gco_block is kept for blocks filled by read_gco_file. The
// records go before the headers.
void free_entries(std::vector<gco_data>& items)
{
    gco_block block{items.data(), static_cast<int32_t>(items.size()), static_cast<int32_t>(items.size()), 0};
    for (int i = 0; i < block.count; ++i) free_entity_data(block.items, i);
    for (gco_data& e : items) free_entity_header(&e.header);
}

// Comparing the two files finds whatever the reader drops or changes, since the same writer made
// both. A value the writer itself leaves out would be missing from both files alike, which is why
// some values are also compared with the source.
TEST(GcoBodies, EveryTypeSurvivesWriteReadWriteInBothForms)
{
    scratch_dir dir;
    progress_capture capture;
    for (int mode : {TEXT, BINARY}) {
        std::vector<gco_data> items = make_geometry_entries();
        for (const gco_data& e : items) ASSERT_NE(nullptr, e.data) << int(e.header->type);
        std::string first = dir.file("first.gco"), second = dir.file("second.gco");
        ASSERT_EQ(0, put_gco_file(first.c_str(), mode, items.data(), static_cast<int>(items.size())));
        gco_block block{};
        // The read returns the number of entities, so a single entity that fails or is skipped
        // already stops the test here.
        ASSERT_EQ(static_cast<int>(items.size()), read_gco_file(first.c_str(), &block)) << capture.text();
        ASSERT_EQ(0, put_gco_file(second.c_str(), mode, block.items, block.count));
        EXPECT_EQ(read_whole_file(first), read_whole_file(second)) << mode;
        // With this variable set, a run also writes into the source tree, one file for each of the
        // two forms.
        if (std::getenv("QN_UPDATE_GOLDEN"))   // also the fuzzer's seeds of every type
            write_whole_file(std::string(QN_SOURCE_DIR) + "/fuzz/corpus/gco_read/all_types_" +
                                 (mode == TEXT ? "text" : "binary") + ".rzf",
                             read_whole_file(first));

        // Spot checks against the source.
        const string* s = static_cast<const string*>(block.items[5].data);
        // The positions used from here on are those of make_geometry_entries.
        ASSERT_EQ(2, s->nsections);
        EXPECT_EQ(3, s->sections[1].npoints);
        // This is the last of the nine numbers of the second section, so the section has arrived
        // to its end.
        EXPECT_EQ(2.0, s->sections[1].points[2][2]);
        const pcurve* nurbs = static_cast<const pcurve*>(block.items[8].data);
        EXPECT_EQ('n', nurbs->form);
        EXPECT_EQ(0.5, nurbs->points[1][3]);
        EXPECT_EQ(128, nurbs->iges_type);
        EXPECT_EQ(0.9, nurbs->extents[1]);
        const pcurve* uniform = static_cast<const pcurve*>(block.items[7].data);
        EXPECT_EQ('s', uniform->form);
        EXPECT_EQ(4, uniform->npoints);
        const torus* t = static_cast<const torus*>(block.items[18].data);
        EXPECT_EQ(10.0, t->major_radius);
        EXPECT_EQ(1.5, t->minor_radius);
        const drawing* d = static_cast<const drawing*>(block.items[19].data);
        EXPECT_EQ(0xABCD, d->layer_mask[1]);
        free_gco_block(&block);
        free_entries(items);
    }
}

// The fault is put into a valid tcylinder after its creation, and the writer has to refuse it by
// returning -1 instead of writing a generator that could not be read.
TEST(GcoBodies, GeneratorOfAnUnknownCurveTypeFailsTheEntity)
{
    scratch_dir dir;
    progress_capture capture;
    std::vector<gco_data> items;
    tcylinder* t = create_tcylinder(-1);
    t->generator->curve_type = 4;   // not a curve a generator can hold
    add_entry(items, GCO_TCYLINDER, t);
    std::string path = dir.file("gen.gco");
    EXPECT_EQ(-1, put_gco_file(path.c_str(), BINARY, items.data(), 1));
    // The generator gets a valid curve type again before free_entries releases it along with the
    // tcylinder.
    t->generator->curve_type = GCO_STRING;
    free_entries(items);
}

// Each case is a small text file with one entity whose body carries a bad count or type. The first
// string claims -1 sections, the second one section of -5 points. The read has to return -1 and
// report the expected message.
TEST(GcoBodies, BodiesWithImpossibleCountsFailToRead)
{
    struct bad_body {
        const char* body;   // after a frame header of the type
        int type;
        const char* message;
    };
    const bad_body cases[] = {
        {"1,-1\n", GCO_STRING, "Error in creation of string object"},
        {"1,1,-5\n", GCO_STRING, "Error in creation of string object"},
        {"1,110,2,0\n", GCO_PCURVE, "Error in creation of pcurve object"},
        {"1,110,2,30000,1,2\n", GCO_PCURVE, "Error in creation of pcurve object"},
        {"1,115,1,1,-2,-3,0\n", GCO_PSURFACE, "Error in creation of psurface object"},
        {"1,120,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n", GCO_CONIC, "Error for gco id 0 - conic entity"},
        {"1,0,1,4,1\n", GCO_TCYLINDER, "Error in creation of generator object"},
        // A shell with a negative face count.
        {"1,1,1,-4\n", GCO_BREP_CLOSED, "Error in creation of brep object"},
    };
    scratch_dir dir;
    for (const bad_body& c : cases) {
        progress_capture capture;
        std::string path = dir.file("bad.gco");
        // The frame header is the same for all cases except for the type number. The spaces keep
        // the file from ending right after the body, yet leave far too little room for the 30000
        // points of one case.
        write_whole_file(path, "QNC GCO ,9,1,1\n#0,0,0,2," + std::to_string(c.type) + ",0,109,0,121,121,110,10,0,1,0\n" +
                                   c.body + std::string(80, ' '));
        gco_block block{};
        EXPECT_EQ(-1, read_gco_file(path.c_str(), &block)) << c.body;
        EXPECT_NE(std::string::npos, capture.text().find(c.message)) << capture.text();
        // Every message of the failed body names the file and the entity.
        std::istringstream lines(capture.text());
        // The conic case reports with other words, so this check applies to the messages about
        // creation, of which one failed body may give several.
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Error in creation of") != std::string::npos) {
                EXPECT_NE(std::string::npos, line.find(" - gco file " + path + ", gco id 0")) << line;
            }
        }
        // The block still has its item after the failed read, marked by an he_id of -1 and without
        // a record, and is freed like any other.
        EXPECT_EQ(-1, block.items[0].he_id);
        EXPECT_EQ(nullptr, block.items[0].data);
        free_gco_block(&block);
    }
}

// A member count below zero (a damaged file; the writer never writes one) has no members after
// it: the detail or group reads as an empty one, so that its live entry holds a record, and
// the next entity is read in step.
TEST(GcoBodies, NegativeMemberCountReadsAsAnEmptyDetail)
{
    scratch_dir dir;
    // Both types are held in the same detail record, so one loop with one cast covers them.
    for (int type : {GCO_DETAIL, GCO_GROUP}) {
        progress_capture capture;
        const std::string header = ",0,2," + std::to_string(type) + ",0,109,0,121,121,110,10,0,1,0\n";
        std::string path = dir.file("negative.gco");
        // The first entity has the count -1, the second a count of 1 and the member 0. A reader
        // that looked for members after the -1 would run into the line of the second entity, and
        // the count of 2 below would not come out.
        write_whole_file(path, "QNC GCO ,9,2,1\n#0,5" + header + "1,-1\n#1,6" + header + "1,1,0\n" +
                                   std::string(80, ' '));
        gco_block block{};
        ASSERT_EQ(2, read_gco_file(path.c_str(), &block)) << capture.text();
        for (int i = 0; i < 2; ++i) {
            const gco_data& e = block.items[i];
            EXPECT_GE(e.he_id, 0) << type << " " << i;
            ASSERT_NE(nullptr, e.data) << type << " " << i;
            // The record carries a type of its own, which must agree with the header so that an
            // empty group does not turn into a detail.
            EXPECT_EQ(type, static_cast<const detail*>(e.data)->type);
        }
        // The count is stored as 0, not as the -1 from the file, so loops over the members have
        // nothing to do.
        EXPECT_EQ(0, static_cast<const detail*>(block.items[0].data)->num_ents);
        EXPECT_EQ(1, static_cast<const detail*>(block.items[1].data)->num_ents);
        free_gco_block(&block);
    }
}

}  // namespace
