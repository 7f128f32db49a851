// One sheet body for an open solid, built on its topology.
#include "psbody/ps_open_sheet.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "blockops/block_copy.h"
#include "blockops/face_reversal.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/uv_hermite_fit.h"
#include "geom/eval/base/structure_dumps.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_face_sheet.h"
#include "psbody/ps_geometry.h"
#include "psbody/ps_heal.h"
#include "psbody/ps_solid_body.h"
#include "psbody/ps_tolerances.h"
#include "psbody/ps_vertex_fixes.h"

// Holds the status of the latest ATTGEO call, or -1 when the surface, curve or point to attach
// could not be created. A successful second attempt after a repair overwrites the first error with
// 0. Failures before the first attachment leave the earlier value in place.
int ps_open_sheet_attach_status = 0;

namespace {

bool topology_sheet_debug_on() { return std::getenv("QNL_DEBUG") != nullptr; }

// The four types whose orientation is given by the sense at attachment. Their data is not
// reversed, and their sense runs opposite to that of the other types in the face loop.
bool analytic_surface(int type)
{
    return type == GCO_CYLINDER || type == GCO_CONE || type == GCO_SPHERE || type == GCO_TORUS;
}

void delete_tag_quietly(int tag)
{
    // A tag of 0 means that nothing was made, so callers may hand over tags they never filled. The
    // deletion status is dropped because this serves clean-up, where a failure would change
    // nothing in the outcome.
    if (tag > 0) {
        int ifail = 0;
        DELENT(&tag, &ifail);
    }
}

// What the road made in the kernel, removed again on failure.
struct sheet_attempt {
    int body = 0;
    std::vector<int> geometry;  // attached geometry, in order
    std::vector<int> owners;    // the kernel entity each is attached to
    // The three fault lists of the latest check and the number of faults in them. They are owned
    // here until release_faults deletes them.
    int codes = 0, entities = 0, positions = 0, count = 0;

    void release_faults()
    {
        // The positions list holds tags of points, which are entities of their own. They are read
        // out and deleted before the list goes, as their tags could not be found afterwards.
        if (positions > 0 && count > 0) {
            std::vector<int> points(static_cast<size_t>(count));
            int one = 1, ifail = 0;
            GTTGLI(&positions, &one, &count, points.data(), &ifail);
            if (ifail)
                print_error_msg("Error in clean up for opensolid topology\n");
            else
                for (int p : points) delete_tag_quietly(p);
        }
        for (int l : {codes, entities, positions}) delete_tag_quietly(l);
        // The reset makes a second call harmless. That happens on each failing exit, where remove
        // and then finish both release the faults.
        codes = entities = positions = count = 0;
    }
    int check()
    {
        // The lists of an earlier check go first, since CHCKEN overwrites their tags and they
        // could not be deleted later. The result is the kernel status alone, so a caller must look
        // at count as well to know whether the body has faults.
        release_faults();
        int n = 0, token = 0, ifail = 0;
        CHCKEN(&body, &n, nullptr, &token, &codes, &entities, &positions, &count, &ifail);
        return ifail;
    }
    int remove()
    {
        release_faults();
        if (body <= 0) return -1;
        int ifail = 0;
        DELENT(&body, &ifail);
        // Once the body is gone the work is done. The recorded geometry is taken apart by hand
        // just when the kernel refuses to delete the body. The result is -1 in both cases, the
        // value for a failed build.
        if (!ifail) return -1;
        print_error_msg("Error %d in deleting sheet body tag %d\n", ifail, body);
        if (topology_sheet_debug_on()) {
            print_info_msg("INFO : detatching geom tags :\n");
            for (int g : geometry) print_continue_msg(" %d", g);
            print_continue_msg("\n");
        }
        // Geometry is detached from all owners before any of it is deleted, last attached first.
        // The index counts down inside the condition because size_t can't go below 0: three owners
        // give 2, 1, 0. owners[i] and geometry[i] belong together, as attach adds to both at once.
        for (size_t i = owners.size(); i-- > 0;) {
            int owner = owners[i], f = 0;
            DETGEO(&owner, &f);
            if (f) print_error_msg("Error %d in detatching geometry tag %d\n", f, geometry[i]);
        }
        if (topology_sheet_debug_on()) {
            print_info_msg("INFO : deleting geom ents :\n");
            for (int g : geometry) print_continue_msg(" %d", g);
            print_continue_msg("\n");
        }
        for (size_t i = geometry.size(); i-- > 0;) {
            int g = geometry[i], f = 0;
            DELENT(&g, &f);
            if (f) print_error_msg("Error %d in deleting geometry ent tag %d\n", f, g);
        }
        return -1;
    }
};

}  // namespace

