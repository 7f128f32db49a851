// One-face sheet bodies trimmed by the face's edges (CRTSFA), with their retry ladders.
#include "psbody/ps_face_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blockops/block_copy.h"
#include "blockops/face_reversal.h"
#include "brep/validate/face_analysis_report.h"
#include "gcofile/gco_file.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/structure_dumps.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_edge_identities.h"
#include "psbody/ps_geometry.h"
#include "psbody/ps_issues.h"
#include "psbody/ps_solid_body.h"
#include "psbody/ps_topology.h"

namespace {

// Turns one gco face into a Parasolid sheet body: it makes the surface, builds a list of surface
// curves for each loop, and passes both to CRTSFA. create_face_sheet_body_ps drives this and calls
// build_loop_lists, which calls use_spcurves per edge use; the state of a build travels in
// sheet_build. When the kernel refuses the face or the check finds faults, it rolls back and tries
// other tolerances or another curve source. Face orientation and kernel checking parameters may be
// changed for the run and are put back before the face and edge attributes are attached.
int sheet_face_environment = -1;

bool sheet_debug_on() { return std::getenv("QNL_DEBUG") != nullptr; }

// Tags of zero or less are skipped, so callers can pass lists that a failed kernel call never
// filled in. The delete's own error code is dropped.
void sheet_drop_entity(int tag)
{
    int ifail = 0;
    if (tag > 0) DELENT(&tag, &ifail);
}

int sheet_list_count(int list)
{
    int n = 0, ifail = 0;
    COLIST(&list, &n, &ifail);
    return ifail ? -1 : n;
}

// Kernel lists count from 1, hence the start position. A failed count or read gives an empty
// vector, which callers cannot tell from an empty list.
std::vector<int> sheet_list_tags(int list)
{
    int n = sheet_list_count(list), ifail = 0, one = 1;
    std::vector<int> out(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0) GTTGLI(&list, &one, &n, out.data(), &ifail);
    if (ifail) out.clear();
    return out;
}

bool sheet_is_psurface(int type) { return type == GCO_PSURFACE; }

// The loop lists of one attempt, the kernel lists made for them, and the face's state.
struct sheet_build {
    gco_data* entries = nullptr;
    int face_id = 0;
    face* f = nullptr;
    // Replaced each time make_surface runs, since a rollback to its mark removes the old surface;
    // curves made on the old one must then be rebuilt too.
    int surface = 0;
    // Cleared once the face's own 2-D curves are given up, and not set again for this face. Later
    // builds then start from the 3-D edges.
    bool allow_2d = true;
    // Set only when the first road in use_spcurves succeeds, not when 2-D data serves as its
    // fallback. It tells the retry code that a switch to 3-D edges would change something.
    bool used_2d = false;
    int project_flag = 1;  // what the last CRSPTC left in its flag
    // First tolerance given to CRSPTC; check faults lower it from build to build.
    double sp_tol1 = 1e-5;
    std::vector<int> lists;  // every kernel list made (freed at the end)
    // This tag is also in lists and is freed through there, so it is only zeroed on its own.
    int loops = 0;           // list of loop lists
};

// Emptying the vector makes a second call harmless, which matters as it runs both before each
// build and at the end.
void free_build_lists(sheet_build& b)
{
    for (int l : b.lists) sheet_drop_entity(l);
    b.lists.clear();
    b.loops = 0;
}

// The SP curve list of one edge use; 0 or -1 (reported unless the caller is on the 2-D road).
int use_spcurves(sheet_build& b, int u, int* out)
{
    face* f = b.f;
    int e = f->edgeptr[u];
    gco_data* entries = b.entries;
    pcurve* uv = f->curvelist ? f->curvelist[u] : nullptr;
    // The 2-D road needs a GCO_PSURFACE under the face and a parameter curve stored for this very
    // edge use. Other faces go straight to the 3-D edge.
    bool have_2d = entries[f->surfid].header && sheet_is_psurface(entries[f->surfid].header->type) && uv;
    int count = 0, list = 0;
    if (have_2d && b.allow_2d) {
        if (create_spcurve_from_pcurve_ps(b.surface, uv, &count, &list) == 0) {
            if (sheet_debug_on()) print_debug_msg("DEBUG : Using 2D edge curve data\n");
            b.used_2d = true;
            b.lists.push_back(list);
            goto trim;
        }
        print_info_msg("INFO : Attempt sp-curve create from 3D edge (he_id = %d)\n", entries[e].he_id);
    }
    {
        // The steps below record where they failed: 1 for making the curve, 2 for trimming it, 3
        // for laying it on the surface. The enclosing braces end the scope of these locals before
        // the label, which is what lets the goto above jump past their initialisers.
        int method = 0;
        int curve_id = static_cast<edge*>(entries[e].data)->curvid;
        gco_data& ce = entries[curve_id];
        // The conversion changes the gco block for good. The new data exists before the old is
        // freed, and the header type follows it, so data and type agree. Later builds see a
        // GCO_PCURVE and skip this.
        if (ce.header && ce.header->type == GCO_STRING) {
            pcurve* pc = nullptr;
            if (convert_string_to_pcurve(static_cast<string*>(ce.data), &pc) == 0 && pc) {
                free_entity_data(entries, curve_id);
                ce.data = pc;
                ce.header->type = GCO_PCURVE;
            }
        }
        // pstrim is a shared setting that must be 1 while the curve is made. No path may return
        // before it is restored below.
        int saved_pstrim = pstrim;
        pstrim = 1;
        char name[16] = "";
        int curve = 0, trimmed = 0;
        if (create_curve_ps(&ce, f->direction[u], name, &curve) != 0) {
            method = 1;
        } else if (trim_curve_to_bounds_ps(curve, &trimmed) != 0) {
            method = 2;
        } else {
            int ifail = 0, option = 0;
            CRSPTC(&trimmed, &b.surface, &b.sp_tol1, &option, &b.project_flag, &list, &ifail);
            if (ifail) {
                // A second try at a fixed tolerance. It is tighter than the initial 1e-5 but
                // looser than the 2e-9 used after check faults. Both calls overwrite project_flag,
                // which CRTSFA receives later.
                double tol2 = 2e-8;
                CRSPTC(&trimmed, &b.surface, &tol2, &option, &b.project_flag, &list, &ifail);
            }
            if (ifail)
                method = 3;
            else
                b.lists.push_back(list);
        }
        pstrim = saved_pstrim;
        if (method) {
            // The 2-D data is the last resort here even when allow_2d is off. used_2d stays as it
            // was, so this fallback does not trigger a rebuild from 3-D edges.
            if (have_2d && create_spcurve_from_pcurve_ps(b.surface, uv, &count, &list) == 0) {
                b.lists.push_back(list);
                if (method < 3) print_error_msg("ERROR : Failure in standard curve creation - method 2 ok - continue\n");
            } else if (ps_use2d) {
                return -1;
            } else if (method == 1) {
                return report_error_ps("Error in creation of curve id %d for spface %d\n", curve_id, b.face_id);
            } else if (method == 2) {
                return report_error_ps("Error in creation of edge curve index %d for face %d\n", u, b.face_id);
            } else {
                return report_error_ps("Error in creation of sp curve index %d for face %d\n", u, b.face_id);
            }
        }
    }
// Both roads meet here with an untrimmed list. The list handed out is a new one owned by b.lists,
// so the caller must not delete it.
trim:
    int trimmed_list = 0;
    if (trim_spcurve_list_ps(sheet_list_count(list), list, &trimmed_list) != 0)
        return report_error_ps("Error in creation of trimmed sp curve index %d for face %d\n", u, b.face_id);
    b.lists.push_back(trimmed_list);
    *out = trimmed_list;
    return 0;
}

// Steps 5 and 6: the list of loop lists. 0 or -1.
int build_loop_lists(sheet_build& b)
{
    face* f = b.f;
    std::vector<int> loop_lists;
    int u = 0;
    for (int d = 0; d < f->ndom; ++d) {
        // Zero means that no edge of this domain has given a list yet. The first list becomes the
        // loop's list and later ones are joined to it in edge order, so a domain of four edges
        // ends as one list.
        int first = 0;
        for (int k = 0; k < f->nedges[d]; ++k, ++u) {
            if (f->edgeptr[u] <= 0) continue;
            if (sheet_debug_on()) print_debug_msg("DEBUG : processing edge %d\n", f->edgeptr[u]);
            int list = 0;
            if (use_spcurves(b, u, &list)) return -1;
            if (!first) {
                first = list;
                continue;
            }
            int ifail = 0;
            CCLIST(&first, &list, &ifail);
            if (ifail) return report_error_ps("Error in concatenation of sp curve for face %d\n", b.face_id);
        }
        // A domain whose edges were all skipped adds no loop. If no domain adds one, the test
        // below fails the build, because CRTSFA is to get at least one loop.
        if (first) loop_lists.push_back(first);
    }
    if (loop_lists.empty() ||
        create_tag_list_ps(loop_lists.data(), static_cast<int>(loop_lists.size()), &b.loops) != 0)
        return report_error_ps("Error in creation of sp curve tag list list for face %d\n", b.face_id);
    b.lists.push_back(b.loops);
    return 0;
}

void debug_list_face(gco_data* entries, const face* f, int face_id)
{
    int u = 0;
    for (int d = 0; d < f->ndom; ++d) {
        print_debug_msg("DEBUG : Domain %d, gco face id = %d, nedges = %d\n", d, face_id, f->nedges[d]);
        for (int k = 0; k < f->nedges[d]; ++k, ++u) {
            int e = f->edgeptr[u];
            if (e <= 0 || !entries[e].data) {
                print_gco_face(f);
                continue;
            }
            const edge* ed = static_cast<edge*>(entries[e].data);
            print_debug_msg("DEBUG :     edge %d, gco id %d, curve gco id = %d\n", u, e, ed->curvid);
            print_debug_msg("DEBUG :     vert1 = %d, vert2 = %d\n", ed->vertid[0], ed->vertid[1]);
            // Here a vertex index of 0 counts as absent, and the coordinates are printed only when
            // both ends have a vertex.
            const vertex* a = ed->vertid[0] > 0 ? static_cast<vertex*>(entries[ed->vertid[0]].data) : nullptr;
            const vertex* z = ed->vertid[1] > 0 ? static_cast<vertex*>(entries[ed->vertid[1]].data) : nullptr;
            if (a && z)
                print_debug_msg("DEBUG :       curve verts %f %f %f, %f %f %f\n", a->org[0], a->org[1], a->org[2], z->org[0],
                                z->org[1], z->org[2]);
        }
    }
}

// The kernel face's and edges' attributes from the gco face and its matched edges.
void attach_sheet_identities(gco_data* entries, int face_id, int face_tag, int row)
{
    // The new face's edges are listed, matched to gco edges, and given the attributes of their
    // partners. A failed listing only loses the edge attributes; those of the face are attached
    // all the same.
    int list = 0, n = 0, ifail = 0, cls = 5002;
    IDCOEN(&face_tag, &cls, &list, &n, &ifail);
    std::vector<int> edges;
    if (ifail) {
        print_error_msg("ERROR : %d in idcoen call for edges\n", ifail);
    } else {
        edges.resize(static_cast<size_t>(n));
        int one = 1;
        if (n > 0) GTTGLI(&list, &one, &n, edges.data(), &ifail);
        if (ifail) {
            print_error_msg("ERROR : %d from GTTGLI\n", ifail);
            edges.clear();
        }
    }
    // The tags have been copied out by now, so the kernel list can go on both the good and the
    // failed path.
    sheet_drop_entity(list);
    if (sheet_debug_on()) print_info_msg("INFO : %d edges found for face %d\n", static_cast<int>(edges.size()), face_id);
    std::vector<int> map(edges.size(), -1);
    if (!edges.empty()) match_sheet_face_edges_ps(entries, face_id, static_cast<int>(edges.size()), edges.data(), map.data());
    attach_entity_attributes_ps(entries, face_id, face_tag, row);
    for (size_t i = 0; i < edges.size(); ++i) {
        int id = map[i];
        // -1 means no gco edge matched; such a kernel edge stays without attributes.
        if (id < 0) continue;
        if (sheet_debug_on()) print_info_msg("INFO : gco_edge_ids[%d] = %d he_id %d\n", static_cast<int>(i), id, entries[id].he_id);
        if (entries[id].he_id < 0 || !entries[id].header) {
            print_info_msg("INFO : No attributes added - edge_id %d he_id %d \n", id, entries[id].he_id);
            continue;
        }
        // Only a notice: the attributes are attached for other entity types as well.
        if (entries[id].header->type != GCO_EDGE)
            print_info_msg("INFO : Gco id %d is not an edge type (type = %d)\n", id, entries[id].header->type);
        attach_entity_attributes_ps(entries, id, edges[i], row);
    }
}

// The failure dumps of step 13.
void report_sheet_failure(gco_data* entries, int face_id, const sheet_build& b, int ifail, int state, int prev,
                          double etol, double ftol, double t)
{
    // Setting this variable turns on both the listing of the loop curves and the file dump of the
    // whole solid.
    const bool dump = std::getenv("QNC_SPFACE_DUMP") != nullptr;
    if (dump && b.loops > 0) print_domain_lists_ps(b.loops);
    if (ifail == 914 && !ps_use2d) {
        print_error_msg("ERROR : creating sheet body using CRTSFA - invalid surface\n");
        print_gco_surface(entries, b.f->surfid);
    }
    if (sheet_debug_on()) {
        print_debug_msg("ERROR: failed face gco id %d, he_id = %d, (retcod=%d (%d), etol=%11.11f, ftol=%11.11f)\n", face_id,
                        entries[face_id].he_id, state, prev, etol, ftol);
        if (t > 0)
            print_debug_msg("ERROR:                                    (retcod=%d, etol=%11.11f, ftol=%11.11f)\n", prev, t, t);
    }
    if (dev_debug) print_face_analysis(entries, face_id, 2, 0.001);
    if (dump && b.f->solid >= 0) {
        // The face's solid as a GCO file named after the progress file.
        gco_block copy{};
        if (copy_brep_block(entries, b.f->solid, &copy) == 0) {
            std::string path = progress_file_path;
            size_t dot = path.find_last_of('.');
            size_t slash = path.find_last_of('/');
            // The extension is cut only when the dot comes after the last slash. For face 7,
            // out.d/run.log gives out.d/run_face7.rzf, while out.d/run keeps its directory name
            // whole.
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
            char tail[48];
            std::snprintf(tail, sizeof tail, "_face%d.rzf", face_id);
            path += tail;
            put_gco_file(path.c_str(), 0, copy.items, copy.count);
            // The copy belongs to this function, and it is freed only where the copying succeeded.
            free_gco_block(&copy);
        }
    }
}

}  // namespace

