// Surface parameter trimming. B-spline nets are cut in work arrays by inserting the cut value
// to full multiplicity and keeping one side; the record is rewritten only after both cuts.
// A face's surface is widened to the face's uv box by the same re-ranging.
#include "geom/eval/ranges/surface_trim.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// An interval narrower than this many knot tolerances is refused.
const double MIN_WIDTH_TOLS = 1000.0;
// Ends within this fraction of a tolerance of the knot range need no cut.
const double NO_CUT_FRACTION = 0.1;
// Uniform knots compared within this fraction of the range.
const double UNIFORM_MATCH = 1e-12;
// A surface widened to a face reaches this fraction of the face's extent beyond it.
const double FACE_RANGE_MARGIN = 5e-5;

// Transposes a net of `rows` rows of `cols` entries of `width` doubles.
std::vector<double> transpose(const double* a, int rows, int cols, int width)
{
    // Entry (r, c) of the source lands at c * rows + r, so the result is again packed row by row,
    // with the roles of rows and columns exchanged.
    std::vector<double> t((size_t)rows * cols * width);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            std::memcpy(&t[((size_t)c * rows + r) * width], &a[((size_t)r * cols + c) * width], sizeof(double) * width);
    return t;
}

struct psurface_work {
    std::vector<double> xyz, w;   // row by row, room for degree more in the cut direction
    int ncols, nrows;
};

psurface_work copy_net(const psurface* s, bool cut_u)
{
    psurface_work work;
    work.ncols = s->ncols;
    work.nrows = s->nrows;
    const int extra = cut_u ? 2 * s->degree_u : 2 * s->degree_v;
    // Each of the two cuts may insert up to degree knots, hence twice the degree in the cut
    // direction. A net of 5 columns and 4 rows cut in u at degree 3 gets room for (5 + 6) * 4 = 44
    // poles.
    size_t room = (size_t)(s->ncols + (cut_u ? extra : 0)) * (s->nrows + (cut_u ? 0 : extra));
    work.xyz.resize(3 * room);
    work.w.resize(room);
    for (int r = 0; r < s->nrows; r++)
        for (int c = 0; c < s->ncols; c++) {
            const double* p = s->rows[r][c];
            // Rows are packed without gaps and the spare room stays at the end; the trim functions
            // expect this layout and return it.
            size_t i = (size_t)r * s->ncols + c;
            for (int k = 0; k < 3; k++)
                work.xyz[3 * i + k] = p[k];
            work.w[i] = p[3];
        }
    return work;
}

// Compares after removing the start value and scaling to the same length, so only the relative
// spacing counts. The caller uses this to decide whether a cut surface can stay in a form that
// stores no knots.
bool knots_uniform(const double* knots, int n, int degree)
{
    std::vector<double> uniform((size_t)n);
    make_uniform_knot_vector(degree, n, uniform.data());
    const double scale = (knots[n - 1] - knots[0]) / uniform[n - 1];
    for (int i = 0; i < n; i++)
        if (std::fabs((knots[i] - knots[0]) - scale * uniform[i]) > UNIFORM_MATCH * (knots[n - 1] - knots[0]))
            return false;
    return true;
}

