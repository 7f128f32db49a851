// Read-back of kernel curves, edge curves and vertices into gco entities.
#include "psbody/ps_readback.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_issues.h"

namespace {

// One full turn of this angle is 2 * READBACK_PI; arcs and ellipses use it to shift a start angle
// when they are trimmed.
const double READBACK_PI = 3.14159265358979323846;

// Fills the slot at *end and then advances *end, so the new entry is entries[*end - 1] right after
// the call. The array is not grown here: the caller must have a free slot. The entry holds the
// data pointer itself, so the caller must not free it afterwards unless it also drops the entry.
void readback_append(gco_data* entries, int* end, int type, char state, int he_id, void* data)
{
    gco_data& e = entries[*end];
    e.header = create_entity_header(HEADER_CREATE_FIELDS, type, 1, 'm', 'y', 'y', state);
    e.he_id = he_id;
    e.mark = 0;
    e.relations = nullptr;
    e.attributes = nullptr;
    e.data = data;
    ++*end;
}

// Tags of 0 are skipped, so a caller can hand over its list variables after a failed kernel call
// as long as it initialised them to 0. The failure code of the deletion is not passed on, which
// keeps the caller's own code for its message.
void readback_delete_lists(std::initializer_list<int> lists)
{
    for (int l : lists) {
        int ifail = 0;
        if (l > 0) DELENT(&l, &ifail);
    }
}

// Names used in the messages of the B-spline readers.
struct bspline_texts {
    const char* read;       // "Error %d in read of curve id %d\n"
    const char* poles;      // control points
    const char* knots;      // knot values
    const char* trim;       // "Error in trim of curve id %d\n"
    const char* extents;    // trimming extents
};

// The argument order differs between the texts: read, poles and knots take the failure code and
// then the curve id, while trim and extents take the id alone. A new set of texts must keep the
// same order of conversions.
const bspline_texts curve_texts = {"Error %d in read of curve id %d\n",
                                   "Error %d in reading control points for curve id %d\n",
                                   "Error %d in reading knot values for curve id %d\n", "Error in trim of curve id %d\n",
                                   "Error in read for trimming extents for curve id %d\n"};
const bspline_texts trimmed_texts = {"Error %d in read of trimmed curve id %d\n",
                                     "Error %d in reading control points for trimmed curve id %d\n",
                                     "Error %d in reading knot values for trimmed curve id %d\n",
                                     "Error in trim of trimmed curve id %d\n",
                                     "Error in read for trimming extents for trim curve id %d\n"};
const bspline_texts sp_texts = {"Error %d in read of SP curve id %d\n",
                                "Error %d in reading control points for SP curve id %d\n",
                                "Error %d in reading knot values for SP curve id %d\n", "Error in trim of SP curve id %d\n",
                                "Error in read for trimming extents for SP curve id %d\n"};

// Looks for the token 13701 among the integers of the property list. A missing or empty list, or
// one that cannot be read, counts as not periodic and raises no error.
bool readback_list_is_periodic(int props)
{
    if (props <= 0) return false;
    int n = 0, ifail = 0, one = 1;
    COLIST(&props, &n, &ifail);
    if (ifail || n < 1) return false;
    std::vector<int> values(n);
    GTINLI(&props, &one, &n, values.data(), &ifail);
    if (ifail) return false;
    for (int v : values)
        if (v == 13701) return true;
    return false;
}

// Kernel B-spline data in gco terms: full knot vector (poles + order values) and poles of four
// values (x, y, z, w) in model units; periodic data extended by `order - 1` poles and knots.
struct bspline_data {
    int degree = 0;
    // Counts the repeated poles of a periodic curve too, so it can be larger than the count the
    // kernel returned.
    int npoles = 0;
    bool rational = false;
    bool periodic = false;
    std::vector<double> poles;  // 4 per pole, absolute
    // Holds npoles + degree + 1 values once the lists are read, in the periodic case too.
    std::vector<double> knots;  // full vector
};

// Reads the lists of a curve (dim 3/4, lengths scaled) or of an SP curve (dim 2/3, uv as they come).
int read_bspline_lists(int poles_list, int dim, int order, int npoles, int knots_list, bool periodic, bool uv,
                       int identifier, const bspline_texts& texts, bspline_data* out)
{
    // The list sizes follow from the counts the kernel gave: npoles * dim reals for the poles. The
    // lists still belong to the caller, which deletes them whether or not this succeeds.
    int ifail = 0, one = 1;
    int nvalues = npoles * dim;
    std::vector<double> raw(static_cast<size_t>(nvalues));
    GTRLLI(&poles_list, &one, &nvalues, raw.data(), &ifail);
    if (ifail) return report_error_ps(texts.poles, ifail, identifier);
    // A periodic curve has one knot for each end of its npoles spans, without repeats at the ends.
    // With order 4 and 6 poles that is 7 knots, against 10 for a curve that is not periodic.
    int nknots = periodic ? npoles + 1 : order + npoles;
    std::vector<double> knots(static_cast<size_t>(nknots));
    GTRLLI(&knots_list, &one, &nknots, knots.data(), &ifail);
    if (ifail) return report_error_ps(texts.knots, ifail, identifier);
    int coords = uv ? 2 : 3;
    // A weight is present when a pole has one value more than its coordinates: dim 4 for a space
    // curve, dim 3 for a uv curve.
    bool rational = dim > coords;
    out->degree = order - 1;
    out->rational = rational;
    out->poles.clear();
    for (int i = 0; i < npoles; ++i) {
        // The defaults fill what the kernel does not give: z stays 0 for a uv pole and the weight
        // stays 1 for a polynomial curve. scale_factor is applied to space coordinates alone; uv
        // values and weights are not lengths.
        double p[4] = {0, 0, 0, 1};
        for (int k = 0; k < coords; ++k) p[k] = raw[static_cast<size_t>(i * dim + k)] * (uv ? 1.0 : scale_factor);
        if (rational) p[3] = raw[static_cast<size_t>(i * dim + coords)];
        out->poles.insert(out->poles.end(), p, p + 4);
    }
    out->periodic = periodic;
    if (periodic) {
        int d = order - 1;
        // The first poles are repeated at the end, so that the spans across the seam find their
        // neighbours. The modulo wraps round when there are fewer poles than the degree. The pole
        // goes through a copy because inserting into a vector from its own storage is not allowed.
        for (int i = 0; i < d; ++i) {
            std::vector<double> copy(out->poles.begin() + 4 * (i % npoles), out->poles.begin() + 4 * (i % npoles) + 4);
            out->poles.insert(out->poles.end(), copy.begin(), copy.end());
        }
        // d knots at each end keeping the spacing of the other end of the period.
        std::vector<double> full;
        // With degree 3, 4 poles and knots 0 1 2 3 4 the period is 4. The front gets 1-4, 2-4, 3-4
        // = -3 -2 -1 and the back 5 6 7, which makes 11 knots for the 7 extended poles. The
        // original range 0 to 4 then lies at knots[3] and knots[7].
        double period = knots.back() - knots.front();
        for (int i = d; i >= 1; --i) full.push_back(knots[static_cast<size_t>(npoles - i)] - period);
        full.insert(full.end(), knots.begin(), knots.end());
        for (int i = 1; i <= d; ++i) full.push_back(knots[static_cast<size_t>(i)] + period);
        knots.swap(full);
        // Raised after the knots are built, since the loop that extends them at the front indexes
        // with the original pole count.
        npoles += d;
    }
    out->npoles = npoles;
    out->knots.swap(knots);
    return 0;
}

// A form 'n' pcurve of the data, poles relative to the first pole, trimmed to knot[degree] ..
// knot[npoles]; null when it cannot be made or trimmed.
pcurve* readback_make_pcurve(const bspline_data& b)
{
    // The first pole becomes the origin of the pcurve and the other poles are stored as offsets
    // from it; weights are carried over unchanged.
    int n = b.npoles;
    double origin[3] = {b.poles[0], b.poles[1], b.poles[2]};
    std::vector<double> pts(static_cast<size_t>(4 * n));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) pts[static_cast<size_t>(4 * i + k)] = b.poles[static_cast<size_t>(4 * i + k)] - origin[k];
        pts[static_cast<size_t>(4 * i + 3)] = b.poles[static_cast<size_t>(4 * i + 3)];
    }
    // These two knots bound the range in which the basis is complete. For the extended periodic
    // example with degree 3 and 7 poles they are knots[3] and knots[7], one period apart.
    double extents[2] = {b.knots[static_cast<size_t>(b.degree)], b.knots[static_cast<size_t>(n)]};
    // A pcurve leaves out the first and the last value of the full knot vector, hence the start at
    // the second knot. It holds npoles + degree - 1 knots, so its last one has the index npoles +
    // degree - 2.
    pcurve* c = create_pcurve(PCURVE_NURBS, b.degree, n, pts.data(), b.knots.data() + 1, origin, 1, extents, 0,
                              b.rational ? 1 : 0, 0, 0, 0);
    if (!c) return nullptr;
    // A periodic curve keeps its extended poles with one period as its trim: the cut at a knot of
    // multiplicity one inside the extended vector is refused by the trimmer.
    if (b.periodic) return c;
    // The trimmer gets the address of the pointer, so c must be read again after the call and not
    // kept from before it.
    if (trim_pcurve_to_range(&c) != 0) {
        free_pcurve(&c);
        return nullptr;
    }
    return c;
}