// Asks the kernel once and keeps the answer, with -1 meaning not asked yet. If ROLSMK can set a
// mark the answer is 0, otherwise 1. The face builder uses it to choose between ROLSMK with ROLBLM
// and the PK_MARK calls.
int face_creation_environment_ps()
{
    if (sheet_face_environment < 0) {
        int ifail = 0;
        ROLSMK(&ifail);
        sheet_face_environment = ifail ? 1 : 0;
        if (!ifail) {
            int r = 0;
            // Nothing was built since the probe's mark, so rolling back to it undoes no work.
            ROLBLM(&r);
        }
        if (sheet_debug_on()) {
            if (sheet_face_environment)
                print_info_msg("INFO : Open solid face creation in NX/JT environment (%d)\n", ifail);
            else
                print_info_msg("INFO : Open solid face creation in PS environment (%d)\n", ifail);
        }
    }
    return sheet_face_environment;
}

// Both old values are read before either is changed, and a failed read leaves both parameters
// alone. True therefore means that there are saved values to restore; i1 and i2 then carry the
// codes of the two writes.
bool apply_nocheck_parameters_ps(int* saved12, int* saved10, int* i1, int* i2)
{
    int c12 = 12, c10 = 10;
    double real_value = 0;
    *i1 = *i2 = 0;
    OUINTP(&c12, saved12, &real_value, i1);
    OUINTP(&c10, saved10, &real_value, i2);
    if (*i1 || *i2) return false;
    int one = 1, zero = 0;
    SEINTP(&c12, &one, &real_value, i1);
    SEINTP(&c10, &zero, &real_value, i2);
    return true;
}

