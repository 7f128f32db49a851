// Curve readers: the curve of the access record's current edge, asked of the document server
// by kind, becomes a gco curve at the block's next slot: a string for a line, a conic for a
// circle or an ellipse (both cut to the edge's start and stop vertex), a pcurve for a B-spline
// (its natural range, reversed when the edge's parameterisation is), and a vertex for an edge
// that is a single point. Values stay in centimetres.
#include "reader/body_reader.h"

#include "geom/eval/base/vector_ops.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/curve_records.h"
#include "model/block_growth.h"
#include "model/message_printers.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "platform/apprentice/apprentice_members.h"
#include "platform/apprentice/apprentice_server.h"
#include "reader/server_values.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Used both as the sweep of a closed edge and to lift an atan2 result, which lies in -pi to pi,
// above the start of the arc.
const double FULL_TURN = 6.283185307179586;
// Sine tolerance of the circle and ellipse frames.
const double FRAME_CROSS_TOL = 1e-7;
// Squared distance (cm^2) below which an edge's ends coincide: a full circle or ellipse.
const double CLOSED_EDGE_SQUARED = 1e-11;
// Distance (cm) within which the ends of an edge of unknown kind make it a point.
const double POINT_EDGE_TOL = .001;

// One row serves both lookups: identifier to kind when an edge is classified, kind to name when a
// message is printed. A kind without a row is reported as -1 by the first and as "unknown" by the
// second.
struct curve_kind_row {
    int kind;
    const GUID* identifier;
    const char* name;
};
// In the order the identifiers are compared.
const curve_kind_row CURVE_KINDS[] = {
    {CURVE_KIND_LINE, &KIND_LINE_CURVE, "line"},
    {CURVE_KIND_CIRCLE, &KIND_CIRCLE_CURVE, "circle"},
    {CURVE_KIND_ELLIPSE, &KIND_ELLIPSE_CURVE, "ellipse"},
    {CURVE_KIND_BSPLINE, &KIND_BSPLINE_CURVE, "bspline"},
    {CURVE_KIND_POINT, &KIND_POINT_CURVE, "point"},
};

const char* curve_kind_name(int kind) {
    for (const curve_kind_row& row : CURVE_KINDS)
        if (row.kind == kind) return row.name;
    return "unknown";
}

// The pointer is borrowed from the access record and may be null, so each user tests it before a
// call; it is not put in a com_holder here.
IEdge* current_edge(inventor_access* context) { return static_cast<IEdge*>(context->edge); }

// The raw kind of the current edge by its identifier; -1 when not in the table.
int identified_curve_kind(inventor_access* context) {
    IEdge* edge = current_edge(context);
    GUID identifier;
    // A missing edge, a failed call and an identifier outside the table all end in the same -1, so
    // callers cannot tell them apart.
    if (!edge || FAILED(edge->get_CurveType(&identifier))) return -1;
    for (const curve_kind_row& row : CURVE_KINDS)
        if (guid_equal(identifier, *row.identifier)) return row.kind;
    return -1;
}

// Fetches the edge's geometry as a plain IUnknown, then asks it for the typed interface, with the
// kind's own GUID as the interface id. T and kind must therefore match. The result is null on
// failure, and the readers put it straight into a com_holder and test it before use.
template <class T> T* curve_data(inventor_access* context, const GUID& kind) {
    IEdge* edge = current_edge(context);
    if (!edge) return nullptr;
    com_holder<IUnknown> geometry;
    if (FAILED(edge->get_Geometry(geometry.out())) || !geometry.p) return nullptr;
    return query_interface<T>(geometry.p, kind);
}

bool edge_parameter_reversed(inventor_access* context) {
    IEdge* edge = current_edge(context);
    bool reversed = false;
    // A missing edge or a failed call counts as not reversed, so get_edge_sense_inv then answers 1
    // rather than an error.
    if (!edge || FAILED(edge->get_IsParamReversed(&reversed))) return false;
    return reversed;
}

// Conic orient (rows) from to_local_frame's matrix, whose columns are the axes.
void orient_from_frame(const double* frame, double orient[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) orient[r][c] = frame[3 * r + c];
}

}  // namespace

// Returns 0 only when both vertices were read. If the stop vertex fails, start has already been
// written, so the outputs mean nothing after -1.
int get_edge_end_points_inv(inventor_access* context, double* start, double* stop) {
    IEdge* edge = current_edge(context);
    if (!edge) return -1;
    com_holder<IVertex> first, last;
    if (FAILED(edge->get_StartVertex(first.out())) || !first.p || FAILED(first->get_Point(start))) return -1;
    if (FAILED(edge->get_StopVertex(last.out())) || !last.p || FAILED(last->get_Point(stop))) return -1;
    return 0;
}

