// Face orientation checks: every face gets its first curvelist (the uv curves of its edge
// uses) here, and the signed uv area of its loops decides whether the face must be reversed so
// that its loops run the right way round in the parameter space of its surface; a face whose
// loops enclose no area (a whole closed surface bounded by its seam and poles) is turned by
// the senses alone. Also the choice of the lemon part of a self-intersecting torus and the
// curvelist of faces with several loops on closed surfaces.
#include "reader/body_reader.h"

#include "blockops/face_reversal.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_uv_area.h"
#include "geom/eval/base/analytic_recognition.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/nurbs/conversions/psurface_to_srev.h"
#include "model/record_lifecycle.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>

namespace {

// Fit tolerance (model units) of the reader's curvelists.
const double CURVELIST_TOL = .001;
// Below this uv area a cone face counts as degenerate (a band round the apex).
const double SMALL_CONE_AREA = 1e-4;
// Distance tolerance of the recognition of a psurface as an analytic surface of revolution.
const double PSURFACE_RECOGNITION_TOL = .001;
// Fraction of the torus's u range by which a face's uv box may overhang it.
const double TORUS_BOX_SLACK = 1e-4;
// Distance (model units) within which the edges of a face lie on a part of a torus: the fit
// tolerance of the reader's curvelists.
const double TORUS_EDGE_GAP = CURVELIST_TOL;
// Points sampled along each edge curve of a face to find how far its edges lie from a torus.
const int TORUS_EDGE_SAMPLES = 9;
// Below this fraction of its surface's parameter box, the uv area of a face's loops on a
// closed surface is no area at all: the loops are seams and poles, whose uses cancel.
const double NO_UV_AREA_FRACTION = 1e-9;

face* face_of(gco_block* block, int face_id) { return static_cast<face*>(block->items[face_id].data); }

int surface_type(gco_block* block, int face_id) {
    const int surface_id = face_of(block, face_id)->surfid;
    const entity_header* header = block->items[surface_id].header;
    return header ? header->type : 0;
}

void reverse_face(gco_block* block, int face_id) {
    reverse_gco_face(reinterpret_cast<face**>(&block->items[face_id].data));
}

// The curvelist at the reader's tolerance, keeping the face's he_id (the builder marks a
// failure there). 0 or -1.
int rebuild_curvelist(gco_block* block, int face_id) {
    const int32_t own_id = block->items[face_id].he_id;
    const int result = make_face_curvelist_tol(block->items, face_id, CURVELIST_TOL, 0);
    block->items[face_id].he_id = own_id;
    return result == 0 ? 0 : -1;
}

// Builds the face's curvelist, with the sampled fallback. 0 built (he_id kept), 1 built by the
// fallback (he_id 1), -1 neither worked.
int build_curvelist(gco_block* block, int face_id) {
    gco_data* items = block->items;
    const int32_t own_id = items[face_id].he_id;
    if (rebuild_curvelist(block, face_id) == 0) return 0;
    if (debug_on) {
        print_error_msg("Error in make_face_curvelist_tol for face %d\n", face_id);
        print_gco_face(face_of(block, face_id));
        print_gco_surface(items, face_of(block, face_id)->surfid);
    }
    const bool simple = make_face_simple_curvelist(items, face_id) == 0;
    if (simple) {
        items[face_id].he_id = 1;
        if (debug_on) {
            print_debug_msg("make_face_simple_curvelist successful for face %d\n", face_id);
            print_gco_face(face_of(block, face_id));
        }
    } else {
        items[face_id].he_id = own_id;
    }
    print_debug_msg("make_face_simple_curvelist was : %s\n", simple ? "Successful" : "failed");
    return simple ? 1 : -1;
}

// The largest distance from points sampled along the face's edge curves to the torus as its
// major radius now makes it (the outer part for a positive one, the spindle for a negative
// one): the points are found on the tube circle of their own half-plane through the axis.
// Near the axis, where the two parts meet, both measure alike; away from it the part the face
// lies on measures about 0 and the other clearly more. Infinity when no edge can be sampled.
double face_edge_gap_to_torus(gco_block* block, int face_id) {
    const face* f = face_of(block, face_id);
    const torus* t = static_cast<const torus*>(block->items[f->surfid].data);
    double params[TORUS_EDGE_SAMPLES];
    for (int i = 0; i < TORUS_EDGE_SAMPLES; i++) params[i] = static_cast<double>(i) / (TORUS_EDGE_SAMPLES - 1);
    int uses = 0;
    for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
    double gap = -1.0;
    for (int i = 0; i < uses; i++) {
        const int edge_id = f->edgeptr[i];
        if (edge_id <= 0 || edge_id >= block->count || !block->items[edge_id].data) continue;
        const edge* e = static_cast<const edge*>(block->items[edge_id].data);
        double points[3 * TORUS_EDGE_SAMPLES];
        if (eval_gco_curve(block->items, e->curvid, TORUS_EDGE_SAMPLES, params, 1, points) != 0) continue;
        for (int k = 0; k < TORUS_EDGE_SAMPLES; k++) {
            double foot[9], uv[2];
            if (invert_point_on_torus(points + 3 * k, t, foot, uv) != 0) continue;
            const double dx = foot[0] - points[3 * k], dy = foot[1] - points[3 * k + 1], dz = foot[2] - points[3 * k + 2];
            gap = std::max(gap, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    return gap < 0.0 ? HUGE_VAL : gap;
}

// Whether the face's uv box lies inside the torus's u range (with a little slack).
bool face_fits_torus(gco_block* block, int face_id) {
    const torus* t = static_cast<const torus*>(block->items[face_of(block, face_id)->surfid].data);
    int uclosed = 0, vclosed = 0;
    double torus_box[4], face_box[4];
    get_torus_closed_condition(t, &uclosed, &vclosed, torus_box);
    if (rebuild_curvelist(block, face_id) != 0) return false;
    if (get_face_uv_extents(face_of(block, face_id), face_box) != 0) return false;
    const double slack = TORUS_BOX_SLACK * (torus_box[2] - torus_box[0]);
    return face_box[0] > torus_box[0] - slack && face_box[2] < torus_box[2] + slack;
}

// Whether the face's loops, of signed uv area `area`, enclose no area on a closed surface: a
// face bounded by its seam and poles alone covers the whole surface, and its loops then tell
// nothing of its direction, which the face and surface senses alone give.
bool loops_enclose_no_area(gco_block* block, int face_id, double area) {
    int uclosed = 0, vclosed = 0;
    double box[4];
    if (get_surface_closed_condition(block->items, face_of(block, face_id)->surfid, &uclosed, &vclosed, box) != 0)
        return false;
    if (!uclosed && !vclosed) return false;
    return std::fabs(area) <= NO_UV_AREA_FRACTION * std::fabs((box[2] - box[0]) * (box[3] - box[1]));
}

// The analytic type of a psurface recognised as a surface of revolution and that as a
// cylinder, cone, sphere or torus (tolerance .001); 0 when either recognition fails. The
// temporary surfaces are freed.
int recognised_psurface_type(gco_block* block, int face_id) {
    const int surface_id = face_of(block, face_id)->surfid;
    const psurface* s = static_cast<const psurface*>(block->items[surface_id].data);
    srevolution* srev = nullptr;
    if (!s || convert_psurface_to_srev(s, &srev, PSURFACE_RECOGNITION_TOL) != 0) return 0;
    void* analytic = nullptr;
    int type = 0, sense = 0;
    if (srev_to_analytic_surface(srev, PSURFACE_RECOGNITION_TOL, &analytic, &type, &sense) != 0) type = 0;
    free_srevolution(&srev);
    // The analytic records own nothing further.
    if (analytic) free_flat_record(&analytic);
    return type;
}

}  // namespace

int check_face_dirn_opposite_inv(gco_block* block, int face_id) {
    if (build_curvelist(block, face_id) < 0) {
        print_warn_msg("Check_face_dirn-Warning - error calculating edges for face\n");
        block->items[face_id].he_id = 1;
        reverse_face(block, face_id);
        return 0;
    }
    double area = 0.0;
    const bool have_area = calc_face_uv_area(block->items, face_id, &area) == 0;
    if (have_area && area > 0.0) {
        reverse_face(block, face_id);
        print_debug_msg("Check_face_dirn - face reversed\n");
        return 0;
    }
    switch (surface_type(block, face_id)) {
    case GCO_TORUS:
        reverse_face(block, face_id);
        print_debug_msg("Check_face_dirn - torus face reversed\n");
        break;
    case GCO_CONE:
        reverse_face(block, face_id);
        print_debug_msg("face_dirn - cone face reversed\n");
        if (std::fabs(area) >= SMALL_CONE_AREA && reverse_cone) {
            double again = 0.0;
            if (calc_face_uv_area(block->items, face_id, &again) == 0 && again > 0.0) {
                reverse_face(block, face_id);
                print_debug_msg("Check_face_dirn - cone face UN reversed\n");
            }
        }
        break;
    case GCO_SPHERE:
        reverse_face(block, face_id);
        print_debug_msg("Check_face_dirn - sphere face reversed\n");
        break;
    case GCO_PSURFACE:
        // Reversed like the analytic surface it is recognised as; other psurfaces stay.
        switch (recognised_psurface_type(block, face_id)) {
        case GCO_TORUS:
        case GCO_SPHERE:
            reverse_face(block, face_id);
            print_debug_msg("Check_face_dirn - psurface face reversed\n");
            break;
        case GCO_CONE:
            reverse_face(block, face_id);
            if (std::fabs(area) < SMALL_CONE_AREA) {
                print_debug_msg("Check_face_dirn - psurface face reversed\n");
                break;
            }
            print_debug_msg("face_dirn - cone face reversed\n");
            {
                double again = 0.0;
                if (calc_face_uv_area(block->items, face_id, &again) == 0 && again > 0.0) {
                    reverse_face(block, face_id);
                    print_debug_msg("Check_face_dirn - cone face UN reversed\n");
                }
            }
            break;
        default:
            // An ellipsoid or another closed surface that no analytic type describes.
            if (have_area && loops_enclose_no_area(block, face_id, area)) {
                reverse_face(block, face_id);
                print_debug_msg("Check_face_dirn - psurface face reversed\n");
            }
            break;
        }
        break;
    default:
        if (have_area && loops_enclose_no_area(block, face_id, area)) {
            reverse_face(block, face_id);
            print_debug_msg("Check_face_dirn - face reversed\n");
            break;
        }
        print_warn_msg("Check_face_dirn-Warning - face direction reverse flag area %f\n", area);
        break;
    }
    return 0;
}

int check_face_dirn_coincide_inv(gco_block* block, int face_id) {
    if (build_curvelist(block, face_id) < 0) {
        print_warn_msg("Check_face_dirn_chk-Warning - error calculating edges for face\n");
        block->items[face_id].he_id = 1;
        return 0;
    }
    double area = 0.0;
    const int type = surface_type(block, face_id);
    if (calc_face_uv_area(block->items, face_id, &area) == 0 && area >= 0.0 && type != GCO_TORUS && type != GCO_SPHERE &&
        !loops_enclose_no_area(block, face_id, area)) {
        print_debug_msg("Check_face_dirn - face needs to be reversed\n");
        reverse_face(block, face_id);
    }
    return 0;
}

int check_lemon_torus_face_inv(gco_block* block, int face_id) {
    if (surface_type(block, face_id) != GCO_TORUS) return 0;
    torus* t = static_cast<torus*>(block->items[face_of(block, face_id)->surfid].data);
    if (!(t->major_radius >= 0.0 && t->major_radius < t->minor_radius)) return 0;
    int uclosed = 0, vclosed = 0;
    double box[4];
    get_torus_closed_condition(t, &uclosed, &vclosed, box);
    if (uclosed) return 0;
    // The uv box alone does not tell the parts apart near the axis, where the points of the
    // spindle find feet on the outer part inside its range: a face stays on the outer part
    // when its edges lie on it too, and goes to the spindle when they lie nearer to that.
    const bool fits_outer = face_fits_torus(block, face_id);
    const double outer_gap = face_edge_gap_to_torus(block, face_id);
    if (fits_outer && outer_gap <= TORUS_EDGE_GAP) return 0;
    t->major_radius = -t->major_radius;
    if (face_fits_torus(block, face_id) && (!fits_outer || face_edge_gap_to_torus(block, face_id) < outer_gap)) {
        print_debug_msg("Lemon Torus reverse face\n");
        reverse_face(block, face_id);
        return 0;
    }
    t->major_radius = -t->major_radius;
    return 0;
}

int order_closed_surface_loops_inv(gco_block* block, int face_id) {
    if (face_of(block, face_id)->ndom < 2) return 0;
    int uclosed = 0, vclosed = 0;
    double box[4];
    if (get_surface_closed_condition(block->items, face_of(block, face_id)->surfid, &uclosed, &vclosed, box) != 0)
        return -1;
    if (rebuild_curvelist(block, face_id) != 0) return -1;
    return compute_face_loop_uv_area(face_of(block, face_id), uclosed, vclosed, box);
}
