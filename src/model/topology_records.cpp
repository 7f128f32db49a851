// Create, copy and free routines of the B-rep topology records (vertex, edge, face,
// solid) and the walk over the ids that a solid reaches.
#include "model/topology_records.h"

#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/record_arrays.h"
#include "model/record_lifecycle.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- vertex

vertex* create_vertex(int mode, ...)
{
    vertex* v = new_record<vertex>("create_vertex", GCO_VERTEX);
    if (!v) return nullptr;
    // A failure is only recorded inside the switch, so that every path still reaches va_end before
    // finish_create gets the record and the code.
    int failure = 0;
    va_list ap;
    va_start(ap, mode);
    switch (mode) {
    case 0:
    case -1:
        break;
    case VERTEX_EDGES: {
        // The arguments must be read in the order copy_vertex passes them: position, solid, count,
        // edge ids.
        const double* org = va_arg(ap, const double*);
        v->solid = va_arg(ap, int);
        v->ncurves = va_arg(ap, int);
        const int32_t* edges = va_arg(ap, const int32_t*);
        // A null edge list is accepted when the count is 0 or less; the position is needed in
        // every case.
        if (!org || (!edges && v->ncurves > 0)) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        std::memcpy(v->org, org, sizeof v->org);
        if (v->ncurves > 0) {
            v->edgelist = copy_int_array(edges, v->ncurves);
            if (!v->edgelist) failure = GCO_ERR_NO_MEMORY;
        }
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_vertex");
        break;
    }
    va_end(ap);
    // Whenever failure is set, edgelist is still null: either the copy was never tried or it
    // returned null. The record therefore has no member to release.
    return finish_create(v, failure, "create_vertex");
}

vertex* copy_vertex(vertex** address)
{
    if (!address || !*address || (*address)->type != GCO_VERTEX) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_vertex");
        return nullptr;
    }
    const vertex* s = *address;
    // Variadic arguments are not converted to a declared parameter type, so the casts make the
    // integers match the int that va_arg reads. A source with a positive ncurves but a null
    // edgelist ends in the null-pointer error.
    return create_vertex(VERTEX_EDGES, s->org, static_cast<int>(s->solid), static_cast<int>(s->ncurves), s->edgelist);
}

void free_vertex(vertex** address)
{
    if (!address || !*address) return;
    // A vertex without edges has a null edgelist, which std::free ignores.
    std::free((*address)->edgelist);
    std::free(*address);
    *address = nullptr;
}

// ---------------------------------------------------------------- edge

edge* create_edge(int mode, ...)
{
    edge* e = new_record<edge>("create_edge", GCO_EDGE);
    if (!e) return nullptr;
    va_list ap;
    va_start(ap, mode);
    switch (mode) {
    case 0:
    case -1:
        break;
    case EDGE_IDS: {
        e->curvid = va_arg(ap, int);
        e->nface = va_arg(ap, int);
        const int32_t* faces = va_arg(ap, const int32_t*);
        const int32_t* vertices = va_arg(ap, const int32_t*);
        // Limits how many face ids are read to the two slots of faceid, while nface keeps the
        // value passed in. An nface of -1 reads none, 3 reads two.
        const int used = e->nface < 0 ? 0 : e->nface > 2 ? 2 : e->nface;
        // The face ids may be missing when none are read; the two vertex ids are always required.
        if ((!faces && used > 0) || !vertices) {
            print_gco_error(GCO_ERR_NULL_POINTER, "create_edge");
            std::free(e);
            e = nullptr;
            break;
        }
        // With nface 1 and faces {5}, faceid becomes {5, -1}; faces is not read past the used
        // entries.
        for (int i = 0; i < 2; i++) e->faceid[i] = i < used ? faces[i] : -1;
        e->vertid[0] = vertices[0];
        e->vertid[1] = vertices[1];
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_edge");
        break;
    }
    va_end(ap);
    return e;
}

edge* copy_edge(edge** address)
{
    if (!address || !*address || (*address)->type != GCO_EDGE) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_edge");
        return nullptr;
    }
    const edge* s = *address;
    // The working values are not among the arguments, so the copy keeps those of a new record.
    return create_edge(EDGE_IDS, static_cast<int>(s->curvid), static_cast<int>(s->nface), s->faceid, s->vertid);
}

// ---------------------------------------------------------------- face

