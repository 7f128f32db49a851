// Primitive bodies: volume and area of every supported kind against its closed form, hollow
// roads, the refusals and messages, the face colours and the writer that attaches the body.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/assembly_records.h"
#include "model/colours.h"
#include "model/curve_records.h"
#include "model/feature_records.h"
#include "model/fsol_records.h"
#include "model/model_test_support.h"
#include "model/psol_records.h"
#include "model/record_arrays.h"
#include "model/run_state.h"
#include "model/entity_header.h"
#include "prim/ppiped_brep.h"
#include "prim/prim_entity_array.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_primitive_body.h"
#include "ps_body_measures.h"
#include "psbody_fixture.h"
#include "prim/project_fixture.h"

namespace {

const double pi = 3.14159265358979323846;
const double k3 = 1e-9;  // model volume to kernel volume (scale 1000)
const double k2 = 1e-6;  // model area to kernel area

// A rotational primitive (sphere, cylinder, cone, torus) in the block.
int add_prot(EntryBlock& b, int kind, const double* p1, const double* p2, double v1, double v2)
{
    psol* s = create_psol(PSOL_CREATE, kind);
    prot* r = static_cast<prot*>(create_psol_sub_record(kind, 0, nullptr));
    std::memcpy(r->origin, p1, sizeof r->origin);
    std::memcpy(r->axis, p2, sizeof r->axis);
    r->param1 = v1;
    r->param2 = v2;
    s->sub = r;
    return b.add(GCO_PSOL, s);
}

int add_box(EntryBlock& b, const double* origin, const double* lengths)
{
    psol* s = create_psol(PSOL_CREATE, PSOL_PPIPED);
    ppipd* r = static_cast<ppipd*>(create_psol_sub_record(PSOL_PPIPED, 0, nullptr));
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    std::memcpy(r->origin, origin, sizeof r->origin);
    std::memcpy(r->axis1, x, sizeof x);
    std::memcpy(r->axis2, y, sizeof y);
    std::memcpy(r->axis3, z, sizeof z);
    std::memcpy(r->length, lengths, sizeof r->length);
    s->sub = r;
    return b.add(GCO_PSOL, s);
}

// A pipe of radius r (inner radius ri) along centre-line curve `curve`.
int add_pipe(EntryBlock& b, int32_t curve, double r, double ri)
{
    psol* s = create_psol(PSOL_CREATE, PSOL_PIPE);
    ppipe* rec = static_cast<ppipe*>(create_psol_sub_record(PSOL_PIPE, 0, nullptr));
    std::free(rec->curves);
    rec->ncurves = 1;
    rec->curves = copy_int_array(&curve, 1);
    rec->param1 = r;
    rec->param2 = ri;
    s->sub = rec;
    return b.add(GCO_PSOL, s);
}

// A pipe of radius r (inner radius ri) along the straight line p0-p1.
int add_line_pipe(EntryBlock& b, const double* p0, const double* p1, double r, double ri)
{
    string* line = static_cast<string*>(std::calloc(1, sizeof(string)));
    line->type = GCO_STRING;
    line->nsections = 1;
    line->sections = static_cast<string_section*>(std::calloc(1, sizeof(string_section)));
    line->sections[0].npoints = 2;
    line->sections[0].points = static_cast<double (*)[3]>(std::calloc(2, sizeof(double[3])));
    std::memcpy(line->sections[0].points[0], p0, sizeof(double[3]));
    std::memcpy(line->sections[0].points[1], p1, sizeof(double[3]));
    return add_pipe(b, b.add(GCO_STRING, line), r, ri);
}

// A closed polyline through the points as one string per side, added to the block; the ids.
std::vector<int32_t> add_polygon(EntryBlock& b, const std::vector<std::array<double, 3>>& pts)
{
    std::vector<int32_t> ids;
    for (size_t i = 0; i < pts.size(); ++i) {
        double xyz[6];
        std::memcpy(xyz, pts[i].data(), sizeof(double[3]));
        std::memcpy(xyz + 3, pts[(i + 1) % pts.size()].data(), sizeof(double[3]));
        ids.push_back(b.add(GCO_STRING, create_string(STRING_OP_ARRAY, 2, xyz, STRING_OP_END)));
    }
    return ids;
}

// A contour definition of one closed contour solid of one domain over the curves.
cont_def* one_contour(const std::vector<int32_t>& ids, const double* frame, int closure = 1)
{
    std::vector<double> values(ids.size(), 0.0);
    std::vector<char*> texts(ids.size(), const_cast<char*>("0.0"));
    cont_dom* dom = create_cont_dom(2600, static_cast<int>(ids.size()), ids.data(), values.data(), texts.data());
    cont_sol* sol = create_cont_sol(2600, 1, &dom, closure);
    cont_def* def = create_cont_def(2600, 1, &sol, frame);
    free_cont_sol(&sol);
    free_cont_dom(&dom);
    return def;
}

// Builds the body of primitive `id` and checks its volume and area (model units) within 1e-6.
void expect_body_of_measures(EntryBlock& b, int id, double volume, double area, ProgressCapture& capture)
{
    int body = 0;
    char kind[32];
    ASSERT_EQ(create_primitive_body_ps(b.items(), id, &body, kind), 0) << capture.text();
    ASSERT_GT(body, 0) << capture.text();
    double v = 0, a = 0;
    ASSERT_TRUE(kernel_body_measures(body, &v, &a));
    EXPECT_NEAR(v, volume * k3, 1e-6 * volume * k3);
    EXPECT_NEAR(a, area * k2, 1e-6 * area * k2);
}

class PrimitiveBodies : public ::testing::Test {
protected:
    void SetUp() override { reset_body_builder_state(); }
    void TearDown() override { psk_fault_clear(); }
};

TEST_F(PrimitiveBodies, VolumeAndAreaMatchTheClosedForms)
{
    const double o[3] = {1, 2, 3}, top[3] = {1, 2, 33}, apex_dir[3] = {1, 2, 13};
    struct Case {
        const char* name;
        int kind;
        double v1, v2;
        const double* second;
        double volume, area;
    };
    const double r = 5, ri = 3, h = 30;
    const double r1 = 6, r2 = 3, hc = 10, s = std::sqrt(hc * hc + (r1 - r2) * (r1 - r2));
    const double big = 20, small = 5;
    const Case cases[] = {
        {"sphere", PSOL_SPHERE, 0, 20, top, 4.0 / 3 * pi * 8000, 4 * pi * 400},
        {"hollow sphere", PSOL_SPHERE, 10, 20, top, 4.0 / 3 * pi * (8000 - 1000), 4 * pi * (400 + 100)},
        {"cylinder", PSOL_CYLINDER, 0, r, top, pi * r * r * h, 2 * pi * r * r + 2 * pi * r * h},
        {"hollow cylinder", PSOL_CYLINDER, ri, r, top, pi * (r * r - ri * ri) * h,
         2 * pi * (r * r - ri * ri) + 2 * pi * (r + ri) * h},
        {"frustum", PSOL_CONE, r1, r2, apex_dir, pi * hc / 3 * (r1 * r1 + r1 * r2 + r2 * r2),
         pi * (r1 * r1 + r2 * r2) + pi * (r1 + r2) * s},
        {"torus", PSOL_TORUS, big, small, top, 2 * pi * pi * big * small * small, 4 * pi * pi * big * small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryBlock b;
        const int id = add_prot(b, c.kind, o, c.second, c.v1, c.v2);
        int body = 0;
        char kind[32];
        ProgressCapture capture;
        ASSERT_EQ(create_primitive_body_ps(b.items(), id, &body, kind), 0) << capture.text();
        ASSERT_GT(body, 0);
        double volume = 0, area = 0;
        ASSERT_TRUE(kernel_body_measures(body, &volume, &area));
        EXPECT_NEAR(volume, c.volume * k3, 1e-6 * c.volume * k3);
        EXPECT_NEAR(area, c.area * k2, 1e-6 * c.area * k2);
    }
}

TEST_F(PrimitiveBodies, ConeToAnApex)
{
    EntryBlock b;
    const double o[3] = {0, 0, 0}, t[3] = {0, 0, 12};
    const int id = add_prot(b, PSOL_CONE, o, t, 5, 0);
    int body = 0;
    char kind[32];
    ProgressCapture capture;
    ASSERT_EQ(create_primitive_body_ps(b.items(), id, &body, kind), 0) << capture.text();
    double volume = 0, area = 0;
    ASSERT_TRUE(kernel_body_measures(body, &volume, &area));
    EXPECT_NEAR(volume, pi * 25 * 12 / 3 * k3, 1e-6 * pi * 25 * 12 / 3 * k3);
    EXPECT_NEAR(area, (pi * 25 + pi * 5 * 13) * k2, 1e-6 * (pi * 25 + pi * 5 * 13) * k2);
}

TEST_F(PrimitiveBodies, GcoRoadKindsMatchTheClosedForms)
{
    struct Case {
        const char* name;
        double volume, area;
    };
    const double o[3] = {-5, 2, 1}, lengths[3] = {10, 20, 30};
    const double p0[3] = {0, 0, 0}, p1[3] = {0, 40, 30};  // length 50
    const double r = 4, ri = 2, l = 50, bend = 20, arc = bend * pi / 2;
    const Case cases[] = {
        {"parallelepiped", 6000, 2 * (200 + 300 + 600)},
        {"pipe along a line", pi * r * r * l, 2 * pi * r * r + 2 * pi * r * l},
        {"hollow pipe along a line", pi * (r * r - ri * ri) * l, 2 * pi * (r * r - ri * ri) + 2 * pi * (r + ri) * l},
        {"pipe along a quarter arc", pi * r * r * arc, 2 * pi * r * arc + 2 * pi * r * r},
        {"hollow pipe along a quarter arc", pi * (r * r - ri * ri) * arc,
         2 * pi * (r + ri) * arc + 2 * pi * (r * r - ri * ri)},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EntryBlock b;
        b.add(GCO_DETAIL, create_detail(0));  // entry 0 names no curve
        int id = 0;
        if (i == 0) {
            id = add_box(b, o, lengths);
        } else if (i < 3) {
            id = add_line_pipe(b, p0, p1, r, i == 2 ? ri : 0);
        } else {
            const double centre[3] = {0, 0, 0}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            const int curve = b.add(GCO_CONIC, create_conic(CONIC_ARC, centre, bend, 0.0, pi / 2, frame));
            id = add_pipe(b, curve, r, i == 4 ? ri : 0);
        }
        ProgressCapture capture;
        expect_body_of_measures(b, id, c.volume, c.area, capture);
    }
}

// A prism of a half disc of pcurves (a semicircle of two rational arcs, a diameter of three
// collinear poles): scribing makes a line and a circle of them (method 2), explicit topology a
// circle and a B-spline line (method 1, scribing failing); both give the half cylinder.
TEST_F(PrimitiveBodies, ContourPcurvesBecomeLinesAndArcs)
{
    const double r = 10, h = 6, w = std::sqrt(0.5);
    for (const char* fault : {"", "SCRIBE@*=157"}) {
        SCOPED_TRACE(*fault ? fault : "scribing");
        reset_body_builder_state();
        if (*fault) {
            ASSERT_EQ(psk_fault_parse(fault), 0);
        }
        EntryBlock b;
        b.add(GCO_DETAIL, create_detail(0));
        const double origin[3] = {0, 0, 0}, arc_ext[2] = {0, 2}, line_ext[2] = {0, 2};
        const double arc[20] = {r, 0, 0, 1, r, r, 0, w, 0, r, 0, 1, -r, r, 0, w, -r, 0, 0, 1};
        const double arc_knots[6] = {0, 0, 1, 1, 2, 2};
        const double line[12] = {-r, 0, 0, 1, 0.3 * r, 0, 0, 1, r, 0, 0, 1};
        const double line_knots[3] = {0, 1, 2};
        const std::vector<int32_t> ids = {
            b.add(GCO_PCURVE, create_pcurve(PCURVE_NURBS, 2, 5, arc, arc_knots, origin, 0, arc_ext, 0, 1, 0, 0, 1)),
            b.add(GCO_PCURVE, create_pcurve(PCURVE_NURBS, 1, 3, line, line_knots, origin, 0, line_ext, 0, 0, 0, 0, 1))};
        const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        psol* s = create_psol(PSOL_CREATE, PSOL_PRISM);
        plswp* rec = static_cast<plswp*>(create_psol_sub_record(PSOL_PRISM, 0, nullptr));
        free_cont_def(&rec->contour);
        rec->contour = one_contour(ids, frame);
        rec->vector[2] = 1;
        rec->option1 = 1;
        rec->param1 = 0;
        rec->param2 = h;
        std::memcpy(rec->matrix1, frame, sizeof frame);
        std::memcpy(rec->matrix2, frame, sizeof frame);
        rec->matrix2[2] = h;
        s->sub = rec;
        const int id = b.add(GCO_PSOL, s);
        ProgressCapture capture;
        expect_body_of_measures(b, id, pi * r * r * h / 2, pi * r * r + pi * r * h + 2 * r * h, capture);
        const std::string text = capture.text();
        EXPECT_NE(text.find(*fault ? "Method 1 used to create PS swept solid\n" : "Method 2 used to create PS swept solid\n"),
                  std::string::npos)
            << text;
        bool line_made = false, circle_made = false;
        for (const std::string& l : psk_call_log()) {
            line_made = line_made || l.rfind("CRLICU", 0) == 0;
            circle_made = circle_made || l.rfind("CRCICU", 0) == 0;
        }
        EXPECT_EQ(line_made, !*fault);
        EXPECT_TRUE(circle_made);
        psk_fault_clear();
        EXPECT_EQ(psk_live_list_count(), 0);
    }
}

// Check faults of a scribed contour face are reported and the body is still swept: the prism's
// face raises the run's error count, the vase's does not.
TEST_F(PrimitiveBodies, ScribedFaceCheckFaultsAreReported)
{
    for (int kind : {PSOL_PRISM, PSOL_VASE}) {
        SCOPED_TRACE(kind == PSOL_PRISM ? "prism" : "vase");
        reset_body_builder_state();
        error_count = 0;
        ASSERT_EQ(psk_fault_parse("CHCKEN@1=faults:13818@face1"), 0);
        EntryBlock b;
        b.add(GCO_DETAIL, create_detail(0));
        psol* s = create_psol(PSOL_CREATE, kind);
        double volume = 0, area = 0;
        if (kind == PSOL_PRISM) {
            const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            plswp* r = static_cast<plswp*>(create_psol_sub_record(PSOL_PRISM, 0, nullptr));
            free_cont_def(&r->contour);
            r->contour = one_contour(add_polygon(b, {{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{0, 10, 0}}}), frame);
            r->vector[2] = 1;
            r->option1 = 1;
            r->param2 = 5;
            std::memcpy(r->matrix1, frame, sizeof frame);
            std::memcpy(r->matrix2, frame, sizeof frame);
            r->matrix2[2] = 5;
            s->sub = r;
            volume = 500, area = 400;
        } else {
            const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
            prswp* r = static_cast<prswp*>(create_psol_sub_record(PSOL_VASE, 0, nullptr));
            free_cont_def(&r->contour);
            r->contour = one_contour(add_polygon(b, {{{2, 0, 0}}, {{4, 0, 0}}, {{4, 0, 3}}, {{2, 0, 3}}}), frame);
            r->point2[2] = 1;
            r->param2 = 2 * pi;
            s->sub = r;
            volume = 36 * pi, area = 60 * pi;
        }
        const int id = b.add(GCO_PSOL, s);
        ProgressCapture capture;
        expect_body_of_measures(b, id, volume, area, capture);
        const std::string text = capture.text();
        EXPECT_NE(text.find(kind == PSOL_PRISM ? "1 CHCKEN Error(s) on prism face , 1st is 13818\n" : "vase face has 1 errors\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Method 2 used to create PS swept solid\n"), std::string::npos) << text;
        EXPECT_EQ(error_count, kind == PSOL_PRISM ? 1 : 0);
        error_count = 0;
        psk_fault_clear();
    }
}

// Pipes along one arc are the kernel's spin of the profile disc scribed at the arc's start
// (tilted frames, start angles other than 0, more than a half turn), against the torus
// sections' closed forms. When scribing fails, or the disc's face checks bad on both sides,
// the pipe takes the gco road with the same measures.
TEST_F(PrimitiveBodies, PipesAlongArcsAreSpunByTheKernel)
{
    struct Case {
        const char* name;
        double bend, r, start, end;
        double frame[9];
    };
    const double s2 = std::sqrt(0.5), s3 = 1 / std::sqrt(3.0), s6 = 1 / std::sqrt(6.0);
    const Case cases[] = {
        {"quarter arc", 20, 4, 0, pi / 2, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"three quarters in a tilted frame", 25, 3, pi / 4, 7 * pi / 4, {s2, -s2, 0, s6, s6, -2 * s6, s3, s3, s3}},
    };
    const char* const faults[] = {"", "SCRIBE@*=157", "CHCKEN@1=faults:13818@face1"};
    for (const char* fault : faults) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*fault ? std::string(", ") + fault : std::string()));
            reset_body_builder_state();
            if (*fault) {
                ASSERT_EQ(psk_fault_parse(fault), 0);
            }
            EntryBlock b;
            b.add(GCO_DETAIL, create_detail(0));
            const double vertex[3] = {5, -2, 7};
            const int curve = b.add(GCO_CONIC, create_conic(CONIC_ARC, vertex, c.bend, c.start, c.end, c.frame));
            const int id = add_pipe(b, curve, c.r, 0);
            const double a = c.end - c.start;
            ProgressCapture capture;
            expect_body_of_measures(b, id, pi * c.r * c.r * c.bend * a, 2 * pi * c.r * c.bend * a + 2 * pi * c.r * c.r,
                                    capture);
            bool spun = false, detached = false;
            for (const std::string& line : psk_call_log()) {
                spun = spun || line.rfind("SWIENT", 0) == 0;
                detached = detached || line.rfind("DETGEO", 0) == 0;
            }
            EXPECT_EQ(spun, !*fault);
            EXPECT_EQ(detached, fault == faults[2]);
            EXPECT_EQ(capture.text().find("Error in toroidal pipe creation\n") != std::string::npos, *fault != 0)
                << capture.text();
            psk_fault_clear();
            EXPECT_EQ(psk_live_list_count(), 0);
        }
    }
}