// To be called only after apply_nocheck_parameters_ps returned true, as otherwise the saved values
// were not both read.
void restore_nocheck_parameters_ps(int saved12, int saved10, int* i1, int* i2)
{
    int c12 = 12, c10 = 10;
    double real_value = 0;
    SEINTP(&c12, &saved12, &real_value, i1);
    SEINTP(&c10, &saved10, &real_value, i2);
}

int create_spcurve_from_pcurve_ps(int surface, const pcurve* uv, int* count, int* list)
{
    *count = 0;
    *list = 0;
    // Fewer than two poles make no curve. Count and list are already zero at this point, so the
    // caller sees no leftover tag.
    if (!uv || uv->npoints < 2) return -1;
    int n = uv->npoints, order = uv->degree + 1;
    int dim = uv->rational > 0 ? 3 : 2;
    // The stored knots lack one at each end of what the kernel takes, so the first and last are
    // doubled. Four poles of degree 3 store 0 0 0 1 1 1, six knots, and pass 0 0 0 0 1 1 1 1,
    // which is poles plus order.
    int nstored = n + uv->degree - 1;
    std::vector<double> knots;
    knots.push_back(uv->knots[0]);
    knots.insert(knots.end(), uv->knots, uv->knots + nstored);
    knots.push_back(uv->knots[nstored - 1]);
    std::vector<double> points;
    for (int i = 0; i < n; ++i) {
        points.push_back(uv->points[i][0] + uv->origin[0]);
        points.push_back(uv->points[i][1] + uv->origin[1]);
        // A rational curve passes u, v and weight for each pole, and the weight sits in slot 3 of
        // the stored point, not in slot 2.
        if (dim == 3) points.push_back(uv->points[i][3]);
    }
    int zero = 0, one = 1, ifail = 0;
    CRSPCU(&surface, &dim, &order, &n, points.data(), knots.data(), &zero, &one, count, list, &ifail);
    if (ifail) {
        // With ps_use2d set the failure is left to the caller without a message.
        if (!ps_use2d) print_error_msg("Error %d in creation of spcurve\n", ifail);
        return -1;
    }
    return 0;
}

