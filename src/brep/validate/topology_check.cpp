// Topology and vertex-geometry checks of B-rep solids.

#include "brep/validate/topology_check.h"

#include "brep/validate/loop_walk.h"
#include "brep/validate/topology_utils.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cmath>

// Vertex distance tolerance of the geometry check (model units).
static const double GEOMETRY_CHECK_TOL_SQ = 1e-7;

// Only a positive stored direction counts as forward, so 0 and negative values both give -1.
// start_vertex and end_vertex read the direction by the same rule, and the two must agree for the
// sense and sequence checks to match.
static int use_sense(int direction) { return direction > 0 ? 1 : -1; }

// Position of the edge among the face's uses from global index `from`, or -1.
static int find_use_from(const face* f, int edge_id, int from)
{
    // Starting at `from` instead of 0 lets a caller reach the second use of an edge that one face
    // holds twice. A `from` at or past the use count gives -1.
    const int total = face_use_count(f);
    for (int i = from; i < total; i++)
        if (f->edgeptr[i] == edge_id) return i;
    return -1;
}

// Adds one signed use per face, so that two opposite uses cancel to 0 and two equal ones give 2 or
// -2. The edge entry must hold data, since it is read without a test; the callers in this file
// test its type and data first.
int check_edge_face_links(gco_data* entries, int edge_id)
{
    const edge* e = (const edge*)entries[edge_id].data;
    if (e->nface != 2) return 1;
    int sum = 0, found_first = -1;
    for (int k = 0; k < 2; k++) {
        const int face_id = e->faceid[k];
        if (entity_type(entries, face_id) != GCO_FACE) return 3;
        const face* f = (const face*)entries[face_id].data;
        if (!f || f->ndom < 1) return 3;
        // A seam edge names the same face twice. The second search then starts behind the first
        // hit, otherwise it would find the same use again and the sum would be 2 or -2. With the
        // seam at positions 1 and 3, k = 1 searches from 2.
        const int from = (k == 1 && e->faceid[0] == e->faceid[1]) ? found_first + 1 : 0;
        const int pos = find_use_from(f, edge_id, from);
        if (pos < 0) return 3;
        if (k == 0) found_first = pos;
        // The face's own dirn flips the sense of its uses. Two faces that both use the edge with
        // direction 1 still cancel when one has dirn 1 and the other dirn 0: 1 * 1 + 1 * -1 = 0.
        sum += use_sense(f->direction[pos]) * (f->dirn > 0 ? 1 : -1);
    }
    return sum;
}

// The tests stop at the first failure, so a vertex with several faults gives only the lowest code.
// The edge id is only compared with the list and never looked up.
int check_vertex_links(gco_data* entries, int vertex_id, int edge_id, int solid_id)
{
    if (entity_type(entries, vertex_id) != GCO_VERTEX || !entries[vertex_id].data) return 1;
    const vertex* v = (const vertex*)entries[vertex_id].data;
    bool listed = false;
    for (int i = 0; i < v->ncurves && !listed; i++) listed = v->edgelist[i] == edge_id;
    if (!listed) return 2;
    return v->solid != solid_id ? 3 : 0;
}

// Tally of one check_brep_topology run, filled there and in check_edge_use. Any counter above zero
// makes the result negative, and only entity_type turns it into -2.
struct topology_counts {
    int orientation = 0, entity_type = 0, back_pointer = 0, unclassified = 0, vertex_sequence = 0;
};

// For vertid {5, 8}, direction 1 starts at 5 and ends at 8, while direction 0 starts at 8 and ends
// at 5.
static int start_vertex(const edge* e, int direction) { return direction > 0 ? e->vertid[0] : e->vertid[1]; }
static int end_vertex(const edge* e, int direction) { return direction > 0 ? e->vertid[1] : e->vertid[0]; }