// Prisms, pyramids and vases: by the kernel's sweep of the scribed contour face (method 2), of
// the face of explicit topology when scribing fails (method 1), and through the primitive
// builders' B-rep when the kernel sweep fails. An open vase profile is closed against the axis
// by scribed edges below a full turn; spun a full turn its closed sheet becomes a solid through
// CRSOFA, and a profile whose ends are off the axis gives no closed sheet there, so method 1
// (which closes it against the axis) builds it.
TEST_F(PrimitiveBodies, ContourKindsMatchTheClosedForms)
{
    struct Case {
        const char* name;
        int kind;
        double open_x;  // open vase profile: x of its ends (0 on the axis); -1 for a closed one
        double angle, volume, area;
        int method;     // the kernel method that builds it, 0 for none
    };
    const Case cases[] = {
        {"prism of a square", PSOL_PRISM, -1, 0, 500, 2 * 100 + 4 * 50, 2},
        {"pyramid of a square", PSOL_PYRAMID, -1, 0, 200, 100 + 20 * std::sqrt(61.0), 0},
        {"vase of a rectangle", PSOL_VASE, -1, 2 * pi, 36 * pi, 60 * pi, 2},
        {"vase of an open profile ending on the axis", PSOL_VASE, 0, 2 * pi, 48 * pi, 56 * pi, 2},
        {"half-turn vase of an open profile ending on the axis", PSOL_VASE, 0, pi, 24 * pi, 28 * pi + 24, 2},
        {"half-turn vase of an open profile ending off the axis", PSOL_VASE, 1, pi, 24 * pi, 28 * pi + 24, 2},
        {"vase of an open profile ending off the axis", PSOL_VASE, 1, 2 * pi, 48 * pi, 56 * pi, 1},
    };
    const char* const faults[] = {"", "SCRIBE@*=157", "SWEENT@*=546; SWIENT@*=546"};
    const size_t n_cases = sizeof cases / sizeof cases[0];
    for (size_t run = 0; run < 3 * n_cases; ++run) {
        const Case& c = cases[run % n_cases];
        const size_t f = run / n_cases;
        const char* fault = faults[f];
        // Without scribing only method 1 is left; without sweeps the gco road.
        const int method = f == 0 ? c.method : f == 1 ? (c.method ? 1 : 0) : 0;
        SCOPED_TRACE(std::string(c.name) + (*fault ? std::string(", ") + fault : std::string()));
        reset_body_builder_state();
        if (*fault) {
            ASSERT_EQ(psk_fault_parse(fault), 0);
        }
        EntryBlock b;
        b.add(GCO_DETAIL, create_detail(0));  // entry 0 names no curve
        const int kind = c.kind;
        psol* s = create_psol(PSOL_CREATE, kind);
        const double xy_frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const double xz_frame[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (c.kind == PSOL_PRISM) {
            plswp* r = static_cast<plswp*>(create_psol_sub_record(PSOL_PRISM, 0, nullptr));
            free_cont_def(&r->contour);
            r->contour = one_contour(add_polygon(b, {{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{0, 10, 0}}}), xy_frame);
            r->vector[2] = 1;
            r->option1 = 1;
            r->param1 = 0;
            r->param2 = 5;
            std::memcpy(r->matrix1, xy_frame, sizeof xy_frame);
            std::memcpy(r->matrix2, xy_frame, sizeof xy_frame);
            r->matrix2[2] = 5;
            s->sub = r;
        } else if (c.kind == PSOL_PYRAMID) {
            prmd* r = static_cast<prmd*>(create_psol_sub_record(PSOL_PYRAMID, 0, nullptr));
            const std::vector<int32_t> ids =
                add_polygon(b, {{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{0, 10, 0}}});
            std::free(r->curves);
            r->ncurves = static_cast<int32_t>(ids.size());
            r->curves = copy_int_array(ids.data(), r->ncurves);
            std::memcpy(r->matrix, xy_frame, sizeof xy_frame);
            r->apex[0] = 5, r->apex[1] = 5, r->apex[2] = 6;
            s->sub = r;
        } else {
            prswp* r = static_cast<prswp*>(create_psol_sub_record(PSOL_VASE, 0, nullptr));
            free_cont_def(&r->contour);
            if (c.open_x < 0) {
                r->contour = one_contour(add_polygon(b, {{{2, 0, 0}}, {{4, 0, 0}}, {{4, 0, 3}}, {{2, 0, 3}}}), xz_frame);
            } else {
                // Three sides of a rectangle whose open side lies on or beside the axis.
                const double x = c.open_x;
                std::vector<int32_t> ids = add_polygon(b, {{{x, 0, 0}}, {{4, 0, 0}}, {{4, 0, 3}}, {{x, 0, 3}}});
                ids.pop_back();
                r->contour = one_contour(ids, xz_frame, 0);
            }
            r->point2[2] = 1;
            r->param1 = 0;
            r->param2 = c.angle;
            s->sub = r;
        }
        const int id = b.add(GCO_PSOL, s);
        ProgressCapture capture;
        expect_body_of_measures(b, id, c.volume, c.area, capture);
        // Prisms and vases try the kernel sweep first and take the gco road when it fails.
        const std::string text = capture.text();
        if (c.kind != PSOL_PYRAMID) {
            for (int m : {1, 2}) {
                const std::string line = "Method " + std::to_string(m) + " used to create PS swept solid\n";
                EXPECT_EQ(text.find(line) != std::string::npos, method == m) << text;
            }
            EXPECT_EQ(text.find("Failure to create PS swept solid\n") != std::string::npos, method == 0) << text;
        }
        // The full turn of an open profile by scribing asks the kernel for the solid of its faces.
        bool sewn = false;
        for (const std::string& line : psk_call_log()) sewn = sewn || line.rfind("CRSOFA", 0) == 0;
        EXPECT_EQ(sewn, f == 0 && c.open_x >= 0 && c.angle > 6.28318) << c.name;
        psk_fault_clear();
        EXPECT_EQ(psk_live_list_count(), 0);
    }
}

// Volume and close primitives that name a closed B-rep solid get that solid's body.
TEST_F(PrimitiveBodies, VolumeAndClosePrimitivesBuildTheSolidTheyName)
{
    for (int kind : {PSOL_VOLUME, PSOL_CLOSE}) {
        SCOPED_TRACE(kind == PSOL_VOLUME ? "volume" : "close");
        reset_body_builder_state();
        // A 10 x 20 x 30 box as a gco B-rep (slot 0), with the primitive after it.
        EntryBlock boxes;
        const double o[3] = {0, 0, 0}, lengths[3] = {10, 20, 30};
        const int box = add_box(boxes, o, lengths);
        gco_data* items = nullptr;
        int count = 0;
        ASSERT_EQ(create_ppiped_brep_entities(boxes.items()[box], &items, &count), 0);
        items = static_cast<gco_data*>(std::realloc(items, sizeof(gco_data) * (count + 1)));
        gco_data& e = items[count];
        e = gco_data{};
        e.he_id = 500;
        e.header = create_entity_header(HEADER_CREATE_TYPE, GCO_PSOL, 0, 'm', 'y', 'y', 'n');
        psol* p = create_psol(PSOL_CREATE, kind);
        if (kind == PSOL_VOLUME) {
            p->gco_id = 0;
        } else {
            pclos* c = static_cast<pclos*>(create_psol_sub_record(PSOL_CLOSE, 0, nullptr));
            c->option1 = 0;
            p->sub = c;
        }
        e.data = p;
        int body = 0;
        char name[32];
        ProgressCapture capture;
        EXPECT_EQ(create_primitive_body_ps(items, count, &body, name), 0) << capture.text();
        EXPECT_NEAR(kernel_body_volume(body), 6000 * k3, 1e-6 * 6000 * k3);
        release_prim_entity_array(items, count + 1);
    }
}

// A close primitive of a rational tube sheet (closed in u or in v, in two placements) is the
// capped cylinder's body.
TEST_F(PrimitiveBodies, CloseOfATubeSheetIsTheCappedCylinder)
{
    const double r = 10, len = 30;
    for (const Place* place : {&identity, &general})
        for (bool closed_in_u : {true, false}) {
            SCOPED_TRACE(testing::Message() << (place == &identity ? "identity" : "general") << " closed in "
                                            << (closed_in_u ? "u" : "v"));
            reset_body_builder_state();
            EntryBlock b;
            b.add(GCO_DETAIL, create_detail(0));
            const int sheet = b.add(GCO_PSURFACE, rational_tube(*place, r, len, closed_in_u));
            psol* s = create_psol(PSOL_CREATE, PSOL_CLOSE);
            pclos* rec = static_cast<pclos*>(create_psol_sub_record(PSOL_CLOSE, 0, nullptr));
            rec->option1 = sheet;
            s->sub = rec;
            const int id = b.add(GCO_PSOL, s);
            ProgressCapture capture;
            expect_body_of_measures(b, id, pi * r * r * len, 2 * pi * r * r + 2 * pi * r * len, capture);
            EXPECT_EQ(psk_live_list_count(), 0);
        }
}

// A close primitive first spreads the boundary segments of its surface that collapsed to a
// point: a cubic-by-linear sheet whose row 0 holds the Bezier segment over u 1..2 collapsed to
// (3, 0, 0) gets its poles moved forward along the outgoing leg by 2, 4, 6 times the tolerance.
TEST_F(PrimitiveBodies, CloseSpreadsCollapsedSurfaceSegmentsFirst)
{
    EntryBlock b;
    b.add(GCO_DETAIL, create_detail(0));
    const double x0[10] = {0, 1, 2, 3, 3, 3, 3, 4, 5, 6};
    std::vector<double> poles;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 10; ++c) poles.insert(poles.end(), {r == 0 ? x0[c] : double(c), 5.0 * r, 0.0, 1.0});
    const std::vector<double> uk = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, vk = {0, 1};
    const double origin[3] = {0, 0, 0};
    const int sheet = b.add(GCO_PSURFACE, create_psurface(PSURFACE_NURBS, 3, 1, 10, 2, poles.data(), 0.0, uk.data(),
                                                          vk.data(), origin, 0, 0, 1, 0, 0, 0, 0));
    psol* s = create_psol(PSOL_CREATE, PSOL_CLOSE);
    pclos* rec = static_cast<pclos*>(create_psol_sub_record(PSOL_CLOSE, 0, nullptr));
    rec->option1 = sheet;
    s->sub = rec;
    const int id = b.add(GCO_PSOL, s);
    ProgressCapture capture;
    int body = 0;
    char kind[32];
    create_primitive_body_ps(b.items(), id, &body, kind);
    EXPECT_NE(capture.text().find("Degenerate surface fixed for close solid\n"), std::string::npos) << capture.text();
    const psurface* fixed = static_cast<const psurface*>(b.items()[sheet].data);
    const double tol = .001 / units_factor;
    for (int c = 4; c <= 6; ++c) EXPECT_NEAR(fixed->rows[0][c][0], 3 + 2 * tol * (c - 3), 1e-12) << c;
}

