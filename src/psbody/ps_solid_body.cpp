// The solid body builder.
#include "psbody/ps_solid_body.h"
#include "psbody/ps_heal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <vector>

#include "blockops/block_copy.h"
#include "blockops/face_reversal.h"
#include "brep/fitting/fix_tables.h"
#include "brep/repair/bow_tie_surfaces.h"
#include "brep/repair/degenerate_vertices.h"
#include "brep/repair/small_feature_removal.h"
#include "brep/repair/solid_analysis.h"
#include "brep/validate/brep_preparation.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_curvelist_simple.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/iso_face_split.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/face_loop_boxes.h"
#include "brep/validate/solid_face_validation.h"
#include "brep/validate/topology_check.h"
#include "brep/validate/uv_hermite_fit.h"
#include "brep/validate/closed_face_trims.h"
#include "geom/eval/base/structure_dumps.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "geom/nurbs/base/psurface_plane_fit.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_geometry.h"
#include "psbody/ps_issues.h"
#include "psbody/ps_open_sheet.h"
#include "psbody/ps_tolerances.h"
#include "psbody/ps_topology.h"
#include "psbody/ps_vertex_fixes.h"

// Builds a kernel solid from a brep entry. It repairs a private block copy of the solid, creates
// bare topology from it, attaches surfaces, curves and points to that topology, and then applies
// tolerances, repair, checking and simplification as the settings ask. The tags array joins these
// stages: position k in faceid, edge_ids or vertex_ids finds its kernel tag at a fixed offset, so
// the face list must not change once the topology exists. Passes that may move the block's entries
// are followed by a refresh of the local pointers, and the exits after the copy share one cleanup.
FILE* ps_timing_file = nullptr;
// Totals add up over successive solids, and they are kept even when no timing file is open.
ps_phase_totals ps_phase_time{};

namespace {

// Size (mm) below which the small-feature analysis flags and removes features.
const double SMALL_FEATURE_TOL_MM = .0025;

// Keeps two clocks for one solid: whole seconds for the row in the timing file and steady-clock
// milliseconds for the running totals. A row is built by call order, with first() writing the id,
// column() adding a value and overall() ending the line. Phases that are switched off add no
// column, so rows made under different settings can differ in length.
struct timing_row {
    time_t start = std::time(nullptr);
    time_t phase = start;
    std::chrono::steady_clock::time_point fine_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point fine_phase = fine_start;
    void add_fine(int index)
    {
        auto now = std::chrono::steady_clock::now();
        ps_phase_time.ms[index] += std::chrono::duration<double, std::milli>(now - fine_phase).count();
        // The same reading closes one phase and opens the next, so no time is lost between them.
        fine_phase = now;
    }
    void column(int index)
    {
        time_t now = std::time(nullptr);
        if (ps_timing_file) std::fprintf(ps_timing_file, ",%d", static_cast<int>(now - phase));
        phase = now;
        add_fine(index);
    }
    void first(int gco_id)
    {
        time_t now = std::time(nullptr);
        if (ps_timing_file) std::fprintf(ps_timing_file, "%d,%d", gco_id, static_cast<int>(now - phase));
        phase = now;
        add_fine(PS_PHASE_COPY);
    }
    void overall()
    {
        if (ps_timing_file) {
            std::fprintf(ps_timing_file, ",%d\n", static_cast<int>(std::time(nullptr) - start));
            std::fflush(ps_timing_file);
        }
        // Measured from the start of the solid and not summed from the phases, so it also holds
        // the time of a phase cut short by an early return.
        ps_phase_time.ms[PS_PHASE_OVERALL] +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fine_start).count();
        ++ps_phase_time.solids;
    }
};

// Planes are not in this set: a plane whose face has a negative dirn is reversed in the face loop
// instead of getting another sense.
bool is_analytic(int type)
{
    return type == GCO_CYLINDER || type == GCO_CONE || type == GCO_SPHERE || type == GCO_TORUS;
}

