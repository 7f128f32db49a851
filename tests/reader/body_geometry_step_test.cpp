// The bodies the reader makes from STEP files carry exact geometry: for solids made and
// written with OpenCASCADE (and, when present, the shared public models), every face's area
// integrated with the gco surface's evaluators over the face's trimmed domain equals
// OpenCASCADE's area of the same face, and the volume enclosed by the gco faces, taken with
// their orientation (dirn), equals the solid's volume. The GCO file written from such a block
// reads back with its solids.
#include "brep/validate/topology_check.h"
#include "gcofile/gco_file.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/gco_entries.h"
#include "model/topology_records.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "platform/occt/step_reader_allocations.h"
#include "reader/read_sequence.h"
#include "reader/step_reader_fixture.h"

#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <gp_Elips.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass3d.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfEllipse.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Relative agreement of areas and volumes with OpenCASCADE's.
const double kRelativeTolerance = 1e-6;
// Distance (cm) within which OpenCASCADE's surface points lie on the gco surface.
const double kOnSurfaceTolerance = 1e-7;
// Relative precision asked of OpenCASCADE's adaptive integration (its fixed rule is not exact
// enough on swept faces).
const double kOcctPrecision = 1e-10;
// Panels of the integral across the face (each with the Gauss rule): enough for the uneven
// speed of an ellipse of axis ratio 2 to integrate to 1e-9, and across a whole turn ending at
// the thirds where the rational circles of converted surfaces of revolution have their knots.
const size_t kInnerPanels = 6;
// STEP files hold millimetres; the server's and the block's unit is the centimetre.
const double kCentimetresPerMillimetre = 0.1;

