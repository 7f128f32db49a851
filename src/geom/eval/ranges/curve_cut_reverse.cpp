// Curve cuts and range setting, curve and surface reversals, doubled pole row removal and
// generator conversion.
#include "geom/eval/ranges/curve_cut_reverse.h"

#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/pcurve_sample_cache.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// A cut must remove more than this fraction of the range.
const double MIN_CUT_FRACTION = 1e-6;

// Reads three components only. When it compares surface poles, which hold four doubles, the fourth
// takes no part.
double squared_distance(const double* a, const double* b)
{
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Shared by set_gco_curve_extents and set_curve_trim_range, which differ in how they find the
// curve and in the pcurve cut that knot_range_trim selects. Extents and trim flag are written
// before that cut, because it is given only the curve and no range; they stay written if it
// reports failure.
int set_curve_range(int type, void* curve, double start, double end, bool knot_range_trim)
{
    switch (type) {
    case GCO_CONIC: {
        conic* c = (conic*)curve;
        c->start_angle = start;
        c->end_angle = end;
        return 0;
    }
    case GCO_STRING:
        return cut_string_to_range((string*)curve, start, end);
    case GCO_PCURVE: {
        pcurve* c = (pcurve*)curve;
        c->extents[0] = start;
        c->extents[1] = end;
        c->trim = 1;
        return knot_range_trim ? trim_pcurve_to_range(&c) : apply_pcurve_trim_extents(&c);
    }
    default:
        return -1;
    }
}
}

int cut_string_to_range(string* s, double start, double end)
{
    string_section& sec = s->sections[0];
    const int n = sec.npoints;
    // Turns the normalised range into positions counted in points. With n = 5, start 0.3 and end
    // 0.75, a is 1.2 and b is 3: only point 2 lies strictly between, so the result has three
    // points. The strict comparison stops point 3 from being stored twice.
    const double a = start * (n - 1), b = end * (n - 1);
    std::vector<double> kept;
    double p[3];
    // Both new ends are evaluated on the old points, so these calls must come before the array is
    // replaced.
    eval_string_points(s, 1, &start, 1, p);
    kept.insert(kept.end(), p, p + 3);
    // Only inner points stay between the new ends. A range that reaches past an end of the
    // string has its new end on the extension of the end section, in line with the old end
    // point: that point goes, so that a line stays a two-point line and an end moved out by a
    // rounding error leaves no section of zero length behind.
    for (int i = 1; i < n - 1; i++)
        if (i > a && i < b)
            kept.insert(kept.end(), sec.points[i], sec.points[i] + 3);
    eval_string_points(s, 1, &end, 1, p);
    kept.insert(kept.end(), p, p + 3);
    const int count = (int)kept.size() / 3;
    double (*points)[3] = (double (*)[3])gco_malloc(sizeof(double) * kept.size());
    if (!points)
        return -1;
    std::memcpy(points, kept.data(), sizeof(double) * kept.size());
    // The old array goes only after the new one has been obtained and filled, as the failure
    // return above relies on it still being there.
    free(sec.points);
    sec.points = points;
    // At most n - 2 inner points and two ends are kept, so for a string of two or more points the
    // count never exceeds the old one and fits the 16-bit field.
    sec.npoints = (int16_t)count;
    return 0;
}

int cut_gco_curve_to_range(gco_data* entries, int gco_id, double start, double end)
{
    gco_data& e = entries[gco_id];
    // Type 0 stands in for an entry without header or data, so neither is read through a null
    // pointer.
    int type = (e.header && e.data) ? e.header->type : 0;
    switch (type) {
    case GCO_CONIC: {
        conic* c = (conic*)e.data;
        c->start_angle = start;
        c->end_angle = end;
        return 0;
    }
    case GCO_STRING:
        return cut_string_to_range((string*)e.data, start, end);
    case GCO_PCURVE: {
        pcurve* c = (pcurve*)e.data;
        c->extents[0] = start;
        c->extents[1] = end;
        c->trim = 1;
        return apply_pcurve_trim_extents(&c);
    }
    default:
        return -1;
    }
}

int trim_gco_curve_at_parameter(gco_data* entries, int gco_id, double t, int mode)
{
    double s, e;
    if (get_gco_curve_extents(entries, gco_id, &s, &e) != 0)
        return 0;
    // For a range of 0 to 10 the tolerance is 1e-5. Mode 0 then cuts at 3, leaving 3 to 10, but
    // does nothing at 5 or 6. Mode 1 mirrors this at the other end.
    const double half = 0.5 * (e - s), tol = MIN_CUT_FRACTION * (e - s);
    if (mode == 0 && t < s + half && std::fabs(s - t) > tol)
        return cut_gco_curve_to_range(entries, gco_id, t, e);
    if (mode == 1 && t > e - half && std::fabs(e - t) > tol)
        return cut_gco_curve_to_range(entries, gco_id, s, t);
    return 0;
}

int set_gco_curve_extents(gco_data* entries, int gco_id, double start, double end)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    // The final true selects trim_pcurve_to_range for a pcurve; for conics and strings the flag
    // has no effect.
    return set_curve_range(e.header->type, e.data, start, end, true);
}