// The extent comparison of the curve readers: a kernel range that differs from the pcurve's
// knot range becomes the pcurve's trim.
int readback_compare_extents(int curve, pcurve* c, int identifier, const bspline_texts& texts)
{
    // Compares the kernel's own parameter range with the first and last stored knot. It works only
    // while the pcurve still has the kernel's parameter, so it must not follow a rescaling of the
    // knots. On failure the pcurve stays with the caller, which frees it.
    double t0 = 0, t1 = 0;
    int ifail = 0;
    ENCUPA(&curve, &t0, &t1, &ifail);
    if (ifail) return report_error_ps(texts.extents, identifier);
    double lo = c->knots[0], hi = c->knots[c->npoints + c->degree - 2];
    // The slack is relative to the knot range: for knots from 0 to 10 a difference up to 1e-5
    // counts as equal. An extended periodic curve does differ, for example knots -2 to 6 against a
    // range of 0 to 4, and so has its extents set to one period.
    double slack = 1e-6 * std::fabs(hi - lo);
    if (std::fabs(t0 - lo) > slack || std::fabs(t1 - hi) > slack) {
        c->trim = 1;
        c->extents[0] = t0;
        c->extents[1] = t1;
    }
    return 0;
}

// Reads a curve as a B-spline, either as the kernel stores it or, with convert, as the
// approximation the kernel makes within 1e-4. The entry is appended last, so a failure leaves the
// entries and *end as they were.
int read_bspline_curve(int curve, int identifier, bool convert, gco_data* entries, int* end)
{
    const bspline_texts& texts = convert ? trimmed_texts : curve_texts;
    int poles = 0, dim = 0, order = 0, npoles = 0, knots = 0, props = 0, ifail = 0;
    if (convert) {
        double tol = 1e-4;
        int zero = 0;
        OUBSCU(&curve, &tol, &zero, &poles, &dim, &order, &npoles, &knots, &props, &ifail);
    } else {
        OUBSPC(&curve, &poles, &dim, &order, &npoles, &knots, &props, &ifail);
    }
    if (ifail) {
        readback_delete_lists({poles, knots, props});
        return report_error_ps(texts.read, ifail, identifier);
    }
    bspline_data b;
    int rc = read_bspline_lists(poles, dim, order, npoles, knots, readback_list_is_periodic(props), false, identifier, texts, &b);
    // The lists have been copied into vectors by now, so they are deleted before rc is looked at;
    // both outcomes pass through this one line.
    readback_delete_lists({poles, knots, props});
    if (rc) return -1;
    pcurve* c = readback_make_pcurve(b);
    if (!c) return report_error_ps(texts.trim, identifier);
    if (readback_compare_extents(curve, c, identifier, texts)) {
        free_pcurve(&c);
        return -1;
    }
    readback_append(entries, end, GCO_PCURVE, 'n', identifier, c);
    return 0;
}