// Gauss-Legendre nodes and weights on [-1, 1].
std::vector<double> gauss_nodes, gauss_weights;
void make_gauss_rule(int n) {
    gauss_nodes.assign((size_t)n, 0.0);
    gauss_weights.assign((size_t)n, 0.0);
    for (int i = 0; i < n; i++) {
        double x = std::cos(M_PI * (i + 0.75) / (n + 0.5));
        for (int iteration = 0; iteration < 100; iteration++) {
            double p0 = 1.0, p1 = x;
            for (int k = 2; k <= n; k++) {
                double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            double derivative = n * (x * p1 - p0) / (x * x - 1.0);
            double step = p1 / derivative;
            x -= step;
            if (std::fabs(step) < 1e-16) {
                gauss_nodes[(size_t)i] = x;
                gauss_weights[(size_t)i] = 2.0 / ((1.0 - x * x) * derivative * derivative);
                break;
            }
        }
    }
}

struct face_measure {
    double area = 0.0;
    double volume_term = 0.0;   // integral of P . n over the face, n the gco face's outward normal
    double worst_distance = 0.0;
    bool evaluated = true;
};

// Area element and P . n at the point of OpenCASCADE's surface at (s, t), from the gco surface:
// the point is inverted onto the gco surface, whose derivatives there give the area element
// (through the map between the two parameterisations) and whose normal, turned by the face's
// dirn, gives n.
bool gco_integrands(gco_block& block, const face& f, const Handle(Geom_Surface) & surface, double s, double t,
                    double* area_element, double* flux, double* distance) {
    gp_Pnt p;
    gp_Vec ds, dt;
    surface->D1(s, t, p, ds, dt);
    const double point[3] = {p.X(), p.Y(), p.Z()};
    double foot[9], uv[2] = {0.0, 0.0};   // foot point with its two derivatives
    if (invert_point_on_gco_surface(point, block.items, f.surfid, 1e-10, 0, 1, foot, uv) != 0) return false;
    *distance = std::sqrt((foot[0] - point[0]) * (foot[0] - point[0]) + (foot[1] - point[1]) * (foot[1] - point[1]) +
                          (foot[2] - point[2]) * (foot[2] - point[2]));
    double d[9];
    if (eval_surface_point_derivs(block.items, f.surfid, 1, uv, d) != 0) return false;
    const gp_Vec gu(d[3], d[4], d[5]), gv(d[6], d[7], d[8]);
    const gp_Vec cross = gu.Crossed(gv);
    const double jacobian = cross.Magnitude();
    if (jacobian < 1e-14) return false;
    // The parameter map's Jacobian: (du, dv) per (ds, dt) by least squares on the gco tangents.
    const double g11 = gu.Dot(gu), g12 = gu.Dot(gv), g22 = gv.Dot(gv), det = g11 * g22 - g12 * g12;
    auto solve = [&](const gp_Vec& w, double* a, double* b) {
        const double r1 = gu.Dot(w), r2 = gv.Dot(w);
        *a = (g22 * r1 - g12 * r2) / det;
        *b = (g11 * r2 - g12 * r1) / det;
    };
    double a11, a21, a12, a22;
    solve(ds, &a11, &a21);
    solve(dt, &a12, &a22);
    *area_element = jacobian * std::fabs(a11 * a22 - a12 * a21);
    const gp_Vec normal = cross.Divided(jacobian) * (double)f.dirn;
    *flux = (point[0] * normal.X() + point[1] * normal.Y() + point[2] * normal.Z()) * *area_element;
    return true;
}

// Integrates over the face's trimmed parameter domain with Green's theorem on its boundary
// (OpenCASCADE's exact uv curves of the edges, degenerate ones included): the integral of g
// over the domain is the boundary integral of G dt with G(s, t) the integral of g from the
// face's smallest s to s.
face_measure measure_face(gco_block& block, const face& f, const TopoDS_Face& occt_face) {
    face_measure m;
    const TopoDS_Face forward = TopoDS::Face(occt_face.Oriented(TopAbs_FORWARD));
    Handle(Geom_Surface) surface = BRep_Tool::Surface(forward);
    double umin, umax, vmin, vmax;
    BRepTools::UVBounds(forward, umin, umax, vmin, vmax);
    const int segments = 8;
    for (TopExp_Explorer edges(forward, TopAbs_EDGE); edges.More(); edges.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(edges.Current());
        double first, last;
        Handle(Geom2d_Curve) uv_curve = BRep_Tool::CurveOnSurface(edge, forward, first, last);
        if (uv_curve.IsNull()) {
            m.evaluated = false;
            return m;
        }
        if (edge.Orientation() == TopAbs_REVERSED) std::swap(first, last);
        for (int segment = 0; segment < segments; segment++) {
            const double a = first + (last - first) * segment / segments;
            const double b = first + (last - first) * (segment + 1) / segments;
            for (size_t i = 0; i < gauss_nodes.size(); i++) {
                const double w = 0.5 * (a + b) + 0.5 * (b - a) * gauss_nodes[i];
                gp_Pnt2d q;
                gp_Vec2d dq;
                uv_curve->D1(w, q, dq);
                const double dt = dq.Y() * 0.5 * (b - a) * gauss_weights[i];
                if (dt == 0.0) continue;
                double area_inner = 0.0, flux_inner = 0.0;
                for (size_t j = 0; j < gauss_nodes.size() * kInnerPanels; j++) {
                    const size_t panel = j / gauss_nodes.size(), node = j % gauss_nodes.size();
                    const double low = umin + (q.X() - umin) * (double)panel / kInnerPanels;
                    const double high = umin + (q.X() - umin) * (double)(panel + 1) / kInnerPanels;
                    const double s = 0.5 * (low + high) + 0.5 * (high - low) * gauss_nodes[node];
                    const double ws = 0.5 * (high - low) * gauss_weights[node];
                    double element = 0.0, flux = 0.0, distance = 0.0;
                    if (!gco_integrands(block, f, surface, s, q.Y(), &element, &flux, &distance)) {
                        m.evaluated = false;
                        return m;
                    }
                    m.worst_distance = std::max(m.worst_distance, distance);
                    area_inner += ws * element;
                    flux_inner += ws * flux;
                }
                m.area += area_inner * dt;
                m.volume_term += flux_inner * dt;
            }
        }
    }
    return m;
}

// The faces of a shape in the order the server lists them: each solid's outer shell, then
// its void shells; shells outside solids after that.
std::vector<TopoDS_Face> server_face_order(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
        const TopoDS_Shell outer = BRepClass3d::OuterShell(TopoDS::Solid(solids.Current()));
        for (TopExp_Explorer f(outer, TopAbs_FACE); f.More(); f.Next()) faces.push_back(TopoDS::Face(f.Current()));
        for (TopExp_Explorer shell(solids.Current(), TopAbs_SHELL); shell.More(); shell.Next()) {
            if (shell.Current().IsSame(outer)) continue;
            for (TopExp_Explorer f(shell.Current(), TopAbs_FACE); f.More(); f.Next())
                faces.push_back(TopoDS::Face(f.Current()));
        }
    }
    for (TopExp_Explorer shells(shape, TopAbs_SHELL, TopAbs_SOLID); shells.More(); shells.Next())
        for (TopExp_Explorer f(shells.Current(), TopAbs_FACE); f.More(); f.Next())
            faces.push_back(TopoDS::Face(f.Current()));
    for (TopExp_Explorer f(shape, TopAbs_FACE, TopAbs_SHELL); f.More(); f.Next()) faces.push_back(TopoDS::Face(f.Current()));
    return faces;
}