// The shared psurface trim of one direction. rebase: shift the knots to start at 0.
int trim_psurface_direction(psurface* s, bool cut_u, double a, double b, bool rebase)
{
    const int degree = cut_u ? s->degree_u : s->degree_v;
    const int n = cut_u ? s->ncols : s->nrows;
    const int nknots = n + degree - 1;
    // The extra room is for knots inserted by the two cuts, up to degree each.
    std::vector<double> knots((size_t)nknots + 2 * degree);
    if (s->form == 'n')
        std::memcpy(knots.data(), cut_u ? s->uknots : s->vknots, sizeof(double) * nknots);
    else if (s->form == 's' || s->form == 'z')
        make_uniform_knot_vector(degree, nknots, knots.data());
    else
        return -1;
    const double first = knots[0], last = knots[nknots - 1];
    const double h = KNOT_TOL_FRACTION * (last - first);
    // This also turns away a reversed or empty interval, where b is not above a.
    if (b < a + MIN_WIDTH_TOLS * h)
        return -1;
    // Nothing is freed, cut or shifted when both ends already match. An end that is off by more
    // than this but by no more than h gets past this test and is still not cut below.
    if (std::fabs(a - first) < NO_CUT_FRACTION * h && std::fabs(b - last) < NO_CUT_FRACTION * h)
        return 0;
    // From here to the loop that rewrites the poles only work arrays change, so an error return
    // leaves the record's poles, knots and form as they were.
    free_psurface_aux(&s->aux);
    psurface_work work = copy_net(s, cut_u);
    const int rational = s->rational > 0 ? 1 : 0;
    int count = n;
    // Keeps the part above a. The net, knots and count are all updated in place, and the second
    // cut goes on from them.
    if (std::fabs(a - first) > h) {
        if (cut_u)
            trim_psurface_net_u(work.xyz.data(), &count, work.nrows, degree, knots.data(), rational, work.w.data(), a, 2);
        else
            trim_psurface_net_v(work.xyz.data(), work.ncols, &count, degree, knots.data(), rational, work.w.data(), a, 2);
    }
    // Keeps the part below b. The upper end has not moved in the first cut, so comparing with the
    // old last knot still holds.
    if (std::fabs(b - last) > h) {
        if (cut_u)
            trim_psurface_net_u(work.xyz.data(), &count, work.nrows, degree, knots.data(), rational, work.w.data(), b, 1);
        else
            trim_psurface_net_v(work.xyz.data(), work.ncols, &count, degree, knots.data(), rational, work.w.data(), b, 1);
    }
    // Fewer than degree + 1 poles make no span. More than the original n would not fit either,
    // because the poles, and the knots of form 'n', are written back into the record's own
    // storage.
    if (count < degree + 1 || count > n) {
        print_error_msg("Error in parametric trimming of surface\n");
        return -1;
    }
    const int new_nknots = count + degree - 1;
    // Shifts the kept range to start at 0: a cut to 2..5 becomes 0..3. Callers that go on using
    // the old parameter values must ask for no shift.
    if (rebase) {
        const double k0 = knots[0];
        for (int i = 0; i < new_nknots; i++)
            knots[i] -= k0;
    }
    // A uniform B-spline whose cut knots are no longer uniform keeps its shape as form 'n'.
    double* new_uknots = nullptr;
    double* new_vknots = nullptr;
    if (s->form == 's' && !knots_uniform(knots.data(), new_nknots, degree)) {
        const int nku = (cut_u ? count : s->ncols) + s->degree_u - 1;
        const int nkv = (cut_u ? s->nrows : count) + s->degree_v - 1;
        // Form 'n' needs stored knots in both directions, so the uncut one gets its uniform vector
        // written out. Both are allocated before the record is touched, so a failure only has to
        // release them.
        new_uknots = (double*)gco_malloc(sizeof(double) * (size_t)nku);
        new_vknots = (double*)gco_malloc(sizeof(double) * (size_t)nkv);
        if (!new_uknots || !new_vknots) {
            free(new_uknots);
            free(new_vknots);
            print_error_msg("Error in parametric trimming of surface\n");
            return -1;
        }
        if (cut_u) {
            std::memcpy(new_uknots, knots.data(), sizeof(double) * nku);
            make_uniform_knot_vector(s->degree_v, nkv, new_vknots);
        } else {
            make_uniform_knot_vector(s->degree_u, nku, new_uknots);
            std::memcpy(new_vknots, knots.data(), sizeof(double) * nkv);
        }
    }
    const int ncols = cut_u ? count : s->ncols;
    const int nrows = cut_u ? s->nrows : count;
    // The poles lie in one block that starts at row 0. When columns are dropped the row pointers
    // must move closer: from 5 columns to 4, row 2 starts at pole 8 instead of 10. The data comes
    // from the work arrays, so overwriting the block in this order loses nothing.
    double (*block)[4] = s->rows[0];
    for (int r = 0; r < nrows; r++) {
        s->rows[r] = block + (size_t)r * ncols;
        for (int c = 0; c < ncols; c++) {
            size_t i = (size_t)r * ncols + c;
            for (int k = 0; k < 3; k++)
                s->rows[r][c][k] = work.xyz[3 * i + k];
            s->rows[r][c][3] = work.w[i];
        }
    }
    if (s->form == 'n')
        std::memcpy(cut_u ? s->uknots : s->vknots, knots.data(), sizeof(double) * new_nknots);
    // The record takes over the two new arrays.
    if (new_uknots) {
        s->form = 'n';
        s->uknots = new_uknots;
        s->vknots = new_vknots;
    }
    // The stored closure of the cut direction no longer holds. The other flag stays, and if it is
    // set the closure query returns both without a new test, with this direction open.
    if (cut_u) {
        s->ncols = (int16_t)count;
        s->uclosed = 0;
    } else {
        s->nrows = (int16_t)count;
        s->vclosed = 0;
    }
    // 0 marks the code as not computed, so the next query works out the degenerate sides from the
    // new poles.
    psurface_degen_code(s) = 0;
    return 0;
}