// Trims the curve to its own full parameter range, so the shape stays the same but the result is a
// trimmed curve entity. It serves the 3-D curve before CRSPTC and each surface curve afterwards.
int trim_curve_to_bounds_ps(int curve, int* trimmed)
{
    double t0 = 0, t1 = 0;
    int ifail = 0;
    ENCUPA(&curve, &t0, &t1, &ifail);
    if (ifail) return report_error_ps("Error %d in retrieval of bounds to trim curve tag %d\n", ifail, curve);
    CRTRCU(&curve, &t0, &t1, trimmed, &ifail);
    if (ifail) return report_error_ps("Error %d in trimming sp curve tag %d\n", ifail, curve);
    return 0;
}

// Makes a second list with a trimmed copy of each curve in the same order and leaves the given
// list as it is. One curve that cannot be trimmed fails the whole list.
int trim_spcurve_list_ps(int count, int list, int* new_list)
{
    std::vector<int> tags(static_cast<size_t>(count > 0 ? count : 0));
    int ifail = 0, one = 1;
    if (count > 0) GTTGLI(&list, &one, &count, tags.data(), &ifail);
    if (ifail) return report_error_ps("Error %d in reading list of sp curve tags\n", ifail);
    std::vector<int> trimmed;
    for (int t : tags) {
        int tr = 0;
        if (trim_curve_to_bounds_ps(t, &tr)) return report_error_ps("Error %d in trimming sp curve tag %d\n", -1, t);
        trimmed.push_back(tr);
    }
    if (create_tag_list_ps(trimmed.data(), static_cast<int>(trimmed.size()), new_list))
        return report_error_ps("Error in creating list of trimmed curves\n");
    return 0;
}

