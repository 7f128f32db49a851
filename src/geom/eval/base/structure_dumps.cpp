// Structure dumps of curve and surface records. The texts are fixed: diagnostics that
// support staff compare across runs.
#include "geom/eval/base/structure_dumps.h"

#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cstdio>

namespace {

// Passed to print_info_msg as the format itself, so it must stay free of percent signs. The conic,
// string, pcurve and psurface dumps close with it; the remaining records spell out closing lines
// of their own.
const char* const END_LINE = "---------------------- END ---------------------------\n";
// Cross-product tolerance of the sphere frame's y axis.
const double FRAME_Y_TOL = 1e-9;

// The test matters because fflush on a null pointer is not a no-op: in C it flushes every open
// output stream of the process.
void flush_progress()
{
    if (progress_stream)
        fflush(progress_stream);
}

// Control points "      %d   x y z[ w]" with the given precision format.
void print_control_point(int index, const double* p, bool with_weight)
{
    // p[3] is read only when a weight is asked for. The weight gets six decimals against nine for
    // the coordinates, and the index is printed as passed, which for both callers means numbering
    // from 0.
    if (with_weight)
        print_info_msg("      %d   %.9f %.9f %.9f %f\n", index, p[0], p[1], p[2], p[3]);
    else
        print_info_msg("      %d   %.9f %.9f %.9f\n", index, p[0], p[1], p[2]);
}

// Knots as " <format>" items: a line end after the first `first_line` items and after every
// `per_line` from then on, and a final " \n" unless a line has just ended.
void print_knot_list(const double* knots, int count, const char* item_format, int first_line,
                     int per_line)
{
    // Starting from false makes an empty or negative count still print one line end, so a label
    // written before the list never runs into the text that follows.
    bool ended = false;
    for (int i = 0; i < count; i++) {
        // The item format must consume exactly one double and bring its own leading space, since
        // nothing else separates the knots.
        print_info_msg(item_format, knots[i]);
        ended = false;
        int done = i + 1;
        // With first_line 5 and per_line 6 the line ends fall after items 5, 11 and 17. The done >
        // first_line test keeps negative differences out of the remainder, which would otherwise
        // break the first line early whenever first_line exceeds per_line.
        if (done == first_line || (done > first_line && (done - first_line) % per_line == 0)) {
            print_info_msg(" \n");
            ended = true;
        }
    }
    // A count of 11 with limits 5 and 6 has just ended its line and gets nothing more; a count of
    // 12 leaves one knot on an open line, which is closed here.
    if (!ended)
        print_info_msg(" \n");
}

// The label doubles as the format, so it must hold exactly three floating-point conversions.
void print_three(const char* label, const double* v)
{
    print_info_msg(label, v[0], v[1], v[2]);
}

} // namespace

// The record is read without a null test, so callers must pass a real one; print_gco_generator
// makes that test before coming here.
void print_gco_conic(const conic* c)
{
    print_info_msg("----------- GCO CONIC OBJECT STRUCTURE -----------\n");
    print_info_msg("<char>\t\t conic->type = '%c'\n", c->form);
    print_info_msg("<double>\t conic->vertex.x = %.8f\n", c->vertex.x);
    print_info_msg("<double>\t conic->vertex.y = %.8f\n", c->vertex.y);
    print_info_msg("<double>\t conic->vertex.z = %.8f\n", c->vertex.z);
    print_info_msg("<double>\t conic->theta = %.8f\n", c->theta);
    print_info_msg("<double>\t conic->hmajor = %.8f\n", c->hmajor);
    print_info_msg("<double>\t conic->hminor = %.8f\n", c->hminor);
    print_info_msg("<double>\t conic->start_angle = %.8f\n", c->start_angle);
    print_info_msg("<double>\t conic->end_angle = %.8f\n", c->end_angle);
    // Prints nine lines, the second index running fastest, so that each row of orient stays
    // together.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            print_info_msg("<double>\t conic->orient[%d][%d] = %.8f\n", i, j, c->orient[i][j]);
    print_info_msg(END_LINE);
}

