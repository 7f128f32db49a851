/*
 * Compares the box of a face's uv curves with the parameter box of its surface and widens the
 * surface where the curves reach past it. extend_surface_for_trim takes the closure and the box of
 * the surface, gets the curves' box from face_trim_box, and then treats u before v, leaving closed
 * directions alone. Both boxes are measured once, before the first change. How a direction is
 * widened depends on the surface type, and generator_is_string tells whether the face's uv curves
 * must be made again after a change in u.
 */
#include "brep/validate/trim_extension.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>

namespace {

// The box of the control points of the uv curves of the face's real edge uses, starting from
// the first curve's first point, or from the surface box corner when the face starts with a
// vertex loop or a degenerate use.
void face_trim_box(const face* f, const double* box, double* out)
{
    // The order is u min, v min, u max, v max, as in the surface box.
    out[0] = out[2] = box[0];
    out[1] = out[3] = box[1];
    const int uses = face_use_count(f);
    // Starting from a real curve point keeps the surface corner out of the result. Otherwise the
    // corner stays in the box even if no curve comes near it. The curve list must exist when the
    // face has uses.
    if (uses > 0 && f->edgeptr[0] > 0 && f->curvelist[0]) {
        const pcurve* c = f->curvelist[0];
        out[0] = out[2] = c->points[0][0] + c->origin[0];
        out[1] = out[3] = c->points[0][1] + c->origin[1];
    }
    for (int k = 0; k < uses; k++) {
        const pcurve* c = f->curvelist[k];
        if (f->edgeptr[k] <= 0 || !c) continue;
        // The control points enclose the curve, so the box may be larger than the curve needs.
        for (int i = 0; i < c->npoints; i++) {
            const double u = c->points[i][0] + c->origin[0], v = c->points[i][1] + c->origin[1];
            out[0] = std::min(out[0], u);
            out[2] = std::max(out[2], u);
            out[1] = std::min(out[1], v);
            out[3] = std::max(out[3], v);
        }
    }
}

bool generator_is_string(gco_data* entries, int sid, int type)
{
    const generator* g = type == GCO_TCYLINDER ? ((const tcylinder*)entries[sid].data)->generator
                         : type == GCO_SREVOLUTION ? ((const srevolution*)entries[sid].data)->generator
                                                   : nullptr;
    return g && g->curve_type == GCO_STRING;
}

}  // namespace

// A surface closed in both directions returns at once, as there is no open side to extend.
int extend_surface_for_trim(gco_data* entries, int face_id)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    const int sid = f->surfid;
    int cu = 0, cv = 0;
    double box[4];
    if (get_surface_closed_condition(entries, sid, &cu, &cv, box) != 0) return -1;
    if (cu && cv) return 0;
    const int type = entries[sid].header ? entries[sid].header->type : -1;
    double fb[4];
    face_trim_box(f, box, fb);
    for (int dir = 0; dir < 2; dir++) {
        if (dir == 0 ? cu : cv) continue;
        // The margin ignores overshoots from fitting noise. With a span of 10 it is 0.0002, so a
        // curve up to 10.0001 changes nothing while one up to 10.001 widens the surface.
        const double lo = box[dir], hi = box[dir + 2], span = hi - lo, margin = 2e-5 * span;
        const double flo = fb[dir], fhi = fb[dir + 2];
        if (!(flo < lo - margin || fhi > hi + margin)) continue;
        // The new range is the union of both, so despite the trim routines used below the surface
        // never shrinks. Surface 0..10 and curves -0.5..9 give -0.5..10.
        const double a = std::min(lo, flo), b = std::max(hi, fhi);
        const char* failure = dir == 0 ? "Error in surface extension for extrapolated surface trim\n"
                                       : "Error in surface extension for extrapolated surface\n";
        switch (type) {
            case GCO_PSURFACE: {
                // An overshoot larger than the whole span is not extrapolated. For a surface 0..1
                // and curves up to 2.5 the excess of 1.5 exceeds the span of 1. In u the loop
                // still goes on to v; in v nothing is left to do. Only this surface type has the
                // limit.
                if (lo - flo > span || fhi - hi > span) {
                    // The face named, so that a face the extension leaves short can be found.
                    if (dir == 0) {
                        print_info_msg("Large U surface extension for extrapolated surface trim - ignoring (face %d)\n",
                                       face_id);
                        continue;
                    }
                    print_info_msg("Large V surface extension for extrapolated surface trim - ignoring (face %d)\n",
                                   face_id);
                    return 0;
                }
                psurface* s = (psurface*)entries[sid].data;
                if ((dir == 0 ? trim_psurface_u(s, a, b) : trim_psurface_v(s, a, b)) != 0) {
                    print_error_msg("%s", failure);
                    return -1;
                }
                break;
            }
            case GCO_TCYLINDER:
            case GCO_SREVOLUTION:
            case GCO_PLANE: {
                const int r = dir == 0 ? trim_gco_surface_u_range(entries, sid, a, b)
                                       : trim_gco_surface_v_range(entries, sid, a, b);
                if (r != 0) {
                    print_error_msg("Error in surface extension for extrapolated surface trim\n");
                    return -1;
                }
                // Only an extension in u over a string generator leads to new uv curves; planes
                // and extensions in v keep the existing ones.
                if (dir == 0 && type != GCO_PLANE && generator_is_string(entries, sid, type))
                    make_face_curvelist(entries, face_id);
                f = face_of_entry(entries, face_id);
                break;
            }
            case GCO_CYLINDER:
            case GCO_CONE:
            case GCO_SPHERE:
                // Analytic surfaces have no bounded range to extend, in either direction.
                break;
            default:
                print_error_msg("%s", failure);
                print_error_msg("Unsupported surface type\n");
                return -1;
        }
    }
    return 0;
}