void print_body_mass_properties_ps(int body)
{
    int option = 14002, area = 0, volume = 0, centre = 0, ifail = 0;
    double accuracy = .95;
    MASSPR(&body, &option, &accuracy, &area, &volume, &centre, &ifail);
    if (!ifail) {
        double a = 0, v = 0;
        int one = 1;
        GTRLLI(&area, &one, &one, &a, &ifail);
        GTRLLI(&volume, &one, &one, &v, &ifail);
        // Both values must be small for the millimetre line. An area of 5e-5 and a volume of 2e-7
        // print as 50 mm**2 and 200 mm**3, while an area of 2e-4 is printed in metres however
        // small the volume is.
        if (a < 1e-4 && v < 1e-6)
            print_info_msg("Body mass properties surface area %.10f mm**2 volume %.10f mm**3\n", a * 1e6, v * 1e9);
        else
            print_info_msg("Body mass properties surface area %.10f m**2 volume %.10f m**3\n", a, v);
    }
    for (int l : {area, volume, centre}) delete_tag_quietly(l);
}

// The piece is copied, given bare topology in the kernel, and then surfaces, curves and points are
// attached to its faces, edges and vertices. Tolerances, repairs and the body check follow once
// the geometry is complete. The first attachment that fails for good ends the attempt and removes
// the body, leaving the caller to build the piece in another way.
int create_open_solid_sheet_ps(gco_data* entries, int solid_id, int* tag_out)
{
    *tag_out = 0;
    if (!ps_colour_attdef) init_attribute_definitions_ps();
    // The row is looked up in brep_mode 2 and is -1 otherwise. It is passed along with every
    // attribute call for faces, edges, vertices and the body.
    const int row = brep_mode == 2 ? find_solid_he_id_row_ps(entries[solid_id].he_id) : -1;
    // Tolerant modelling is on for settings from 1 to 99; 0 and 100 both leave it off.
    const bool tolerant = pstolmodel >= 1 && pstolmodel <= 99;

    // The work block: a copy of the piece, the piece at entry 0; with `heal` the copy is healed
    // in place (the caller's block is never changed).
    gco_block work{};
    if (copy_brep_block(entries, solid_id, &work) != 0) {
        free_gco_block(&work);
        return -1;
    }
    if (heal) heal_work_solid_ps(&work, 0);
    if (tolerant && work.items[0].data) {
        double largest = 0;
        if (check_vertex_edge_extents(&work, 0, &largest) != 0)
            print_error_msg("Error in edge and vertex tolerance calcs for tolerant modelling\n");
        if (vertex_check && check_vertex_edge_curve_tols_ps(work.items, 0) != 0)
            print_error_msg("Error in checks for vertex edge curve tolerance\n");
    }
    int *tags = nullptr, *edge_ids = nullptr, *vertex_ids = nullptr;
    int nfaces = 0, nloops = 0, nedges = 0, nverts = 0;
    // The data of entry 0 is tested again because healing has worked on it since the copy was
    // made.
    if (!work.items[0].data ||
        create_open_solid_topology_ps(&work, 0, &tags, &edge_ids, &vertex_ids, &nfaces, &nloops, &nedges, &nverts) != 0) {
        free_gco_block(&work);
        return -1;
    }
    gco_data* items = work.items;
    const brep* solid = static_cast<brep*>(items[0].data);
    // tags holds the body, then shells, faces, loops, edges and vertices. With 1 shell, 6 faces, 7
    // loops and 12 edges the faces start at 2, the edges at 15 and the vertices at 27. Loops carry
    // no geometry, so their tags are merely stepped over.
    const int face_start = 1 + solid->nshells, edge_start = face_start + nfaces + nloops, vertex_start = edge_start + nedges;
    sheet_attempt made;
    made.body = tags[0];
    // Every return below goes through here, as this is where the work block, the three arrays and
    // the fault lists are freed. Any nonzero result also removes the kernel body, while 0 leaves
    // it to the caller.
    auto finish = [&](int result) {
        if (result != 0) made.remove();
        made.release_faults();
        std::free(tags);
        std::free(edge_ids);
        std::free(vertex_ids);
        free_gco_block(&work);
        return result;
    };

    int saved12 = 0, saved10 = 0, i1 = 0, i2 = 0;
    bool params_set = false;
    if (!ps_check) {
        params_set = apply_nocheck_parameters_ps(&saved12, &saved10, &i1, &i2);
        if (i1 + i2 != 0) print_error_msg("Errors in applying nocheck requirements for ATTGEO %d %d\n", i1, i2);
    }
    // Clearing the flag first makes a repeated call do nothing. Each failing return in the
    // attachment loops calls this before finish, so the changed kernel settings do not outlive the
    // function.
    auto restore = [&]() {
        if (!params_set) return;
        params_set = false;
        restore_nocheck_parameters_ps(saved12, saved10, &i1, &i2);
        if (i1 + i2 != 0) print_error_msg("Errors in resetting nocheck requirements for ATTGEO %d %d\n", i1, i2);
    };
    auto attach = [&](int owner, int geometry, int* sense) {
        int ifail = 0;
        ATTGEO(&owner, &geometry, sense, &ifail);
        ps_open_sheet_attach_status = ifail;
        // Only attached geometry is recorded. What the kernel refused still belongs to the calling
        // loop, which deletes it itself before it gives up.
        if (!ifail) {
            made.geometry.push_back(geometry);
            made.owners.push_back(owner);
        }
        return ifail;
    };

    // Faces.
    for (int k = 0; k < nfaces; ++k) {
        const int face_id = solid->faceid[k];
        face* f = static_cast<face*>(items[face_id].data);
        const int s = f->surfid;
        const int stype = items[s].header ? items[s].header->type : 0;
        // As in the solid builder: a surface of revolution is not reversed (that would turn its
        // axis over and mirror a part turn); its face is attached against it instead.
        int sense = 1;
        const bool reversed = !analytic_surface(stype) && stype != GCO_SREVOLUTION && f->dirn < 0;
        // A cylinder with dirn 1 gets sense 0 and with dirn -1 gets sense 1. A surface of
        // revolution is the other way round: 1 for dirn 1 and 0 for dirn -1. Other types keep
        // sense 1, their data being reversed for a negative dirn.
        if (analytic_surface(stype)) sense = f->dirn < 1 ? 1 : 0;
        if (stype == GCO_SREVOLUTION && f->dirn < 0) sense = 0;
        if (reversed) reverse_face_surface(&items[s]);
        char name[16] = "";
        int surface = 0;
        const int created = create_surface_ps(&items[s], name, &surface);
        // The second reversal comes before the result is tested, so the work block has its own
        // orientation again on both paths, also for the surface dump in the error branch.
        if (reversed) reverse_face_surface(&items[s]);
        if (created != 0) {
            ps_open_sheet_attach_status = -1;
            print_error_msg("Error in creation of surface id %d he-id [%d] for original solid %d\n", s, items[s].he_id, solid_id);
            restore();
            return finish(-1);
        }
        if (tolm_diags) log_gco_tag_map_ps(s, items[s].he_id, surface, 0, name);
        const int face_tag = tags[face_start + k];
        int ifail = attach(face_tag, surface, &sense);
        // The repair gets the address of the tag and may replace it, so the second attempt uses
        // whatever surface holds then. There is one such attempt, and the ifail judged below is
        // that of the last one made.
        if (ifail && repair_surface_geometry_ps(&surface) == 0) ifail = attach(face_tag, surface, &sense);
        if (ifail) {
            delete_tag_quietly(surface);
            print_info_msg("INFO : A problem (%d) occurred attaching surface %d %s %d to solid %d topology\n", ifail, s,
                           ps_id_label(), items[s].he_id, solid_id);
            if (ifail == 999) {
                print_info_msg("INFO : ... The Surface Geometry does not pass Parasolid's checks\n");
                print_info_msg("INFO : ... The body will be created by sewing\n");
                print_gco_surface(items, s);
            }
            restore();
            return finish(-1);
        }
        if (topology_sheet_debug_on()) print_debug_msg("INFO : attaching face %d to surface %d\n", face_tag, surface);
        attach_entity_attributes_ps(items, face_id, face_tag, row);
    }
    // Edges.
    for (int j = 0; j < nedges; ++j) {
        // edge_ids[j] and tags[edge_start + j] describe the same edge; the two arrays must stay in
        // step. Curves are created with direction 1 and attached with sense 1, so no edge is
        // reversed here.
        const int edge_id = edge_ids[j];
        const int c = static_cast<edge*>(items[edge_id].data)->curvid;
        char name[16] = "";
        int curve = 0;
        if (create_curve_ps(&items[c], 1, name, &curve) != 0) {
            ps_open_sheet_attach_status = -1;
            print_error_msg("Error in creation of curve id %d he-id [%d] for orignal solid %d\n", c, items[c].he_id, solid_id);
            restore();
            return finish(-1);
        }
        if (tolm_diags) log_gco_tag_map_ps(c, items[c].he_id, curve, 0, name);
        const int edge_tag = tags[edge_start + j];
        int one = 1;
        int ifail = attach(edge_tag, curve, &one);
        if (tolm_diags) print_info_msg("TOL_MOD : Curve tag %d attached to PS EDGE tag %d \n", curve, edge_tag);
        if (ifail && repair_curve_geometry_ps(&curve) == 0) ifail = attach(edge_tag, curve, &one);
        if (ifail) {
            delete_tag_quietly(curve);
            print_info_msg("INFO : A problem (%d) occurred attaching curve %d %s %d to solid %d topology\n", ifail, c,
                           ps_id_label(), items[c].he_id, solid_id);
            if (ifail == 999) {
                print_info_msg("INFO : ... The Curve Geometry does not pass Parasolid's checks\n");
                print_info_msg("INFO : ... The body will be created by sewing\n");
                print_edge_curve_debug(items, c);
            }
            restore();
            return finish(-1);
        }
        attach_entity_attributes_ps(items, edge_id, edge_tag, row);
    }
    // Vertices.
    for (int v = 0; v < nverts; ++v) {
        const int vertex_id = vertex_ids[v];
        const vertex* vx = static_cast<const vertex*>(items[vertex_id].data);
        int point = 0;
        // A vertex without a record is handled like a point that could not be created: the whole
        // sheet is given up, since its topology would be left with a vertex without position.
        if (!vx || create_vertex_point_ps(vx, &point) != 0) {
            ps_open_sheet_attach_status = -1;
            print_error_msg("Error in creation of vertex point id %d he-id [%d] for original solid %d\n", vertex_id,
                            items[vertex_id].he_id, solid_id);
            restore();
            return finish(-1);
        }
        if (tolm_diags) log_gco_tag_map_ps(vertex_id, items[vertex_id].he_id, point, 0, "vertex point");
        const int vertex_tag = tags[vertex_start + v];
        const int ifail = attach(vertex_tag, point, nullptr);
        if (tolm_diags) print_info_msg("TOL_MOD : Point tag %d attached to PS VERTEX tag %d \n", point, vertex_tag);
        if (ifail) {
            delete_tag_quietly(point);
            print_error_msg("Error %d in attachment of vertex to opensolid topology\n", ifail);
            restore();
            return finish(-1);
        }
        attach_entity_attributes_ps(items, vertex_id, vertex_tag, row);
    }
    // The changed settings cover the attachments alone. They are put back before the tolerances,
    // repairs and simplification are carried out.
    restore();

    if (tolerant) {
        for (int j = 0; j < nedges; ++j) set_edge_tolerance_ps(items, edge_ids[j], &tags[edge_start + j], pstolmodel);
        for (int v = 0; v < nverts; ++v) set_vertex_tolerance_ps(items, vertex_ids[v], &tags[vertex_start + v]);
    }
    *tag_out = made.body;
    attach_entity_attributes_ps(items, 0, made.body, row);
    if (repair_bodies) {
        repair_edges_ps(nedges, &tags[edge_start]);
        repair_faces_ps(nfaces, &tags[face_start]);
        repair_body_shells_ps(made.body);
    }

    int last_ifail = 0;
    // The check comes after tolerances and repairs, so it judges the body in its repaired form.
    // Without ps_check the body is accepted as built.
    if (ps_check) {
        last_ifail = made.check();
        if (made.count > 0) {
            if (tolerant)
                print_info_msg("INFO : CHCKEN returns error %d (%d faults) for sheet body tag %d\n", last_ifail, made.count,
                               made.body);
            bool mended = false;
            int mend_state = 0, mend_ifail = 0;
            const bool mend = std::getenv("QN_PS_MEND") != nullptr;
            if (mend) {
                print_write_msg("Solid mend attempt in progress\n");
                MENDEN(&made.body, &mend_state, &mend_ifail);
                // A mend counts when the call succeeded and the state is 15501. The body has
                // changed by then, so it is checked afresh, and any remaining fault or a failing
                // check gives it up without the fault report.
                if (!mend_ifail && mend_state == 15501) {
                    print_write_msg("Solid mend successful ");
                    last_ifail = made.check();
                    if (last_ifail || made.count > 0) {
                        print_continue_msg(" - but CHCKEN gives %d faults, ifail = %d\n", made.count, last_ifail);
                        *tag_out = 0;
                        return finish(-1);
                    }
                    print_continue_msg(" - CHCKEN OK\n");
                    mended = true;
                }
            }
            if (!mended) {
                const int report = report_check_faults_ps(made.body, made.codes, made.entities, made.positions, made.count,
                                                          items, 0, tags, face_start, nfaces, edge_start, nedges, edge_ids);
                // A report of 10 is the one answer that lets a body with faults through. With any
                // other, tag_out is cleared before the body is removed, so the caller isn't left
                // with the tag of a deleted entity.
                if (report != 10) {
                    if (mend) {
                        print_error_msg("CHCKEN gives %d errors - MENDEN returns %d, retcod = %d\n", made.count, mend_ifail,
                                        mend_state);
                        print_error_msg("Solid mend unsuccessful\n");
                    }
                    *tag_out = 0;
                    return finish(-1);
                }
            }
        }
    }
    if (pssimp) {
        int option = 13681, count = 0, ifail = 0;
        SIMPEN(&made.body, &option, &count, &ifail);
        // The status logged below is that of the simplification when it ran, otherwise that of the
        // check. A failure here is reported but does not reject the body.
        last_ifail = ifail;
        if (ifail)
            print_error_msg("Error %d trying to Simplify Body Tag %d\n", ifail, made.body);
        else if (count > 0)
            print_info_msg("%d Geometry Items Simplified in Body tag %d\n", count, made.body);
    }
    log_gco_tag_map_ps(solid_id, entries[solid_id].he_id, made.body, last_ifail, "sheet body");
    if (mprops) print_body_mass_properties_ps(made.body);
    return finish(0);
}

