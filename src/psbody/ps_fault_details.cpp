// Detail lines of edge and face-face check faults.
#include "psbody/ps_fault_details.h"

#include <cmath>
#include <vector>

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_solid_body.h"
#include "psbody/ps_tolerances.h"

namespace {

// The tags of the entities of class `cls` connected to `entity`; false when the call fails.
bool fault_connected(int entity, int cls, std::vector<int>* out)
{
    // The kernel hands back a list entity, so the tags are copied out and the list is deleted
    // before returning. Callers hold plain integers and have nothing to free.
    int list = 0, count = 0, ifail = 0, one = 1;
    IDCOEN(&entity, &cls, &list, &count, &ifail);
    // The size of out is the kernel's count, with a negative count taken as 0. Entries start at 0
    // and stay so if reading the list fails, in which case the result is false.
    out->assign(static_cast<size_t>(count > 0 ? count : 0), 0);
    if (!ifail && count > 0) GTTGLI(&list, &one, &count, out->data(), &ifail);
    // The delete runs even after a failed read, and its status goes to d so that it cannot replace
    // the ifail that decides the result.
    if (list > 0) {
        int d = 0;
        DELENT(&list, &d);
    }
    return ifail == 0;
}

// The kernel vertices of an edge with their positions and distances to the edge.
void fault_kernel_vertex_lines(int edge_tag)
{
    std::vector<int> verts;
    // Exactly two vertices are needed. An edge with one vertex or none gets only the trace error
    // line.
    if (!fault_connected(edge_tag, 5001, &verts) || verts.size() != 2) {
        print_error_msg("Edge trace error for vertices\n");
        return;
    }
    // Each vertex is handled on its own: a failed call skips to the next one, so one bad vertex
    // does not hide the other's lines.
    for (int k = 0; k < 2; ++k) {
        int point = 0, ifail = 0;
        IDPOFV(&verts[static_cast<size_t>(k)], &point, &ifail);
        if (ifail || point <= 0) {
            print_error_msg("Point trace error for vertex\n");
            continue;
        }
        double p[3] = {0, 0, 0};
        OUTPOI(&point, p, &ifail);
        if (ifail) {
            print_error_msg("Point coords read error for vertex\n");
            continue;
        }
        // Lengths and positions from the kernel are multiplied by scale_factor for printing. Curve
        // parameters, and values computed from gco curves, are printed as they are.
        print_error_msg("Vertex tag %d coords %.8f %.8f %.8f\n", verts[static_cast<size_t>(k)], p[0] * scale_factor,
                        p[1] * scale_factor, p[2] * scale_factor);
        double distance = 0, nearest[3];
        int tag = edge_tag;
        CLPTEN(p, &tag, &distance, nearest, &ifail);
        if (ifail) {
            print_error_msg("Vert %d to PS edge error %d\n", k, ifail);
            continue;
        }
        // These starting values are what gets printed when nothing better is read: without a curve
        // on the edge, the parameter shows as 0.
        double tol = 0, t = 0;
        int vt = verts[static_cast<size_t>(k)], curves = 0, e2 = 0;
        OUTLEN(&vt, &tol, &e2);
        std::vector<int> curve;
        if (fault_connected(edge_tag, 2002, &curve) && !curve.empty()) {
            curves = curve[0];
            // The parameter is taken at the nearest point found by CLPTEN, not at the vertex
            // position, which may lie off the curve by the distance being reported.
            ENPAPC(&curves, nearest, &t, &e2);
        }
        print_error_msg("Vert %d to PS edge at param %f distance %f set tol %f\n", k, t, distance * scale_factor,
                        tol * scale_factor);
    }
}

// The result counts from start, not from the beginning of tags: with start 10 and the tag at
// tags[12] it is 2. That lets it index edge_ids and the solid's faceid directly. An absent tag, or
// n of 0, gives -1.
int fault_position_in(const int* tags, int start, int n, int tag)
{
    for (int i = 0; i < n; ++i)
        if (tags[start + i] == tag) return i;
    return -1;
}

}  // namespace