// Walks all sections, whereas the evaluators in string_eval.cpp read the first one only. Points
// seen here may therefore have no part in an evaluated curve.
void print_gco_string(const string* s)
{
    print_info_msg("----------- GCO STRING OBJECT STRUCTURE -----------\n");
    print_info_msg("number of sections %d\n", s->nsections);
    for (int k = 0; k < s->nsections; k++) {
        // The section heading appears only when there is something to tell apart; a string of one
        // section goes straight to its points.
        if (s->nsections > 1)
            print_info_msg("Segment %d\n", k + 1);
        const string_section& sec = s->sections[k];
        // Points are numbered from 1 and restart in each section, unlike the control points of
        // pcurves and psurfaces, which count from 0.
        for (int i = 0; i < sec.npoints; i++)
            print_info_msg("      %d   %.8f %.8f %.8f\n", i + 1, sec.points[i][0], sec.points[i][1],
                           sec.points[i][2]);
        print_info_msg(" \n");
    }
    print_info_msg(END_LINE);
}

// The form letter decides how much is printed: all three known forms share the degree, origin and
// poles, only 'n' goes on to knots and flags, and an unknown letter gets one line. The closing
// line follows in every case.
void print_gco_pcurve(const pcurve* c)
{
    print_info_msg("----------- GCO PCURVE OBJECT STRUCTURE -----------\n");
    if (c->form == 'z' || c->form == 's' || c->form == 'n') {
        print_info_msg(c->form == 'z' ? "Bezier curve\n" : c->form == 's' ? "Bspline curve\n" : "Nurbs curve\n");
        print_info_msg("pcurve  degree u %d\n", c->degree);
        print_info_msg("pcurve  npoints %d\n", c->npoints);
        print_info_msg("      origin %.9f %.9f %.9f\n", c->origin[0], c->origin[1], c->origin[2]);
        print_info_msg("Control points\n");
        // The weight column depends on the rational field and not on the form letter, so a curve
        // of form 'n' with rational 0 is listed without weights.
        for (int i = 0; i < c->npoints; i++)
            print_control_point(i, c->points[i], c->rational > 0);
        if (c->form == 'n') {
            print_info_msg(" \nknots     ");
            // The knot array is taken to hold npoints + degree - 1 values, two fewer than the
            // textbook npoints + degree + 1. A cubic with 4 poles thus lists 6 knots; a larger
            // count would read past that layout.
            int nknots = c->npoints + c->degree - 1;
            // This is the case of a knot count of zero or less: the label's line is closed and the
            // knots pointer is not touched.
            if (c->npoints + c->degree <= 1)
                print_info_msg(" \n");
            else
                print_knot_list(c->knots, nknots, " %.9f", 5, 6);
            // Only the exact value 1 counts as set; any other nonzero value is reported as not
            // set.
            print_info_msg(c->trim == 1 ? "  trim flag set\n" : "  trim flag not set\n");
            print_info_msg("  extents %.9f %.9f\n", c->extents[0], c->extents[1]);
            print_info_msg("  uniform %d\n", c->uniform);
            print_info_msg("  rational %d\n", c->rational);
            print_info_msg("  closed %d\n", c->closed);
            print_info_msg("  iges_type %d\n", c->iges_type);
            print_info_msg("  planar %d\n", c->planar);
        }
    } else {
        print_info_msg("Unknown curve type\n");
    }
    print_info_msg(" \n");
    print_info_msg(END_LINE);
}

