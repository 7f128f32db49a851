// Tolerances, geometry and topology repairs and the check fault report of new bodies.
#include "psbody/ps_tolerances.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "geom/eval/base/structure_dumps.h"
#include "psbody/ps_fault_details.h"
#include "psbody/ps_issues.h"

namespace {

// Either switch is enough to bring out the tolerance trace.
bool trace_on() { return tolm_diags || report_issues; }

// Meant for the trace lines: a failed lookup gives -1 there and does not disturb the caller's own
// error code.
int identifier_of(int tag)
{
    int id = 0, ifail = 0;
    OUIDEN(&tag, &id, &ifail);
    return ifail ? -1 : id;
}

// SETLEN with the trace line; the returned list is kept in *list (previous one deleted).
int set_length(int tag, double t, int* list, const char* trace)
{
    // The retry loops call this again and again with the same list variable, so the list of the
    // previous attempt has to go first or it would be lost. The variable must therefore start at
    // 0.
    if (*list > 0) {
        int f = 0;
        DELENT(list, &f);
        *list = 0;
    }
    int ifail = 0;
    SETLEN(&tag, &t, list, &ifail);
    // The line is printed before anyone looks at ifail, so a trace shows refused attempts too. The
    // tolerance appears in kernel units.
    if (trace_on()) print_info_msg(trace, t, tag, identifier_of(tag));
    return ifail;
}

// Reads the first tag of the list SETLEN returned into *tag, then deletes the list.
void take_returned_tag(int* list, int* tag)
{
    // With no list there is nothing to read and the caller's tag stays as it was.
    if (*list <= 0) return;
    int one = 1, t = 0, ifail = 0;
    GTTGLI(list, &one, &one, &t, &ifail);
    // A failed read or a zero tag also leaves the caller's tag alone; the list is deleted in
    // either case.
    if (!ifail && t > 0) *tag = t;
    int f = 0;
    DELENT(list, &f);
    *list = 0;
}

// A failed read gives an empty vector rather than an error code, so callers must compare the size
// with the count they asked for. The kernel list itself is not deleted here and stays with the
// caller.
std::vector<int> read_int_list(int list, int count)
{
    std::vector<int> v(static_cast<size_t>(count > 0 ? count : 0));
    int one = 1, ifail = 0;
    if (count > 0) GTINLI(&list, &one, &count, v.data(), &ifail);
    if (ifail) v.clear();
    return v;
}

// Same contract as read_int_list, for lists that hold tags: empty on failure, and the list is
// still the caller's to delete.
std::vector<int> read_tag_list(int list, int count)
{
    std::vector<int> v(static_cast<size_t>(count > 0 ? count : 0));
    int one = 1, ifail = 0;
    if (count > 0) GTTGLI(&list, &one, &count, v.data(), &ifail);
    if (ifail) v.clear();
    return v;
}

// A failed query counts as tolerance 0, so the comparisons in the callers then treat the entity as
// having none.
double tolerance_of(int tag)
{
    double t = 0;
    int ifail = 0;
    OUTLEN(&tag, &t, &ifail);
    return ifail ? 0.0 : t;
}

}  // namespace

// A missing attribute reads as 0.0, which the callers take as no gap to cover. The value is in
// model units; callers divide it by scale_factor before they hand it to the kernel.
double first_double_attribute(gco_data* entries, int gco_id, int key)
{
    int position = 0;
    if (find_attribute(entries, gco_id, key, &position) != 0) return 0.0;
    double value = 0.0;
    int n = 1;
    if (get_double_attribute_values(entries, gco_id, position, &n, &value) != 0 && n != 1) return 0.0;
    return value;
}

int create_vertex_point_ps(const vertex* v, int* point)
{
    // Model units become kernel units by division: with a scale_factor of 1000 an ordinate of 250
    // goes in as 0.25.
    double p[3] = {v->org[0] / scale_factor, v->org[1] / scale_factor, v->org[2] / scale_factor};
    int ifail = 0;
    CRCAPO(p, point, &ifail);
    if (ifail) return report_error_ps("Error %d in creation of vertex point\n", ifail);
    return 0;
}

