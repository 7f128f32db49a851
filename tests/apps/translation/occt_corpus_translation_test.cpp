// Solids made with OpenCASCADE that carry the geometry kinds of real parts (blends on B-spline
// faces, tori, cones closing at their apex, seams and periodic faces, tiny edges, straight
// string edges), written as STEP and translated by velmoor (reading with quarrin) in the
// default B-rep mode and with exact JT B-rep output; and the shared single-part models the same
// way. In every run each closed solid's mesh encloses OpenCASCADE's exact volume within the
// chord bound (area x chord), and every face of the solid has triangles of the JT mesh near it;
// in the default B-rep mode the kernel builds each part as one solid body.
//
// The translator meshes at a chord of 0.1 % of the body's box diagonal and half a radian; the
// corpus solids are small, so a run takes a few seconds under the sanitizers.
#include "translation_support.h"
#include "platform/occt/step_reader_allocations.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_Plane.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

const double corpus_pi = 3.14159265358979323846;
// Relative chord the translator meshes with (of the box diagonal of what it meshes).
const double corpus_relative_chord = 0.001;

// ---- the corpus solids -----------------------------------------------------------------------

// A prism over a profile with a B-spline side, its top edges blended: fillets on B-spline faces.
TopoDS_Shape corpus_blended_bspline_prism()
{
    TColgp_Array1OfPnt points(1, 5);
    points(1) = gp_Pnt(0, 0, 0);
    points(2) = gp_Pnt(10, 6, 0);
    points(3) = gp_Pnt(20, 4, 0);
    points(4) = gp_Pnt(30, 9, 0);
    points(5) = gp_Pnt(40, 0, 0);
    Handle(Geom_BSplineCurve) wave = GeomAPI_PointsToBSpline(points, 3, 3).Curve();
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(wave).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(40, 0, 0), gp_Pnt(40, -15, 0)).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(40, -15, 0), gp_Pnt(0, -15, 0)).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, -15, 0), gp_Pnt(0, 0, 0)).Edge());
    TopoDS_Shape prism = BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(wire.Wire()).Face(), gp_Vec(0, 0, 12)).Shape();
    BRepFilletAPI_MakeFillet fillet(prism);
    for (TopExp_Explorer e(prism, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        TopoDS_Vertex a, b;
        TopExp::Vertices(edge, a, b);
        if (BRep_Tool::Pnt(a).Z() > 11.9 && BRep_Tool::Pnt(b).Z() > 11.9) fillet.Add(2.0, edge);
    }
    return fillet.Shape();
}

// A ring torus: periodic both ways, two seams meeting at one vertex.
TopoDS_Shape corpus_torus()
{
    return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 20.0, 6.0).Shape();
}

// A cone closing at its apex, on a cylinder: a seam and a pole.
TopoDS_Shape corpus_pointed_peg()
{
    TopoDS_Shape body = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 8.0, 20.0).Shape();
    TopoDS_Shape tip = BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 20), gp_Dir(0, 0, 1)), 8.0, 0.0, 12.0).Shape();
    return BRepAlgoAPI_Fuse(body, tip).Shape();
}

// A block with countersunk drillings whose cones close at their apex inside the block (a
// conical face bounded by one circle and a pole), and one drilled through.
TopoDS_Shape corpus_countersunk_block()
{
    TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(-30, -20, 0), 60.0, 40.0, 15.0).Shape();
    const double xs[2] = {-15.0, 15.0};
    for (double x : xs) {
        // Apex at depth 5 below the top face, 6 mm across at the top.
        TopoDS_Shape sink = BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(x, 0, 10), gp_Dir(0, 0, 1)), 0.0, 6.0, 6.0).Shape();
        block = BRepAlgoAPI_Cut(block, sink).Shape();
    }
    TopoDS_Shape bore = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 10, -1), gp_Dir(0, 0, 1)), 3.0, 17.0).Shape();
    return BRepAlgoAPI_Cut(block, bore).Shape();
}

// A sphere: poles and a seam on a face periodic in one direction.
TopoDS_Shape corpus_sphere()
{
    return BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 12.0).Shape();
}

// A sphere 2 mm across: its chord (0.1 % of the box diagonal, 3.5 um) is finer than the edge
// tolerance a face is built at from trimmed B-spline data, which must not coarsen its mesh.
TopoDS_Shape corpus_small_sphere()
{
    return BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 1.0).Shape();
}

