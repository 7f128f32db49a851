// JT B-rep faces: a gco face of a solid becomes a JtkFace with its NURBS surface, one JtkLoop
// per domain and one JtkCoedge per edge use (runs of degenerate uses share one zero-length
// edge), after its curvelist is complete and its surface prepared. Also the face CAD ids of
// free surfaces and the loop closure test.
#include "jtout/geometry/jt_brep_writer.h"

#include "brep/validate/face_analysis_report.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/nurbs/base/curve_measures.h"
#include "jtout/geometry/selection_set_members.h"
#include "jtout/geometry/structure_services.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Curvelist tolerances tried in turn, in millimetres.
static const double CURVELIST_TOL_MM[3] = {1e-6, 1e-4, 1e-2};
// Base of the face CAD ids given out for free surfaces, above the export's entry count.
static const int FACE_CAD_ID_BASE = 1000001;
// Attribute of a surface listing the CAD ids of the faces written for it.
static const int FACE_CAD_IDS_KEY = 30304;

// While this is 0 or more, WR_Face_to_JT gives each face a newly numbered CAD id and passes this
// surface id on so that the id can be recorded there. At -1 a face keeps its own he_id as its CAD
// id.
int current_face_id_surface = -1;

static gco_data* export_entries = nullptr;
// Serves both as the upper bound for surface ids that can record a CAD id and as the offset that
// lifts new ids above the block's own entry numbers.
static int export_entry_count = 0;
static int last_face_cad_id = -1;   // -1 until the first id is given out

int jt_units_code = 2;

// Must run before the faces of a block are written: jt_entry_count and new_face_cad_id depend on
// the block and count stored here. The block is only pointed to, so it has to stay alive for the
// whole export. Resetting the last id restarts the numbering for each export.
void begin_jt_geometry_export(gco_data* entries, int entry_count, int units_code)
{
    jt_units_code = units_code;
    export_entries = entries;
    export_entry_count = entry_count;
    last_face_cad_id = -1;
    current_face_id_surface = -1;
    brep_range_count = 0;
}

int jt_warning_count = 0;

// A temporary block being written (a primitive or free surface made into a solid).
static gco_data* temporary_entries = nullptr;
static int temporary_entry_count = 0;

// Registers the temporary block so that jt_entry_count can answer for it too. Passing null
// withdraws it, and the count is then forced to 0 whatever the caller gives.
void set_jt_temporary_entries(gco_data* entries, int count)
{
    temporary_entries = entries;
    temporary_entry_count = entries ? count : 0;
}

// The block is recognised by its address alone, so a copy of a registered block is unknown here.
// Null and unknown blocks give -1, which keeps them apart from a block that has 0 entries.
int jt_entry_count(const gco_data* entries)
{
    if (entries && entries == export_entries) return export_entry_count;
    if (entries && entries == temporary_entries) return temporary_entry_count;
    return -1;
}

// Gives out consecutive ids and appends each one to the surface's list of ids. The id is used up
// and returned even when the surface cannot record it.
int new_face_cad_id(int surface_id)
{
    // With 500 entries the first id is 500 + 1000001 = 1000501, and the next call gives 1000502.
    last_face_cad_id = last_face_cad_id < 0 ? export_entry_count + FACE_CAD_ID_BASE : last_face_cad_id + 1;
    const int id = last_face_cad_id;
    // Only a surface of the export's block can record the id.
    if (!export_entries || surface_id < 0 || surface_id >= export_entry_count) return id;
    print_info_msg("record cad id [%d] (face) on original surface [%d]\n", id, surface_id);
    char id_text[16];
    std::snprintf(id_text, sizeof id_text, "%d", id);
    bool found = false;
    const attributes* list = export_entries[surface_id].attributes;
    for (int a = 0; list && a < list->count; ++a) {
        const attribute& attr = list->items[a];
        // Only a text attribute with at least one value can be extended; an entry with the same
        // key but another value type is passed over and does not count as found.
        if (attr.key != FACE_CAD_IDS_KEY || attr.value_type != 't' || attr.nvalues < 1) continue;
        found = true;
        // The ids gather in one comma-separated text: "1000501" becomes "1000501,1000502" when the
        // second face is written.
        const std::string text = std::string(attr.values[0].t ? attr.values[0].t : "") + "," + id_text;
        const char* texts[1] = {text.c_str()};
        set_text_attribute_values(export_entries, surface_id, a, 1, texts);
        // Setting the values may change the attribute list, so it is fetched again before the loop
        // goes on with its count and items.
        list = export_entries[surface_id].attributes;
    }
    if (!found) add_text_attribute(export_entries, surface_id, FACE_CAD_IDS_KEY, "capture_related_geom_ents", id_text);
    return id;
}