// Tries a series of tolerances until the kernel accepts one: first the widened gap or pstolmin,
// whichever is larger, then values falling towards the widened gap, then the bare gap, then small
// steps up from it. Gives 0 on success or when there is no gap worth covering, -1 when every
// attempt is refused. *tag may change, so callers must go on with the new value.
int set_edge_tolerance_ps(gco_data* entries, int edge_id, int* tag, int factor)
{
    double g = first_double_attribute(entries, edge_id, 5001) / scale_factor;
    // The limit is in kernel units, as the gap has already been divided by scale_factor. Such an
    // edge is left exact and counts as success.
    if (g <= 5e-9) return 0;
    // Factors below 2 all give a margin of 1.5 times the gap; from 2 upwards the factor itself is
    // the margin.
    double f = factor >= 2 ? factor : 1.5;
    double g1 = g * f;
    double t = g1 > pstolmin ? g1 : pstolmin;
    int list = 0;
    int ifail = set_length(*tag, t, &list, "TOL_MOD : Tolerance %g applied to PS EDGE tag %d id %d\n");
    // Each refusal moves t a quarter of the way down to g1, at most four times, and stops once t
    // is within 5% of it. With g1 = 1e-5 and pstolmin = 5e-5 the attempts after the first are
    // 4e-5, 3.25e-5, 2.6875e-5 and about 2.27e-5. When t began at g1 the loop does not run.
    for (int k = 0; ifail && k < 4 && t > 1.05 * g1; ++k) {
        t = .25 * g1 + .75 * t;
        ifail = set_length(*tag, t, &list, "TOL_MOD : Tolerance %g applied to EDGE PS tag %d id %d\n");
    }
    if (ifail) ifail = set_length(*tag, g, &list, "TOL_MOD : Tolerance %g applied to PS EDGE tag %d id %d\n");
    // g1 has been tried already when it was the larger of the two starting values, so it is worth
    // a call just when pstolmin took its place.
    if (ifail && pstolmin > g1) ifail = set_length(*tag, g1, &list, "TOL_MOD : Tolerance %g applied to PS EDGE tag %d id %d\n");
    if (ifail) {
        // Last resort: steps of 5% of the gap, ending just below 1.2 times the margin. For a
        // factor of 4, n is 76, so j runs to 75 and the widest attempt is 4.75 times the gap.
        int n = static_cast<int>((1.2 * f - 1.0) * 20.0);
        for (int j = 1; ifail && j <= n - 1; ++j)
            ifail = set_length(*tag, (1 + .05 * j) * g, &list, "TOL_MOD : Tolerance %g applied to PS EDGE tag %d id %d\n");
    }
    // Runs after failure as well, so that the list of the last attempt is deleted on both paths.
    take_returned_tag(&list, tag);
    return ifail ? -1 : 0;
}

// Works like the edge version but without a margin factor, and it never lowers a tolerance the
// vertex already has. A vertex that is already wide enough gives 0 without a kernel call.
int set_vertex_tolerance_ps(gco_data* entries, int vertex_id, int* tag)
{
    double g = first_double_attribute(entries, vertex_id, 5002) / scale_factor;
    if (g <= 5e-9) return 0;
    // t is where the attempts start and b the floor they fall towards. When the gap is larger than
    // pstolmin the floor is pstolmin, so an accepted value can be smaller than the gap.
    double t = g > pstolmin ? g : pstolmin, b = g < pstolmin ? g : pstolmin;
    double c = tolerance_of(*tag);
    int list = 0, ifail = 0;
    if (t > c) {
        ifail = set_length(*tag, t, &list, "TOL_MOD : Tolerance %g applied to PS VERTEX tag %d id %d\n");
        // The present tolerance c ends the search too. With g = 1e-5, pstolmin = 2e-5 and c =
        // 1.8e-5, a refused 2e-5 is followed by t = 1.75e-5; that is below c, so no call is made
        // and the result is -1.
        for (int k = 0; ifail && k < 4 && t > 1.05 * b && t > c; ++k) {
            t = .25 * b + .75 * t;
            if (t > c) ifail = set_length(*tag, t, &list, "TOL_MOD : Tolerance %g applied to PS VERTEX tag %d id %d\n");
        }
    }
    take_returned_tag(&list, tag);
    return ifail ? -1 : 0;
}