// A B-spline profile turned a whole turn about an axis it touches: a periodic surface of
// revolution with a seam, closing at a pole at both ends.
TopoDS_Shape corpus_turned_bspline()
{
    TColgp_Array1OfPnt points(1, 5);
    points(1) = gp_Pnt(0, 0, 0);
    points(2) = gp_Pnt(8, 0, 4);
    points(3) = gp_Pnt(10, 0, 12);
    points(4) = gp_Pnt(6, 0, 20);
    points(5) = gp_Pnt(0, 0, 24);
    Handle(Geom_BSplineCurve) profile = GeomAPI_PointsToBSpline(points, 3, 3).Curve();
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(profile).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 24), gp_Pnt(0, 0, 0)).Edge());
    TopoDS_Face half = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0)), wire.Wire()).Face();
    return BRepPrimAPI_MakeRevol(half, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * corpus_pi).Shape();
}

// A prism over a polygon with one side 5 um long among sides of centimetres: straight string
// edges, one of them tiny, and a sliver face along it.
TopoDS_Shape corpus_prism_with_tiny_edge()
{
    BRepBuilderAPI_MakePolygon polygon;
    polygon.Add(gp_Pnt(0, 0, 0));
    polygon.Add(gp_Pnt(30, 0, 0));
    polygon.Add(gp_Pnt(30, 20, 0));
    polygon.Add(gp_Pnt(15.005, 25, 0));
    polygon.Add(gp_Pnt(15, 25, 0));
    polygon.Add(gp_Pnt(0, 20, 0));
    polygon.Close();
    return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(polygon.Wire()).Face(), gp_Vec(0, 0, 10)).Shape();
}

// Half a frustum whose curved side lies on the nappe of its cone beyond the apex (the radius
// R + v sin a negative all over the face), as systems write cones that continue through their
// apex: the cone is given with radius 10 and half-angle 30 degrees about +z at the origin, the
// face runs half a turn from v = -40 to v = -30 (radius 10 down to 5 on the far side of the
// apex). Two half discs and the plane through the axis close it; the faces are sewn.
TopoDS_Shape corpus_cone_beyond_apex()
{
    Handle(Geom_ConicalSurface) cone = new Geom_ConicalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), corpus_pi / 6, 10.0);
    const TopoDS_Face side = BRepBuilderAPI_MakeFace(cone, 0.0, corpus_pi, -40.0, -30.0, 1e-7).Face();
    BRepBuilderAPI_Sewing sewing(1e-6);
    sewing.Add(side);
    // The side's four corners: (u, v) at the ends of both ranges.
    const gp_Pnt a = cone->Value(0.0, -40.0), b = cone->Value(corpus_pi, -40.0), c = cone->Value(corpus_pi, -30.0),
                 d = cone->Value(0.0, -30.0);
    BRepBuilderAPI_MakePolygon cut(a, b, c, d, Standard_True);
    sewing.Add(BRepBuilderAPI_MakeFace(cut.Wire()).Face());
    // Each half disc closes the arc of the side at one end of its v range.
    for (TopExp_Explorer e(side, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        TopoDS_Vertex first, last;
        TopExp::Vertices(edge, first, last);
        const gp_Pnt p = BRep_Tool::Pnt(first), q = BRep_Tool::Pnt(last);
        if (std::fabs(p.Z() - q.Z()) > 1e-9) continue;  // a straight side edge
        BRepBuilderAPI_MakeWire wire(edge, BRepBuilderAPI_MakeEdge(q, p).Edge());
        sewing.Add(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, p.Z()), gp_Dir(0, 0, 1)), wire.Wire()).Face());
    }
    sewing.Perform();
    TopoDS_Solid solid = BRepBuilderAPI_MakeSolid(TopoDS::Shell(sewing.SewedShape())).Solid();
    BRepLib::OrientClosedSolid(solid);
    return solid;
}

