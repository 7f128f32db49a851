// MERGEN over bodies with redundant topology: two cubes united face to face leave coplanar face
// pairs and collinear edge pairs that merge into the faces and edges of one box (closed form:
// 6 faces, 12 edges, the volume and area of the box); the two halves of a split cylinder side
// merge back into one face; the halves of a split sphere stay apart; a body with nothing to
// merge answers 48. Half turns of a helical strip on a cylinder stay apart (a band of half
// turns between two circles merges). A unifier that outlasts its time budget leaves the body as
// it was and MERGEN answers 157; the next MERGEN with time enough merges. A unified result
// must cover the area and bound the volume of the faces it replaces, on free-form surfaces too,
// a face rebuilt unchanged counting on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>

#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/psk_records.h"

// Edge of the cubes united side by side in the tests below (metres).
const double kCubeSide = 0.01;

// Two cubes of kCubeSide united side by side in a new session: one body whose faces are
// pieces of the box's six. 0 with the body in *body.
int united_cubes(int* body)
{
    psk_session_reset();
    const double next_origin[3] = {kCubeSide, 0, 0};
    CubeBody left = make_cube(kCubeSide), right = make_cube(kCubeSide, next_origin);
    int tools = tag_list({right.body}), result = 0, count = 0, ifail = 0;
    UNIBYS(&left.body, &tools, &result, &count, &ifail);
    if (ifail != 0 || count != 1) return -1;
    *body = read_tags(result)[0];
    delete_entity(result);
    return 0;
}

