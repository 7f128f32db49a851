// Next and previous edge uses of a face loop.

#include "brep/validate/loop_walk.h"

#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

// A positive edgeptr value is an edge id; zero and negative values hold no edge.
static bool holds_edge(const face* f, int i) { return f->edgeptr[i] > 0; }

// Tries the following entry, then the one after it, and wraps to first past the end of the loop.
// In a loop from 4 to 6 where entry 5 holds no edge, 4 leads to 6 and 6 leads to 4.
int find_next_loop_edge(const face* f, int i, int /*d*/, int first, int last, int* next)
{
    if (i != last) {
        if (holds_edge(f, i + 1)) *next = i + 1;
        else if (i + 2 <= last && holds_edge(f, i + 2)) *next = i + 2;
        else if (i + 1 == last && holds_edge(f, first)) *next = first;
        else return -1;
        return 0;
    }
    if (holds_edge(f, first)) *next = first;
    else if (last - first + 1 >= 3 && holds_edge(f, first + 1)) *next = first + 1;
    else return -1;
    return 0;
}

// Mirror of find_next_loop_edge. A loop of one edge gives that entry as its own neighbour, so
// callers compare *prev with i.
int find_previous_loop_edge(const face* f, int i, int /*d*/, int first, int last, int* prev)
{
    const int count = last - first + 1;
    if (i != first) {
        if (holds_edge(f, i - 1)) *prev = i - 1;
        else if (i - 2 >= first && holds_edge(f, i - 2)) *prev = i - 2;
        else if (i == first + 1 && count >= 3 && holds_edge(f, last)) *prev = last;
        else return -1;
        return 0;
    }
    if (holds_edge(f, last)) *prev = last;
    else if (count >= 3 && holds_edge(f, last - 1)) *prev = last - 1;
    else return -1;
    return 0;
}

int face_loop_first_use(const face* f, int loop)
{
    int s = 0;
    for (int l = 0; l < loop; l++) s += f->nedges[l];
    return s;
}

// Passing ndom as the loop index sums the counts of all loops.
int face_use_count(const face* f) { return face_loop_first_use(f, f->ndom); }

int get_face_surface_shape(gco_data* entries, int surface_id, int* closed_u, int* closed_v, int* uflag,
                           int* vflag, double* box)
{
    double degeneracy_box[4];
    // The result of this call is not tested; failure is judged by the closure test alone, which
    // also fills box.
    get_gco_surface_degeneracy(entries, surface_id, uflag, vflag, degeneracy_box);
    return get_surface_closed_condition(entries, surface_id, closed_u, closed_v, box);
}

int surface_is_whole_face(gco_data* entries, int surface_id)
{
    int closed_u = 0, closed_v = 0, uflag = 0, vflag = 0;
    double box[4];
    if (get_face_surface_shape(entries, surface_id, &closed_u, &closed_v, &uflag, &vflag, box) != 0) return 0;
    const int both_sides_collapsed = 3;
    // A cylinder closed in u but open in v fails on whole_v; a sphere closed in u passes when
    // vflag is 3.
    const bool whole_u = closed_u || uflag == both_sides_collapsed, whole_v = closed_v || vflag == both_sides_collapsed;
    return (closed_u || closed_v) && whole_u && whole_v ? 1 : 0;
}

face* face_of_entry(gco_data* entries, int face_id)
{
    if (face_id < 0) return nullptr;
    const gco_data& e = entries[face_id];
    if (!e.header || e.header->type != GCO_FACE) return nullptr;
    return (face*)e.data;
}

brep* solid_of_entry(gco_data* entries, int solid_id)
{
    if (solid_id < 0 || !entries[solid_id].header || !entries[solid_id].data) return nullptr;
    const int t = entries[solid_id].header->type;
    if (t != GCO_BREP_CLOSED && t != GCO_BREP_OPEN) return nullptr;
    return (brep*)entries[solid_id].data;
}