// Takes the list of loop lists that build_loop_lists leaves in b.loops and prints the curves loop
// by loop.
void print_domain_lists_ps(int lists)
{
    std::vector<int> loops = sheet_list_tags(lists);
    print_write_msg("%d domain lists\n", static_cast<int>(loops.size()));
    for (int loop : loops) {
        std::vector<int> curves = sheet_list_tags(loop);
        print_write_msg("Curve types");
        std::vector<int> types;
        for (int c : curves) {
            int cls[4] = {0, 0, 0, 0}, n = 0, ifail = 0, max = 4;
            ENENTY(&c, &max, cls, &n, &ifail);
            if (ifail) {
                print_write_msg("Error in edges ENENTY %d\n", ifail);
                return;
            }
            // The third class returned is the one compared below. A curve with fewer classes gets
            // 0, so that types keeps the same index as curves.
            types.push_back(n >= 3 ? cls[2] : 0);
            print_write_msg("  %d", types.back());
        }
        print_write_msg(" \n");
        for (size_t i = 0; i < curves.size(); ++i) {
            if (types[i] != 3009) {
                print_info_msg("TYCUTR not found\n");
                continue;
            }
            int basis = 0, ifail = 0;
            double t0 = 0, t1 = 0;
            OUTRCU(&curves[i], &basis, &t0, &t1, &ifail);
            if (ifail) {
                print_write_msg("Error in read of trimmed curve data\n");
                continue;
            }
            int surface = 0, poles = 0, dim = 0, order = 0, npoles = 0, knots = 0;
            OUSPCU(&basis, &surface, &poles, &dim, &order, &npoles, &knots, &ifail);
            if (!ifail) {
                print_write_msg("surface %d dim %d order %d nctrl %d per %d\n", surface, dim, order, npoles, 0);
                // The poles lie one after another with dim values each: four poles with dim 3 give
                // 12 numbers, and pole 2 starts at index 6.
                std::vector<double> p(static_cast<size_t>(npoles * dim));
                int one = 1, np = npoles * dim;
                GTRLLI(&poles, &one, &np, p.data(), &ifail);
                for (int k = 0; k < npoles && !ifail; ++k) {
                    print_write_msg("point %d", k);
                    for (int j = 0; j < dim; ++j) print_write_msg(" %f", p[static_cast<size_t>(k * dim + j)]);
                    print_write_msg("\n");
                }
                print_write_msg("trim parameters %f %f\n", t0, t1);
            }
            // These two lists were made by OUSPCU for this printout. Their tags start at 0, so
            // nothing is deleted if the call did not fill them.
            sheet_drop_entity(poles);
            sheet_drop_entity(knots);
        }
    }
}

// The three lists run in parallel: entry i of each describes the same fault. count must not be
// negative, and the lists stay the caller's to delete.
int report_face_check_faults_ps(int codes, int entities, int positions, int count)
{
    std::vector<int> c(static_cast<size_t>(count)), e(static_cast<size_t>(count)), p(static_cast<size_t>(count));
    int ifail = 0, one = 1;
    if (count > 0) {
        GTINLI(&codes, &one, &count, c.data(), &ifail);
        GTTGLI(&entities, &one, &count, e.data(), &ifail);
        GTTGLI(&positions, &one, &count, p.data(), &ifail);
    }
    for (int i = 0; i < count; ++i) {
        switch (c[static_cast<size_t>(i)]) {
        case 13801: print_error_msg("Body is inside out - tag %d\n", e[static_cast<size_t>(i)]); break;
        case 13804:
        case 13805: print_error_msg("Error - geometry self intersects\n"); break;
        case 13822: print_error_msg("Vertex not on surface\n"); break;
        case 13823: print_error_msg("Edge not on surface\n"); break;
        case 13825: print_error_msg("Missing vertex at surface singularity\n"); break;
        case 13826: print_error_msg("Loops inconsistent\n"); break;
        default:
            print_error_msg("CHCKEN error %d", c[static_cast<size_t>(i)]);
            if (e[static_cast<size_t>(i)] > 0)
                print_error_msg(" tag %d\n", e[static_cast<size_t>(i)]);
            else
                print_error_msg(" \n");
        }
        int code = c[static_cast<size_t>(i)];
        // Only for these codes is the position entry read as a point, and its coordinates are
        // multiplied by scale_factor before printing.
        if (code == 13804 || code == 13805 || code == 13825) {
            double xyz[3] = {0, 0, 0};
            int point = p[static_cast<size_t>(i)];
            OUTPOI(&point, xyz, &ifail);
            print_error_msg(" in region of X %.9f Y %.9f Z %.9f\n", xyz[0] * scale_factor, xyz[1] * scale_factor,
                            xyz[2] * scale_factor);
        }
    }
    return 0;
}