TEST(Merge, UnitedCubesMergeIntoOneBox)
{
    const double side = kCubeSide;
    int body = 0, ifail = 0;
    ASSERT_EQ(united_cubes(&body), 0);
    const std::vector<int> pieces = entities_of(body, PSK_CLASS_FACE);
    ASSERT_GT(pieces.size(), 6u);

    MERGEN(&body, &ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_EQ(entities_of(body, PSK_CLASS_FACE).size(), 6u);
    EXPECT_EQ(entities_of(body, PSK_CLASS_EDGE).size(), 12u);
    EXPECT_EQ(entities_of(body, PSK_CLASS_VERTEX).size(), 8u);
    double area = 0, volume = 0;
    mass_of(body, &area, &volume);
    EXPECT_NEAR(volume, 2 * side * side * side, 1e-12);
    EXPECT_NEAR(area, 10 * side * side, 1e-12);
    EXPECT_TRUE(check_faults(body).empty());
    // Each merged face carries the tag of one of its pieces: no tag of the result is new.
    for (int f : entities_of(body, PSK_CLASS_FACE))
        EXPECT_NE(std::find(pieces.begin(), pieces.end(), f), pieces.end()) << f;

    MERGEN(&body, &ifail);
    EXPECT_EQ(ifail, 48);
}

TEST(Merge, NothingToMergeLeavesTheBodyAndAnswers48)
{
    psk_session_reset();
    CubeBody cube = make_cube(0.01);
    int ifail = 0;
    MERGEN(&cube.body, &ifail);
    EXPECT_EQ(ifail, 48);
    const std::vector<int> faces = entities_of(cube.body, PSK_CLASS_FACE);
    ASSERT_EQ(faces.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(faces[k], cube.face(k));
    int dead = cube.body + 100000;
    MERGEN(&dead, &ifail);
    EXPECT_EQ(ifail, 22);
}

TEST(Merge, SplitCylinderSideMergesBackAndSphereHalvesStayApart)
{
    constexpr double pi = 3.14159265358979323846;
    struct MergeSplitCase {
        const char* name;
        bool sphere;
        int merged_ifail;
        int faces_after;
    };
    const MergeSplitCase cases[] = {{"cylinder", false, 0, 3}, {"sphere", true, 48, 2}};
    const double r = 0.01, h = 0.03, origin[3] = {0.1, 0.2, 0.3}, axis[3] = {0, 0, 1};
    for (const MergeSplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        int body = 0, ifail = 0, added = 0;
        if (c.sphere)
            CRSPSO(origin, &r, &body, &ifail);
        else
            CRCYSO(origin, axis, &r, &h, &body, &ifail);
        ASSERT_EQ(ifail, 0);
        SPLTEN(&body, &added, &ifail);
        ASSERT_EQ(ifail, 0);
        ASSERT_EQ(added, 1);
        const std::vector<int> pieces = entities_of(body, PSK_CLASS_FACE);

        MERGEN(&body, &ifail);
        EXPECT_EQ(ifail, c.merged_ifail);
        const std::vector<int> faces = entities_of(body, PSK_CLASS_FACE);
        EXPECT_EQ(faces.size(), static_cast<size_t>(c.faces_after));
        for (int f : faces) EXPECT_NE(std::find(pieces.begin(), pieces.end(), f), pieces.end()) << f;
        const double want_area = c.sphere ? 4 * pi * r * r : 2 * pi * r * (r + h);
        const double want_volume = c.sphere ? 4.0 / 3.0 * pi * r * r * r : pi * r * r * h;
        double area = 0, volume = 0;
        mass_of(body, &area, &volume);
        EXPECT_NEAR(volume, want_volume, 1e-6 * want_volume);
        EXPECT_NEAR(area, want_area, 1e-6 * want_area);
        EXPECT_TRUE(check_faults(body).empty());
    }
}

namespace {

constexpr double pi = 3.14159265358979323846;

// A sheet of `half_turns` faces on one cylinder of radius r about z, each half a turn wide:
// between two helices `rise` apart per turn (two circles when `rise` is 0), a line along the
// axis between neighbours. Edges are made from their uv lines, their 3-D curves fitted
// (helices come out as B-splines).
TopoDS_Shell strip_of_half_turns(int half_turns, double rise) {
  const double r = 0.0025, width = 0.0004, slope = rise / (2 * pi);
  Handle(Geom_CylindricalSurface) cylinder = new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), r);
  BRep_Builder b;
  std::map<int, TopoDS_Vertex> low, high;  // at u = k pi
  for (int k = 0; k <= half_turns; ++k) {
    b.MakeVertex(low[k], cylinder->Value(k * pi, slope * k * pi), 1e-7);
    b.MakeVertex(high[k], cylinder->Value(k * pi, slope * k * pi + width), 1e-7);
  }
  auto uv_edge = [&](const gp_Pnt2d& from, const gp_Pnt2d& to, const TopoDS_Vertex& v0, const TopoDS_Vertex& v1) {
    Handle(Geom2d_Line) line = new Geom2d_Line(from, gp_Dir2d(gp_Vec2d(from, to)));
    TopoDS_Edge e = BRepBuilderAPI_MakeEdge(line, cylinder, v0, v1, 0, from.Distance(to));
    BRepLib::BuildCurves3d(e);
    return e;
  };
  std::map<int, TopoDS_Edge> across;
  for (int k = 0; k <= half_turns; ++k) {
    const double u = k * pi;
    across[k] = uv_edge(gp_Pnt2d(u, slope * u), gp_Pnt2d(u, slope * u + width), low[k], high[k]);
  }
  TopoDS_Shell shell;
  b.MakeShell(shell);
  for (int k = 0; k < half_turns; ++k) {
    const double u0 = k * pi, u1 = u0 + pi;
    TopoDS_Edge bottom = uv_edge(gp_Pnt2d(u0, slope * u0), gp_Pnt2d(u1, slope * u1), low[k], low[k + 1]);
    TopoDS_Edge top = uv_edge(gp_Pnt2d(u0, slope * u0 + width), gp_Pnt2d(u1, slope * u1 + width), high[k], high[k + 1]);
    TopoDS_Wire wire = BRepBuilderAPI_MakeWire(bottom, across[k + 1], TopoDS::Edge(top.Reversed()),
                                               TopoDS::Edge(across[k].Reversed()));
    b.Add(shell, BRepBuilderAPI_MakeFace(cylinder, wire, Standard_True).Face());
  }
  return shell;
}

}  // namespace

