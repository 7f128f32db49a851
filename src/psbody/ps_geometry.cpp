// Kernel surfaces, curves and points made from gco geometry records.
#include "psbody/ps_geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/srevolution_snap.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/nurbs/base/pole_repairs.h"
#include "geom/nurbs/conversions/psurface_to_srev.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_issues.h"

namespace {

// atan(1) is a quarter of pi, so eight times it is one whole turn in radians.
const double kTwoPi = 8.0 * std::atan(1.0);
// Angle (radians) by which an arc may fall short of a whole turn and still be a full circle.
const double kFullTurnGap = 1e-9;

// Turns gco units into kernel units by dividing by scale_factor. Use it for positions only:
// directions and angles go to the kernel without it.
void scaled(const double* in, double* out)
{
    for (int i = 0; i < 3; ++i) out[i] = in[i] / scale_factor;
}

// World centre of a conic: orient x vertex.
void conic_centre(const conic* c, double* out)
{
    // Only the rotation part of orient is applied, to a vertex held in the conic's own axes. The
    // division by scale_factor comes last, so out is already in kernel units.
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    for (int i = 0; i < 3; ++i)
        out[i] = (c->orient[i][0] * v[0] + c->orient[i][1] * v[1] + c->orient[i][2] * v[2]) / scale_factor;
}

// Arc end points (kernel units) at normalised parameters 0 and 1.
int arc_end_points(const conic* c, double* start, double* end)
{
    // Both ends come back packed in one array, start in pts[0..2] and end in pts[3..5]. When the
    // evaluation fails, start and end are left unset, so callers must test the result first.
    const double params[2] = {0.0, 1.0};
    double pts[6];
    if (eval_arc_points(c, 2, params, 1, pts) != 0) return -1;
    scaled(pts, start);
    scaled(pts + 3, end);
    return 0;
}

}  // namespace

bool inside_modeller_box(const double* p)
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < -500.0 || p[i] > 500.0) return false;
    return true;
}

// The stored vector has npoles + degree - 1 knots, while the kernel wants npoles + degree + 1, so
// the first and last knots are each repeated once. For a cubic with 4 poles, {0,0,0,1,1,1} becomes
// {0,0,0,0,1,1,1,1}. The caller must provide room in out for the two extra values. Without form
// 'n' or without stored knots, a uniform vector is made instead.
void make_kernel_knot_vector(char form, const double* stored, int npoles, int degree, double* out)
{
    int count = npoles + degree - 1;
    if (form == 'n' && stored) {
        std::memcpy(out + 1, stored, sizeof(double) * static_cast<size_t>(count));
    } else {
        make_uniform_knot_vector(degree, count, out + 1);
    }
    // The inner part must already be filled, as both end values are copied from their neighbours.
    out[0] = out[1];
    out[count + 1] = out[count];
}

