// Point inversion benchmark: the same point sets inverted onto the same surfaces with our
// invert_point_on_gco_surface and with OpenCASCADE, in one run, in grid order and in random
// order. OpenCASCADE is used with defaults (GeomAPI_ProjectPointOnSurf initialised once on the
// surface and its bounds) and the expert way (the same projector with minima only and the tree
// algorithm, Init once and Perform per point; ElSLib::Parameters for the analytic forms). The
// curve projection rows compare project_point_to_gco_curve with GeomAPI_ProjectPointOnCurve
// (Init per point, and Init once on the curve with Perform per point). Each row is timed in
// CPU time, the two sides alternated round by round after the same warm-up, each writing the
// distance of every point from its result into its own buffer; it prints per row the least
// and median time per point of each side and of the round-by-round ratio ours / theirs, the
// largest difference of the two distances, the points each side failed on (ours/theirs), the
// numbers where our result lies farther or nearer, and CHECK FAILED where a foot of ours lies
// farther than theirs or ours fails alone. Options: --rounds N, --seconds S, --filter TEXT.
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <ElSLib.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax3.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>

#include "occt_bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int GRID = 16;                  // GRID x GRID feet per surface
const double TOLERANCE = 1e-7;        // inversion tolerance, model units
const double FARTHER_TOL = 1e-6;      // a result farther (nearer) than theirs by more counts as worse (better)

// One surface entity in a one-entry block of our entity model.
struct our_surface {
    entity_header header{};
    gco_data entry{};
    our_surface(int type, void* data)
    {
        header.type = (int8_t)type;
        entry.he_id = 1;
        entry.mark = -1;
        entry.header = &header;
        entry.data = data;
    }
};

struct bench_case {
    std::string name;
    std::shared_ptr<our_surface> ours_surface;
    Handle(Geom_Surface) theirs_surface;
    double box[4];                    // their parameter bounds: u0, u1, v0, v1
    std::vector<double> points;       // 3 per point
    // Analytic forms: the foot by ElSLib::Parameters and ElSLib::Value (empty otherwise).
    std::function<gp_Pnt(const gp_Pnt&)> closed_form;
    int count() const { return (int)points.size() / 3; }
};

// Points off the surface: the surface points of a grid inside our parameter box (shrunk by
// `inset` of its range), each moved along its normal by an offset that varies over the set.
std::vector<double> offset_points(our_surface& s, const double* box, double inset, double scale)
{
    std::vector<double> pts;
    for (int j = 0; j < GRID; j++)
        for (int i = 0; i < GRID; i++) {
            const double fu = inset + (1 - 2 * inset) * i / (GRID - 1);
            const double fv = inset + (1 - 2 * inset) * j / (GRID - 1);
            const double uv[2] = {box[0] + (box[2] - box[0]) * fu, box[1] + (box[3] - box[1]) * fv};
            double e[9];
            if (eval_surface_point_derivs(&s.entry, 0, 1, uv, e) != 0)
                continue;
            double n[3] = {e[4] * e[8] - e[5] * e[7], e[5] * e[6] - e[3] * e[8], e[3] * e[7] - e[4] * e[6]};
            const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (l < 1e-9)
                continue;
            const double h = scale * std::sin(1.7 * i + 2.3 * j);
            for (int k = 0; k < 3; k++)
                pts.push_back(e[k] + h * n[k] / l);
        }
    return pts;
}

// Inverts every point with our dispatcher; distances into dist (-1 on failure).
void run_ours(const bench_case& c, const std::vector<double>& points, std::vector<double>* dist)
{
    for (int i = 0; i < (int)points.size() / 3; i++) {
        const double* p = &points[3 * i];
        double res[9], uv[2] = {0, 0};
        double d = -1.0;
        if (invert_point_on_gco_surface(p, &c.ours_surface->entry, 0, TOLERANCE, 0, 1, res, uv) == 0)
            d = std::sqrt((res[0] - p[0]) * (res[0] - p[0]) + (res[1] - p[1]) * (res[1] - p[1]) +
                          (res[2] - p[2]) * (res[2] - p[2]));
        if (dist)
            (*dist)[i] = d;
    }
}