// Holds the interval back at collapsed sides before trimming. With a u range of 0..4 collapsed at
// its start, a request for -0.5..5 becomes 0..5; the end may still be extended. The knots are not
// shifted, so existing parameter values stay valid on form 'n'.
int trim_psurface_clamped(psurface* s, bool cut_u, double a, double b)
{
    int uf, vf;
    double box[4];
    get_psurface_degeneracy(s, &uf, &vf, box);
    const int flags = cut_u ? uf : vf;
    const double lo = cut_u ? box[0] : box[1], hi = cut_u ? box[2] : box[3];
    if (flags == 1 || flags == 3)
        a = std::max(a, lo);
    if (flags == 2 || flags == 3)
        b = std::min(b, hi);
    return trim_psurface_direction(s, cut_u, a, b, false);
}

} // namespace

// Raises the knot at t to multiplicity degree, after which the net falls into two parts sharing
// one pole column, and copies the wanted part back packed. Side 1 keeps the part below t, any
// other value the part above. Knots, poles and *ncols are overwritten, and weights only when
// rational is 1.
int trim_psurface_net_u(double* xyz, int* ncols, int nrows, int degree, double* knots,
                        int rational, double* weights, double t, int side)
{
    const int n = *ncols;
    const int count = n + degree - 1;
    const double tol = KNOT_TOL_FRACTION * (knots[count - 1] - knots[0]);
    const double requested = t;
    int k = 0, j = 0;
    // Runs over the interior knots only, leaving out degree knots at each end. On leaving, j
    // counts the interior knots below t, repeats included, and k is the multiplicity already
    // present at t.
    for (int i = degree; i <= count - degree - 1; i++) {
        if (!(knots[i] < t + tol)) {
            break;
        }
        if (std::fabs(knots[i] - t) < tol) {
            for (int m = i; m < count && knots[m] < t + tol; m++)
                k++;
            // Cutting at the existing knot avoids a sliver of a span next to it. The small
            // difference is kept in d and made good at the end.
            t = knots[i];
            break;
        }
        j++;
    }
    const double d = requested - t;
    // Only the missing multiplicity is inserted: a simple knot at degree 3 needs two more, a value
    // between knots all three.
    const int inserts = std::max(degree - k, 0);
    std::vector<double> work_xyz((size_t)3 * nrows * (n + inserts)), work_w((size_t)nrows * (n + inserts));
    std::vector<double> work_knots((size_t)count + inserts);
    std::memcpy(work_xyz.data(), xyz, sizeof(double) * 3 * (size_t)nrows * n);
    if (rational == 1)
        std::memcpy(work_w.data(), weights, sizeof(double) * (size_t)nrows * n);
    std::memcpy(work_knots.data(), knots, sizeof(double) * count);
    int wn = n, rows = nrows;
    split_psurface_net_at_u(work_xyz.data(), &wn, &rows, degree, work_knots.data(), rational, work_w.data(), t, inserts);
    int new_n, first_pole, first_knot;
    // For degree 3 and knots 0 0 0 1 2 2 2 (5 poles), a cut at 0.5 gives j = 0, three inserts and
    // 8 poles. The lower part takes the first 0 + 3 + 1 = 4. The upper part takes 8 - 0 - 3 = 5,
    // starting at pole 3 and knot 3, so the pole at the cut belongs to both.
    if (side == 1) {
        new_n = j + degree + 1;
        first_pole = 0;
        first_knot = 0;
    } else {
        new_n = wn - j - degree;
        first_pole = wn - new_n;
        first_knot = j + degree;
    }
    const int new_count = new_n + degree - 1;
    for (int r = 0; r < nrows; r++)
        for (int c = 0; c < new_n; c++) {
            size_t src = (size_t)r * wn + first_pole + c, dst = (size_t)r * new_n + c;
            for (int q = 0; q < 3; q++)
                xyz[3 * dst + q] = work_xyz[3 * src + q];
            if (rational == 1)
                weights[dst] = work_w[src];
        }
    std::memcpy(knots, work_knots.data() + first_knot, sizeof(double) * new_count);
    // The cut was made at a nearby knot, so the end is moved on to the requested value along the
    // end tangent. The factor f is degree * d over the end span: degree 3, d = 1e-9 and a span of
    // 1 move the end pole by 3e-9 of its distance to its neighbour.
    if (k > 0 && d != 0.0) {
        if (side == 1) {
            double f = degree * d / (knots[new_count - 1] - knots[new_count - degree - 1]);
            for (int r = 0; r < nrows; r++) {
                double* last = &xyz[3 * ((size_t)r * new_n + new_n - 1)];
                const double* prev = last - 3;
                for (int q = 0; q < 3; q++)
                    last[q] += f * (last[q] - prev[q]);
            }
            // The whole run of degree end knots moves together, which keeps the end at full
            // multiplicity.
            for (int i = new_count - degree; i < new_count; i++)
                knots[i] = requested;
        } else {
            double f = degree * d / (knots[degree] - knots[0]);
            for (int r = 0; r < nrows; r++) {
                double* p0 = &xyz[3 * ((size_t)r * new_n)];
                const double* p1 = p0 + 3;
                for (int q = 0; q < 3; q++)
                    p0[q] += f * (p1[q] - p0[q]);
            }
            for (int i = 0; i < degree; i++)
                knots[i] = requested;
        }
    }
    *ncols = new_n;
    return 0;
}

