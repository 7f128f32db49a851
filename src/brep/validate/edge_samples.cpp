// Edge curve samples printed by the analysis report next to slivers and spikes.
#include "brep/validate/edge_samples.h"

#include "brep/validate/loop_walk.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cmath>
#include <vector>

// Bounds of the number of points printed for one edge.
static const int MAX_EDGE_POINTS = 20;
// Fraction of the spacing taken off the polyline length before it is divided into spacings.
static const double SPACING_MARGIN = .001;

// The result is a pair of curve parameters, not a length: each end vertex is projected onto the
// edge's curve on its own. The values come in vertex order, so range[0] may exceed range[1], and
// when the second vertex fails range[0] has already been overwritten.
int compute_edge_curve_length(gco_data* items, int edge_id, double* range)
{
    if (!items || edge_id < 0 || !items[edge_id].header || items[edge_id].header->type != GCO_EDGE || !items[edge_id].data)
        return -1;
    const edge* e = static_cast<const edge*>(items[edge_id].data);
    for (int end = 0; end < 2; end++) {
        int vertex_id = e->vertid[end];
        if (vertex_id < 0 || !items[vertex_id].data || !items[vertex_id].header ||
            items[vertex_id].header->type != GCO_VERTEX)
            return -1;
        const vertex* v = static_cast<const vertex*>(items[vertex_id].data);
        double foot[3], distance = 0.0;
        if (invert_point_on_gco_curve(items, e->curvid, v->org, foot, &range[end], &distance) != 0) return -1;
    }
    return 0;
}

// Sums the chords between successive xyz triples; a single point or none gives 0.
static double polyline_length(const std::vector<double>& points)
{
    double length = 0.0;
    for (size_t k = 3; k < points.size(); k += 3) {
        double dx = points[k] - points[k - 3], dy = points[k + 1] - points[k - 2], dz = points[k + 2] - points[k - 1];
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return length;
}

// n points at start + i (end - start) / n, i = 0 .. n - 1.
static int sample_curve(gco_data* items, int curve_id, const double* range, int n, std::vector<double>* points)
{
    std::vector<double> params(n);
    // The end of the range is left out: n = 4 on 0..1 gives 0, .25, .5 and .75. A range that runs
    // downwards works the same way.
    for (int k = 0; k < n; k++) params[k] = range[0] + (range[1] - range[0]) * k / n;
    points->assign(3 * n, 0.0);
    return eval_gco_curve(items, curve_id, n, params.data(), 0, points->data());
}

void print_edge_curve_points(gco_data* items, int curve_id, const double* range, int n, double tol,
                             const char* prefix)
{
    if (n < 1) n = 1;
    if (n > MAX_EDGE_POINTS) n = MAX_EDGE_POINTS;
    std::vector<double> points;
    if (sample_curve(items, curve_id, range, n, &points) != 0) return;
    if (n >= 2) {
        // With n = 4 and tol = 1, a length of 2.5 falls short of 3 and gives (int)2.499 + 1 = 3
        // points; a length of exactly 2 gives (int)1.999 + 1 = 2.
        double length = polyline_length(points);
        if (length < tol) {
            n = 1;
        } else if (length < (n - 1) * tol) {
            // As many points as keep them about the spacing apart.
            n = (int)((length - SPACING_MARGIN * tol) / tol) + 1;
            // A count that fell to 1 needs no new sampling, since the first point lies at range[0]
            // for any n.
            if (n > 1 && sample_curve(items, curve_id, range, n, &points) != 0) return;
        }
    }
    for (int k = 0; k < n; k++)
        print_info_msg("%s%.4f, %.4f, %.4f\n", prefix, points[3 * k], points[3 * k + 1], points[3 * k + 2]);
}

void print_edge_samples(gco_data* items, int edge_id, int direction, int n, double tol, const char* prefix)
{
    double range[2];
    if (compute_edge_curve_length(items, edge_id, range) != 0) return;
    // Swapping the ends makes the samples begin at the end vertex and stop short of the start
    // vertex, so a reversed run is not the forward list read backwards.
    if (direction < 0) {
        double start = range[0];
        range[0] = range[1];
        range[1] = start;
    }
    print_edge_curve_points(items, static_cast<const edge*>(items[edge_id].data)->curvid, range, n, tol, prefix);
}

void print_face_edge_samples(gco_data* items, int face_id, int n, double tol, const char* prefix)
{
    if (!items || face_id < 0 || !items[face_id].data || !items[face_id].header ||
        items[face_id].header->type != GCO_FACE)
        return;
    const face* f = static_cast<const face*>(items[face_id].data);
    int uses = face_use_count(f);
    // A missing direction array counts as forward use, and an edge whose range cannot be found is
    // passed over without stopping the rest.
    for (int u = 0; f->edgeptr && u < uses; u++)
        if (f->edgeptr[u] > 0)
            print_edge_samples(items, f->edgeptr[u], f->direction ? f->direction[u] : 1, n, tol, prefix);
}