TEST(Merge, HalfTurnsOfAHelicalStripStayApart)
{
    struct StripCase {
        const char* name;
        int half_turns;
        double rise;
        int ifail;
        size_t faces_after;
    };
    const StripCase cases[] = {{"band between circles", 2, 0.0, 0, 1}, {"helical strip of two turns", 4, 0.001, 48, 4}};
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        const int body = psk_import_shape(strip_of_half_turns(c.half_turns, c.rise), PSK_BODY_SHEET);
        const std::vector<int> pieces = entities_of(body, PSK_CLASS_FACE);
        ASSERT_EQ(pieces.size(), static_cast<size_t>(c.half_turns));
        double area_before = 0, volume = 0;
        mass_of(body, &area_before, &volume);
        int ifail = -1;
        MERGEN(&body, &ifail);
        EXPECT_EQ(ifail, c.ifail);
        const std::vector<int> faces = entities_of(body, PSK_CLASS_FACE);
        EXPECT_EQ(faces.size(), c.faces_after);
        for (int f : faces) EXPECT_NE(std::find(pieces.begin(), pieces.end(), f), pieces.end()) << f;
        // Width 0.4 mm round a radius of 2.5 mm, half a turn per piece (the helix's slant
        // leaves the area of a strip cut square to the axis).
        double area = 0;
        mass_of(body, &area, &volume);
        EXPECT_NEAR(area, c.half_turns * pi * 0.0025 * 0.0004, 1e-9);
        EXPECT_NEAR(area, area_before, 1e-12);
    }
}

TEST(Merge, UnifierOutlastingItsBudgetLeavesTheBodyAndAnswers157)
{
    const double side = kCubeSide;
    int body = 0, ifail = 0;
    ASSERT_EQ(united_cubes(&body), 0);
    const std::vector<int> pieces = entities_of(body, PSK_CLASS_FACE);
    const std::vector<int> edges = entities_of(body, PSK_CLASS_EDGE);

    // A microsecond: the unifier has not done when MERGEN stops waiting for it.
    psk_merge_time_budget(1e-6);
    MERGEN(&body, &ifail);
    EXPECT_EQ(ifail, 157);
    EXPECT_EQ(entities_of(body, PSK_CLASS_FACE), pieces);
    EXPECT_EQ(entities_of(body, PSK_CLASS_EDGE), edges);
    double area = 0, volume = 0;
    mass_of(body, &area, &volume);
    EXPECT_NEAR(volume, 2 * side * side * side, 1e-12);
    EXPECT_TRUE(check_faults(body).empty());

    psk_merge_time_budget(0);
    MERGEN(&body, &ifail);
    EXPECT_EQ(ifail, 0);
    EXPECT_EQ(entities_of(body, PSK_CLASS_FACE).size(), 6u);
}

TEST(Merge, ResultMustCoverTheAreaAndVolumeOfTheFacesItReplaces)
{
    // Two plate halves fused and drilled across their joint: the unifier's own result stands for
    // the faces it replaces; a plate without the hole (valid faces, more area and volume) does not.
    TopoDS_Shape halves = BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 20, 20, 5).Shape(),
                                           BRepPrimAPI_MakeBox(gp_Pnt(20, 0, 0), 20, 20, 5).Shape())
                              .Shape();
    TopoDS_Shape drilled =
        BRepAlgoAPI_Cut(halves, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 10, -1), gp::DZ()), 4, 7).Shape()).Shape();
    ShapeUpgrade_UnifySameDomain unify(drilled, true, true, false);
    unify.Build();
    EXPECT_TRUE(psk_merge_result_sound(drilled, unify.Shape()));
    EXPECT_FALSE(psk_merge_result_sound(drilled, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 20, 5).Shape()));
    // Two quarter turns of a cylinder wall joined into the half turn they make: their volume
    // shares, taken about one point, add up to the half turn's.
    Handle(Geom_CylindricalSurface) wall = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(3, 4, 0), gp::DZ()), 10.0);
    const double pi = std::acos(-1.0);
    TopoDS_Compound quarters;
    BRep_Builder builder;
    builder.MakeCompound(quarters);
    builder.Add(quarters, BRepBuilderAPI_MakeFace(wall, 0.0, pi / 2, 0.0, 5.0, 1e-7).Face());
    builder.Add(quarters, BRepBuilderAPI_MakeFace(wall, pi / 2, pi, 0.0, 5.0, 1e-7).Face());
    EXPECT_TRUE(psk_merge_result_sound(quarters, BRepBuilderAPI_MakeFace(wall, 0.0, pi, 0.0, 5.0, 1e-7).Face()));
}