// The same with one projector initialised once on the surface and its bounds.
void run_theirs(const std::vector<double>& points, GeomAPI_ProjectPointOnSurf& proj, std::vector<double>* dist)
{
    for (int i = 0; i < (int)points.size() / 3; i++) {
        const double* p = &points[3 * i];
        proj.Perform(gp_Pnt(p[0], p[1], p[2]));
        double d = proj.NbPoints() > 0 ? proj.LowerDistance() : -1.0;
        if (dist)
            (*dist)[i] = d;
    }
}

gp_Ax3 frame(const double* c, const double* axis, const double* ref)
{
    return gp_Ax3(gp_Pnt(c[0], c[1], c[2]), gp_Dir(axis[0], axis[1], axis[2]), gp_Dir(ref[0], ref[1], ref[2]));
}

// Appends a case: our surface entity, theirs, the parameter box of the grid in our parameters
// (u0, v0, u1, v1) and their bounds (u0, u1, v0, v1), the grid's inset and the offset scale.
void add_case(std::vector<bench_case>& cases, const char* name, int type, void* ours,
              Handle(Geom_Surface) theirs, const double* our_box, const double* their_box,
              double inset, double scale)
{
    bench_case c;
    c.name = name;
    c.ours_surface = std::make_shared<our_surface>(type, ours);
    c.theirs_surface = theirs;
    std::copy(their_box, their_box + 4, c.box);
    c.points = offset_points(*c.ours_surface, our_box, inset, scale);
    cases.push_back(c);
}

// Sets the closed form of the last case: the foot of ElSLib on the given elementary surface.
template <class S>
void set_closed_form(std::vector<bench_case>& cases, const S& surface)
{
    cases.back().closed_form = [surface](const gp_Pnt& p) {
        double u, v;
        ElSLib::Parameters(surface, p, u, v);
        return ElSLib::Value(u, v, surface);
    };
}

// A B-spline surface in both libraries from poles (rows along v of ncols poles along u, four
// doubles each) and the distinct knots with their multiplicities.
void add_bspline_case(std::vector<bench_case>& cases, const char* name, int du, int dv, int nu, int nv,
                      const std::vector<double>& poles4, const std::vector<double>& uk,
                      const std::vector<int>& um, const std::vector<double>& vk,
                      const std::vector<int>& vm, int rational, double scale)
{
    std::vector<double> suk = stored_knots(uk, um), svk = stored_knots(vk, vm);
    const double origin[3] = {0, 0, 0};
    psurface* ps = create_psurface(PSURFACE_NURBS, du, dv, nu, nv, poles4.data(), 0.0, suk.data(),
                                   svk.data(), origin, 0, 0, rational, 0, 0, 0, 0);
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal weights(1, nu, 1, nv);
    for (int r = 0; r < nv; r++)
        for (int c = 0; c < nu; c++) {
            const double* p = &poles4[4 * (r * nu + c)];
            poles(c + 1, r + 1) = gp_Pnt(p[0], p[1], p[2]);
            weights(c + 1, r + 1) = p[3];
        }
    const double box[4] = {uk.front(), vk.front(), uk.back(), vk.back()};
    const double their_box[4] = {uk.front(), uk.back(), vk.front(), vk.back()};
    add_case(cases, name, GCO_PSURFACE, ps,
             new Geom_BSplineSurface(poles, weights, occt_real_array(uk), occt_real_array(vk),
                                     occt_int_array(um), occt_int_array(vm), du, dv),
             box, their_box, 0.02, scale);
}

