// Bodies of the B-rep entities (vertex, edge, face with its curvelist, brep) and of the
// facetted solids fsol and fsol2. Every count read from the file is checked against what
// is left of the file before anything is allocated for it.
#include "gcofile/gco_bodies.h"

#include "gcofile/gco_body_helpers.h"
#include "model/curve_records.h"
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <vector>

namespace {

// The leading int of vertex, edge and face bodies. Their readers take it off the stream first, so
// a writer that left it out would shift the fields after it by one int.
const int BODY_VERSION = 1;
const int BREP_BODY_VERSION = 666999666;
const int FSOL_BODY_VERSION = 666999667;
// Compared in get_fsol and get_fsol2 alone: a body that starts with this number has no colour
// after each facet's loops, while one with another number is read with colours. It equals
// BREP_BODY_VERSION, but the two never meet, as each reader looks at its own kind of body.
const int FSOL_VERSION_WITHOUT_COLOURS = 666999666;

// Line ends exist in text mode only; in binary mode this leaves the stream untouched. An earlier
// failure in *status is kept and nothing more is written after it.
void new_text_line(gco_file_stream* stream, int* status)
{
    if (*status == 0 && stream->text_mode && end_gco_line(stream)) *status = -1;
}

// Reads n ints (n >= 0, checked against the rest of the file) into `values`.
int read_int_list(gco_file_stream* stream, int64_t n, std::vector<int32_t>& values)
{
    // n is 64 bits wide because callers pass sums of counts from the file. The limit must be
    // tested before the narrowing cast below, and the fit test before the vector grows, so a
    // corrupt count is refused without a huge allocation.
    if (n < 0 || n > INT32_MAX || !gco_count_fits(stream, n, 1, 4)) return -1;
    values.assign(static_cast<size_t>(n), 0);
    return get_gco_ints(stream, static_cast<int32_t>(n), values.data());
}

// Writes a facet's loops: per loop its count n and its n indices.
void put_loops(gco_file_stream* stream, int nloops, const int32_t* loops, int* status)
{
    // pos steps through the packed array from count to count. For {3, a, b, c, 2, d, e} it goes 0,
    // 4, 7: past each count and its indices. A count of zero or less has no indices, so pos moves
    // by one.
    int pos = 0;
    for (int l = 0; l < nloops && loops && *status == 0; ++l) {
        int n = loops[pos];
        body_put_int(stream, n, status);
        body_put_ints(stream, n, loops + pos + 1, status);
        pos += (n > 0 ? n : 0) + 1;
    }
}

// Reads nloops loops into one new array (count, indices per loop). Null array for
// nloops < 1. 0, or -1 for a bad count or a failed read.
// Reads nloops loops (each a count and its indices) into one new array. `alloc_message` is
// printed when that array cannot be allocated; a read failure prints nothing.
int get_loops(gco_file_stream* stream, int nloops, int32_t** loops, const char* alloc_message)
{
    *loops = nullptr;
    if (nloops < 1) return 0;
    // Each loop takes at least the int of its own count, so nloops ints must still be there. The
    // indices are tested loop by loop below.
    if (!gco_count_fits(stream, nloops, 1, 4)) return -1;
    // The total length is known only after the last loop, as counts and indices alternate in the
    // file. The loops are therefore gathered here and copied at the end into one block of the
    // exact size: loops of 3 and 2 indices give 1 + 3 + 1 + 2 = 7 ints.
    std::vector<int32_t> all;
    for (int l = 0; l < nloops; ++l) {
        int32_t n = 0;
        if (get_gco_int(stream, &n) || n < 0 || !gco_count_fits(stream, n, 1, 4)) return -1;
        all.push_back(n);
        // Kept as an index, not a pointer, because the resize may move the vector's storage.
        size_t at = all.size();
        all.resize(at + static_cast<size_t>(n));
        if (get_gco_ints(stream, n, all.data() + at)) return -1;
    }
    *loops = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * all.size()));
    if (!*loops) {
        print_error_msg("%s", alloc_message);
        return -1;
    }
    // From here the caller owns the block; it goes into the facet's record. On the failure paths
    // above *loops stays null, so there is nothing to release.
    std::copy(all.begin(), all.end(), *loops);
    return 0;
}

}  // namespace