static int face_use_count(const face* f)
{
    // Derives the length of edgeptr, direction and curvelist from the domain counts, since the
    // face does not store it. Counts {4, -1, 1} give 5; a null nedges gives 0. The counts a caller
    // fills in must not add up to more than the total given to create_face, because copying,
    // freeing and walking run over this many entries.
    int total = 0;
    if (f->nedges)
        for (int i = 0; i < f->ndom; i++) total += f->nedges[i] > 0 ? f->nedges[i] : 0;
    return total;
}

// The caller passes the number of uses because it must be worked out from nedges before that array
// is freed here. Null arrays are accepted, so a partly allocated face can be released too.
static void free_face_members(face* f, int uses)
{
    if (f->curvelist) {
        for (int i = 0; i < uses; i++)
            if (f->curvelist[i]) free_pcurve(&f->curvelist[i]);
        std::free(f->curvelist);
    }
    std::free(f->edgeptr);
    std::free(f->direction);
    std::free(f->nedges);
    f->curvelist = nullptr;
    f->edgeptr = nullptr;
    f->direction = nullptr;
    f->nedges = nullptr;
}

face* create_face(int mode, ...)
{
    face* f = new_record<face>("create_face", GCO_FACE);
    if (!f) return nullptr;
    // Set before the switch so that the modes without arrays get it as well; FACE_ARRAYS
    // overwrites it.
    f->dirn = 1;
    va_list ap;
    va_start(ap, mode);
    switch (mode) {
    case 0:
    case -1:
        break;
    case FACE_ARRAYS: {
        f->solid = va_arg(ap, int);
        f->surfid = va_arg(ap, int);
        f->ndom = va_arg(ap, int);
        const int total = va_arg(ap, int);
        f->dirn = va_arg(ap, int);
        // At least one entry is requested per array, because a zero-sized allocation may return
        // null and would then pass for lack of memory.
        const int domains = f->ndom > 1 ? f->ndom : 1;
        const int uses = total > 1 ? total : 1;
        // The counts start at 0, so until the caller fills them face_use_count gives 0 and
        // free_face looks for no uv curves.
        f->nedges = static_cast<int32_t*>(gco_calloc(domains, sizeof(int32_t)));
        f->edgeptr = static_cast<int32_t*>(gco_calloc(uses, sizeof(int32_t)));
        f->direction = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * uses));
        f->curvelist = static_cast<pcurve**>(gco_calloc(uses, sizeof(pcurve*)));
        if (!f->nedges || !f->edgeptr || !f->direction || !f->curvelist) {
            print_gco_error(GCO_ERR_NO_MEMORY, "create_face");
            // No uv curve has been stored yet, hence 0 uses.
            free_face_members(f, 0);
            std::free(f);
            f = nullptr;
            break;
        }
        for (int i = 0; i < uses; i++) f->direction[i] = 1;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_face");
        break;
    }
    va_end(ap);
    return f;
}

face* copy_face(face** address)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_face");
        return nullptr;
    }
    face* s = *address;
    const int total = face_use_count(s);
    face* copy = create_face(FACE_ARRAYS, static_cast<int>(s->solid), static_cast<int>(s->surfid),
                             static_cast<int>(s->ndom), total, static_cast<int>(s->dirn));
    if (!copy) return nullptr;
    // The counts must be in place before the curves are copied: free_face works out from
    // copy->nedges how many curves to release, and with zero counts a failure in the loop below
    // would leak those already copied.
    if (s->nedges && s->ndom > 0) std::memcpy(copy->nedges, s->nedges, sizeof(int32_t) * s->ndom);
    if (total > 0) {
        if (s->edgeptr) std::memcpy(copy->edgeptr, s->edgeptr, sizeof(int32_t) * total);
        if (s->direction) std::memcpy(copy->direction, s->direction, sizeof(int32_t) * total);
    }
    for (int i = 0; i < total && s->curvelist; i++) {
        // A use without a uv curve stays null in the copy, as create_face cleared the list.
        if (!s->curvelist[i]) continue;
        copy->curvelist[i] = copy_pcurve(&s->curvelist[i]);
        if (!copy->curvelist[i]) {
            // The copy would silently lack a uv curve: give nothing instead.
            free_face(&copy);
            return nullptr;
        }
    }
    return copy;
}

void free_face(face** address)
{
    if (!address || !*address) return;
    free_face_members(*address, face_use_count(*address));
    std::free(*address);
    *address = nullptr;
}

// ---------------------------------------------------------------- solid