// A non-rational cubic B-spline curve of 6 poles (x, y, z each) on non-uniform knots in both
// libraries: our pcurve (owned by the caller) and theirs.
pcurve* profile_curve(const double (*xyz)[3], Handle(Geom_BSplineCurve)* theirs)
{
    const int n = 6, d = 3;
    const std::vector<double> distinct = {0, 1, 2.5};
    const std::vector<int> mults = {4, 2, 4};   // a double inner knot: C1 at parameter 1
    const std::vector<double> stored_vec = stored_knots(distinct, mults);
    std::vector<double> poles4;
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; i++) {
        poles4.insert(poles4.end(), {xyz[i][0], xyz[i][1], xyz[i][2], 1.0});
        poles(i + 1) = gp_Pnt(xyz[i][0], xyz[i][1], xyz[i][2]);
    }
    const double origin[3] = {0, 0, 0}, extents[2] = {0, 0};
    *theirs = new Geom_BSplineCurve(poles, occt_real_array(distinct), occt_int_array(mults), d);
    return create_pcurve(PCURVE_NURBS, d, n, poles4.data(), stored_vec.data(), origin, 0, extents, 0, 0, 0, 0, 0);
}

std::vector<bench_case> make_cases()
{
    std::vector<bench_case> cases;
    const double centre[3] = {1, -2, 3}, axis[3] = {0.0, 0.6, 0.8}, ref[3] = {1, 0, 0};
    const gp_Ax3 ax = frame(centre, axis, ref);
    // Analytic surfaces; their u is the angle where ours is v (and the sphere's and torus's
    // second angle), so their bounds swap ours.
    {
        const double yaxis[3] = {0.0, 0.8, -0.6};
        const double d = -(axis[0] * centre[0] + axis[1] * centre[1] + axis[2] * centre[2]);
        const double box[4] = {-5, -5, 5, 5}, their_box[4] = {-10, 10, -10, 10};
        add_case(cases, "plane", GCO_PLANE,
                 create_plane(PLANE_FRAME, axis[0], axis[1], axis[2], d, centre, ref, yaxis),
                 new Geom_Plane(gp_Pln(ax)), box, their_box, 0.0, 2.0);
        set_closed_form(cases, gp_Pln(ax));
    }
    {
        const double box[4] = {-3, 0, 3, 2 * PI}, their_box[4] = {0, 2 * PI, -10, 10};
        add_case(cases, "cylinder", GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.0, centre, ref, axis),
                 new Geom_CylindricalSurface(ax, 2.0), box, their_box, 0.01, 1.0);
        set_closed_form(cases, gp_Cylinder(ax, 2.0));
    }
    {
        const double box[4] = {-3, -PI, 3, PI}, their_box[4] = {0, 2 * PI, -4, 4};
        add_case(cases, "cone", GCO_CONE, create_cone(CONE_FULL, 2.0, 0.4, centre, ref, axis),
                 new Geom_ConicalSurface(ax, 0.4, 2.0), box, their_box, 0.01, 0.5);
        set_closed_form(cases, gp_Cone(ax, 0.4, 2.0));
    }
    {
        const double box[4] = {-PI / 2, -PI, PI / 2, PI}, their_box[4] = {0, 2 * PI, -PI / 2, PI / 2};
        add_case(cases, "sphere", GCO_SPHERE, create_sphere(SPHERE_FULL, 3.0, centre, ref, axis),
                 new Geom_SphericalSurface(ax, 3.0), box, their_box, 0.02, 1.5);
        set_closed_form(cases, gp_Sphere(ax, 3.0));
    }
    {
        const double box[4] = {-PI, -PI, PI, PI}, their_box[4] = {0, 2 * PI, 0, 2 * PI};
        add_case(cases, "torus", GCO_TORUS, create_torus(TORUS_FULL, 5.0, 1.5, centre, ref, axis),
                 new Geom_ToroidalSurface(ax, 5.0, 1.5), box, their_box, 0.01, 0.7);
        set_closed_form(cases, gp_Torus(ax, 5.0, 1.5));
    }
    // Swept surfaces: a tabulated cylinder (the profile in the xy plane moved along z by 0 to
    // 4) and a surface of revolution (the profile in the xz plane turned about the z axis).
    {
        const double flat[6][3] = {{0, 0, 0}, {1, 1.5, 0}, {2, -0.5, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}};
        Handle(Geom_BSplineCurve) theirs;
        pcurve* gen = profile_curve(flat, &theirs);
        string* dir = create_string(STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 0.0, 0.0, 4.0, STRING_OP_END);
        void* gen_curve = gen;
        void* dir_curve = dir;
        tcylinder* tc = create_tcylinder(TCYLINDER_CURVES, 0.0, 4.0, (int)GCO_STRING, (void*)&dir_curve,
                                         (int)GCO_PCURVE, (void*)&gen_curve);
        const double box[4] = {0, 0, 2.5, 4}, their_box[4] = {0, 2.5, 0, 4};
        add_case(cases, "tabulated cylinder", GCO_TCYLINDER, tc,
                 new Geom_SurfaceOfLinearExtrusion(theirs, gp_Dir(0, 0, 1)), box, their_box, 0.02, 0.3);
        free_pcurve(&gen);
        free_string(&dir);
    }
    {
        const double side[6][3] = {{1, 0, 0}, {2, 0, 0.5}, {1.5, 0, 1.5}, {2.5, 0, 2}, {2, 0, 3}, {3, 0, 3.5}};
        Handle(Geom_BSplineCurve) theirs;
        pcurve* gen_curve = profile_curve(side, &theirs);
        generator* gen = create_generator(GENERATOR_COPY, (int)GCO_PCURVE, (void*)&gen_curve);
        string* axis_line = create_string(STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, STRING_OP_END);
        srevolution* sr = create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis_line, &gen);
        const double box[4] = {0, 0, 2.5, 2 * PI}, their_box[4] = {0, 2 * PI, 0, 2.5};
        add_case(cases, "surface of revolution", GCO_SREVOLUTION, sr,
                 new Geom_SurfaceOfRevolution(theirs, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))), box,
                 their_box, 0.02, 0.3);
        free_pcurve(&gen_curve);
        free_generator(&gen);
        free_string(&axis_line);
    }
    // A twisted ruled surface between two cubic profiles on the same knots: ours joins the
    // curves at equal normalised parameters, which is theirs as a B-spline surface of degree 3
    // along the curves and 1 across, with the two curves' poles as its two pole rows.
    {
        const double low[6][3] = {{0, 0, 0}, {1, 1.5, 0}, {2, -0.5, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}};
        const double high[6][3] = {{0, 1, 2}, {1.2, -0.5, 2.3}, {2, 1.5, 2}, {3.2, 0, 1.8}, {4, 1.2, 2}, {5, 0.3, 2.2}};
        Handle(Geom_BSplineCurve) theirs_low, theirs_high;
        pcurve* c1 = profile_curve(low, &theirs_low);
        pcurve* c2 = profile_curve(high, &theirs_high);
        generator* g1 = create_generator(GENERATOR_COPY, (int)GCO_PCURVE, (void*)&c1);
        generator* g2 = create_generator(GENERATOR_COPY, (int)GCO_PCURVE, (void*)&c2);
        string* corners = create_string(STRING_OP_SEGMENT, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, STRING_OP_END);
        rsurface* rs = create_rsurface(RSURFACE_CURVES, 0, 0, 0.0, 0.0, &corners, &g1, &g2);
        TColgp_Array2OfPnt poles(1, 6, 1, 2);
        for (int i = 0; i < 6; i++) {
            poles(i + 1, 1) = gp_Pnt(low[i][0], low[i][1], low[i][2]);
            poles(i + 1, 2) = gp_Pnt(high[i][0], high[i][1], high[i][2]);
        }
        const double box[4] = {0, 0, 1, 1}, their_box[4] = {0, 2.5, 0, 1};
        add_case(cases, "ruled surface", GCO_RSURFACE, rs,
                 new Geom_BSplineSurface(poles, occt_real_array({0, 1, 2.5}), occt_real_array({0, 1}),
                                         occt_int_array({4, 2, 4}), occt_int_array({2, 2}), 3, 1),
                 box, their_box, 0.02, 0.3);
        free_pcurve(&c1);
        free_pcurve(&c2);
        free_generator(&g1);
        free_generator(&g2);
        free_string(&corners);
    }
    // B-spline surfaces: a non-rational bicubic of 12 x 10 poles on non-uniform knots, and a
    // rational one with the same net and varying weights.
    {
        const int nu = 12, nv = 10, d = 3;
        std::vector<double> poles, wpoles;
        for (int r = 0; r < nv; r++)
            for (int c = 0; c < nu; c++) {
                const double z = std::sin(c * 0.7) * std::cos(r * 0.4) * 3;
                poles.insert(poles.end(), {c * 1.0, r * 1.5, z, 1.0});
                wpoles.insert(wpoles.end(), {c * 1.0, r * 1.5, z, 1.0 + 0.3 * ((r + c) % 3)});
            }
        auto knots = [](int n, int p, std::vector<double>& k, std::vector<int>& m) {
            const int spans = n - p;
            for (int i = 0; i <= spans; i++) {
                k.push_back(i + 0.3 * (i % 2));
                m.push_back((i == 0 || i == spans) ? p + 1 : 1);
            }
        };
        std::vector<double> uk, vk;
        std::vector<int> um, vm;
        knots(nu, d, uk, um);
        knots(nv, d, vk, vm);
        add_bspline_case(cases, "b-spline (bicubic, 12 x 10)", d, d, nu, nv, poles, uk, um, vk, vm, 0, 0.4);
        add_bspline_case(cases, "b-spline (rational bicubic, 12 x 10)", d, d, nu, nv, wpoles, uk, um, vk, vm, 1, 0.4);
    }
    return cases;
}