// The frame of a conic with the columns u, v, n and the centre expressed in it.
void readback_conic_frame(const double* u, const double* v, const double* n, const double* centre, double orient[3][3],
                 double* vertex)
{
    // The axes go into the columns, so the matrix takes frame coordinates to model coordinates.
    for (int i = 0; i < 3; ++i) {
        orient[i][0] = u[i];
        orient[i][1] = v[i];
        orient[i][2] = n[i];
    }
    // The centre is stored as its components along u, v and n, not as a model point. For u =
    // (0,1,0), v = (-1,0,0), n = (0,0,1) and centre (5,2,0) this gives (2,-5,0), and 2u - 5v leads
    // back to (5,2,0). This relies on the three axes being unit vectors at right angles.
    vertex[0] = u[0] * centre[0] + u[1] * centre[1] + u[2] * centre[2];
    vertex[1] = v[0] * centre[0] + v[1] * centre[1] + v[2] * centre[2];
    vertex[2] = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
}

double readback_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The degree-1 pcurve of two points (model units), state "g", he_id 0.
int append_two_point_pcurve(const double* a, const double* b, gco_data* entries, int* end)
{
    // The first point is the origin, so the first pole is zero and the second is the difference.
    // Two knots are enough for degree 1 and two poles, and the parameter runs from 0 to 1 whatever
    // the length.
    double pts[8] = {0, 0, 0, 1, b[0] - a[0], b[1] - a[1], b[2] - a[2], 1};
    double knots[2] = {0, 1};
    double extents[2] = {0, 1};
    pcurve* c = create_pcurve(PCURVE_NURBS, 1, 2, pts, knots, a, 0, extents, 0, 0, 0, 0, 0);
    if (!c) return -1;
    readback_append(entries, end, GCO_PCURVE, 'g', 0, c);
    return 0;
}

// Real list values into a vector; false on failure.
bool readback_read_reals(int list, int n, std::vector<double>* out)
{
    // For n = 0 the list is not read and the result is an empty vector with success.
    int ifail = 0, one = 1;
    out->assign(static_cast<size_t>(n), 0.0);
    if (n > 0) GTRLLI(&list, &one, &n, out->data(), &ifail);
    return ifail == 0;
}

}  // namespace

// Releases the contents of the half-open range from..to and leaves the end index alone; a caller
// that drops its last entry must step *end back itself.
void free_readback_entries(gco_data* entries, int from, int to)
{
    for (int i = from; i < to; ++i) release_entry_contents(entries, i);
}

// Turns a bounded kernel line into a string of one segment, by evaluating point + t * direction at
// both ends of the curve's range.
int rd_line(int curve, int identifier, const double* point, const double* direction, gco_data* entries, int* end)
{
    double t0 = 0, t1 = 0;
    int ifail = 0;
    ENCUPA(&curve, &t0, &t1, &ifail);
    if (ifail) return report_error_ps("Error in determination of parametric extents for line id %d\n", identifier);
    // The kernel's line parameter is a distance in kernel units: both ends are scaled together.
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = (point[k] + t0 * direction[k]) * scale_factor;
        b[k] = (point[k] + t1 * direction[k]) * scale_factor;
    }
    string* s = create_string(STRING_OP_SEGMENT, a[0], a[1], a[2], b[0], b[1], b[2], STRING_OP_END);
    if (!s) return -1;
    readback_append(entries, end, GCO_STRING, 'n', identifier, s);
    return 0;
}

// The kernel describes a circle by centre, axis and radius, which leaves open where the angle
// starts. The point at parameter 0 fixes that: the direction to it from the centre becomes u, so
// the kernel's range can serve as the angles of the conic without conversion.
int rd_circle(int curve, int identifier, const double* centre, const double* axis, double radius, gco_data* entries,
              int* end)
{
    double c[3] = {centre[0] * scale_factor, centre[1] * scale_factor, centre[2] * scale_factor};
    double zero = 0, p[3] = {0, 0, 0};
    int ifail = 0;
    ENPOPC(&curve, &zero, p, &ifail);
    if (ifail) return report_error_ps("Error in evaluation of x axis position for circle id %d\n", identifier);
    double u[3] = {p[0] * scale_factor - c[0], p[1] * scale_factor - c[1], p[2] * scale_factor - c[2]};
    if (normalise_vector(u)) return report_error_ps("Error in evaluation of u vector for circle id %d\n", identifier);
    double v[3], n[3];
    // v is axis x u, so the angle grows in the kernel's sense about the axis. n = u x v then
    // points along the axis again, which makes the frame right-handed.
    if (unit_cross_product(axis, u, v, 1e-6))
        return report_error_ps("Error in evaluation of v vector for circle id %d\n", identifier);
    if (unit_cross_product(u, v, n, 1e-6))
        return report_error_ps("Error in evaluation of normal vector for circle id %d\n", identifier);
    double t0 = 0, t1 = 0;
    ENCUPA(&curve, &t0, &t1, &ifail);
    if (ifail) return report_error_ps("Error in determination of parametric extents for circle id %d\n", identifier);
    double orient[3][3], vertex[3];
    readback_conic_frame(u, v, n, c, orient, vertex);
    // The radius is a length and is scaled; t0 and t1 are angles and are not.
    conic* k = create_conic(CONIC_ARC, vertex, radius * scale_factor, t0, t1, &orient[0][0]);
    if (!k) return -1;
    readback_append(entries, end, GCO_CONIC, 'n', identifier, k);
    return 0;
}

// Unlike the circle, the ellipse comes with both of its axis directions, so no point has to be
// evaluated. The normal is u x v, and the parameter range is taken over as it is, with the major
// axis as u.
int rd_ellipse(int curve, int identifier, const double* centre, const double* major_dir, const double* minor_dir,
               double major, double minor, gco_data* entries, int* end)
{
    double c[3] = {centre[0] * scale_factor, centre[1] * scale_factor, centre[2] * scale_factor};
    double u[3] = {major_dir[0], major_dir[1], major_dir[2]};
    double v[3] = {minor_dir[0], minor_dir[1], minor_dir[2]};
    if (normalise_vector(u)) return report_error_ps("Error in evaluation of u vector for ellipse id %d\n", identifier);
    if (normalise_vector(v)) return report_error_ps("Error in evaluation of v vector for ellipse id %d\n", identifier);
    double n[3];
    if (unit_cross_product(u, v, n, 1e-6))
        return report_error_ps("Error in evaluation of normal vector for ellipse id %d\n", identifier);
    double t0 = 0, t1 = 0;
    int ifail = 0;
    ENCUPA(&curve, &t0, &t1, &ifail);
    if (ifail) return report_error_ps("Error in determination of parametric extents for ellipse id %d\n", identifier);
    double orient[3][3], vertex[3];
    readback_conic_frame(u, v, n, c, orient, vertex);
    conic* k = create_conic(CONIC_ELLIPSE, vertex, 0.0, major * scale_factor, minor * scale_factor, t0, t1, &orient[0][0]);
    if (!k) return -1;
    readback_append(entries, end, GCO_CONIC, 'n', identifier, k);
    return 0;
}

