// The small-feature loop on closed solids of plane faces with an edge spike, a pinched face or a
// two-edge lens face, each at tolerances just above and just below the feature's size: prisms
// of height 1 over a square with a thin spike, over two lobes joined by a narrow neck, and a
// unit cube whose front face holds a lens between its top edge and a bent string below it.
// Removed features leave a solid that passes the topology checker, whose volume moves by no
// more than the feature's width times its area, and in which a fresh analysis finds no feature
// below the tolerance; kept ones leave the solid as it was.
#include "brep/repair/small_feature_removal.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/solid_analysis.h"
#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/small_feature_counts.h"
#include "brep/repair/solid_measure.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double SFC_TOL = .01;

// The unit square with a spike of base width w sticking out of its right side: Q (1, .5) to
// the tip (2, .5) and back to W (1, .5 + w), which lies w from Q. Area 1 + w / 2.
int spike_prism(RepairModel& m, double w, std::vector<int>* faces)
{
    return build_prism(m, {0, 0, 1, 0, 1, .5, 2, .5, 1, .5 + w, 1, 1, 0, 1}, faces);
}

// Two lobes joined by a neck of width w at x = 1: a notch from below whose tip (1, .5 - w)
// lies w below the straight top side y = .5. Area .5 + w.
int notch_prism(RepairModel& m, double w, std::vector<int>* faces)
{
    return build_prism(m, {0, 0, 1, .5 - w, 2, 0, 2, .5, 0, .5}, faces);
}

// Two unit squares [0, 1] and [2, 3] joined by a channel of width w along y = .5 whose two
// long sides run parallel, w apart, from x = 1 to x = 2. Area 2 + w.
int channel_prism(RepairModel& m, double w, std::vector<int>* faces)
{
    const double lo = .5 - w / 2, hi = .5 + w / 2;
    return build_prism(m, {0, 0, 1, 0, 1, lo, 2, lo, 2, 0, 3, 0, 3, 1, 2, 1, 2, hi, 1, hi, 1, 1, 0, 1}, faces);
}

// What a fresh analysis at tol finds below tol that the passes remove: short edges, sliver
// faces, edge-edge widths, crossings and minimum widths, one text line each.
std::string sfc_fresh_features(RepairModel& m, int solid, double tol)
{
    std::vector<small_feature> found;
    if (find_small_features(m, solid, tol, &found) != 0) return "analysis failed\n";
    std::string text;
    for (const small_feature& f : found)
        text += std::string(small_feature_names[f.kind]) + " of face " + std::to_string(f.face) + "\n";
    return text;
}