// Looks up the kernel edge's gco edge by its place in tags, prints the gco side if found, then the
// kernel side. Code 13818 adds geometry, meaning vertex distances, curve extents and fin ends;
// other codes add the stored error attributes instead.
void report_edge_fault_details_ps(int code, int edge_tag, gco_data* entries, const int* tags, int edge_start,
                                  int nedges, const int* edge_ids)
{
    int j = fault_position_in(tags, edge_start, nedges, edge_tag);
    const int edge_id = j >= 0 ? edge_ids[j] : -1;
    const edge* ed = edge_id >= 0 ? static_cast<const edge*>(entries[edge_id].data) : nullptr;
    if (ed) {
        if (code == 13818) {
            print_error_msg("    gco edge id %d ", edge_id);
        } else {
            // Either branch only starts the line; the vertex ids printed below end it.
            print_error_msg("  gco edge id %d ", edge_id);
            print_error_msg(": gco curve id %d ", ed->curvid);
        }
        print_error_msg(" vertex ids %d %d\n", ed->vertid[0], ed->vertid[1]);
        if (code == 13818) {
            for (int k = 0; k < 2; ++k) {
                const vertex* v = static_cast<const vertex*>(entries[ed->vertid[k]].data);
                double foot[3], t = 0, d = 0;
                if (v && invert_point_on_gco_curve(entries, ed->curvid, v->org, foot, &t, &d) == 0)
                    print_write_msg("vertex %d curve %d dist %.9f param %.9f\n", ed->vertid[k], ed->curvid, d, t);
            }
            // The curve is evaluated at 0 and 1, giving its start in ends[0..2] and its end in
            // ends[3..5]. Inverting both points gives extents that can be compared with the vertex
            // parameters printed above.
            double ends[6], params[2] = {0, 1};
            if (eval_gco_curve(entries, ed->curvid, 2, params, 1, ends) == 0) {
                double foot[3], t0 = 0, t1 = 0, d = 0;
                invert_point_on_gco_curve(entries, ed->curvid, ends, foot, &t0, &d);
                invert_point_on_gco_curve(entries, ed->curvid, ends + 3, foot, &t1, &d);
                print_write_msg("curve extents %.9f %.9f\n", t0, t1);
            }
        }
    }
    // This needs only the kernel tag, so it also runs when the edge has no gco counterpart.
    fault_kernel_vertex_lines(edge_tag);
    if (code == 13818) {
        std::vector<int> fins;
        if (!fault_connected(edge_tag, 5010, &fins)) {
            print_error_msg("Edge trace error for fins\n");
        } else if (fins.size() != 2) {
            print_error_msg("Fin trace error for fin list\n");
        } else {
            for (size_t k = 0; k < fins.size(); ++k) {
                std::vector<int> curve;
                if (!fault_connected(fins[k], 2002, &curve) || curve.empty()) {
                    // The helper returns no ifail, so -1 is printed in its place.
                    print_error_msg("Fin GE read error %d for fin tag %d\n", -1, fins[k]);
                    continue;
                }
                // Only the type is used from OUTCUR; the ends come from evaluating the curve at
                // its ENCUPA bounds.
                int type = 0, ifail = 0, c = curve[0];
                double v1[3], v2[3], v3[3], l1 = 0, l2 = 0, t0 = 0, t1 = 0;
                OUTCUR(&c, &type, v1, v2, v3, &l1, &l2, &ifail);
                ENCUPA(&c, &t0, &t1, &ifail);
                if (ifail) {
                    print_error_msg("Fin GE read error %d for fin tag %d\n", ifail, fins[k]);
                    continue;
                }
                double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
                ENPOPC(&c, &t0, a, &ifail);
                ENPOPC(&c, &t1, b, &ifail);
                // The sense printed is the fin's place in the list: 1 for the first, 0 for the
                // second.
                print_write_msg("Fin %d params %.8f %.8f curve type %d sense %d\n", static_cast<int>(k), t0, t1, type,
                                k == 0 ? 1 : 0);
                print_write_msg("  %.8f %.8f %.8f %.8f %.8f %.8f\n", a[0] * scale_factor, a[1] * scale_factor,
                                a[2] * scale_factor, b[0] * scale_factor, b[1] * scale_factor, b[2] * scale_factor);
            }
        }
    } else if (ed) {
        for (int k = 0; k < 2; ++k) {
            int v = ed->vertid[k];
            // 5002 and 5001 are attribute numbers here, separate from the classes given to
            // fault_connected, where 5001 selects vertices.
            print_error_msg("   vertex %d error attribute %f\n", v, first_double_attribute(entries, v, 5002));
            const vertex* vx = static_cast<const vertex*>(entries[v].data);
            for (int i = 0; vx && i < vx->ncurves; ++i)
                print_error_msg("   vertex %d edge %d error attribute %f\n", v, vx->edgelist[i],
                                first_double_attribute(entries, vx->edgelist[i], 5001));
        }
    }
}

