// Closed-contour rotational sweeps. Per contour solid of n curves (joint i the start of
// curve i), with P angular parts (2 for a full turn and over a half turn, 1 up to a half
// turn) and R rings of joints (2, 3, 2), relative to the solid's base slot B:
//   B the solid; 2pn + 2i + 1, 2pn + 2i + 2 surface and face of curve i in part p; with
//   caps, 2Pn + 1, 2Pn + 2 the start cap plane and face and 2Pn + 3, 2Pn + 4 the end cap;
//   from E = 2Pn + 1 (+ 4 with caps): the copy of curve i at ring k at E + 2kn + i and the
//   arc of joint i over part p at E + (2p + 1)n + i, then their curves (NE edges later),
//   then the vertex of joint i in ring k at E + 2 NE + kn + i.
// A full turn's second ring lies at exactly half a turn, where its faces meet.
#include "prim/rotational_sweep.h"

#include "blockops/entity_transforms.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"
#include "prim/open_profile_sweep.h"
#include "prim/prim_entity_array.h"

#include <cmath>
#include <vector>

namespace {

// Turns a planar contour about an axis into solids, with their records in one entity array.
// create_prswp_brep checks the record, reverses a negative sweep and picks the closed-contour plan
// or the open-profile builders. Both go through the contour solids twice: the first pass checks
// the running direction and counts slots, the second builds each solid at a running base slot, so
// both must skip the same solids. Points and curve copies are moved by row-vector rotation
// transforms, while joint arcs are measured in a local frame turning about the same axis.
const double sweep_pi = 4.0 * std::atan(1.0);

}  // namespace

// Gives the curve type, 0 for an id or entry that holds no curve, or the negated type for a conic
// that is not of form 'a' or a string without a usable first section. Callers match on the
// positive types and print the absolute value. The id is not checked against the size of entries.
int sweep_curve_type(gco_data* entries, int id)
{
    if (id <= 0 || entries[id].he_id < 0 || !entries[id].header || !entries[id].data) return 0;
    const int type = entries[id].header->type;
    if (type == GCO_CONIC && static_cast<const conic*>(entries[id].data)->form != 'a') return -GCO_CONIC;
    // A string needs a first section of two points or more to be swept.
    if (type == GCO_STRING) {
        const string* s = static_cast<const string*>(entries[id].data);
        if (s->nsections < 1 || !s->sections || s->sections[0].npoints < 2 || !s->sections[0].points) return -GCO_STRING;
    }
    return type;
}

// Points are row vectors: the first nine numbers of m are the rows of the linear part and the last
// three the shift. With the identity and a shift of (5, 0, 0), (1, 2, 3) goes to (6, 2, 3).
void apply_transform(const double* m, const double* p, double* out)
{
    for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
}

// Copies the contour curve, moves the copy by m and leaves the entry as it was; a null m keeps the
// place. The copy belongs to the caller. The type it reports may differ from the type of the
// entry, so the slot has to be filed under the reported one.
void* contour_copy(gco_data* entries, int id, const double* m, bool arc_test, int* type)
{
    *type = sweep_curve_type(entries, id);
    void* rec = entries[id].data;
    if (*type == GCO_CONIC) {
        conic* c = copy_conic(reinterpret_cast<conic**>(&rec));
        if (c && m && transform_entity_frame(m, &c) != 0) free_conic(&c);
        return c;
    }
    if (*type == GCO_STRING) {
        string* s = copy_string(reinterpret_cast<string**>(&rec));
        if (s && m && transform_string_entity(m, &s) != 0) free_string(&s);
        return s;
    }
    if (*type == GCO_PCURVE) {
        pcurve* c = copy_pcurve(reinterpret_cast<pcurve**>(&rec));
        if (!c) return nullptr;
        if (m && transform_pcurve_entity(m, &c) != 0) {
            free_pcurve(&c);
            return nullptr;
        }
        rebase_points_on_first(c);
        conic* arc = nullptr;
        // The arc test comes after the transform, so an arc found here already lies in its ring.
        // It replaces the pcurve, and the type changes with it.
        if (arc_test && convert_pcurve_to_arc(c, .001 / units_factor, &arc) == 0 && arc) {
            free_pcurve(&c);
            *type = GCO_CONIC;
            return arc;
        }
        return c;
    }
    print_error_msg("Unsupported curve type %d\n", *type < 0 ? -*type : *type);
    return nullptr;
}

// The arc's centre is the foot of q on the axis, h along the unit vector a from o, and its radius
// the distance from q to that foot. q is the joint before any turning, since a0 and a1 already
// carry the angles.
conic* make_joint_arc(const prswp* rec, const double* q, const double* frame, double a0, double a1)
{
    const double* o = rec->point1;
    const double* a = rec->point2;
    const double h = diff_dot3(q, o, a);
    double c[3], local[3];
    for (int k = 0; k < 3; ++k) c[k] = o[k] + h * a[k];
    point_in_frame(c, frame, local);
    return create_conic(CONIC_ARC, local, std::sqrt(sq_dist3(q, c)), a0, a1, frame);
}