// Distance of p from a foot.
double distance_to(const double* p, const gp_Pnt& q)
{
    return std::sqrt((q.X() - p[0]) * (q.X() - p[0]) + (q.Y() - p[1]) * (q.Y() - p[1]) + (q.Z() - p[2]) * (q.Z() - p[2]));
}

// The same points in a fixed random order.
std::vector<double> shuffled_points(const std::vector<double>& pts)
{
    const int n = (int)pts.size() / 3;
    std::vector<int> order(n);
    for (int i = 0; i < n; i++)
        order[i] = i;
    std::mt19937 gen(4321);
    std::shuffle(order.begin(), order.end(), gen);
    std::vector<double> out;
    for (int i : order)
        out.insert(out.end(), {pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]});
    return out;
}

// One row: ours and theirs each write the distance of every point from its result (-1 on
// failure); the timing loops pass no output.
struct row {
    std::string name;
    int points = 0;
    std::function<void(std::vector<double>*)> ours, theirs;
};

// The curve projection rows: a rational cubic pcurve of 12 poles on non-uniform knots and
// 200 points around it.
struct curve_fixture {
    entity_header header{};
    gco_data entry{};
    Handle(Geom_BSplineCurve) theirs;
    double t0 = 0, t1 = 0;
    std::vector<double> points;
    curve_fixture()
    {
        const int nc = 12, deg = 3;
        std::vector<double> distinct, poles4;
        std::vector<int> mults;
        for (int i = 0; i <= nc - deg; i++) {
            distinct.push_back(i + 0.3 * (i % 2) * (i > 0 && i < nc - deg));
            mults.push_back(i == 0 || i == nc - deg ? deg + 1 : 1);
        }
        TColgp_Array1OfPnt poles(1, nc);
        TColStd_Array1OfReal weights(1, nc);
        for (int i = 0; i < nc; i++) {
            poles4.insert(poles4.end(), {(double)i, std::sin(0.8 * i), 0.3 * std::cos(0.5 * i), 1.0 + 0.25 * (i % 3)});
            poles(i + 1) = gp_Pnt(poles4[4 * i], poles4[4 * i + 1], poles4[4 * i + 2]);
            weights(i + 1) = poles4[4 * i + 3];
        }
        const std::vector<double> k = stored_knots(distinct, mults);
        t0 = distinct.front();
        t1 = distinct.back();
        const double origin[3] = {0, 0, 0}, ext[2] = {t0, t1};
        header.type = GCO_PCURVE;
        entry.header = &header;
        entry.data = create_pcurve(PCURVE_NURBS, deg, nc, poles4.data(), k.data(), origin, 0, ext, 0, 1, 0, 0, 0);
        theirs = new Geom_BSplineCurve(poles, weights, occt_real_array(distinct), occt_int_array(mults), deg);
        for (int i = 0; i < 200; ++i) {
            const double t = (nc - 1.0) * i / 199.0;
            points.insert(points.end(), {t, std::sin(0.8 * t) + 0.4 * std::cos(3.0 * t), 0.5 * std::sin(1.7 * t)});
        }
    }
    ~curve_fixture()
    {
        pcurve* c = (pcurve*)entry.data;
        free_pcurve(&c);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<bench_case> cases = make_cases();
    std::vector<row> rows;
    std::vector<std::shared_ptr<GeomAPI_ProjectPointOnSurf>> projectors;
    for (const bench_case& c : cases) {
        auto plain = std::make_shared<GeomAPI_ProjectPointOnSurf>();
        plain->Init(c.theirs_surface, c.box[0], c.box[1], c.box[2], c.box[3]);
        auto expert = std::make_shared<GeomAPI_ProjectPointOnSurf>();
        expert->Init(c.theirs_surface, c.box[0], c.box[1], c.box[2], c.box[3], Extrema_ExtAlgo_Tree);
        expert->SetExtremaFlag(Extrema_ExtFlag_MIN);
        for (int order = 0; order < 2; order++) {
            auto pts = std::make_shared<std::vector<double>>(order == 0 ? c.points : shuffled_points(c.points));
            const std::string tag = c.name + (order == 0 ? " (grid)" : " (random)");
            const bench_case* cp = &c;
            auto ours = [cp, pts](std::vector<double>* d) { run_ours(*cp, *pts, d); };
            rows.push_back({tag + ": projector", c.count(), ours,
                            [plain, pts](std::vector<double>* d) { run_theirs(*pts, *plain, d); }});
            rows.push_back({tag + ": projector, tree, minima", c.count(), ours,
                            [expert, pts](std::vector<double>* d) { run_theirs(*pts, *expert, d); }});
            if (c.closed_form) {
                auto foot = c.closed_form;
                rows.push_back({tag + ": ElSLib", c.count(), ours, [foot, pts](std::vector<double>* d) {
                                    for (int i = 0; i < (int)pts->size() / 3; i++) {
                                        const double* p = &(*pts)[3 * i];
                                        const double dist = distance_to(p, foot(gp_Pnt(p[0], p[1], p[2])));
                                        if (d)
                                            (*d)[i] = dist;
                                    }
                                }});
            }
        }
    }
    curve_fixture curve;
    {
        curve_fixture* cf = &curve;
        auto ours = [cf](std::vector<double>* d) {
            for (int i = 0; i < (int)cf->points.size() / 3; i++) {
                double foot[3], t, dist = -1.0;
                if (project_point_to_gco_curve(&cf->entry, 0, &cf->points[3 * i], 1e-9, foot, &t, &dist) != 0)
                    dist = -1.0;
                if (d)
                    (*d)[i] = dist;
            }
        };
        auto proj = std::make_shared<GeomAPI_ProjectPointOnCurve>();
        const int n = (int)cf->points.size() / 3;
        rows.push_back({"curve projection (rational cubic, 12 poles): Init per point", n, ours,
                        [cf, proj](std::vector<double>* d) {
                            for (int i = 0; i < (int)cf->points.size() / 3; i++) {
                                const double* p = &cf->points[3 * i];
                                proj->Init(gp_Pnt(p[0], p[1], p[2]), cf->theirs);
                                const double dist = proj->NbPoints() > 0 ? proj->LowerDistance() : -1.0;
                                if (d)
                                    (*d)[i] = dist;
                            }
                        }});
        auto reused = std::make_shared<GeomAPI_ProjectPointOnCurve>();
        reused->Init(cf->theirs, cf->t0, cf->t1);
        rows.push_back({"curve projection (rational cubic, 12 poles): Init once, Perform", n, ours,
                        [cf, reused](std::vector<double>* d) {
                            for (int i = 0; i < (int)cf->points.size() / 3; i++) {
                                const double* p = &cf->points[3 * i];
                                reused->Perform(gp_Pnt(p[0], p[1], p[2]));
                                const double dist = reused->NbPoints() > 0 ? reused->LowerDistance() : -1.0;
                                if (d)
                                    (*d)[i] = dist;
                            }
                        }});
    }
    const cpu_round_options opt = parse_cpu_round_options(argc, argv);
    std::printf("CPU time per point, ours and OpenCASCADE alternated in %d rounds (after one warm-up run of each,\n"
                "each side into its own buffer of the distances); min and median over the rounds of each side and of\n"
                "the round-by-round ratio. Check: no point where our foot lies farther than theirs by more than %g or\n"
                "where ours fails and theirs does not (else CHECK FAILED).\n",
                opt.rounds, FARTHER_TOL);
    std::printf("%-70s %6s %17s %17s %11s %12s %7s %7s %6s\n", "row (points off the surface or curve)", "points",
                "ours ns/pt min/med", "occt ns/pt min/med", "ratio min/med", "max |d - d'|", "failed", "farther",
                "nearer");
    for (const row& r : rows) {
        if (!opt.filter.empty() && r.name.find(opt.filter) == std::string::npos)
            continue;
        std::vector<double> mine(r.points), theirs(r.points);
        const cpu_row_times t =
            time_row_alternating([&]() { r.ours(&mine); }, [&]() { r.theirs(&theirs); }, opt.rounds, opt.seconds);
        double worst = 0.0;
        int failed_ours = 0, failed_theirs = 0, farther = 0, nearer = 0, failed_alone = 0;
        for (int i = 0; i < r.points; i++) {
            if (mine[i] < 0)
                failed_ours++;
            if (theirs[i] < 0)
                failed_theirs++;
            if (mine[i] < 0 && theirs[i] >= 0)
                failed_alone++;
            if (mine[i] >= 0 && theirs[i] >= 0) {
                worst = std::max(worst, std::fabs(mine[i] - theirs[i]));
                if (mine[i] > theirs[i] + FARTHER_TOL)
                    farther++;
                else if (mine[i] < theirs[i] - FARTHER_TOL)
                    nearer++;
            }
        }
        char failed[32], ours_ns[40], occt_ns[40], ratio[32];
        std::snprintf(failed, sizeof failed, "%d/%d", failed_ours, failed_theirs);
        std::snprintf(ours_ns, sizeof ours_ns, "%.0f/%.0f", t.ours.min * 1e9 / r.points, t.ours.median * 1e9 / r.points);
        std::snprintf(occt_ns, sizeof occt_ns, "%.0f/%.0f", t.theirs.min * 1e9 / r.points,
                      t.theirs.median * 1e9 / r.points);
        std::snprintf(ratio, sizeof ratio, "%.2f/%.2f", t.ratio.min, t.ratio.median);
        std::printf("%-70s %6d %17s %17s %11s %12.3g %7s %7d %6d%s\n", r.name.c_str(), r.points, ours_ns, occt_ns, ratio,
                    worst, failed, farther, nearer, farther + failed_alone > 0 ? "  CHECK FAILED" : "");
    }
    return 0;
}