int rd_bspline(int curve, int identifier, gco_data* entries, int* end)
{
    return read_bspline_curve(curve, identifier, false, entries, end);
}

// A trimmed curve has no B-spline data of its own to read here, so it is taken as the B-spline the
// kernel converts it to.
int rd_trcurve(int curve, int identifier, gco_data* entries, int* end)
{
    return read_bspline_curve(curve, identifier, true, entries, end);
}

// Appends the curve in the uv space of its surface, not in model space: the poles are u, v, 0 and
// are not scaled. rd_fin_curve_ps turns such an entry into a space curve; a caller that uses
// rd_curve directly gets the uv curve.
int rd_spcurve(int curve, int identifier, gco_data* entries, int* end)
{
    int surface = 0, poles = 0, dim = 0, order = 0, npoles = 0, knots = 0, ifail = 0;
    OUSPCU(&curve, &surface, &poles, &dim, &order, &npoles, &knots, &ifail);
    if (ifail) {
        readback_delete_lists({poles, knots});
        return report_error_ps(sp_texts.read, ifail, identifier);
    }
    bspline_data b;
    // No property list comes with an SP curve, so it is read as not periodic.
    int rc = read_bspline_lists(poles, dim, order, npoles, knots, false, true, identifier, sp_texts, &b);
    readback_delete_lists({poles, knots});
    if (rc) return -1;
    pcurve* c = readback_make_pcurve(b);
    if (!c) return report_error_ps(sp_texts.trim, identifier);
    if (readback_compare_extents(curve, c, identifier, sp_texts)) {
        free_pcurve(&c);
        return -1;
    }
    readback_append(entries, end, GCO_PCURVE, 'n', identifier, c);
    // The whole surface tag, outside the record (its projection field has 16 bits only).
    entries[*end - 1].mark = surface;
    return 0;
}

// Appends one entry on success and none on failure, so callers find the result at the index *end
// had before the call. Intersection curves (3004) are not accepted here; rd_create_curve_ps
// samples them itself because it needs the ends of the edge.
int rd_curve(int curve, gco_data* entries, int* end)
{
    int identifier = 0, ifail = 0, type = 0;
    OUIDEN(&curve, &identifier, &ifail);
    double v1[3] = {0, 0, 0}, v2[3] = {0, 0, 0}, v3[3] = {0, 0, 0}, len1 = 0, len2 = 0;
    OUTCUR(&curve, &type, v1, v2, v3, &len1, &len2, &ifail);
    if (ifail) {
        print_info_msg("  Error %d in read of PS curve id %d\n", ifail, identifier);
        return -1;
    }
    // The three vectors change meaning with the type: point and direction for a line, centre and
    // axis for a circle, centre with major and minor direction for an ellipse. The B-spline types
    // ignore them and fetch their own lists.
    switch (type) {
    case 3001: return rd_line(curve, identifier, v1, v2, entries, end);
    case 3002: return rd_circle(curve, identifier, v1, v2, len1, entries, end);
    case 3003: return rd_ellipse(curve, identifier, v1, v2, v3, len1, len2, entries, end);
    case 3005: return rd_bspline(curve, identifier, entries, end);
    case 3006: return rd_spcurve(curve, identifier, entries, end);
    case 3009: return rd_trcurve(curve, identifier, entries, end);
    default:
        print_error_msg("Error in read of curve id %d ", identifier);
        print_error_msg(" => unsupported type %d\n", type);
        return -1;
    }
}

// First of three roads to the curve of an edge: the kernel's own B-spline of the edge within 1e-6.
// Failure 914 leads to the curves of the fins, and other failures or an unusable result lead to
// the edge's curve. start is the index from which the surfaces of the body are searched on the fin
// road.
int rd_edge_curve_ps(int edge, gco_data* entries, int* end, int start)
{
    int poles = 0, dim = 0, order = 0, npoles = 0, knots = 0, props = 0, ifail = 0, zero = 0;
    double tol = 1e-6;
    OUBSED(&edge, &tol, &zero, &poles, &dim, &order, &npoles, &knots, &props, &ifail);
    if (ifail == 914) {
        readback_delete_lists({poles, knots, props});
        return rd_fin_curve_ps(edge, entries, end, start);
    }
    // Fewer poles than the order, or an order of 1, makes no B-spline, so such a result is treated
    // like a failed call.
    if (ifail || npoles < order || order <= 1) {
        readback_delete_lists({poles, knots, props});
        return rd_create_curve_ps(edge, entries, end, start);
    }
    if (npoles > 32760) {
        readback_delete_lists({poles, knots, props});
        return report_error_ps("Error reading edge curve id %d - %d control points\n", edge, npoles);
    }
    const bspline_texts edge_texts = {"", "Error %d in reading control points for edge id %d\n",
                                      "Error %d in reading knot values for edge id %d\n", "Error in trim of curve id %d\n",
                                      ""};
    bspline_data b;
    bool periodic = readback_list_is_periodic(props);
    int rc = read_bspline_lists(poles, dim, order, npoles, knots, periodic, false, edge, edge_texts, &b);
    readback_delete_lists({poles, knots, props});
    if (rc) return -1;
    // The knots are divided by the whole span but not moved to 0: 2 to 6 becomes 0.5 to 1.5. For a
    // periodic curve the span includes the added knots, so one period is shorter than 1. The
    // parameter is no longer the kernel's, which is why the extents are not compared here.
    double span = b.knots.back() - b.knots.front();
    if (span > 0)
        for (double& k : b.knots) k /= span;
    pcurve* c = readback_make_pcurve(b);
    if (!c) return report_error_ps("Error in trim of curve id %d\n", edge);
    readback_append(entries, end, GCO_PCURVE, 'g', 0, c);
    return 0;
}

