// The model analysis report. Measurements are read from the analysis attributes that the
// solid analysis stores on edges, vertices and faces; each is judged against the report
// tolerance t, printed with its location, and summed per solid and for the whole part.
#include "brep/validate/model_analysis_report.h"

#include "brep/validate/edge_samples.h"
#include "brep/validate/face_edge_angles.h"
#include "brep/validate/face_uv_area.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

// Analysis attribute keys.
enum {
    // Edge and vertex tolerances, curve length and sliver width are read as one double each; edge
    // angles (in radians) and edge-edge widths as one double per edge use, in the order of
    // edgeptr.
    KEY_EDGE_TOL = 5001,
    KEY_VERTEX_TOL = 5002,
    KEY_FACE_EDGE_TOL = 5003,
    KEY_EDGE_CURVE_LENGTH = 5010,
    KEY_FACE_EDGE_ANGLES = 5020,
    KEY_FACE_SLIVER_WIDTH = 5025,
    KEY_FACE_EDGE_EDGE_WIDTH = 5026,
    // At least five doubles, with the place of the intersection in values 2 to 4.
    KEY_FACE_SELF_INTERSECT = 5030,
    // At least nine doubles: the width in value 2, its place in values 3 to 5.
    KEY_FACE_MIN_WIDTH = 5035,
    // At least three doubles; value 2 is a vertex id stored as a double.
    KEY_FACE_SPLIT_DOMAINS = 5040,
    KEY_EDGE_TYPE_AND_FORM = 5101
};

// Unit-factor bands of the units line (millimetres per model unit).
static const double INCH_FACTOR = 25.4;
static const double UNITS_SAME = .001;
// Angles below this many degrees are small.
static const double SMALL_ANGLE_DEGREES = 5.0;
// In degrees. The first three separate the bands in count_band; the last is just printed as the
// upper limit and equals SMALL_ANGLE_DEGREES, so the two must change together.
static const double ANGLE_BAND_LIMITS[4] = {.005, .05, .5, 5.0};
// Inversion and normal tolerances of the shell orientation check.
static const double SHELL_CHECK_TOL = 1e-5;
// Start of the search for the largest coordinate of a shell.
static const double EXTREME_START = -1000000.0;

namespace {

// count_band raises n and one band together, so n is the sum of the bands; print_band_lines relies
// on this when it compares a band with n.
struct banded {
    int n = 0;
    int band[4] = {0, 0, 0, 0};
};

struct solid_counts {
    int edge_gaps = 0, vertex_gaps = 0, pinched = 0, self_intersecting = 0, spikes = 0, connectivity = 0;
    int double_edges = 0, wrong_orientation = 0;
    banded small_edges, slivers, small_angles;
};

// Sums over the solids of one report call. topology_errors and rebuildable are raised by
// report_model_analysis_attributes, the others by print_solid_summary.
struct part_totals {
    int small_edges = 0, slivers = 0, pinched = 0, self_intersecting = 0, spikes = 0, connectivity = 0;
    int small_angles = 0, edge_gaps = 0, vertex_gaps = 0, wrong_orientation = 0, topology_errors = 0, rebuildable = 0;
};

struct report_context {
    gco_block* block;
    double tol;
};

}  // namespace

// Returns the entry when the id is inside the block and the entry is not dead (negative he_id), is
// complete and has the wanted type. Callers may then cast data to that type's record.
static const gco_data* live_entry(const gco_block* block, int id, int type)
{
    if (!block || id < 0 || id >= block->count) return nullptr;
    const gco_data& e = block->items[id];
    if (e.he_id < 0 || !e.header || !e.data || e.header->type != type) return nullptr;
    return &e;
}

static const edge* edge_of(const gco_block* block, int id)
{
    const gco_data* e = live_entry(block, id, GCO_EDGE);
    return e ? static_cast<const edge*>(e->data) : nullptr;
}

static const vertex* vertex_of(const gco_block* block, int id)
{
    const gco_data* e = live_entry(block, id, GCO_VERTEX);
    return e ? static_cast<const vertex*>(e->data) : nullptr;
}

// Gives the origin when the vertex cannot be read, so the result can be printed without a null
// test. A location of 0,0,0 in the report may therefore stand for a missing vertex.
static const double* vertex_position(const gco_block* block, int id)
{
    static const double nowhere[3] = {0, 0, 0};
    const vertex* v = vertex_of(block, id);
    return v ? v->org : nowhere;
}

// Reads the doubles of the entity's attribute `key`: 1 read, 0 absent, -1 present but not
// readable as at least `needed` doubles.
static int read_doubles(gco_block* block, int id, int key, int needed, std::vector<double>* values)
{
    // The later calls work by position, not by key. A failed search is taken as absence, which
    // callers pass over in silence, while -1 makes them print an AMSG01 line.
    int position = -1;
    if (find_attribute(block->items, id, key, &position) != 0) return 0;
    int found_key = 0, count = 0;
    char value_type = 0;
    if (get_entity_attribute_entry(block->items, id, position, &found_key, &value_type, &count) != 0 ||
        value_type != 'd' || count < needed || count <= 0)
        return -1;
    values->assign(count, 0.0);
    int n = count;
    if (get_double_attribute_values(block->items, id, position, &n, values->data()) != 0) return -1;
    return 1;
}

// *value is written only on a result of 1, so callers must test the result before using it.
static int read_double(gco_block* block, int id, int key, double* value)
{
    std::vector<double> values;
    int result = read_doubles(block, id, key, 1, &values);
    if (result == 1) *value = values[0];
    return result;
}

static int read_int(gco_block* block, int id, int key, int* value)
{
    int position = -1;
    if (find_attribute(block->items, id, key, &position) != 0) return 0;
    int n = 1;
    if (get_int_attribute_values(block->items, id, position, &n, value) != 0 || n < 1) return -1;
    return 1;
}