// The offset of an extruded flat sheet is a slab: the sweep of the offset band (by the kernel,
// or by the prism's gco road when the kernel sweep fails) with the same volume.
TEST_F(PrimitiveBodies, OffsetsOfExtrudedSheets)
{
    struct Case {
        const char* name;
        std::vector<double> poles;  // x, y, z, weight, u fastest
        int du, nu;
        std::vector<double> uknots;
        double volume, area;
    };
    const double t = 2;
    // The quarter cylinder of radius rc about z from angle 0 (exact rational arc) and length lc:
    // its outward normal makes the slab the shell between rc and rc + t (an arc-generator band).
    const double rc = 10, lc = 15, wm = std::sqrt(0.5), q = pi / 2;
    const double outer = q / 2 * ((rc + t) * (rc + t) - rc * rc), inner = q / 2 * (rc * rc - (rc - t) * (rc - t));
    const Case cases[] = {
        {"flat sheet", {0, 0, 0, 1, 30, 0, 0, 1, 0, 20, 0, 1, 30, 20, 0, 1}, 1, 2, {0, 1}, 30 * 20 * 5,
         2 * 600 + 2 * 150 + 2 * 100},
        {"quarter cylinder sheet",
         {rc, 0, 0, 1, rc, rc, 0, wm, 0, rc, 0, 1, rc, 0, lc, 1, rc, rc, lc, wm, 0, rc, lc, 1},
         2, 3, {0, 0, 1, 1}, outer * lc, q * (2 * rc + t) * lc + 2 * outer + 2 * t * lc},
        {"quarter cylinder sheet, thickened inwards",
         {0, rc, 0, 1, rc, rc, 0, wm, rc, 0, 0, 1, 0, rc, lc, 1, rc, rc, lc, wm, rc, 0, lc, 1},
         2, 3, {0, 0, 1, 1}, inner * lc, q * (2 * rc - t) * lc + 2 * inner + 2 * t * lc},
    };
    for (const char* fault : {"", "SWEENT@*=546"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*fault ? ", kernel sweep failing" : ""));
            reset_body_builder_state();
            if (*fault) {
                ASSERT_EQ(psk_fault_parse(fault), 0);
            }
            EntryBlock b;
            b.add(GCO_DETAIL, create_detail(0));
            // The flat sheet is 30 x 20; the cylinder sheet's second row lies at z = l.
            std::vector<double> poles = c.poles;
            if (c.nu == 2) {
                for (size_t i = 0; i < poles.size(); i += 4) std::swap(poles[i + 1], poles[i + 2]);
            }
            const double vknots[2] = {0, 1}, origin[3] = {0, 0, 0};
            const int sheet = b.add(GCO_PSURFACE, create_psurface(PSURFACE_NURBS, c.du, 1, c.nu, 2, poles.data(), 0.0,
                                                                  c.uknots.data(), vknots, origin, 0, 0,
                                                                  c.du == 2 ? 1 : 0, 0, 0, 0, c.du == 1 ? 1 : 0));
            psol* s = create_psol(PSOL_CREATE, PSOL_OFFSET);
            pofst* rec = static_cast<pofst*>(create_psol_sub_record(PSOL_OFFSET, 0, nullptr));
            rec->option1 = sheet;
            rec->param1 = 0;
            rec->param2 = c.nu == 2 ? 5 : t;
            s->sub = rec;
            const int id = b.add(GCO_PSOL, s);
            ProgressCapture capture;
            expect_body_of_measures(b, id, c.volume, c.area, capture);
            const std::string text = capture.text();
            // With the kernel sweep failing the temporary prism takes its own gco road; that road
            // splits no conic, so the arc band gives way to the offset's own gco road (the
            // rational offset surfaces), with the same volume.
            const bool arc = c.du == 2;
            EXPECT_EQ(text.find("Offset surface solid created as linear swept solid\n") != std::string::npos, !arc || !*fault)
                << text;
            if (arc && *fault) {
                EXPECT_NE(text.find("Error - unsupported curve for split contour - type 2\n"), std::string::npos) << text;
            }
            EXPECT_EQ(text.find("Failure to create PS swept solid\n") != std::string::npos, *fault != 0) << text;
            psk_fault_clear();
        }
    }
}