namespace {

// How a closed contour is divided over the turn, shared by all contour solids of one sweep. Rings
// outnumber parts by one with caps; on a full turn the two counts are equal because the last part
// ends on ring 0.
struct sweep_plan {
    int parts = 1;   // angular parts
    int rings = 2;   // rings of joints
    bool caps = false;
    double angle[3] = {0, 0, 0};  // angle of ring k (a full turn's ring 2 is ring 0 at 2 pi)
    // Part 0 starts at angle[0] and part 1 at part_end[0].
    double part_end[2] = {0, 0};  // end angle of part p
    // Filled for the first `rings` entries; the others stay unset.
    double transform[3][12];      // T(angle[k]) per ring
    // Where set, a pcurve copy on that ring stays a pcurve even if it would pass as an arc.
    bool no_arc_test[3] = {false, false, false};
};

// Must agree with the slots build_closed_solid fills, as it sizes the array and moves the base
// slot. For n = 4 a full turn takes 1 + 16 + 32 + 8 = 57 slots, and a sweep up to a half turn
// takes 1 + 12 + 24 + 8 = 45.
int slots_per_solid(const sweep_plan& pl, int n)
{
    const int faces = 2 * pl.parts * n + (pl.caps ? 4 : 0);
    const int edges = (pl.rings + pl.parts) * n;
    return 1 + faces + 2 * edges + pl.rings * n;
}

// One closed contour solid at base slot b. 0 or -1 with a message.
int build_closed_solid(gco_data* items, int b, int he_id, const sweep_plan& pl, const prswp* rec,
                       gco_data* entries, const cont_dom* dom, const double* r, const double* nrm)
{
    const int n = dom->ncurves, P = pl.parts, R = pl.rings;
    const int32_t* ids = dom->curves;
    // joints holds the contour as given and ring the same joints turned to each ring. Arcs are
    // made from joints, vertices from ring.
    std::vector<double> joints(3 * (size_t)n), ring(3 * (size_t)n * R);
    for (int i = 0; i < n; ++i) {
        const double zero = 0.0;
        if (eval_gco_curve(entries, ids[i], 1, &zero, 1, &joints[3 * i]) != 0) {
            print_error_msg("Unsupported curve type %d\n", entries[ids[i]].header->type);
            return -1;
        }
    }
    for (int k = 0; k < R; ++k)
        for (int i = 0; i < n; ++i) apply_transform(pl.transform[k], &joints[3 * i], &ring[3 * ((size_t)k * n + i)]);
    double frame[9];
    int s = 1;
    // The first joint decides on which side of the axis the frame points, and that one frame and
    // sense s serve all curves, so the contour has to stay on one side.
    make_sweep_local_frame(rec, r, nrm, &joints[0], frame, &s);
    const int nf = 2 * P * n + (pl.caps ? 4 : 0);
    // Edges start at e, their curves ne slots later and the vertices at v. All are counted from b,
    // so ids stay right when several solids share the array.
    const int e = b + nf + 1, ne = (R + P) * n, v = e + 2 * ne;
    std::vector<int32_t> faces((size_t)nf / 2);
    for (size_t f = 0; f < faces.size(); ++f) faces[f] = b + 2 * (int)f + 2;
    {
        const int32_t counts[1] = {(int32_t)faces.size()};
        brep* solid = create_bsolid(BREP_SHELLS, 0, 1, counts, faces.data());
        if (set_prim_slot(items, b, GCO_BREP_CLOSED, solid) != 0) return report_prim_slot_failure(b);
        items[b].he_id = he_id;
        items[b].header->state = 'n';
    }
    // k % R closes the full turn: with two rings, the far end of part 1 is ring 2, which is ring 0
    // again. With three rings, ring 2 stays itself.
    auto copy_edge = [&](int k, int i) { return e + 2 * (k % R) * n + i; };
    auto arc_edge = [&](int p, int i) { return e + (2 * p + 1) * n + i; };
    auto part_face = [&](int p, int i) { return b + 2 * p * n + 2 * i + 2; };
    const int start_cap = b + 2 * P * n + 2, end_cap = start_cap + 2;
    // Faces of revolution.
    for (int p = 0; p < P; ++p)
        for (int i = 0; i < n; ++i) {
            // Goes round the face: the curve at the part's start, the arc of its end joint, the
            // curve at the part's end, the arc of its start joint. The last two run backwards,
            // which create_sweep_srev_face states with its senses.
            const int32_t loop[4] = {copy_edge(p, i), arc_edge(p, (i + 1) % n), copy_edge(p + 1, i), arc_edge(p, i)};
            srevolution* sr = nullptr;
            face* f = nullptr;
            const double a0 = p == 0 ? pl.angle[0] : pl.part_end[0];
            if (create_sweep_srev_face(rec, entries, ids[i], a0, pl.part_end[p], b, part_face(p, i) - 1, loop, s, &sr,
                                       &f) != 0)
                return -1;
            set_prim_slot(items, part_face(p, i) - 1, GCO_SREVOLUTION, sr);
            set_prim_slot(items, part_face(p, i), GCO_FACE, f);
        }
    // Caps.
    if (pl.caps) {
        for (int c = 0; c < 2; ++c) {
            std::vector<int32_t> edges((size_t)n);
            // A cap is bounded by the curve copies of the first or last ring. The caps look in
            // opposite directions along the turn, hence -s for the start and s for the end.
            for (int i = 0; i < n; ++i) edges[i] = copy_edge(c == 0 ? 0 : R - 1, i);
            plane* cp = nullptr;
            face* f = nullptr;
            const int slot = c == 0 ? start_cap : end_cap;
            if (create_sweep_contour_cap(rec, entries, ids, n, c == 0 ? -s : s, b, slot - 1, edges.data(),
                                         pl.transform[c == 0 ? 0 : R - 1], &cp, &f) != 0)
                return -1;
            set_prim_slot(items, slot - 1, GCO_PLANE, cp);
            set_prim_slot(items, slot, GCO_FACE, f);
        }
    }
    // Edges: copies per ring, arcs per part.
    for (int k = 0; k < R; ++k)
        for (int i = 0; i < n; ++i) {
            // A curve copy lies between the part that starts at its ring and the one that ends
            // there. On a full turn ring 0 follows the last part, so part 1 comes before part 0.
            // With caps, the first and last rings have a cap on their open side.
            int32_t fids[2];
            if (!pl.caps) {
                fids[0] = part_face(k, i), fids[1] = part_face((k + P - 1) % P, i);
            } else if (k == 0) {
                fids[0] = part_face(0, i), fids[1] = start_cap;
            } else if (k == R - 1) {
                fids[0] = end_cap, fids[1] = part_face(k - 1, i);
            } else {
                fids[0] = part_face(k, i), fids[1] = part_face(k - 1, i);
            }
            const int32_t verts[2] = {v + k * n + i, v + k * n + (i + 1) % n};
            int type = 0;
            const bool untouched = !pl.caps && k == 0;  // a full turn's copy at 0 keeps the curve's place
            void* curve = contour_copy(entries, ids[i], untouched ? nullptr : pl.transform[k], !pl.no_arc_test[k], &type);
            const int slot = copy_edge(k, i);
            if (set_prim_slot(items, slot + ne, type, curve) != 0 ||
                set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + ne, 2, fids, verts)) != 0)
                return report_prim_slot_failure(slot);
        }
    for (int p = 0; p < P; ++p)
        for (int i = 0; i < n; ++i) {
            const double a0 = p == 0 ? pl.angle[0] : pl.part_end[0];
            conic* arc = make_joint_arc(rec, &joints[3 * i], frame, a0, pl.part_end[p]);
            // Joint i ends curve i - 1 and starts curve i, so its arc separates the faces of these
            // two. The index wraps, and joint 0 borders the last curve.
            const int32_t fids[2] = {part_face(p, i), part_face(p, (i + n - 1) % n)};
            // On a full turn the second arc ends on ring 0 again; with caps p + 1 stays below R.
            const int32_t verts[2] = {v + p * n + i, v + ((p + 1) % R) * n + i};
            const int slot = arc_edge(p, i);
            if (set_prim_slot(items, slot + ne, GCO_CONIC, arc) != 0 ||
                set_prim_slot(items, slot, GCO_EDGE, create_edge(EDGE_IDS, slot + ne, 2, fids, verts)) != 0)
                return report_prim_slot_failure(slot);
        }
    // Vertices: the copies of the curves ending and starting there, the arcs ending and starting there.
    for (int k = 0; k < R; ++k)
        for (int i = 0; i < n; ++i) {
            std::vector<int32_t> edges = {copy_edge(k, (i + n - 1) % n), copy_edge(k, i)};
            // Four edges meet at a vertex where parts lie on both sides. The first ring of a
            // capped solid has no arc ending there and the last has none starting, which leaves
            // three.
            if (k < P) edges.push_back(arc_edge(k, i));
            if (pl.caps ? k > 0 : true) edges.push_back(arc_edge((k + P - 1) % P, i));
            const int slot = v + k * n + i;
            if (set_prim_slot(items, slot, GCO_VERTEX,
                              create_vertex(VERTEX_EDGES, &ring[3 * ((size_t)k * n + i)], b, (int)edges.size(),
                                            edges.data())) != 0)
                return report_prim_slot_failure(slot);
        }
    return 0;
}