// Picks the first band whose limit lies above the value; a value equal to a limit goes to the next
// band. The fourth limit is never compared, so callers check the value against it first. With t =
// 0.01 the length limits are 0.00001, 0.0001, 0.001 and 0.01, and a length of 0.0005 lands in
// band[2].
static void count_band(banded* group, double value, const double* limits)
{
    group->n++;
    int b = 3;
    for (int k = 0; k < 3; k++)
        if (value < limits[k]) {
            b = k;
            break;
        }
    group->band[b]++;
}

// Turns the stored code into text. Codes 100 to 999 get a line on how parallel the faces are and
// then one on the curve; codes from 1000 up concern an edge of a single face. Codes 0 and 2 to 99
// print nothing.
static void describe_edge_form(int edge_id, const edge* e, int code)
{
    if (code >= 200 && code <= 999) {
        print_info_msg("#AMSG02 Edge %d is partially parallel edge for faces\n", edge_id);
        // Taking off 100 lets both ranges share the decoding below: 253 becomes 153. The else
        // keeps the lowered code from printing the fully parallel line as well.
        code -= 100;
    } else if (code >= 100 && code <= 199) {
        print_info_msg("#AMSG02 Edge %d is parallel edge for faces\n", edge_id);
    }
    if (code == 1) {
        print_info_msg("#AMSG02 Edge %d is intersecting edge for faces\n", edge_id);
    } else if (code == 100) {
        print_info_msg("#AMSG02 Edge %d is general curve for both faces\n", edge_id);
    } else if (code >= 101 && code <= 999) {
        // The tens describe the curve on faceid[0] and the units the curve on faceid[1]: 1 to 4
        // for a boundary, 5 and more for an isoparametric curve. Code 153 gives a = 5, b = 3 and
        // names a boundary curve for faceid[1]; 157 gives b = 7 and names an isoparametric curve
        // for both.
        int a = (code - 100) / 10, b = (code - 100) % 10;
        int boundary = b >= 1 && b <= 4;
        if (a >= 5 && boundary) {
            print_info_msg("#AMSG02 Edge %d is surface boundary curve for face %d\n", edge_id, e->faceid[1]);
        } else if (a >= 5) {
            print_info_msg("#AMSG02 Edge %d is isoparametric curve for face %d\n", edge_id, e->faceid[0]);
            if (b >= 5) print_info_msg("#AMSG02        and isoparametric curve for face %d\n", e->faceid[1]);
        } else if (boundary) {
            print_info_msg("#AMSG02 Edge %d is surface boundary curve for both faces\n", edge_id);
        } else {
            print_info_msg("#AMSG02 Edge %d is surface boundary curve for face %d\n", edge_id, e->faceid[0]);
        }
    } else if (code == 1000) {
        print_info_msg("#AMSG02 Edge %d is general curve on a single face\n", edge_id);
    } else if (code >= 1001 && code <= 1004) {
        print_info_msg("#AMSG02 Edge %d is boundary curve on a single face\n", edge_id);
    } else if (code >= 1005) {
        print_info_msg("#AMSG02 Edge %d is isoparametric curve on a single face\n", edge_id);
    }
}

// Gap checks of one edge examined from its first face.
static void check_edge_gaps(report_context& ctx, int face_id, int edge_id, const edge* e, solid_counts* c)
{
    const double t = ctx.tol;
    // printed asks for the description and end points below; counted keeps the second gap of a
    // one-face edge from being counted again.
    int printed = 0, counted = 0;
    double gap = 0.0;
    int r = read_double(ctx.block, edge_id, KEY_EDGE_TOL, &gap);
    if (r < 0) print_info_msg("#AMSG01 Edge %d edge tol value - ERROR\n", edge_id);
    if (r > 0 && gap > t) {
        if (e->nface <= 1) print_info_msg("#AMSG02 Edge %d face %d edge to surface tol (gap) %f\n", edge_id, e->faceid[0], gap);
        else print_info_msg("#AMSG02 Edge %d faces %d %d edge to surface tol (gap) %f\n", edge_id, e->faceid[0], e->faceid[1], gap);
        c->edge_gaps++;
        printed = counted = 1;
    }
    r = read_double(ctx.block, edge_id, KEY_FACE_EDGE_TOL, &gap);
    if (r < 0) print_info_msg("#AMSG01 Edge %d face edge tol value - ERROR\n", edge_id);
    if (r > 0 && gap > t) {
        print_info_msg("#AMSG02 Edge %d face %d to face %d edge tol (gap) %f\n", edge_id, e->faceid[0], e->faceid[1], gap);
        // For an edge with two faces this gap is printed but adds nothing to edge_gaps, which for
        // such edges holds just the edge-to-surface gaps.
        if (e->nface == 1 && !counted) c->edge_gaps++;
        printed = 1;
    }
    if (printed) {
        int code = 0;
        if (read_int(ctx.block, edge_id, KEY_EDGE_TYPE_AND_FORM, &code) > 0) describe_edge_form(edge_id, e, code);
        const double* start = vertex_position(ctx.block, e->vertid[0]);
        const double* end = vertex_position(ctx.block, e->vertid[1]);
        print_info_msg("#AMSG02 Edge %d ends at %.3f,%.3f,%.3f :", edge_id, start[0], start[1], start[2]);
        print_info_msg(" %.3f,%.3f,%.3f\n", end[0], end[1], end[2]);
    }
    for (int end = 0; end < 2; end++) {
        const vertex* v = vertex_of(ctx.block, e->vertid[end]);
        // A vertex is reported by the edge that stands first in its edge list, so the other edges
        // that meet there do not repeat it. A vertex without an edge list is not reported.
        if (!v || v->ncurves < 1 || !v->edgelist || v->edgelist[0] != edge_id) continue;
        double vertex_gap = 0.0;
        r = read_double(ctx.block, e->vertid[end], KEY_VERTEX_TOL, &vertex_gap);
        if (r < 0) print_info_msg("#AMSG01 Vertex %d edge %d face %d vertex tol value - ERROR\n", e->vertid[end], edge_id, face_id);
        if (r > 0 && vertex_gap > t) {
            print_info_msg("#AMSG02 Vertex %d tolerance (gap) %f\n", e->vertid[end], vertex_gap);
            print_info_msg("#AMSG02 Vertex position %.3f,%.3f,%.3f\n", v->org[0], v->org[1], v->org[2]);
            c->vertex_gaps++;
        }
    }
}