TopoDS_Shape read_step_in_centimetres(const std::string& path) {
    untracked_allocations untracked;
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return TopoDS_Shape();
    reader.TransferRoots();
    gp_Trsf to_cm;
    to_cm.SetScale(gp_Pnt(0, 0, 0), kCentimetresPerMillimetre);
    return BRepBuilderAPI_Transform(reader.OneShape(), to_cm, Standard_True).Shape();
}

struct geometry_case {
    const char* name;
    TopoDS_Shape (*make)();
    bool closed;
    // Total area and volume from closed forms (cm), where OpenCASCADE's integration of the
    // faces is not exact enough to judge by; 0 compares face by face with OpenCASCADE.
    double (*exact_area)();
    double (*exact_volume)();
};

TopoDS_Shape make_box() { return BRepPrimAPI_MakeBox(gp_Pnt(-5, 2, 1), 10.0, 20.0, 30.0).Shape(); }
TopoDS_Shape make_cylinder() {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 0)), 5.0, 40.0).Shape();
}
TopoDS_Shape make_sphere() { return BRepPrimAPI_MakeSphere(gp_Pnt(3, -4, 5), 7.0).Shape(); }
TopoDS_Shape make_torus() { return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 2), gp_Dir(0, 1, 1)), 10.0, 3.0).Shape(); }
TopoDS_Shape make_cone() { return BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 6.0, 2.0, 8.0).Shape(); }
TopoDS_Shape make_pointed_cone() {
    return BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(2, 0, 0), gp_Dir(1, 0, 0)), 4.0, 0.0, 9.0).Shape();
}
TopoDS_Shape make_half_sphere() {
    return BRepPrimAPI_MakeSphere(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 6.0, 0.0, M_PI / 2).Shape();
}
TopoDS_Shape make_partial_cylinder() {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 4.0, 10.0, 1.5 * M_PI).Shape();
}
// A doubly curved B-spline face (cubic by quadratic, 4 x 3 poles), on its own.
TopoDS_Shape make_bspline_face() {
    TColgp_Array2OfPnt poles(1, 4, 1, 3);
    for (int i = 1; i <= 4; i++)
        for (int j = 1; j <= 3; j++) poles(i, j) = gp_Pnt(10.0 * i, 8.0 * j, 3.0 * std::sin(i + 0.7 * j));
    TColStd_Array1OfReal uknots(1, 2), vknots(1, 2);
    TColStd_Array1OfInteger umults(1, 2), vmults(1, 2);
    uknots(1) = 0.0, uknots(2) = 1.0, vknots(1) = 0.0, vknots(2) = 2.0;
    umults(1) = umults(2) = 4;
    vmults(1) = vmults(2) = 3;
    Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, uknots, vknots, umults, vmults, 3, 2);
    return BRepBuilderAPI_MakeFace(surface, 1e-7).Face();
}