TEST(Merge, ResultOnFreeFormFacesMustBoundTheVolumeOfTheFacesItReplaces)
{
    // Faces on a sphere, which only OCCT's integration measures (areas first, volume shares only
    // when the areas agree). The halves of a patch joined into the patch stand for it; the patch
    // rebuilt turned over (one area, the opposite volume share) does not, nor does a smaller one.
    const double pi = std::acos(-1.0);
    Handle(Geom_SphericalSurface) ball = new Geom_SphericalSurface(gp_Ax3(gp_Pnt(1, 2, 3), gp::DZ()), 10.0);
    auto patch = [&](double u0, double u1) { return BRepBuilderAPI_MakeFace(ball, u0, u1, -pi / 4, pi / 4, 1e-7).Face(); };
    BRep_Builder builder;
    TopoDS_Compound halves;
    builder.MakeCompound(halves);
    builder.Add(halves, patch(0.0, pi / 4));
    builder.Add(halves, patch(pi / 4, pi / 2));
    struct {
        const char* what;
        TopoDS_Shape before, after;
        bool sound;
    } cases[] = {
        {"halves joined", halves, patch(0.0, pi / 2), true},
        {"patch turned over", patch(0.0, pi / 2), patch(0.0, pi / 2).Reversed(), false},
        {"halves joined short", halves, patch(0.0, 0.45 * pi), false},
    };
    for (const auto& c : cases) EXPECT_EQ(psk_merge_result_sound(c.before, c.after), c.sound) << c.what;
}

TEST(Merge, FaceRebuiltUnchangedCountsOnBothSides)
{
    // The unifier rebuilds every face of a body whose edges it joins. A face rebuilt on the same
    // surface with the same edges run the same ways stands for itself: its area still counts in
    // the scale the others are held to. Rebuilt turned over, or as another patch of the same size
    // on the same surface (same area and perimeter), it does not.
    const double pi = std::acos(-1.0);
    Handle(Geom_SphericalSurface) ball = new Geom_SphericalSurface(gp_Ax3(gp_Pnt(1, 2, 3), gp::DZ()), 10.0);
    auto patch = [&](double u0, double u1) { return BRepBuilderAPI_MakeFace(ball, u0, u1, -pi / 4, pi / 4, 1e-7).Face(); };
    BRep_Builder builder;
    // A new face (surface, place and orientation copied) bounded by the old face's own wires.
    auto rebuilt = [&](const TopoDS_Face& face) {
        TopoDS_Face copy = TopoDS::Face(face.EmptyCopied());
        for (TopoDS_Iterator wire(face, false, false); wire.More(); wire.Next()) builder.Add(copy, wire.Value());
        return copy;
    };
    auto compound = [&](std::vector<TopoDS_Shape> faces) {
        TopoDS_Compound all;
        builder.MakeCompound(all);
        for (const TopoDS_Shape& face : faces) builder.Add(all, face);
        return all;
    };
    // A wide patch beside two narrow halves. Joined short by a hundredth of the narrow patch's
    // width, the halves lose 5e-3 of their area: 3e-5 of all faces' area, within the check's 1e-4.
    const TopoDS_Face wide = patch(pi, 2 * pi);
    const TopoDS_Shape before = compound({wide, patch(0.0, 0.01), patch(0.01, 0.02)});
    struct {
        const char* what;
        TopoDS_Shape after;
        bool sound;
    } cases[] = {
        {"wide patch rebuilt, halves joined", compound({rebuilt(wide), patch(0.0, 0.02)}), true},
        {"wide patch rebuilt, halves joined short", compound({rebuilt(wide), patch(0.0, 0.0199)}), true},
        {"wide patch rebuilt turned over", compound({rebuilt(wide).Reversed(), patch(0.0, 0.02)}), false},
        {"wide patch rebuilt elsewhere", compound({patch(0.5 * pi, 1.5 * pi), patch(0.0, 0.02)}), false},
        // Areas on the sphere go as the patches' widths: the check's limit, 1e-4 of all faces'
        // area, is a width of 1e-4 (pi + 0.02). Joined short by 0.999 of that the result stands,
        // by 1.001 it does not: too close to the limit for the estimates, the integrals decide.
        {"halves joined short just within the limit", compound({rebuilt(wide), patch(0.0, 0.02 - 0.999e-4 * (pi + 0.02))}),
         true},
        {"halves joined short just beyond the limit", compound({rebuilt(wide), patch(0.0, 0.02 - 1.001e-4 * (pi + 0.02))}),
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(psk_merge_result_sound(before, c.after), c.sound) << c.what;
}