// Prints and counts the findings of one face. Apart from the uv area and the two loop checks at
// the end, the values start from stored attributes, so measuring has to be done before this runs.
// The caller must have passed the face through live_entry, as its record is used untested.
static void check_face(report_context& ctx, int face_id, solid_counts* c)
{
    gco_block* block = ctx.block;
    const double t = ctx.tol;
    const face* f = static_cast<const face*>(block->items[face_id].data);
    const int uses = face_use_count(f);
    const double length_limits[4] = {t * .001, t * .01, t * .1, t};

    for (int u = 0; u < uses; u++) {
        const edge* e = f->edgeptr[u] > 0 ? edge_of(block, f->edgeptr[u]) : nullptr;
        // An edge shared by two faces is examined from faceid[0], so the second face does not
        // report it again.
        if (e && e->faceid[0] == face_id) check_edge_gaps(ctx, face_id, f->edgeptr[u], e, c);
    }

    std::vector<double> values;
    int r = read_doubles(block, face_id, KEY_FACE_EDGE_ANGLES, 1, &values);
    if (r < 0) print_info_msg("#AMSG01 Face %d edge angle values - ERROR\n", face_id);
    // Angles stored for another loop layout are measured again for this report only; the
    // stored attribute is left as it is.
    if (r > 0 && (int)values.size() != uses) {
        // Sized to one value per use, so that values[u] stays in range below; r is still 1 and the
        // loop runs on the new angles.
        values.assign(uses, 0.0);
        get_face_edge_angles(block->items, face_id, t, values.data());
    }
    if (r > 0) {
        for (int u = 0; u < uses; u++) {
            // An angle of 0.05 radians is 2.86 degrees, below the limit of 5, and falls in the
            // last band (0.5 to 5).
            double degrees = values[u] * 180.0 / PI;
            const edge* e = f->edgeptr[u] > 0 ? edge_of(block, f->edgeptr[u]) : nullptr;
            if (degrees >= SMALL_ANGLE_DEGREES || !e) continue;
            print_info_msg("#AMSG03 Face %d edge %d has angle value %f degrees\n", face_id, f->edgeptr[u], degrees);
            const double* at = vertex_position(block, f->direction && f->direction[u] > 0 ? e->vertid[0] : e->vertid[1]);
            print_info_msg("#AMSG03     at vertex position %.4f, %.4f, %.4f\n", at[0], at[1], at[2]);
            count_band(&c->small_angles, degrees, ANGLE_BAND_LIMITS);
        }
    }

    double width = 0.0;
    r = read_double(block, face_id, KEY_FACE_SLIVER_WIDTH, &width);
    if (r < 0) print_info_msg("#AMSG01 Face %d sliver width value - ERROR\n", face_id);
    // With t = 0.01, widths between 1e-10 and 0.01001 are reported. The lower bound leaves out
    // widths of zero; a width just above t still counts and goes to the last band.
    if (r > 0 && width > t * 1e-8 && width < t * 1.001) {
        print_info_msg("#AMSG04 Face %d has sliver width value %f\n", face_id, width);
        print_face_edge_samples(block->items, face_id, 5, t, "#AMSG04         ");
        count_band(&c->slivers, width, length_limits);
    }

    r = read_doubles(block, face_id, KEY_FACE_SELF_INTERSECT, 5, &values);
    if (r < 0) print_info_msg("#AMSG01 Face %d self intersect values - ERROR\n", face_id);
    if (r > 0) {
        print_info_msg("#AMSG05 Pinched face %d has self intersect at %.4f, %.4f, %.4f\n", face_id, values[2], values[3], values[4]);
        c->self_intersecting++;
    }

    r = read_doubles(block, face_id, KEY_FACE_MIN_WIDTH, 9, &values);
    if (r < 0) print_info_msg("#AMSG01 Face %d minimum width values - ERROR\n", face_id);
    if (r > 0) {
        // A width this close to zero means that the edges touch, so it is counted as a self
        // intersection and not as a pinch. With t = 0.01 the border is 1e-7.
        if (values[2] < t * 1e-5) {
            print_info_msg("#AMSG05 Pinched face %d has self intersect at %.4f, %.4f, %.4f\n", face_id, values[3], values[4], values[5]);
            c->self_intersecting++;
        } else {
            print_info_msg("#AMSG06 Pinched face %d has minimum width %f\n", face_id, values[2]);
            print_info_msg("#AMSG06                 at %.4f, %.4f, %.4f\n", values[3], values[4], values[5]);
            c->pinched++;
        }
    }

    r = read_doubles(block, face_id, KEY_FACE_SPLIT_DOMAINS, 3, &values);
    if (r < 0) print_info_msg("#AMSG01 Face %d split domain values - ERROR\n", face_id);
    if (r > 0) {
        // vertex_of rejects an id outside the block or of another type, in which case nothing is
        // printed or counted.
        int vertex_id = (int)values[2];
        const vertex* v = vertex_of(block, vertex_id);
        if (v) {
            print_info_msg("#AMSG06 Split domain face %d has self intersect at %.4f, %.4f, %.4f\n", face_id, v->org[0], v->org[1], v->org[2]);
            c->pinched++;   // domains meeting at a vertex pinch the face
        }
    }

    // Asks for a value per use, so that the loop below can index by use; an attribute with fewer
    // values is reported as an error.
    r = read_doubles(block, face_id, KEY_FACE_EDGE_EDGE_WIDTH, uses > 0 ? uses : 1, &values);
    if (r < 0) print_info_msg("#AMSG01 Face %d edge-edge width values - ERROR\n", face_id);
    for (int u = 0; r > 0 && u < uses; u++) {
        double w = values[u];
        // Entries that hold no edge are skipped. With t = 0.01 a width counts as a spike between
        // 1e-7 and 0.0101, so edges that touch are left out.
        if (f->edgeptr[u] <= 0 || !(w > t * 1e-5 && w < t * 1.01)) continue;
        double length = 0.0;
        // An edge about as short as the tolerance has a small width merely because it is short, so
        // it is no spike. An edge without a stored length is still judged by its width.
        if (read_double(block, f->edgeptr[u], KEY_EDGE_CURVE_LENGTH, &length) > 0 && length < t * 1.01) continue;
        print_info_msg("#AMSG07 Face %d edge %d spike width %f\n", face_id, f->edgeptr[u], w);
        print_edge_samples(block->items, f->edgeptr[u], f->direction ? f->direction[u] : 1, 5, t, "#AMSG07         ");
        c->spikes++;
    }

    for (int u = 0; u < uses; u++) {
        int edge_id = f->edgeptr[u];
        const edge* e = edge_id > 0 ? edge_of(block, edge_id) : nullptr;
        if (!e || e->faceid[0] != face_id) continue;
        double length = 0.0;
        r = read_double(block, edge_id, KEY_EDGE_CURVE_LENGTH, &length);
        if (r < 0) print_info_msg("#AMSG01 Edge %d length value - ERROR\n", edge_id);
        // An absent length gives r = 0 and no message, so an edge that was never measured does not
        // show up as small.
        if (r > 0 && length < t) {
            print_info_msg("#AMSG08 Small edge %d curve %d - length %f\n", edge_id, e->curvid, length);
            for (int end = 0; end < 2; end++) {
                const double* p = vertex_position(block, e->vertid[end]);
                print_info_msg("#AMSG08         %.4f, %.4f, %.4f\n", p[0], p[1], p[2]);
            }
            count_band(&c->small_edges, length, length_limits);
        }
    }

    // The area measure marks a face whose curvelist fails; the report leaves the mark off.
    double area = 0.0;
    // The checks further down fetch the same face through live_entry, which rejects a negative
    // he_id, so the value has to be back in place before they run.
    const int face_he_id = block->items[face_id].he_id;
    int measured = calc_face_uv_area(block->items, face_id, &area);
    block->items[face_id].he_id = face_he_id;
    // A positive area means the wrong orientation here; a failed measurement or an area of exactly
    // zero is not reported.
    if (measured == 0 && area > 0.0) {
        print_info_msg("#AMSG3  Face %d has incorrect orientation\n", face_id);
        c->wrong_orientation++;
    }
    int found = 0;
    if (check_face_vertex_connectivity(block, face_id, &found) == 0) c->connectivity += found;
    found = 0;
    if (check_face_edge_adjacency(block, face_id, &found) == 0) {
        c->double_edges += found;
        if (found > 0) print_info_msg("#AMSG4 Face %d as double edges\n", face_id);
    }
}