// Gives 0 for a negative id or an entry without a header. There is no upper bound test, so the id
// must lie inside the block.
int entry_type(gco_data* items, int id)
{
    return id >= 0 && items[id].header ? items[id].header->type : 0;
}

void delete_kernel_list(int tag)
{
    if (tag > 0) {
        int ifail = 0;
        DELENT(&tag, &ifail);
    }
}

// The faults of CHCKEN: their lists are deleted, with the point entity of every fault.
struct check_lists {
    int codes = 0, entities = 0, positions = 0, count = 0;
    // The points are read out before their list is deleted, as the list is the only way to reach
    // them here. Resetting the fields to 0 makes a second call harmless, which matters because
    // both check_body and the final cleanup call this.
    void release()
    {
        delete_kernel_list(codes);
        delete_kernel_list(entities);
        if (positions > 0) {
            std::vector<int> points(static_cast<size_t>(count > 0 ? count : 0));
            int one = 1, ifail = 0;
            if (count > 0) GTTGLI(&positions, &one, &count, points.data(), &ifail);
            if (ifail) {
                print_error_msg("Error in clean up for solid topology\n");
            } else {
                for (int p : points)
                    if (p > 0) {
                        DELENT(&p, &ifail);
                        if (ifail) break;
                    }
            }
            delete_kernel_list(positions);
        }
        codes = entities = positions = count = 0;
    }
};

// Drops the lists of the previous check first, so one check_lists can serve repeated checks. The
// returned ifail tells whether the call worked; the faults found in the body are counted in
// lists->count, and callers need to look at both.
int check_body(int body, check_lists* lists)
{
    lists->release();
    int n_options = 0, token = 0, ifail = 0;
    CHCKEN(&body, &n_options, nullptr, &token, &lists->codes, &lists->entities, &lists->positions, &lists->count, &ifail);
    return ifail;
}

}  // namespace

const char* ps_id_label()
{
    // A label of 20 characters or more is emptied in the global itself, not shortened, so later
    // users of system_label see it empty as well. One of 19 characters passes.
    if (std::strlen(system_label) >= 20) system_label[0] = '\0';
    return system_label;
}

void reset_unavailable_option_notes() {}

void log_gco_tag_map_ps(int gco_id, int he_id, int tag, int error, const char* type_name)
{
    if (gco_tag_map) {
        // info_on is forced on for the map line and then put back, so the map appears even when
        // information messages are switched off.
        int kept = info_on;
        info_on = 1;
        if (tag > 0)
            print_info_msg("GCO_TAG_MAP [%s] : GCO Id [%d] HeId [%d] PS Tag [%d]\n", type_name, gco_id, he_id, tag);
        else
            print_info_msg("GCO_TAG_MAP [%s] : GCO Id [%d] HeId [%d] PS Tag [??]\n", type_name, gco_id, he_id);
        info_on = kept;
    }
    if (error) {
        print_error_msg("Error in Parasolids write on gco id %d %s %d type %s\n", gco_id, ps_id_label(), he_id, type_name);
    } else if (tag > 0) {
        print_write_msg("INFO : gco id %d %s %d Parasolids tag %d ", gco_id, ps_id_label(), he_id, tag);
        print_continue_msg("    ent type %s\n", type_name);
    }
}