// The loops' uses lie one after another in the face's arrays, so this sum is also the number of
// entries to expect in edgeptr, direction and curvelist.
static int total_uses(const face* f)
{
    int total = 0;
    for (int l = 0; l < f->ndom; ++l) total += f->nedges[l];
    return total;
}

// Returns 1 when the face has a uv curve for every use, made now or already there, and 0 when it
// must be omitted. Tolerances go from fine to coarse, so a face gets the tightest one that works.
int ensure_face_curvelist(gco_data* entries, int face_id)
{
    const face* f = (const face*)entries[face_id].data;
    if (!f) return 0;
    if (f->curvelist && f->nedges) {
        const int total = total_uses(f);
        int set = 0;
        while (set < total && f->curvelist[set]) ++set;
        // One null curve among the uses is enough to have the whole list made again; a complete
        // list is kept as it is.
        if (set == total) return 1;
    }
    // The tolerances are in millimetres and the builder gets them divided by the unit factor: with
    // a factor of 25.4, 1e-6 becomes about 3.9e-8. A factor that is zero or negative counts as 1,
    // which avoids a division by zero.
    const double unit = units_factor > 0 ? units_factor : 1.0;
    if (make_face_curvelist_tol(entries, face_id, CURVELIST_TOL_MM[0] / unit, 0) == 0) return 1;
    print_warn_msg("failed to generate face %d curves tol 1e-6 mm \n", face_id);
    if (make_face_curvelist_tol(entries, face_id, CURVELIST_TOL_MM[1] / unit, 0) == 0) {
        print_info_msg("successfully generated face %d curves tol 1e-4 mm\n", face_id);
        return 1;
    }
    print_warn_msg("failed to generate face %d curves tol 1e-4 mm \n", face_id);
    if (make_face_curvelist_tol(entries, face_id, CURVELIST_TOL_MM[2] / unit, 1) == 0) {
        print_info_msg("successfully generated face %d curves tol 1e-2 mm\n", face_id);
        return 1;
    }
    print_warn_msg("failed to generate face %d curves tol 1e-2 mm \n", face_id);
    print_warn_msg("Unable to make 2D curves omit face %d\n", face_id);
    return 0;
}

static double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// End (at_end) or start point of a uv curve in the surface's parameters.
static void uv_curve_end(const pcurve* uv, bool at_end, double* out)
{
    const int i = at_end ? uv->npoints - 1 : 0;
    out[0] = uv->points[i][0] + uv->origin[0];
    out[1] = uv->points[i][1] + uv->origin[1];
}