// Band lines of one group: `all_form` when the band holds every member, `some_form` with the
// band's count otherwise. Band 1 has one limit, bands 2 to 4 two.
static void print_band_lines(const banded& g, const double* limits, const char* const* all_forms,
                             const char* const* some_forms)
{
    // Callers must pass a group with n above 0: with n = 0 the empty bands would equal n and print
    // as if they held all members.
    if (g.band[0] == g.n) print_info_msg(all_forms[0], limits[0]);
    else if (g.band[0] > 0) print_info_msg(some_forms[0], g.band[0], limits[0]);
    for (int b = 1; b < 3; b++) {
        // With n = 5 and bands 0, 2, 3, 0 the first band prints nothing and the next two print
        // their counts with both limits.
        if (g.band[b] == g.n) print_info_msg(all_forms[1], limits[b - 1], limits[b]);
        else if (g.band[b] > 0) print_info_msg(some_forms[1], g.band[b], limits[b - 1], limits[b]);
    }
    // When all members lie in the last band nothing is printed, as the heading line already states
    // the tolerance.
    if (g.band[3] > 0 && g.band[3] != g.n) print_info_msg(some_forms[1], g.band[3], limits[2], limits[3]);
}

// In each pair the first format takes one limit and the second takes two; the SOME forms take the
// band's count as an int before them. They must match the arguments passed in print_band_lines.
static const char* const EDGE_ALL[] = {"#AMSG1                     (length < %f)\n", "#AMSG1                     (%f < length < %f)\n"};
static const char* const EDGE_SOME[] = {"#AMSG1        %5d edges  (length < %f)\n", "#AMSG1        %5d edges  (%f < length < %f)\n"};
static const char* const SLIVER_ALL[] = {"#AMSG1                     ( width < %f)\n", "#AMSG1                     (%f < width < %f)\n"};
static const char* const SLIVER_SOME[] = {"#AMSG1        %5d faces  ( width < %f)\n", "#AMSG1        %5d faces  (%f < width < %f)\n"};
static const char* const ANGLE_ALL[] = {"#AMSG1                     ( angle < %f degrees)\n", "#AMSG1                     (%f < angle < %f degrees)\n"};
static const char* const ANGLE_SOME[] = {"#AMSG1        %5d angles ( angle < %f degrees)\n", "#AMSG1        %5d angles (%f < angle < %f degrees)\n"};