// A quarter turn about z of a profile in the xz plane (poles x, z, weight; u along the profile,
// v about the axis as one exact rational arc), as a psurface.
psurface* quarter_turn_sheet(const std::vector<std::array<double, 3>>& profile)
{
    const double wm = std::sqrt(0.5);
    const double circle[3][3] = {{1, 0, 1}, {1, 1, wm}, {0, 1, 1}};
    std::vector<double> poles;
    for (const auto& c : circle)
        for (const auto& p : profile) poles.insert(poles.end(), {p[0] * c[0], p[0] * c[1], p[1], p[2] * c[2]});
    const int du = static_cast<int>(profile.size()) - 1;
    std::vector<double> uknots;
    for (int k = 0; k < du; ++k) uknots.push_back(0);
    for (int k = 0; k < du; ++k) uknots.push_back(1);
    const double vknots[4] = {0, 0, 1, 1}, origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, du, 2, du + 1, 3, poles.data(), 0.0, uknots.data(), vknots, origin, 0, 0, 1,
                           0, 0, 0, 0);
}

// Offsets of surfaces of revolution are the spin of the offset band of their generator (an arc
// or a line in a plane of the axis): a sphere zone's shell and a cone band's slab against their
// closed forms (Pappus for the cone: the band's area times the path of its centroid). With the
// kernel spin failing, the band's vase takes the vase's own gco road.
TEST_F(PrimitiveBodies, OffsetsOfSurfacesOfRevolution)
{
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> profile;
        double volume, area;
    };
    const double q = pi / 2, t = 2, r = 10, wm = std::sqrt(0.5);
    // Sphere of radius r over latitudes -45 .. 45 degrees; the normal points at the centre, so
    // the shell lies between r - t and r.
    const double omega = q * std::sqrt(2.0), r1 = r - t, d2 = r * r - r1 * r1;
    // Cone band from (4, 0, 0) to (7, 0, 4) (length 5), normal (-.8, 0, .6): the band's corners
    // are (4, 0), (7, 4), (7 - .8 t, 4 + .6 t), (4 - .8 t, .6 t) in (x, z).
    const double cx = (4 + 7 + (7 - .8 * t) + (4 - .8 * t)) / 4;
    const double edges = 5 * 5.5 + t * (7 - .4 * t) + 5 * (5.5 - .8 * t) + t * (4 - .4 * t);
    const Case cases[] = {
        {"sphere zone", {{{r * wm, -r * wm, 1}}, {{r / wm, 0, wm}}, {{r * wm, r * wm, 1}}},
         omega * (r * r * r - r1 * r1 * r1) / 3, omega * (r * r + r1 * r1) + 2 * (pi / 4) * d2 + q * wm * d2},
        {"cone band", {{{4, 0, 1}}, {{7, 4, 1}}}, q * 5 * t * cx, q * edges + 2 * 5 * t},
    };
    for (const char* fault : {"", "SWIENT@*=546"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*fault ? ", kernel spin failing" : ""));
            reset_body_builder_state();
            if (*fault) {
                ASSERT_EQ(psk_fault_parse(fault), 0);
            }
            EntryBlock b;
            b.add(GCO_DETAIL, create_detail(0));
            const int sheet = b.add(GCO_PSURFACE, quarter_turn_sheet(c.profile));
            psol* s = create_psol(PSOL_CREATE, PSOL_OFFSET);
            pofst* rec = static_cast<pofst*>(create_psol_sub_record(PSOL_OFFSET, 0, nullptr));
            rec->option1 = sheet;
            rec->param1 = 0;
            rec->param2 = t;
            s->sub = rec;
            const int id = b.add(GCO_PSOL, s);
            ProgressCapture capture;
            expect_body_of_measures(b, id, c.volume, c.area, capture);
            const std::string text = capture.text();
            EXPECT_NE(text.find("Offset surface solid created as rotational swept solid\n"), std::string::npos) << text;
            EXPECT_EQ(text.find("Failure to create PS swept solid\n") != std::string::npos, *fault != 0) << text;
            psk_fault_clear();
            EXPECT_EQ(psk_live_list_count(), 0);
        }
    }
}