// ---- Vertex ----

void put_vertex(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const vertex* v = static_cast<const vertex*>(record);
    body_put_int(stream, BODY_VERSION, status);
    put_gco_point(stream, v->org, status);
    body_put_int(stream, v->solid, status);
    // Without an edge list the count goes out as 0, so the reader does not look for ids that were
    // not written.
    int32_t ncurves = v->edgelist ? v->ncurves : 0;
    body_put_int(stream, ncurves, status);
    if (ncurves > 0) body_put_ints(stream, ncurves, v->edgelist, status);
}

// Reads the fields in the order put_vertex writes them and builds the vertex from them. A failed
// read returns -1 without a message here; a failed creation is reported through body_read_failed.
// *data stays null in both cases.
int get_vertex(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, solid = 0, ncurves = 0;
    double org[3];
    // The vector outlives the call, one per thread, so threads reading at the same time do not
    // share it. It is used through the guard's list() only.
    static thread_local std::vector<int32_t> kept_edges;
    kept_body_list<int32_t> edges_guard(kept_edges);
    std::vector<int32_t>& edges = edges_guard.list();
    if (get_gco_int(stream, &version) || get_gco_point(stream, org) || get_gco_int(stream, &solid) ||
        get_gco_int(stream, &ncurves) || ncurves < 0 || read_int_list(stream, ncurves, edges))
        return -1;
    // A vertex without edges is created with one placeholder id of 0, so create_vertex gets a
    // count of 1 and a valid pointer. The true count, 0, is put back after the creation.
    int32_t none = 0;
    vertex* v = create_vertex(VERTEX_EDGES, org, solid, ncurves > 0 ? ncurves : 1, ncurves > 0 ? edges.data() : &none);
    if (!v) return body_read_failed("Error in creation of vertex object\n");
    v->ncurves = ncurves;
    *data = v;
    return 0;
}

// ---- Edge ----

void put_edge(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const edge* e = static_cast<const edge*>(record);
    body_put_int(stream, BODY_VERSION, status);
    body_put_int(stream, e->curvid, status);
    // nface is written as it stands, yet both faceid slots follow whatever its value. The body
    // thus has a fixed length of 11 ints: version, curve, nface, 2 faces, 2 vertices and 4 work
    // values.
    body_put_int(stream, e->nface, status);
    body_put_ints(stream, 2, e->faceid, status);
    body_put_ints(stream, 2, e->vertid, status);
    body_put_ints(stream, 4, e->work, status);
}

int get_edge(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, curvid = 0, nface = 0, faceid[2], vertid[2], work[4];
    edge* e = nullptr;
    // The chain stops at the first failed read and leaves e null, so a failed read and a failed
    // creation share the one message below.
    if (!get_gco_int(stream, &version) && !get_gco_int(stream, &curvid) && !get_gco_int(stream, &nface) &&
        !get_gco_ints(stream, 2, faceid) && !get_gco_ints(stream, 2, vertid) && !get_gco_ints(stream, 4, work))
        e = create_edge(EDGE_IDS, curvid, nface, faceid, vertid);
    if (!e) return body_read_failed("Error in creation of edge object\n");
    *data = e;
    return 0;
}

// ---- Face ----