// The poles are listed for any form, while the knots and the flags after them need form 'n'. As in
// the pcurve dump, the closing line is written either way.
void print_gco_psurface(const psurface* s)
{
    print_info_msg("----------- GCO PSURFACE OBJECT STRUCTURE -----------\n");
    print_info_msg("psurface  degree u %d,  v %d\n", s->degree_u, s->degree_v);
    print_info_msg("psurface  ncols %d,  nrows %d\n", s->ncols, s->nrows);
    print_info_msg("psurface  uclosed %d,  vclosed %d\n", s->uclosed, s->vclosed);
    print_info_msg("      origin %.9f %.9f %.9f\n", s->origin[0], s->origin[1], s->origin[2]);
    // The outer index of rows runs along v and the inner along u, the same order in which
    // combine_point_derivs reads the poles. Swapping the loops would read out of bounds on a patch
    // with nrows different from ncols.
    for (int r = 0; r < s->nrows; r++) {
        print_info_msg("Row %d\n", r);
        for (int i = 0; i < s->ncols; i++)
            print_control_point(i, s->rows[r][i], s->rational > 0);
    }
    if (s->form == 'n') {
        print_info_msg(" \nU knots ");
        // Counts follow the pcurve rule in each direction: 5 columns of degree 3 give 7 u knots,
        // which just fill the first line. That line also carries the label and so takes one knot
        // fewer than the later ones.
        print_knot_list(s->uknots, s->ncols + s->degree_u - 1, " %f", 7, 8);
        print_info_msg(" \nV knots ");
        print_knot_list(s->vknots, s->nrows + s->degree_v - 1, " %f", 7, 8);
        print_info_msg("\n\n  uniform in u %d\n", s->uniform_u);
        print_info_msg("  uniform in v %d\n", s->uniform_v);
        print_info_msg("  rational %d\n", s->rational);
        print_info_msg("  uclosed %d\n", s->uclosed);
        print_info_msg("  vclosed %d\n", s->vclosed);
        print_info_msg("  iges_type %d\n", s->iges_type);
        print_info_msg("  planar %d", s->planar);
        print_info_msg(" \n");
        print_info_msg(" \n");
    }
    print_info_msg(END_LINE);
}

// A null generator or one without a curve is accepted and prints nothing, which lets the surface
// dumps pass their members on untested. The flush still happens.
void print_gco_generator(const generator* g)
{
    if (g && g->curve) {
        // Only the low byte selects the record type, so bits set above it do not change the
        // dispatch. The tag is all that identifies what the curve pointer refers to, and each cast
        // relies on it being right.
        switch (g->curve_type & 0xff) {
        case GCO_CONIC: print_gco_conic((const conic*)g->curve); break;
        case GCO_STRING: print_gco_string((const string*)g->curve); break;
        case GCO_PCURVE: print_gco_pcurve((const pcurve*)g->curve); break;
        default: break;
        }
    }
    flush_progress();
}

// The two nested curve dumps bring their own headings and END lines, so the last line here names
// TCYLINDER to show which record it closes. A missing curve leaves just its label.
void print_gco_tcylinder(const tcylinder* s)
{
    print_info_msg("----------- GCO TCYL OBJECT STRUCTURE -----------\n \n");
    print_info_msg("   low bound %f   high bound %f\n", s->low_bound, s->high_bound);
    print_info_msg("Directrix \n");
    print_gco_generator(s->directrix);
    print_info_msg("Generator curve \n");
    print_gco_generator(s->generator);
    print_info_msg("----- TCYLINDER   ---- END ---------------------------\n");
}

void print_gco_srevolution(const srevolution* s)
{
    print_info_msg("----------- GCO SREV OBJECT STRUCTURE -----------\n");
    print_info_msg("   start angle %f   end angle %f\n", s->start_angle, s->end_angle);
    print_info_msg("Axis \n");
    // The axis is a bare string record and not a generator, so it skips the type dispatch and
    // needs its own null test.
    if (s->axis)
        print_gco_string(s->axis);
    print_info_msg("Generator curve \n");
    print_gco_generator(s->generator);
    print_info_msg("----- SREVOLUTION ---- END ---------------------------\n");
}

