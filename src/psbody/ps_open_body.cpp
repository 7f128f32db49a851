// Open-solid bodies, face by face.
#include "psbody/ps_open_body.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "brep/repair/degenerate_vertices.h"
#include "brep/repair/face_edges_on_surface.h"
#include "brep/repair/face_separation.h"
#include "blockops/face_reversal.h"
#include "geom/eval/base/curve_eval.h"
#include "brep/validate/closed_face_trims.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_face_sheet.h"
#include "psbody/ps_geometry.h"
#include "psbody/ps_open_sheet.h"
#include "psbody/ps_piece_preparation.h"
#include "psbody/ps_topology.h"
#include "psbody/ps_sewing.h"
#include "psbody/ps_solid_body.h"
#include "psbody/ps_vertex_fixes.h"

namespace {

// The variable's presence is what counts, not its value, so QNL_DEBUG set to 0 also turns the
// debug lines on.
bool open_debug_on() { return std::getenv("QNL_DEBUG") != nullptr; }

int open_solid_face_count(gco_data* entries, int solid_id)
{
    const brep* b = static_cast<brep*>(entries[solid_id].data);
    int n = 0;
    // A null record gives 0, because b is tested before nshells is read. Shells of 4 and 2 faces
    // give 6.
    for (int s = 0; b && s < b->nshells; ++s) n += b->nfaces[s];
    return n;
}

void open_simplify_body(int tag)
{
    int token = 13681, count = 0, ifail = 0;
    SIMPEN(&tag, &token, &count, &ifail);
    // A failed simplification is reported and nothing more: the caller stores the body's tag
    // either way, so this step can't turn a made face into a failed one.
    if (ifail)
        print_error_msg("Error %d trying to Simplify Body Tag %d\n", ifail, tag);
    else if (count > 0)
        print_write_msg("%d Geometry Items Simplified in Body tag %d\n", count, tag);
}

}  // namespace

int separate_solid_into_pieces_ps(gco_data* entries, int solid_id, pieces_block* out)
{
    gco_data* items = nullptr;
    int used = 0;
    int rc = separate_solid_faces(entries, solid_id, &items, &used);
    // The block takes over the items before rc is looked at, so the pieces_block destructor frees
    // them on the failing return as well. The old contents of out are overwritten, not freed, so
    // it must come in empty.
    out->block.items = items;
    out->block.count = used;
    out->block.capacity = used;
    // A nonzero rc is fatal when not one entry came back. With rc nonzero and, say, 30 entries
    // used, the two lines below are written and the result is still 0, so the caller works on with
    // what it has.
    if (rc != 0 && used == 0) {
        print_error_msg("Error in separation of brep solid faces for Parasolid\n");
        return -1;
    }
    if (rc != 0) {
        print_error_msg("Error detected in separation of brep solid faces\n");
        print_error_msg("...continuing with successfully extracted faces\n");
    }
    return 0;
}