void put_face(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const face* f = static_cast<const face*>(record);
    // Without nedges the face is written as one of no domains, and the lists that depend on the
    // count are empty too.
    int ndom = f->nedges ? f->ndom : 0;
    int64_t uses = 0;
    // A negative count adds nothing, so it cannot cancel the uses of another domain. The sum is
    // the length of both edgeptr and direction.
    for (int d = 0; d < ndom; ++d) uses += f->nedges[d] > 0 ? f->nedges[d] : 0;
    body_put_int(stream, BODY_VERSION, status);
    body_put_int(stream, f->solid, status);
    body_put_int(stream, f->surfid, status);
    body_put_int(stream, ndom, status);
    body_put_ints(stream, ndom, f->nedges, status);
    int n = static_cast<int>(uses);
    body_put_ints(stream, n, f->edgeptr, status);
    body_put_ints(stream, n, f->direction, status);
    // The curves are written for every use or for none: a single flag covers the face, and the
    // reader expects a curve per use when it is 1. With 5 uses and one null curve the flag is 0
    // and the other four are not written.
    bool all_curves = n > 0 && f->curvelist;
    for (int u = 0; all_curves && u < n; ++u)
        if (!f->curvelist[u]) all_curves = false;
    body_put_int(stream, all_curves ? 1 : 0, status);
    for (int u = 0; all_curves && u < n; ++u) put_pcurve(stream, f->curvelist[u], status);
    body_put_int(stream, f->dirn, status);
}

// Reads the counts first, then the lists whose lengths follow from them, then the optional curves
// and dirn. Up to create_face the values sit in local lists and need no cleanup; after it, every
// failure must go through free_face.
int get_face(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    const char* message = "Error in creation of face object\n";
    int32_t version = 0, solid = 0, surfid = 0, ndom = 0, flag = 0, dirn = 0;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &solid) || get_gco_int(stream, &surfid) ||
        get_gco_int(stream, &ndom) || ndom < 0)
        return -1;
    // With no domains the three lists are empty, so the curve flag and dirn follow the count at
    // once. The face is still created with arrays of one slot and then set back to no domains. The
    // flag has no effect here, since there are no uses to have curves.
    if (ndom == 0) {
        if (get_gco_int(stream, &flag) || get_gco_int(stream, &dirn)) return -1;
        face* f = create_face(FACE_ARRAYS, solid, surfid, 1, 1, 1);
        if (!f) return body_read_failed(message);
        f->ndom = 0;
        f->nedges[0] = 0;
        f->dirn = dirn;
        *data = f;
        return 0;
    }
    static thread_local std::vector<int32_t> kept_nedges, kept_edgeptr, kept_direction;
    kept_body_list<int32_t> nedges_guard(kept_nedges), edgeptr_guard(kept_edgeptr), direction_guard(kept_direction);
    std::vector<int32_t>& nedges = nedges_guard.list();
    std::vector<int32_t>& edgeptr = edgeptr_guard.list();
    std::vector<int32_t>& direction = direction_guard.list();
    if (read_int_list(stream, ndom, nedges)) return body_read_failed(message);
    // Summed in 64 bits: two domains of 2000000000 uses give 4000000000, which read_int_list
    // refuses as above INT32_MAX. In 32 bits the sum would overflow before that test.
    int64_t uses = 0;
    for (int32_t n : nedges) {
        // Tested before adding, since a negative count could hide in a total that looks right, as
        // 5 and -2 do in 3.
        if (n < 0) return body_read_failed(message);
        uses += n;
    }
    if (read_int_list(stream, uses, edgeptr) || read_int_list(stream, uses, direction) || get_gco_int(stream, &flag))
        return -1;
    // uses fits in an int here, because read_int_list has accepted it as a length twice. The
    // arrays filled below belong to the face; the local lists keep their own storage.
    face* f = create_face(FACE_ARRAYS, solid, surfid, ndom, static_cast<int>(uses), 1);
    if (!f) return body_read_failed(message);
    std::copy(nedges.begin(), nedges.end(), f->nedges);
    std::copy(edgeptr.begin(), edgeptr.end(), f->edgeptr);
    std::copy(direction.begin(), direction.end(), f->direction);
    if (flag == 1) {
        for (int64_t u = 0; u < uses; ++u) {
            void* curve = nullptr;
            if (get_pcurve(stream, &curve)) {
                free_face(&f);
                return -1;
            }
            // Each curve is attached as soon as it is read, so when a later one fails, free_face
            // receives the face with the curves read so far.
            f->curvelist[u] = static_cast<pcurve*>(curve);
        }
    }
    if (get_gco_int(stream, &dirn)) {
        free_face(&f);
        return -1;
    }
    f->dirn = dirn;
    *data = f;
    return 0;
}