// Returns 0 without writing *body when the solid has no data or the short edge removal leaves
// nothing of it, -1 when a stage fails, and otherwise the result of attaching the solid's
// attributes. *body is set once the geometry is attached, so a -1 from the later check can come
// with a tag in it.
int create_solid_body_ps(gco_data* caller_entries, int caller_solid, int* body)
{
    timing_row timing;
    if (!ps_colour_attdef) init_attribute_definitions_ps();
    if (debug_on) {
        print_debug_msg("INFO : Eval brep topology (sol %d)\n", caller_solid);
        check_brep_topology(caller_entries, caller_solid);
    }
    int row = brep_mode == 2 ? find_solid_he_id_row_ps(caller_entries[caller_solid].he_id) : -1;
    gco_block work{};
    bool copied = copy_brep_block(caller_entries, caller_solid, &work) == 0;
    if (!copied) print_info_msg("Failed to copy brep to block\n");
    // The copy puts the solid at index 0 of its own block. When copying fails, the build goes on
    // with the caller's entries, and the passes that need a block are skipped.
    gco_data* items = copied ? work.items : caller_entries;
    int solid_id = copied ? 0 : caller_solid;
    timing.first(caller_solid);

    int* tags = nullptr;
    int* edge_ids = nullptr;
    int* vertex_ids = nullptr;
    check_lists faults;
    int result = -1;
    bool nocheck_read = false;
    int saved12 = 0, saved10 = 0;
    double real_value = 0;
    // Every path after the copy ends here.
    auto finish = [&](int value) {
        faults.release();
        if (copied) free_gco_block(&work);
        std::free(tags);
        std::free(edge_ids);
        std::free(vertex_ids);
        timing.overall();
        return value;
    };

    // Solid repair passes on the work block (the fix needs the block's bounds: only on a copy).
    if (heal && copied) heal_work_solid_ps(&work, solid_id);
    if (copied) {
        // Every corner once: a reader may give each edge its own end vertices.
        if (work.items[solid_id].data) merge_coincident_solid_vertices_ps(work.items, solid_id);
        if (trim_bow_tie_degenerate_surfaces(&work, solid_id) != 0) error_count = 1;
        // Dividing by units_factor turns millimetres into model units: with a factor of 25.4, .05
        // becomes about .00197.
        if (fix_degenerate_surface_vertices(&work, solid_id, .05 / units_factor) != 0)
            print_error_msg("Error in processing of degenerate surface vertices\n");
    }
    brep* solid = nullptr;
    // Block passes may grow the work block (and move its entries): read both again after each.
    auto refresh = [&]() {
        items = copied ? work.items : caller_entries;
        solid = static_cast<brep*>(items[solid_id].data);
    };
    refresh();
    if (!solid) return finish(0);

    // Counted anew at each call because the passes below can add or delete faces; a stored number
    // would go stale inside the loops.
    auto face_count = [&]() {
        int n = 0;
        for (int s = 0; s < solid->nshells; ++s) n += solid->nfaces[s];
        return n;
    };
    for (int k = 0; k < face_count(); ++k) {
        int face_id = solid->faceid[k];
        face* f = entry_type(items, face_id) == GCO_FACE ? static_cast<face*>(items[face_id].data) : nullptr;
        if (!f) continue;
        int uc = 0, vc = 0;
        double box[4];
        // Only a surface closed in u or v goes on from here; one whose closure cannot be found out
        // is skipped too.
        if (get_surface_closed_condition(items, f->surfid, &uc, &vc, box) != 0 || uc + vc < 1) continue;
        bool has_curves = false;
        int uses = 0;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses && f->curvelist; ++u)
            if (f->curvelist[u]) has_curves = true;
        // A single existing curve is enough to leave the face's curve list as it is.
        if (has_curves) continue;
        if (make_face_curvelist(items, face_id) != 0) {
            print_debug_msg("INFO : failure to make_face_curvelist (sol=%d, face=%d)\n", solid_id, k);
            // This fallback is given the whole block, so it may grow it and move the entries; the
            // refresh that follows keeps items and solid valid for the next face.
            if (copied) fill_face_curvelist_simple(&work, face_id);
            refresh();
        }
    }
    if (copied && validate_solid) validate_solid_faces_block(&work, solid_id);
    refresh();
    if (!solid) return finish(0);
    if (fix_pdegen && copied) {
        int before = work.count;
        // The shell sizes, and below them the face ids of the current shell, are copied before any
        // split. Splitting can change faceid while the loop runs, and working from the copies also
        // means that faces created by a split are not visited again.
        std::vector<int> shell_faces;
        for (int s = 0; s < solid->nshells; ++s) shell_faces.push_back(solid->nfaces[s]);
        int start = 0;
        for (int s = 0; s < static_cast<int>(shell_faces.size()); ++s) {
            std::vector<int> ids(solid->faceid + start, solid->faceid + start + shell_faces[static_cast<size_t>(s)]);
            start += shell_faces[static_cast<size_t>(s)];
            for (int face_id : ids) {
                face* f = entry_type(items, face_id) == GCO_FACE ? static_cast<face*>(items[face_id].data) : nullptr;
                if (!f || entry_type(items, f->surfid) != GCO_PSURFACE) continue;
                if (split_degenerate_surface_faces(&work, face_id, 1e-5 / units_factor) != 0)
                    print_error_msg("Error in processing of partially degenerate surface\n");
                refresh();
            }
            // The start is summed again from the current sizes because splits shift the later
            // shells. With shells of 6 and 4 faces, one split that adds a face to the first shell
            // makes the second begin at 7, not 6.
            start = 0;
            for (int k = 0; k <= s; ++k) start += solid->nfaces[k];
        }
        if (work.count > before)
            print_info_msg("Partial Degen Fix has increased num_ents from %d to %d\n", before, work.count);
    }
    if (copied && fix_vertices_from_edges_ps(&work, solid_id) != 0) print_error_msg("Error in initial vertex fixing \n");
    refresh();
    if (!no_brep_prep) {
        int replaced = 0, count = 0, capacity = 0;
        gco_data* prepared = nullptr;
        if (prepare_brep(items, solid_id, &replaced, &prepared, &count, &capacity) != 0) {
            print_error_msg("Error in preparation of brep solid id %d for Parasolid\n", caller_solid);
            return finish(-1);
        }
        if (replaced && prepared) {
            // The prepared block takes the place of the working copy, which is freed first.
            // Setting copied even when the first copy had failed hands the new block to the
            // cleanup and lets the block-only passes below run on it.
            if (copied) free_gco_block(&work);
            work.items = prepared;
            work.count = count;
            work.capacity = capacity;
            copied = true;
            solid_id = 0;
            refresh();
        }
    }
    timing.column(PS_PHASE_PREPARE);

    // A pstolmodel from 1 to 99 turns tolerant modelling on; the same range is tested again after
    // the geometry is attached.
    if (pstolmodel >= 1 && pstolmodel <= 99) {
        if (copied && fix_vertices_from_edges_ps(&work, solid_id) != 0) print_error_msg("Error in vertex fixing \n");
        refresh();
        if (ps_fix_small && copied) {
            // Small features found by the analysis are removed from the work copy.
            const double tol = units_factor > 0 ? SMALL_FEATURE_TOL_MM / units_factor : SMALL_FEATURE_TOL_MM;
            if (check_viewer_tols(&work, solid_id, tol, tol, tol) != 0) {
                print_error_msg("Error in analysis for solid\n");
            } else {
                // Runs only when the analysis succeeded. The tolerance attributes are taken off
                // afterwards whether or not this removal worked.
                if (fix_solid_small_features(&work, tol, solid_id) != 0) print_error_msg("Error in fix analysis for solid\n");
                remove_solid_tolerance_attributes(&work, solid_id);
            }
            refresh();
        }
        if (isolate_face <= 0 && copied) {
            double largest = 0;
            if (check_vertex_edge_extents(&work, solid_id, &largest) != 0)
                print_error_msg("Error in edge and vertex tolerance calcs for tolerant modelling\n");
            refresh();
            if (vertex_check && check_vertex_edge_curve_tols_ps(work.items, solid_id) != 0)
                print_error_msg("Error in checks for vertex edge curve tolerance\n");
            int removed = remove_short_edges_ps(&work, solid_id, pstolmodel);
            refresh();
            // A solid that vanishes here is not a failure: the caller gets 0 and *body stays as it
            // was.
            if (removed != 0 || !solid) {
                print_info_msg("Edge Length checks have removed tiny body\n");
                return finish(0);
            }
        }
        timing.column(PS_PHASE_TOLERANT_1);
    }
    for (int k = 0; k < face_count(); ++k)
        if (entry_type(items, solid->faceid[k]) == GCO_FACE) trim_closed_face_surfaces(items, solid->faceid[k]);
    // Faces whose loops hold no edge (only vertex loops and degenerate uses) are left out.
    for (int k = 0; k < face_count(); ++k) {
        int face_id = solid->faceid[k];
        face* f = entry_type(items, face_id) == GCO_FACE ? static_cast<face*>(items[face_id].data) : nullptr;
        if (!f) continue;
        int uses = 0;
        bool any = false;
        for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
        for (int u = 0; u < uses; ++u)
            if (f->edgeptr[u] > 0) any = true;
        // A face with no loop at all on a surface closed all round is that whole surface.
        if (f->ndom == 0 && surface_is_whole_face(items, f->surfid)) continue;
        // Deleting a face moves the next one into slot k, so k is stepped back to visit it: after
        // face 3 goes, the former face 4 is looked at as number 3. This must be finished before
        // the topology is made, because tags are later matched to faceid by position.
        if (!any && delete_solid_face(items, face_id) == 0) --k;
    }

    int nfaces = 0, nloops = 0, nedges = 0, nverts = 0;
    if (create_brep_topology_ps(items, solid_id, &tags, &edge_ids, &vertex_ids, &nfaces, &nloops, &nedges, &nverts) != 0)
        return finish(-1);
    // The tags are laid out as body, shells, faces, loops, edges, vertices. A box with 1 shell, 6
    // faces, 6 loops, 12 edges and 8 vertices has its faces from 2, its edges from 14 and its
    // vertices from 26.
    const int face_start = 1 + solid->nshells, edge_start = face_start + nfaces + nloops, vertex_start = edge_start + nedges;
    // Without ps_check, interface parameters 12 and 10 are set to 1 and 0 for the ATTGEO calls.
    // They are changed only when both old values could be read, since those are needed to put them
    // back.
    if (!ps_check) {
        int c12 = 12, c10 = 10, i1 = 0, i2 = 0;
        OUINTP(&c12, &saved12, &real_value, &i1);
        OUINTP(&c10, &saved10, &real_value, &i2);
        if (!i1 && !i2) {
            int one = 1, zero = 0;
            SEINTP(&c12, &one, &real_value, &i1);
            SEINTP(&c10, &zero, &real_value, &i2);
            nocheck_read = true;
        }
        if (i1 || i2) print_error_msg("Errors in applying nocheck requirements for ATTGEO %d %d\n", i1, i2);
    }
    timing.column(PS_PHASE_TOPOLOGY);

    // Faces.
    for (int k = 0; k < nfaces; ++k) {
        int face_id = solid->faceid[k];
        face* f = static_cast<face*>(items[face_id].data);
        int s = f->surfid, stype = entry_type(items, s);
        int face_tag = tags[face_start + k];
        // Analytic surfaces carry the face's orientation in the sense. Any other surface of a
        // face against it is reversed while its kernel surface is made (sense 1), except a
        // surface of revolution: its reversal also turns its axis over, which mirrors a part
        // turn, so that face is attached with sense 0 to the surface as it is.
        int sense = 1;
        bool reversed = false;
        if (is_analytic(stype)) {
            // Analytic surfaces use the opposite sense from the others: a dirn of 1 gives 0 here
            // but leaves 1 for a plane or a psurface, and a dirn of -1 gives 1.
            sense = f->dirn <= 0 ? 1 : 0;
        } else if (f->dirn < 0 && stype == GCO_SREVOLUTION) {
            sense = 0;
        } else if (f->dirn < 0) {
            reverse_face_surface(&items[s]);
            reversed = true;
        }
        char name[10] = "";
        int surface = 0;
        int made = create_surface_ps(&items[s], name, &surface);
        // Turned back before the result is looked at, so the entry has its own direction again
        // whether or not the surface was made.
        if (reversed) reverse_face_surface(&items[s]);
        if (made != 0) {
            print_error_msg("Error in creation of surface id %d he-id [%d] for original solid %d\n", s, items[s].he_id,
                            caller_solid);
            return finish(-1);
        }
        if (tolm_diags) log_gco_tag_map_ps(s, items[s].he_id, surface, 0, name);
        int ifail = 0;
        // Sets the mark that ROLBLM returns to below when the attachment is refused and a
        // substitute surface is tried.
        ROLSMK(&ifail);
        ATTGEO(&face_tag, &surface, &sense, &ifail);
        if (ifail && repair_surface_geometry_ps(&surface) == 0) ATTGEO(&face_tag, &surface, &sense, &ifail);
        // Two substitutes are tried for a refused psurface: a plane, if it is flat within .0025
        // mm, or else the same surface cut down to the part its face uses when it is closed. If
        // neither applies, ifail stays 999 and the build ends below.
        if (ifail == 999 && stype == GCO_PSURFACE) {
            psurface* ps = static_cast<psurface*>(items[s].data);
            plane* pl = nullptr;
            int uc = 0, vc = 0;
            double sbox[4], lbox[4];
            if (convert_psurface_to_plane(ps, &pl, .0025 / units_factor) == 0 && pl) {
                int r = 0;
                ROLBLM(&r);
                // The entry poses as a plane just long enough for create_surface_ps to read it.
                // The type and the old record are put back straight after, so the entry still owns
                // ps and the plane can be freed here.
                items[s].header->type = GCO_PLANE;
                items[s].data = pl;
                int plane_tag = 0;
                if (create_surface_ps(&items[s], name, &plane_tag) == 0) ATTGEO(&face_tag, &plane_tag, &sense, &ifail);
                items[s].header->type = GCO_PSURFACE;
                items[s].data = ps;
                std::free(pl);
            } else if (get_surface_closed_condition(items, s, &uc, &vc, sbox) == 0 && uc + vc >= 1 &&
                       get_face_loop_uv_box(f, 0, lbox) == 0) {
                int r = 0;
                ROLBLM(&r);
                // Boxes hold u at 0 and 2 and v at 1 and 3. A closed direction is trimmed only
                // when the loops lie inside the surface range and are shorter than it: for a range
                // of 0 to 1, loops from .2 to .7 trim it to that part, while loops from 0 to 1
                // leave it alone.
                if (uc && lbox[0] >= sbox[0] && lbox[2] <= sbox[2] && lbox[2] - lbox[0] < sbox[2] - sbox[0])
                    trim_psurface_u(ps, lbox[0], lbox[2]);
                if (vc && lbox[1] >= sbox[1] && lbox[3] <= sbox[3] && lbox[3] - lbox[1] < sbox[3] - sbox[1])
                    trim_psurface_v(ps, lbox[1], lbox[3]);
                int again = 0;
                if (create_surface_ps(&items[s], name, &again) == 0) ATTGEO(&face_tag, &again, &sense, &ifail);
                if (!ifail)
                    print_info_msg("INFO : Attachment ok after fix close\n");
                else
                    print_gco_face(f);
            }
        }
        if (ifail) {
            print_info_msg("INFO : A problem (%d) occurred attaching surface %d %s %d to solid %d topology\n", ifail, s,
                           ps_id_label(), items[s].he_id, caller_solid);
            if (ifail == 999) {
                print_info_msg("INFO : ... The Surface Geometry does not pass Parasolid's checks\n");
                print_info_msg("INFO : ... The body will be created by sewing\n");
                print_gco_surface(items, s);
            }
            return finish(-1);
        }
        attach_entity_attributes_ps(items, face_id, face_tag, row);
    }
    timing.column(PS_PHASE_FACES);

    for (int j = 0; j < nedges; ++j) {
        int edge_id = edge_ids[j];
        edge* e = static_cast<edge*>(items[edge_id].data);
        int c = e->curvid, curve = 0;
        char name[10] = "";
        int edge_tag = tags[edge_start + j];
        if (create_curve_ps(&items[c], 1, name, &curve) != 0) {
            print_error_msg("Error in creation of curve id %d he-id [%d] for original solid %d \n", c, items[c].he_id,
                            caller_solid);
            return finish(-1);
        }
        if (tolm_diags) log_gco_tag_map_ps(c, items[c].he_id, curve, 0, name);
        int one = 1, ifail = 0;
        ATTGEO(&edge_tag, &curve, &one, &ifail);
        if (tolm_diags) print_info_msg("TOL_MOD : Curve tag %d attached to PS EDGE tag %d \n", curve, edge_tag);
        // One repair and one more try. Unlike a psurface, a curve has no substitute, so a second
        // refusal ends the build.
        if (ifail && repair_curve_geometry_ps(&curve) == 0) ATTGEO(&edge_tag, &curve, &one, &ifail);
        if (ifail) {
            print_info_msg("INFO : A problem (%d) occurred attaching curve %d %s %d to solid %d topology\n", ifail, c,
                           ps_id_label(), items[c].he_id, caller_solid);
            if (ifail == 999) {
                print_info_msg("INFO : ... The Curve Geometry does not pass Parasolid's checks\n");
                print_info_msg("INFO : ... The body will be created by sewing\n");
                print_edge_curve_debug(items, c);
            }
            return finish(-1);
        }
        attach_entity_attributes_ps(items, edge_id, edge_tag, row);
    }
    timing.column(PS_PHASE_EDGES);

    for (int v = 0; v < nverts; ++v) {
        int vertex_id = vertex_ids[v];
        const vertex* vx = static_cast<const vertex*>(items[vertex_id].data);
        int point = 0, vertex_tag = tags[vertex_start + v];
        if (!vx || create_vertex_point_ps(vx, &point) != 0) {
            print_error_msg("Error in creation of vertex point id %d he-id [%d] for original solid %d\n", vertex_id,
                            items[vertex_id].he_id, caller_solid);
            return finish(-1);
        }
        if (tolm_diags) log_gco_tag_map_ps(vertex_id, items[vertex_id].he_id, point, 0, "vertex point");
        int ifail = 0;
        // A point has no direction, so no sense is passed.
        ATTGEO(&vertex_tag, &point, nullptr, &ifail);
        if (tolm_diags) print_info_msg("TOL_MOD : Point tag %d attached to PS VERTEX tag %d \n", point, vertex_tag);
        if (ifail) {
            print_error_msg("Error %d in attachment of vertex to solid topology\n", ifail);
            return finish(-1);
        }
        attach_entity_attributes_ps(items, vertex_id, vertex_tag, row);
    }
    // The old values return after the last ATTGEO, so the repair and simplification steps below
    // run under the caller's settings again.
    if (nocheck_read) {
        int c12 = 12, c10 = 10, i1 = 0, i2 = 0;
        SEINTP(&c12, &saved12, &real_value, &i1);
        SEINTP(&c10, &saved10, &real_value, &i2);
        if (i1 || i2) print_error_msg("Errors in resetting nocheck requirements for ATTGEO %d %d\n", i1, i2);
    }
    timing.column(PS_PHASE_VERTICES);

    const bool tolerant = pstolmodel >= 1 && pstolmodel <= 99;
    int mark_ifail = 0;
    if (tolerant) {
        // The result of setting the mark is kept for the check further down, which widens
        // tolerances only if this mark was set.
        ROLSMK(&mark_ifail);
        for (int j = 0; j < nedges; ++j) set_edge_tolerance_ps(items, edge_ids[j], &tags[edge_start + j], pstolmodel);
        for (int v = 0; v < nverts; ++v) set_vertex_tolerance_ps(items, vertex_ids[v], &tags[vertex_start + v]);
        if (gco_tag_map) {
            int kept = info_on;
            info_on = 1;
            for (int j = 0; j < nedges; ++j)
                print_info_msg("GCO_TAG_MAP : [Edge  ] GCO Id [%d] HeId [%d] PS Tag [%d]\n", edge_ids[j],
                               items[edge_ids[j]].he_id, tags[edge_start + j]);
            for (int v = 0; v < nverts; ++v)
                print_info_msg("GCO_TAG_MAP : [Vert  ] GCO Id [%d] HeId [%d] PS Tag [%d]\n", vertex_ids[v],
                               items[vertex_ids[v]].he_id, tags[vertex_start + v]);
            info_on = kept;
        }
        timing.column(PS_PHASE_TOLERANT_2);
    }
    *body = tags[0];

    // Repair comes before the check, so CHCKEN judges the repaired body. Edge and face tags are
    // passed as plain slices of tags, which works because each kind lies in one unbroken run.
    if (repair_bodies) {
        repair_edges_ps(nedges, &tags[edge_start]);
        repair_faces_ps(nfaces, &tags[face_start]);
        repair_body_shells_ps(*body);
        timing.column(PS_PHASE_REPAIR);
    }

    int last_ifail = 0;
    if (ps_check) {
        last_ifail = check_body(*body, &faults);
        if (faults.count > 0 && tolerant) {
            if (mark_ifail) {
                print_error_msg("Error %d in roll mark setting for tolerant modelling\n", mark_ifail);
            } else {
                // Up to three rounds with growing tolerance: a pstolmodel of 5 gives 10, 15 and
                // 20. Each round works from the faults of the latest check and is followed by a
                // new one, and the loop stops as soon as no fault is left or the tolerances cannot
                // be applied.
                for (int k = 0; k < 3 && faults.count > 0; ++k) {
                    if (apply_tolerances_for_faults_ps(faults.codes, faults.entities, faults.count, (k + 2) * pstolmodel,
                                                       items, nedges, nverts, edge_start, vertex_start, edge_ids,
                                                       vertex_ids, tags) != 0)
                        break;
                    last_ifail = check_body(*body, &faults);
                    if (!last_ifail && faults.count == 0) break;
                }
            }
        }
        if (faults.count > 0) {
            int report = report_check_faults_ps(*body, faults.codes, faults.entities, faults.positions, faults.count, items,
                                                solid_id, tags, face_start, nfaces, edge_start, nedges, edge_ids);
            // A report of 10 lets the build go on although faults remain; any other value gives
            // the body up.
            if (report != 10) {
                print_error_msg("CHCKEN gives %d errors - MENDEN returns %d\n", faults.count, report);
                print_error_msg("Solid mend unsuccessful\n");
                return finish(-1);
            }
        }
    }
    if (pssimp) {
        int option = 13681, count = 0, ifail = 0;
        SIMPEN(body, &option, &count, &ifail);
        // Replaces the ifail of the check, so with pssimp on the log line below marks the body by
        // how the simplification went. A failure here is reported but does not change the result
        // of the build.
        last_ifail = ifail;
        if (ifail)
            print_error_msg("Error %d trying to Simplify Body Tag %d\n", ifail, *body);
        else if (count > 0)
            print_info_msg("%d Geometry Items Simplified in Body tag %d\n", count, *body);
        timing.column(PS_PHASE_SIMPLIFY);
    }
    // Logged under the caller's id and entry, since inside the work block the solid has index 0.
    log_gco_tag_map_ps(caller_solid, caller_entries[caller_solid].he_id, *body, last_ifail != 0, "solid body");
    if (mprops) print_body_mass_properties_ps(*body);
    result = attach_entity_attributes_ps(items, solid_id, *body, row);
    return finish(result);
}