// Returns 0 when the sheet was made and -1 otherwise; success is to be judged by this value.
// Failed attribute work does not change it.
int create_face_sheet_body_ps(gco_data* entries, int face_id, int* tag, int* ifail, int* state)
{
    *tag = -1;
    *ifail = 0;
    *state = 0;
    face* f = entries[face_id].header && entries[face_id].header->type == GCO_FACE ? static_cast<face*>(entries[face_id].data)
                                                                                  : nullptr;
    // This exit comes before any setting or orientation is changed, so it needs no restoring.
    // Later exits go through finish.
    if (!f || f->surfid <= 0) return -1;
    const int env = face_creation_environment_ps();
    int saved12 = 0, saved10 = 0, i1 = 0, i2 = 0;
    // Remembers whether the parameters were really changed, since finish may restore them only
    // then.
    const bool nocheck_set = !ps_check && apply_nocheck_parameters_ps(&saved12, &saved10, &i1, &i2);
    if (!ps_check && (i1 || i2)) print_error_msg("ERROR : in applying nocheck requirements for single face %d %d\n", i1, i2);
    int row = -1;
    if (brep_mode == 2 && f->solid >= 0) row = find_solid_he_id_row_ps(entries[f->solid].he_id);

    // A face with negative dirn is turned round for the build, except on a GCO_SREVOLUTION
    // surface. The flag is kept because finish undoes the turn by making the same call again.
    const bool reversed = f->dirn < 0 && entries[f->surfid].header && entries[f->surfid].header->type != GCO_SREVOLUTION;
    if (reversed) reverse_face_orientation(entries, face_id);
    const int surface_type = entries[f->surfid].header ? entries[f->surfid].header->type : 0;
    // The range test relies on the order of the surface type constants from cylinder to torus.
    // Such faces pass 0 to CRTSFA instead of the flag left by CRSPTC, unless they were reversed.
    const bool analytic = !reversed && surface_type >= GCO_CYLINDER && surface_type <= GCO_TORUS;

    const double t = face_edge_tol;
    const bool edge_tol_set = t > 0;
    // Scales the number of tolerance retries: 3 without a set edge tolerance, 30 with one.
    const int base = edge_tol_set ? 10 : 1;
    double etol = edge_tol_set ? t : 1e-7, ftol = etol;
    double e_step = edge_tol_set ? (t - t / 10) / 10 : 2.5e-5, f_step = edge_tol_set ? e_step : 1e-5;
    const double restart_etol = edge_tol_set ? t / 10 : 2.5e-5, restart_ftol = edge_tol_set ? t / 10 : 1e-5;

    sheet_build b;
    b.entries = entries;
    b.face_id = face_id;
    b.f = f;
    b.allow_2d = true;
    int check_rollbacks = 0, attempts = 0, prev = 0, result = -1;
    int mark3 = 0;
    // The common way out after the setup. It frees the lists, turns a reversed face back and
    // restores the checking parameters; the sheet body is not in the lists and survives.
    auto finish = [&](int rc) {
        free_build_lists(b);
        if (reversed) reverse_face_orientation(entries, face_id);
        if (nocheck_set) {
            int r1 = 0, r2 = 0;
            restore_nocheck_parameters_ps(saved12, saved10, &r1, &r2);
        }
        return rc;
    };
    auto make_surface = [&]() {
        // The mark precedes the surface, so going back to mark3 removes the surface and what was
        // built on it. That is why make_surface is run again after each such rollback.
        PK_MARK_create(&mark3);
        char name[16] = "";
        if (create_surface_ps(&entries[f->surfid], name, &b.surface) != 0) {
            print_error_msg("Error in creation of surface id %d for face %d\n", f->surfid, face_id);
            return -1;
        }
        // The map is logged under the entry's mark where that is at least 1, otherwise under its
        // index in this block.
        int logged = entries[f->surfid].mark >= 1 ? entries[f->surfid].mark : f->surfid;
        log_gco_tag_map_ps(logged, entries[f->surfid].he_id, b.surface, 0, name);
        return 0;
    };
    if (make_surface()) return finish(-1);
    if (sheet_debug_on()) debug_list_face(entries, f, face_id);

    for (;;) {  // one build; `continue` restarts it
        // Each build makes its own curve lists, so those of the last one are dropped first.
        free_build_lists(b);
        if (build_loop_lists(b)) return finish(-1);
        // This second mark is set after the surface and loop lists exist. Rolling back to it
        // undoes only the CRTSFA attempt, and the tolerance loop can use the same inputs again.
        int mark7_ok = 1, mark7 = 0;
        if (env == 0) {
            int mi = 0;
            ROLSMK(&mi);
            mark7_ok = mi == 0;
        } else {
            mark7_ok = PK_MARK_create(&mark7) == 0;
        }
        // False means that the last attempt could not be undone, either because no mark was set or
        // because the kernel refused.
        auto roll_back = [&]() {
            if (!mark7_ok) return false;
            if (env == 0) {
                int r = 0;
                ROLBLM(&r);
                return r == 0;
            }
            return PK_MARK_goto(mark7) == 0;
        };
        int flag = analytic ? 0 : b.project_flag, one = 1, token = 16303, face_tag = 0;
        CRTSFA(&b.surface, &flag, &b.loops, &etol, &ftol, &one, &token, tag, &face_tag, state, ifail);
        if (*state != 16401)
            print_warn_msg("WARN : State of face gco id %d, he_id = %d, (retcod=%d)\n", face_id, entries[face_id].he_id, *state);
        // This state ends the face at once, with no tolerance retries and whatever *ifail says.
        if (*state == 16402) {
            *tag = -1;
            return finish(-1);
        }
        prev = *state;
        bool restart = false;
        if (*ifail) {
            int last = *state;
            bool mark_usable = true;
            // attempts is not reset here: it carries over when a build restarts, so the limit
            // holds for the tolerance retries together. Only the switch to 3-D edges after a
            // failed check sets it back to 0.
            for (; attempts < 3 * base; ++attempts) {
                if (!mark7_ok) {
                    if (sheet_debug_on()) print_info_msg("INFO : No Rollback mark set\n");
                    mark_usable = false;
                    break;
                }
                if (!roll_back()) {
                    mark_usable = false;
                    break;
                }
                // With a set tolerance the step is a tenth of the current value and is renewed
                // each round. From 0.001 the first step is 0.0001, so the next try uses 0.0011 or
                // 0.0009.
                if (edge_tol_set) {
                    double ne = etol / 10, nf = ftol / 10;
                    if (sheet_debug_on()) {
                        print_info_msg("INFO : etolincr changed from %11.11f", e_step);
                        print_info_msg(" to %11.11f\n", ne);
                        print_info_msg("INFO : ftolincr changed from %11.11f", f_step);
                        print_info_msg(" to %11.11f\n", nf);
                    }
                    e_step = ne;
                    f_step = nf;
                }
                // 16403 asks for more tolerance and 16405 for less. The same state twice means a
                // full step onwards; a change between them means the last step went too far, so
                // half is taken back. Without a set tolerance, 16403 moves etol from 1e-7 to
                // 2.51e-5, and a following 16405 brings it to 1.26e-5.
                if (prev == 16403 && last == 16403) {
                    etol += e_step, ftol += f_step;
                } else if (prev == 16403 && last == 16405) {
                    etol -= e_step / 2, ftol -= f_step / 2;
                } else if (prev == 16405 && last == 16405) {
                    etol -= e_step, ftol -= f_step;
                } else if (prev == 16405 && last == 16403) {
                    etol += e_step / 2, ftol += f_step / 2;
                } else if (edge_tol_set) {
                    etol -= e_step, ftol -= f_step;
                } else {
                    etol += e_step, ftol += f_step;
                }
                // Ends the search before the kernel sees a tolerance below 1e-8. Without a set
                // tolerance a first state of 16405 lands here at once, since 1e-7 less 2.5e-5 is
                // negative. *ifail still holds the last failure, so the face is reported as
                // failed.
                if (etol < 1e-8 || ftol < 1e-8) {
                    print_info_msg("INFO : Tolerance is less than Parasolid Precision ===> iteration terminating\n");
                    break;
                }
                CRTSFA(&b.surface, &flag, &b.loops, &etol, &ftol, &one, &token, tag, &face_tag, state, ifail);
                // prev has to take the old state before last is overwritten, as the next step is
                // chosen from the two together.
                prev = last;
                last = *state;
                if (*state == 16401) break;
                if (sheet_debug_on())
                    print_info_msg("INFO : (%d) retcod = %d, (etol=%11.11f, ftol=%11.11f)\n", attempts, *state, etol, ftol);
                if (*state == 0 || *state == 16402) {
                    print_info_msg("INFO : ===> iteration terminating\n");
                    break;
                }
            }
            if (!mark_usable) {
                // Without a usable rollback, a full rebuild is tried at two counts only: the last
                // permitted attempt, which is 2 or 29, or attempt 1 when 2-D curves were used and
                // are still allowed. In other cases the failure stands.
                if (attempts == 3 * base - 1) {
                    print_info_msg("INFO : Rollback not available - but retry with DELENT anyway\n");
                    etol = restart_etol;
                    ftol = restart_ftol;
                    restart = true;
                } else if (attempts == 1 && b.allow_2d && b.used_2d) {
                    print_info_msg("INFO: 2nd attempt to create face with orig 2D curves failed\n");
                    print_info_msg("INFO:   - re-trying by re-creating 2D curves from 3D edges\n");
                    etol = ftol = 1e-7;
                    b.allow_2d = false;
                    restart = true;
                }
                if (restart && *tag > 0) {
                    int d = 0, body = *tag;
                    DELENT(&body, &d);
                    // No rollback removed the old body, so it is deleted by hand. Code 22 is
                    // accepted like 0; with another code the rebuild is called off.
                    if (d != 0 && d != 22) {
                        print_error_msg("ERROR : %d deleting sheet body before re-try\n", d);
                        restart = false;
                    }
                }
                if (restart) {
                    *tag = -1;
                    // The retry loop was left by break, which skips its own increment. Counting
                    // here stops the same restart condition from holding again at the same count.
                    ++attempts;
                    if (make_surface()) return finish(-1);
                    continue;
                }
            }
            // Both values must be good, because the retry loop can stop on the state alone.
            if (*ifail || *state != 16401) {
                report_sheet_failure(entries, face_id, b, *ifail, *state, prev, etol, ftol, t);
                *tag = -1;
                return finish(-1);
            }
        }
        if (ps_check) {
            int codes = 0, entities = 0, positions = 0, count = 0, ci = 0, nopt = 0, ctoken = 16303;
            int options[2] = {0, 0};
            CHCKEN(tag, &nopt, options, &ctoken, &codes, &entities, &positions, &count, &ci);
            if (!ci && count > 0) {
                // Faults on a face built from 2-D curves are first answered by building it from
                // the 3-D edges, with starting tolerances and a fresh retry count. allow_2d stays
                // off afterwards, so this happens at most once per face.
                if (b.used_2d && b.allow_2d) {
                    std::printf("INFO: retrying face create with 2D curve re-create from 3D edge\n");
                    print_info_msg("INFO: retrying face create with 2D curve re-create from 3D edge\n");
                    for (int l : {codes, entities, positions}) sheet_drop_entity(l);
                    etol = ftol = 1e-7;
                    b.allow_2d = false;
                    b.used_2d = false;
                    attempts = 0;
                    // Goes back past the faulty sheet and its surface, so the surface must be made
                    // anew before the restart.
                    PK_MARK_goto(mark3);
                    if (make_surface()) return finish(-1);
                    continue;
                }
                // With ps_use2d the faults are not printed and no further build is tried here.
                if (ps_use2d) {
                    for (int l : {codes, entities, positions}) sheet_drop_entity(l);
                    return finish(-1);
                }
                report_face_check_faults_ps(codes, entities, positions, count);
                for (int l : {codes, entities, positions}) sheet_drop_entity(l);
                *ifail = 0;
                print_error_msg("ERROR : CHCKEN gives %d errors\n", count);
                if (check_rollbacks < 5) {
                    // The five rebuilds use 2e-9, 2e-10, 2e-11, 2e-12 and 2e-13 in turn, while
                    // etol and ftol keep their last values. Faults after the fifth rebuild end the
                    // face.
                    b.sp_tol1 = check_rollbacks == 0 ? 2e-9 : b.sp_tol1 / 10;
                    ++check_rollbacks;
                    PK_MARK_goto(mark3);
                    print_info_msg("INFO : Rolling back PS.  Attempt count =  %d  tol  = %11.11f\n", check_rollbacks, b.sp_tol1);
                    if (make_surface()) return finish(-1);
                    continue;
                }
                // The faulty sheet does not survive: the caller counts the face as failed.
                int d = 0, body = *tag;
                DELENT(&body, &d);
                *tag = -1;
                return finish(-1);
            }
            // Reached when the check listed no faults or returned an error of its own. The lists
            // are dropped either way.
            for (int l : {codes, entities, positions}) sheet_drop_entity(l);
        }
        result = 0;
        break;
    }
    // Done before the attributes so that the edges are matched against the gco face in its
    // original orientation and with the kernel parameters restored.
    finish(0);
    int face_tag_list = 0, nf = 0, fi = 0, cls = 5004;
    IDCOEN(tag, &cls, &face_tag_list, &nf, &fi);
    std::vector<int> faces = sheet_list_tags(face_tag_list);
    sheet_drop_entity(face_tag_list);
    if (sheet_debug_on()) print_info_msg("INFO : face (%d) has been created by CRTSFA\n", faces.empty() ? 0 : faces[0]);
    // The body was made from one face, so the first tag is the one wanted. If the listing fails,
    // the sheet is still returned, only without attributes.
    if (!faces.empty()) attach_sheet_identities(entries, face_id, faces[0], row);
    return result;
}