// Answers check faults by making the body tolerant. Normally the model is rolled back and the
// tolerances go on all listed edges and vertices; if the roll back fails, just the entities named
// in the faults are widened in place. Gives -1 with the model untouched when the fault lists
// cannot be read or hold a code that tolerances do not address.
int apply_tolerances_for_faults_ps(int codes, int entities, int count, int factor, gco_data* entries, int nedges,
                                   int nverts, int edge_start, int vertex_start, const int* edge_ids,
                                   const int* vertex_ids, int* tags)
{
    std::vector<int> c = read_int_list(codes, count), e = read_tag_list(entities, count);
    if (static_cast<int>(c.size()) != count || static_cast<int>(e.size()) != count) return -1;
    // One foreign code among the faults refuses the whole set, and this must be settled before the
    // roll back, which cannot be taken back here.
    for (int code : c)
        if (code != 13818 && code != 13822 && code != 13823) return -1;
    int ifail = 0;
    ROLBLM(&ifail);
    if (!ifail) {
        // Edges go before vertices because the vertex call compares with the tolerance the vertex
        // has at that moment, including whatever the edge calls may have changed. Single refusals
        // do not alter the result; they show in the trace.
        for (int j = 0; j < nedges; ++j) set_edge_tolerance_ps(entries, edge_ids[j], &tags[edge_start + j], factor);
        for (int k = 0; k < nverts; ++k) set_vertex_tolerance_ps(entries, vertex_ids[k], &tags[vertex_start + k]);
        return 0;
    }
    print_error_msg("Error %d in roll back for tolerant model processing\n", ifail);
    // Brings an entity up to pstolmin first and multiplies by the factor once it is there. With
    // pstolmin = 1e-5 and a factor of 2, an exact entity gets 1e-5, and a later call on it asks
    // for 2e-5.
    auto widen = [&](int tag) {
        double present = tolerance_of(tag);
        double t = pstolmin > present ? pstolmin : present * factor;
        int list = 0;
        set_length(tag, t, &list, "TOL_MOD : Tolerance %g applied to PS tag %d id %d\n");
        int f = 0;
        if (list > 0) DELENT(&list, &f);
    };
    for (int k = 0; k < count; ++k) {
        // For the other two codes the faulty entity is widened itself; for 13818 it is an edge,
        // and its end vertices are widened instead.
        if (c[static_cast<size_t>(k)] != 13818) {
            widen(e[static_cast<size_t>(k)]);
            continue;
        }
        int edge = e[static_cast<size_t>(k)], cls = 5001, list = 0, n = 0;
        IDCOEN(&edge, &cls, &list, &n, &ifail);
        // The edge must have exactly two vertices here; one with fewer is reported and passed
        // over, and the remaining faults are still handled.
        if (ifail || n != 2) {
            print_error_msg("Edge trace error for vertices\n");
            if (list > 0) DELENT(&list, &ifail);
            continue;
        }
        // The tags are copied out before the list is deleted, since the loop below needs them
        // afterwards.
        std::vector<int> vs = read_tag_list(list, n);
        int f = 0;
        DELENT(&list, &f);
        if (vs.size() != 2) {
            print_error_msg("Vertex trace error for vertex list\n");
            continue;
        }
        for (int v : vs) {
            int point = 0;
            IDPOFV(&v, &point, &ifail);
            // A vertex whose point cannot be found or read is skipped without being widened,
            // because the continue jumps over the call at the end of the loop.
            if (ifail || point <= 0) {
                print_error_msg("Point trace error for vertex\n");
                continue;
            }
            double xyz[3];
            OUTPOI(&point, xyz, &ifail);
            if (ifail) {
                print_error_msg("Point coords read error for vertex\n");
                continue;
            }
            print_write_msg("Vertex coords %.8f %.8f %.8f\n", xyz[0] * scale_factor, xyz[1] * scale_factor,
                            xyz[2] * scale_factor);
            widen(v);
        }
    }
    return 0;
}