// A cylinder whose flat ends lie on surfaces of linear extrusion of a straight B-spline (a
// flat patch, parameters 0.7 to 1 along the line), as systems write planar faces as swept ones:
// a slab swept from such a face, cut to the cylinder. The ends meet the closed side face along
// its circles.
TopoDS_Shape corpus_cylinder_with_swept_ends()
{
    TColgp_Array1OfPnt poles(1, 2);
    poles(1) = gp_Pnt(-20, -20, 0);
    poles(2) = gp_Pnt(20, -20, 0);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.7;
    knots(2) = 1.0;
    TColStd_Array1OfInteger mults(1, 2);
    mults(1) = mults(2) = 2;
    Handle(Geom_BSplineCurve) line = new Geom_BSplineCurve(poles, knots, mults, 1);
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(line).Edge();
    const TopoDS_Shape strip = BRepPrimAPI_MakePrism(edge, gp_Vec(0, 40, 0)).Shape();
    const TopoDS_Shape slab = BRepPrimAPI_MakePrism(strip, gp_Vec(0, 0, 12)).Shape();
    const TopoDS_Shape bar = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -5), gp_Dir(0, 0, 1)), 8.0, 25.0).Shape();
    return BRepAlgoAPI_Common(slab, bar).Shape();
}

// A block with a ball cut out of its middle: a solid of an outer and a void shell, whose
// cavity's faces must arrive and whose volume is the block's less the ball's.
TopoDS_Shape corpus_block_with_cavity()
{
    return BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(gp_Pnt(-20, -15, -10), 40, 30, 20).Shape(),
                           BRepPrimAPI_MakeSphere(gp_Pnt(2, 1, 0), 6.0).Shape())
        .Shape();
}

struct CorpusSolid {
    const char* name;
    TopoDS_Shape (*make)();
};

// Test names and failure lines show the solid by its name.
void PrintTo(const CorpusSolid& solid, std::ostream* out)
{
    *out << solid.name;
}

const CorpusSolid corpus_solids[] = {
    {"BlendedBsplinePrism", corpus_blended_bspline_prism},
    {"Torus", corpus_torus},
    {"PointedPeg", corpus_pointed_peg},
    {"CountersunkBlock", corpus_countersunk_block},
    {"Sphere", corpus_sphere},
    {"SmallSphere", corpus_small_sphere},
    {"TurnedBspline", corpus_turned_bspline},
    {"PrismWithTinyEdge", corpus_prism_with_tiny_edge},
    {"ConeBeyondApex", corpus_cone_beyond_apex},
    {"CylinderWithSweptEnds", corpus_cylinder_with_swept_ends},
    {"BlockWithCavity", corpus_block_with_cavity},
};

// ---- measures ----------------------------------------------------------------------------------

// The triangles of every mesh of the run's part files, in millimetres (three corners each).
std::vector<double> corpus_mesh_triangles(const Translation& result)
{
    std::vector<double> out;
    for (const JtPartPlacement& p : result.walk.placements) {
        JtReadFile file;
        std::string error;
        if (jt_read_file(p.file, file, &error) != 0) continue;
        const double mm = jt_file_mm_per_unit(file);
        for (const JtReadElement& element : file.elements)
            if (element.has_mesh)
                for (float x : element.mesh.xyz) out.push_back(x * mm);
    }
    return out;
}

double corpus_mesh_volume(const std::vector<double>& t)
{
    double volume = 0;
    for (size_t k = 0; k + 9 <= t.size(); k += 9) {
        const double* a = &t[k];
        const double* b = &t[k + 3];
        const double* c = &t[k + 6];
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
    }
    return volume;
}