// Checks one positive use: the entry itself, the link back to the face, the pairing of the two
// faces, both vertices and the join to the next use. Apart from a bad entry, a fault does not end
// the checks, so one use can raise several counters. An edge shared by two faces is visited from
// each of them, and its own faults are counted each time.
static void check_edge_use(gco_data* entries, int solid_id, bool open_solid, int face_id, const face* f, int l,
                           int first, int last, int i, topology_counts& n)
{
    const int edge_id = f->edgeptr[i];
    if (entity_type(entries, edge_id) != GCO_EDGE || !entries[edge_id].data) {
        print_info_msg("#TMSG1 Error - solid %d face id %d edge id %d is not an edge\n", solid_id, face_id, edge_id);
        n.entity_type++;
        return;
    }
    const edge* e = (const edge*)entries[edge_id].data;
    bool links = false;
    // At most two face ids are read, even when nface claims more.
    for (int k = 0; k < e->nface && k < 2; k++) links = links || e->faceid[k] == face_id;
    if (!links) {
        print_info_msg("#TMSG2 Error - solid %d face id %d edge id %d does not link to face\n", solid_id, face_id, edge_id);
        n.back_pointer++;
    } else {
        // An edge may occur twice in a loop only when both of its face ids name this face, as on a
        // seam. Only earlier uses of the same loop are compared, so a repeated pair is reported
        // once, at its later use.
        const bool double_link = e->nface == 2 && e->faceid[0] == face_id && e->faceid[1] == face_id;
        for (int j = first; j < i && !double_link; j++)
            if (f->edgeptr[j] == edge_id) {
                print_info_msg("#TMSG2 Error - solid %d face id %d edge id %d used twice by face does not have double link\n",
                               solid_id, face_id, edge_id);
                n.back_pointer++;
            }
    }
    (void)l;
    int code;
    // In an open solid an edge with a single face is a legal boundary. It has no partner to
    // compare senses with, so only its one face id is tested.
    if (open_solid && e->nface == 1) code = e->faceid[0] == face_id ? 0 : 3;
    else code = check_edge_face_links(entries, edge_id);
    if (code == 1) {
        // Code 1 means that nface is not 2, which is an error only in a closed solid.
        if (!open_solid) {
            print_info_msg("#TMSG3 Error - solid %d face id %d edge id %d ", solid_id, face_id, edge_id);
            print_info_msg("- nfaces incorrect %d\n", e->nface);
            n.back_pointer++;
        }
    } else if (code != 0) {
        print_info_msg("#TMSG3 Error - solid %d face id %d edge id %d ", solid_id, face_id, edge_id);
        // A sum of 2 or -2 means that both faces run along the edge in the same sense, so one of
        // them is turned the wrong way against its neighbour.
        if (code == 2 || code == -2) {
            print_info_msg("- usage incorrect %d\n", code);
            n.orientation++;
        } else if (code == 3) {
            print_info_msg("- linkage incorrect\n");
            n.back_pointer++;
        } else {
            print_info_msg(" \n");
            n.unclassified++;
        }
    }
    for (int k = 0; k < 2; k++) {
        const int vid = e->vertid[k];
        // Ids of zero and below are reported and skipped here, so check_vertex_links gets positive
        // ids only.
        if (vid <= 0) {
            print_info_msg("#TMSG4 Error - solid %d face id %d  edge id %d  vertex id %d  invalid\n", solid_id, face_id, edge_id,
                           vid);
            n.entity_type++;
            continue;
        }
        const int vc = check_vertex_links(entries, vid, edge_id, solid_id);
        if (vc == 0) continue;
        print_info_msg("#TMSG4 Error - solid %d face id %d edge id %d ", solid_id, face_id, edge_id);
        if (vc == 1) {
            print_info_msg("vertex %d (id %d) is not a vertex\n", k, vid);
            n.entity_type++;
        } else if (vc == 2) {
            print_info_msg("vertex %d (id %d) does not link to edge\n", k, vid);
            n.back_pointer++;
        } else if (vc == 3) {
            print_info_msg("vertex %d (id %d) does not link to solid\n", k, vid);
            n.back_pointer++;
        } else {
            print_info_msg(" \n");
            n.unclassified++;
        }
    }
    int next = -1;
    // Without a successor there is no join to test. The same holds below when the next use is no
    // edge, such as a vertex loop with its negative id.
    if (find_next_loop_edge(f, i, l, first, last, &next) != 0) return;
    const int next_id = f->edgeptr[next];
    if (entity_type(entries, next_id) != GCO_EDGE || !entries[next_id].data) return;
    const edge* ne = (const edge*)entries[next_id].data;
    // Consecutive uses must share a vertex id; positions are not compared. An edge with vertid {5,
    // 8} and direction 1 ends at 8, which fits a next edge {9, 8} with direction 0, since that one
    // starts at 8.
    const int v_end = end_vertex(e, f->direction[i]);
    const int v_next = start_vertex(ne, f->direction[next]);
    if (v_end != v_next) {
        print_info_msg("#TMSG2 Error - solid %d face id %d edge id %d vert %d does not link to\n", solid_id, face_id, edge_id,
                       v_end);
        print_info_msg("#TMSG2                        next edge id %d vert %d \n", next_id, v_next);
        n.vertex_sequence++;
    }
}