// The uv curve of contour curve id in the contour plane frame m (origin, x axis, y axis).
// 0, or -1 with `unsupported` (and the type) for a curve of another kind, or with a message
// when a conversion or create fails.
int contour_curve_uv(gco_data* entries, int id, const double* m, const char* unsupported, pcurve** out)
{
    *out = nullptr;
    const int type = sweep_curve_type(entries, id);
    int rc = 0;
    if (type == GCO_STRING) {
        rc = string_to_plane_uv_curve(static_cast<const string*>(entries[id].data), m, m + 3, m + 6, out);
    } else if (type == GCO_PCURVE) {
        rc = pcurve_to_plane_uv_curve(static_cast<const pcurve*>(entries[id].data), m, m + 3, m + 6, out);
    } else if (type == GCO_CONIC) {
        // A conic has no direct plane conversion here, so it goes through a temporary pcurve that
        // is freed whether or not the second step works.
        pcurve* pc = nullptr;
        rc = convert_conic_to_pcurve(static_cast<const conic*>(entries[id].data), &pc);
        if (rc == 0) rc = pcurve_to_plane_uv_curve(pc, m, m + 3, m + 6, out);
        if (pc) free_pcurve(&pc);
    } else {
        print_error_msg(unsupported, type < 0 ? -type : type);
        return -1;
    }
    // A conversion that reports success without a curve counts as failed, so a 0 from here means
    // *out holds a curve owned by the caller.
    if (rc == 0 && *out) return 0;
    if (*out) free_pcurve(out);
    print_error_msg("Error in memory allocation\n");
    return -1;
}