// Builds the edge curve from the curves of its fins. A fin with an ordinary space curve settles
// the edge at once; a fin with an SP curve gives a uv curve that is mapped through its surface.
// Two SP fins with known surfaces thus append two entries, so callers must not count on one.
int rd_fin_curve_ps(int edge, gco_data* entries, int* end, int start)
{
    int list = 0, count = 0, ifail = 0, cls = 5010;
    IDCOEN(&edge, &cls, &list, &count, &ifail);
    if (ifail || count < 1) {
        readback_delete_lists({list});
        return report_error_ps("Error %d in read for fins for edge curve id %d\n", ifail, edge);
    }
    // At most two fins are looked at, and a missing second one stays 0 and is skipped by the loop.
    int fins[2] = {0, 0}, one = 1, n = count < 2 ? count : 2;
    GTTGLI(&list, &one, &n, fins, &ifail);
    readback_delete_lists({list});
    if (ifail || (fins[0] <= 0 && fins[1] <= 0))
        return report_error_ps("Error %d in read of fin for edge curve id %d\n", ifail, edge);
    bool made = false;
    for (int f = 0; f < 2; ++f) {
        if (fins[f] <= 0) continue;
        int curves = 0, ncurves = 0, curve_class = 2002;
        IDCOEN(&fins[f], &curve_class, &curves, &ncurves, &ifail);
        if (ifail || ncurves < 1) {
            readback_delete_lists({curves});
            return report_error_ps("Error %d in read for curve for edge curve id %d\n", ifail, edge);
        }
        int curve = 0;
        GTTGLI(&curves, &one, &one, &curve, &ifail);
        readback_delete_lists({curves});
        if (ifail) return report_error_ps("Error %d in read of curve for edge curve id %d\n", ifail, edge);
        int type = 0;
        double v[9] = {0}, l1 = 0, l2 = 0;
        OUTCUR(&curve, &type, v, v + 3, v + 6, &l1, &l2, &ifail);
        if (ifail) return report_error_ps("Error %d in read of curve for edge curve id %d\n", ifail, edge);
        if (rd_curve(curve, entries, end)) return -1;
        // Anything other than an SP curve already lies in model space, so the entry just appended
        // is final and the other fin is not needed.
        if (type != 3006) return 0;
        gco_data& appended = entries[*end - 1];
        pcurve* uv = static_cast<pcurve*>(appended.data);
        // The second fin is turned round so that both results run the same way. The reversal may
        // replace the pcurve, so the pointer is put back into the entry before anything can
        // release it.
        if (f == 1) reverse_pcurve(&uv);
        appended.data = uv;
        int surface_tag = appended.mark, surface_id = 0;
        OUIDEN(&surface_tag, &surface_id, &ifail);
        int found = -1;
        // The surface must already have been read into the entries under its kernel id. The search
        // stops before the last entry, which is the uv curve itself.
        for (int i = start; i < *end - 1 && found < 0; ++i) {
            if (!entries[i].header || entries[i].he_id != surface_id) continue;
            int t = entries[i].header->type;
            if (t == GCO_PSURFACE || t == GCO_TCYLINDER || t == GCO_SREVOLUTION || t == GCO_RSURFACE ||
                t == GCO_PLANE || (t >= GCO_CYLINDER && t <= GCO_TORUS))
                found = i;
        }
        if (found < 0) {
            // Without its surface the uv curve cannot be mapped, so its entry is dropped and the
            // other fin gets a chance. The edge fails after the loop if neither fin gave a curve.
            free_readback_entries(entries, *end - 1, *end);
            --*end;
            continue;
        }
        pcurve* curve3d = nullptr;
        if (make_3d_curve_from_uv_pcurve(uv, &entries[found], 1e-4, &curve3d) != 0 || !curve3d) {
            free_readback_entries(entries, *end - 1, *end);
            --*end;
            return report_error_ps("Error in creation of geometry curve for SP curve id %d\n", appended.he_id);
        }
        // The entry keeps its slot, header and id while its data changes from the uv curve to the
        // space curve. The mark held the surface tag until now and goes back to 0, the value other
        // entries have.
        free_pcurve(&uv);
        appended.data = curve3d;
        appended.mark = 0;
        made = true;
    }
    if (!made) return report_error_ps("Error in definition of geometry curve for SP curve id %d\n", edge);
    return 0;
}