// Distance from p to the triangle a b c.
double corpus_point_triangle_distance(const gp_Pnt& p, const double* a, const double* b, const double* c)
{
    const gp_Vec ab(b[0] - a[0], b[1] - a[1], b[2] - a[2]), ac(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
    const gp_Vec ap(p.X() - a[0], p.Y() - a[1], p.Z() - a[2]);
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    const double ab2 = ab.SquareMagnitude(), ac2 = ac.SquareMagnitude(), abac = ab.Dot(ac);
    const double det = ab2 * ac2 - abac * abac;
    if (det > 1e-30) {
        const double s = (ac2 * d1 - abac * d2) / det, t = (ab2 * d2 - abac * d1) / det;
        if (s >= 0 && t >= 0 && s + t <= 1) return (ap - s * ab - t * ac).Magnitude();
    }
    // Outside: the nearest of the three sides.
    auto side = [&](const double* u, const double* v) {
        const gp_Vec uv(v[0] - u[0], v[1] - u[1], v[2] - u[2]), up(p.X() - u[0], p.Y() - u[1], p.Z() - u[2]);
        const double len2 = uv.SquareMagnitude();
        const double f = len2 > 0 ? std::min(1.0, std::max(0.0, uv.Dot(up) / len2)) : 0.0;
        return (up - f * uv).Magnitude();
    };
    return std::min(side(a, b), std::min(side(b, c), side(c, a)));
}

// Distance from p to the nearest triangle of the mesh.
double corpus_distance_to_mesh(const gp_Pnt& p, const std::vector<double>& t)
{
    double best = 1e300;
    for (size_t k = 0; k + 9 <= t.size(); k += 9) {
        // A triangle whose box lies farther than the best distance cannot be nearer.
        double gap = 0;
        for (int j = 0; j < 3; ++j) {
            const double lo = std::min(t[k + j], std::min(t[k + 3 + j], t[k + 6 + j]));
            const double hi = std::max(t[k + j], std::max(t[k + 3 + j], t[k + 6 + j]));
            const double x = p.Coord(j + 1);
            const double d = x < lo ? lo - x : (x > hi ? x - hi : 0.0);
            gap = std::max(gap, d);
        }
        if (gap >= best) continue;
        best = std::min(best, corpus_point_triangle_distance(p, &t[k], &t[k + 3], &t[k + 6]));
    }
    return best;
}

// What the checks need of OpenCASCADE's solid: its exact volume and area, the translator's
// chord for it, and a point inside each face (the centre of the largest triangle of
// OpenCASCADE's own mesh of the face at that chord).
struct CorpusReference {
    double volume = 0, area = 0, chord = 0;
    int faces = 0;
    std::vector<gp_Pnt> face_points;
};

CorpusReference corpus_reference(const TopoDS_Shape& shape)
{
    CorpusReference r;
    GProp_GProps volume, area;
    BRepGProp::VolumeProperties(shape, volume);
    BRepGProp::SurfaceProperties(shape, area);
    r.volume = std::fabs(volume.Mass());
    r.area = area.Mass();
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    r.chord = corpus_relative_chord * std::sqrt(box.SquareExtent());
    BRepMesh_IncrementalMesh(shape, r.chord, false, 0.5, false);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    r.faces = faces.Extent();
    for (int i = 1; i <= faces.Extent(); ++i) {
        TopLoc_Location location;
        Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(faces(i)), location);
        if (mesh.IsNull() || mesh->NbTriangles() == 0) continue;
        double largest = -1;
        gp_Pnt centre;
        for (int t = 1; t <= mesh->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            mesh->Triangle(t).Get(a, b, c);
            const gp_Pnt pa = mesh->Node(a).Transformed(location), pb = mesh->Node(b).Transformed(location),
                         pc = mesh->Node(c).Transformed(location);
            const double size = gp_Vec(pa, pb).Crossed(gp_Vec(pa, pc)).Magnitude();
            if (size > largest) {
                largest = size;
                centre = gp_Pnt((pa.XYZ() + pb.XYZ() + pc.XYZ()) / 3.0);
            }
        }
        r.face_points.push_back(centre);
    }
    return r;
}

// The run ends with its JT file, the mesh encloses the exact volume within area x chord, and
// every face has triangles within twice the chord of a point inside it (each of the two
// meshes lies within the chord of the surface).
void corpus_expect_whole(const Translation& result, const CorpusReference& reference)
{
    EXPECT_EQ(result.exit_code, 0) << result.console;
    EXPECT_NE(result.console.find("JT file successfully created"), std::string::npos) << result.console;
    const std::vector<double> triangles = corpus_mesh_triangles(result);
    ASSERT_FALSE(triangles.empty()) << result.progress;
    EXPECT_NEAR(std::fabs(corpus_mesh_volume(triangles)), reference.volume, reference.area * reference.chord)
        << "exact volume " << reference.volume << ", area " << reference.area << ", chord " << reference.chord;
    EXPECT_EQ(static_cast<int>(reference.face_points.size()), reference.faces);
    int missing = 0;
    for (const gp_Pnt& p : reference.face_points) {
        const double d = corpus_distance_to_mesh(p, triangles);
        if (d > 2 * reference.chord) {
            ++missing;
            ADD_FAILURE() << "no triangle within " << 2 * reference.chord << " of the face point (" << p.X() << ", "
                          << p.Y() << ", " << p.Z() << "): nearest " << d;
        }
    }
    EXPECT_EQ(missing, 0) << "faces without triangles of " << reference.faces;
}