int get_edge_sense_inv(inventor_access* context) { return edge_parameter_reversed(context) ? -1 : 1; }

int get_curve_kind_inv(inventor_access* context) {
    int kind = identified_curve_kind(context);
    // A kind found in the table wins without a look at the ends, so a very short line stays a
    // line. Only an unidentified edge goes on to the distance test.
    if (kind != -1) return kind;
    double s[3], e[3];
    if (get_edge_end_points_inv(context, s, e) != 0) return -1;
    double gap = 0.0;
    distance_between_points(s, e, &gap);
    return gap < POINT_EDGE_TOL ? CURVE_KIND_POINT : -1;
}

// Unlike the other readers this one does not check the identifier again, because
// get_curve_kind_inv may have chosen the point kind from the distance alone. The vertex takes the
// start position; the stop vertex only has to be readable.
int read_point_edge_inv(inventor_access* context, gco_block* block) {
    double s[3], e[3];
    if (get_edge_end_points_inv(context, s, e) != 0) return -1;
    int32_t no_edge = -1;
    vertex* record = create_vertex(VERTEX_EDGES, s, -1, 1, &no_edge);
    if (!record) return -1;
    // The list holds the one entry -1: the vertex belongs to no edge yet.
    record->ncurves = 0;
    return place_body_entity(block, block->count, GCO_VERTEX, 0, 'g', record);
}

int read_line_edge_inv(inventor_access* context, gco_block* block) {
    if (identified_curve_kind(context) != CURVE_KIND_LINE) return -1;
    com_holder<ILineGeometry> data(curve_data<ILineGeometry>(context, KIND_LINE_CURVE));
    double root[3], direction[3], s[3], e[3];
    if (!data.p || FAILED(data->GetLineData(root, direction))) return -1;
    // The direction must have unit length before the projection below. With root 0 and direction
    // (2,0,0), a vertex at x = 5 would give t = 10 and land at x = 20.
    if (normalise_vector(direction) != 0 || get_edge_end_points_inv(context, s, e) != 0) return -1;
    double points[6];
    const double* ends[2] = {s, e};
    for (int k = 0; k < 2; k++) {
        // Each end vertex is projected onto the server's line, so the segment lies exactly on it
        // even when a vertex is slightly off. With root (0,0,0) and direction (1,0,0), the vertex
        // (5,0.0001,0) gives t = 5 and the point (5,0,0).
        double rel[3] = {ends[k][0] - root[0], ends[k][1] - root[1], ends[k][2] - root[2]};
        double t = dot3(rel, direction);
        for (int c = 0; c < 3; c++) points[3 * k + c] = root[c] + t * direction[c];
    }
    // The flag only causes a warning here: the points come from the vertices, so the segment runs
    // from start to stop either way.
    if (edge_parameter_reversed(context)) print_warn_msg("Warning - line edge - param reversed flag set\n");
    string* record = create_string(STRING_OP_SEGMENT_ARRAY, points, STRING_OP_END);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_STRING, 0, 'n', record);
}

int read_circle_edge_inv(inventor_access* context, gco_block* block) {
    if (identified_curve_kind(context) != CURVE_KIND_CIRCLE) return -1;
    com_holder<ICircleGeometry> data(curve_data<ICircleGeometry>(context, KIND_CIRCLE_CURVE));
    double centre[3], axis[3], radius = 0.0, s[3], e[3];
    if (!data.p || FAILED(data->GetCircleData(centre, axis, &radius))) return -1;
    if (get_edge_end_points_inv(context, s, e) != 0) return -1;
    double to_start[3] = {s[0] - centre[0], s[1] - centre[1], s[2] - centre[2]};
    double x[3], y[3];
    // y is axis x to_start and x is y x axis, so x points from the centre to the start vertex and
    // the arc can begin at angle 0. With the axis along +Z and the start along +X, y is +Y and x
    // is +X. A start vertex on the axis gives no frame and ends in the error.
    if (unit_cross_product(axis, to_start, y, FRAME_CROSS_TOL) != 0
        || unit_cross_product(y, axis, x, FRAME_CROSS_TOL) != 0) {
        print_error_msg("Error in evaluation of vectors for circle\n");
        return -1;
    }
    if (edge_parameter_reversed(context)) {
        print_warn_msg("Warning - circle edge - param reversed flag set\n");
        // Negating y makes the angle grow the other way round, so it must come before the end
        // angle is measured. For a start at (1,0) and an end at (0,1) the sweep changes from pi/2
        // to 3pi/2.
        for (double& c : y) c = -c;
    }
    double chord[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    double end_angle = FULL_TURN;
    // Ends closer than about 3.2e-6 cm keep the full turn. Without this test, rounding in the end
    // vertex could turn a whole circle into an arc of almost no length.
    if (dot3(chord, chord) >= CLOSED_EDGE_SQUARED) {
        double to_end[3] = {e[0] - centre[0], e[1] - centre[1], e[2] - centre[2]};
        end_angle = std::atan2(dot3(to_end, y), dot3(to_end, x));
        // Brings the end angle above the start angle of 0: an atan2 result of -pi/2 becomes 3pi/2.
        if (end_angle <= 0.0) end_angle += FULL_TURN;
    }
    double local[3], frame[9], orient[3][3];
    if (to_local_frame(centre, x, y, local, frame) != 0) return -1;
    orient_from_frame(frame, orient);
    conic* record = create_conic(CONIC_ARC, local, radius, 0.0, end_angle, &orient[0][0]);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_CONIC, 0, 'n', record);
}