int create_point_ps(const double* xyz, int* tag)
{
    double p[3];
    scaled(xyz, p);
    int ifail = 0;
    CRCAPO(p, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of point from coordinates\n", ifail);
    return 0;
}

// ---- surfaces --------------------------------------------------------------------------------

int create_bspline_surface_ps(psurface* s, int* tag)
{
    int nu = s->ncols, nv = s->nrows, du = s->degree_u, dv = s->degree_v;
    // Rational poles carry a fourth value, the weight; otherwise each pole is three coordinates.
    int dim = s->rational == 1 ? 4 : 3;
    std::vector<double> poles, uk(static_cast<size_t>(nu + du + 1)), vk(static_cast<size_t>(nv + dv + 1));
    try {
        poles.resize(static_cast<size_t>(nu) * static_cast<size_t>(nv) * static_cast<size_t>(dim));
    } catch (...) {
        return report_error_ps("Error %d in creation of surface (out of memory)\n", -1);
    }
    make_kernel_knot_vector(s->form, s->uknots, nu, du, uk.data());
    make_kernel_knot_vector(s->form, s->vknots, nv, dv, vk.data());
    size_t k = 0;
    // Poles are written row by row, so the u index runs fastest, matching the order in which nu
    // and nv are passed to CRBSPS. The surface origin is added before scaling, because stored
    // poles are relative to it. The weight is a ratio and is not scaled.
    for (int r = 0; r < nv; ++r) {
        for (int c = 0; c < nu; ++c) {
            const double* p = s->rows[r][c];
            for (int i = 0; i < 3; ++i) poles[k++] = (p[i] + s->origin[i]) / scale_factor;
            if (dim == 4) poles[k++] = p[3];
        }
    }
    int order_u = du + 1, order_v = dv + 1, none = 0, ifail = 0;
    CRBSPS(&dim, &order_u, &order_v, &nu, &nv, poles.data(), uk.data(), vk.data(), &none, nullptr, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of surface\n", ifail);
    return 0;
}

// A trial conversion: -1 means that the psurface was not suitable, and create_surface_ps then
// builds it as a B-spline surface. The psurface needs explicit knots in both directions, since the
// multiplicity test reads them directly.
int create_psurface_as_srev_ps(psurface* s, int* tag)
{
    if (s->form != 'n' || !s->uknots || !s->vknots) return -1;
    // Only a psurface with an interior knot of full multiplicity is offered.
    bool full = false;
    const double* knots[2] = {s->uknots, s->vknots};
    // Counts follow the stored form of the knot vectors, without the two extra end knots that
    // make_kernel_knot_vector adds.
    int counts[2] = {s->ncols + s->degree_u - 1, s->nrows + s->degree_v - 1};
    int degrees[2] = {s->degree_u, s->degree_v};
    for (int d = 0; d < 2 && !full; ++d) {
        int n = 0;
        double* values = nullptr;
        int* mults = nullptr;
        get_knot_multiplicities(knots[d], counts[d], &n, &values, &mults);
        // The first and last distinct knots are left out, since only interior ones count. A cubic
        // with stored knots {0,0,0,1,1,1,2,2,2} has three distinct values, and the middle one with
        // multiplicity 3 equals the degree, so it qualifies.
        for (int i = 1; i + 1 < n; ++i)
            if (mults[i] == degrees[d]) full = true;
        std::free(values);
        std::free(mults);
    }
    if (!full) return -1;
    srevolution* srev = nullptr;
    if (convert_psurface_to_srev(s, &srev, 1e-5 / units_factor) != 0 || !srev) return -1;
    // The trial may fail without the whole surface failing, because the B-spline road is still to
    // come. So error_count goes back to its earlier value after a failure, and errors_on is
    // restored whatever the result.
    int saved_errors = error_count;
    int kept_errors = errors_on;
    int result = create_srev_surface_ps(srev, tag);
    errors_on = kept_errors;
    if (result != 0) error_count = saved_errors;
    // The converted surface is a temporary owned here, so the changes create_srev_surface_ps makes
    // to it never reach the psurface.
    free_srevolution(&srev);
    return result;
}

// Builds the generator curve, turns it about the axis to the start angle and sweeps it from there.
// The record is changed on the way: the generator may get a new trim range or be turned from a
// string into a pcurve, and the angles of an open surface are widened. Callers must not count on
// the old values afterwards.
int create_srev_surface_ps(srevolution* s, int* tag)
{
    int uclosed = 0, vclosed = 0;
    double box[4] = {0, 0, 0, 0};
    get_srevolution_closed_condition(s, &uclosed, &vclosed, box);
    int uflags = 0, vflags = 0;
    double snap_box[4] = {0, 0, 0, 0};
    bool snapped = snap_srevolution_generator_to_axis(s, 1e-4 / units_factor, &uflags, &vflags, snap_box) == 0;
    // A failed snap is recorded in error_count but does not stop the work; the generator is then
    // used without being extended.
    if (!snapped) {
        print_error_msg("Error in processing for degenerate srev\n");
        error_count = 1;
    } else if (!uclosed) {
        // Open generator: the ends off the axis reach 0.1 % further out.
        double start = box[0], end = box[2];
        // Bit 1 of uflags marks a start that lies on the axis and bit 2 an end that does. Such an
        // end stays put, because going further would carry the generator across the axis. With a
        // range of 0 to 10 and no flags set, the new range is -0.01 to 10.01.
        double s1 = (uflags & 1) ? start : start * 1.001 - end * .001;
        double e1 = (uflags & 2) ? end : end * 1.001 - start * .001;
        if (set_curve_trim_range(s->generator, s1, e1) != 0)
            return report_error_ps("Error in processing of srev generator curve\n");
    }
    if (!vclosed) {
        // Both old angles are kept first, since the second formula still needs the old start after
        // it has been overwritten. A range of 0 to 3.2 becomes -0.0032 to 3.2032.
        double a0 = s->start_angle, a1 = s->end_angle;
        s->start_angle = a0 * 1.001 - a1 * .001;
        s->end_angle = a1 * 1.001 - a0 * .001;
    }
    if (s->generator && s->generator->curve_type == GCO_STRING) {
        pcurve* pc = nullptr;
        string* str = static_cast<string*>(s->generator->curve);
        // The generator takes ownership of the new pcurve and the string is freed, so curve and
        // curve_type must change together. If the conversion fails, the string stays in place and
        // create_generator_curve_ps handles it as a string.
        if (convert_string_to_pcurve(str, &pc) == 0 && pc) {
            free_string(&str);
            s->generator->curve = pc;
            s->generator->curve_type = GCO_PCURVE;
        }
    }
    int curve = 0;
    if (!s->generator || create_generator_curve_ps(s->generator, &curve) != 0)
        return report_error_ps("Error in creation of srev generator curve\n");
    if (!s->axis || s->axis->nsections < 1 || s->axis->sections[0].npoints < 2)
        return report_error_ps("Error in creation of srev generator curve\n");
    // The axis is the line through the first two points of its first section; further points have
    // no influence.
    const double* a = s->axis->sections[0].points[0];
    const double* b = s->axis->sections[0].points[1];
    double point[3], dir[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    scaled(a, point);
    double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Coincident axis points leave dir as a zero vector rather than dividing by zero.
    if (len > 0)
        for (double& d : dir) d /= len;
    // Tiny start angles are moved to one of two clear cases: a positive one below 1e-7 becomes
    // zero, and a negative one above -1e-7 becomes -1e-7. After this, m is either zero or at least
    // 1e-7 in size, so the later test against 1e-10 simply separates no rotation from a real one.
    double m = s->start_angle;
    if (m > 0 && m < 1e-7) {
        m = 0;
        s->start_angle = 0;
    } else if (m < 0 && m > -1e-7) {
        m = -1e-7;
    }
    int ifail = 0;
    if (std::fabs(m) > 1e-10) {
        int transform = 0;
        CREROT(point, dir, &m, &transform, &ifail);
        // Code 32 is let through: no transform is applied, and the generator stays where it was
        // made.
        if (ifail != 0 && ifail != 32) return report_error_ps("Error %d in positioning of srev generator\n", ifail);
        if (ifail == 0) {
            APPTRA(&curve, &transform, &ifail);
            // The transform is only needed for this one move and is deleted whether or not the
            // move worked. DELENT gets copies and its own status variable, so that ifail still
            // holds the result of APPTRA when it is tested.
            int t = transform, f = 0;
            DELENT(&t, &f);
            if (ifail) return report_error_ps("Error %d in transformation of srev generator\n", ifail);
        }
    }
    // The sweep is measured from m, the angle to which the generator was turned, not from the
    // stored start. With -0.0032 and 3.2032 it is 3.2064.
    double sweep = s->end_angle - m;
    // Anything at or near a whole turn, including a range that widening pushed past it, is set to
    // a value just below two pi, so the kernel is never asked for more than one turn.
    if (sweep > 6.28318) sweep = 6.28318530717958;
    CRSIPS(&curve, point, dir, &sweep, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of surface of revolution\n", ifail);
    return 0;
}

// The generator is swept along the directrix, which is read as a string and must have at least two
// points in its first section. Only the first two points are used, giving the sweep vector v and
// the start point p.
int create_tcyl_surface_ps(tcylinder* s, int* tag)
{
    int curve = 0;
    if (!s->generator || create_generator_curve_ps(s->generator, &curve) != 0)
        return report_error_ps("Error in creation of tcyl generator curve\n");
    const string* d = s->directrix ? static_cast<const string*>(s->directrix->curve) : nullptr;
    if (!d || d->nsections < 1 || d->sections[0].npoints < 2)
        return report_error_ps("Error in creation of tcyl generator curve\n");
    const double* p0 = d->sections[0].points[0];
    const double* p1 = d->sections[0].points[1];
    double v[3], p[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = (p1[i] - p0[i]) / scale_factor;
        p[i] = p0[i] / scale_factor;
    }
    double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Signed length of p measured along the directrix. For p = (0,0,2) and v = (0,0,5) it is 2,
    // while p = (3,0,0) with the same v gives 0 and the generator is not moved. A directrix of
    // zero length also gives 0, which avoids a division by zero.
    double sd = len > 0 ? (v[0] * p[0] + v[1] * p[1] + v[2] * p[2]) / len : 0.0;
    int ifail = 0;
    if (std::fabs(sd) > 5e-9) {
        int transform = 0;
        double distance = std::fabs(sd);
        CRETRA(p, &distance, &transform, &ifail);
        if (ifail) return report_error_ps("Error %d in positioning of tcyl generator\n", ifail);
        APPTRA(&curve, &transform, &ifail);
        int t = transform, f = 0;
        // As for the surface of revolution, the transform goes away before the status of the move
        // is tested, and DELENT must not overwrite that status.
        DELENT(&t, &f);
        if (ifail) return report_error_ps("Error %d in transformation of tcyl generator\n", ifail);
    }
    CRSEPS(&curve, v, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of sweep surface\n", ifail);
    return 0;
}

int create_rsurface_ps(rsurface* s, int* tag)
{
    int curves[2] = {0, 0};
    // The two generator curves are made in order and the loft runs from the first to the second.
    // The checks are chained, so the second curve is not tried when the first one fails.
    if (!s->curves || !s->curves[0] || !s->curves[1] || create_generator_curve_ps(s->curves[0], &curves[0]) != 0 ||
        create_generator_curve_ps(s->curves[1], &curves[1]) != 0)
        return report_error_ps("Error in creation of rsurf generator curve\n");
    int two = 2, one = 1, option = 13711, data = 0, ifail = 0;
    CRLFPS(&two, curves, &one, &option, &data, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of lofted ruled surface\n", ifail);
    return 0;
}

int create_plane_surface_ps(plane* s, int* tag)
{
    double normal[3];
    // The normal is the unit vector of uvec x vvec, so swapping the two vectors would turn the
    // plane over. Parallel or vanishing vectors give no normal, and the plane is refused.
    if (unit_cross_product(s->uvec, s->vvec, normal, 1e-6) != 0)
        return report_error_ps("Error in evaluation of plane normal\n");
    double origin[3];
    scaled(s->org, origin);
    if (!inside_modeller_box(origin)) {
        const double zero[3] = {0, 0, 0};
        double nearest[3];
        // Any point of a plane describes it equally well, so an origin outside the box is replaced
        // by the foot of the perpendicular from the world origin. An origin of (600,0,3) with
        // normal (0,0,1) becomes (0,0,3). The plane is refused only when that point is outside as
        // well.
        if (intersect_line_with_plane(zero, normal, origin, normal, nearest) != 0 || !inside_modeller_box(nearest))
            return report_error_ps("Error %d in creation of plane - origin is outside modeller space \n", 911);
        std::memcpy(origin, nearest, sizeof origin);
    }
    int ifail = 0;
    CRPLSU(origin, normal, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of plane\n", ifail);
    return 0;
}

int create_cylinder_surface_ps(cylinder* s, int* tag)
{
    double point[3];
    scaled(s->point, point);
    if (!inside_modeller_box(point)) {
        double far[3], foot[3], t = 0, dist = 0;
        const double zero[3] = {0, 0, 0};
        // A second point on the axis is needed to describe the line for the projection. The point
        // of the axis nearest to the world origin then replaces the stored one, which leaves the
        // cylinder unchanged: (0,0,700) with axis (0,0,1) becomes (0,0,0).
        for (int i = 0; i < 3; ++i) far[i] = point[i] + 10.0 * s->axis[i];
        project_point_to_line(point, far, zero, 3, foot, &t, &dist);
        if (!inside_modeller_box(foot))
            return report_error_ps("Error %d in creation of cylinder - origin is outside modeller space \n", 911);
        std::memcpy(point, foot, sizeof point);
    }
    double radius = s->radius / scale_factor;
    int ifail = 0;
    CRCYSU(point, s->axis, &radius, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of cylinder\n", ifail);
    return 0;
}

int create_cone_surface_ps(cone* s, int* tag)
{
    double point[3];
    scaled(s->point, point);
    // The kernel call takes the angle with the opposite sign to the record. The radius belongs to
    // this particular point of the axis, so unlike a cylinder's point it can't be moved along the
    // axis without also changing the radius.
    double radius = s->radius / scale_factor, angle = -s->cone_angle;
    int ifail = 0;
    CRCOSU(point, s->axis, &radius, &angle, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of cone\n", ifail);
    return 0;
}

int create_sphere_surface_ps(sphere* s, int* tag)
{
    double centre[3];
    scaled(s->point, centre);
    // The centre fixes where the sphere lies, so there is no equivalent point to move to as there
    // is for a plane or cylinder.
    double radius = s->radius / scale_factor;
    int ifail = 0;
    CRSPSU(centre, &radius, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of sphere\n", ifail);
    return 0;
}

int create_torus_surface_ps(torus* s, int* tag)
{
    double centre[3];
    scaled(s->point, centre);
    // Both radii are lengths and are scaled; the axis is a direction and is passed as stored.
    double major = s->major_radius / scale_factor, minor = s->minor_radius / scale_factor;
    int ifail = 0;
    CRTOSU(centre, s->axis, &major, &minor, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of torus\n", ifail);
    return 0;
}

// Picks the builder by the type in the header. A missing entry or missing data takes the default
// branch. An unsupported type returns its own type number, or -1 when that number is 0, so the
// result is nonzero in either case. type_name may be null; otherwise it needs room for 10
// characters.
int create_surface_ps(gco_data* entry, char* type_name, int* tag)
{
    int type = entry && entry->header ? entry->header->type : 0;
    void* data = entry ? entry->data : nullptr;
    const char* name = " ";
    int result = 0;
    switch (data ? type : 0) {
    case GCO_PSURFACE:
        name = "psurf";
        // The surface of revolution is tried first, and any nonzero result leads to the general
        // B-spline surface.
        result = create_psurface_as_srev_ps(static_cast<psurface*>(data), tag) == 0
                     ? 0
                     : create_bspline_surface_ps(static_cast<psurface*>(data), tag);
        break;
    case GCO_TCYLINDER:
        name = "tcyl";
        result = create_tcyl_surface_ps(static_cast<tcylinder*>(data), tag);
        break;
    case GCO_SREVOLUTION:
        name = "srev";
        result = create_srev_surface_ps(static_cast<srevolution*>(data), tag);
        break;
    case GCO_RSURFACE:
        name = "rsurf";
        result = create_rsurface_ps(static_cast<rsurface*>(data), tag);
        break;
    case GCO_PLANE:
        name = "plane";
        result = create_plane_surface_ps(static_cast<plane*>(data), tag);
        break;
    case GCO_CYLINDER:
        name = "cylinder";
        result = create_cylinder_surface_ps(static_cast<cylinder*>(data), tag);
        break;
    case GCO_CONE:
        name = "cone";
        result = create_cone_surface_ps(static_cast<cone*>(data), tag);
        break;
    case GCO_SPHERE:
        name = "sphere";
        result = create_sphere_surface_ps(static_cast<sphere*>(data), tag);
        break;
    case GCO_TORUS:
        name = "torus";
        result = create_torus_surface_ps(static_cast<torus*>(data), tag);
        break;
    default:
        report_error_ps("Error in creation of unsupported surface type %d\n", type);
        result = type != 0 ? type : -1;
        break;
    }
    if (type_name) std::snprintf(type_name, 10, "%s", name);
    return result;
}

// ---- curves ------------------------------------------------------------------------------------

int create_circle_ps(conic* c, int sense, int* tag)
{
    double centre[3], axis[3];
    conic_centre(c, centre);
    // The third column of orient is the normal of the conic's plane. Turning it round with sense
    // -1 makes the circle run the other way while its points stay the same.
    for (int i = 0; i < 3; ++i) axis[i] = c->orient[i][2] * sense;
    double radius = c->hmajor / scale_factor;
    int ifail = 0;
    CRCICU(centre, axis, &radius, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in circle creation\n", ifail);
    return 0;
}

int create_ellipse_ps(conic* c, int sense, int* tag)
{
    double centre[3], normal[3], major_dir[3];
    conic_centre(c, centre);
    // theta turns the major axis within the conic's own plane, so the direction is built there and
    // then carried to world axes by orient.
    double local[3] = {std::cos(c->theta), std::sin(c->theta), 0.0};
    for (int i = 0; i < 3; ++i) {
        normal[i] = c->orient[i][2] * sense;
        // Reversing the major direction together with the normal does not alter the shape, since
        // an ellipse is symmetric about its centre.
        major_dir[i] = (c->orient[i][0] * local[0] + c->orient[i][1] * local[1] + c->orient[i][2] * local[2]) * sense;
    }
    double major = c->hmajor / scale_factor, minor = c->hminor / scale_factor;
    int ifail = 0;
    CRELCU(centre, normal, &major, major_dir, &minor, tag, &ifail);
    if (ifail) return report_error_ps("Error %d in ellipse creation\n", ifail);
    return 0;
}

namespace {

int conic_bspline_road(conic* c, int sense, int* tag)
{
    pcurve* pc = nullptr;
    if (convert_conic_to_pcurve(c, &pc) != 0 || !pc) return -1;
    // The address is passed because create_bspline_curve_ps may put another pcurve in its place;
    // the one left in pc at the end is the one to free.
    int result = create_bspline_curve_ps(&pc, sense, tag);
    free_pcurve(&pc);
    return result;
}

}  // namespace

int create_conic_curve_ps(conic* c, int sense, int* tag)
{
    switch (c->form) {
    case 'a': {
        int circle = 0;
        if (create_circle_ps(c, sense, &circle) != 0) return -1;
        // Without pstrim the whole circle is the result, and the arc's end points are not used.
        if (!pstrim) {
            *tag = circle;
            return 0;
        }
        double start[3], end[3];
        if (arc_end_points(c, start, end) != 0) return -1;
        // With sense -1 the circle was made with its axis reversed, so the arc is now run through
        // from its old end to its old start.
        if (sense == -1) std::swap(start, end);
        double t0 = 0, t1 = 0;
        int ifail = 0;
        ENPAPC(&circle, start, &t0, &ifail);
        if (!ifail) ENPAPC(&circle, end, &t1, &ifail);
        if (ifail) return ifail;
        // The trimmed range runs from t0 the arc's sweep onwards: a full circle (both ends at one
        // point) keeps its whole turn rather than an empty range.
        const double sweep = std::fabs(c->end_angle - c->start_angle);
        // The end parameter must lie beyond the start. An arc with t0 = 6.0 and t1 = 1.0 crosses
        // the circle's seam, and t1 becomes about 7.283. A whole turn is recognised from the
        // angles, because the parameters of two coincident ends can't tell it from an empty arc.
        if (sweep >= kTwoPi - kFullTurnGap)
            t1 = t0 + kTwoPi;
        else if (t0 > t1)
            t1 += kTwoPi;
        CRTRCU(&circle, &t0, &t1, tag, &ifail);
        return ifail;
    }
    case 'e':
        // The exact ellipse is a whole, untrimmed one, so it serves only when pstrim is off. The
        // B-spline road covers the trimmed case and also steps in when the kernel refuses the
        // ellipse.
        if (!pstrim && create_ellipse_ps(c, sense, tag) == 0) return 0;
        return conic_bspline_road(c, sense, tag);
    case 'h':
    case 'p':
        return conic_bspline_road(c, sense, tag);
    default:
        return -1;
    }
}

int create_string_curve_ps(string* s, int sense, int* tag)
{
    if (!s || s->nsections < 1 || !s->sections) return report_error_ps("Error in creation of string curve\n");
    // A single segment becomes a straight line given by a point and a direction. The direction
    // keeps the length of the segment; it is not made a unit vector.
    if (s->nsections == 1 && s->sections[0].npoints == 2) {
        const double* a = s->sections[0].points[0];
        const double* b = s->sections[0].points[1];
        double p[3], d[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = a[i] / scale_factor;
            d[i] = (b[i] - a[i]) / scale_factor;
        }
        int ifail = 0;
        CRLICU(p, d, tag, &ifail);
        return ifail;
    }
    // Every section in order, each starting where the one before ended, as one polyline.
    std::vector<double> points;
    // The points here are still in gco units, so the tolerance of 1e-9 kernel units is scaled up
    // to match.
    const double join_tol = 1e-9 * scale_factor;
    for (int k = 0; k < s->nsections; ++k) {
        const string_section& sec = s->sections[k];
        // Empty sections are passed over, and the next one must join the last point collected so
        // far.
        if (sec.npoints < 1 || !sec.points) continue;
        int first = 0;
        if (!points.empty()) {
            // This pointer is valid only until the insert below, which may move the vector's
            // storage.
            const double* last = &points[points.size() - 3];
            double gap = std::sqrt((sec.points[0][0] - last[0]) * (sec.points[0][0] - last[0]) +
                                   (sec.points[0][1] - last[1]) * (sec.points[0][1] - last[1]) +
                                   (sec.points[0][2] - last[2]) * (sec.points[0][2] - last[2]));
            if (gap > join_tol) return report_error_ps("Error in creation of string curve - section %d does not join\n", k);
            // The shared point is taken once, so sections of 3 and 4 points give 6 points. A
            // repeated point would make a segment of zero length.
            first = 1;
        }
        for (int j = first; j < sec.npoints; ++j) points.insert(points.end(), sec.points[j], sec.points[j] + 3);
    }
    int n = static_cast<int>(points.size() / 3);
    if (n < 2) return report_error_ps("Error in creation of string curve\n");
    string* whole = create_string(STRING_OP_ARRAY, n, points.data(), 304);
    pcurve* pc = nullptr;
    int result = whole && convert_string_to_pcurve(whole, &pc) == 0 && pc ? create_bspline_curve_ps(&pc, sense, tag) : -1;
    free_pcurve(&pc);
    free_string(&whole);
    return result;
}

// Builds the kernel curve from copies of the knots and poles, which are cleaned before the call.
// The pcurve behind address may be replaced by trimming or repair, so callers must store the
// pointer back or free the new one. A second pass is made only after fix_degen_pcurve has reported
// a change.
int create_bspline_curve_ps(pcurve** address, int sense, int* tag)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        pcurve* c = *address;
        // A trim that fails is recorded, and the curve is still built from whatever *address then
        // holds.
        if (c->trim && trim_pcurve_to_range(address) != 0) {
            print_error_msg("Error trimming gco curve \n");
            error_count = 1;
        }
        c = *address;
        int degree = c->degree, npoles = c->npoints, order = degree + 1;
        int dim = c->rational == 1 ? 4 : 3;
        int nknots = npoles + order;
        std::vector<double> knots(static_cast<size_t>(nknots));
        make_kernel_knot_vector(c->form, c->knots, npoles, degree, knots.data());
        // Reversing a curve mirrors its knots as well as its poles. For a cubic with 5 poles,
        // {0,0,0,0,1,3,3,3,3} becomes {0,0,0,0,2,3,3,3,3}: the short first span is now the last.
        if (sense == -1 && c->form == 'n') {
            std::vector<double> mirrored(knots.size());
            double last = knots[static_cast<size_t>(nknots - 1)];
            for (int j = 0; j < nknots; ++j) mirrored[static_cast<size_t>(nknots - 1 - j)] = last - knots[static_cast<size_t>(j)];
            knots = mirrored;
        }
        std::vector<std::vector<double>> poles(static_cast<size_t>(npoles));
        for (int j = 0; j < npoles; ++j) {
            const double* p = c->points[sense == -1 ? npoles - 1 - j : j];
            // Each pole is kept as its own small vector, so that the clean-up can remove one
            // without shifting coordinates by hand.
            std::vector<double>& q = poles[static_cast<size_t>(j)];
            for (int i = 0; i < 3; ++i) q.push_back((p[i] + c->origin[i]) / scale_factor);
            if (dim == 4) q.push_back(p[3]);
        }
        // Knot clean-up: a triple interior knot of a cubic whose middle pole lies on the straight
        // polygon of its neighbours is removed with that pole.
        double w = 1e-7 * (knots[static_cast<size_t>(npoles)] - knots[0]);
        // w is one part in ten million of the parameter range, so equal knots are judged in
        // proportion to the curve's own parametrisation.
        if (degree == 3) {
            auto dist = [&](const std::vector<double>& a, const std::vector<double>& b) {
                double s2 = 0;
                for (size_t i = 0; i < a.size(); ++i) s2 += (a[i] - b[i]) * (a[i] - b[i]);
                return std::sqrt(s2);
            };
            double v = knots[static_cast<size_t>(degree)];
            int cnt = 1;
            // Only interior knots are visited. The upper limit is read afresh each time because
            // npoles shrinks with every removal.
            for (int i = order; i <= npoles - 1 && i < static_cast<int>(knots.size()) - 1; ++i) {
                double k = knots[static_cast<size_t>(i)];
                if (k - v <= w) {
                    ++cnt;
                } else {
                    v = k;
                    cnt = 1;
                }
                // The next knot must be clearly larger, so that i is the last of exactly three
                // equal knots. The curve then passes through pole i-3 at that knot, with G before
                // it and E after it.
                if (cnt == 3 && i >= 4 && knots[static_cast<size_t>(i + 1)] - v > w) {
                    const std::vector<double>& G = poles[static_cast<size_t>(i - 4)];
                    const std::vector<double>& F = poles[static_cast<size_t>(i - 3)];
                    const std::vector<double>& E = poles[static_cast<size_t>(i - 2)];
                    double ef = dist(E, F), fg = dist(F, G), eg = dist(E, G);
                    // The two legs add up to the direct distance only when F lies between G and E.
                    // If all three poles coincide, both sides are zero and nothing is removed.
                    if (ef + fg - eg < 1e-7 * (ef + fg)) {
                        double d = knots[static_cast<size_t>(i + 1)];
                        double a = knots[static_cast<size_t>(i - 3)];
                        // H is the value of the next knot at which the speeds on both sides of F
                        // agree. With knots {0,0,0,0,1,1,1,2,2,2,2}, fg = 1 and ef = 2, eg is 3
                        // and H is 3. The next knot is 2, so the later knots move up by 1, giving
                        // {0,0,0,0,1,1,3,3,3,3}. When F and G coincide, no shift is made.
                        double H = fg > 0 ? a + (knots[static_cast<size_t>(i)] - a) * eg / fg : d;
                        double shift = std::fabs(d - H) > w ? H - d : 0.0;
                        // One knot and one pole go together, which keeps the number of knots equal
                        // to npoles plus order. The shift must follow the erase, as index i then
                        // already refers to the next knot.
                        knots.erase(knots.begin() + i);
                        for (size_t j = static_cast<size_t>(i); j < knots.size(); ++j) knots[j] += shift;
                        poles.erase(poles.begin() + (i - 3));
                        --npoles;
                        // Position i now holds the next knot, which the loop will step past, so it
                        // is counted here as the first of its group.
                        v = knots[static_cast<size_t>(i)];
                        cnt = 1;
                    }
                }
            }
        }
        if (degree == 1 && dim == 3) {
            // A polyline: a pole on the straight line between its neighbours goes with its knot,
            // so that a straight generator (also one extended at its ends) has no crease.
            auto dist = [](const std::vector<double>& a, const std::vector<double>& b) {
                return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
            };
            // j moves on only when a pole is kept; after a removal the new pole at j is tested
            // against the same left neighbour. Poles at x = 0, 1 and 3 give 1 + 2 - 3 = 0, so the
            // middle one goes and the knots {0,0,1,2,2} become {0,0,2,2}. A polyline that doubles
            // back fails the test and keeps its corner.
            for (int j = 1; j + 1 < npoles;) {
                const std::vector<double>& E = poles[static_cast<size_t>(j - 1)];
                const std::vector<double>& F = poles[static_cast<size_t>(j)];
                const std::vector<double>& G = poles[static_cast<size_t>(j + 1)];
                double ef = dist(E, F), fg = dist(F, G), eg = dist(E, G);
                if (ef + fg - eg < 1e-7 * (ef + fg)) {
                    poles.erase(poles.begin() + j);
                    // With the doubled first knot, pole j of a degree 1 curve belongs to knot j +
                    // 1.
                    knots.erase(knots.begin() + (j + 1));
                    --npoles;
                } else {
                    ++j;
                }
            }
        }
        // Mirroring and shifting can leave tiny backward steps through rounding. Steps smaller
        // than w are levelled from left to right, each against the already corrected knot before
        // it; larger ones are left alone.
        for (size_t j = 1; j < knots.size(); ++j)
            if (knots[j] < knots[j - 1] && knots[j - 1] - knots[j] < w) knots[j] = knots[j - 1];
        std::vector<double> flat;
        for (const auto& q : poles) flat.insert(flat.end(), q.begin(), q.end());
        int none = 0, ifail = 0;
        CRBSPC(&dim, &order, &npoles, flat.data(), knots.data(), &none, nullptr, tag, &ifail);
        if (ifail == 0) return 0;
        // The repair works on the gco record, not on the copies, so knots and poles must be built
        // again from the start. It is tried once; otherwise the kernel's error is reported.
        if (attempt == 0 && fix_degen && fix_degen_pcurve(*address, 1e-5 / units_factor) == 1) continue;
        return report_error_ps("Error %d in creation of pcurve\n", ifail);
    }
    return -1;
}

// The string itself stays with the caller; only the temporary pcurve is freed. The direction is
// always forward, as generators have no sense of their own here.
int create_string_generator_curve_ps(string* s, int* tag)
{
    pcurve* pc = nullptr;
    if (convert_string_to_pcurve(s, &pc) != 0 || !pc) return -1;
    int result = create_bspline_curve_ps(&pc, 1, tag);
    free_pcurve(&pc);
    return result;
}

int create_conic_generator_curve_ps(conic* c, int* tag)
{
    if (c->form == 'a') {
        int circle = 0;
        if (create_circle_ps(c, 1, &circle) != 0) return -1;
        double pts[6];
        if (arc_end_points(c, pts, pts + 3) != 0) return -1;
        int two = 2, ifail = 0;
        // A generator arc is bounded by its two end points whatever pstrim says, unlike the arcs
        // made by create_conic_curve_ps.
        CRCUPC(&circle, pts, tag, &two, &ifail);
        return ifail;
    }
    if (c->form == 'e' || c->form == 'h' || c->form == 'p') return conic_bspline_road(c, 1, tag);
    return -1;
}

int create_generator_curve_ps(generator* g, int* tag)
{
    if (!g || !g->curve) return -1;
    switch (g->curve_type) {
    case GCO_CONIC:
        return create_conic_generator_curve_ps(static_cast<conic*>(g->curve), tag);
    case GCO_STRING:
        return create_string_generator_curve_ps(static_cast<string*>(g->curve), tag);
    case GCO_PCURVE: {
        pcurve* pc = static_cast<pcurve*>(g->curve);
        int result = create_bspline_curve_ps(&pc, 1, tag);
        // Stored back even after a failure, because the old pcurve may already have been replaced
        // and the generator must not keep a stale pointer.
        g->curve = pc;
        return result;
    }
    default:
        return -1;
    }
}

// Unlike create_surface_ps, this reports nothing for an unsupported type or missing data: it
// returns -1 and leaves type_name untouched. For a supported type the name is written before the
// curve is made, so it is there even when the creation fails.
int create_curve_ps(gco_data* entry, int sense, char* type_name, int* tag)
{
    int type = entry && entry->header ? entry->header->type : 0;
    void* data = entry ? entry->data : nullptr;
    if (!data) return -1;
    switch (type) {
    case GCO_CONIC: {
        conic* c = static_cast<conic*>(data);
        if (type_name) std::snprintf(type_name, 10, "%s", c->form == 'a' ? "arc" : "conic");
        return create_conic_curve_ps(c, sense, tag);
    }
    case GCO_STRING:
        if (type_name) std::snprintf(type_name, 10, "string");
        return create_string_curve_ps(static_cast<string*>(data), sense, tag);
    case GCO_PCURVE: {
        if (type_name) std::snprintf(type_name, 10, "pcurve");
        pcurve* pc = static_cast<pcurve*>(data);
        int result = create_bspline_curve_ps(&pc, sense, tag);
        // The record must follow any replacement of its pcurve, whether or not the kernel curve
        // was made.
        entry->data = pc;
        return result;
    }
    default:
        return -1;
    }
}

// Takes the point of curve_a at t, finds the matching parameter on curve_b by inversion and
// compares the tangents there. eval_a and eval_b each receive a point followed by a first
// derivative, so they need room for at least 6 values. After a result of -1, cosine and distance
// are not set, although other outputs may have been written.
int compare_curve_tangents_at_param(gco_data* entries, int curve_a, int curve_b, double t, int sense_a, int sense_b,
                                    double* eval_a, double* eval_b, double* cosine, double* distance, double* t_b)
{
    if (eval_gco_curve_derivs(entries, curve_a, 1, &t, 0, eval_a) != 0) return -1;
    double foot[3], dist = 0;
    if (invert_point_on_gco_curve(entries, curve_b, eval_a, foot, t_b, &dist) != 0) return -1;
    if (eval_gco_curve_derivs(entries, curve_b, 1, t_b, 0, eval_b) != 0) return -1;
    const double* ta = eval_a + 3;
    const double* tb = eval_b + 3;
    double la = ta[0] * ta[0] + ta[1] * ta[1] + ta[2] * ta[2];
    double lb = tb[0] * tb[0] + tb[1] * tb[1] + tb[2] * tb[2];
    // These are squared lengths, so a tangent shorter than 1e-5 counts as having no direction. The
    // check also keeps the division below away from zero.
    if (la < 1e-10 || lb < 1e-10) return -1;
    *cosine = sense_a * sense_b * (ta[0] * tb[0] + ta[1] * tb[1] + ta[2] * tb[2]) / std::sqrt(la * lb);
    // The gap is taken between the two evaluated points and stays in the units of the gco curves,
    // with no scaling to kernel units.
    double dx = eval_a[0] - eval_b[0], dy = eval_a[1] - eval_b[1], dz = eval_a[2] - eval_b[2];
    *distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return 0;
}