int set_curve_trim_range(generator* g, double start, double end)
{
    if (!g || !g->curve)
        return -1;
    // Only the low byte of curve_type names the kind of curve; the higher bits are masked off
    // before the choice.
    return set_curve_range(g->curve_type & 0xff, g->curve, start, end, false);
}

// Negating the second and third columns is a half turn about the first axis, so the frame keeps
// its handedness. The sine term changes sign twice, through the angle and through the axis, and
// each point stays where it was. The vertex changes sign in y and z to match the turned axes.
void reverse_conic(conic** address)
{
    conic* c = *address;
    for (int i = 0; i < 3; i++) {
        c->orient[i][1] = -c->orient[i][1];
        c->orient[i][2] = -c->orient[i][2];
    }
    c->vertex.y = -c->vertex.y;
    c->vertex.z = -c->vertex.z;
    c->theta = -c->theta;
    double start = c->start_angle;
    // The ends swap as well as change sign, so the range stays ascending: 0.5 to 2 becomes -2 to
    // -0.5.
    c->start_angle = -c->end_angle;
    c->end_angle = -start;
}

void reverse_pcurve(pcurve** address)
{
    pcurve* c = *address;
    const int n = c->npoints;
    const int nknots = n + c->degree - 1;
    // Taken before the knots are rewritten, since the extents and the cache below need the old
    // last knot too.
    const double last = c->knots[nknots - 1];
    std::reverse(c->points, c->points + n);
    if (c->form == 'n') {
        // Mirroring leaves the values descending, and the reversal puts them in order again. A
        // degree 3 curve with 5 poles and knots 0 0 0 1 3 3 3 gets 0 0 0 2 3 3 3, and extents 0.5
        // to 2 become 1 to 2.5.
        for (int i = 0; i < nknots; i++)
            c->knots[i] = last - c->knots[i];
        std::reverse(c->knots, c->knots + nknots);
    }
    // Forms 's' and 'z' keep their uniform knots, which map onto themselves; the extents of
    // every form follow the reversed parameter.
    double start = c->extents[0];
    c->extents[0] = last - c->extents[1];
    c->extents[1] = last - start;
    pcurve_aux* aux = c->aux;
    drop_pcurve_dense_samples(aux);
    if (aux) {
        // Values and multiplicities are parallel arrays: both are reversed so that each
        // multiplicity stays with its knot, but only the values are mirrored.
        for (int i = 0; i < aux->nvalues; i++)
            aux->values[i] = last - aux->values[i];
        std::reverse(aux->values, aux->values + aux->nvalues);
        if (aux->mults)
            std::reverse(aux->mults, aux->mults + aux->nvalues);
        // params may be the same array as values. Mirroring and reversing it a second time would
        // undo the work just done, hence the pointer comparison.
        if (aux->params && aux->params != aux->values) {
            for (int i = 0; i < aux->nsamples; i++)
                aux->params[i] = last - aux->params[i];
            std::reverse(aux->params, aux->params + aux->nsamples);
        }
        // Each sample is six doubles. The first three are only moved to their new place; the last
        // three also change sign, as a first derivative does when its parameter runs backwards.
        if (aux->samples) {
            double (*s)[6] = (double (*)[6])aux->samples;
            std::reverse(s, s + aux->nsamples);
            for (int i = 0; i < aux->nsamples; i++)
                for (int k = 3; k < 6; k++)
                    s[i][k] = -s[i][k];
        }
    }
}

// String parameters are normalised by point index, so the point formerly at t is found at 1 - t
// afterwards. Later sections are left alone.
void reverse_string_points(string** address)
{
    string* s = *address;
    if (!s || s->nsections < 1)
        return;
    string_section& sec = s->sections[0];
    std::reverse(sec.points, sec.points + sec.npoints);
}

// The reversal functions take the address of a pointer but change only the record behind it, so
// passing a local copy is enough.
void reverse_gco_curve(gco_data* entry)
{
    if (!entry->header || !entry->data)
        return;
    switch (entry->header->type) {
    case GCO_CONIC: {
        conic* c = (conic*)entry->data;
        reverse_conic(&c);
        break;
    }
    case GCO_STRING: {
        string* s = (string*)entry->data;
        reverse_string_points(&s);
        break;
    }
    case GCO_PCURVE: {
        pcurve* c = (pcurve*)entry->data;
        reverse_pcurve(&c);
        break;
    }
    default:
        break;
    }
}

namespace {
void reverse_generator_curve(generator* g)
{
    if (!g || !g->curve)
        return;
    switch (g->curve_type & 0xff) {
    case GCO_CONIC: { conic* c = (conic*)g->curve; reverse_conic(&c); break; }
    case GCO_STRING: { string* s = (string*)g->curve; reverse_string_points(&s); break; }
    case GCO_PCURVE: { pcurve* c = (pcurve*)g->curve; reverse_pcurve(&c); break; }
    default: break;
    }
}
}

// Generator and axis are both turned round, unlike in reverse_tcylinder, where the generator alone
// changes.
void reverse_srevolution(srevolution* s)
{
    reverse_generator_curve(s->generator);
    reverse_string_points(&s->axis);
    free_srevolution_aux(&s->aux);
}