// An elliptic prism: ellipse edges, and a side swept along a line, which reaches the server as
// a B-spline surface.
TopoDS_Shape make_elliptic_prism() {
    gp_Elips ellipse(gp_Ax2(gp_Pnt(1, 2, 0), gp_Dir(0, 0, 1), gp_Dir(1, 1, 0)), 9.0, 4.0);
    TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(ellipse).Edge()).Wire();
    TopoDS_Face base = BRepBuilderAPI_MakeFace(wire).Face();
    return BRepPrimAPI_MakePrism(base, gp_Vec(0, 3, 12)).Shape();
}
// Elliptic prism (cm): semi-axes .9 and .4, swept by (0, .3, 1.2). The side's area is the
// integral of |E'(t) x d| round the ellipse E, its caps are pi a b each, its volume pi a b 1.2.
const double kPrismA = 0.9, kPrismB = 0.4, kPrismSweep[3] = {0.0, 0.3, 1.2};
double prism_area() {
    const double x[3] = {M_SQRT1_2, M_SQRT1_2, 0.0}, y[3] = {-M_SQRT1_2, M_SQRT1_2, 0.0};
    double side = 0.0;
    const int panels = 64;
    for (int panel = 0; panel < panels; panel++)
        for (size_t i = 0; i < gauss_nodes.size(); i++) {
            const double low = 2 * M_PI * panel / panels, high = 2 * M_PI * (panel + 1) / panels;
            const double t = 0.5 * (low + high) + 0.5 * (high - low) * gauss_nodes[i];
            const gp_Vec tangent(-kPrismA * std::sin(t) * x[0] + kPrismB * std::cos(t) * y[0],
                                 -kPrismA * std::sin(t) * x[1] + kPrismB * std::cos(t) * y[1], 0.0);
            side += 0.5 * (high - low) * gauss_weights[i] *
                    tangent.Crossed(gp_Vec(kPrismSweep[0], kPrismSweep[1], kPrismSweep[2])).Magnitude();
        }
    return side + 2 * M_PI * kPrismA * kPrismB;
}
double prism_volume() { return M_PI * kPrismA * kPrismB * kPrismSweep[2]; }

// A ring turned from a slanted ellipse: a surface of revolution, converted to a B-spline.
TopoDS_Shape make_turned_ring() {
    gp_Elips ellipse(gp_Ax2(gp_Pnt(20, 0, 0), gp_Dir(0, 1, 0), gp_Dir(1, 0, 1)), 5.0, 2.0);
    TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(ellipse).Edge()).Wire();
    TopoDS_Face section = BRepBuilderAPI_MakeFace(wire).Face();
    return BRepPrimAPI_MakeRevol(section, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI).Shape();
}

// Ellipsoids of revolution as one closed B-spline face bounded by its seam and its two poles
// alone: its loop encloses no uv area. One is an ellipse arc turned about its major axis, the
// other a ball stretched along its axis; both are converted to B-splines exactly.
const double kTurnedEllipsoidAxes[2] = {1.5, 3.0};    // equatorial and polar semi-axes (cm)
const double kStretchedBallAxes[2] = {2.0, 3.2};
TopoDS_Shape make_turned_ellipsoid() {
    const double a = 10 * kTurnedEllipsoidAxes[0], c = 10 * kTurnedEllipsoidAxes[1];
    gp_Elips meridian(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1)), c, a);
    Handle(Geom_TrimmedCurve) arc = GC_MakeArcOfEllipse(meridian, 0.0, M_PI, Standard_True).Value();
    TopoDS_Edge side = BRepBuilderAPI_MakeEdge(arc).Edge();
    TopoDS_Edge axis = BRepBuilderAPI_MakeEdge(arc->EndPoint(), arc->StartPoint()).Edge();
    TopoDS_Face section = BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(side, axis).Wire()).Face();
    TopoDS_Shape turned = BRepPrimAPI_MakeRevol(section, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))).Shape();
    return BRepBuilderAPI_NurbsConvert(turned, Standard_True).Shape();
}
// A ball of radius axes[0] (cm) about the origin stretched along z to axes[1], moved to
// `centre` (mm).
TopoDS_Shape stretched_ball(const double* axes, const gp_Vec& centre) {
    gp_GTrsf stretch;
    stretch.SetValue(3, 3, axes[1] / axes[0]);
    stretch.SetTranslationPart(centre.XYZ());
    const TopoDS_Shape ball = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 10 * axes[0]).Shape();
    return BRepBuilderAPI_NurbsConvert(BRepBuilderAPI_GTransform(ball, stretch, Standard_True).Shape(), Standard_True)
        .Shape();
}
TopoDS_Shape make_stretched_ball() { return stretched_ball(kStretchedBallAxes, gp_Vec(0, 0, 0)); }
// Area and volume of the prolate spheroid of equatorial semi-axis a and polar semi-axis c > a.
double spheroid_area(const double* axes) {
    const double a = axes[0], c = axes[1], e = std::sqrt(1 - a * a / (c * c));
    return 2 * M_PI * a * a * (1 + c / (a * e) * std::asin(e));
}
double spheroid_volume(const double* axes) { return 4.0 / 3.0 * M_PI * axes[0] * axes[0] * axes[1]; }
double turned_ellipsoid_area() { return spheroid_area(kTurnedEllipsoidAxes); }
double turned_ellipsoid_volume() { return spheroid_volume(kTurnedEllipsoidAxes); }
double stretched_ball_area() { return spheroid_area(kStretchedBallAxes); }
double stretched_ball_volume() { return spheroid_volume(kStretchedBallAxes); }

