// Sewing of one-face sheets: the faces of closed boxes whose six sides are cut into n x n squares
// (6 to 2,400 faces) become one-face kernel sheets, which sew_bodies_ps sews; in the same run
// OpenCASCADE's BRepBuilderAPI_Sewing sews the same squares built directly as faces. Prints,
// per face count, both times, their ratio (ours / theirs) and the bodies each gives. Each count
// is timed in CPU time (the sewing only; the sheets and faces are made outside the timing), the
// two sides alternated round by round after the same warm-up: the least and median time of each
// side and of the round-by-round ratio. Check: every run of each side gives one body, the box
// (else CHECK FAILED). Options: --rounds N, --seconds S, --filter TEXT (a count).
#include "bench_cpu_rounds.h"
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_sewing.h"

namespace {

struct Quad {
    double p[4][3];  // metres, anticlockwise seen from outside
};

// The squares of a box of side `size` (metres) whose sides are cut n x n.
std::vector<Quad> box_squares(int n, double size)
{
    std::vector<Quad> out;
    const double h = size / n;
    // Each side: a corner, two in-plane axes (u x v points outwards).
    struct Side {
        double o[3], u[3], v[3];
    };
    const Side sides[6] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},       {{0, 0, size}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},       {{0, size, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},       {{size, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Side& s : sides)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                Quad q;
                const double a[4][2] = {{i * h, j * h}, {(i + 1) * h, j * h}, {(i + 1) * h, (j + 1) * h}, {i * h, (j + 1) * h}};
                for (int k = 0; k < 4; ++k)
                    for (int c = 0; c < 3; ++c) q.p[k][c] = s.o[c] + a[k][0] * s.u[c] + a[k][1] * s.v[c];
                out.push_back(q);
            }
    return out;
}

// A one-face kernel sheet of the quad (CRTSFA over its four edge lines).
int kernel_sheet(const Quad& q)
{
    double u[3], v[3], n[3];
    for (int c = 0; c < 3; ++c) {
        u[c] = q.p[1][c] - q.p[0][c];
        v[c] = q.p[3][c] - q.p[0][c];
    }
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    int surface = 0, ifail = 0;
    CRPLSU(q.p[0], n, &surface, &ifail);
    std::vector<int> curves;
    for (int k = 0; k < 4; ++k) {
        const double* a = q.p[k];
        const double* b = q.p[(k + 1) % 4];
        double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), t0 = 0;
        int line = 0, trimmed = 0;
        CRLICU(a, d, &line, &ifail);
        CRTRCU(&line, &t0, &len, &trimmed, &ifail);
        curves.push_back(trimmed);
    }
    int loop = 0, loops = 0, type = 10003, one = 1, four = 4;
    CRLIST(&type, &loop, &ifail);
    PTTGLI(&loop, &one, &four, curves.data(), &ifail);
    CRLIST(&type, &loops, &ifail);
    PTTGLI(&loops, &one, &one, &loop, &ifail);
    double etol = 1e-7;
    int flag = 0, option = 1, token = 16303, body = 0, face = 0, state = 0;
    CRTSFA(&surface, &flag, &loops, &etol, &etol, &option, &token, &body, &face, &state, &ifail);
    DELENT(&loop, &ifail);
    DELENT(&loops, &ifail);
    return body;
}

// One sewing of our sheets of the squares in a fresh session: its CPU seconds, -1 when it did not
// give one body; the bodies into *bodies.
double time_ours(const std::vector<Quad>& quads, int* bodies)
{
    psk_session_reset(1);
    std::vector<int> tags;
    for (const Quad& q : quads) tags.push_back(kernel_sheet(q));
    int count = static_cast<int>(tags.size()), mode = SEW_MODE_BATCH;
    const double start = bench_process_cpu_s();
    sew_bodies_ps(1, 0, tags.data(), &count, &mode);
    const double seconds = bench_process_cpu_s() - start;
    *bodies = count;
    return count == 1 ? seconds : -1.0;
}

// One sewing of their faces of the squares: its CPU seconds, -1 when it did not give one body;
// the bodies (shells and faces outside shells) into *bodies.
double time_theirs(const std::vector<Quad>& quads, int* bodies)
{
    std::vector<TopoDS_Shape> faces;
    for (const Quad& q : quads) {
        BRepBuilderAPI_MakePolygon polygon;
        for (int k = 0; k < 4; ++k) polygon.Add(gp_Pnt(q.p[k][0], q.p[k][1], q.p[k][2]));
        polygon.Close();
        faces.push_back(BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face());
    }
    const double start = bench_process_cpu_s();
    BRepBuilderAPI_Sewing sewing(1e-4);
    for (const TopoDS_Shape& f : faces) sewing.Add(f);
    sewing.Perform();
    const double seconds = bench_process_cpu_s() - start;
    int shells = 0;
    for (TopExp_Explorer e(sewing.SewedShape(), TopAbs_SHELL); e.More(); e.Next()) ++shells;
    int lone = 0;
    for (TopExp_Explorer e(sewing.SewedShape(), TopAbs_FACE, TopAbs_SHELL); e.More(); e.Next()) ++lone;
    *bodies = shells + lone;
    return *bodies == 1 ? seconds : -1.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const cpu_round_options options = parse_cpu_round_options(argc, argv);
    scale_factor = 1000.0;
    units_factor = 1.0;
    std::printf("CPU time per sewing, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: every run of\n"
                "each side gives one body (else CHECK FAILED).\n\n",
                options.rounds);
    std::printf("%8s %19s %19s %11s %12s %12s\n", "faces", "ours ms min/med", "OCCT ms min/med", "ratio", "our bodies",
                "OCCT bodies");
    for (int n : {1, 2, 4, 8, 12, 16, 20}) {
        const std::vector<Quad> quads = box_squares(n, 0.01);
        if (!bench_row_selected(options, std::to_string(quads.size()))) continue;
        int our_bodies = 0, their_bodies = 0;
        const cpu_row_times t = time_self_timed_row_alternating([&] { return time_ours(quads, &our_bodies); },
                                                                [&] { return time_theirs(quads, &their_bodies); },
                                                                options.rounds, options.seconds);
        std::printf("%8d %19s %19s %11s %12d %12d%s\n", static_cast<int>(quads.size()),
                    bench_min_med(t.ours, 1e3, 2).c_str(), bench_min_med(t.theirs, 1e3, 2).c_str(),
                    bench_min_med(t.ratio, 1, 2).c_str(), our_bodies, their_bodies,
                    t.ours_passed && t.theirs_passed ? "" : "  CHECK FAILED");
    }
    return 0;
}