// Swaps rows and columns, cuts in the first direction with trim_psurface_net_u and swaps back, so
// both directions share one set of cutting rules.
int trim_psurface_net_v(double* xyz, int ncols, int* nrows, int degree, double* knots,
                        int rational, double* weights, double t, int side)
{
    const int rows = *nrows;
    std::vector<double> txyz = transpose(xyz, rows, ncols, 3);
    // A net that is not rational still needs an array to pass on; its contents are not copied
    // back.
    std::vector<double> tw = rational == 1 ? transpose(weights, rows, ncols, 1) : std::vector<double>((size_t)rows * ncols);
    txyz.resize(txyz.size() + (size_t)3 * ncols * degree);
    tw.resize(tw.size() + (size_t)ncols * degree);
    int new_rows = rows;
    trim_psurface_net_u(txyz.data(), &new_rows, ncols, degree, knots, rational, tw.data(), t, side);
    std::vector<double> back = transpose(txyz.data(), ncols, new_rows, 3);
    std::memcpy(xyz, back.data(), sizeof(double) * back.size());
    if (rational == 1) {
        std::vector<double> wb = transpose(tw.data(), ncols, new_rows, 1);
        std::memcpy(weights, wb.data(), sizeof(double) * wb.size());
    }
    *nrows = new_rows;
    return 0;
}