TEST(SmallFeatureClosedSolids, FeatureBelowTheToleranceGoesAndOneAboveStays)
{
    enum { SPIKE, NOTCH, CHANNEL, LENS };
    struct Case {
        const char* name;
        int kind;
        double size;   // the feature's width, in tolerances
        bool removed;
    };
    const Case cases[] = {
        {"spike .9 tol wide", SPIKE, .9, true},          {"spike 1.1 tol wide", SPIKE, 1.1, false},
        {"notch tip .9 tol from the side", NOTCH, .9, true}, {"notch tip 1.1 tol from the side", NOTCH, 1.1, false},
        {"channel .9 tol wide", CHANNEL, .9, true},      {"channel 1.1 tol wide", CHANNEL, 1.1, false},
        {"lens .9 tol wide", LENS, .9, true},            {"lens 1.1 tol wide", LENS, 1.1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UnitsScope mm(1.0);
        RepairModel m;
        std::vector<int> faces;
        const double w = k.size * SFC_TOL;
        int solid = -1;
        // The closed-form volume and the area of the feature's own faces (the walls along a
        // spike, notch or channel, height 1 by length 1; the lens itself).
        double volume = 0, feature_area = 1;
        switch (k.kind) {
        case SPIKE: solid = spike_prism(m, w, &faces), volume = 1 + w / 2; break;
        case NOTCH: solid = notch_prism(m, w, &faces), volume = .5 + w; break;
        case CHANNEL: solid = channel_prism(m, w, &faces), volume = 2 + w; break;
        default: solid = lens_cube(m, w, &faces), volume = 1, feature_area = w / 2; break;
        }
        double area0 = 0, volume0 = 0;
        ASSERT_EQ(measure_solid_area_volume(m.entries(), solid, &area0, &volume0), 0);
        ASSERT_NEAR(volume0, volume, 1e-9);
        ASSERT_EQ(check_brep_topology(m.entries(), solid), 0);
        ASSERT_EQ(euler_characteristic(m, faces), 2);
        ASSERT_EQ(check_viewer_tols(&m.block, solid, SFC_TOL, SFC_TOL, SFC_TOL), 0);
        const std::string before = block_state(m);
        const std::string text =
            capture_progress_lines([&] { EXPECT_EQ(fix_solid_small_features(&m.block, SFC_TOL, solid), 0); });
        const std::vector<int> after = body_faces(m, solid);
        EXPECT_TRUE(faces_form_closed_shell(m, after, SFC_TOL));
        EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
        EXPECT_EQ(euler_characteristic(m, after), 2);
        if (!k.removed) {
            EXPECT_EQ(block_state(m), before);
            EXPECT_EQ(text, "");
            continue;
        }
        // The top face (and for the prisms the bottom face) reports its repair.
        const std::string solid_text = "#AMSG00 Solid " + std::to_string(solid) + " ";
        std::vector<std::string> lines;
        for (int f : {faces[0], faces[1]}) {
            const std::string face_text = std::to_string(f);
            if (k.kind == SPIKE) lines.push_back(solid_text + "Face " + face_text + " Edge ");
            if (k.kind == SPIKE) lines.push_back(" Edge Spike FIXED\n");
            if (k.kind == NOTCH || k.kind == CHANNEL) lines.push_back(solid_text + "Pinched Face " + face_text + " FIXED\n");
        }
        if (k.kind == LENS) lines.push_back(solid_text + "Sliver Face " + std::to_string(faces[6]) + " REMOVED\n");
        for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        double area1 = 0, volume1 = 0;
        ASSERT_EQ(measure_solid_area_volume(m.entries(), solid, &area1, &volume1), 0);
        EXPECT_LE(std::fabs(volume1 - volume), w * feature_area + 1e-9) << volume1;
        EXPECT_EQ(sfc_fresh_features(m, solid, SFC_TOL), "");
    }
}

} // namespace