// The closure checks of the joint between use f (ending) and use e (starting). 0 when they
// meet within t, 1 when a distance was reported, -1 when an evaluation failed.
static int check_use_joint(gco_data* entries, int face_id, const face* fr, int f, int e, double t)
{
    const pcurve* uv_f = fr->curvelist[f];
    const pcurve* uv_e = fr->curvelist[e];
    if (!uv_f || !uv_e) return 1;
    int errors = 0;
    double uv[4], surf[6];
    uv_curve_end(uv_f, true, uv);
    uv_curve_end(uv_e, false, uv + 2);
    // One call evaluates both uv points: surf[0..2] is where use f ends on the surface and
    // surf[3..5] is where use e starts.
    if (eval_gco_surface_points(entries, fr->surfid, 2, uv, surf) != 0) {
        print_error_msg("Error in surface %d evaluation", fr->surfid);
        return -1;
    }
    const edge* ef = (const edge*)entries[fr->edgeptr[f]].data;
    const edge* ee = (const edge*)entries[fr->edgeptr[e]].data;
    double d = distance(surf, surf + 3);
    // A gap exactly equal to t still passes. Counting goes on after a failed test, so one call
    // reports every distance that is too large at this joint.
    if (d * d > t * t) {
        print_error_msg("Error on face %d between uv curves %d & %d = %f\n", face_id, fr->edgeptr[f], fr->edgeptr[e], d);
        ++errors;
    }
    double end_f[3], start_e[3];
    // Parameters 0 and 1 are the two ends of a curve. A use that runs forward ends at 1 and starts
    // at 0; a reversed use ends at 0 and starts at 1.
    const double pf = fr->direction[f] >= 1 ? 1.0 : 0.0, pe = fr->direction[e] >= 1 ? 0.0 : 1.0;
    if (eval_gco_curve(entries, ef->curvid, 1, &pf, 1, end_f) != 0) {
        print_error_msg("Error in curve %d evaluation", ef->curvid);
        return -1;
    }
    if (eval_gco_curve(entries, ee->curvid, 1, &pe, 1, start_e) != 0) {
        print_error_msg("Error in curve %d evaluation", ee->curvid);
        return -1;
    }
    d = distance(end_f, start_e);
    if (d * d > t * t) {
        print_error_msg("Error on face %d between curves %d & %d = %f\n", face_id, ef->curvid, ee->curvid, d);
        ++errors;
    }
    // The shared vertex is taken from the ending use only. Both curves are then measured against
    // it, so a starting edge that hangs on a distant vertex shows up as a distance too.
    const int vertex_id = fr->direction[f] >= 1 ? ef->vertid[1] : ef->vertid[0];
    const vertex* v = (const vertex*)entries[vertex_id].data;
    const int curve_ids[2] = {ef->curvid, ee->curvid};
    const double* ends[2] = {end_f, start_e};
    for (int k = 0; k < 2; ++k) {
        double foot[3], param = 0, dist = 0;
        const int c = curve_ids[k];
        const int type = entries[c].header ? entries[c].header->type : (int)GCO_NONE;
        if (!v || invert_point_on_curve_by_type(entries[c].data, type, v->org, foot, &param, &dist) != 0) {
            print_error_msg("Error in curve %d normal calculation", c);
            return -1;
        }
        if (dist > t) {
            print_error_msg("Error on face %d between vertex %d & curve %d = %f\n", face_id, vertex_id, c, dist);
            ++errors;
        }
        d = distance(ends[k], foot);
        if (d * d > t * t) {
            print_error_msg("Error on face %d between curve %d end and vertex %d normal = %f\n", face_id, c, vertex_id, d);
            ++errors;
        }
        // Index k picks matching points: ends[0] goes with surf[0..2] for use f, and ends[1] with
        // surf[3..5] for use e.
        d = distance(ends[k], surf + 3 * k);
        if (d * d > t * t) {
            print_error_msg("Error on face %d between curve %d end and uv curve end = %f\n", face_id, c, d);
            ++errors;
        }
    }
    return errors ? 1 : 0;
}

// Returns 0 when the tested joints close within the tolerance and -1 otherwise, also when the face
// has no curvelist. Joints that are too wide do not stop the walk, so the rest are still reported;
// a failed evaluation ends it at once.
int check_face_closure(gco_data* entries, int face_id, double tolerance)
{
    const face* fr = (const face*)entries[face_id].data;
    if (!fr || !fr->nedges || !fr->curvelist) return -1;
    int result = 0;
    int start = 0;
    for (int l = 0; l < fr->ndom; start += fr->nedges[l], ++l) {
        const int n = fr->nedges[l];
        if (n < 1) continue;
        // The walk starts with the loop's last use as the predecessor, so the first joint tested
        // is the one that closes the loop. In a loop of one use, f equals e and the curve's end is
        // compared with its own start.
        int f = start + n - 1;
        if (fr->edgeptr[f] <= 0 && n > 1) f = start + n - 2;
        for (int j = 0; j < n; ++j) {
            const int e = start + j;
            if (fr->edgeptr[e] <= 0) continue;
            if (fr->edgeptr[f] > 0) {
                const int rc = check_use_joint(entries, face_id, fr, f, e, tolerance);
                if (rc < 0) return -1;
                if (rc > 0) result = -1;
            }
            // Degenerate uses are skipped before this step, so f stays on the last real edge and
            // the joint spans the gap. With uses 0 to 3 and use 2 degenerate, the pairs tested are
            // (3,0), (0,1) and (1,3).
            f = e;
        }
    }
    return result;
}

static bool face_is_printed(int face_id)
{
    // A print_face of 0 selects every face, a positive value the face with that id, and a negative
    // value none.
    return print_face == 0 || (print_face > 0 && print_face == face_id);
}