// Null entries are passed over, so a list that was filled only in part can be released as well.
void free_uv_list(std::vector<pcurve*>& uv)
{
    for (pcurve*& c : uv)
        if (c) free_pcurve(&c);
}

// Signed area of the contour in its own plane (positive counter-clockwise about the normal);
// -1 with a message for a curve that has no uv form.
int contour_turning(const prswp* rec, gco_data* entries, const cont_dom* dom, double* area)
{
    // The list starts as nulls and the loop stops at the first failure. It is freed either way,
    // and *area is written on success alone.
    std::vector<pcurve*> uv((size_t)dom->ncurves, nullptr);
    int rc = 0;
    for (int i = 0; i < dom->ncurves && rc == 0; ++i)
        rc = contour_curve_uv(entries, dom->curves[i], rec->contour->matrix, "Unsupported srev generator type %d\n",
                              &uv[i]);
    if (rc == 0) *area = uv_loop_signed_area(uv.data(), dom->ncurves);
    free_uv_list(uv);
    return rc;
}


// Signed area, in the contour plane, of the region between the profile, the radial lines of
// its ends and the axis (positive counter-clockwise about the contour normal).
int open_profile_turning(const prswp* rec, gco_data* entries, const cont_dom* dom, const open_profile& pf,
                         double* area)
{
    const int n = dom->ncurves;
    const double* m = rec->contour->matrix;
    // Three extra places hold the lines that close the open profile through the axis.
    std::vector<pcurve*> uv((size_t)n + 3, nullptr);
    for (int i = 0; i < n; ++i)
        if (contour_curve_uv(entries, dom->curves[i], m, "Unsupported srev generator type %d\n", &uv[i]) != 0) {
            free_uv_list(uv);
            return -1;
        }
    double pts[4][3], uvp[4][2];
    // The joints array holds n + 1 points, so index n is the end of the last curve. pts goes from
    // the profile's end to its foot on the axis, to the foot of the start and back to the start.
    copy3(&pf.joints[3 * n], pts[0]);
    copy3(&pf.joints[0], pts[3]);
    for (int k = 0; k < 2; ++k) {
        const double* p = k == 0 ? pts[0] : pts[3];
        const double h = diff_dot3(p, rec->point1, rec->point2);
        for (int c = 0; c < 3; ++c) pts[1 + k][c] = rec->point1[c] + h * rec->point2[c];
    }
    for (int k = 0; k < 4; ++k) uvp[k][0] = diff_dot3(pts[k], m, m + 3), uvp[k][1] = diff_dot3(pts[k], m, m + 6);
    // With the axis along v at u = 0, a profile from (2, 0) up to (2, 3) is closed through (0, 3)
    // and (0, 0), and the area is 2 * 3 = 6. Run downwards, the same profile gives -6.
    for (int k = 0; k < 3; ++k)
        uv[n + k] = create_uv_boundary_line(uvp[k][0], uvp[k][1], uvp[k + 1][0], uvp[k + 1][1], 1, 1);
    int rc = 0;
    for (pcurve* c : uv) rc |= c ? 0 : -1;
    if (rc == 0)
        *area = uv_loop_signed_area(uv.data(), n + 3);
    else
        print_error_msg("Error in memory allocation\n");
    free_uv_list(uv);
    return rc;
}

}  // namespace