void report_face_face_fault_details_ps(int code, int entity, const double* where, gco_data* entries, int solid_id,
                                       const int* tags, int face_start, int nfaces)
{
    // The position is read for this code only, so where is not touched for others.
    if (code == 13816)
        print_error_msg(" in region of X %f Y %f Z %f\n", where[0] * scale_factor, where[1] * scale_factor,
                        where[2] * scale_factor);
    // The fault's two faces: the entity's faces (an edge), or the entity itself and its neighbour.
    std::vector<int> faces;
    fault_connected(entity, 5004, &faces);
    if (faces.size() != 2) {
        // Missing tags print as 0: a single face 57 gives "57 0".
        int a = faces.size() > 0 ? faces[0] : 0, b = faces.size() > 1 ? faces[1] : 0;
        if (code == 13816)
            print_error_msg(" cannot get face tags %d %d\n", a, b);
        else
            print_info_msg(" cannot get face tags %d %d\n", a, b);
        return;
    }
    // Positions found in tags are used as indexes into faceid, so the face tags must be stored in
    // the solid's face order.
    int p0 = fault_position_in(tags, face_start, nfaces, faces[0]), p1 = fault_position_in(tags, face_start, nfaces, faces[1]);
    const brep* solid = static_cast<const brep*>(entries[solid_id].data);
    if (code == 13829 && p0 >= 0 && p1 >= 0 && solid) {
        int f0 = solid->faceid[p0], f1 = solid->faceid[p1];
        const face* a = static_cast<const face*>(entries[f0].data);
        const face* b = static_cast<const face*>(entries[f1].data);
        if (entries[a->surfid].he_id < 0 || entries[b->surfid].he_id < 0)
            print_write_msg("Surface gco ids %d %d; face gco ids %d %d\n", a->surfid, b->surfid, f0, f1);
        else
            print_write_msg("Surfaces id %d %d  origid %s%d, %s%d\n", a->surfid, b->surfid, ps_id_label(),
                            entries[a->surfid].he_id, ps_id_label(), entries[b->surfid].he_id);
        // edgeptr is one flat array over all loops of the face: loops of 4 and 3 edges give 7
        // uses.
        int uses = 0;
        for (int d = 0; d < a->ndom; ++d) uses += a->nedges[d];
        for (int u = 0; u < uses; ++u) {
            int e = a->edgeptr[u];
            const edge* ed = e > 0 ? static_cast<const edge*>(entries[e].data) : nullptr;
            if (!ed || ed->nface != 2) continue;
            // The edge may name its two faces in either order, so both are tried.
            bool shared = (ed->faceid[0] == f0 && ed->faceid[1] == f1) || (ed->faceid[0] == f1 && ed->faceid[1] == f0);
            double half = .5, mid[3];
            if (shared && eval_gco_curve(entries, ed->curvid, 1, &half, 1, mid) == 0)
                print_write_msg(" edge mid point %f %f %f\n", mid[0], mid[1], mid[2]);
        }
        return;
    }
    // Reached for other codes, or when a face is not in the solid's tags; an index of -1 marks
    // that face.
    print_error_msg(" face tags %d %d    index ", faces[0], faces[1]);
    print_continue_msg("%d %d\n", p0, p1);
}