// In the default B-rep mode the kernel builds the part as one solid body: none of its faces is
// left to a sheet of its own (the face-by-face road, whole but no solid).
void corpus_expect_solid_body(const Translation& result)
{
    EXPECT_NE(result.progress.find("ent type solid body"), std::string::npos) << result.progress;
    EXPECT_EQ(result.progress.find("face body created OK"), std::string::npos) << result.progress;
}

// ---- the runs ----------------------------------------------------------------------------------

struct CorpusMode {
    const char* name;
    std::vector<std::string> options;
    bool exact_brep = false;
};

void PrintTo(const CorpusMode& mode, std::ostream* out)
{
    *out << mode.name;
}

const CorpusMode corpus_modes[] = {
    {"KernelBodies", {}},
    {"ExactBrep", {"jt_brep"}, true},
};

class CorpusTranslation : public testing::TestWithParam<std::tuple<CorpusSolid, CorpusMode>> {};

TEST_P(CorpusTranslation, EveryFaceArrivesAndTheVolumeHolds)
{
    const CorpusSolid& solid = std::get<0>(GetParam());
    const TopoDS_Shape shape = solid.make();
    ASSERT_FALSE(shape.IsNull()) << solid.name;
    Temp_Folder folder;
    const std::string step_path = folder.at(std::string(solid.name) + ".stp");
    {
        untracked_allocations untracked;
        STEPControl_Writer writer;
        Interface_Static::SetCVal("write.step.unit", "MM");
        ASSERT_EQ(writer.Transfer(shape, STEPControl_AsIs), IFSelect_RetDone);
        ASSERT_EQ(writer.Write(step_path.c_str()), IFSelect_RetDone);
    }
    const CorpusReference reference = corpus_reference(shape);
    Translation result;
    translate_step_file(folder, step_path, std::get<1>(GetParam()).options, result);
    corpus_expect_whole(result, reference);
    if (!std::get<1>(GetParam()).exact_brep) corpus_expect_solid_body(result);
}

std::string corpus_case_name(const testing::TestParamInfo<std::tuple<CorpusSolid, CorpusMode>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Solids, CorpusTranslation,
                         testing::Combine(testing::ValuesIn(corpus_solids), testing::ValuesIn(corpus_modes)),
                         corpus_case_name);

// The shared single-part models: OpenCASCADE's reading of the same file is the reference.
struct SharedPart {
    const char* file;
};

void PrintTo(const SharedPart& part, std::ostream* out)
{
    *out << part.file;
}

const SharedPart shared_parts[] = {
    {"nist_ctc_01_asme1_ap242-e1.stp"},
    {"nist_ctc_05_asme1_ap242-e1.stp"},
    {"nist_ftc_07_asme1_ap242-e2.stp"},
};

class SharedPartTranslation : public testing::TestWithParam<std::tuple<SharedPart, CorpusMode>> {};

TEST_P(SharedPartTranslation, EveryFaceArrivesAndTheVolumeHolds)
{
    const SharedPart& part = std::get<0>(GetParam());
    const std::string path = std::string(QN_SHARED_DATA_DIR) + "/step/" + part.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared model " << path;
    TopoDS_Shape shape;
    {
        untracked_allocations untracked;
        STEPControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
        reader.TransferRoots();
        shape = reader.OneShape();
    }
    const CorpusReference reference = corpus_reference(shape);
    Temp_Folder folder;
    Translation result;
    translate_step_file(folder, path, std::get<1>(GetParam()).options, result);
    corpus_expect_whole(result, reference);
    if (!std::get<1>(GetParam()).exact_brep) corpus_expect_solid_body(result);
}

std::string shared_part_case_name(const testing::TestParamInfo<std::tuple<SharedPart, CorpusMode>>& info)
{
    // "nist_ctc_05_asme1_ap242-e1.stp" -> "ctc_05"
    return std::string(std::get<0>(info.param).file).substr(5, 6) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Models, SharedPartTranslation,
                         testing::Combine(testing::ValuesIn(shared_parts), testing::ValuesIn(corpus_modes)),
                         shared_part_case_name);

}  // namespace