// Every face is first built as a sheet of its own and deleted again, as a trial. One face that
// fails rules out the topology build for the whole piece, and the caller goes on to make the
// sheets face by face. Only after all trials succeed is the joined sheet built and its faces
// counted.
int build_piece_with_topology_ps(gco_data* entries, int piece_id, int* tag, int* faces)
{
    *tag = 0;
    *faces = 0;
    const brep* piece = static_cast<brep*>(entries[piece_id].data);
    if (!piece || piece->nshells < 1) return -1;
    for (int k = 0; k < piece->nfaces[0]; ++k) {
        const int face_id = piece->faceid[k];
        int trial = -1, ifail = 0, state = 0;
        if (create_face_sheet_body_ps(entries, face_id, &trial, &ifail, &state) == 0) {
            delete_tag_quietly(trial);
            continue;
        }
        print_error_msg("No osol topology attempt on face %d\n", entries[face_id].he_id);
        if (topology_sheet_debug_on()) print_gco_face(static_cast<face*>(entries[face_id].data));
        return -1;
    }
    // ifail starts at 1 so that a sheet that was not built, where IDCOEN is not called, is taken
    // for a failure in the test below.
    int body = 0, list = 0, count = 0, ifail = 1;
    const int cls = 5004;
    if (create_open_solid_sheet_ps(entries, piece_id, &body) == 0 && body > 0) IDCOEN(&body, &cls, &list, &count, &ifail);
    // Just the number of faces is wanted, so the list is deleted at once; a tag of 0 is ignored.
    delete_tag_quietly(list);
    if (ifail) {
        // A body whose faces could not be counted is removed too, so a result of -1 leaves no body
        // behind from the caller's point of view and both outputs remain 0.
        delete_tag_quietly(body);
        print_error_msg("INFO : Error creating (separated face) opensolid with topology - trying tol modeling\n");
        return -1;
    }
    print_debug_msg("INFO : Sheet body tag %d has %d faces\n", body, count);
    *tag = body;
    *faces = count;
    return 0;
}