// A cube of side 20 mm with a ball of radius 5 mm cut out of its middle: one solid of an outer
// shell and a void shell.
const double kCubeSide = 2.0, kCavityRadius = 0.5;   // cm
TopoDS_Shape make_hollow_box() {
    const double side = 10 * kCubeSide, radius = 10 * kCavityRadius;
    BRepBuilderAPI_MakeSolid solid(BRepPrimAPI_MakeBox(side, side, side).Shell());
    TopoDS_Shell cavity = BRepPrimAPI_MakeSphere(gp_Pnt(side / 2, side / 2, side / 2), radius).Shell();
    solid.Add(TopoDS::Shell(cavity.Reversed()));
    return solid.Solid();
}
double hollow_box_area() { return 6 * kCubeSide * kCubeSide + 4 * M_PI * kCavityRadius * kCavityRadius; }
double hollow_box_volume() {
    return kCubeSide * kCubeSide * kCubeSide - 4.0 / 3.0 * M_PI * kCavityRadius * kCavityRadius * kCavityRadius;
}
// The same cube with a stretched ball cut out of its middle: its void shell is one closed
// B-spline face whose loop encloses no uv area.
const double kCavityAxes[2] = {0.5, 0.8};   // cm
TopoDS_Shape make_box_with_stretched_cavity() {
    const double side = 10 * kCubeSide;
    BRepBuilderAPI_MakeSolid solid(BRepPrimAPI_MakeBox(side, side, side).Shell());
    const TopoDS_Shape cavity = stretched_ball(kCavityAxes, gp_Vec(side / 2, side / 2, side / 2));
    TopExp_Explorer shell(cavity, TopAbs_SHELL);
    solid.Add(TopoDS::Shell(shell.Current().Reversed()));
    return solid.Solid();
}
double box_with_stretched_cavity_area() { return 6 * kCubeSide * kCubeSide + spheroid_area(kCavityAxes); }
double box_with_stretched_cavity_volume() { return kCubeSide * kCubeSide * kCubeSide - spheroid_volume(kCavityAxes); }

const geometry_case kCases[] = {
    {"box with a spherical cavity", make_hollow_box, true, hollow_box_area, hollow_box_volume},
    {"box", make_box, true, nullptr, nullptr},
    {"cylinder", make_cylinder, true, nullptr, nullptr},
    {"sphere", make_sphere, true, nullptr, nullptr},
    {"torus", make_torus, true, nullptr, nullptr},
    {"cone", make_cone, true, nullptr, nullptr},
    {"pointed cone", make_pointed_cone, true, nullptr, nullptr},
    {"half sphere", make_half_sphere, true, nullptr, nullptr},
    {"partial cylinder", make_partial_cylinder, true, nullptr, nullptr},
    {"bspline face", make_bspline_face, false, nullptr, nullptr},
    {"elliptic prism", make_elliptic_prism, true, prism_area, prism_volume},
    {"turned ring", make_turned_ring, true, nullptr, nullptr},
    {"turned ellipsoid", make_turned_ellipsoid, true, turned_ellipsoid_area, turned_ellipsoid_volume},
    {"stretched ball", make_stretched_ball, true, stretched_ball_area, stretched_ball_volume},
    {"box with a stretched cavity", make_box_with_stretched_cavity, true, box_with_stretched_cavity_area,
     box_with_stretched_cavity_volume},
};