// Mends self-intersections first and then searches the resulting surface for degeneracies, so
// *surface may be replaced twice. Gives 0, the kernel's code if the degeneracy search fails, or -1
// if degeneracies stay. A self-intersection that could not be mended does not affect the result.
int repair_surface_geometry_ps(int* surface)
{
    PK_geom_find_o_t options{0, 1e-5};
    PK_geom_results_t found{0, nullptr};
    if (PK_SURF_find_self_int(*surface, &options, &found) == 0 && found.n_results > 0) {
        print_info_msg("INFO : Surface %d has %d self-intersections\n", *surface, found.n_results);
        int n = 0, *fixed = nullptr, *status = nullptr;
        // The new surface is taken over just when the repair gave a single surface with this
        // status; a repair that splits the surface into several leaves the old tag in place.
        if (PK_SURF_fix_self_int(*surface, &options, &n, &fixed, &status) == 0 && n == 1 && status && status[0] == 24030) {
            *surface = fixed[0];
            print_info_msg("INFO : Self-intersections in surface %d repaired \n", *surface);
        }
        // These calls release the returned arrays, not the surfaces whose tags they held.
        PK_MEMORY_free(fixed);
        PK_MEMORY_free(status);
    }
    if (found.n_results > 0) PK_SURF_self_ints_f(&found);
    PK_geom_results_t degens{0, nullptr};
    int code = PK_SURF_find_degens(*surface, &options, &degens);
    if (code) return code;
    int result = 0;
    if (degens.n_results > 0) {
        print_info_msg("INFO : Surface %d has %d degeneracies\n", *surface, degens.n_results);
        int n = 0, *fixed = nullptr;
        // Unlike the self-intersection repair, several results are accepted here and the first is
        // used.
        if (PK_SURF_fix_degens(*surface, &options, &n, &fixed) == 0 && n > 0) {
            *surface = fixed[0];
            print_info_msg("INFO : Degeneracies in surface %d repaired \n", *surface);
        } else {
            result = -1;
        }
        PK_MEMORY_free(fixed);
        PK_SURF_degens_f(&degens);
    }
    return result;
}

// Same order and same results as repair_surface_geometry_ps, with failed repairs also recorded as
// issues when report_issues is on.
int repair_curve_geometry_ps(int* curve)
{
    PK_geom_find_o_t options{0, 1e-5};
    PK_geom_results_t found{0, nullptr};
    if (PK_CURVE_find_self_int(*curve, &options, &found) == 0 && found.n_results > 0) {
        print_info_msg("INFO : Curve %d has %d self-intersections\n", *curve, found.n_results);
        int n = 0, *fixed = nullptr, *status = nullptr;
        int code = PK_CURVE_fix_self_int(*curve, &options, &n, &fixed, &status);
        // One curve is expected back; if the curve was split, the tag stays and the issue is
        // recorded, possibly with a kernel code of 0.
        if (code == 0 && n == 1 && status && status[0] == 24040) {
            *curve = fixed[0];
            print_info_msg("INFO : Self-intersections in curve %d repaired \n", *curve);
        } else if (report_issues) {
            record_ps_issue("Repair Curve Issue (self-intersect)", -1, -1, code);
        }
        PK_MEMORY_free(fixed);
        PK_MEMORY_free(status);
    }
    if (found.n_results > 0) PK_CURVE_self_ints_f(&found);
    PK_geom_results_t degens{0, nullptr};
    int code = PK_CURVE_find_degens(*curve, &options, &degens);
    if (code) return code;
    int result = 0;
    if (degens.n_results > 0) {
        print_info_msg("INFO : Curve %d has %d degeneracies\n", *curve, degens.n_results);
        int n = 0, *fixed = nullptr;
        int fix = PK_CURVE_fix_degens(*curve, &options, &n, &fixed);
        // Stricter than for surfaces: exactly one curve must come back, otherwise the degeneracies
        // count as not repaired.
        if (fix == 0 && n == 1) {
            *curve = fixed[0];
            print_info_msg("INFO : Degeneracies in curve %d repaired \n", *curve);
        } else {
            result = -1;
            if (report_issues) record_ps_issue("Repair Curve Issue (fix de-gen) ", -1, -1, fix);
        }
        PK_MEMORY_free(fixed);
        PK_CURVE_degens_f(&degens);
    }
    return result;
}