// Walks solid, faces, loops and uses, and prints each fault as it is met. The summary follows only
// when a counter was raised. Nothing in the entries is changed.
int check_brep_topology(gco_data* entries, int solid_id)
{
    const int type = entity_type(entries, solid_id);
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) {
        print_info_msg("#TMSG0 Error - entity %d is not a brep solid or open solid\n", solid_id);
        return -1;
    }
    const brep* b = (const brep*)entries[solid_id].data;
    // A solid without shells has nothing to walk and gives 0.
    if (!b || b->nshells < 1) return 0;
    const bool open_solid = type == GCO_BREP_OPEN;
    int nfaces = 0;
    // faceid is one flat list over the shells, so the total is the sum of their counts: shells of
    // 6 and 4 faces use the ordinals 0 to 9.
    for (int s = 0; s < b->nshells; s++) nfaces += b->nfaces[s];
    topology_counts n;
    for (int ordinal = 0; ordinal < nfaces; ordinal++) {
        const int face_id = b->faceid[ordinal];
        if (face_id < 0 || entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) {
            print_info_msg("#TMSG1 Error - solid %d face %d (id %d) is not a face\n", solid_id, ordinal, face_id);
            n.entity_type++;
            continue;
        }
        const face* f = (const face*)entries[face_id].data;
        // A face that names another solid is counted but still walked, because its loops can be
        // read all the same.
        if (f->solid != solid_id) {
            print_info_msg("#TMSG2 Error - solid %d face id %d does not link to solid\n", solid_id, face_id);
            n.back_pointer++;
        }
        int first = 0;
        // `first` must move on by the old loop's count before l is raised, as the order in the
        // step expression does. With nedges {4, 2} the loops cover the indices 0 to 3 and 4 to 5.
        for (int l = 0; l < f->ndom; first += f->nedges[l], l++) {
            const int last = first + f->nedges[l] - 1;
            for (int i = first; i <= last; i++) {
                const int id = f->edgeptr[i];
                // The sign of a use tells its kind: a positive id is an edge, a negative one is a
                // loop made of the single vertex -id, and 0 has no entity to check.
                if (id > 0) {
                    check_edge_use(entries, solid_id, open_solid, face_id, f, l, first, last, i, n);
                } else if (id < 0) {
                    if (entity_type(entries, -id) != GCO_VERTEX || !entries[-id].data) {
                        print_info_msg("#TMSG1 Error - solid %d face id %d edge id %d is not a vertex loop\n", solid_id, face_id,
                                       id);
                        n.entity_type++;
                    } else if (((const vertex*)entries[-id].data)->solid != solid_id) {
                        print_info_msg("#TMSG5 Error - vertex id %d does not link to solid %d\n", -id, solid_id);
                        n.back_pointer++;
                    }
                }
            }
        }
    }
    const bool any = n.orientation + n.entity_type + n.back_pointer + n.unclassified + n.vertex_sequence > 0;
    if (!any) return 0;
    const char* stars = "#TMSG0 *******************************************************************\n";
    print_info_msg("#TMSG0\n");
    print_info_msg("%s", stars);
    print_info_msg("#TMSG0 Topology exceptions for solid id %d ...\n", solid_id);
    if (n.orientation) {
        print_info_msg("#TMSG0\n");
        print_info_msg("#TMSG0 %5d Orientation errors\n", n.orientation);
    }
    if (n.entity_type) {
        print_info_msg("#TMSG0\n");
        print_info_msg("#TMSG0 %5d Entity type errors - corrupt body\n", n.entity_type);
    }
    if (n.back_pointer && n.vertex_sequence == 0) {
        print_info_msg("#TMSG0\n");
        print_info_msg("#TMSG0 %5d Back pointer errors\n", n.back_pointer);
        // The hint about resewing is held back when entity type errors exist, since faces with
        // entries of the wrong kind may not be extractable.
        if (n.entity_type == 0) print_info_msg("#TMSG0 It may be possible to extract and resew the faces\n");
    }
    if (n.unclassified) {
        print_info_msg("#TMSG0\n");
        print_info_msg("#TMSG0 %5d Unclassified errors\n", n.unclassified);
    }
    print_info_msg("#TMSG0\n");
    print_info_msg("%s", stars);
    // Entity type errors decide the code even when other kinds were found too.
    return n.entity_type ? -2 : -1;
}

int check_brep_geometry(gco_data* entries, int solid_id)
{
    // The constant is a squared length, so its root is passed on: about 0.000316 model units.
    // check_edge_vertex squares it again for its comparisons.
    return check_brep_vertex_geometry(entries, solid_id, std::sqrt(GEOMETRY_CHECK_TOL_SQ));
}