class BodyGeometryStep : public StepReaderFixture {
protected:
    void SetUp() override {
        StepReaderFixture::SetUp();
        if (gauss_nodes.empty()) make_gauss_rule(16);
    }

    // Reads `path` and compares every face and the total volume with OpenCASCADE's.
    void expect_exact_geometry(const std::string& path, bool closed, double exact_area = 0.0,
                               double exact_volume = 0.0) {
        ASSERT_EQ(read(path), RD_OK);
        const TopoDS_Shape shape = read_step_in_centimetres(path);
        ASSERT_FALSE(shape.IsNull());
        const std::vector<TopoDS_Face> occt_faces = server_face_order(shape);
        std::vector<int> gco_faces;
        std::vector<int> solids = live_entities(block, GCO_BREP_CLOSED);
        // A closed solid passes the topology check after the reader's clean-up passes and
        // stays whole (an open or unsound one is replaced by single-face solids).
        if (closed) {
            EXPECT_TRUE(replaced_solids(block).empty());
            EXPECT_FALSE(solids.empty());
        }
        for (int id : live_entities(block, GCO_BREP_OPEN)) solids.push_back(id);
        std::sort(solids.begin(), solids.end());
        for (int id : solids) {
            const brep* b = static_cast<const brep*>(block.items[id].data);
            int total = 0;
            for (int k = 0; k < b->nshells; k++) total += b->nfaces[k];
            for (int k = 0; k < total; k++) gco_faces.push_back(b->faceid[k]);
        }
        ASSERT_EQ(gco_faces.size(), occt_faces.size());
        double volume = 0.0, area = 0.0;
        for (size_t i = 0; i < occt_faces.size(); i++) {
            SCOPED_TRACE("face " + std::to_string(i) + " gco id " + std::to_string(gco_faces[i]));
            const face& f = *static_cast<const face*>(block.items[gco_faces[i]].data);
            GProp_GProps props;
            BRepGProp::SurfaceProperties(occt_faces[i], props, kOcctPrecision);
            face_measure m = measure_face(block, f, occt_faces[i]);
            ASSERT_TRUE(m.evaluated);
            EXPECT_LT(m.worst_distance, kOnSurfaceTolerance);
            // The face's curvelist: a uv curve for every use, built without the fallback (which
            // marks the face with he_id 1).
            int uses = 0;
            for (int l = 0; l < f.ndom; l++) uses += f.nedges[l];
            for (int k = 0; k < uses; k++) {
                EXPECT_NE(f.curvelist[k], nullptr) << "use " << k;
            }
            EXPECT_NE(block.items[gco_faces[i]].he_id, 1);
            if (exact_area == 0.0) {
                EXPECT_NEAR(m.area, props.Mass(), kRelativeTolerance * props.Mass());
            }
            area += m.area;
            volume += m.volume_term / 3.0;
        }
        // Every edge between two faces is used once in each direction, taken with the faces' dirn.
        for (int id : live_entities(block, GCO_EDGE)) {
            const edge* e = static_cast<const edge*>(block.items[id].data);
            if (e->nface != 2) continue;
            EXPECT_EQ(check_edge_face_links(block.items, id), 0) << "edge " << id;
        }
        if (exact_area != 0.0) {
            EXPECT_NEAR(area, exact_area, kRelativeTolerance * exact_area);
        }
        if (!closed) return;
        GProp_GProps props;
        BRepGProp::VolumeProperties(shape, props, kOcctPrecision);
        const double reference = exact_volume != 0.0 ? exact_volume : props.Mass();
        EXPECT_NEAR(volume, reference, kRelativeTolerance * reference);
    }
};

TEST_F(BodyGeometryStep, FacesAndVolumesOfGeneratedSolidsAreExact) {
    for (const geometry_case& c : kCases) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        apprentice_clear_documents();
        const std::string name = std::string(c.name) + ".step";
        expect_exact_geometry(write_step(c.make(), name), c.closed, c.exact_area ? c.exact_area() : 0.0,
                              c.exact_volume ? c.exact_volume() : 0.0);
    }
}

