// Test support: JT B-rep data back into our records and the consistency checks of written faces.
#include "jtout/geometry/jt_brep_checks.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "brep/validate/brep_face_fixture.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_brep.h"

#include <cmath>
#include <sstream>

namespace {

// Stored knots (the padded first and last left off) of one direction.
std::vector<double> stored_knots(const std::vector<double>& jt_knots)
{
    // The JT list has one more knot at each end than our records: 0 0 0 0 1 1 1 1 becomes 0 0 0 1
    // 1 1. With fewer than two knots the iterators below would cross.
    if (jt_knots.size() < 2) return {};
    return std::vector<double>(jt_knots.begin() + 1, jt_knots.end() - 1);
}

// Poles of dimension 3 (x, y, z or u, v, w) or 4 (homogeneous) as (x, y, z, w) rows.
std::vector<double> poles4(const JtkNurbsData& d, bool uv, int* rational)
{
    std::vector<double> out;
    const int n = (int)d.poles.size() / d.dimension;
    *rational = 0;
    for (int i = 0; i < n; ++i) {
        const double* p = &d.poles[(size_t)i * d.dimension];
        if (d.dimension == 4) {
            // Homogeneous poles hold x, y and z multiplied by the weight, so (2, 4, 6, 2) becomes
            // (1, 2, 3, 2). The weight must not be 0. Dimension 4 counts as rational even if every
            // weight is 1.
            out.insert(out.end(), {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]});
            *rational = 1;
        } else if (uv) {
            // The third number of a uv pole is its weight, so z is set to 0. The curve is marked
            // rational only if some weight differs from 1.
            out.insert(out.end(), {p[0], p[1], 0.0, p[2]});
            if (p[2] != 1.0) *rational = 1;
        } else {
            out.insert(out.end(), {p[0], p[1], p[2], 1.0});
        }
    }
    return out;
}