// Project primitives become the body of the projected solid (the project builder's B-rep,
// prepared for the kernel): a square along the normal and along an oblique vector, a square
// with a square hole and a half disc of arc and diameter, in two placements, against the
// prisms' closed forms.
TEST_F(PrimitiveBodies, ProjectPrimitiveBuildsTheProjectedSolid)
{
    struct Case {
        const char* name;
        void (*loops)(ProjModel&);
        double vector[3], height, volume, area;
    };
    const double a = 20, h = 30, rd = 20;
    // The oblique sweep (.6, .8, 1) x h: sides |(a, 0, 0) x v| and |(0, a, 0) x v|.
    const double vx = .6 * h, vy = .8 * h;
    const double oblique_sides = 2 * a * std::sqrt(h * h + vy * vy) + 2 * a * std::sqrt(h * h + vx * vx);
    const Case cases[] = {
        {"square along the normal", [](ProjModel& m) { square_loop(m, 20); }, {0, 0, 1}, h, a * a * h,
         2 * a * a + 4 * a * h},
        {"square along an oblique vector", [](ProjModel& m) { square_loop(m, 20); }, {.6, .8, 1}, h, a * a * h,
         2 * a * a + oblique_sides},
        {"square with a square hole", [](ProjModel& m) { square_with_hole_loops(m, 40); }, {0, 0, 1}, h, (1600 - 400) * h, 2 * (1600 - 400) + (160 + 80) * h},
        {"half disc", [](ProjModel& m) { half_disc_loop(m, 20, 1, 1); }, {0, 0, 1}, h, pi * rd * rd / 2 * h,
         pi * rd * rd + pi * rd * h + 2 * rd * h},
    };
    for (const Place* place : {&identity, &general})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (place == &general ? ", general placement" : ""));
            reset_body_builder_state();
            ProjModel m(*place);
            c.loops(m);
            const double o[3] = {0, 0, c.height}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
            m.target(m.plane_face(), c.vector, o, x, y);
            m.block.push_back(m.entry);
            const int id = static_cast<int>(m.block.size()) - 1;
            int body = 0;
            char kind[32];
            ProgressCapture capture;
            const int rc = create_primitive_body_ps(m.block.data(), id, &body, kind);
            m.block.back() = gco_data{};
            m.block.pop_back();
            ASSERT_EQ(rc, 0) << capture.text();
            EXPECT_STREQ(kind, "project primitive");
            double v = 0, ar = 0;
            ASSERT_TRUE(kernel_body_measures(body, &v, &ar));
            EXPECT_NEAR(v, c.volume * k3, 1e-6 * c.volume * k3);
            EXPECT_NEAR(ar, c.area * k2, 1e-6 * c.area * k2);
            EXPECT_EQ(psk_live_list_count(), 0);
        }
}