namespace {

// The open-profile builders share their course: per usable contour solid the profile is
// prepared (joints, ends snapped) and checked for its turning, the slots are counted, then
// every solid is built at its base slot. parts 0 is the full turn.
int build_open_prswp(gco_data psol_entry, gco_data* entries, int parts, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    // The psol, its sub record and the contour are read without a null test, so they have to be
    // checked before; create_prswp_brep does that.
    const prswp* rec = static_cast<const prswp*>(static_cast<const psol*>(psol_entry.data)->sub);
    const cont_def* def = rec->contour;
    double r[3], nrm[3];
    get_sweep_radial_direction(rec, r, nrm);
    int count = 0;
    // Indexed by contour solid and not by usable solid, so the second loop finds its profile by
    // the same c; skipped solids leave an unused entry.
    std::vector<open_profile> profiles((size_t)def->nsolids);
    for (int c = 0; c < def->nsolids; ++c) {
        const cont_sol* cs = def->solids[c];
        if (!cs || cs->ndomains != 1 || !cs->domains || !cs->domains[0]) {
            print_warn_msg("Rotational sweep contour solid %d with %d domains skipped\n", c, cs ? cs->ndomains : 0);
            continue;
        }
        const cont_dom* dom = cs->domains[0];
        if (dom->ncurves < 1 || !dom->curves) {
            print_error_msg("Rotational sweep contour solid %d without curves\n", c);
            return -1;
        }
        if (prepare_open_profile(rec, entries, dom, r, &profiles[c]) != 0) return -1;
        double area = 0.0;
        if (open_profile_turning(rec, entries, dom, profiles[c], &area) != 0) return -1;
        // The negated form also refuses an area of zero or NaN.
        if (!(area > 0.0)) {
            print_error_msg("Rotational sweep contour runs clockwise about its plane normal\n");
            return -1;
        }
        // The slot count depends on both flags of the prepared profile, so preparation has to come
        // before counting.
        const int e = profiles[c].flags[0] + profiles[c].flags[1];
        count += parts == 0 ? open_full_turn_slots(dom->ncurves, e) : open_partial_slots(parts, dom->ncurves, e);
    }
    if (count == 0) {
        print_error_msg("Rotational sweep without a usable contour solid\n");
        return -1;
    }
    gco_data* items = new_prim_entity_array(&psol_entry, count);
    if (!items) return -1;
    for (int c = 0, b = 0; c < def->nsolids; ++c) {
        const cont_sol* cs = def->solids[c];
        // The same test as in the counting loop, as a solid skipped there has no slots here.
        if (!cs || cs->ndomains != 1 || !cs->domains || !cs->domains[0]) continue;
        const open_profile& pf = profiles[c];
        const int e = pf.flags[0] + pf.flags[1];
        const double alpha = rec->param1, beta = rec->param2;
        // The cut angles for the partial builder. From 0 to 4, two parts give 0, 2 and 4; a single
        // part leaves the middle entry equal to beta.
        const double angles[3] = {alpha, parts == 2 ? alpha + .5 * (beta - alpha) : beta, beta};
        const int rc = parts == 0 ? create_open_prswp_full_turn_solid(items, b, psol_entry.he_id, rec, entries,
                                                                      cs->domains[0], pf, r, nrm)
                                  : create_open_prswp_partial_solid(items, b, psol_entry.he_id, rec, entries,
                                                                    cs->domains[0], pf, r, nrm, parts, angles);
        if (rc != 0) {
            // Releases the whole array, with the solids already finished in it.
            release_prim_entity_array(items, count);
            return -1;
        }
        b += parts == 0 ? open_full_turn_slots(pf.n, e) : open_partial_slots(parts, pf.n, e);
    }
    *out_count = count;
    *out_items = items;
    return 0;
}

}  // namespace

// The 0 stands for the full turn, which uses neither angles nor a part count.
int create_open_prswp_full_turn(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    return build_open_prswp(psol_entry, entries, 0, out_items, out_count);
}

// Two parts keep each face at no more than half a turn.
int create_open_prswp_over_half_turn(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    return build_open_prswp(psol_entry, entries, 2, out_items, out_count);
}

// One part, cut at alpha and beta.
int create_open_prswp_up_to_half_turn(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    return build_open_prswp(psol_entry, entries, 1, out_items, out_count);
}

namespace {
}  // namespace

// n is the contour normal and r = axis cross n, the direction in the contour plane square to the
// axis. For x (1, 0, 0), y (0, 0, 1) and axis (0, 0, 1), n is (0, -1, 0) and r is (1, 0, 0). It
// fails when either product vanishes, as when the axis is parallel to the normal.
int get_sweep_radial_direction(const prswp* rec, double* r, double* n)
{
    const double* m = rec->contour->matrix;
    cross_product(m + 3, m + 6, n);
    cross_product(rec->point2, n, r);
    return normalise_vector(n) == 0 && normalise_vector(r) == 0 ? 0 : -1;
}

// Writes the rotation about the line through o along a in the layout apply_transform reads. a must
// have unit length, or the result is no pure rotation.
void make_axis_rotation_transform(const double* o, const double* a, double angle, double* t)
{
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    // Column form R q of the rotation about a; rows of M are its columns (p M = (R p^T)^T).
    const double rot[3][3] = {{c + k * a[0] * a[0], k * a[0] * a[1] - s * a[2], k * a[0] * a[2] + s * a[1]},
                              {k * a[1] * a[0] + s * a[2], c + k * a[1] * a[1], k * a[1] * a[2] - s * a[0]},
                              {k * a[2] * a[0] - s * a[1], k * a[2] * a[1] + s * a[0], c + k * a[2] * a[2]}};
    // The transpose turns the column form into the row-vector form.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[3 * i + j] = rot[j][i];
    // The shift keeps o in place. For o = (1, 0, 0), a = (0, 0, 1) and a quarter turn it is (1,
    // -1, 0), and (2, 0, 0) goes to (0, 2, 0) + (1, -1, 0) = (1, 1, 0).
    for (int j = 0; j < 3; ++j) t[9 + j] = o[j] - (o[0] * t[j] + o[1] * t[3 + j] + o[2] * t[6 + j]);
}