// The summary of one solid; `from_gaps` starts it at the gap summary (after a topology failure,
// whose line stands for the size summary).
static void print_solid_summary(report_context& ctx, int solid_id, const solid_counts& c, part_totals* p, int from_gaps)
{
    const double t = ctx.tol;
    const double length_limits[4] = {t * .001, t * .01, t * .1, t};
    // After a topology failure the caller has already printed the AMSG10 line and no face was
    // checked, so the counts are all zero and the size block is left out.
    if (from_gaps) {
    } else if (c.spikes == 0 && c.connectivity == 0 && c.pinched == 0 && c.small_angles.n == 0 && c.self_intersecting == 0 &&
        c.slivers.n == 0 && c.small_edges.n == 0) {
        print_info_msg("#AMSG10 Solid id %d : No entity size exceptions\n", solid_id);
    } else {
        print_info_msg("#AMSG1\n");
        print_info_msg("#AMSG1 ********************************************************************\n");
        print_info_msg("#AMSG1  Entity size exceptions for solid id %d ...\n", solid_id);
        if (c.small_edges.n > 0) {
            print_info_msg("#AMSG1\n");
            print_info_msg("#AMSG1  %5d Small edges  (length < tolerance %f)\n", c.small_edges.n, t);
            print_band_lines(c.small_edges, length_limits, EDGE_ALL, EDGE_SOME);
        }
        if (c.slivers.n > 0) {
            print_info_msg("#AMSG1\n");
            print_info_msg("#AMSG1  %5d Sliver faces (width < tolerance %f)\n", c.slivers.n, t);
            print_band_lines(c.slivers, length_limits, SLIVER_ALL, SLIVER_SOME);
        }
        if (c.pinched > 0) {
            print_info_msg("#AMSG1\n");
            print_info_msg("#AMSG1  %5d Pinched faces (gap between unconnected edge points < %f)\n", c.pinched, t);
        }
        if (c.self_intersecting > 0) {
            print_info_msg("#AMSG1\n");
            print_info_msg("#AMSG1  %5d Self intersecting faces (edge intersections not at vertices )\n", c.self_intersecting);
        }
        if (c.spikes > 0) {
            print_info_msg("#AMSG1\n");
            print_info_msg("#AMSG1  %5d Face spikes (max gap between adjacent face edges < %f)\n", c.spikes, t);
        }
        if (c.connectivity > 0) {
            print_info_msg("#AMSG1\n");
            print_info_msg("#AMSG1  %5d Edge topological connectivity errors\n", c.connectivity);
        }
        if (c.small_angles.n > 0) {
            print_info_msg("#AMSG1\n");
            print_info_msg("#AMSG1  %5d Small angles ( angle < %f degrees)\n", c.small_angles.n, SMALL_ANGLE_DEGREES);
            print_band_lines(c.small_angles, ANGLE_BAND_LIMITS, ANGLE_ALL, ANGLE_SOME);
        }
        print_info_msg("#AMSG1\n");
        print_info_msg("#AMSG1 *****************************************************************");
        print_info_msg("*****\n#AMSG1\n");
        // The totals are raised in this branch alone; that loses nothing, as the other two
        // branches are reached with these counts at zero.
        p->small_edges += c.small_edges.n;
        p->slivers += c.slivers.n;
        p->pinched += c.pinched;
        p->self_intersecting += c.self_intersecting;
        p->spikes += c.spikes;
        p->connectivity += c.connectivity;
        p->small_angles += c.small_angles.n;
    }
    if (c.edge_gaps == 0 && c.vertex_gaps == 0) {
        print_info_msg("#AMSG12 Solid id %d : No body tolerance (gap) size exceptions\n", solid_id);
    } else {
        print_info_msg("#AMSG12\n");
        print_info_msg("#AMSG12 *******************************************************************\n");
        print_info_msg("#AMSG12 Body tolerance (gap) exceptions for solid id %d ...\n", solid_id);
        print_info_msg("#AMSG12\n");
        if (c.edge_gaps > 0) {
            print_info_msg("#AMSG12 %5d edge gaps > tolerance (%f) were found\n", c.edge_gaps, t);
            print_info_msg("#AMSG12\n");
        }
        if (c.vertex_gaps > 0) {
            print_info_msg("#AMSG12 %5d vertex gaps > tolerance (%f) were found\n", c.vertex_gaps, t);
            print_info_msg("#AMSG12\n");
        }
        print_info_msg("#AMSG12 ****************************************************************");
        print_info_msg("*****\n#AMSG12\n");
        p->edge_gaps += c.edge_gaps;
        p->vertex_gaps += c.vertex_gaps;
    }
    // Double edges stand outside the size verdict above and are not summed for the part, so this
    // block is the only place where their number is printed.
    if (c.double_edges > 0) {
        print_info_msg("#AMSG53\n");
        print_info_msg("#AMSG53 *******************************************************************\n");
        print_info_msg("#AMSG53\n");
        print_info_msg("#AMSG53  Solid id %d : This solid has %d face double edge conditions\n", solid_id, c.double_edges);
    }
    if (c.wrong_orientation > 0) {
        print_info_msg("#AMSG13\n");
        print_info_msg("#AMSG13 *******************************************************************\n");
        print_info_msg("#AMSG13\n");
        if (c.wrong_orientation == 1)
            print_info_msg("#AMSG13  Solid id %d : This solid has 1 incorrectly oriented face\n", solid_id);
        else
            print_info_msg("#AMSG13  Solid id %d : This solid has %d incorrectly oriented faces\n", solid_id, c.wrong_orientation);
        print_info_msg("#AMSG13\n");
        print_info_msg("#AMSG13 *******************************************************************\n");
        p->wrong_orientation += c.wrong_orientation;
    }
    const brep* solid = static_cast<const brep*>(ctx.block->items[solid_id].data);
    if (solid->nshells > 1) {
        print_info_msg("#AMSG14\n");
        print_info_msg("#AMSG14 Solid id %d : This solid has multiple shells or voids\n", solid_id);
        // Shell 0 is taken as the outer one and not checked; a vote of 1 on a further shell
        // suggests that it points outwards as an outer shell does. Index 1 is printed as shell 2.
        for (int s = 1; s < solid->nshells; s++) {
            int vote = 0;
            // The return value can be ignored because the vote is set to 0 first and stays 0 when
            // the check cannot decide, for example on an open solid.
            check_shell_orientation_at_extremes(ctx.block->items, solid_id, s, &vote);
            if (vote == 1)
                print_info_msg("#AMSG14 Solid id %d : shell %d MAY point outwards (based on simple check)\n", solid_id, s + 1);
        }
        print_info_msg("#AMSG14\n");
    }
}