// ---- Brep ----

void put_brep(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const brep* b = static_cast<const brep*>(record);
    // Without nfaces there is no way to divide the faces among shells, so the brep is written with
    // no shells and an empty face list.
    int nshells = b->nfaces ? b->nshells : 0;
    int64_t total = 0;
    for (int s = 0; s < nshells; ++s) total += b->nfaces[s] > 0 ? b->nfaces[s] : 0;
    body_put_int(stream, BREP_BODY_VERSION, status);
    body_put_int(stream, b->complet, status);
    body_put_int(stream, nshells, status);
    body_put_ints(stream, nshells, b->nfaces, status);
    body_put_ints(stream, static_cast<int>(total), b->faceid, status);
}

// The length of the face list is not stored: it is the sum of the shells' counts, so shells of 6
// and 4 faces are followed by 10 face ids.
int get_brep(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    const char* message = "Error in creation of brep object\n";
    int32_t version = 0, complet = 0, nshells = 0;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &complet) || get_gco_int(stream, &nshells) || nshells < 0)
        return -1;
    brep* b = nullptr;
    if (nshells == 0) {
        // A solid without shells keeps an (empty) record, so the live entry has its data.
        b = create_bsolid(0);
        // This form of create_bsolid takes the shell count alone, so complet is set afterwards.
        if (b) b->complet = complet;
    } else {
        static thread_local std::vector<int32_t> kept_nfaces, kept_faceid;
        kept_body_list<int32_t> nfaces_guard(kept_nfaces), faceid_guard(kept_faceid);
        std::vector<int32_t>& nfaces = nfaces_guard.list();
        std::vector<int32_t>& faceid = faceid_guard.list();
        if (read_int_list(stream, nshells, nfaces)) return body_read_failed(message);
        int64_t total = 0;
        for (int32_t n : nfaces) {
            // As in get_face, a negative count is refused before it can lower the total.
            if (n < 0) return body_read_failed(message);
            total += n;
        }
        if (read_int_list(stream, total, faceid)) return body_read_failed(message);
        // Shells that all have 0 faces leave faceid empty, and data() of an empty vector may be
        // null. The address of this int is passed instead, so create_bsolid gets a valid pointer.
        int32_t none = 0;
        b = create_bsolid(BREP_SHELLS, complet, nshells, nfaces.data(), faceid.empty() ? &none : faceid.data());
    }
    if (!b) return body_read_failed(message);
    *data = b;
    return 0;
}

// ---- Fsol ----

void put_fsol(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const fsol* s = static_cast<const fsol*>(record);
    // A missing array is written as a count of 0, which keeps the counts in step with the points
    // and facets that follow.
    int nverts = s->verts ? s->nverts : 0;
    int nfacets = s->facets ? s->nfacets : 0;
    body_put_int(stream, FSOL_BODY_VERSION, status);
    body_put_int(stream, nverts, status);
    body_put_int(stream, nfacets, status);
    for (int v = 0; v < nverts && *status == 0; ++v) {
        new_text_line(stream, status);
        put_gco_point(stream, s->verts[v], status);
    }
    for (int f = 0; f < nfacets && *status == 0; ++f) {
        const fsol_facet& facet = s->facets[f];
        new_text_line(stream, status);
        // nloops goes before the loops because they carry no end mark: the reader needs the number
        // to know where the facet's loops stop and its colour begins.
        body_put_int(stream, facet.nloops, status);
        put_gco_point(stream, facet.normal, status);
        put_loops(stream, facet.nloops, facet.loops, status);
        body_put_int(stream, facet.colour, status);
    }
}