// Makes a frame whose first axis points from the axis of rotation to the side of p and whose third
// is the axis itself. side is -1 when p lies towards r and 1 otherwise, and doubles as the sense
// of the faces.
void make_sweep_local_frame(const prswp* rec, const double* r, const double* n, const double* p, double* frame,
                            int* side)
{
    *side = diff_dot3(p, rec->point1, r) > 0.0 ? -1 : 1;
    const double* a = rec->point2;
    for (int i = 0; i < 3; ++i) {
        // The axes are written as columns. Both signs change with side, so x cross y stays equal
        // to a: with r (1, 0, 0), n (0, -1, 0) and side -1, x is (1, 0, 0) and y is (0, 1, 0).
        frame[3 * i] = -*side * r[i];
        frame[3 * i + 1] = *side * n[i];
        frame[3 * i + 2] = a[i];
    }
}

int create_sweep_srev_face(const prswp* rec, gco_data* entries, int curve_id, double a0, double a1, int solid,
                           int surface_slot, const int32_t* edges, int sense, srevolution** out_surface,
                           face** out_face)
{
    *out_surface = nullptr;
    *out_face = nullptr;
    const double* o = rec->point1;
    const double* a = rec->point2;
    // The axis goes to the surface as a segment of two points, o and o + a.
    const double seg[6] = {o[0], o[1], o[2], o[0] + a[0], o[1] + a[1], o[2] + a[2]};
    const int type = sweep_curve_type(entries, curve_id);
    void* rec_ptr = entries[curve_id].data;
    generator* gen = nullptr;
    // The range of the generator's own parameter, 0 to 1 for a string; the other kinds replace it
    // below. The uv boundary has to span this range.
    double u0 = 0.0, u1 = 1.0;
    if (type == GCO_CONIC) {
        const conic* c = static_cast<const conic*>(rec_ptr);
        u0 = c->start_angle, u1 = c->end_angle;
        gen = create_generator(1200, GCO_CONIC, &rec_ptr);
    } else if (type == GCO_STRING) {
        gen = create_generator(1200, GCO_STRING, &rec_ptr);
    } else if (type == GCO_PCURVE) {
        const pcurve* c = static_cast<const pcurve*>(rec_ptr);
        conic* arc = nullptr;
        // Uses the tolerance of contour_copy, so that a pcurve that passes as an arc gets a conic
        // generator and the arc's angles as its range. Otherwise the pcurve keeps its own extents.
        if (convert_pcurve_to_arc(c, .001 / units_factor, &arc) == 0 && arc) {
            u0 = arc->start_angle, u1 = arc->end_angle;
            gen = create_generator(1200, GCO_CONIC, &arc);
            free_conic(&arc);
        } else {
            get_pcurve_extents(c, &u0, &u1);
            gen = create_generator(1200, GCO_PCURVE, &rec_ptr);
        }
    } else {
        print_error_msg("Unsupported srev generator type %d\n", type < 0 ? -type : type);
        return -1;
    }
    string* axis = create_string(STRING_OP_SEGMENT_ARRAY, seg, STRING_OP_END);
    if (axis && gen) *out_surface = create_srevolution(SREVOLUTION_CURVES, a0, a1, &axis, &gen);
    if (axis) free_string(&axis);
    if (gen) free_generator(&gen);
    // The face is the rectangle u0 to u1 by a0 to a1, walked round from (u0, a0). An arc from .5
    // to 1.2 swept from 0 to pi has corners (.5, 0), (1.2, 0), (1.2, pi) and (.5, pi).
    pcurve* uv[4] = {create_uv_boundary_line(u0, a0, u1, a0, 1, 0), create_uv_boundary_line(u1, a0, u1, a1, 1, 0),
                     create_uv_boundary_line(u1, a1, u0, a1, 1, 0), create_uv_boundary_line(u0, a1, u0, a0, 1, 0)};
    // The curve copy at a1 runs from u0 to u1 and the arc at u0 from a0 to a1, both against the
    // loop, hence the two -1.
    const int32_t four[1] = {4}, senses[4] = {1, 1, -1, -1};
    *out_face = create_prim_face(solid, surface_slot, 1, four, edges, senses, uv, sense);
    // Surface and face are made independently, so either can be missing; the one that exists is
    // freed and the caller gets nothing.
    if (*out_surface && *out_face) return 0;
    if (*out_surface) free_srevolution(out_surface);
    if (*out_face) free_face(out_face);
    return report_prim_slot_failure(surface_slot);
}

int create_sweep_contour_cap(const prswp* rec, gco_data* entries, const int32_t* ids, int n, int sense, int solid,
                             int plane_slot, const int32_t* edges, const double* t, plane** out_plane,
                             face** out_face)
{
    // With all members zero there are no radial or axis lines, and the loop is the n contour
    // curves alone.
    const section_lines none{};
    return create_sweep_section_face(rec, entries, ids, n, sense, none, solid, plane_slot, edges, t, out_plane,
                                     out_face);
}