// Neither clamps at degenerate sides nor keeps the old parameter values: after a cut to 2..5 the u
// range starts at 0.
int trim_psurface_u_range(psurface* s, double a, double b)
{
    return trim_psurface_direction(s, true, a, b, true);
}

int trim_psurface_v_range(psurface* s, double a, double b)
{
    return trim_psurface_direction(s, false, a, b, true);
}

// Unlike trim_psurface_u_range, this stops at a collapsed side and does not shift the knots.
int trim_psurface_u(psurface* s, double a, double b)
{
    return trim_psurface_clamped(s, true, a, b);
}

int trim_psurface_v(psurface* s, double a, double b)
{
    return trim_psurface_clamped(s, false, a, b);
}

// The u direction is the generator itself, so its curve is trimmed. The aux data is dropped only
// when the curve has really changed.
int trim_srevolution_u_range(srevolution* s, double a, double b)
{
    int r = set_curve_trim_range(s->generator, a, b);
    if (r == 0)
        free_srevolution_aux(&s->aux);
    return r;
}

// The angles are stored just as given, in radians; the generator is not involved.
int trim_srevolution_v_range(srevolution* s, double a, double b)
{
    s->start_angle = a;
    s->end_angle = b;
    free_srevolution_aux(&s->aux);
    return 0;
}

int trim_tcylinder_u_range(tcylinder* s, double a, double b)
{
    int r = set_curve_trim_range(s->generator, a, b);
    if (r == 0)
        free_tcylinder_aux(&s->aux);
    return r;
}

int trim_tcylinder_v_range(tcylinder* s, double a, double b)
{
    const double* d0;
    const double* d1;
    if (get_tcylinder_directrix_points(s, &d0, &d1) != 0)
        return -1;
    // The directrix points belong to low_bound and high_bound, so new ends are found by linear
    // interpolation. With bounds 0 and 10, a request for 2..12 gives fractions 0.2 and 1.2; a
    // fraction beyond 0..1 lengthens the line. The two bounds must differ.
    const double span = s->high_bound - s->low_bound;
    const double fs = (a - s->low_bound) / span, fe = (b - s->low_bound) / span;
    double (*pts)[3] = ((string*)s->directrix->curve)->sections[0].points;
    double p0[3], p1[3];
    for (int k = 0; k < 3; k++) {
        p0[k] = pts[0][k] + fs * (pts[1][k] - pts[0][k]);
        p1[k] = pts[0][k] + fe * (pts[1][k] - pts[0][k]);
    }
    // Stored only after both new points are known, since each is computed from both old ones.
    for (int k = 0; k < 3; k++) {
        pts[0][k] = p0[k];
        pts[1][k] = p1[k];
    }
    s->low_bound = a;
    s->high_bound = b;
    free_tcylinder_aux(&s->aux);
    return 0;
}

// Here a and b are fractions of the surface's 0..1 range, not curve parameters. Each curve maps
// them onto its own extents: for 2..6, the fractions 0.25 and 0.75 give 3..5. Both extents are
// read before either curve is changed.
int trim_rsurface_u_range(rsurface* s, double a, double b)
{
    double s1, e1, s2, e2;
    if (!s->curves || get_generator_extents(s->curves[0], &s1, &e1) != 0
        || get_generator_extents(s->curves[1], &s2, &e2) != 0)
        return -1;
    int r2 = set_curve_trim_range(s->curves[1], s2 + a * (e2 - s2), s2 + b * (e2 - s2));
    int r1 = set_curve_trim_range(s->curves[0], s1 + a * (e1 - s1), s1 + b * (e1 - s1));
    return r1 + r2;
}