// Fills the arrays of a solid created from the two counts. The loops of each facet are allocated
// separately by get_loops and hang on the facet, so a failure midway hands the partly filled solid
// to free_fsol.
int get_fsol(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, nverts = 0, nfacets = 0;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &nverts) || get_gco_int(stream, &nfacets)) return -1;
    // Tested before create_fsol allocates for these counts. A vertex is 3 doubles, 24 bytes; a
    // facet has at least its loop count and normal, 4 + 24 = 28 bytes. Loops are tested when they
    // are read, and the colour is left out as some bodies have none.
    if (!gco_count_fits(stream, nverts, 3, 24) || !gco_count_fits(stream, nfacets, 4, 28)) return -1;
    fsol* s = create_fsol(FSOL_ARRAYS, nverts, nfacets);
    if (!s) return -1;
    const bool colours = version != FSOL_VERSION_WITHOUT_COLOURS;
    int failed = 0;
    for (int v = 0; v < nverts && !failed; ++v) failed = get_gco_point(stream, s->verts[v]);
    for (int f = 0; f < nfacets && !failed; ++f) {
        fsol_facet& facet = s->facets[f];
        // The order of the calls matters: get_loops is passed the nloops that the first call has
        // just stored, and the || keeps it from running on a count that was not read.
        failed = get_gco_int(stream, &facet.nloops) || get_gco_point(stream, facet.normal) ||
                 get_loops(stream, facet.nloops, &facet.loops, "Error in creation of fsol object\n");
        if (!failed && colours) failed = get_gco_int(stream, &facet.colour);
    }
    if (failed) {
        free_fsol(&s);
        return -1;
    }
    *data = s;
    return 0;
}

// ---- Fsol2 ----

void put_fsol2(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const fsol2* s = static_cast<const fsol2*>(record);
    // Positions and normals share one count in the file, so both arrays must be there; if one is
    // missing, neither is written.
    int nverts = s->verts && s->normals ? s->nverts : 0;
    int nfacets = s->facets ? s->nfacets : 0;
    body_put_int(stream, FSOL_BODY_VERSION, status);
    body_put_int(stream, nverts, status);
    body_put_int(stream, nfacets, status);
    for (int v = 0; v < nverts && *status == 0; ++v) {
        new_text_line(stream, status);
        put_gco_point(stream, s->verts[v], status);
    }
    // The normals follow as a block after the last position, not interleaved with them; get_fsol2
    // reads them in two loops for that reason.
    for (int v = 0; v < nverts && *status == 0; ++v) {
        new_text_line(stream, status);
        put_gco_point(stream, s->normals[v], status);
    }
    for (int f = 0; f < nfacets && *status == 0; ++f) {
        const fsol2_facet& facet = s->facets[f];
        new_text_line(stream, status);
        body_put_int(stream, facet.kind, status);
        body_put_int(stream, facet.nloops, status);
        body_put_ints(stream, 2, facet.extra, status);
        put_loops(stream, facet.nloops, facet.loops, status);
        body_put_int(stream, facet.colour, status);
    }
    int nfaces = s->Face_facets ? s->nfaces : 0;
    body_put_int(stream, nfaces, status);
    for (int i = 0; i < nfaces && *status == 0; ++i) {
        const Face_faces_struct* face_facets = s->Face_facets[i];
        new_text_line(stream, status);
        // A null entry is still written, as face 0 with no facets, so the number of entries
        // matches the nfaces already sent. An entry without ifacet also gets a count of 0.
        int n = face_facets && face_facets->ifacet ? face_facets->nfacets : 0;
        body_put_int(stream, face_facets ? face_facets->face : 0, status);
        body_put_int(stream, n, status);
        body_put_ints(stream, n, face_facets ? face_facets->ifacet : nullptr, status);
    }
}