void print_gco_rsurface(const rsurface* s)
{
    print_info_msg("----------- GCO RSURFACE OBJECT STRUCTURE -----------\n");
    // The value is consistent with eval_rsurface_point_derivs, which runs curve 1 backwards when
    // jdir is 1. Values other than 0 and 1 are printed as a number instead of being dropped.
    if (s->jdir == 0)
        print_info_msg("   jdir = 0 => start of curve 1 joined to start of curve 2\n");
    else if (s->jdir == 1)
        print_info_msg("   jdir = 1 => start of curve 1 joined to end of curve 2\n");
    else
        print_info_msg("   jdir = %d unknown type\n", s->jdir);
    if (s->pform == 0)
        print_info_msg("   pform = 0 => relative parameter on each curve joined\n");
    else if (s->pform == 1)
        print_info_msg("   pform = 1 => relative distance on each curve joined\n");
    else
        print_info_msg("   pform = %d unknown type\n", s->pform);
    print_info_msg("   Vstart %f  Vend %f\n\n", s->vstart, s->vend);
    print_info_msg("Generator curve 1\n");
    // The test covers the array of the two generators; either entry may itself be null, which
    // print_gco_generator handles. Both labels appear regardless.
    if (s->curves)
        print_gco_generator(s->curves[0]);
    print_info_msg(" \nGenerator curve 2\n");
    if (s->curves)
        print_gco_generator(s->curves[1]);
    print_info_msg(" \n----- RSURFACE ---- END ---------------------------\n");
}

void print_gco_plane(const plane* s)
{
    if (!s)
        return;
    print_info_msg("----------- GCO PLANE OBJECT STRUCTURE -----------\n");
    print_info_msg("<double>\tplane->a\t\t= %f\n", s->a);
    print_info_msg("<double>\tplane->b\t\t= %f\n", s->b);
    print_info_msg("<double>\tplane->c\t\t= %f\n", s->c);
    print_info_msg("<double>\tplane->d\t\t= %f\n", s->d);
    for (int i = 0; i < 3; i++)
        print_info_msg("<double>\tplane->org[%d]\t= %f\n", i, s->org[i]);
    for (int i = 0; i < 3; i++)
        print_info_msg("<double>\tplane->uvec[%d]\t= %f\n", i, s->uvec[i]);
    for (int i = 0; i < 3; i++)
        print_info_msg("<double>\tplane->vvec[%d]\t= %f\n", i, s->vvec[i]);
    print_info_msg("---------------------------------------------------\n");
}

namespace {
// Shared by the cylinder, sphere, cone and torus dumps. All three arguments are plain double
// pointers, so a mix-up of point, axis and ref_axis would compile and only show as values under
// the wrong label.
void print_radial_frame_lines(const double* point, const double* axis, const double* ref_axis)
{
    print_three("Centre line point  %f %f %f \n", point);
    print_three("Centre line vector  %f %f %f \n", axis);
    print_three("Reference axis      %f %f %f \n", ref_axis);
}
}

void print_gco_cylinder(const cylinder* s)
{
    print_info_msg("----------- GCO CYLINDER OBJECT STRUCTURE -------\n");
    print_info_msg("   radius %f\n", s->radius);
    print_radial_frame_lines(s->point, s->axis, s->ref_axis);
    print_info_msg("----- CYLINDER-------- END ---------------------------\n");
}

void print_gco_sphere(const sphere* s)
{
    print_info_msg("----------- GCO SPHERE   OBJECT STRUCTURE -------\n");
    print_info_msg("   radius %f\n", s->radius);
    print_radial_frame_lines(s->point, s->axis, s->ref_axis);
    print_info_msg("----- SPHERE   ------- END ---------------------------\n");
}

// The angle is printed as stored, the same number that eval_cone_point_derivs hands to
// eval_sin_cos, with no conversion of units.
void print_gco_cone(const cone* s)
{
    print_info_msg("----------- GCO CONE OBJECT STRUCTURE -----------\n");
    print_info_msg("   radius %f   cone angle %f\n", s->radius, s->cone_angle);
    print_radial_frame_lines(s->point, s->axis, s->ref_axis);
    print_info_msg("----- CONE ----------- END ---------------------------\n");
}