// Builds the edge curve from the single curve attached to the edge and bounds it by the edge's
// vertices. Lines, conics and B-splines are read whole and then trimmed; intersection curves are
// sampled and fitted. An edge without a curve goes to its fins, which do not come back here, so
// the two cannot loop.
int rd_create_curve_ps(int edge, gco_data* entries, int* end, int start)
{
    int list = 0, count = 0, ifail = 0, cls = 2002, one = 1;
    IDCOEN(&edge, &cls, &list, &count, &ifail);
    if (ifail) {
        readback_delete_lists({list});
        return report_error_ps("Error %d in read for curve for edge id %d\n", ifail, edge);
    }
    if (count == 0) {
        readback_delete_lists({list});
        return rd_fin_curve_ps(edge, entries, end, start);
    }
    if (count > 1) {
        readback_delete_lists({list});
        return report_error_ps("Error in count %d in read for curve for edge id %d\n", count, edge);
    }
    int curve = 0;
    GTTGLI(&list, &one, &one, &curve, &ifail);
    readback_delete_lists({list});
    if (ifail) return report_error_ps("Error %d in read for curve tag for edge id %d\n", ifail, edge);
    int type = 0;
    double v1[3] = {0, 0, 0}, v2[3] = {0, 0, 0}, v3[3] = {0, 0, 0}, l1 = 0, l2 = 0;
    OUTCUR(&curve, &type, v1, v2, v3, &l1, &l2, &ifail);

    int verts = 0, nverts = 0, vcls = 5001;
    IDCOEN(&edge, &vcls, &verts, &nverts, &ifail);
    if (ifail) {
        readback_delete_lists({verts});
        return report_error_ps("Error in vertex count for edge id %d\n", edge);
    }
    // The start point takes the first three values and the end point the last three.
    double ends[6] = {0, 0, 0, 0, 0, 0};  // kernel units
    // A ring edge (a whole circle, a closed B-spline) has one vertex at both of its ends.
    const bool ring = nverts == 1;
    bool have_vertices = nverts == 2 || ring;
    if (have_vertices) {
        int vt[2] = {0, 0};
        GTTGLI(&verts, &one, &nverts, vt, &ifail);
        if (ifail) {
            readback_delete_lists({verts});
            return report_error_ps("Error in vertex retrieval for edge id %d\n", edge);
        }
        if (ring) vt[1] = vt[0];
        // A vertex has no coordinates of its own: its tag leads to a point, and the point to the
        // position.
        for (int k = 0; k < 2; ++k) {
            int point = 0;
            IDPOFV(&vt[k], &point, &ifail);
            if (!ifail && point > 0) OUTPOI(&point, ends + 3 * k, &ifail);
            if (ifail || point <= 0) {
                readback_delete_lists({verts});
                return report_error_ps("Error in vertex processing for edge id %d\n", edge);
            }
        }
    } else if (nverts != 0) {
        readback_delete_lists({verts});
        return report_error_ps("Error in vertex count for edge id %d\n", edge);
    }
    readback_delete_lists({verts});
    // Without vertices a B-spline is complete as it stands, and an intersection curve is bounded
    // by the two points its own data gives. Other types have nothing to bound them and are
    // refused.
    if (!have_vertices) {
        if (type == 3005) return rd_curve(curve, entries, end);
        if (type != 3004) return report_error_ps("Error in vertex count for edge id %d\n", edge);
        for (int k = 0; k < 3; ++k) {
            ends[k] = v1[k];
            ends[3 + k] = v2[k];
        }
    }
    // Both sets of ends are needed: the kernel calls below take kernel units, the gco trimming and
    // the two-point curves take model units.
    double model_ends[6];
    for (int k = 0; k < 6; ++k) model_ends[k] = ends[k] * scale_factor;
    // This has to come before the distance test below: the two ends of a ring coincide, so a whole
    // circle would otherwise shrink to a two-point curve.
    if (ring && type != 3004) {
        int before = *end;
        if (rd_curve(curve, entries, end)) return report_error_ps("Error in curve data read - type %d for edge id %d\n", type, edge);
        return start_ring_curve_at_vertex(entries, before, model_ends, edge);
    }
    if (have_vertices && readback_distance(ends, ends + 3) < 5e-6)
        return append_two_point_pcurve(model_ends, model_ends + 3, entries, end);
    if (type != 3004) {
        // rd_curve appends at *end, so the old value is the index of the new entry.
        int before = *end;
        if (rd_curve(curve, entries, end)) return report_error_ps("Error in curve data read - type %d for edge id %d\n", type, edge);
        return trim_curve_to_end_points(entries, before, model_ends, model_ends + 3, edge);
    }
    // An intersection curve: sampled into a polyline (a measuring pass first for an edge without
    // vertices) and fitted.
    double distance = readback_distance(ends, ends + 3);
    // Without vertices the distance between the ends says little about the size of the curve, as
    // the ends of a closed one meet. A first pass therefore samples the curve to measure its
    // length, and the second uses that length to choose its spacing.
    int passes = have_vertices ? 1 : 2;
    bool swapped = false, retrimmed = false;
    double last_tol = 1e-5;
    std::vector<double> coords;
    for (int pass = 0; pass < passes; ++pass) {
        bool last_pass = pass == passes - 1;
        // The sampling follows the size of the edge: a distance of 2 gives a spacing of 0.02 and a
        // tolerance of 1e-5, while below 0.1 both are fixed. In the second pass distance is the
        // measured length.
        double tol = distance < 0.1 ? 1e-6 : 1e-5, spacing = distance < 0.1 ? 0.001 : 0.01 * distance;
        // More than 333 points in the measuring pass show that the curve needs a coarser tolerance
        // from the start.
        if (pass == 1 && coords.size() / 3 > 1000 / 3) tol = 1e-4;
        double chord = 0.05;
        const double* a = ends;
        const double* b = ends + 3;
        int points = 0, ncoords = 0;
        OUCOCU(&curve, a, b, &tol, &chord, &spacing, &points, &ncoords, &ifail);
        bool had_1064 = ifail == 1064;
        // Failure 1064 is answered by one retry with both limits 50 times looser. had_1064
        // remembers this, so that the first thinning step below does not loosen them again.
        if (ifail == 1064) {
            tol *= 50;
            spacing *= 50;
            readback_delete_lists({points});
            OUCOCU(&curve, a, b, &tol, &chord, &spacing, &points, &ncoords, &ifail);
        }
        // Keeps the number of fitted points moderate; ncoords counts reals, three to a point. 1500
        // reals are sampled again 5 times looser; if 1200 remain, a factor of 3 follows, 15 times
        // the first tolerance in all. The measuring pass skips this, since it needs just a length.
        if (last_pass && !ifail) {
            if (!had_1064 && ncoords > 1000) {
                tol *= 5;
                spacing *= 5;
                readback_delete_lists({points});
                OUCOCU(&curve, a, b, &tol, &chord, &spacing, &points, &ncoords, &ifail);
            }
            if (!ifail && ncoords > 500) {
                double f = ncoords <= 900 ? 2 : (ncoords <= 2000 ? 3 : 10);
                tol *= f;
                spacing *= f;
                readback_delete_lists({points});
                OUCOCU(&curve, a, b, &tol, &chord, &spacing, &points, &ncoords, &ifail);
            }
        }
        // On 961 the same curve is sampled from the end point to the start point. The flag makes
        // the fitted curve turn round afterwards, so that it still runs from the first vertex to
        // the second.
        if (ifail == 961) {
            swapped = true;
            readback_delete_lists({points});
            OUCOCU(&curve, b, a, &tol, &chord, &spacing, &points, &ncoords, &ifail);
        } else if (ifail) {
            // Other failures fall back to the curve's own end points instead of the vertices. The
            // samples may then reach beyond the edge, so an edge with vertices has its fitted
            // curve trimmed to them at the end.
            retrimmed = have_vertices;
            readback_delete_lists({points});
            OUCOCU(&curve, v1, v2, &tol, &chord, &spacing, &points, &ncoords, &ifail);
        }
        if (ifail) {
            readback_delete_lists({points});
            return report_error_ps("Error %d in read for curve points for edge id %d\n", ifail, edge);
        }
        // Kept for the fit, whose tolerance must match the accuracy the points were really sampled
        // with after the loosening.
        last_tol = tol;
        if (ncoords < 6) {
            readback_delete_lists({points});
            return report_error_ps("Error in point definition - %d - for edge id %d\n", ncoords, edge);
        }
        // Two points mean a straight piece, which needs no fit. In the measuring pass this ends
        // nothing: the distance between the ends stays as it is and the second pass goes ahead.
        if (ncoords == 6) {
            readback_delete_lists({points});
            if (last_pass) return append_two_point_pcurve(model_ends, model_ends + 3, entries, end);
            continue;
        }
        if (!readback_read_reals(points, ncoords, &coords)) {
            readback_delete_lists({points});
            return report_error_ps("Error %d in extract for curve points for edge id %d\n", ifail, edge);
        }
        readback_delete_lists({points});
        if (!last_pass) {
            // The sum of the straight pieces between the samples stands for the curve length in
            // the next pass.
            double length = 0;
            for (size_t i = 3; i + 2 < coords.size(); i += 3) length += readback_distance(&coords[i - 3], &coords[i]);
            distance = length;
        }
    }
    // From here on the points are in model units, and the fit tolerance is scaled in the same way.
    for (double& c : coords) c *= scale_factor;
    pcurve* fitted = nullptr;
    if (fit_pcurve_to_point_list(coords.data(), static_cast<int>(coords.size() / 3), 5 * last_tol * scale_factor, &fitted))
        return report_error_ps("Error in creation of intersection curve for edge %d\n", edge);
    readback_append(entries, end, GCO_PCURVE, 'g', 0, fitted);
    // A curve is either turned round or trimmed here, not both: with vertices there is a single
    // pass, and in it the two flags are set in opposite branches.
    if (swapped) reverse_gco_curve(&entries[*end - 1]);
    if (retrimmed) return trim_curve_to_end_points(entries, *end - 1, model_ends, model_ends + 3, edge);
    return 0;
}