namespace {

int trim_by_type(gco_data* entries, int gco_id, bool u, bool keep_poles, double a, double b)
{
    gco_data& e = entries[gco_id];
    int type = (e.header && e.data) ? e.header->type : 0;
    switch (type) {
    case GCO_PSURFACE: {
        psurface* s = (psurface*)e.data;
        // Only B-spline surfaces distinguish the two ways of trimming; the other types ignore
        // keep_poles.
        if (keep_poles)
            return u ? trim_psurface_u(s, a, b) : trim_psurface_v(s, a, b);
        return u ? trim_psurface_u_range(s, a, b) : trim_psurface_v_range(s, a, b);
    }
    case GCO_TCYLINDER:
        return u ? trim_tcylinder_u_range((tcylinder*)e.data, a, b) : trim_tcylinder_v_range((tcylinder*)e.data, a, b);
    case GCO_SREVOLUTION:
        return u ? trim_srevolution_u_range((srevolution*)e.data, a, b)
                 : trim_srevolution_v_range((srevolution*)e.data, a, b);
    case GCO_RSURFACE:
        return u ? trim_rsurface_u_range((rsurface*)e.data, a, b) : -1;
    // These types hold no range of their own to change, so a trim succeeds without doing anything.
    case GCO_PLANE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS:
        return 0;
    default:
        return -1;
    }
}

} // namespace

int trim_gco_surface_u_range(gco_data* entries, int gco_id, double a, double b)
{
    return trim_by_type(entries, gco_id, true, false, a, b);
}

int trim_gco_surface_v_range(gco_data* entries, int gco_id, double a, double b)
{
    return trim_by_type(entries, gco_id, false, false, a, b);
}

int trim_gco_surface_u_range_keep_poles(gco_data* entries, int gco_id, double a, double b)
{
    return trim_by_type(entries, gco_id, true, true, a, b);
}

int trim_gco_surface_v_range_keep_poles(gco_data* entries, int gco_id, double a, double b)
{
    return trim_by_type(entries, gco_id, false, true, a, b);
}

// Moves only those ends of the surface's range that the face passes, and never shrinks it. The
// directions are handled one after the other, so a failure in v leaves a widening already made in
// u in place.
int extend_surface_to_face_uv_range(gco_data* entries, int face_id)
{
    const gco_data& e = entries[face_id];
    if (!e.header || e.header->type != GCO_FACE || !e.data)
        return -1;
    const face* f = (const face*)e.data;
    const int surface_id = f->surfid;
    int uflags = 0, vflags = 0, uclosed = 0, vclosed = 0;
    double box[4], face_box[4];
    // Both queries write to box; the one from the closure query comes last and is the one used
    // below.
    get_gco_surface_degeneracy(entries, surface_id, &uflags, &vflags, box);
    if (get_surface_closed_condition(entries, surface_id, &uclosed, &vclosed, box) != 0)
        return -1;
    if (get_face_uv_extents(f, face_box) != 0)
        return -1;
    for (int dir = 0; dir < 2; dir++) {
        const int closed = dir == 0 ? uclosed : vclosed;
        const int flags = dir == 0 ? uflags : vflags;
        // A closed direction already goes all the way round, so there is nothing to add.
        if (closed)
            continue;
        // In a uv_box the maximum of a direction lies two places after its minimum, so dir and dir
        // + 2 pick the pair for u or v.
        const double low = face_box[dir], high = face_box[dir + 2];
        const double margin = FACE_RANGE_MARGIN * (high - low);
        double start = box[dir], end = box[dir + 2];
        bool moved = false;
        // A degenerate side is a point: nothing lies beyond it.
        if (flags != 1 && flags != 3 && low < start) {
            // The margin puts the face's edge inside the surface, not on its border. For a face
            // from -1 to 9 it is 0.0005, so the new start is -1.0005.
            start = low - margin;
            moved = true;
        }
        if (flags != 2 && flags != 3 && high > end) {
            end = high + margin;
            moved = true;
        }
        if (!moved)
            continue;
        // An end that did not move is passed with its old value. The variant that keeps poles is
        // needed because it does not shift the knots to 0, which would put them out of step with
        // the face's uv values.
        int result = dir == 0 ? trim_gco_surface_u_range_keep_poles(entries, surface_id, start, end)
                              : trim_gco_surface_v_range_keep_poles(entries, surface_id, start, end);
        if (result != 0)
            return -1;
    }
    return 0;
}