// Reads vertices, normals and facets into a solid created for their counts, then builds the table
// of faces one record at a time. A failure at one stage makes the later ones fall through to the
// single cleanup at the end.
int get_fsol2(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    int32_t version = 0, nverts = 0, nfacets = 0, nfaces = 0;
    if (get_gco_int(stream, &version) || get_gco_int(stream, &nverts) || get_gco_int(stream, &nfacets)) return -1;
    // A vertex needs its position and its normal, 6 doubles or 48 bytes, though the two lie apart
    // in the file.
    if (!gco_count_fits(stream, nverts, 6, 48) || !gco_count_fits(stream, nfacets, 6, 20)) return -1;
    fsol2* s = create_fsol2(FSOL2_ARRAYS, nverts, nfacets);
    if (!s) return -1;
    const bool colours = version != FSOL_VERSION_WITHOUT_COLOURS;
    int failed = 0;
    for (int v = 0; v < nverts && !failed; ++v) failed = get_gco_point(stream, s->verts[v]);
    for (int v = 0; v < nverts && !failed; ++v) failed = get_gco_point(stream, s->normals[v]);
    for (int f = 0; f < nfacets && !failed; ++f) {
        fsol2_facet& facet = s->facets[f];
        failed = get_gco_int(stream, &facet.kind) || get_gco_int(stream, &facet.nloops) ||
                 get_gco_ints(stream, 2, facet.extra) ||
                 get_loops(stream, facet.nloops, &facet.loops, "Error in creation of fsol2 object\n");
        if (!failed && colours) failed = get_gco_int(stream, &facet.colour);
    }
    if (!failed) failed = get_gco_int(stream, &nfaces) || nfaces < 0 || !gco_count_fits(stream, nfaces, 4, 8);
    if (!failed && nfaces > 0) {
        // The table is zeroed, so slots whose record has not been made yet are null.
        s->Face_facets =
            static_cast<Face_faces_struct**>(gco_calloc(static_cast<size_t>(nfaces), sizeof(Face_faces_struct*)));
        if (!s->Face_facets) {
            print_error_msg("Error in creation of fsol2 (Face_facets) object\n");
            failed = 1;
        }
        for (int i = 0; i < nfaces && !failed; ++i) {
            Face_faces_struct* one = static_cast<Face_faces_struct*>(gco_calloc(1, sizeof(Face_faces_struct)));
            if (!one) {
                print_error_msg("Error in creation of fsol2 (Face_faces_struct [%d of %d]) object\n", i, nfaces);
                failed = 1;
                break;
            }
            s->Face_facets[i] = one;
            // The count grows with the table instead of being set to the full number at once. If
            // the third of 5 entries fails to read, nfaces is 3 and covers just the records
            // attached so far.
            s->nfaces = i + 1;
            int32_t count = 0;
            failed = get_gco_int(stream, &one->face) || get_gco_int(stream, &count) || count < 0 ||
                     !gco_count_fits(stream, count, 1, 4);
            // One test for two cases: after a failure the loop's condition ends it, and with a
            // count of 0 the record keeps the null ifacet and zero nfacets it has from gco_calloc.
            if (failed || count == 0) continue;
            one->ifacet = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * static_cast<size_t>(count)));
            if (!one->ifacet) {
                print_error_msg("Error in creation of fsol2 (ifacet) object\n");
                failed = 1;
                break;
            }
            // Set only once the array exists, so a record never claims facets without having
            // memory for them.
            one->nfacets = count;
            failed = get_gco_ints(stream, count, one->ifacet);
        }
        // Taken when not even the first record could be made. The table is released here and its
        // pointer cleared, so no later code meets the freed address or a table with a count of 0.
        if (s->nfaces == 0 && s->Face_facets) {
            std::free(s->Face_facets);
            s->Face_facets = nullptr;
        }
    }
    if (failed) {
        free_fsol2(&s);
        return -1;
    }
    *data = s;
    return 0;
}