// Edges that meet at a vertex share one entry. If the id is already among the entries from start
// on, the edge is added to that vertex and its stored position returned; otherwise a new vertex
// entry with this one edge is made. Both ways return the position in model units and the entry's
// index.
int rd_vert_ps(int vertex_tag, int edge_index, gco_data* entries, int* end, int start, double* point,
               int* vertex_index)
{
    int identifier = 0, ifail = 0;
    OUIDEN(&vertex_tag, &identifier, &ifail);
    for (int i = start; i < *end; ++i) {
        if (!entries[i].header || entries[i].header->type != GCO_VERTEX || entries[i].he_id != identifier) continue;
        vertex* v = static_cast<vertex*>(entries[i].data);
        // The result is held apart until it is known to be good, because a failed realloc leaves
        // the old list valid and the vertex must keep it. The edge list must therefore be heap
        // memory from the malloc family.
        int32_t* grown = static_cast<int32_t*>(std::realloc(v->edgelist, sizeof(int32_t) * (v->ncurves + 1)));
        if (!grown) return -1;
        v->edgelist = grown;
        v->edgelist[v->ncurves++] = edge_index;
        for (int k = 0; k < 3; ++k) point[k] = v->org[k];
        *vertex_index = i;
        return 0;
    }
    int p = 0;
    IDPOFV(&vertex_tag, &p, &ifail);
    // When the kernel gives no point for the vertex, the values the caller put into point are used
    // unchanged.
    if (!ifail && p > 0) {
        double xyz[3] = {0, 0, 0};
        OUTPOI(&p, xyz, &ifail);
        if (ifail) return report_error_ps("Error %d retrieving point data for vertex id %d\n", ifail, identifier);
        for (int k = 0; k < 3; ++k) point[k] = xyz[k] * scale_factor;
    }
    int edges[1] = {edge_index};
    vertex* v = create_vertex(VERTEX_EDGES, point, -1, 1, edges);
    if (!v) return -1;
    readback_append(entries, end, GCO_VERTEX, 'g', identifier, v);
    *vertex_index = *end - 1;
    return 0;
}

// Moves the start of a full circle or ellipse to the vertex of its edge; other curves are left as
// they were read, with success. The point is in model units. A vertex a quarter turn from the u
// axis gives t = pi/2 and extents from pi/2 to 5pi/2.
int start_ring_curve_at_vertex(gco_data* entries, int curve_id, const double* point, int edge_id)
{
    const gco_data& entry = entries[curve_id];
    const conic* c = entry.header && entry.header->type == GCO_CONIC ? static_cast<conic*>(entry.data) : nullptr;
    if (!c || (c->form != 'a' && c->form != 'e')) return 0;
    double foot[3], t = 0, d = 0;
    if (invert_point_on_gco_curve(entries, curve_id, point, foot, &t, &d) ||
        set_gco_curve_extents(entries, curve_id, t, t + 2 * READBACK_PI))
        return report_error_ps("Error in trimming of ring curve for edge %d\n", edge_id);
    return 0;
}

// Finds the parameters of both points on the curve and makes them its extents, keeping the
// direction from start to finish. The points are in model units and should lie on the curve, as
// the distance returned by the inversion is not checked.
int trim_curve_to_end_points(gco_data* entries, int curve_id, const double* start, const double* finish, int edge_id)
{
    double foot[3], t0 = 0, t1 = 0, d = 0;
    if (invert_point_on_gco_curve(entries, curve_id, start, foot, &t0, &d))
        return report_error_ps("Error in trimming of intersection curve for edge %d\n", edge_id);
    if (invert_point_on_gco_curve(entries, curve_id, finish, foot, &t1, &d))
        return report_error_ps("Error in trimming of intersection curve for Edge %d\n", edge_id);
    bool swapped = false;
    // The extents must ascend. On an arc or ellipse a start beyond the finish means the piece
    // crosses angle 0, so the start drops by a full turn: 5.5 to 1.0 becomes about -0.78 to 1.0.
    // On other curves 0.8 to 0.2 is a piece run backwards: it is cut as 0.2 to 0.8 and then
    // reversed.
    if (t0 > t1) {
        const conic* c = entries[curve_id].header->type == GCO_CONIC ? static_cast<conic*>(entries[curve_id].data) : nullptr;
        if (c && (c->form == 'a' || c->form == 'e')) {
            t0 -= 2 * READBACK_PI;
        } else {
            std::swap(t0, t1);
            swapped = true;
        }
    }
    if (set_gco_curve_extents(entries, curve_id, t0, t1))
        return report_error_ps("Error in trim of intersection curve for edge %d\n", edge_id);
    // Reversed after the cut, because t0 and t1 were found on the curve in its old direction.
    if (swapped) reverse_gco_curve(&entries[curve_id]);
    return 0;
}