// Repairs one edge per kernel call, so a failing edge does not keep the others from being treated.
// The result is the code of the last edge; a failure further up the list shows in the messages and
// issues. An empty list gives -1.
int repair_edges_ps(int count, const int* edges)
{
    if (count <= 0) return -1;
    int last = 0;
    PK_EDGE_repair_o_t options{0, 1e-5};
    for (int i = 0; i < count; ++i) {
        PK_TOPOL_track_r_t tracking{0, nullptr};
        last = PK_EDGE_repair(1, &edges[i], &options, &tracking);
        if (last) {
            print_info_msg("INFO : Edge %d tag %d Return code from edge repair = %d\n", i, edges[i], last);
            if (report_issues) record_ps_issue("Repair Edge Issue ", -1, edges[i], last);
        }
        if (tracking.n_track_records > 0) PK_TOPOL_track_r_f(&tracking);
    }
    return last;
}

// Follows repair_edges_ps: one face per call, the code of the last face as the result, -1 for an
// empty list.
int repair_faces_ps(int count, const int* faces)
{
    if (count <= 0) return -1;
    int last = 0;
    for (int i = 0; i < count; ++i) {
        PK_TOPOL_track_r_t tracking{0, nullptr};
        last = PK_FACE_repair(faces[i], &tracking);
        if (last) {
            print_info_msg("INFO : Face %d tag %d Return code from face repair = %d\n", i, faces[i], last);
            if (last == 141) print_info_msg("INFO : Self-intersection in face\n");
            if (report_issues) record_ps_issue("Repair Face Issue ", -1, faces[i], last);
        }
        if (tracking.n_track_records > 0) PK_TOPOL_track_r_f(&tracking);
    }
    return last;
}

int repair_body_shells_ps(int body)
{
    PK_BODY_repair_shells_o_t options{0, 5607, 24590};
    PK_TOPOL_track_r_t tracking{0, nullptr};
    int status = 0;
    // Two separate answers come back: the code says whether the call worked, the status how far
    // the repair got. An unsuccessful or partial repair with a code of 0 is printed but still
    // returns 0.
    int code = PK_BODY_repair_shells(body, &options, &tracking, &status);
    if (code) {
        print_info_msg("INFO : Body tag %d Return code from face repair = %d\n", body, code);
        if (report_issues) record_ps_issue("Repair Shell Issue ", -1, -1, code);
    } else if (status == 24601) {
        print_info_msg("INFO : Body tag %d Shell repair unsuccessful\n", body);
    } else if (status == 24602) {
        print_info_msg("INFO : Body tag %d Shell repair partially successful\n", body);
    }
    if (tracking.n_track_records > 0) PK_TOPOL_track_r_f(&tracking);
    return code;
}

// The position (kernel units) of the k-th of `count` faults; left as it is when there is none.
static void fault_position(int positions, int count, int k, double* where)
{
    // Callers preset the position to zeros, so a fault without a usable point is printed at the
    // origin.
    std::vector<int> points = read_tag_list(positions, count);
    if (static_cast<int>(points.size()) == count && points[static_cast<size_t>(k)] > 0) {
        int point = points[static_cast<size_t>(k)], ifail = 0;
        OUTPOI(&point, where, &ifail);
    }
}