// Prints up to four blocks, each when its totals are not zero. size_exceptions and gaps are kept
// so that a later block leaves out its opening row of stars when an earlier block has already
// closed with one.
static void print_part_summary(const part_totals& p, double t)
{
    int size_exceptions = p.small_edges > 0 || p.slivers > 0 || p.pinched > 0 || p.self_intersecting > 0 ||
                          p.spikes > 0 || p.connectivity > 0 || p.small_angles > 0;
    if (size_exceptions) {
        print_info_msg("#AMSG2\n");
        print_info_msg("#AMSG2 **********************************************************");
        print_info_msg("*******\n");
        print_info_msg("#AMSG2 Entity size exceptions for complete part  ...\n");
        if (p.small_edges > 0) print_info_msg("#AMSG2\n#AMSG2 %5d Small edges  (length < %f)\n", p.small_edges, t);
        if (p.slivers > 0) print_info_msg("#AMSG2\n#AMSG2 %5d Sliver faces (width < %f)\n", p.slivers, t);
        if (p.pinched > 0)
            print_info_msg("#AMSG2\n#AMSG2 %5d Pinched faces (gap between unconnected edge points < %f)\n", p.pinched, t);
        if (p.self_intersecting > 0)
            print_info_msg("#AMSG2\n#AMSG2 %5d Self intersecting faces (edge intersections not at vertices )\n", p.self_intersecting);
        if (p.spikes > 0)
            print_info_msg("#AMSG2\n#AMSG2 %5d Face spikes (max gap between adjacent face edges < %f)\n", p.spikes, t);
        if (p.connectivity > 0) print_info_msg("#AMSG2\n#AMSG2  %5d Edge topological connectivity errors\n", p.connectivity);
        if (p.small_angles > 0)
            print_info_msg("#AMSG2\n#AMSG2 %5d Small angles (angle between adjacent edges of face < %f)\n", p.small_angles,
                           SMALL_ANGLE_DEGREES);
        print_info_msg("#AMSG2 **********************************************************");
        print_info_msg("*******\n#AMSG2\n");
    }
    // The sum is formed before the comparison, so gaps is 1 when either kind was found.
    int gaps = p.edge_gaps + p.vertex_gaps > 0;
    if (gaps) {
        print_info_msg("#AMSG22\n");
        if (!size_exceptions) print_info_msg("#AMSG22 *******************************************************************\n");
        print_info_msg("#AMSG22 Body tolerance (gap) exceptions for complete part...\n");
        print_info_msg("#AMSG22\n");
        if (p.edge_gaps > 0) print_info_msg("#AMSG22 %5d edge gaps > tolerance (%f) were found\n#AMSG22\n", p.edge_gaps, t);
        if (p.vertex_gaps > 0) print_info_msg("#AMSG22 %5d vertex gaps > tolerance (%f) were found\n#AMSG22\n", p.vertex_gaps, t);
        print_info_msg("#AMSG22 ****************************************************************");
        print_info_msg("*****\n#AMSG22\n");
    }
    if (p.wrong_orientation > 0) {
        print_info_msg("#AMSG23\n");
        if (!size_exceptions && !gaps) {
            print_info_msg("#AMSG23 *******************************************************************\n");
            print_info_msg("#AMSG23\n");
        }
        if (p.wrong_orientation == 1)
            print_info_msg("#AMSG23 There was 1 incorrectly oriented face boundary in the complete part\n");
        else
            print_info_msg("#AMSG23 There were %d incorrectly oriented face boundaries in the complete part\n", p.wrong_orientation);
        print_info_msg("#AMSG23\n");
        print_info_msg("#AMSG23 *******************************************************************\n");
        print_info_msg("#AMSG23\n");
    }
    if (p.topology_errors > 0) {
        print_info_msg("#AMSG24\n");
        if (!size_exceptions && !gaps && p.wrong_orientation == 0) {
            print_info_msg("#AMSG24 *******************************************************************\n");
            print_info_msg("#AMSG24\n");
        }
        if (p.topology_errors == 1) {
            print_info_msg("#AMSG24     1 Body had topology errors\n");
            // rebuildable is raised together with topology_errors and so cannot exceed it; here it
            // is 0 or 1.
            if (p.rebuildable > 0) print_info_msg("#AMSG24       The body may be reconstructable from its faces\n");
        } else {
            print_info_msg("#AMSG24 %5d Bodies had topology errors\n", p.topology_errors);
            if (p.rebuildable == 1) print_info_msg("#AMSG24       Of these 1 body may be reconstructable from its faces\n");
            else if (p.rebuildable > 1)
                print_info_msg("#AMSG24       Of these %d bodies may be reconstructable from their faces\n", p.rebuildable);
        }
        print_info_msg("#AMSG24\n");
        print_info_msg("#AMSG24 *******************************************************************\n");
    }
}

// Looks for pcurves that double back at either end. It covers the same id range as the solids, so
// a report on one solid does not look at the curves of that solid, which are entries of their own.
static void check_curve_hooks(gco_block* block, int first, int end)
{
    for (int id = first; id < end; id++) {
        const gco_data* e = live_entry(block, id, GCO_PCURVE);
        if (!e) continue;
        const pcurve* c = static_cast<const pcurve*>(e->data);
        int n = c->npoints;
        // A cubic needs at least 5 points to be looked at. The tests also keep the step n - 3 of
        // the loop below above zero, without which it would not end.
        if (!c->points || n <= 3 || c->degree <= 2 || n <= c->degree + 1) continue;
        // Visits the first and the last three points: with n = 6, i is 2, then 5, then 8, which
        // ends the loop.
        for (int i = 2; i < n; i += n - 3) {
            const double* a = c->points[i - 2];
            const double* b = c->points[i - 1];
            const double* d = c->points[i];
            // Dot product of two successive legs, negative when the path turns by more than 90
            // degrees. Points (0,0,0), (1,0,0), (0.5,0,0) give 1 * -0.5 = -0.5, a hook; coincident
            // points give 0 and pass.
            double turn = (b[0] - a[0]) * (d[0] - b[0]) + (b[1] - a[1]) * (d[1] - b[1]) + (b[2] - a[2]) * (d[2] - b[2]);
            if (turn >= 0.0) continue;
            print_info_msg("#AMSG09 Pcurve %d has hooked end \n", id);
            // The points are stored relative to the curve's origin, so it is added back to print
            // the model position of the middle point.
            print_info_msg("#AMSG09 location around %.4f %.4f %.4f\n", c->origin[0] + b[0], c->origin[1] + b[1],
                           c->origin[2] + b[2]);
        }
    }
}