int read_ellipse_edge_inv(inventor_access* context, gco_block* block) {
    if (identified_curve_kind(context) != CURVE_KIND_ELLIPSE) return -1;
    com_holder<IEllipseGeometry> data(curve_data<IEllipseGeometry>(context, KIND_ELLIPSE_CURVE));
    double centre[3], normal[3], major[3], ratio = 0.0, s[3], e[3];
    if (!data.p || FAILED(data->GetEllipseData(centre, normal, major, &ratio))) return -1;
    if (get_edge_end_points_inv(context, s, e) != 0) return -1;
    // The length of the major vector is the semi-major axis, and ratio scales it to the semi-minor
    // one.
    const double hmajor = std::sqrt(dot3(major, major));
    const double hminor = hmajor * ratio;
    double x[3], y[3];
    // Here x follows the major axis, not the start vertex as for a circle, so the start parameter
    // has to be computed too. A ratio of zero or less is refused because parameter_of divides by
    // it.
    if (unit_cross_product(normal, major, y, FRAME_CROSS_TOL) != 0
        || unit_cross_product(y, normal, x, FRAME_CROSS_TOL) != 0 || ratio <= 0.0) {
        print_error_msg("Error in evaluation of vectors for ellipse\n");
        return -1;
    }
    if (edge_parameter_reversed(context)) {
        print_warn_msg("Warning - ellipse edge - param reversed flag set\n");
        for (double& c : y) c = -c;
    }
    // Gives the ellipse parameter, not the plain polar angle: dividing the y part by ratio
    // stretches the ellipse to a circle first. With semi-axes 4 and 2, the point (2.828,1.414)
    // becomes (2.828,2.828) and gives pi/4. The lambda captures y by reference, so it sees the
    // negated y of a reversed edge.
    auto parameter_of = [&](const double* p) {
        double rel[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        return std::atan2(dot3(rel, y) / ratio, dot3(rel, x));
    };
    const double t0 = parameter_of(s);
    double t1 = t0 + FULL_TURN;
    double chord[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    if (dot3(chord, chord) >= CLOSED_EDGE_SQUARED) {
        t1 = parameter_of(e);
        // Keeps t1 above t0 when the arc crosses the atan2 jump at pi: t0 = 2.356 and t1 = -2.356
        // give t1 = 3.927. t0 itself may be negative.
        if (t1 <= t0) t1 += FULL_TURN;
    }
    double local[3], frame[9], orient[3][3];
    if (to_local_frame(centre, x, y, local, frame) != 0) return -1;
    orient_from_frame(frame, orient);
    conic* record = create_conic(CONIC_ELLIPSE, local, 0.0, hmajor, hminor, t0, t1, &orient[0][0]);
    if (!record) return -1;
    return place_body_entity(block, block->count, GCO_CONIC, 0, 'n', record);
}

int read_bspline_edge_inv(inventor_access* context, gco_block* block) {
    if (identified_curve_kind(context) != CURVE_KIND_BSPLINE) return -1;
    com_holder<IBSplineCurveGeometry> data(curve_data<IBSplineCurveGeometry>(context, KIND_BSPLINE_CURVE));
    int32_t order = 0, n = 0, kn = 0;
    bool rational = false, periodic = false;
    if (!data.p || FAILED(data->GetBSplineInfo(&order, &n, &kn, &rational, &periodic))) return -1;
    // The pcurve stores n + order - 2 knots: the full vector less its ends.
    if (order < 2 || n < order || kn != n + order || n > INT16_MAX) {
        print_error_msg("Error reading Inventor BSpline data\n");
        return -1;
    }
    std::vector<double> poles, knots, weights;
    try {
        poles.resize(3 * (size_t)n);
        knots.resize((size_t)kn + (periodic ? (size_t)order - 1 : 0));
        weights.assign((size_t)n, 1.0);
    } catch (const std::bad_alloc&) {
        print_error_msg("Memory allocation failure in BSpline curve read\n");
        return -1;
    }
    // For a non-rational curve no weights are requested, and the ones filled in above stay in
    // place.
    if (FAILED(data->GetBSplineData(poles.data(), knots.data(), rational ? weights.data() : nullptr))) {
        print_error_msg("Error reading Inventor BSpline data\n");
        return -1;
    }
    // The first pole becomes the pcurve's origin and the poles are stored relative to it, so the
    // first stored point is (0,0,0).
    const double origin[3] = {poles[0], poles[1], poles[2]};
    std::vector<double> points(4 * (size_t)n);
    for (int i = 0; i < n; i++) {
        for (int c = 0; c < 3; c++) points[4 * (size_t)i + (size_t)c] = poles[3 * (size_t)i + (size_t)c] - origin[c];
        points[4 * (size_t)i + 3] = rational ? weights[(size_t)i] : 1.0;
    }
    // The natural range runs from knot order - 1 to knot n. With order 4, n = 6 and knots
    // 0,0,0,0,1,2,3,3,3,3 that is knots[3] = 0 to knots[6] = 3.
    const double extents[2] = {knots[(size_t)order - 1], knots[(size_t)n]};
    // Room is made before the record is created, so a failure here leaves no record without a
    // slot.
    if (ensure_body_entity_room(block) != 0) {
        print_error_msg("Unable to allocate more gco entities in pacurve creation\n");
        return -1;
    }
    // Passing knots.data() + 1 skips the first knot, and the stored count leaves out the last: ten
    // knots 0,0,0,0,1,2,3,3,3,3 become the eight 0,0,0,1,2,3,3,3. The degree is passed, not the
    // order.
    pcurve* record = create_pcurve(PCURVE_NURBS, order - 1, n, points.data(), knots.data() + 1, origin, 1, extents, 0,
                                   rational ? 1 : 0, 0, 0, 0);
    if (!record) return -1;
    // Taken before placing, because a successful placement raises block->count; the trim and the
    // reversal need this slot afterwards.
    const int id = block->count;
    if (place_body_entity(block, id, GCO_PCURVE, 1, 'n', record) != 0) return -1;
    int result = 0;
    if (periodic) {
        // The trim gets the address of the slot's own data pointer, so a record it replaces is
        // replaced in the block. Do not use the local record pointer from here on.
        pcurve** held = reinterpret_cast<pcurve**>(&block->items[id].data);
        if (trim_pcurve_to_range(held) != 0) {
            print_error_msg("Error in pcurve trim for curve id %d\n", id);
            result = -1;
        }
    }
    // Reversal comes after the trim and also runs when the trim failed, since the entity stays in
    // the block.
    if (get_edge_sense_inv(context) == -1) reverse_pcurve(reinterpret_cast<pcurve**>(&block->items[id].data));
    return result;
}

int read_edge_curve_inv(inventor_access* context, gco_block* block) {
    // Remembered before a reader runs: success is judged by the count having grown by exactly one,
    // not by the reader's result.
    const int slot = block->count;
    const int kind = get_curve_kind_inv(context);
    int result = -1;
    if (ensure_body_entity_room(block) == 0) {
        // An unidentified kind of -1 matches no case, so nothing is placed and the count test
        // below reports it as "unknown".
        switch (kind) {
        case CURVE_KIND_POINT: result = read_point_edge_inv(context, block); break;
        case CURVE_KIND_LINE: result = read_line_edge_inv(context, block); break;
        case CURVE_KIND_CIRCLE: result = read_circle_edge_inv(context, block); break;
        case CURVE_KIND_ELLIPSE: result = read_ellipse_edge_inv(context, block); break;
        case CURVE_KIND_BSPLINE: result = read_bspline_edge_inv(context, block); break;
        default: break;
        }
    }
    // A periodic B-spline whose trim failed keeps its entity with the result -1.
    if (block->count != slot + 1) {
        print_error_msg("%s WAS NOT created, gco_id %d\n", curve_kind_name(kind), slot);
        return -1;
    }
    print_debug_msg("%s created, gco_id %d\n", curve_kind_name(kind), slot);
    // May still be -1 after the "created" message, so a caller that sees -1 must compare
    // block->count to know whether a slot was filled.
    return result;
}