double dist3(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

// The type of the curve decides whether poles4 reads a third number as z or as a weight. The
// caller owns the result and releases it with free_pcurve.
pcurve* pcurve_of_jt_curve(const JtkCurve* c)
{
    const JtkNurbsData& d = c->data();
    int rational = 0;
    const std::vector<double> p = poles4(d, c->isOfType(JtkUVCURVE), &rational);
    return make_nurbs(d.degree[0], p, stored_knots(d.knots[0]), rational);
}

// The result belongs to the caller. The checks below hand it to a PsurfacePtr, so that it is
// released on their early returns too.
psurface* psurface_of_jt_surface(const JtkNURBSSurface* s)
{
    const JtkNurbsData& d = s->data();
    int rational = 0;
    const std::vector<double> p = poles4(d, false, &rational);
    return make_psurface('n', d.degree[0], d.degree[1], d.n_poles[0], d.n_poles[1], p, stored_knots(d.knots[0]),
                         stored_knots(d.knots[1]), rational);
}

// The surface points of the coedge's uv curve at 21 even parameters into *pts, and their largest
// distance from the edge's XYZ curve (a zero-length curve: from its point) into *worst.
static void sample_coedge(const psurface* surface, const JtkCoedge* coedge, double* worst, std::vector<double>* pts)
{
    // The uv curve, the edge and the curve of the edge must exist; both callers check this first.
    // The two pcurves are built for this call and freed at its end.
    pcurve* uv = pcurve_of_jt_curve(coedge->getUVCurve());
    pcurve* xyz = pcurve_of_jt_curve(coedge->getEdge()->getCurve());
    const int samples = 21;
    std::vector<double> t(samples), uvp(3 * samples), uv2(2 * samples);
    pts->assign(3 * samples, 0.0);
    // Gives 0, .05, .1 and so on up to 1. Dividing by samples - 1 puts the last sample on the end
    // of the curve.
    for (int i = 0; i < samples; ++i) t[i] = (double)i / (samples - 1);
    eval_pcurve(uv, samples, t.data(), 1, uvp.data());
    // eval_pcurve writes three numbers for each point but the surface takes uv pairs, so the third
    // is dropped.
    for (int i = 0; i < samples; ++i) {
        uv2[2 * i] = uvp[3 * i];
        uv2[2 * i + 1] = uvp[3 * i + 1];
    }
    eval_psurface_points(surface, samples, uv2.data(), pts->data());
    *worst = 0;
    // The distance is measured to the foot point on the edge curve, not to its point at the same
    // parameter. The two curves may therefore run at different speeds or in opposite directions.
    for (int i = 0; i < samples; ++i) {
        double foot[3], param = 0, d = 0;
        // Two equal poles mean an edge shrunk to a point. There is no length to search along, so
        // the distance is taken straight to that point.
        if (xyz->npoints == 2 && dist3(xyz->points[0], xyz->points[1]) == 0)
            d = dist3(&(*pts)[3 * i], xyz->points[0]);
        else
            invert_point_on_curve_by_type(xyz, GCO_PCURVE, &(*pts)[3 * i], foot, &param, &d);
        *worst = std::fmax(*worst, d);
    }
    free_pcurve(&uv);
    free_pcurve(&xyz);
}

// Works from the JT face alone, so unlike jt_face_is_consistent it cannot compare senses or coedge
// counts with a face record. It stops at the first coedge that is incomplete or farther than tol
// from its edge.
testing::AssertionResult jt_coedges_on_edges(const JtkFace* jt_face, double tol)
{
    if (!jt_face || !jt_face->getSurface()) return testing::AssertionFailure() << "no face or surface";
    PsurfacePtr surface(psurface_of_jt_surface(jt_face->getSurface()));
    for (int l = 0; l < jt_face->numLoops(); ++l)
        for (int c = 0; c < jt_face->getLoop(l)->numCoedges(); ++c) {
            const JtkCoedge* coedge = jt_face->getLoop(l)->getCoedge(c);
            if (!coedge->getEdge() || !coedge->getEdge()->getCurve() || !coedge->getUVCurve())
                return testing::AssertionFailure() << "coedge " << c << " of loop " << l << " incomplete";
            double worst = 0;
            std::vector<double> pts;
            sample_coedge(surface.get(), coedge, &worst, &pts);
            if (worst > tol) return testing::AssertionFailure() << "coedge " << c << " lies " << worst << " off its edge";
        }
    return testing::AssertionSuccess();
}

testing::AssertionResult knots_clamped_0_1(const std::vector<double>& k, int degree)
{
    const int n = (int)k.size();
    // Checked first because the loop below reads degree + 1 knots from each end. Degree 3 needs at
    // least 8 knots.
    if (n < 2 * (degree + 1)) return testing::AssertionFailure() << "too few knots: " << n;
    for (int i = 0; i <= degree; ++i) {
        // Compared exactly, so an end knot that is only nearly 0 or 1 fails.
        if (k[i] != 0.0) return testing::AssertionFailure() << "knot " << i << " is " << k[i] << ", not 0";
        if (k[n - 1 - i] != 1.0) return testing::AssertionFailure() << "knot " << n - 1 - i << " is " << k[n - 1 - i];
    }
    for (int i = 1; i < n; ++i)
        if (k[i] < k[i - 1]) return testing::AssertionFailure() << "knots decrease at " << i;
    return testing::AssertionSuccess();
}

// Walks the edge uses of the face record alongside the JT coedges and reports the first mismatch.
// The entry face_id must hold a face.
testing::AssertionResult jt_face_is_consistent(gco_data* entries, int face_id, const JtkFace* jt_face, double tol)
{
    const face* f = (const face*)entries[face_id].data;
    if (!jt_face) return testing::AssertionFailure() << "no JT face";
    const JtkNURBSSurface* jt_surface = jt_face->getSurface();
    if (!jt_surface) return testing::AssertionFailure() << "no surface";
    const JtkNurbsData& sd = jt_surface->data();
    for (int d = 0; d < 2; ++d) {
        if (sd.degree[d] > 15) return testing::AssertionFailure() << "surface degree " << sd.degree[d];
        testing::AssertionResult k = knots_clamped_0_1(sd.knots[d], sd.degree[d]);
        // knots_clamped_0_1 does not know which direction it was given, so the direction is added
        // to its message here.
        if (!k) return k << " (surface direction " << d << ")";
    }
    if (jt_face->isReversed() != (f->dirn < 0)) return testing::AssertionFailure() << "face reversal";
    if (jt_face->numLoops() != f->ndom) return testing::AssertionFailure() << jt_face->numLoops() << " loops";
    PsurfacePtr surface(psurface_of_jt_surface(jt_surface));

    // The uses of all loops lie one after another in edgeptr and direction, and start is the first
    // use of loop l. With nedges 4 and 3 the loops start at 0 and 4. In the loop header start must
    // grow before l does, because it adds the count of the loop just finished.
    int start = 0;
    for (int l = 0; l < f->ndom; start += f->nedges[l], ++l) {
        const JtkLoop* loop = jt_face->getLoop(l);
        if (loop->getLoopType() != (l == 0 ? 1 : 2)) return testing::AssertionFailure() << "loop kind of loop " << l;
        int use = start;
        // Coedges and uses are counted separately because one coedge can stand for several uses.
        // For edgeptr 4, 0, 0, 5 the three coedges end up at the uses 0, 2 and 3. A run stops at
        // the end of its loop, so zeros at the start of the next loop are not taken with it.
        for (int c = 0; c < loop->numCoedges(); ++c, ++use) {
            const JtkCoedge* coedge = loop->getCoedge(c);
            // A run of degenerate uses is one coedge.
            if (f->edgeptr[use] <= 0)
                while (use + 1 < start + f->nedges[l] && f->edgeptr[use + 1] <= 0) ++use;
            const bool real = f->edgeptr[use] > 0;
            // A degenerate use has no edge to run along, so its sense is not compared.
            if (real && coedge->getSense() != f->direction[use])
                return testing::AssertionFailure() << "sense of use " << use;
            if (!coedge->getEdge() || !coedge->getEdge()->getCurve() || !coedge->getUVCurve())
                return testing::AssertionFailure() << "coedge " << c << " of loop " << l << " incomplete";
            if (coedge->getEdge()->getCurve()->getDegree() > 15) return testing::AssertionFailure() << "edge degree";
            double worst = 0;
            std::vector<double> pts;
            sample_coedge(surface.get(), coedge, &worst, &pts);
            // sample_coedge has freed its own copy, so the edge curve is converted again. It is
            // freed before the two checks below, which may return.
            pcurve* xyz = pcurve_of_jt_curve(coedge->getEdge()->getCurve());
            // The uv curve starts where the use starts.
            double ends[6];
            const double te[2] = {0, 1};
            eval_pcurve(xyz, 2, te, 1, ends);
            // With a negative sense the use runs against its edge and starts at the end of the
            // curve, which is held in ends + 3.
            const double* use_start = (!real || coedge->getSense() > 0) ? ends : ends + 3;
            const double start_gap = dist3(&pts[0], use_start);
            free_pcurve(&xyz);
            if (worst > tol)
                return testing::AssertionFailure() << "uv curve of use " << use << " lies " << worst << " off its edge";
            if (real && start_gap > tol)
                return testing::AssertionFailure() << "uv curve of use " << use << " starts " << start_gap << " away";
        }
        // The coedges together must have used up exactly the uses of this loop. Four uses with
        // real edges but only three coedges leave use at start + 3, which fails.
        if (use != start + f->nedges[l]) return testing::AssertionFailure() << "loop " << l << " has the wrong coedge count";
    }
    return testing::AssertionSuccess();
}

// Adds the sheet z = x * y / 4 over 0 .. 3 in x and y, and its four sides as edges. The corner (3,
// 3) lies at z = 2.25. The array edges must have room for four ids.
void add_bicubic_sheet(FaceModel& m, char form, int* edges)
{
    std::vector<double> poles;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) poles.insert(poles.end(), {(double)c, (double)r, c * r / 4.0, 1.0});
    // Four poles of degree 3 leave no interior knots, so form 'n' gets three knots at each end.
    // Other forms are passed an empty list.
    const std::vector<double> k = form == 'n' ? std::vector<double>{0, 0, 0, 1, 1, 1} : std::vector<double>{};
    m.add_surface(GCO_PSURFACE, make_psurface(form, 3, 3, 4, 4, poles, k, k, 0));
    // The straight line between two corners lies on the sheet as a cubic of evenly spread poles.
    auto line = [&](int c0, int r0, int c1, int r1) {
        std::vector<double> p;
        // Along a side either c or r is fixed, so z grows evenly: from (3, 0) to (3, 3) the poles
        // have z 0, .75, 1.5 and 2.25. A diagonal built this way would leave the sheet.
        for (int i = 0; i < 4; ++i) {
            const double c = c0 + (c1 - c0) * i / 3.0, r = r0 + (r1 - r0) * i / 3.0;
            p.insert(p.end(), {c, r, c * r / 4.0, 1.0});
        }
        return make_nurbs(3, p, {0, 0, 0, 1, 1, 1}, 0);
    };
    // All four sides run towards larger x or y. A loop round the sheet that takes edges 0 and 1
    // forward therefore has to take 2 and 3 backward.
    edges[0] = m.add_edge(GCO_PCURVE, line(0, 0, 3, 0));
    edges[1] = m.add_edge(GCO_PCURVE, line(3, 0, 3, 3));
    edges[2] = m.add_edge(GCO_PCURVE, line(0, 3, 3, 3));
    edges[3] = m.add_edge(GCO_PCURVE, line(0, 0, 0, 3));
}