// End (at_end) or start vertex of the use at face-wide index k.
static int use_vertex(gco_data* entries, const face* f, int k, bool at_end)
{
    if (f->edgeptr[k] <= 0) return -1;
    const edge* e = (const edge*)entries[f->edgeptr[k]].data;
    if (!e) return -1;
    const bool forward = f->direction[k] >= 0;
    // A reversed use runs from vertid[1] to vertid[0], so its start and end vertices swap.
    return at_end ? (forward ? e->vertid[1] : e->vertid[0]) : (forward ? e->vertid[0] : e->vertid[1]);
}

// The zero-length edge of the run of degenerate uses that starts at position p of the loop
// starting at face-wide index `start` (n uses). *last receives the position of the run's last
// use. Null (reported) when no vertex can be found for it.
static JtkEdge* degenerate_run_edge(gco_data* entries, int face_id, const face* f, int start, int n, int p, int* last)
{
    int vertex_id = -1;
    *last = p;
    // Neighbouring degenerate uses are merged into one run. With uses 1 and 2 degenerate in a loop
    // of 4, p = 1 moves q to 3, *last becomes 2, and the vertex is the end of use 0.
    if (p < n - 1) {
        int q = p + 1;
        while (q < n && f->edgeptr[start + q] <= 0) {
            print_debug_msg("SKIP next NON degenerate edge index %d \n", start + q);
            ++q;
        }
        *last = q - 1;
        // A run that opens the loop has no earlier use to look at, so its vertex is the start of
        // the first real edge after it. If the whole loop is degenerate there is no such edge, and
        // the face is omitted.
        if (p == 0) {
            if (q < n) {
                vertex_id = use_vertex(entries, f, start + q, false);
                print_debug_msg("Found next NON degenerate edge %d for face %d\n", f->edgeptr[start + q], face_id);
            } else {
                print_error_msg("Failed to find next NON degenerate edge for face %d\n", face_id);
            }
        } else {
            vertex_id = use_vertex(entries, f, start + p - 1, true);
        }
    } else {
        print_debug_msg("LAST edge degen looking back from edge index %d \n", start + p);
        if (p == 0)
            print_error_msg("unable to look back for NON degenerate edge face %d\n", face_id);
        else
            vertex_id = use_vertex(entries, f, start + p - 1, true);
    }
    if (vertex_id < 0) {
        print_error_msg("unable find vertex for degenerate edge - omit face\n");
        return nullptr;
    }
    print_debug_msg("Generate Degenerate edge with vertex %d \n", vertex_id);
    return create_degenerate_edge_jt(entries, vertex_id, 0);
}

// The face's loops added to jt_face. False when the face must be left out.
static bool add_face_loops(gco_data* entries, int face_id, const face* f, JtkFace* jt_face, int part_index)
{
    int start = 0;
    for (int l = 0; l < f->ndom; start += f->nedges[l], ++l) {
        print_debug_msg("processing Face Edge Loop %d\n", l + 1);
        JtkLoop* loop = JtkEntityFactory::createLoop(-1);
        if (!loop) return false;
        // The first loop gets type 1 and the later ones type 2, so the order of the face's domains
        // decides which loop is marked as the outer one.
        loop->setLoopType(l == 0 ? 1 : 2);
        jt_face->addLoop(loop);
        const int n = f->nedges[l];
        for (int p = 0; p < n; ++p) {
            const int k = start + p;
            JtkCoedge* coedge = JtkEntityFactory::createCoedge(-1);
            if (!coedge) return false;
            loop->addCoedge(coedge);
            JtkEdge* jt_edge = nullptr;
            int uv_index = k;
            if (f->edgeptr[k] > 0) {
                jt_edge = WR_Edge_to_JT(entries, f->edgeptr[k], f->direction[k], part_index);
                if (!jt_edge) {
                    print_error_msg("Failed to process edge [%d] must omit face [%d]\n", f->edgeptr[k], face_id);
                    return false;
                }
                coedge->setSense(f->direction[k]);
            } else {
                int last = p;
                jt_edge = degenerate_run_edge(entries, face_id, f, start, n, p, &last);
                if (!jt_edge) return false;
                // The merged run has a single coedge, which carries the uv curve of the run's last
                // use. Moving p to that use makes the loop continue behind the run, so none of its
                // uses gets a coedge of its own.
                uv_index = start + last;
                p = last;
            }
            coedge->setEdge(jt_edge);
            JtkUVCurve* uv = create_uv_curve_jt(f->curvelist[uv_index]);
            // A uv curve that cannot be made does not reject the face; the coedge simply stays
            // without one.
            if (uv) coedge->setUVCurve(uv);
        }
    }
    return true;
}