TEST_F(BodyGeometryStep, SharedModelsAreExactInEveryUnit) {
    const std::string folder_path = std::string(QN_SHARED_DATA_DIR) + "/step";
    if (!std::filesystem::exists(folder_path + "/cube-mm.step")) GTEST_SKIP() << "no shared STEP models in " << folder_path;
    std::vector<double> cube_volumes;
    for (const char* name : {"cube-mm.step", "cube-m.step", "cube-in.step"}) {
        SCOPED_TRACE(name);
        free_gco_block(&block);
        apprentice_clear_documents();
        const std::string path = folder_path + "/" + name;
        ASSERT_EQ(read(path), RD_OK);
        // The three files hold the same cube in three units: the same centimetre model.
        std::vector<int> vertices = live_entities(block, GCO_VERTEX);
        ASSERT_FALSE(vertices.empty());
        double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
        for (int id : vertices) {
            const vertex* v = static_cast<const vertex*>(block.items[id].data);
            for (int k = 0; k < 3; k++) low[k] = std::min(low[k], v->org[k]), high[k] = std::max(high[k], v->org[k]);
        }
        cube_volumes.push_back((high[0] - low[0]) * (high[1] - low[1]) * (high[2] - low[2]));
    }
    EXPECT_NEAR(cube_volumes[1], cube_volumes[0], kRelativeTolerance * cube_volumes[0]);
    EXPECT_NEAR(cube_volumes[2], cube_volumes[0], kRelativeTolerance * cube_volumes[0]);
}

TEST_F(BodyGeometryStep, SharedModelsHaveExactFacesAndVolumes) {
    const std::string folder_path = std::string(QN_SHARED_DATA_DIR) + "/step";
    for (const char* name : {"cube-mm.step", "cube-in.step", "nist_ctc_01_asme1_ap242-e1.stp"}) {
        SCOPED_TRACE(name);
        const std::string path = folder_path + "/" + name;
        if (!std::filesystem::exists(path)) {
            std::printf("skipped: no shared STEP model %s\n", path.c_str());
            continue;
        }
        free_gco_block(&block);
        apprentice_clear_documents();
        expect_exact_geometry(path, true);
    }
}

TEST_F(BodyGeometryStep, GcoFileOfAReadSolidReadsBack) {
    ASSERT_EQ(read(write_step(make_cylinder(), "cylinder.step")), RD_OK);
    const std::string gco_path = (folder / "cylinder.gco").string();
    testing::internal::CaptureStdout();
    ASSERT_EQ(put_gco_file(gco_path.c_str(), 1, block.items, block.count), 0);
    gco_block back = {nullptr, 0, 0, 0};
    EXPECT_EQ(read_gco_file(gco_path.c_str(), &back), block.count);
    testing::internal::GetCapturedStdout();
    const std::vector<int> solids = live_entities(block, GCO_BREP_CLOSED);
    ASSERT_EQ(solids.size(), 1u);
    EXPECT_EQ(live_entities(back, GCO_BREP_CLOSED), solids);
    EXPECT_EQ(live_entities(back, GCO_FACE), live_entities(block, GCO_FACE));
    EXPECT_EQ(live_entities(back, GCO_CYLINDER), live_entities(block, GCO_CYLINDER));
    const brep* original = static_cast<const brep*>(block.items[solids[0]].data);
    const brep* read_back = static_cast<const brep*>(back.items[solids[0]].data);
    ASSERT_EQ(read_back->nfaces[0], original->nfaces[0]);
    for (int k = 0; k < original->nfaces[0]; k++) {
        EXPECT_EQ(read_back->faceid[k], original->faceid[k]);
        const face* a = static_cast<const face*>(block.items[original->faceid[k]].data);
        const face* b = static_cast<const face*>(back.items[original->faceid[k]].data);
        EXPECT_EQ(b->dirn, a->dirn);
        EXPECT_EQ(b->surfid, a->surfid);
    }
    free_gco_block(&back);
}

}  // namespace