// Prints each fault with the matching gco data and decides whether the body can be kept: 10 means
// yes, 0 no. A body gets 10 when its single fault is an inside-out one that was settled here, or
// when all its faults are face-face ones.
int report_check_faults_ps(int body, int codes, int entities, int positions, int count, gco_data* entries, int solid_id,
                           const int* tags, int face_start, int nfaces, int edge_start, int nedges, const int* edge_ids)
{
    std::vector<int> c = read_int_list(codes, count), e = read_tag_list(entities, count);
    if (static_cast<int>(c.size()) != count || static_cast<int>(e.size()) != count) return 0;
    brep* solid = static_cast<brep*>(entries[solid_id].data);
    // The index found among the tags is also used in the solid's faceid list, so the face tags
    // must stand in the same order as faceid. -1 means the tag is not one of this solid's faces.
    auto face_position = [&](int tag) {
        for (int i = 0; i < nfaces; ++i)
            if (tags[face_start + i] == tag) return i;
        return -1;
    };
    bool all_acceptable = count > 0;
    for (int k = 0; k < count; ++k) {
        int code = c[static_cast<size_t>(k)], entity = e[static_cast<size_t>(k)];
        // One fault of another kind is enough to spoil the downgrade: 13816 with 13829 ends in 10,
        // 13816 with 13822 in 0. An empty list starts as not acceptable and gives 0.
        if (code != 13816 && code != 13829) all_acceptable = false;
        switch (code) {
        case 13801: {
            print_error_msg("Body is inside out - tag %d\n", entity);
            // The reversal is tried just when this is the sole fault. The break leaves the switch,
            // so the remaining faults are still reported.
            if (count != 1) break;
            int option = 14002, area = 0, volume = 0, centre = 0, ifail = 0;
            double accuracy = .95;
            MASSPR(&body, &option, &accuracy, &area, &volume, &centre, &ifail);
            if (ifail) {
                print_error_msg("Mass property calc failure %d\n", ifail);
                break;
            }
            double v = 0;
            int one = 1;
            GTRLLI(&volume, &one, &one, &v, &ifail);
            // The values have been copied out by now, and all three lists the kernel made must be
            // deleted whichever way the sign falls.
            for (int l : {area, volume, centre})
                if (l > 0) DELENT(&l, &ifail);
            print_error_msg("volume %.10f\n", v);
            // The sign of the volume decides: zero or more means the body is the right way round
            // and the fault is dropped, while a negative one, say -0.002, leads to the reversal
            // below.
            if (v >= 0) {
                print_write_msg("Volume ok - error ignored\n");
                return 10;
            }
            NEGENT(&body, &ifail);
            // After a failed reversal the function runs on to its end and returns 0, as this code
            // is not among the acceptable ones.
            if (ifail) {
                print_error_msg("Body face reversal failed %d\n", ifail);
                break;
            }
            print_error_msg("Body faces reversed\n");
            return 10;
        }
        case 13804:
        case 13805:
        case 13806: {
            print_error_msg(code == 13804   ? "Error - face self intersects\n"
                            : code == 13805 ? "Error - geometry self intersects\n"
                                            : "Error - degenerate geometry\n");
            // Region dump: the fault position, the faces of that tag, then the face dump.
            double where[3] = {0, 0, 0};
            fault_position(positions, count, k, where);
            print_error_msg(" in region of X %.9f Y %.9f Z %.9f\n", where[0] * scale_factor, where[1] * scale_factor,
                            where[2] * scale_factor);
            int pos = face_position(entity);
            // solid can be null when its entry holds no data, so the gco ids are printed just when
            // both the face and the solid are known.
            if (pos >= 0 && solid) {
                int face_id = solid->faceid[pos];
                const face* f = static_cast<const face*>(entries[face_id].data);
                print_error_msg("   face gco id %d surface id %d\n", face_id, f ? f->surfid : -1);
            }
            debug_print_face_ps(entity, where, entries, solid_id, tags, face_start, nfaces, edge_start, nedges, edge_ids);
            break;
        }
        case 13808: {
            print_error_msg("Error - Invalid Geometry Tag %d Found - Type codes are:-\n", entity);
            print_continue_msg("\n");
            int types[20], n = 0, max = 20, ifail = 0;
            ENENTY(&entity, &max, types, &n, &ifail);
            // A failed query prints no types, just the two line ends around the empty list.
            for (int i = 0; i < n && !ifail; ++i) print_continue_msg("%d   ", types[i]);
            print_continue_msg("\n");
            break;
        }
        case 13816:
        case 13829: {
            print_error_msg(code == 13816 ? "Error - face - face inconsistency\n"
                                          : "Error - face - face checking problem - may be ok\n");
            double where[3] = {0, 0, 0};
            fault_position(positions, count, k, where);
            report_face_face_fault_details_ps(code, entity, where, entries, solid_id, tags, face_start, nfaces);
            break;
        }
        case 13818:
        case 13821:
            print_error_msg(code == 13818 ? "Vertex not on curve - edge tag %d\n" : "Vertices touch - edge tag %d\n", entity);
            report_edge_fault_details_ps(code, entity, entries, tags, edge_start, nedges, edge_ids);
            break;
        case 13822:
        case 13823:
        case 13825:
        case 13826: {
            int pos = face_position(entity);
            // Tag, face id and surface id are looked up in a chain; a missing link leaves -1 in
            // the rest, and the message below is still printed with those values.
            int face_id = pos >= 0 && solid ? solid->faceid[pos] : -1;
            int surf = -1;
            if (face_id >= 0 && entries[face_id].data) surf = static_cast<face*>(entries[face_id].data)->surfid;
            const char* line = code == 13822   ? "Vertex not on surface - face %d id %d surface %d\n"
                               : code == 13823 ? "Edge not on surface - face %d id %d surface %d\n"
                               : code == 13825 ? "Missing vertex at surface singularity - face %d gco id %d surface id %d\n"
                                               : "Loops inconsistent for face %d id %d surface %d\n";
            print_error_msg(line, pos, face_id, surf);
            const face* f = face_id >= 0 ? static_cast<const face*>(entries[face_id].data) : nullptr;
            if (!f) break;
            int uses = 0;
            // edgeptr holds the uses of all domains one after another, so a face with domains of 4
            // and 1 edges has 5 entries to walk.
            for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
            if (code == 13822) {
                // Every vertex of the face with its distance to the face's kernel surface.
                for (int u = 0; u < uses; ++u) {
                    int e = f->edgeptr[u];
                    const edge* ed = e > 0 ? static_cast<const edge*>(entries[e].data) : nullptr;
                    // A positive entry is an edge, which contributes its first vertex; a negative
                    // one is a lone vertex with its sign turned, so -7 means vertex 7. Zero gives
                    // no vertex and is skipped. This e hides the fault tag list of the same name.
                    int v = ed ? ed->vertid[0] : (e < 0 ? -e : -1);
                    const vertex* vx = v >= 0 ? static_cast<const vertex*>(entries[v].data) : nullptr;
                    if (!vx) continue;
                    double p[3] = {vx->org[0] / scale_factor, vx->org[1] / scale_factor, vx->org[2] / scale_factor};
                    double dist = 0, nearest[3];
                    int ifail = 0, tag = entity;
                    // The point goes in as kernel units, so the distance comes back in them and is
                    // multiplied by scale_factor for the message.
                    CLPTEN(p, &tag, &dist, nearest, &ifail);
                    if (ifail)
                        print_error_msg("  vertex %d coords %f %f %f\n", v, vx->org[0], vx->org[1], vx->org[2]);
                    else
                        print_error_msg("  vertex %d coords %9f %9f %9f err %.10f\n", v, vx->org[0], vx->org[1], vx->org[2],
                                        dist * scale_factor);
                }
            } else if (code == 13823) {
                // Every edge of the face with its kernel tolerance and its gap attribute.
                for (int u = 0; u < uses; ++u) {
                    int e = f->edgeptr[u];
                    const edge* ed = e > 0 ? static_cast<const edge*>(entries[e].data) : nullptr;
                    if (!ed) continue;
                    print_error_msg("  edge %d curve %d", e, ed->curvid);
                    for (int j = 0; j < nedges; ++j) {
                        // Kernel tags are found through edge_ids, which runs parallel to the tags
                        // from edge_start on.
                        if (edge_ids[j] != e) continue;
                        double t = 0;
                        int ifail = 0, tag = tags[edge_start + j];
                        OUTLEN(&tag, &t, &ifail);
                        if (!ifail) print_continue_msg("  set tol %f", t * scale_factor);
                    }
                    // The attribute is already in model units, whereas the tolerance above had to
                    // be scaled; printed this way the two can be compared directly.
                    double gap = first_double_attribute(entries, e, 5001);
                    if (gap > 0) print_continue_msg("  offset dist %f", gap);
                    print_continue_msg(" \n");
                }
            } else if (code == 13826) {
                print_gco_face(f);
                print_gco_surface(entries, surf);
            } else if (code == 13825) {
                double where[3] = {0, 0, 0};
                fault_position(positions, count, k, where);
                print_error_msg(" in region of X %.9f Y %.9f Z %.9f\n", where[0] * scale_factor, where[1] * scale_factor,
                                where[2] * scale_factor);
            }
            break;
        }
        // Codes without a case of their own are printed by number and, like nearly all others,
        // keep the body from being accepted.
        default: print_error_msg("CHCKEN error %d", code); print_continue_msg(entity > 0 ? " tag %d\n" : " \n", entity); break;
        }
    }
    if (all_acceptable) {
        print_error_msg("Errors may be incorrect - downgraded to warning\n");
        print_error_msg("Solid will be created\n");
        return 10;
    }
    return 0;
}