int create_sweep_section_face(const prswp* rec, gco_data* entries, const int32_t* ids, int n, int sense,
                              const section_lines& lines, int solid, int plane_slot, const int32_t* edges,
                              const double* t, plane** out_plane, face** out_face)
{
    *out_plane = nullptr;
    *out_face = nullptr;
    // The uv curves are taken from the contour in its original plane frame. They hold for the
    // turned section too, because the plane's frame is turned by the same t.
    const double* m = rec->contour->matrix;
    double o2[3], x2[3], y2[3], nn[3], n2[3];
    cross_product(m + 3, m + 6, nn);
    apply_transform(t, m, o2);
    for (int j = 0; j < 3; ++j) {
        // Directions take the linear part alone; only the origin gets the shift.
        x2[j] = m[3] * t[j] + m[4] * t[3 + j] + m[5] * t[6 + j];
        y2[j] = m[6] * t[j] + m[7] * t[3 + j] + m[8] * t[6 + j];
        n2[j] = nn[0] * t[j] + nn[1] * t[3 + j] + nn[2] * t[6 + j];
    }
    // Loop: [start radial] contour curves [end radial] [axis]; the end radial's edge runs
    // from the axis foot to the end, against the loop.
    const int total = lines.start + n + lines.end + lines.axis;
    std::vector<pcurve*> uv((size_t)total, nullptr);
    std::vector<int32_t> senses((size_t)total, 1);
    auto line_uv = [&](const double* pq) {
        return create_uv_boundary_line(diff_dot3(pq, m, m + 3), diff_dot3(pq, m, m + 6), diff_dot3(pq + 3, m, m + 3),
                                       diff_dot3(pq + 3, m, m + 6), 1, 1);
    };
    int at = 0;
    if (lines.start) uv[at++] = line_uv(lines.start_line);
    for (int i = 0; i < n; ++i, ++at)
        if (contour_curve_uv(entries, ids[i], m, "Unsupported curve type %d\n", &uv[at]) != 0) {
            free_uv_list(uv);
            return -1;
        }
    if (lines.end) {
        // The uv line of the end radial still follows the loop; the -1 applies to its edge.
        senses[at] = -1;
        uv[at++] = line_uv(lines.end_line);
    }
    if (lines.axis) uv[at++] = line_uv(lines.axis_line);
    const int32_t sizes[1] = {total};
    *out_face = create_prim_face(solid, plane_slot, 1, sizes, edges, senses.data(), uv.data(), sense);
    *out_plane = create_plane(PLANE_FRAME, n2[0], n2[1], n2[2], -dot3(n2, o2), o2, x2, y2);
    // As with the faces of revolution, half a result is freed and not handed over.
    if (*out_face && *out_plane) return 0;
    if (*out_face) free_face(out_face);
    if (*out_plane) free_flat_record(out_plane);
    return report_prim_slot_failure(plane_slot);
}