// Only closed solids are accepted, so an edge with a single face is an error here, unlike in
// check_brep_topology for open solids. The walk goes on after a fault and visits an edge once per
// use, because each use brings its own uv curve to measure.
int check_brep_vertex_geometry(gco_data* entries, int solid_id, double tol)
{
    if (entity_type(entries, solid_id) != GCO_BREP_CLOSED) {
        print_error_msg("Error - entity %d is not a brep solid\n", solid_id);
        return -1;
    }
    const brep* b = (const brep*)entries[solid_id].data;
    if (!b) return -1;
    int nfaces = 0;
    for (int s = 0; s < b->nshells; s++) nfaces += b->nfaces[s];
    bool reported = false;
    double worst = 0;
    for (int fo = 0; fo < nfaces; fo++) {
        const int face_id = b->faceid[fo];
        if (face_id < 0 || entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) {
            print_error_msg("Error - solid %d face %d (id %d) is not a face\n", solid_id, fo, face_id);
            reported = true;
            continue;
        }
        const face* f = (const face*)entries[face_id].data;
        const int total = face_use_count(f);
        for (int i = 0; i < total; i++) {
            const int edge_id = f->edgeptr[i];
            // Vertex loops and degenerate uses have no edge curve to measure against.
            if (edge_id <= 0) continue;
            if (entity_type(entries, edge_id) != GCO_EDGE || !entries[edge_id].data) {
                print_error_msg("Error - solid %d face %d (id %d) edge %d (id %d) is not a edge\n", solid_id, fo, face_id, i,
                                edge_id);
                reported = true;
                continue;
            }
            const edge* e = (const edge*)entries[edge_id].data;
            bool links = false;
            for (int k = 0; k < e->nface && k < 2; k++) links = links || e->faceid[k] == face_id;
            if (!links) {
                print_error_msg("Error - solid %d face %d (id %d) edge %d (id %d) does not link to face\n", solid_id, fo, face_id,
                                i, edge_id);
                reported = true;
            }
            const int code = check_edge_face_links(entries, edge_id);
            if (code != 0) {
                print_error_msg("Error - solid %d face %d (id %d) edge %d (id %d) ", solid_id, fo, face_id, i, edge_id);
                if (code == 1) print_error_msg("- nfaces incorrect %d\n", e->nface);
                else if (code == 2 || code == -2) print_error_msg("- usage incorrect %d\n", code);
                else if (code == 3) print_error_msg("- linkage incorrect\n");
                else print_error_msg(" \n");
                reported = true;
            }
            for (int w = 0; w < 2; w++) {
                const int vid = e->vertid[w];
                if (vid < 1) {
                    print_error_msg("Error - solid %d face %d (id %d) edge %d (id %d) vertex %d (id %d) invalid\n", solid_id, fo,
                                    face_id, i, edge_id, w, vid);
                    reported = true;
                    continue;
                }
                // Reset for each vertex, since check_edge_vertex writes the distance only for the
                // codes 4 to 6.
                double dist = 0;
                // The use index i goes along because it selects the uv curve and the direction
                // that belong to this side of the edge.
                const int vc = check_edge_vertex(entries, vid, edge_id, face_id, solid_id, tol, i, &dist);
                if (vc == 0) continue;
                reported = true;
                print_error_msg("Error - solid %d face %d (id %d) edge %d (id %d) ", solid_id, fo, face_id, i, edge_id);
                switch (vc) {
                case 1: print_error_msg("vertex %d (id %d) is not a vertex\n", w, vid); break;
                case 2: print_error_msg("vertex %d (id %d) does not link to edge\n", w, vid); break;
                case 3: print_error_msg("vertex %d (id %d) does not link to solid\n", w, vid); break;
                case 4: print_error_msg("vertex %d (id %d) not on curve %f\n", w, vid, dist); break;
                case 5: print_error_msg("vertex %d (id %d) not on face uv curve %f\n", w, vid, dist); break;
                case 6: print_error_msg("vertex %d (id %d) not on surface %f\n", w, vid, dist); break;
                default: print_error_msg(" \n"); break;
                }
                // Only the distance codes may raise the maximum. check_edge_vertex stops at its
                // first failing test, so `worst` covers the distances reported and not later ones
                // that were never measured.
                if (vc >= 4 && vc <= 6 && dist > worst) worst = dist;
            }
        }
    }
    if (worst > tol) print_error_msg("Maximum distance error found was %f\n", worst);
    return reported ? -1 : 0;
}