namespace {

// The body check of the wire road: the number of faults (their lists deleted), -1 on failure.
int wire_road_check(int body, const char* one_fault, const char* many_faults)
{
    int codes = 0, entities = 0, positions = 0, count = 0, ifail = 0, n = 0, token = 16303;
    CHCKEN(&body, &n, nullptr, &token, &codes, &entities, &positions, &count, &ifail);
    // A single fault is reported by its code, read as the first entry of the codes list, while
    // several are reported by their number. The format strings come from the caller and must hold
    // exactly one %d for either case.
    if (!ifail && count > 0) {
        int first = 0, one = 1;
        GTINLI(&codes, &one, &one, &first, &ifail);
        if (count == 1)
            print_error_msg(one_fault, first);
        else
            print_error_msg(many_faults, count);
        error_count = 1;
    }
    // The lists belong to this function once CHCKEN has made them. A tag still at 0 means no list
    // was made and is skipped, and the status of the deletion goes into its own variable and is
    // dropped.
    for (int l : {codes, entities, positions})
        if (l > 0) {
            int d = 0;
            DELENT(&l, &d);
        }
    return count;
}

// One wire body of a single edge from its curve and two points; added to the assembly.
// 0, 1 when the next edge use may follow after a failure that ends nothing, -1 to end the loop.
int add_edge_wire_body(gco_data* entries, int face_id, int edge_id, int direction, int assembly)
{
    const int curve_id = static_cast<edge*>(entries[edge_id].data)->curvid;
    char name[16] = "";
    int curve = 0;
    if (create_curve_ps(&entries[curve_id], direction, name, &curve) != 0) {
        print_error_msg("Error in creation of curve id %d for face %d\n", curve_id, face_id);
        error_count = 1;
        return -1;
    }
    double params[2] = {0, 1}, ends[6];
    // For a use against the curve the parameters become 1 and 0, so ends[0..2] is the start of the
    // directed edge and ends[3..5] its end. The same direction went into create_curve_ps above,
    // and the two must agree or curve and vertices would run opposite ways.
    if (direction < 1) std::swap(params[0], params[1]);
    if (eval_gco_curve(entries, curve_id, 2, params, 1, ends) != 0) {
        print_error_msg("Error in evaluation of vertex for curve id %d for face %d\n", curve_id, face_id);
        error_count = 1;
        return -1;
    }
    int points[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        if (create_point_ps(ends + 3 * k, &points[k]) != 0) {
            print_error_msg("Error in creation of vertex for curve id %d for face %d\n", curve_id, face_id);
            error_count = 1;
            return -1;
        }
    // Body, shell, face, loop, edge and its two vertices; the loop holds the edge both ways.
    const int classes[7] = {5006, 5005, 5004, 5003, 5002, 5001, 5001}, ids[7] = {1, 2, 3, 4, 5, 6, 7};
    // Row i holds the children of the item with id i + 1: body 1 has shell 2, down to edge 5 with
    // vertices 6 and 7. The vertices have no row, so childs[5] and childs[6] stay 0, which stands
    // for no children.
    const std::vector<std::vector<int>> children = {{2}, {3}, {4}, {5, -5}, {6, 7}};
    int childs[7] = {0, 0, 0, 0, 0, 0, 0};
    int types_list = 0, ids_list = 0, childs_list = 0;
    bool lists_ok = true;
    // After the first failing list the && chain makes no more of them, and the tags not reached
    // stay 0. The deletion loops below rely on that to remove just the lists that exist.
    for (size_t i = 0; i < children.size(); ++i)
        lists_ok = lists_ok && create_int_list_ps(children[i].data(), static_cast<int>(children[i].size()), &childs[i]) == 0;
    lists_ok = lists_ok && create_int_list_ps(classes, 7, &types_list) == 0 && create_int_list_ps(ids, 7, &ids_list) == 0 &&
               create_tag_list_ps(childs, 7, &childs_list) == 0;
    int kind = 15203, result = 0, state = 0, failing = 0, ifail = 0;
    if (lists_ok) CRTOBY(&kind, &types_list, &ids_list, &childs_list, &result, &state, &failing, &ifail);
    // The lists are input to CRTOBY and are deleted whether or not it worked. The deletion status
    // is written to failing, not to ifail, because ifail and state are tested and printed after
    // these loops.
    for (int l : childs)
        if (l > 0) DELENT(&l, &failing);
    for (int l : {types_list, ids_list, childs_list})
        if (l > 0) DELENT(&l, &failing);
    if (!lists_ok || ifail || state != 15101) {
        print_error_msg("CRTOBY error %d ret code %d\n", ifail, state);
        error_count = 1;
        return -1;
    }
    // The tags are read back in the order of the ids above, which the indexes below depend on:
    // tags[0] is the body, tags[4] the edge, tags[5] and tags[6] its vertices. A change in the
    // order of classes needs new indexes here.
    int tags[7] = {0}, one = 1, seven = 7;
    GTTGLI(&result, &one, &seven, tags, &ifail);
    // The list is deleted with a status variable of its own, so that the ifail of GTTGLI is still
    // there for the test that follows.
    int d = 0;
    DELENT(&result, &d);
    if (ifail) {
        print_error_msg("Error %d in reading list of topology tags\n", ifail);
        error_count = 1;
        return -1;
    }
    ATTGEO(&tags[4], &curve, &one, &ifail);
    if (ifail) {
        print_error_msg("Error %d in attaching curve to edge\n", ifail);
        error_count = 1;
        return -1;
    }
    // points[0] lies at the start of the directed edge and goes to the vertex listed first under
    // the edge, points[1] to the second. Exchanging them would put the vertices at the wrong ends
    // of the curve.
    for (int k = 0; k < 2; ++k) {
        ATTGEO(&tags[5 + k], &points[k], &one, &ifail);
        if (ifail) {
            print_error_msg("Error %d in attaching point to vertex\n", ifail);
            error_count = 1;
            return -1;
        }
    }
    // A body with faults is not added to the assembly, but the result is 1 and not -1, so the
    // caller's test for a negative value lets the remaining edges of the loop have their turn.
    if (ps_check && wire_road_check(tags[0], "Wire body face creation - CHCKEN error %d\n",
                                    "Wire body face creation - CHCKEN gives %d errors \n") != 0)
        return 1;
    int relation = 5071;
    CREINS(&assembly, &tags[0], &relation, &ifail);
    if (ifail) {
        print_error_msg("  Error adding wire body instance\n");
        error_count = 1;
        return 1;
    }
    return 0;
}

}  // namespace

// The assembly is the container for everything made here: first the sheet of the surface, then a
// wire body for each usable edge, both hung in by CREINS. Failures of single parts are reported
// and set error_count, yet the result stays 0, so an assembly that holds few parts or none is
// still handed back.
int create_face_wire_bodies_ps(gco_data* entries, int face_id, int* tag)
{
    *tag = -1;
    // saved12 and saved10 keep the kernel settings that apply_nocheck_parameters_ps replaced. They
    // must be put back on every way out once params_set is true, which is why the early return
    // after a failed CREASS restores them too.
    int saved12 = 0, saved10 = 0, i1 = 0, i2 = 0;
    const bool params_set = apply_nocheck_parameters_ps(&saved12, &saved10, &i1, &i2);
    if (i1 + i2 != 0) print_error_msg("Errors in applying nocheck requirements for ATTGEO %d %d\n", i1, i2);
    int type = 5051, assembly = 0, ifail = 0;
    CREASS(&type, &assembly, &ifail);
    if (ifail) {
        std::printf("  Error creating assembly when processing face %d as wire body\n", face_id);
        print_error_msg("  Error creating assembly when processing face %d as wire body\n", face_id);
        error_count = 1;
        if (params_set) restore_nocheck_parameters_ps(saved12, saved10, &i1, &i2);
        return -1;
    }
    face* f = static_cast<face*>(entries[face_id].data);
    gco_data& surface_entry = entries[f->surfid];
    if (surface_entry.header && surface_entry.header->type != GCO_PLANE) {
        // The entry is reversed for the time of the creation and reversed again straight after it,
        // before the result is looked at. The caller's data is thus unchanged on the failing path
        // as well, and later readers of this surface see its own orientation.
        if (f->dirn < 0) reverse_face_surface(&surface_entry);
        char name[16] = "";
        int surface = 0, body = 0;
        int made = create_surface_ps(&surface_entry, name, &surface);
        if (f->dirn < 0) reverse_face_surface(&surface_entry);
        if (made != 0) {
            print_error_msg("Error in creation of surface id %d for face %d\n", f->surfid, face_id);
            error_count = 1;
        } else {
            log_gco_tag_map_ps(f->surfid, surface_entry.he_id, surface, 0, name);
            int zero = 0;
            CRBYGE(&surface, &zero, nullptr, &body, &ifail);
            if (ifail) {
                print_error_msg("Error %d in creating body from surface\n", ifail);
                error_count = 1;
            } else {
                // The result of this check is not used: a sheet with faults is reported and still
                // added to the assembly, unlike a wire body, which is left out when its check
                // finds faults.
                if (ps_check) wire_road_check(body, "Sheet body face creation - CHCKEN error %d\n",
                                              "Sheet body face creation - CHCKEN gives %d errors \n");
                int relation = 5071;
                CREINS(&assembly, &body, &relation, &ifail);
                if (ifail) {
                    print_error_msg("  Error adding Sheet Body instance\n");
                    error_count = 1;
                }
            }
        }
    }
    // edgeptr and direction hold the edge uses of all loops one after another, so u runs on from
    // loop to loop while k starts again at 0 in each.
    int u = 0;
    for (int d = 0; d < f->ndom; ++d) {
        for (int k = 0; k < f->nedges[d]; ++k, ++u) {
            int e = f->edgeptr[u];
            // An entry of 0 or less names no edge and is passed over. The loop header still
            // advances k and u together, so the following uses keep their places in edgeptr and
            // direction.
            if (e <= 0) continue;
            if (add_edge_wire_body(entries, face_id, e, f->direction[u], assembly) < 0) {
                u += f->nedges[d] - k - 1;  // the next loop is tried
                break;
            }
        }
    }
    if (params_set) {
        restore_nocheck_parameters_ps(saved12, saved10, &i1, &i2);
        if (i1 + i2 != 0) print_error_msg("Errors in resetting nocheck requirements for ATTGEO %d %d\n", i1, i2);
    }
    *tag = assembly;
    return 0;
}

int check_grouped_faces(gco_data* entries, int gco_id)
{
    int position = 0;
    // An entity without attributes is answered 0 before find_attribute is called. A result of 0
    // from the search means found, so it is turned round here into 1 for grouped.
    return entries[gco_id].attributes && find_attribute(entries, gco_id, 21117, &position) == 0 ? 1 : 0;
}

void report_face_state(int ifail, int state)
{
    // A kernel error takes precedence: with ifail nonzero the state is not explained. A state is
    // explained when the call itself went through but gave no usable sheet.
    if (ifail) {
        print_info_msg("INFO : A problem (%d) has been encountered when creating a single face\n", ifail);
        return;
    }
    print_info_msg("INFO : A fault (%d) has been encountered when creating a single face :-\n", state);
    switch (state) {
    case 16401:
        print_info_msg("INFO : ... Indicates that either all selected checks passed, and any attempted corrections were "
                       "successful, or no checks were requested.\n");
        break;
    // create_open_solid_bodies_ps leaves its face loop on this state before it reports, so a
    // redundant face does not get here from there.
    case 16402:
        print_info_msg("INFO : ... Face is redundant with respect to the supplied tolerances. \n");
        print_info_msg("INFO : ... This is because all the supplied curves were too short with respect to 'etol' for the "
                       "production of a valid face.\n");
        break;
    case 16403:
        print_info_msg("INFO : ... Indicates that no sense could be made of the input loops of curves. \n");
        print_info_msg("INFO : ... This means that they did not follow round in the loop direction as indicated earlier, \n");
        print_info_msg("INFO : ... and there may be vertex tolerances computed as a result which exceed 10 times 'etol'.\n");
        break;
    case 16404:
        print_info_msg("INFO : ... Indicates that the resultant sheet is self-intersecting because edges meet at a place "
                       "other than a model vertex.\n");
        break;
    case 16405:
        print_info_msg("INFO : ... Indicates that the loop structure of the resulting sheet is in some way invalid \n");
        print_info_msg("INFO : ... (e.g. there is no peripheral loop on a planar surface), and attempts to correct the "
                       "problem failed.\n");
        break;
    case 16406:
        print_info_msg("INFO : ... Indicates that the edges of the resulting sheet are incorrectly ordered at at least one "
                       "of its vertices.\n");
        break;
    default: print_info_msg("INFO : ... unexpected state code\n");
    }
}

void filter_sewn_bodies_ps(int* tags, int* count)
{
    body_statistics* stats = nullptr;
    // Without statistics there is no ground to drop a body, so tags and count stay as they came
    // in.
    if (eval_body_statistics_ps(*count, tags, &stats) != 0) return;
    int kept = 0;
    for (int i = 0; i < *count; ++i) {
        if (stats[i].keep == 0) {
            if (stats[i].type == 5601)
                print_info_msg("INFO : Deleted (tiny + superfluous) solid body (tag %d)\n", tags[i]);
            else
                print_info_msg("INFO : Deleted (tiny + superfluous) sheet body (tag %d)\n", tags[i]);
            continue;
        }
        // The kept tags are moved down in place, which is sound because kept is never ahead of i.
        // With tags 11, 12, 13 and keep flags 1, 0, 1 the array begins 11, 13 and the count
        // becomes 2.
        tags[kept++] = tags[i];
    }
    *count = kept;
    std::free(stats);
}

// The solid is separated, each piece is prepared, then built whole on its topology or, failing
// that, face by face, and the collected tags are sewn. tags must have room for one entry per face
// handled before sewing, since nothing here checks its size. faces_made and faces_failed are added
// to and not cleared, so the caller sets their starting values.
int create_open_solid_bodies_ps(gco_data* entries, int solid_id, int* tags, int* count, int* faces_made,
                                int* faces_failed)
{
    *count = 0;
    init_attribute_definitions_ps();
    // Grouped faces must remain separate bodies, so this flag turns off the sewing further down.
    const bool grouped = check_grouped_faces(entries, solid_id) == 1;
    double sew_tol = 0;
    if (get_double_attribute_70904(entries, solid_id, &sew_tol) == 1)
        print_debug_msg("INFO : Opensolid %d has a sewing tolerance %f\n", solid_id, sew_tol / 1000);
    if (open_debug_on()) print_info_msg("INFO : Opensolid %d has %d faces\n", solid_id, open_solid_face_count(entries, solid_id));
    const int solid_type = entries[solid_id].header ? entries[solid_id].header->type : 0;

    pieces_block pieces, pieces_2d;
    if (separate_solid_into_pieces_ps(entries, solid_id, &pieces)) return -1;
    const int saved_use2d = ps_use2d;
    // With native 2D curves a second set of pieces is cut and left untouched, as the work below
    // alters the first. If it can't be made, ps_use2d is switched off, so the restart that would
    // need the second set can't be entered. The caller's setting is put back after the loop.
    if (ps_use2d && separate_solid_into_pieces_ps(entries, solid_id, &pieces_2d)) ps_use2d = 0;
    int failed_here = 0;
    bool restart = true;
    // A pass is normally the last one. A face that fails with native 2D curves ends it and starts
    // all pieces again without them. As ps_use2d is 0 from then on, there is at most one restart.
    while (restart) {
        restart = false;
        *count = 0;
        int piece_number = 0;
        for (int p = 0; p < pieces.block.count && !restart; ++p) {
            gco_data* items = pieces.block.items;
            // The block also holds the entries the pieces refer to, such as faces and surfaces, so
            // entries of another type are stepped over and not treated as errors.
            if (!items[p].header || items[p].header->type != GCO_BREP_OPEN) continue;
            if (open_debug_on())
                print_info_msg("INFO : processing osol %d nct = %d (he_id = %d)\n", piece_number, *count, items[p].he_id);
            ++piece_number;
            if (!ps_use2d && fix_degenerate_surface_vertices(&pieces.block, p, .05 / units_factor) != 0)
                print_error_msg("Error in processing of degenerate surface vertices\n");
            // The piece is read again through pieces.block, since the call above was given the
            // whole block and may have changed it. A piece left without data or shells has nothing
            // to build and is not counted as failed.
            if (!pieces.block.items[p].data || static_cast<brep*>(pieces.block.items[p].data)->nshells < 1) continue;
            bool topology_road = create_osol_topol != 0;
            // With `brep_prep` the piece is prepared; a prepared copy takes its place (entry 0).
            piece_preparation prep;
            // The check setting is saved before the preparation and put back at both ends of a
            // piece, after the topology build and after the face loop. A new way out of this part
            // has to restore it too, or the setting would leak into the next piece.
            const int saved_check = ps_check;
            if (!no_brep_prep) prepare_open_piece_ps(&pieces.block, p, ps_use2d != 0, &topology_road, &prep);
            // From here on pb and pid name the piece in use: entry 0 of the prepared block, or
            // entry p of the separated one. Face ids are indexes into that same block, so ids from
            // one must not be used with the other.
            gco_block* pb = prep.replaced ? &prep.block : &pieces.block;
            const int pid = prep.replaced ? 0 : p;
            if (fix_vertices_from_edges_ps(pb, pid) != 0) print_error_msg("Error in vertex fixing \n");
            items = pb->items;
            const brep* b = static_cast<brep*>(items[pid].data);
            const int nfaces = b->nfaces[0];
            for (int k = 0; k < nfaces; ++k) trim_closed_face_surfaces(items, b->faceid[k]);
            int topology_tag = 0, topology_faces = 0;
            // One tag stands for the whole piece here, while faces_made grows by the number of its
            // faces. If this build fails, the piece falls through to the face loop below.
            if (topology_road && build_piece_with_topology_ps(items, pid, &topology_tag, &topology_faces) == 0) {
                tags[(*count)++] = topology_tag;
                *faces_made += topology_faces;
                ps_check = saved_check;
                continue;
            }
            bool retried = false;
            for (int k = 0; k < nfaces; ++k) {
                int face_id = b->faceid[k];
                int tag = -1, ifail = 0, state = 0;
                int rc = create_face_sheet_body_ps(pb->items, face_id, &tag, &ifail, &state);
                items = pb->items;
                // Each turn judges one attempt. Every branch leaves with break except the edge
                // rebuild, which makes a new attempt and goes round once more, and retried keeps
                // that to a single time.
                for (;;) {
                    // A sheet from a badly prepared piece has to pass the split as well. If the
                    // split fails, the face counts as failed and its tag is not stored, with no
                    // retry and no wire bodies.
                    if (rc == 0 && prep.badly_prepared && split_badly_prepared_sheet_ps(tag) != 0) {
                        ++*faces_failed;
                        ++failed_here;
                        break;
                    }
                    if (rc == 0) {
                        if (retried)
                            print_info_msg("INFO : Re-try of face gco id %d, he_id = %d successful\n", face_id,
                                           items[face_id].he_id);
                        print_write_msg("INFO : gco %d %s %d PS id %d ent type face body created OK\n", k, ps_id_label(),
                                        items[face_id].he_id, tag);
                        if (pssimp) open_simplify_body(tag);
                        tags[(*count)++] = tag;
                        ++*faces_made;
                        break;
                    }
                    // This test stands before the retries, so a redundant face neither starts the
                    // pass again nor counts as failed. Setting k to nfaces ends the face loop once
                    // the break has left the inner one.
                    if (state == 16402) {
                        k = nfaces;  // the remaining faces of the piece are not attempted
                        break;
                    }
                    if (ps_use2d && !retried) {
                        ps_use2d = 0;
                        print_info_msg("INFO : face create failed using native 2D curves and no data preparation\n");
                        print_info_msg("INFO : re-trying with full data preparation and refitting 2D curves for this face\n");
                        if (open_debug_on()) print_debug_msg("DEBUG : freeing off sepgco_data2\n");
                        // The untouched set becomes the working one, and the used set goes to
                        // pieces_2d, whose destructor frees it. The tags collected so far are
                        // dropped by the count reset at the top of the pass.
                        std::swap(pieces.block, pieces_2d.block);
                        restart = true;
                        k = nfaces;
                        break;
                    }
                    if (nfaces == 1 && fix_degen && !retried) {
                        // The flag is set before the rebuild, so a rebuild that fails also uses up
                        // the one retry and control goes on to the failure report.
                        retried = true;
                        if (rebuild_face_edges_on_surface(items, face_id, .001 / units_factor) == 0) {
                            if (open_debug_on()) print_info_msg("INFO : Re-try of face id %d after face_edge fix\n", face_id);
                            rc = create_face_sheet_body_ps(pb->items, face_id, &tag, &ifail, &state);
                            items = pb->items;
                            continue;
                        }
                    }
                    if (retried) print_info_msg("INFO : Re-try of face gco id %d, he_id = %d failed\n", face_id, items[face_id].he_id);
                    // A face whose sheet failed its checks (state 16401, ifail 0) is a failed face too.
                    report_face_state(ifail, state);
                    if (prep.badly_prepared) print_error_msg("Error in preparation of open solid for Parasolid\n");
                    print_info_msg("INFO : Failure to create face for solid face %s %d\n", ps_id_label(), items[face_id].he_id);
                    error_count = 1;
                    ++*faces_failed;
                    ++failed_here;
                    if (create_wire) {
                        print_write_msg("Attempting to transfer face geometry as surface and wire body\n");
                        int assembly = -1;
                        if (create_face_wire_bodies_ps(pb->items, face_id, &assembly) != 0) {
                            print_error_msg("Failure to create wire for face");
                            print_error_msg(" face %s %d\n", ps_id_label(), items[face_id].he_id);
                        } else {
                            print_write_msg("gco %s %d PS id %d ent type wire body\n", ps_id_label(), items[face_id].he_id,
                                            assembly);
                            // The assembly joins the tags although the face has just been counted
                            // as failed, so the count of tags and faces_made need not agree.
                            tags[(*count)++] = assembly;
                        }
                    }
                    break;
                }
            }
            ps_check = saved_check;
        }
    }
    ps_use2d = saved_use2d;
    if (open_debug_on()) {
        print_debug_msg("DEBUG : freeing off sepgco_data2 at end\n");
        print_debug_msg("DEBUG : freeing off sepgco_data at end\n");
    }
    const int kept = *count;
    if (grouped) {
        print_info_msg("PS write - Auto Skipping Sew - grouped faces\n");
    } else {
        sew_sheets_with_retries_ps(solid_type == GCO_BREP_CLOSED ? 1 : 0, failed_here, tags, count);
    }
    // The filter runs when sewing has changed the number of bodies and more than one is left. Six
    // sheets sewn into 2 bodies are filtered; six that remain 6 are not. With grouped faces the
    // count equals kept, so the filter is passed over.
    if (pssew && !split_brep && !keep_bodies && *count > 1 && *count != kept) filter_sewn_bodies_ps(tags, count);
    for (int i = 0; i < *count; ++i) attach_entity_attributes_ps(entries, solid_id, tags[i], -1);
    return *count > 0 ? 0 : -1;
}