// The directrix is untouched, so u runs backwards while v keeps its sense. The cache holds samples
// of the generator in the old order and has to go.
void reverse_tcylinder(tcylinder* s)
{
    reverse_generator_curve(s->generator);
    free_tcylinder_aux(&s->aux);
}

// Changing the sign of all four coefficients describes the same points with the opposite normal.
// Turning vvec as well keeps the handedness of a frame whose remaining axis stays put.
void reverse_plane(plane* s)
{
    s->a = -s->a;
    s->b = -s->b;
    s->c = -s->c;
    s->d = -s->d;
    for (double& v : s->vvec)
        v = -v;
}

void reverse_psurface_direction(psurface* s)
{
    if (s->form == 'n') {
        const int n = s->ncols + s->degree_u - 1;
        // The copy is needed because each new knot is read from the opposite end of the array,
        // which in-place writing would already have changed. Knots 2 2 3 5 5 become 0 0 2 3 3.
        std::vector<double> old(s->uknots, s->uknots + n);
        for (int i = 0; i < n; i++)
            s->uknots[i] = old[n - 1] - old[n - 1 - i];
    }
    // Poles change places only within their row; the order of the rows and the v knots stay as
    // they are.
    for (int r = 0; r < s->nrows; r++)
        std::reverse(s->rows[r], s->rows[r] + s->ncols);
    // The start and end sides in u have changed places: degeneracy is found again on demand.
    psurface_degen_code(s) = 0;
    free_psurface_aux(&s->aux);
}

void remove_duplicate_end_pole_rows(psurface* s, double tol)
{
    if (s->form != 'n')
        return;
    const double tol2 = tol * tol;
    // Rows (v direction).
    for (int pass = 0; pass < 2 && s->nrows > s->degree_v + 1 && s->degree_v >= 2; pass++) {
        const int a = pass == 0 ? 0 : s->nrows - 1, b = pass == 0 ? 1 : s->nrows - 2;
        bool same = true;
        for (int c = 0; c < s->ncols && same; c++)
            same = squared_distance(s->rows[a][c], s->rows[b][c]) <= tol2;
        if (!same)
            continue;
        const int nknots = s->nrows + s->degree_v - 1;
        // Picks the first interior knot for the front pair and the last for the back pair. With
        // degree 3, 6 rows and knots 0 0 0 1 2 3 3 3, index 3 holds the 1 and index 4 the 2.
        const int knot = pass == 0 ? s->degree_v : s->nrows - 2;
        // Pole contents are moved and not the row pointers, so the rows stay in order within their
        // block and rows[0] still points at its start. Row b is overwritten; the outermost row
        // survives.
        for (int r = b; r < s->nrows - 1; r++)
            std::memcpy(s->rows[r], s->rows[r + 1], sizeof(double) * 4 * (size_t)s->ncols);
        std::memmove(s->vknots + knot, s->vknots + knot + 1, sizeof(double) * (size_t)(nknots - knot - 1));
        s->nrows--;
    }
    // Columns (u direction).
    bool removed = false;
    const int old_ncols = s->ncols;
    // The new width is kept in a local until the rows are laid out again; until then the row
    // pointers still have the old spacing.
    int ncols = s->ncols;
    for (int pass = 0; pass < 2 && ncols > s->degree_u + 1 && s->degree_u >= 2; pass++) {
        const int a = pass == 0 ? 0 : ncols - 1, b = pass == 0 ? 1 : ncols - 2;
        bool same = true;
        for (int r = 0; r < s->nrows && same; r++)
            same = squared_distance(s->rows[r][a], s->rows[r][b]) <= tol2;
        if (!same)
            continue;
        const int nknots = ncols + s->degree_u - 1;
        const int knot = pass == 0 ? s->degree_u : ncols - 2;
        for (int r = 0; r < s->nrows; r++)
            std::memmove(s->rows[r][b], s->rows[r][b + 1], sizeof(double) * 4 * (size_t)(ncols - b - 1));
        std::memmove(s->uknots + knot, s->uknots + knot + 1, sizeof(double) * (size_t)(nknots - knot - 1));
        ncols--;
        removed = true;
    }
    if (removed) {
        // Lay the rows out again so that row r starts r x ncols poles into the block.
        double (*block)[4] = s->rows[0];
        // Going upwards is essential: a row's new place never reaches the old start of a later
        // row, so nothing unread is overwritten. Going from 5 to 4 columns, row 2 moves from pole
        // 10 to pole 8. Source and target may overlap, hence memmove.
        for (int r = 0; r < s->nrows; r++) {
            double (*dst)[4] = block + (size_t)r * ncols;
            std::memmove(dst, s->rows[r], sizeof(double) * 4 * (size_t)ncols);
            s->rows[r] = dst;
        }
        s->ncols = (int16_t)ncols;
    }
    (void)old_ncols;
    // Reached for every form 'n' surface, so the cache is dropped even when no row or column was
    // removed.
    free_psurface_aux(&s->aux);
}