namespace {

// An open solid of one lens face (a straight edge and a string bent .005 off it, on the plane
// z = 0) loses that face to the sliver pass at tolerance .01: the loop reports the removal; the
// face, its edges, their vertices and the surface go, and the solid's record stays without faces.
TEST(SmallFeatureClosedSolids, SolidWhoseOnlyFaceIsASliverStaysWithoutFaces)
{
    UnitsScope mm(1.0);
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(10, 0, 0);
    const int straight = m.add_line_edge(a, b);
    const int bent = m.add_edge(GCO_STRING, make_string({10, 0, 0, 5, -.005, 0, 0, 0, 0}), b, a);
    const int plane = add_polygon_plane(m, {0, 0, 0, 10, 0, 0, 5, .005, 0});
    const int f = m.add_face(plane, {{{straight, 1}, {bent, 1}}});
    const int solid = m.add_solid({f});
    m.block.items[solid].header->type = GCO_BREP_OPEN;
    m.record<brep>(solid)->complet = 1;
    ASSERT_EQ(check_viewer_tols(&m.block, solid, SFC_TOL, SFC_TOL, SFC_TOL), 0);
    const std::string text =
        capture_progress_lines([&] { EXPECT_EQ(fix_solid_small_features(&m.block, SFC_TOL, solid), 0); });
    EXPECT_NE(text.find("#AMSG00 Solid " + std::to_string(solid) + " Sliver Face " + std::to_string(f) + " REMOVED\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("deletion of solid"), std::string::npos) << text;
    for (int id : {f, straight, bent, plane, a, b}) EXPECT_FALSE(m.live(id)) << id;
    ASSERT_TRUE(m.live(solid));
    EXPECT_EQ(m.type_of(solid), GCO_BREP_OPEN);
    EXPECT_TRUE(body_faces(m, solid).empty());
}

} // namespace

namespace {

// The feature solids' analysis attributes at tolerance .01 with features .9 tol wide, for each
// setting of the three tolerances (a tolerance of 0 switches its measurements off; crossings
// and minimum widths need the width tolerance's segment boxes too), against closed forms. The
// edge-edge width is the largest distance of a use's samples (pulled in by a thousandth of its
// length at each end) from its neighbour: on the spike's top face .999 w for the spike and
// .999 w / sqrt(1 + w^2) for the edge it runs back along, 2 tol for the others. The notch's
// minimum width is w between its tip (1, .5 - w, 1) and (1, .5, 1) on the straight side. The
// lens is a sliver of width h; with slivers off its uses get edge-edge widths: h from the bent
// string (a sample on its middle point) and h / sqrt(1 + 4 h^2) from the straight edge's middle.
TEST(SmallFeatureClosedSolids, FeatureAttributesForEachToleranceSetting)
{
    const double w = .9 * SFC_TOL, far = 2 * SFC_TOL;
    struct Setting {
        const char* name;
        double sliver, width, intersect;
    };
    const Setting settings[] = {{"all on", SFC_TOL, SFC_TOL, SFC_TOL},
                                {"sliver off", 0, SFC_TOL, SFC_TOL},
                                {"width off", SFC_TOL, 0, SFC_TOL},
                                {"intersect off", SFC_TOL, SFC_TOL, 0}};
    auto expect_values = [](const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < want.size(); k++) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
    };
    for (const Setting& t : settings) {
        SCOPED_TRACE(t.name);
        UnitsScope mm(1.0);
        {
            RepairModel m;
            std::vector<int> faces;
            const int solid = spike_prism(m, w, &faces);
            ASSERT_EQ(check_viewer_tols(&m.block, solid, t.sliver, t.width, t.intersect), 0);
            const std::vector<double> widths = double_attribute_values(m, faces[0], FACE_EDGE_EDGE_WIDTH_ATTR);
            if (t.width > 0)
                expect_values(widths, {far, far, .999 * w / std::sqrt(1 + w * w), .999 * w, far, far, far});
            else
                EXPECT_TRUE(widths.empty());
        }
        {
            RepairModel m;
            std::vector<int> faces;
            const int solid = notch_prism(m, w, &faces);
            ASSERT_EQ(check_viewer_tols(&m.block, solid, t.sliver, t.width, t.intersect), 0);
            const std::vector<double> pinch = double_attribute_values(m, faces[0], FACE_MIN_WIDTH_ATTR);
            if (t.width > 0 && t.intersect > 0) {
                ASSERT_EQ(pinch.size(), 9u);
                // The curves of an edge at the tip and of the straight side (the top face's
                // fourth edge).
                const face* top = m.face_of(faces[0]);
                const int tip1 = m.edge_of(top->edgeptr[0])->curvid, tip2 = m.edge_of(top->edgeptr[1])->curvid;
                EXPECT_TRUE(pinch[0] == tip1 || pinch[0] == tip2) << pinch[0];
                EXPECT_EQ(pinch[1], m.edge_of(top->edgeptr[3])->curvid);
                expect_values(std::vector<double>(pinch.begin() + 2, pinch.end()), {w, 1, .5 - w, 1, 1, .5, 1});
            } else {
                EXPECT_TRUE(pinch.empty());
            }
        }
        {
            RepairModel m;
            std::vector<int> faces;
            const int solid = lens_cube(m, w, &faces);
            ASSERT_EQ(check_viewer_tols(&m.block, solid, t.sliver, t.width, t.intersect), 0);
            const std::vector<double> sliver = double_attribute_values(m, faces[6], FACE_SLIVER_WIDTH_ATTR);
            const std::vector<double> widths = double_attribute_values(m, faces[6], FACE_EDGE_EDGE_WIDTH_ATTR);
            if (t.sliver > 0) {
                expect_values(sliver, {w});
                EXPECT_TRUE(widths.empty());
            } else {
                EXPECT_TRUE(sliver.empty());
                expect_values(widths, {w, w / std::sqrt(1 + 4 * w * w)});
            }
        }
    }
}

} // namespace