// A prism of two contour solids keeps the first body with its message; extents not given as two
// distances never try the kernel sweep.
TEST_F(PrimitiveBodies, PrismRoadsAndSolidCounts)
{
    struct Case {
        const char* name;
        bool two_solids;
        int extent_kind;
        double volume;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {"two contour solids", true, 1, 500, "ERROR : > 1 solid prism primitive ", nullptr},
        {"extent kind 2", false, 2, 500, "Linear sweep solid construction successful\n", "PS swept solid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_body_builder_state();
        EntryBlock b;
        b.add(GCO_DETAIL, create_detail(0));
        const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        std::vector<int32_t> first = add_polygon(b, {{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{0, 10, 0}}});
        plswp* r = static_cast<plswp*>(create_psol_sub_record(PSOL_PRISM, 0, nullptr));
        free_cont_def(&r->contour);
        if (c.two_solids) {
            std::vector<int32_t> second = add_polygon(b, {{{20, 0, 0}}, {{30, 0, 0}}, {{30, 5, 0}}, {{20, 5, 0}}});
            std::vector<double> values(4, 0.0);
            std::vector<char*> texts(4, const_cast<char*>("0.0"));
            cont_dom* d1 = create_cont_dom(2600, 4, first.data(), values.data(), texts.data());
            cont_dom* d2 = create_cont_dom(2600, 4, second.data(), values.data(), texts.data());
            cont_sol* s1 = create_cont_sol(2600, 1, &d1, 1);
            cont_sol* s2 = create_cont_sol(2600, 1, &d2, 1);
            cont_sol* sols[2] = {s1, s2};
            r->contour = create_cont_def(2600, 2, sols, frame);
            free_cont_sol(&s1);
            free_cont_sol(&s2);
            free_cont_dom(&d1);
            free_cont_dom(&d2);
        } else {
            r->contour = one_contour(first, frame);
        }
        r->vector[2] = 1;
        r->option1 = c.extent_kind;
        r->param1 = 0;
        r->param2 = 5;
        std::memcpy(r->matrix1, frame, sizeof frame);
        std::memcpy(r->matrix2, frame, sizeof frame);
        r->matrix2[2] = 5;
        psol* s = create_psol(PSOL_CREATE, PSOL_PRISM);
        s->sub = r;
        const int id = b.add(GCO_PSOL, s);
        ProgressCapture capture;
        expect_body_of_measures(b, id, c.volume, 2 * 100 + 4 * 50, capture);
        const std::string text = capture.text();
        EXPECT_NE(text.find(c.present), std::string::npos) << text;
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
    }
}

// A colour that is not packed RGB attaches nothing and the body still counts as made.
TEST_F(PrimitiveBodies, ColourOtherThanRgbIsLeftOff)
{
    EntryBlock b;
    const double o[3] = {0, 0, 0}, t[3] = {0, 0, 10};
    const int id = add_prot(b, PSOL_CYLINDER, o, t, 0, 4);
    ASSERT_EQ(add_colour_attribute(b.items(), id, 1, 5), 0);
    int body = 0;
    char kind[32];
    ProgressCapture capture;
    psk_call_log_clear();
    EXPECT_EQ(create_primitive_body_ps(b.items(), id, &body, kind), 0);
    EXPECT_GT(body, 0);
    // No colour attribute: no CREATT names the colour definition ("CREATT <entity> <definition> ...").
    const std::string colour = " " + std::to_string(ps_colour_attdef) + " ";
    for (const std::string& line : psk_call_log()) {
        if (line.rfind("CREATT", 0) != 0) continue;
        const size_t second = line.find(' ', 7);
        EXPECT_NE(line.substr(second, colour.size()), colour) << line;
    }
}

TEST_F(PrimitiveBodies, UnsupportedKindsAndBadRecordsAreRefused)
{
    struct Case {
        const char* name;
        int kind;
        const char* kind_name;
        const char* message;
    };
    const Case cases[] = {
        {"plane", PSOL_PLANE, "unknown primitive", "Error - unsupported primitive 10\n"},
        {"sweep", PSOL_SWEEP, "sweep primitive", "Error - unsupported primitive 27\n"},
        {"hole", PSOL_HOLE, "unknown primitive", "Error - unsupported primitive 16\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryBlock b;
        psol* s = create_psol(PSOL_CREATE, c.kind);
        const int id = b.add(GCO_PSOL, s);
        int body = 0;
        char kind[32];
        ProgressCapture capture;
        EXPECT_EQ(create_primitive_body_ps(b.items(), id, &body, kind), -1);
        EXPECT_STREQ(kind, c.kind_name);
        const std::string text = capture.text();
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.message)), c.message) << text;
        EXPECT_EQ(body, -1);
    }
    const double o[3] = {1, 1, 1}, same[3] = {1, 1, 1 + 1e-3};
    const struct {
        int kind;
        const char* message;
    } zero[] = {{PSOL_CYLINDER, "Error in cylinder definition - zero height\n"},
                {PSOL_CONE, "Error in cone definition - zero height\n"},
                {PSOL_TORUS, "Error in torus definition - degerate axis vector\n"}};
    for (const auto& z : zero) {
        SCOPED_TRACE(z.message);
        EntryBlock b;
        const int id = add_prot(b, z.kind, o, same, 2, 1);
        int body = 0;
        char kind[32];
        ProgressCapture capture;
        EXPECT_EQ(create_primitive_body_ps(b.items(), id, &body, kind), -1);
        EXPECT_NE(capture.text().find(z.message), std::string::npos) << capture.text();
    }
}