// Prints the units line, then takes each solid in range through the topology test, measuring, face
// checks and summary, and ends with the part summary and the hook check. The result is 0 in all
// cases; findings go to the printed lines alone.
int report_model_analysis_attributes(gco_block* block, double tol, int gco_id, model_analysis_measure measure)
{
    if (!block) return 0;
    // The report reads the block it is given as it is; the listing's report gives it a copy
    // (degenerate edges split, attributes measured) so that the export never changes.
    if (std::fabs(units_factor - INCH_FACTOR) <= UNITS_SAME) print_info_msg("#AMSG99 Part units are in inches\n");
    else if (std::fabs(units_factor - 1.0) <= UNITS_SAME) print_info_msg("#AMSG99 Part units are in mms\n");
    else print_info_msg("#AMSG99 Part unit factor is %f\n", units_factor);

    if (!block->items) return 0;
    int first = gco_id < 0 ? 0 : gco_id;
    // An id at or beyond the count gives end equal to first, so the loops run empty instead of
    // reading past the entries.
    int end = gco_id < 0 ? block->count : (gco_id < block->count ? gco_id + 1 : gco_id);
    report_context ctx = {block, tol};
    part_totals totals;
    for (int id = first; id < end; id++) {
        const gco_data& e = block->items[id];
        if (e.he_id < 0 || !e.header || !e.data || (e.header->type != GCO_BREP_CLOSED && e.header->type != GCO_BREP_OPEN))
            continue;
        solid_counts counts;
        // A solid that fails here gets no measuring and no face checks. Result -1 is the failure
        // also counted as rebuildable; other nonzero results count as an error alone.
        int topology = check_brep_topology(block->items, id);
        if (topology != 0) {
            totals.topology_errors++;
            if (topology == -1) totals.rebuildable++;
            print_info_msg("#AMSG10 Solid id %d : No entity size exceptions\n", id);
        } else {
            // Must run before check_face, which reads the attributes. Without a measure function
            // the report uses the attributes already stored; a failed measurement is printed and
            // the faces are checked with what there is.
            if (measure && measure(block, id, tol) != 0) print_error_msg("Error in analysis for solid id %d\n", id);
            const brep* solid = static_cast<const brep*>(e.data);
            int total = 0;
            for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
            for (int k = 0; solid->faceid && k < total; k++)
                if (live_entry(block, solid->faceid[k], GCO_FACE)) check_face(ctx, solid->faceid[k], &counts);
        }
        // Called after a topology failure too, so that the gap verdict and the shell check still
        // appear for the solid.
        print_solid_summary(ctx, id, counts, &totals, topology != 0);
    }
    print_part_summary(totals, tol);
    check_curve_hooks(block, first, end);
    return 0;
}

// Start and end vertex of a use in its direction.
static void use_ends(const edge* e, int direction, int* start, int* end)
{
    *start = direction > 0 ? e->vertid[0] : e->vertid[1];
    *end = direction > 0 ? e->vertid[1] : e->vertid[0];
}

// Checks that each edge use starts at the vertex where the use before it ends. Returns 0 also when
// errors are found, with their number in *count; -1 means the entry is no live face. The face is
// not changed: reversals are just suggested in print.
int check_face_vertex_connectivity(gco_block* block, int face_id, int* count)
{
    *count = 0;
    const gco_data* entry = live_entry(block, face_id, GCO_FACE);
    if (!entry) return -1;
    const face* f = static_cast<const face*>(entry->data);
    int loop_start = 0;
    for (int d = 0; f->nedges && f->edgeptr && d < f->ndom; loop_start += f->nedges[d], d++) {
        int loop_end = loop_start + f->nedges[d];
        for (int u = loop_start; u < loop_end; u++) {
            const edge* here = f->edgeptr[u] > 0 ? edge_of(block, f->edgeptr[u]) : nullptr;
            int p = -1;
            // The search takes the last index inclusive, hence loop_end - 1. A loop with a single
            // edge finds itself as its predecessor and is skipped, as there is no second edge to
            // compare.
            if (!here || find_previous_loop_edge(f, u, d, loop_start, loop_end - 1, &p) != 0 || p == u) continue;
            const edge* before = edge_of(block, f->edgeptr[p]);
            if (!before) continue;
            int before_start, before_end, here_start, here_end;
            use_ends(before, f->direction ? f->direction[p] : 1, &before_start, &before_end);
            use_ends(here, f->direction ? f->direction[u] : 1, &here_start, &here_end);
            if (before_end == here_start) continue;
            (*count)++;
            print_error_msg("#AMSG4  Face %d edge %d to %d vertex connectivity error\n", face_id, f->edgeptr[p], f->edgeptr[u]);
            // Previous 7 to 5 and this one 7 to 9: reversing the previous edge gives 5 to 7.
            // Previous 5 to 7 and this one 9 to 7: this one has to turn. Previous 7 to 5 and this
            // one 9 to 7: both have to. When the two share no vertex, no advice is printed.
            if (before_start == here_start)
                print_info_msg("#AMSG4     Reverse edge %d to achieve vertex connectivity\n", f->edgeptr[p]);
            else if (before_end == here_end)
                print_info_msg("#AMSG4     Reverse edge %d to achieve vertex connectivity\n", f->edgeptr[u]);
            else if (before_start == here_end)
                print_info_msg("#AMSG4     Reverse edges %d and %d to achieve vertex connectivity\n", f->edgeptr[p], f->edgeptr[u]);
        }
    }
    return 0;
}