void print_gco_torus(const torus* s)
{
    print_info_msg("----------- GCO TORUS    OBJECT STRUCTURE -------\n");
    print_info_msg("   major radius %f   minor radius %f\n", s->major_radius, s->minor_radius);
    print_radial_frame_lines(s->point, s->axis, s->ref_axis);
    print_info_msg("----- TORUS    ------- END ---------------------------\n");
}

// gco_id is used directly as an index, so it must lie within entries. An entry lacking its header
// or its data prints nothing, but the flush is still made.
void print_gco_surface(gco_data* entries, int gco_id)
{
    gco_data& e = entries[gco_id];
    if (e.header && e.data) {
        // Each cast trusts the header's type to describe the data, so a new surface type needs
        // both its dump and a case here; until then it is passed over silently.
        switch (e.header->type) {
        case GCO_PSURFACE: print_gco_psurface((const psurface*)e.data); break;
        case GCO_TCYLINDER: print_gco_tcylinder((const tcylinder*)e.data); break;
        case GCO_SREVOLUTION: print_gco_srevolution((const srevolution*)e.data); break;
        case GCO_RSURFACE: print_gco_rsurface((const rsurface*)e.data); break;
        case GCO_PLANE: print_gco_plane((const plane*)e.data); break;
        case GCO_CYLINDER: print_gco_cylinder((const cylinder*)e.data); break;
        case GCO_CONE: print_gco_cone((const cone*)e.data); break;
        case GCO_SPHERE: print_gco_sphere((const sphere*)e.data); break;
        case GCO_TORUS: print_gco_torus((const torus*)e.data); break;
        default: break;
        }
    }
    flush_progress();
}

// Without a progress stream the function returns before touching the record. It leaves its text in
// the stream's buffer, as it makes no flush of its own.
void print_plane_data(const plane* s)
{
    if (!progress_stream)
        return;
    fprintf(progress_stream, "  Plane coeffs = (%f, %f, %f, %f)\n", s->a, s->b, s->c, s->d);
    fprintf(progress_stream, "  org  = (%f, %f, %f)\n", s->org[0], s->org[1], s->org[2]);
    fprintf(progress_stream, "  uvec = (%f, %f, %f)\n", s->uvec[0], s->uvec[1], s->uvec[2]);
    fprintf(progress_stream, "  vvec = (%f, %f, %f)\n", s->vvec[0], s->vvec[1], s->vvec[2]);
    fprintf(progress_stream, "\n");
}

void print_radial_surface_frame(const sphere* s)
{
    if (!progress_stream)
        return;
    // Zeroed first so that the later normalising and printing have defined values to work on,
    // whatever the cross product leaves unwritten.
    double y[3] = {0.0, 0.0, 0.0};
    // The product is taken as axis by ref_axis, that is z by x, which makes the frame
    // right-handed: axis (0,0,1) and ref_axis (1,0,0) give y = (0,1,0). A nonzero return leads to
    // normalising y separately.
    if (unit_cross_product(s->axis, s->ref_axis, y, FRAME_Y_TOL) != 0)
        normalise_vector(y);
    fprintf(progress_stream, "  radius = %f\n", s->radius);
    fprintf(progress_stream, "  org    = (%f, %f, %f)\n", s->point[0], s->point[1], s->point[2]);
    fprintf(progress_stream, "  xvec   = (%f, %f, %f)\n", s->ref_axis[0], s->ref_axis[1], s->ref_axis[2]);
    fprintf(progress_stream, "  yvec   = (%f, %f, %f)\n", y[0], y[1], y[2]);
    fprintf(progress_stream, "  zvec   = (%f, %f, %f)\n", s->axis[0], s->axis[1], s->axis[2]);
    fprintf(progress_stream, "\n");
}