// A hollow sphere whose subtraction fails keeps its failure message.
TEST_F(PrimitiveBodies, FailedHollowStepIsReported)
{
    EntryBlock b;
    const double o[3] = {0, 0, 0};
    const int id = add_prot(b, PSOL_SPHERE, o, o, 5, 10);
    ASSERT_EQ(psk_fault_parse("SUBBYS@1=546"), 0);
    int body = 0;
    char kind[32];
    ProgressCapture capture;
    EXPECT_EQ(create_primitive_body_ps(b.items(), id, &body, kind), -1);
    EXPECT_NE(capture.text().find("Error in subtraction for hollow sphere\n"), std::string::npos) << capture.text();
    EXPECT_EQ(psk_live_list_count(), 0);
}

// The entity's RGB colour goes onto every face; the body itself gets none.
TEST_F(PrimitiveBodies, FaceColoursFromTheEntity)
{
    EntryBlock b;
    const double o[3] = {0, 0, 0}, t[3] = {0, 0, 10};
    const int id = add_prot(b, PSOL_CYLINDER, o, t, 0, 4);
    ASSERT_EQ(add_colour_attribute(b.items(), id, COLOUR_SYSTEM_RGB, 0x3366CC), 0);
    int body = 0;
    char kind[32];
    ProgressCapture capture;
    psk_call_log_clear();
    ASSERT_EQ(create_primitive_body_ps(b.items(), id, &body, kind), 0);
    EXPECT_STREQ(kind, "cylinder primitive");
    // Each face's attribute carries red, green and blue over 255.
    char rgb[128];
    std::snprintf(rgb, sizeof rgb, "(%.15g,%.15g,%.15g)", 0x33 / 255.0, 0x66 / 255.0, 0xCC / 255.0);
    int with_rgb = 0;
    for (const std::string& line : psk_call_log())
        if (line.rfind("CREATT", 0) == 0 && line.find(rgb) != std::string::npos) ++with_rgb;
    EXPECT_EQ(with_rgb, 3) << rgb;
    int nfaces = 0, *faces = nullptr;
    ASSERT_EQ(PK_BODY_ask_faces(body, &nfaces, &faces), 0);
    EXPECT_EQ(nfaces, 3);
    for (int i = 0; i < nfaces; ++i) {
        int n = 0, *attribs = nullptr;
        ASSERT_EQ(PK_ENTITY_ask_attribs(faces[i], ps_colour_attdef, &n, &attribs), 0);
        EXPECT_EQ(n, 1);
        PK_MEMORY_free(attribs);
    }
    PK_MEMORY_free(faces);
    int n = 0, *attribs = nullptr;
    ASSERT_EQ(PK_ENTITY_ask_attribs(body, ps_colour_attdef, &n, &attribs), 0);
    EXPECT_EQ(n, 0);
    PK_MEMORY_free(attribs);
}

