// The three face curvelist builders over a face's edge uses.

#include "brep/validate/face_curvelist.h"
#include "brep/validate/uv_curve_release.h"

#include "brep/validate/curvelist_force.h"
#include "brep/validate/degenerate_uv_curves.h"
#include "brep/validate/edge_uv_dispatch.h"
#include "brep/validate/loop_corner_cuts.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_alignment.h"
#include "brep/validate/string_edge_uv.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cstdio>

// Fit tolerance of the second method in the default builder (model units).
static const double POLE_METHOD_TOL = 5e-5;
// Pole match distance of the second method, in millimetres.
static const double POLE_MATCH_MM = 0.01;
// Margin of the mfclt range check, as a fraction of the surface range.
static const double RANGE_CHECK_MARGIN = 0.01;

enum builder_kind { BUILD_DEFAULT, BUILD_TOL, BUILD_SIMPLE };

struct builder_setup {
    builder_kind kind;
    double tol;
    int verbose;
};

// One failure line: straight into the progress stream for the main builders (when verbose),
// through the ERROR printer for the simple one.
static void report_failure(const builder_setup& b, const char* format, int face_id)
{
    if (b.kind == BUILD_SIMPLE) {
        print_error_msg(format, face_id);
        return;
    }
    if (b.verbose != 1 || !progress_stream) return;
    std::fprintf(progress_stream, format, face_id);
    std::fflush(progress_stream);
}

static double pole_match_distance()
{
    return (units_factor > 0 && units_factor < 1000) ? POLE_MATCH_MM / units_factor : POLE_MATCH_MM;
}

static int build_real_edge(gco_data* entries, const face* f, int index, const builder_setup& b, pcurve** out)
{
    const gco_data& entry = entries[f->edgeptr[index]];
    if (!entry.header || entry.header->type != GCO_EDGE || !entry.data) return -1;
    const edge* e = (const edge*)entry.data;
    const int curve = e->curvid, sense = f->direction[index];
    double ends[6];
    if (b.kind == BUILD_SIMPLE) return make_edge_uv_curve_sampled(entries, f->surfid, curve, sense, ends, out);
    const double tol = b.kind == BUILD_TOL ? b.tol : POLE_METHOD_TOL;
    int rc = b.kind == BUILD_TOL ? make_edge_uv_curve_tol(entries, f->surfid, curve, sense, b.tol, ends, out)
                                 : make_edge_uv_curve(entries, f->surfid, curve, sense, ends, out);
    if (rc == 0) return 0;
    rc = make_edge_uv_curve_at_poles(entries, f->surfid, curve, sense, pole_match_distance(), tol, ends, out);
    if (rc == 0 || !make_face_force) return rc;
    const int saved = curvelist_force_flag;
    curvelist_force_flag = 1;
    rc = b.kind == BUILD_TOL ? make_edge_uv_curve_tol(entries, f->surfid, curve, sense, b.tol, ends, out)
                             : make_edge_uv_curve(entries, f->surfid, curve, sense, ends, out);
    curvelist_force_flag = saved;
    return rc;
}

// The mfclt range check: curves reaching more than 1 % beyond the surface's range. True when
// the check failed (the curves are then freed and the warning written).
static bool range_check_failed(gco_data* entries, int face_id, face* f)
{
    int cu = 0, cv = 0;
    double box[4], cbox[4];
    if (get_surface_closed_condition(entries, f->surfid, &cu, &cv, box) != 0) return false;
    if (get_face_uv_extents(f, cbox) != 0) return false;
    const double du = (box[2] - box[0]) * RANGE_CHECK_MARGIN, dv = (box[3] - box[1]) * RANGE_CHECK_MARGIN;
    const bool outside = cbox[0] < box[0] - du || cbox[1] < box[1] - dv || cbox[2] > box[2] + du || cbox[3] > box[3] + dv;
    if (!outside || !f->curvelist) return false;
    const int total = face_use_count(f);
    for (int i = 0; i < total; i++) release_pcurve(&f->curvelist[i]);
    if (progress_stream) {
        std::fprintf(progress_stream, "WARNING: Special mfclt check failure for Face gco %d\n", face_id);
        std::fflush(progress_stream);
    }
    return true;
}

static int build_curvelist(gco_data* entries, int face_id, const builder_setup& b)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    if (b.kind == BUILD_SIMPLE && entries[face_id].he_id == CURVELIST_FAILED) entries[face_id].he_id = CURVELIST_SIMPLE_TRIED;
    int result = 0;
    // First pass: real edges and vertex loops.
    int index = 0;
    for (int l = 0; l < f->ndom; l++) {
        for (int j = 0; j < f->nedges[l]; j++, index++) {
            const int id = f->edgeptr[index];
            if (id == 0) continue;
            pcurve* curve = nullptr;
            int rc;
            if (id > 0) rc = build_real_edge(entries, f, index, b, &curve);
            else rc = make_vertex_loop_uv_curve(entries, f->surfid, -id, &curve);
            if (rc == 0 && curve) {
                release_pcurve(&f->curvelist[index]);
                f->curvelist[index] = curve;
                continue;
            }
            release_pcurve(&curve);
            result = -1;
            if (id > 0 && f->curvelist[index]) continue;
            report_failure(b, id > 0 ? "Error in generation of face %d edge data\n" : "Error in generation of face %d vertex loop data\n",
                           face_id);
            entries[face_id].he_id = CURVELIST_FAILED;
        }
    }
    // Second pass: degenerate edges. A removed use shifts the later ones down, so the same
    // position is visited again.
    int first = 0;
    for (int l = 0; l < f->ndom; first += f->nedges[l], l++) {
        for (int j = 0; j < f->nedges[l];) {
            const int gi = first + j;
            if (f->edgeptr[gi] != 0) {
                j++;
                continue;
            }
            const int before = f->nedges[l];
            if (make_degenerate_edge_uv_curve(entries, face_id, l, j, gi) != 0) {
                report_failure(b, "Error in generation of face %d degenerate edge data\n", face_id);
                entries[face_id].he_id = CURVELIST_FAILED;
                result = -1;
                j++;
                continue;
            }
            f = face_of_entry(entries, face_id);
            if (f->nedges[l] == before) j++;
        }
    }
    if (entries[face_id].he_id == CURVELIST_FAILED) return -1;
    align_face_pcurves_across_seam(f, entries);
    // Edge curves that overshoot each other at a vertex give uv curves that double back at the
    // corner: they are cut where they meet.
    cut_uv_overshoots_at_corners(f);
    if (b.kind == BUILD_TOL && mfclt_check && range_check_failed(entries, face_id, f)) {
        entries[face_id].he_id = CURVELIST_FAILED;
        return -1;
    }
    return result;
}

int make_face_curvelist(gco_data* entries, int face_id)
{
    return build_curvelist(entries, face_id, builder_setup{BUILD_DEFAULT, 0, 1});
}

int make_face_curvelist_tol(gco_data* entries, int face_id, double tol, int verbose)
{
    return build_curvelist(entries, face_id, builder_setup{BUILD_TOL, tol, verbose});
}

int make_face_simple_curvelist(gco_data* entries, int face_id)
{
    return build_curvelist(entries, face_id, builder_setup{BUILD_SIMPLE, 0, 1});
}