int create_prswp_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    const psol* ps = static_cast<const psol*>(psol_entry.data);
    const prswp* rec = ps ? static_cast<const prswp*>(ps->sub) : nullptr;
    const cont_def* def = rec ? rec->contour : nullptr;
    if (!def || def->nsolids < 1 || !def->solids) {
        print_error_msg("Rotational sweep without contour solids\n");
        return -1;
    }
    double r[3], nrm[3];
    const double* m = def->matrix;
    // Finiteness is tested first because a NaN would slip through the tolerance comparisons below,
    // which are false for it.
    bool finite = std::isfinite(rec->param1) && std::isfinite(rec->param2);
    for (int k = 0; k < 9; ++k) finite = finite && std::isfinite(m[k]);
    for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(rec->point1[k]) && std::isfinite(rec->point2[k]);
    // The builders rely on an orthonormal contour frame and a unit axis in its plane.
    const double* a = rec->point2;
    if (!finite || std::fabs(dot3(m + 3, m + 3) - 1.0) > 1e-6 || std::fabs(dot3(m + 6, m + 6) - 1.0) > 1e-6 ||
        std::fabs(dot3(m + 3, m + 6)) > 1e-6 || std::fabs(dot3(a, a) - 1.0) > 1e-6 ||
        get_sweep_radial_direction(rec, r, nrm) != 0 || std::fabs(dot3(a, nrm)) > 1e-6) {
        print_error_msg("Rotational sweep axis or contour plane is not usable\n");
        return -1;
    }
    const double alpha = rec->param1, beta = rec->param2, sweep = beta - alpha, h = .5 * sweep;
    if (sweep < 0.0) {
        // A sweep the other way covers the angles from beta to alpha: the solid of the positive
        // sweep between them, built from a copy of the record with the angles exchanged.
        prswp turned = *rec;
        // Exchanging the angles makes the sweep positive, so the call goes one level deep: 0 to
        // -pi / 2 becomes -pi / 2 to 0. The copies live on the stack until that call returns, and
        // the caller's record keeps its angles.
        turned.param1 = beta;
        turned.param2 = alpha;
        psol turned_psol = *ps;
        turned_psol.sub = &turned;
        gco_data turned_entry = psol_entry;
        turned_entry.data = &turned_psol;
        return create_prswp_brep(turned_entry, entries, out_items, out_count);
    }
    // A sweep beyond a full turn would make a solid overlapping itself. A zero sweep, which
    // would go to the up-to-half-turn builders, makes a solid of no volume: it is refused below
    // with its angle.
    if (!(sweep < 2.0 * sweep_pi + .01)) {
        print_error_msg("Rotational sweep angle %f is more than a full turn\n", sweep);
        return -1;
    }
    // option1 of the first contour solid chooses between open and closed for the whole sweep; a
    // missing first solid counts as open.
    if (!def->solids[0] || def->solids[0]->option1 <= 0) {
        // Within .01 radians of 2 pi the sweep is closed to a full turn: 6.28 is .003 short and
        // closes, 6.25 is .033 short and keeps its two ends.
        if (std::fabs(sweep - 2.0 * sweep_pi) < .01)
            return create_open_prswp_full_turn(psol_entry, entries, out_items, out_count);
        if (!(sweep > 0.0)) {
            print_error_msg("Rotational sweep angle %f is not positive\n", sweep);
            return -1;
        }
        return sweep > sweep_pi ? create_open_prswp_over_half_turn(psol_entry, entries, out_items, out_count)
                                : create_open_prswp_up_to_half_turn(psol_entry, entries, out_items, out_count);
    }
    sweep_plan pl;
    if (std::fabs(sweep - 2.0 * sweep_pi) < .01) {
        pl.parts = 2, pl.rings = 2, pl.caps = false;
        // The cuts of a full turn lie at 0 and pi whatever alpha is, since the finished solid does
        // not depend on where the turn starts.
        pl.angle[0] = 0.0, pl.angle[1] = sweep_pi;
        pl.part_end[0] = sweep_pi, pl.part_end[1] = 2.0 * sweep_pi;
    } else if (sweep > sweep_pi) {
        // From 0 to 4 the rings lie at 0, 2 and 4 and the parts end at 2 and 4, so each part stays
        // below half a turn.
        pl.parts = 2, pl.rings = 3, pl.caps = true;
        pl.angle[0] = alpha, pl.angle[1] = alpha + h, pl.angle[2] = beta;
        pl.part_end[0] = alpha + h, pl.part_end[1] = beta;
        pl.no_arc_test[2] = true;
    } else {
        if (!(sweep > 0.0)) {
            print_error_msg("Rotational sweep angle %f is not positive\n", sweep);
            return -1;
        }
        // A sweep of exactly pi comes here, with both rings capped.
        pl.parts = 1, pl.rings = 2, pl.caps = true;
        pl.angle[0] = alpha, pl.angle[1] = beta;
        pl.part_end[0] = beta;
    }
    // The transforms depend on the axis and angles alone, so they are made once for all contour
    // solids.
    for (int k = 0; k < pl.rings; ++k) make_axis_rotation_transform(rec->point1, a, pl.angle[k], pl.transform[k]);
    int count = 0;
    for (int c = 0; c < def->nsolids; ++c) {
        const cont_sol* cs = def->solids[c];
        if (!cs || cs->ndomains != 1 || !cs->domains || !cs->domains[0]) {
            print_warn_msg("Rotational sweep contour solid %d with %d domains skipped\n", c, cs ? cs->ndomains : 0);
            continue;
        }
        const cont_dom* dom = cs->domains[0];
        if (dom->ncurves < 1 || !dom->curves) {
            print_error_msg("Rotational sweep contour solid %d without curves\n", c);
            return -1;
        }
        double area = 0.0;
        if (contour_turning(rec, entries, dom, &area) != 0) return -1;
        // Zero and NaN areas are refused with the clockwise ones. A unit square run
        // counter-clockwise gives 1 and passes; reversed it gives -1.
        if (!(area > 0.0)) {
            print_error_msg("Rotational sweep contour runs clockwise about its plane normal\n");
            return -1;
        }
        count += slots_per_solid(pl, dom->ncurves);
    }
    if (count == 0) {
        print_error_msg("Rotational sweep without a usable contour solid\n");
        return -1;
    }
    gco_data* items = new_prim_entity_array(&psol_entry, count);
    if (!items) return -1;
    for (int c = 0, b = 0; c < def->nsolids; ++c) {
        const cont_sol* cs = def->solids[c];
        if (!cs || cs->ndomains != 1 || !cs->domains || !cs->domains[0]) continue;
        // The id grows with the contour index c, so a skipped solid leaves a gap in the ids but
        // none in the slots.
        if (build_closed_solid(items, b, psol_entry.he_id + c, pl, rec, entries, cs->domains[0], r, nrm) != 0) {
            release_prim_entity_array(items, count);
            return -1;
        }
        b += slots_per_solid(pl, cs->domains[0]->ncurves);
    }
    *out_count = count;
    *out_items = items;
    return 0;
}