// Finds an edge that follows itself within a loop, directly or across one entry that holds no
// edge. The results are those of check_face_vertex_connectivity.
int check_face_edge_adjacency(gco_block* block, int face_id, int* count)
{
    *count = 0;
    const gco_data* entry = live_entry(block, face_id, GCO_FACE);
    if (!entry) return -1;
    const face* f = static_cast<const face*>(entry->data);
    int loop_start = 0;
    for (int d = 0; f->nedges && f->edgeptr && d < f->ndom; loop_start += f->nedges[d], d++) {
        int loop_end = loop_start + f->nedges[d];
        for (int u = loop_start; u < loop_end; u++) {
            int p = -1;
            if (f->edgeptr[u] <= 0 || find_previous_loop_edge(f, u, d, loop_start, loop_end - 1, &p) != 0 || p == u) continue;
            // The loop is cyclic, so its last and first uses are neighbours too. Uses 4, 8, 8, 5
            // count one; a loop of just 8, 8 counts two, once from each use.
            if (f->edgeptr[p] != f->edgeptr[u]) continue;
            (*count)++;
            print_info_msg("#AMSG4  Face %d edge %d used twice in adjacent positions\n", face_id, f->edgeptr[u]);
        }
    }
    return 0;
}

// Estimates whether the faces of a shell point outwards. At the vertex with the largest x, y or z
// an outward normal should have a positive part along that axis, so each axis votes 1 or -1 and
// the sign of the sum decides. Returns 0 with *vote 1 or -1, or -1 with *vote 0 when undecided or
// when the solid does not qualify.
int check_shell_orientation_at_extremes(gco_data* items, int solid_id, int shell, int* vote)
{
    *vote = 0;
    if (!items || solid_id < 0 || !items[solid_id].header || items[solid_id].header->type != GCO_BREP_CLOSED ||
        !items[solid_id].data)
        return -1;
    const brep* solid = static_cast<const brep*>(items[solid_id].data);
    if (solid->complet != 0 || shell < 0 || shell >= solid->nshells || !solid->nfaces || !solid->faceid) return -1;
    // The faces of the earlier shells come first in faceid: with 6 and 4 faces, shell 1 covers
    // positions 6 to 9.
    int first = 0;
    for (int s = 0; s < shell; s++) first += solid->nfaces[s];
    int extreme_vertex[3] = {-1, -1, -1};
    // A coordinate must exceed this start to be taken; an axis where none does keeps vertex -1 and
    // casts no vote.
    double extreme[3] = {EXTREME_START, EXTREME_START, EXTREME_START};
    // Each axis keeps its own vertex, so one vertex may serve several axes; of equal coordinates
    // the first one met stays.
    auto consider = [&](int vertex_id) {
        if (vertex_id < 0 || !items[vertex_id].data || !items[vertex_id].header || items[vertex_id].header->type != GCO_VERTEX)
            return;
        const vertex* v = static_cast<const vertex*>(items[vertex_id].data);
        for (int axis = 0; axis < 3; axis++)
            if (v->org[axis] > extreme[axis]) {
                extreme[axis] = v->org[axis];
                extreme_vertex[axis] = vertex_id;
            }
    };
    for (int k = first; k < first + solid->nfaces[shell]; k++) {
        int face_id = solid->faceid[k];
        if (face_id < 0 || !items[face_id].data || !items[face_id].header || items[face_id].header->type != GCO_FACE) continue;
        const face* f = static_cast<const face*>(items[face_id].data);
        for (int u = 0; u < face_use_count(f); u++) {
            int id = f->edgeptr[u];
            if (id < 0) {
                // A negative use holds the negated id of a vertex in place of an edge, so -12
                // stands for vertex 12.
                consider(-id);
            } else if (id > 0 && items[id].data && items[id].header && items[id].header->type == GCO_EDGE) {
                const edge* e = static_cast<const edge*>(items[id].data);
                if (e->faceid[0] != face_id) continue;
                consider(e->vertid[0]);
                consider(e->vertid[1]);
            }
        }
    }
    int sum = 0;
    for (int axis = 0; axis < 3; axis++) {
        if (extreme_vertex[axis] < 0) continue;
        const vertex* v = static_cast<const vertex*>(items[extreme_vertex[axis]].data);
        double best = -1.0;
        int axis_vote = 0;
        for (int c = 0; v->edgelist && c < v->ncurves; c++) {
            int edge_id = v->edgelist[c];
            if (edge_id <= 0 || !items[edge_id].data || !items[edge_id].header || items[edge_id].header->type != GCO_EDGE) continue;
            const edge* e = static_cast<const edge*>(items[edge_id].data);
            // Goes over the faces on both sides of each edge at the vertex. A face met again
            // through another edge changes nothing, since only a larger value replaces best.
            for (int side = 0; side < 2 && side < e->nface; side++) {
                int face_id = e->faceid[side];
                if (face_id < 0 || !items[face_id].data) continue;
                const face* f = static_cast<const face*>(items[face_id].data);
                double derivs[9], uv[2] = {0, 0}, normal[3];
                if (invert_point_on_gco_surface(v->org, items, f->surfid, SHELL_CHECK_TOL, 0, 0, derivs, uv) != 0) continue;
                // The vectors at derivs + 3 and derivs + 6 are crossed to give the surface normal;
                // where that fails, as when one of them vanishes, the face is passed over.
                if (unit_cross_product(derivs + 3, derivs + 6, normal, SHELL_CHECK_TOL) != 0) continue;
                // The face whose normal lies closest to the axis decides. At the corner of a box
                // with the largest x, the face with normal (1,0,0) outweighs the two whose x part
                // is 0.
                if (std::fabs(normal[axis]) > best) {
                    best = std::fabs(normal[axis]);
                    // dirn brings in the face's own direction: a normal part of 0.9 with dirn -1
                    // gives -0.9 and a vote of -1.
                    axis_vote = f->dirn * normal[axis] > 0.0 ? 1 : -1;
                }
            }
        }
        // An axis without a usable face adds 0. Votes of 1, 1 and -1 sum to 1 and count as
        // outwards; 1, -1 and 0 cancel and leave the shell undecided.
        sum += axis_vote;
    }
    if (sum > 0) *vote = 1;
    else if (sum < 0) *vote = -1;
    return *vote != 0 ? 0 : -1;
}