JtkFace* WR_Face_to_JT(gco_data* entries, int face_id, int /*colour_system*/, int /*colour_value*/, int part_index,
                       int /*spare*/)
{
    print_debug_msg("processing Face GCO Id %d\n", face_id);
    const face* f = (const face*)entries[face_id].data;
    if (!f || !entries[face_id].header || entries[face_id].header->type != GCO_FACE) {
        print_error_msg("GCO Entity %d is not a face\n", face_id);
        return nullptr;
    }
    const bool printed = face_is_printed(face_id);
    if (printed) {
        print_debug_msg("Print ORIGINAL Face GCO Id %d\n", face_id);
        print_gco_face(f);
        print_gco_surface(entries, f->surfid);
    }
    // This has to come before the closure test, which reads the uv curves and reports a face
    // without a curvelist as not closed.
    if (!ensure_face_curvelist(entries, face_id)) return nullptr;
    if (set_face_closure_tol > 0) {
        if (check_face_closure(entries, face_id, set_face_closure_tol) == -1) {
            print_warn_msg("Face %d not closed (tolerance %f) - omit face\n", face_id, set_face_closure_tol);
            return nullptr;
        }
        print_debug_msg("Face %d is closed (tolerance %f)\n", face_id, set_face_closure_tol);
    }
    // Any nonzero code omits the face, including a curve rebuild that was only partly successful.
    // The step may replace the surface entity and the face's curves, so the closure test above
    // sees the original geometry and everything below sees the prepared one.
    if (prepare_face_surface(entries, face_id) != 0) {
        error_count = 1;
        return nullptr;
    }
    // The face's data is read again because the preparation may have changed it; the same is done
    // before the loops are written.
    f = (const face*)entries[face_id].data;

    int cad_id = -1;
    // A face of a surface being numbered takes a fresh id, even if it has an he_id. Otherwise a
    // positive he_id is used, and a face with neither is created with -1.
    if (current_face_id_surface >= 0) {
        cad_id = new_face_cad_id(current_face_id_surface);
        print_debug_msg("WR_Face_to_JT (CAD ID) geom  [%d] \n", cad_id);
    } else if (entries[face_id].he_id >= 1) {
        cad_id = entries[face_id].he_id;
        print_debug_msg("WR_Face_to_JT (CAD ID) [%d] \n", cad_id);
    }
    JtkFace* jt_face = JtkEntityFactory::createFace(cad_id);
    if (!jt_face) return nullptr;
    JtkNURBSSurface* surface = create_nurbs_surface_jt(entries, f->surfid);
    if (!surface) {
        // A face without its surface cannot be meshed or read: it is left out.
        print_error_msg("Failed to process surface [%d] must omit face [%d]\n", f->surfid, face_id);
        error_count = 1;
        abandon_jt_entity(jt_face);
        return nullptr;
    }
    if (printed) {
        print_gco_surface(entries, f->surfid);
        print_face_analysis(entries, face_id, 0, .001);
    }
    jt_face->setSurface(surface);
    // The surface keeps its own normal; a face that runs against it is marked as reversed instead.
    if (f->dirn < 0) jt_face->reverse();

    // With knot reduction switched on, the uv curves are checked for completeness once more, since
    // add_face_loops reads one for each coedge.
    if (reduce_face_knots && !ensure_face_curvelist(entries, face_id)) {
        abandon_jt_entity(jt_face);
        return nullptr;
    }
    f = (const face*)entries[face_id].data;
    if (printed) print_gco_face(f);
    if (!add_face_loops(entries, face_id, f, jt_face, part_index)) {
        abandon_jt_entity(jt_face);
        return nullptr;
    }
    // The material callback is optional, and a face for which it returns null is written without a
    // material.
    if (jt_structure().entity_material) {
        JtkMaterial* material = jt_structure().entity_material(entries, face_id, (face*)f);
        if (material) jt_face->setMaterial(material);
    }
    const int he_id = entries[face_id].he_id;
    add_entity_to_selection_sets(entries[face_id].attributes, he_id, JT_SET_MEMBER_FACE, part_index);
    if (!disable_part_mapping_table) he_id_part_map.addTo(he_id, part_index);
    print_debug_msg("Completed Face GCO Id %d\n", face_id);
    return jt_face;
}
