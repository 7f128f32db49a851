// Golden files: a small fixed block written in both forms must give exactly the committed
// files, and the committed files must read back into that block. QN_UPDATE_GOLDEN=1
// rewrites the files (for an intended change of the format only).
#include "gcofile/gco_file.h"
#include "gcofile/gco_test_support.h"

#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/relations.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

gco_data entry(int id, int type, void* record, char state = 'n')
{
    gco_data e{};
    e.he_id = id;
    e.mark = 0;
    e.header = create_entity_header(600, type, 3, 'm', 'y', 'y', state);
    e.data = record;
    return e;
}

std::vector<gco_data> make_golden_entries()
{
    std::vector<gco_data> items;
    items.push_back(entry(0, GCO_POINT, create_point(POINT_XYZ, 1.0, 0.1, -2.5)));
    const double vertex[3] = {0, 0, 0};
    const double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    items.push_back(entry(1, GCO_CONIC, create_conic(CONIC_ARC, vertex, 10.0, 0.0, 1.5, frame), 'g'));
    const double a[6] = {0, 0, 0, 1, 0, 0};
    const double b[6] = {1, 0, 0, 1, 1, 0};
    items.push_back(entry(2, GCO_STRING, create_string(STRING_OP_ARRAY, 2, a, STRING_OP_ARRAY, 2, b, STRING_OP_END)));
    const double poles[3][4] = {{0, 0, 0, 1}, {1, 1, 0, 0.7071067811865476}, {2, 0, 0, 1}};
    const double knots[4] = {0, 0, 1, 1};
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {0, 1};
    items.push_back(
        entry(3, GCO_PCURVE, create_pcurve(PCURVE_NURBS, 2, 3, &poles[0][0], knots, origin, 0, extents, 0, 1, 0, 0, 1)));
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    items.push_back(entry(4, GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v)));
    const uint16_t mask[2] = {0x0180, 0x00F0};
    const int32_t views[1] = {6};
    items.push_back(entry(5, GCO_DRAWING, create_drawing(DRAWING_CREATE, "Sheet:1", 1, 1.0, 0.0, 0.0, 420.0, 297.0,
                                                         1.0, 1, views, 20, mask, 0, nullptr, 0, 0)));
    const double eye[3] = {0, 0, 0}, x[3] = {1, 1, 0}, y[3] = {1, -1, 0};
    items.push_back(entry(6, GCO_VIEW_3D, create_view_3d(VIEW_3D_CREATE_COPY, "Active View", eye, x, y, 1, 0.0, 0,
                                                         0.0, 0.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0)));
    gco_data dead = entry(GCO_DEAD_REDUNDANT_EDGE, 0, nullptr, 'g');
    items.push_back(dead);
    items[0].attributes = create_attributes(ATTR_CREATE_VARARGS, 3, 1001, 'k', "TAG", 't', 1, "corner, \"A\"", 1002,
                                            'u', "COLOUR", 'i', 2, 100, 16711680, 7, 'u', "weight", 'f', 1, 0.1);
    relation rel[1] = {{'p', 0, 3}};
    items[3].relations = create_relations(1701, 1, rel);
    return items;
}

void free_entries(std::vector<gco_data>& items)
{
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        free_entity_data(items.data(), i);
        free_entity_header(&items[i].header);
        if (items[i].attributes) free_attributes(&items[i].attributes);
        if (items[i].relations) free_relations(&items[i].relations);
    }
}

TEST(GcoGolden, SmallBlockMatchesTheCommittedFilesInBothForms)
{
    scratch_dir dir;
    progress_capture capture;
    const double saved_units = units_factor;
    units_factor = 25.4;
    for (int mode : {1, 0}) {
        std::string golden = std::string(QN_TEST_DATA_DIR) + (mode == 1 ? "/gcofile/small_text.rzf" : "/gcofile/small_binary.rzf");
        std::vector<gco_data> items = make_golden_entries();
        std::string path = dir.file("golden.rzf");
        ASSERT_EQ(0, put_gco_file(path.c_str(), mode, items.data(), static_cast<int>(items.size())));
        if (std::getenv("QN_UPDATE_GOLDEN")) write_whole_file(golden, read_whole_file(path));
        EXPECT_EQ(read_whole_file(golden), read_whole_file(path)) << golden;
        gco_block block{};
        ASSERT_EQ(static_cast<int>(items.size()), read_gco_file(golden.c_str(), &block));
        EXPECT_EQ(25.4, units_factor);
        std::string again = dir.file("again.rzf");
        ASSERT_EQ(0, put_gco_file(again.c_str(), mode, block.items, block.count));
        EXPECT_EQ(read_whole_file(golden), read_whole_file(again));
        free_gco_block(&block);
        free_entries(items);
    }
    units_factor = saved_units;
}

// The committed text file checked against bytes worked out by hand from the file layout, not
// by the writer: the magic and file header (version 9, 8 entries, units 25.4) on the first
// line, and the frame of entry 1 (marker, he_id 1, mark 0, then its header block: version 2,
// type 2 (conic), layer 3, space 'm' (109), extra 0, 'y' (121), 'y', state 'g' (103)).
TEST(GcoGolden, TextFileStartsWithTheHandWorkedHeaderAndFrame)
{
    const std::string text = read_whole_file(std::string(QN_TEST_DATA_DIR) + "/gcofile/small_text.rzf");
    EXPECT_EQ(text.rfind("QNC GCO ,9,8,25.4\n", 0), 0u);
    EXPECT_NE(text.find("\n#1,1,0,2,2,3,109,0,121,121,103,"), std::string::npos);
    EXPECT_NE(text.find("\n1,1,0.1,-2.5\n"), std::string::npos);  // the point body: version 1, x, y, z
}

}  // namespace