brep* create_bsolid(int mode, ...)
{
    brep* b = new_record<brep>("create_bsolid", GCO_BREP_CLOSED);
    if (!b) return nullptr;
    int failure = 0;
    va_list ap;
    va_start(ap, mode);
    switch (mode) {
    case 0:
    case -1:
        break;
    case BREP_SHELLS: {
        b->complet = va_arg(ap, int);
        b->nshells = va_arg(ap, int);
        const int32_t* counts = va_arg(ap, const int32_t*);
        const int32_t* faces = va_arg(ap, const int32_t*);
        // Without shells both arrays stay null and neither pointer argument is checked.
        if (b->nshells <= 0) break;
        if (!counts) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        // Negative counts add nothing: {6, -2, 3} needs 9 face ids. walk_brep_ids steps through
        // faceid by the same rule.
        int total = 0;
        for (int i = 0; i < b->nshells; i++) total += counts[i] > 0 ? counts[i] : 0;
        if (!faces && total > 0) {
            failure = GCO_ERR_NULL_POINTER;
            break;
        }
        b->nfaces = copy_int_array(counts, b->nshells);
        b->faceid = copy_int_array(faces, total);
        if (!b->nfaces || !b->faceid) failure = GCO_ERR_NO_MEMORY;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_bsolid");
        break;
    }
    va_end(ap);
    // Either array may have been copied before the other failed, so both are freed here; a null
    // one does no harm.
    if (failure) {
        print_gco_error(failure, "create_bsolid");
        std::free(b->nfaces);
        std::free(b->faceid);
        std::free(b);
        return nullptr;
    }
    return b;
}

void free_brep(brep** address)
{
    if (!address || !*address) return;
    std::free((*address)->nfaces);
    std::free((*address)->faceid);
    std::free(*address);
    *address = nullptr;
}

// ---------------------------------------------------------------- id walks

void update_index_range(int v, int32_t* low, int32_t* high)
{
    // The else relies on *low <= *high on entry, so both must start from a real id. From 7 and 7,
    // the value 5 gives 5 to 7, then 9 gives 5 to 9.
    if (v < *low)
        *low = v;
    else if (v > *high)
        *high = v;
}

// Calls visit(id) for every id the solid reaches, in walk order (its own id excluded).
template <class Visit>
static void walk_brep_ids(gco_data* items, int solid_id, Visit visit)
{
    const brep* solid = static_cast<const brep*>(items[solid_id].data);
    if (!solid || !solid->nfaces || !solid->faceid) return;
    // Runs on across shells because faceid is one flat list: with counts {2, 3} the second shell
    // starts at position 2. It advances in the loop header, so skipped faces still use up their
    // entry.
    int position = 0;
    for (int shell = 0; shell < solid->nshells; shell++) {
        for (int k = 0; k < solid->nfaces[shell]; k++, position++) {
            const int face_id = solid->faceid[position];
            if (face_id < 0) continue;
            const face* f = static_cast<const face*>(items[face_id].data);
            if (!f) continue;
            visit(face_id);
            // Passed on unchecked, like the curve and vertex ids below, so a negative id reaches
            // the visitor. Shared edges and vertices are visited repeatedly, which a visitor must
            // tolerate.
            visit(f->surfid);
            if (!f->edgeptr) continue;
            const int uses = face_use_count(f);
            for (int u = 0; u < uses; u++) {
                const int use = f->edgeptr[u];
                // A use of 12 visits edge 12 with its curve and vertices, -7 visits vertex 7, and
                // 0 visits nothing.
                if (use > 0) {
                    visit(use);
                    const edge* e = static_cast<const edge*>(items[use].data);
                    // The edge's own id has been visited by now, even if it has no record; a face
                    // without one is not visited at all.
                    if (!e) continue;
                    visit(e->curvid);
                    visit(e->vertid[0]);
                    visit(e->vertid[1]);
                } else if (use < 0) {
                    visit(-use);
                }
            }
        }
    }
}

int get_brep_id_range(gco_data* items, int solid_id, int32_t* low, int32_t* high)
{
    *low = solid_id;
    *high = solid_id;
    // Must precede the walk, which indexes items with solid_id.
    if (solid_id < 0) return -1;
    walk_brep_ids(items, solid_id, [&](int id) { update_index_range(id, low, high); });
    // A negative low end means that some reached record holds a negative id, such as a surfid of
    // -1.
    return *low < 0 ? -1 : 0;
}

int mark_brep_entity_ids(gco_data* items, int solid_id, int base, int32_t* marks)
{
    if (solid_id < 0) return 0;
    // With base 40, id 43 sets marks[3], and a range of 40 to 55 needs 16 entries. A base above
    // the lowest reached id would index before the array. Entries are only set, never cleared, so
    // the caller must initialise marks.
    walk_brep_ids(items, solid_id, [&](int id) { marks[id - base] = 1; });
    return 0;
}