// Lays a cubic with double interior knots through a thinned selection of the points, with the
// chord length as parameter. The first and last points are kept exactly. It fails for fewer than
// three points, for points that crowd within the tolerance of an end, and where no tangent can be
// found. The caller owns the result, which is null on failure.
int fit_pcurve_to_point_list(const double* points, int count, double tolerance, pcurve** out)
{
    *out = nullptr;
    if (count < 3) return -1;
    auto P = [&](int i) { return points + 3 * i; };
    // c is the first point clear of the start by more than the tolerance, g the last point clear
    // of the end. Points outside c..g are too close to an end to give a useful direction.
    int m = count, c = -1, g = -1;
    for (int i = 1; i < m && c < 0; ++i)
        if (readback_distance(P(i), P(0)) > tolerance) c = i;
    for (int i = m - 2; i >= 0 && g < 0; --i)
        if (readback_distance(P(i), P(m - 1)) > tolerance) g = i;
    if (c < 0 || g < 0) return -1;
    std::vector<int> kept{0};
    if (c < g) {
        kept.push_back(c);
        // With tolerance 1 and points at x = 0, 0.4, 2, 2.5, 4, 4.3, 6, c is index 2 and g is
        // index 5. The loop keeps index 4 as well and passes over 5, which is 0.3 away.
        for (int i = c + 1; i <= g; ++i)
            if (readback_distance(P(i), P(kept.back())) > tolerance) kept.push_back(i);
        if (kept.back() != g) {
            // g is wanted as the last interior point. In the example its distance of 0.3 is below
            // half the tolerance, so it replaces index 4 and the final choice is 0, 2, 5, 6.
            // Further apart than that, both stay.
            if (readback_distance(P(g), P(kept.back())) < tolerance / 2)
                kept.back() = g;
            else
                kept.push_back(g);
        }
    } else {
        // The two limits meet or cross on a short point list, so one point between them stands for
        // the whole interior.
        kept.push_back((c + g) / 2);
    }
    kept.push_back(m - 1);
    int k = static_cast<int>(kept.size());
    std::vector<double> chord(static_cast<size_t>(k), 0.0);  // cumulative
    for (int i = 1; i < k; ++i) chord[static_cast<size_t>(i)] = chord[static_cast<size_t>(i - 1)] + readback_distance(P(kept[i]), P(kept[i - 1]));
    // Two poles per kept point; the interior points' tangents from their neighbours.
    std::vector<double> poles(static_cast<size_t>(2 * k * 3));
    auto pole = [&](int i) { return &poles[static_cast<size_t>(3 * i)]; };
    for (int j = 1; j < k - 1; ++j) {
        const double* S = P(kept[j]);
        const double* prev = P(kept[j - 1]);
        const double* next = P(kept[j + 1]);
        // G and N are the chord lengths before and after the point; they weigh the tangent and set
        // the distance of the two poles.
        double G = chord[static_cast<size_t>(j)] - chord[static_cast<size_t>(j - 1)];
        double N = chord[static_cast<size_t>(j + 1)] - chord[static_cast<size_t>(j)];
        if (N + G < tolerance) return -1;
        double T[3];
        // The difference to each neighbour is weighted by the length of the other chord, so both
        // count equally and T halves the angle between them. For neighbours at (0,0,0) and (1,3,0)
        // around (1,0,0), G = 1 and N = 3 give (0.75, 0.75, 0).
        for (int a = 0; a < 3; ++a) T[a] = ((S[a] - prev[a]) * N + (next[a] - S[a]) * G) / (N + G);
        double len = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
        // The two directions cancel where the points turn straight back, which leaves no tangent
        // to normalise.
        if (len < tolerance) return -1;
        for (int a = 0; a < 3; ++a) {
            T[a] /= len;
            // The poles lie a third of their chord before and after the point along the tangent.
            // With the double knot the curve at this parameter is (N * left + G * right) / (N +
            // G), in which the offsets cancel, so it passes through the point itself.
            pole(2 * j)[a] = S[a] - G * T[a] / 3;
            pole(2 * j + 1)[a] = S[a] + N * T[a] / 3;
        }
    }
    const double* first = P(0);
    const double* last = P(m - 1);
    const double* s1 = P(kept[1]);
    const double* sl = P(kept[k - 2]);
    for (int a = 0; a < 3; ++a) {
        pole(0)[a] = first[a];
        pole(2 * k - 1)[a] = last[a];
        // The end poles have one neighbour each and are set half a chord away from the nearest
        // interior pole. They read poles 2 and 2k - 3, so the loop over the interior points must
        // be finished first.
        pole(1)[a] = pole(2)[a] - (s1[a] - first[a]) / 2;
        pole(2 * k - 2)[a] = pole(2 * k - 3)[a] + (last[a] - sl[a]) / 2;
    }
    int npoles = 2 * k;
    std::vector<double> pts(static_cast<size_t>(4 * npoles));
    for (int i = 0; i < npoles; ++i) {
        // Poles are stored as offsets from the first point, which is passed as the origin of the
        // pcurve.
        for (int a = 0; a < 3; ++a) pts[static_cast<size_t>(4 * i + a)] = pole(i)[a] - first[a];
        pts[static_cast<size_t>(4 * i + 3)] = 1.0;
    }
    // Three equal knots at the ends instead of four, as a pcurve leaves out the outermost ones,
    // and two for each interior point. With k = 4 kept points that is 3 + 4 + 3 = 10 knots for 8
    // poles of degree 3.
    std::vector<double> knots{0, 0, 0};
    for (int j = 1; j < k - 1; ++j) knots.insert(knots.end(), 2, chord[static_cast<size_t>(j)]);
    double total = chord.back();
    knots.insert(knots.end(), 3, total);
    double extents[2] = {0, total};
    *out = create_pcurve(PCURVE_NURBS, 3, npoles, pts.data(), knots.data(), first, 0, extents, 0, 0, 0, 0, 0);
    return *out ? 0 : -1;
}