// An isolated primitive refers to a facetted solid: massaged, converted and built.
TEST_F(PrimitiveBodies, IsolatedFacettedSolidIsMassagedAndBuilt)
{
    for (int fix : {1, 0}) {
        SCOPED_TRACE(fix ? "fsol_fix" : "no_fsol_fix");
        reset_body_builder_state();
        EntryBlock b;
        fsol* cube = create_fsol(FSOL_ARRAYS, 8, 6);
        const double pts[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                  {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
        const int loops[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 4, 7, 3}};
        const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
        std::memcpy(cube->verts, pts, sizeof pts);
        for (int f = 0; f < 6; ++f) {
            cube->facets[f].nloops = 1;
            cube->facets[f].loops = static_cast<int32_t*>(std::malloc(5 * sizeof(int32_t)));
            cube->facets[f].loops[0] = 4;
            for (int k = 0; k < 4; ++k) cube->facets[f].loops[k + 1] = loops[f][k];
            std::memcpy(cube->facets[f].normal, normals[f], sizeof normals[f]);
        }
        cube->verts[6][2] += 1e-4;  // the corner (10,10,10) lifted off its three planes
        const int solid = b.add(GCO_FSOL, cube);
        psol* s = create_psol(PSOL_CREATE, PSOL_ISOL);
        s->gco_id = solid;
        const int id = b.add(GCO_PSOL, s);
        fsol_fix = fix;
        int body = 0;
        char kind[32];
        ProgressCapture capture;
        const int r = create_primitive_body_ps(b.items(), id, &body, kind);
        const std::string text = capture.text();
        EXPECT_EQ(text.find("Solid massage process returns 0\n") != std::string::npos, fix == 1) << text;
        if (fix) {
            ASSERT_EQ(r, 0) << text;
            EXPECT_NEAR(kernel_body_volume(body), 1000 * k3, 1e-9 * k3);
            EXPECT_DOUBLE_EQ(cube->verts[6][2], 10.0);
        } else {
            EXPECT_DOUBLE_EQ(cube->verts[6][2], 10 + 1e-4);
        }
    }
}

}  // namespace
