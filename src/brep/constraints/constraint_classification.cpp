// Constraint classification of faces on surfaces of revolution, tabulated cylinders, planes
// and psurfaces.
#include "brep/constraints/constraint_classification.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/fix_tables.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_match.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <vector>

namespace {

// The type number must belong to the record type T, since the cast itself is unchecked. Gives null
// for a negative id, a missing header or another type; ids beyond the table are not caught.
template <class T> T* cc_record(gco_data* gco, int id, int type)
{
    if (!gco || id < 0 || !gco[id].header || gco[id].header->type != type) return nullptr;
    return (T*)gco[id].data;
}

// A missing entry gives 0, so the switches on neighbour type fall to their default for it.
int cc_type(gco_data* gco, int id)
{
    if (!gco || id < 0 || !gco[id].header) return 0;
    return gco[id].header->type;
}

const char* kind_word(int type)
{
    switch (type) {
    case GCO_PSURFACE: return "psurf";
    case GCO_TCYLINDER: return "tcyl";
    case GCO_SREVOLUTION: return "srev";
    case GCO_PLANE: return "plane";
    case GCO_CYLINDER: return "cylinder";
    case GCO_CONE: return "cone";
    default: return "default";
    }
}

// False for a surface of another type and for one without a generator, since g stays null in both
// cases.
bool generator_string(gco_data* gco, int surf)
{
    const int type = cc_type(gco, surf);
    const generator* g = nullptr;
    if (type == GCO_SREVOLUTION) g = cc_record<srevolution>(gco, surf, type)->generator;
    if (type == GCO_TCYLINDER) g = cc_record<tcylinder>(gco, surf, type)->generator;
    return g && g->curve_type == GCO_STRING;
}

// Not the opposite of generator_string: a surface without a generator, or with one of another
// curve type, gives false in both.
bool generator_conic(gco_data* gco, int surf)
{
    const int type = cc_type(gco, surf);
    const generator* g = nullptr;
    if (type == GCO_SREVOLUTION) g = cc_record<srevolution>(gco, surf, type)->generator;
    if (type == GCO_TCYLINDER) g = cc_record<tcylinder>(gco, surf, type)->generator;
    return g && g->curve_type == GCO_CONIC;
}

int face_surface_id(gco_data* gco, int face_gco_id)
{
    const face* f = cc_record<face>(gco, face_gco_id, GCO_FACE);
    return f ? f->surfid : -1;
}

// Index of the first face of the table whose surface is surf, or -1.
int first_face_on_surface(gco_data* gco, face_data* faces, int nfaces, int surf)
{
    for (int i = 0; i < nfaces; i++)
        if (face_surface_id(gco, faces[i].face_id) == surf) return i;
    return -1;
}

// Keeps the group a set of face table indices. The -1 that first_face_on_surface returns for an
// unknown surface is ignored, a repeated face is not added twice, and the array needs room for
// nfaces entries.
void add_to_group(int* group, int* count, int nfaces, int face)
{
    if (face < 0) return;
    for (int i = 0; i < *count; i++)
        if (group[i] == face) return;
    if (*count < nfaces) group[(*count)++] = face;
}

// Folds the edge's form code into a direction: 1, 2 and 5 give 1, while 3, 4 and 6 give 2. Any
// other code gives 0, which the classifiers treat as an edge that follows no parameter line.
int iso_direction(int code)
{
    if (code == 1 || code == 2 || code == 5) return 1;
    if (code == 3 || code == 4 || code == 6) return 2;
    return 0;
}

// Used with the triples 1, 2, 5 and 3, 4, 6, the same grouping that iso_direction makes, so a
// change to one has to be made in the other.
bool code_in(int code, int a, int b, int c) { return code == a || code == b || code == c; }

// The edge's first vertex as the face with gco_id face_gco_id uses the edge.
const double* first_vertex_as_listed(gco_data* gco, int face_gco_id, int edge_id)
{
    const face* f = cc_record<face>(gco, face_gco_id, GCO_FACE);
    const edge* e = cc_record<edge>(gco, edge_id, GCO_EDGE);
    if (!f || !e) return nullptr;
    int uses = 0;
    for (int d = 0; d < f->ndom; d++) uses += f->nedges[d] > 0 ? f->nedges[d] : 0;
    int reversed = 0;
    for (int i = 0; i < uses; i++)
        if (f->edgeptr[i] == edge_id) {
            // The first listing of the edge decides. A direction of -1 means the face runs the
            // edge backwards, so its first vertex is the edge's second one; a missing direction
            // array counts as forwards.
            reversed = f->direction && f->direction[i] == -1;
            break;
        }
    const vertex* v = cc_record<vertex>(gco, e->vertid[reversed ? 1 : 0], GCO_VERTEX);
    return v ? v->org : nullptr;
}

// Takes the edge's own direction, whereas first_vertex_as_listed follows the direction in which a
// given face uses it.
const double* edge_first_vertex(gco_data* gco, int edge_id)
{
    const edge* e = cc_record<edge>(gco, edge_id, GCO_EDGE);
    const vertex* v = e ? cc_record<vertex>(gco, e->vertid[0], GCO_VERTEX) : nullptr;
    return v ? v->org : nullptr;
}

enum classifier_kind { CLASSIFY_SREV, CLASSIFY_TCYL, CLASSIFY_PLANE, CLASSIFY_PSURF };

// One edge as seen from the classified face. The this_ fields come from the side of the classified
// surface and the other_ fields from the opposite side, so the classifiers need not know which
// side of the edge record is which. It borrows gco and e.
struct edge_case {
    gco_data* gco;
    int face_id;            // the classified face's gco_id
    int k;                  // position among the face's edges
    const edge_data* e;
    int this_code, other_code;
    double this_value, other_value;
    // surf and neighbour are surface ids, ntype is the neighbour's record type, and t is
    // iso_direction of this_code.
    int surf, neighbour, ntype, t;
};

void cc_trace(const char* format, int value)
{
    if (fix_solid_trace) print_debug_msg(format, value);
}

void cc_trace_line(const char* text)
{
    // The text goes through "%s", so a percent sign in it would not be read as a format.
    if (fix_solid_trace) print_debug_msg("%s", text);
}

// Reports the edge's vertices met by more than three surfaces.
void report_edge_vertices(const edge_data& e, vertex_data* vertices, const char* format)
{
    if (!fix_solid_trace) return;
    for (int i = 0; i < 2; i++) {
        const int v = e.vert_index[i];
        if (v >= 0 && vertices[v].nsurf > 3) print_debug_msg(format, vertices[v].nsurf);
    }
}

} // namespace

// Takes the start vertex of each edge use in the face's direction, so a closed loop offers each
// corner once instead of twice. A vertex counts when more than three curves meet there; one with 5
// curves adds 1 to the count and 3 to the optional sum.
int count_face_high_valence_vertices(gco_data* gco, int face_id, int* sum)
{
    const face* f = cc_record<face>(gco, face_id, GCO_FACE);
    int count = 0;
    if (sum) *sum = 0;
    if (!f) return 0;
    int uses = 0;
    // A negative edge count of a domain is taken as 0, so it cannot shorten the range of the other
    // domains.
    for (int d = 0; d < f->ndom; d++) uses += f->nedges[d] > 0 ? f->nedges[d] : 0;
    for (int i = 0; i < uses; i++) {
        const int id = f->edgeptr[i];
        // Ids of 0 or below in the edge list name no edge and are skipped.
        if (id <= 0) continue;
        const edge* e = cc_record<edge>(gco, id, GCO_EDGE);
        if (!e) continue;
        const int vid = (f->direction && f->direction[i] == -1) ? e->vertid[1] : e->vertid[0];
        const vertex* v = cc_record<vertex>(gco, vid, GCO_VERTEX);
        if (v && v->ncurves > 3) {
            count++;
            if (sum) *sum += v->ncurves - 2;
        }
    }
    return count;
}

// Finds edge k of a face in the list of the face across it. On failure it returns -1 and leaves
// both outputs untouched, so callers must test the result before they use them.
int find_edge_in_neighbour_face(gco_data* gco, int face_id, int k, int* neighbour, int* position)
{
    const face* f = cc_record<face>(gco, face_id, GCO_FACE);
    if (!f) return -1;
    int uses = 0;
    for (int d = 0; d < f->ndom; d++) uses += f->nedges[d] > 0 ? f->nedges[d] : 0;
    int seen = 0, id = -1;
    for (int i = 0; i < uses; i++) {
        if (f->edgeptr[i] <= 0) continue;
        // k counts just the entries with an id above 0. In a list 0, 12, 15, k 1 therefore means
        // edge 15, not 12.
        if (seen++ == k) {
            id = f->edgeptr[i];
            break;
        }
    }
    if (id <= 0) return -1;
    const edge* e = cc_record<edge>(gco, id, GCO_EDGE);
    // The other face is defined only for an edge with exactly two faces. When both are the same
    // face, as on a seam, the result is that face itself.
    if (!e || e->nface != 2) return -1;
    const int other = e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0];
    const face* n = cc_record<face>(gco, other, GCO_FACE);
    if (!n || n->ndom <= 0) return -1;
    int nuses = 0;
    for (int d = 0; d < n->ndom; d++) nuses += n->nedges[d] > 0 ? n->nedges[d] : 0;
    // Unlike k, the position counts every entry of the neighbour's list: in 0, 15 edge 15 is at
    // position 1.
    for (int i = 0; i < nuses; i++)
        if (n->edgeptr[i] == id) {
            *neighbour = other;
            *position = i;
            return 0;
        }
    return -1;
}

namespace {

// The edge in the neighbour face: its position there, and the neighbour face's gco_id.
bool neighbour_lists_edge(const edge_case& c, int* position, int* neighbour_face)
{
    return find_edge_in_neighbour_face(c.gco, c.face_id, c.k, neighbour_face, position) == 0;
}

void set_values(surface_constraint* out, double v1, double v2)
{
    out->value1 = v1;
    out->value2 = v2;
}

// Picks a matcher by the neighbour's type and turns its result code into type, direction and
// values. The record arrives zeroed, and the caller appends it whatever happens here, so a branch
// that just traces a message leaves a constraint with type 0.
void classify_srev_edge(const edge_case& c, double tol, surface_constraint* out)
{
    gco_data* gco = c.gco;
    const int t = c.t;
    srevolution* s = cc_record<srevolution>(gco, c.surf, GCO_SREVOLUTION);
    double p = 0, q = 0;
    int pos = 0, nface = -1;
    switch (c.ntype) {
    case GCO_PSURFACE:
        // No matcher is needed against a psurface: the direction of the edge on this surface alone
        // decides the type, and the two parameter values are passed on.
        out->type = t == 1 ? CONSTRAINT_U_ISO : (t == 2 ? CONSTRAINT_V_ISO : CONSTRAINT_NONE);
        out->iso_type = (uint32_t)t;
        set_values(out, c.this_value, c.other_value);
        break;
    case GCO_TCYLINDER: {
        tcylinder* n = cc_record<tcylinder>(gco, c.neighbour, GCO_TCYLINDER);
        // The matcher takes the tabulated cylinder first whichever surface is being classified.
        // Its results are therefore stored as q, p here and as p, q in classify_tcyl_edge, so that
        // value1 belongs to the classified surface in both.
        const int m = match_tcyl_srev(n, s, tol, &p, &q);
        // Just a neighbour code of 3, 4 or 6 makes other_value usable below; otherwise 0 is stored
        // in its place.
        const bool other_v = code_in(c.other_code, 3, 4, 6);
        switch (m) {
        case 0: cc_trace_line("Error in match of srev and tcyl\n"); break;
        case 1:
            out->type = CONSTRAINT_CYLINDER_PAIR;
            out->iso_type = (uint32_t)t;
            // The type holds in any case, but the values stay 0 unless the edge follows a
            // parameter line and the neighbour face lists it.
            if ((t == 1 || t == 2) && neighbour_lists_edge(c, &pos, &nface)) set_values(out, c.this_value, c.other_value);
            break;
        case 2:
            out->type = CONSTRAINT_U_ISO;
            // The message does not stop the case: type, direction and values are stored even when
            // the edge's direction is not the expected one.
            if (t != 1) cc_trace_line("Error in srev-tcyl type 2 match\n");
            out->iso_type = (uint32_t)t;
            set_values(out, q, p);
            break;
        case 3:
        case 4:
            out->type = CONSTRAINT_V_ISO;
            if (t != 2) cc_trace_line(m == 3 ? "Error in srev-tcyl type 3 match\n" : "Error in srev-tcyl type 4 match\n");
            out->iso_type = (uint32_t)t;
            set_values(out, q, p);
            break;
        case 5:
            // The same match code means two things, told apart by the neighbour's generator: a
            // string gives a parameter line constraint with fixed direction 1, anything else a
            // fillet with the edge's own direction.
            if (generator_string(gco, c.neighbour)) {
                out->type = CONSTRAINT_V_ISO;
                out->iso_type = 1;
                set_values(out, q, 0.0);
            } else {
                out->type = CONSTRAINT_FILLET;
                out->iso_type = (uint32_t)t;
                set_values(out, 0.0, other_v ? c.other_value : 0.0);
            }
            break;
        case 6:
            cc_trace_line("Error in srev-tcyl type 6 match\n");
            out->iso_type = (uint32_t)t;
            set_values(out, q, p);
            break;
        case 7:
            out->type = CONSTRAINT_BEND;
            out->iso_type = (uint32_t)t;
            set_values(out, c.this_value, other_v ? c.other_value : 0.0);
            break;
        default: cc_trace("Error in srev-tcyl type %d match\n", m); break;
        }
        break;
    }
    case GCO_SREVOLUTION: {
        srevolution* n = cc_record<srevolution>(gco, c.neighbour, GCO_SREVOLUTION);
        // The classified surface is passed first, so here p belongs to it and q to the neighbour,
        // and they are stored in that order.
        const int m = match_srev_pair(s, n, tol, &p, &q);
        if (m == 0) {
            cc_trace_line("Error in match of srev vs srev\n");
        } else if (m == 1 || m == 2) {
            // Match codes 1 and 2 are stored directly as the constraint type, so the constants
            // with these values must keep agreeing with the matcher.
            out->type = (uint32_t)m;
            out->iso_type = (uint32_t)t;
            if ((t == 1 || t == 2) && neighbour_lists_edge(c, &pos, &nface)) set_values(out, c.this_value, c.other_value);
        } else if (m == 3) {
            out->type = CONSTRAINT_COMMON_AXIS;
            out->iso_type = (uint32_t)t;
            set_values(out, c.this_value, c.other_value);
        } else if (m == 4 || (m == 14 && t == 1)) {
            out->type = CONSTRAINT_PARALLEL_AXIS;
            double r = 0;
            const bool s_line = generator_string(gco, c.surf), n_line = generator_string(gco, c.neighbour);
            // Parallel axes become a fillet when one surface has a string generator from which a
            // cylinder radius can be taken and the other has a conic generator. Both orders are
            // tested, and a return of 0 from the radius function means it found one.
            if ((s_line && get_srev_cylinder_radius(s, tol, &r) == 0 && generator_conic(gco, c.neighbour)) ||
                (generator_conic(gco, c.surf) && n_line && get_srev_cylinder_radius(n, tol, &r) == 0))
                out->type = CONSTRAINT_FILLET;
            out->iso_type = (uint32_t)t;
            set_values(out, c.this_value, c.other_value);
        } else if (m == 14) {
            out->type = CONSTRAINT_SWEPT_SAME;
            out->iso_type = (uint32_t)t;
            set_values(out, c.this_value, c.other_value);
        } else if (m == 5) {
            // The values come from the matcher here, but are stored only for an edge along a
            // parameter line; otherwise the constraint stays empty.
            if (t == 1 || t == 2) {
                out->type = CONSTRAINT_CYLINDER_PAIR;
                out->iso_type = (uint32_t)t;
                set_values(out, p, q);
            } else {
                cc_trace_line("Error in srev-srev type 5 match iso\n");
            }
        } else if (m == 6 || m == 7) {
            out->type = CONSTRAINT_FILLET;
            out->iso_type = (uint32_t)t;
            set_values(out, p, q);
        } else {
            cc_trace("Error in srev-srev type %d match\n", m);
        }
        break;
    }
    case GCO_PLANE: {
        // An edge along a parameter line needs no matching, since its own value already fixes the
        // contact. value2 then carries the edge's place in the neighbour's list, so position 3 is
        // stored as 3.0, and org receives the edge's first vertex.
        if ((t == 1 || t == 2) && neighbour_lists_edge(c, &pos, &nface)) {
            out->type = CONSTRAINT_V_ISO;
            out->iso_type = (uint32_t)t;
            set_values(out, c.this_value, (double)pos);
            const double* v = edge_first_vertex(gco, c.e->edge_id);
            if (v)
                for (int i = 0; i < 3; i++) out->org[i] = v[i];
            break;
        }
        double value = 0;
        // Reached when the edge follows no parameter line or the neighbour face does not list it.
        // The value then has to come from the two surfaces; code 1 gives direction 2, and any
        // other nonzero code direction 1.
        const int m = match_srev_plane(s, cc_record<plane>(gco, c.neighbour, GCO_PLANE), tol, &value);
        if (m == 0) {
            cc_trace_line("Error in srev-plane p-edge\n");
        } else {
            out->type = CONSTRAINT_V_ISO;
            out->iso_type = m == 1 ? 2 : 1;
            set_values(out, value, 0.0);
        }
        break;
    }
    default: break;
    }
}

// Mirrors classify_srev_edge with the tabulated cylinder as the classified surface, under the same
// rule that a case without a match leaves the zeroed type.
void classify_tcyl_edge(const edge_case& c, double tol, surface_constraint* out)
{
    gco_data* gco = c.gco;
    const int t = c.t;
    tcylinder* s = cc_record<tcylinder>(gco, c.surf, GCO_TCYLINDER);
    double p = 0, q = 0;
    int pos = 0, nface = -1;
    switch (c.ntype) {
    case GCO_PSURFACE:
        out->type = t == 1 ? CONSTRAINT_U_ISO : (t == 2 ? CONSTRAINT_V_ISO : CONSTRAINT_NONE);
        out->iso_type = (uint32_t)t;
        set_values(out, c.this_value, c.other_value);
        break;
    case GCO_TCYLINDER: {
        // Looked up before any matching, because the parallel axis case below reads the edge's
        // first vertex through nface.
        if (!neighbour_lists_edge(c, &pos, &nface)) {
            cc_trace_line("Error in tcyl-tcyl p-edge\n");
            break;
        }
        tcylinder* n = cc_record<tcylinder>(gco, c.neighbour, GCO_TCYLINDER);
        double a = 0, b = 0;
        // The matchers run in turn, each one only after the one before has returned 0. The last
        // also needs the edge to follow direction 1 on both surfaces, and takes the two edge
        // values as input; they remain in a and b for the branches below.
        int m = match_tcyl_pair(s, n, tol);
        if (m == 0) m = match_tcyl_pair_offset(s, n, tol, &a, &b);
        if (m == 0 && t == 1 && code_in(c.other_code, 1, 2, 5)) {
            a = c.this_value;
            b = c.other_value;
            m = match_tcyl_common_ruling(s, n, tol, a, b);
        }
        if (m >= 1 && m <= 3) {
            // Codes 1 to 3 are stored directly as the constraint type. The values are added only
            // for an edge with a direction; with t 0 they stay 0.
            out->type = (uint32_t)m;
            out->iso_type = (uint32_t)t;
            if (t == 1 || t == 2) set_values(out, c.this_value, c.other_value);
        } else if (m == 4 && t == 1 && code_in(c.other_code, 1, 2, 5)) {
            out->type = CONSTRAINT_PARALLEL_AXIS;
            out->iso_type = 1;
            set_values(out, c.this_value, c.other_value);
            // The vertex is the first one in the neighbour face's direction of travel, not in the
            // edge's own.
            const double* v = first_vertex_as_listed(gco, nface, c.e->edge_id);
            if (v)
                for (int i = 0; i < 3; i++) out->org[i] = v[i];
        } else if (m == 5 && t == 1) {
            out->type = CONSTRAINT_U_ISO;
            out->iso_type = 1;
            set_values(out, a, b);
        } else if (m == 6 && t == 1) {
            out->type = CONSTRAINT_PARALLEL_CAP;
            out->iso_type = 1;
            set_values(out, a, b);
        } else if (m == 7) {
            out->type = CONSTRAINT_PARALLEL_CAP;
            // Without direction 1 just the second value means something here, so direction and
            // value1 are stored as 0 while b is kept.
            out->iso_type = t == 1 ? 1 : 0;
            set_values(out, t == 1 ? a : 0.0, b);
        } else {
            cc_trace("Error in tcyl-tcyl type %d match\n", m);
        }
        break;
    }
    case GCO_SREVOLUTION: {
        srevolution* n = cc_record<srevolution>(gco, c.neighbour, GCO_SREVOLUTION);
        const int m = match_tcyl_srev(s, n, tol, &p, &q);
        // Set ahead of the switch for the cases that keep the edge's direction; those that find no
        // usable match put it back to 0.
        out->iso_type = (uint32_t)t;
        switch (m) {
        case 0:
            out->iso_type = 0;
            cc_trace_line("Error in match of tcyl and srev\n");
            break;
        case 1:
            out->type = CONSTRAINT_CYLINDER_PAIR;
            if (t == 1 || t == 2) set_values(out, p, q);
            break;
        case 2:
            out->type = CONSTRAINT_V_ISO;
            if (t != 2) cc_trace_line("Error in tcyl-srev type 2 match\n");
            set_values(out, p, q);
            break;
        case 3:
        case 4:
            out->type = CONSTRAINT_U_ISO;
            if (m == 3 && t != 1) cc_trace_line("Error in tcyl-srev type 3 match\n");
            if (m == 4 && t != 2) cc_trace_line("Error in tcyl-srev type 4 match\n");
            set_values(out, p, q);
            break;
        case 5:
            // Code 5 is a fillet when the edge runs in direction 2. For other directions it holds
            // only if this cylinder's generator is a string, and then just value2 is known.
            if (t == 2) {
                out->type = CONSTRAINT_FILLET;
                out->iso_type = 2;
                set_values(out, c.this_value, 0.0);
            } else if (generator_string(gco, c.surf)) {
                out->type = CONSTRAINT_V_ISO;
                set_values(out, 0.0, q);
            } else {
                out->iso_type = 0;
                cc_trace_line("Error in tcyl-srev type 5 match\n");
            }
            break;
        case 7:
            out->type = CONSTRAINT_BEND;
            if (t != 2) cc_trace_line("Error in tcyl-srev type 7 match\n");
            set_values(out, c.this_value, c.other_value);
            break;
        default:
            out->iso_type = 0;
            cc_trace("Error in tcyl-srev type %d match\n", m);
            break;
        }
        break;
    }
    case GCO_PLANE: {
        // The type is set before either case is tested, so it stands even when no value can be
        // found; direction and value1 are then 0.
        out->type = CONSTRAINT_U_ISO;
        double u = 0;
        const edge* er = cc_record<edge>(gco, c.e->edge_id, GCO_EDGE);
        if (t == 1) {
            out->iso_type = 1;
            // With direction 1 the edge's own value already gives the position on the cylinder.
            // With direction 0 it is worked out from the plane and the edge's two end vertices,
            // and accepted only when the matcher returns 1.
            out->value1 = c.this_value;
        } else if (t == 0 && er &&
                   match_tcyl_plane(s, cc_record<plane>(gco, c.neighbour, GCO_PLANE), tol, gco, er->vertid[0], er->vertid[1], &u) == 1) {
            out->iso_type = 1;
            out->value1 = u;
        } else {
            out->iso_type = 0;
            cc_trace_line("Error in tcyl-plane fpedge\n");
        }
        break;
    }
    default: break;
    }
}

// A plane has no parameter lines of its own to report, so this_code is not consulted: the
// neighbour's code selects the case and its value goes to value2. The errors here are printed even
// when tracing is off.
void classify_plane_edge(const edge_case& c, double tol, surface_constraint* out)
{
    gco_data* gco = c.gco;
    const int cc = c.other_code;
    int pos = 0, nface = -1;
    out->iso_type = 0;
    switch (c.ntype) {
    case GCO_PSURFACE:
        out->type = CONSTRAINT_CYLINDER_PAIR;
        // Holds the neighbour's raw form code, not a direction from 1 to 2: code 5 is stored as 5,
        // where iso_direction would give 1.
        out->iso_type = (uint32_t)cc;
        out->value2 = c.other_value;
        break;
    case GCO_TCYLINDER:
        if (code_in(cc, 3, 4, 6)) {
            if (generator_string(gco, c.neighbour)) {
                out->type = CONSTRAINT_V_ISO;
                out->value2 = c.other_value;
            } else {
                print_error_msg("Error in plane tcyl type 5 constraint\n");
            }
        } else if (code_in(cc, 1, 2, 5)) {
            out->type = CONSTRAINT_U_ISO;
            out->value2 = c.other_value;
        } else if (cc == 0) {
            double u = 0;
            const edge* er = cc_record<edge>(gco, c.e->edge_id, GCO_EDGE);
            if (er && match_tcyl_plane(cc_record<tcylinder>(gco, c.neighbour, GCO_TCYLINDER), cc_record<plane>(gco, c.surf, GCO_PLANE),
                                       tol, gco, er->vertid[0], er->vertid[1], &u) == 1) {
                out->type = CONSTRAINT_U_ISO;
                out->value2 = u;
            }
        } else {
            print_error_msg("Error in plane tcyl constraint\n");
        }
        break;
    case GCO_SREVOLUTION:
        if (code_in(cc, 3, 4, 6)) {
            if (generator_string(gco, c.neighbour)) {
                // The position found is not used; the lookup serves as a condition, so the
                // constraint is set only if the neighbour face really lists the edge.
                if (neighbour_lists_edge(c, &pos, &nface)) {
                    out->type = CONSTRAINT_V_ISO;
                    out->value2 = c.other_value;
                }
            } else {
                print_error_msg("Error in plane srev type 5 constraint\n");
            }
        } else if (code_in(cc, 1, 2, 5)) {
            if (neighbour_lists_edge(c, &pos, &nface)) {
                out->type = CONSTRAINT_U_ISO;
                out->value2 = c.other_value;
                const double* v = first_vertex_as_listed(gco, nface, c.e->edge_id);
                if (v)
                    for (int i = 0; i < 3; i++) out->org[i] = v[i];
            }
        } else {
            // For any other code the two surfaces are matched directly. Code 1 gives the v type,
            // another nonzero code the u type, and 0 leaves the record without a type.
            double value = 0;
            const int m = match_srev_plane(cc_record<srevolution>(gco, c.neighbour, GCO_SREVOLUTION),
                                           cc_record<plane>(gco, c.surf, GCO_PLANE), tol, &value);
            if (m == 0) {
                print_error_msg("Error in plane srev constraint\n");
            } else {
                out->type = m == 1 ? CONSTRAINT_V_ISO : CONSTRAINT_U_ISO;
                out->value2 = value;
            }
        }
        break;
    case GCO_PLANE: {
        const int m = match_plane_pair(cc_record<plane>(gco, c.surf, GCO_PLANE), cc_record<plane>(gco, c.neighbour, GCO_PLANE), tol);
        // The result of the plane comparison is itself the constraint type, with 0 for no match,
        // so its codes must agree with the constants.
        out->type = (uint32_t)m;
        if (m == 0) print_error_msg("Error in plane-plane compare\n");
        break;
    }
    default: break;
    }
}

// Stores the raw side code of this surface as iso_type in each case, since for a psurface it
// matters which boundary the edge is and not just its direction.
void classify_psurf_edge(const edge_case& c, double tol, surface_constraint* out)
{
    gco_data* gco = c.gco;
    const int e = c.this_code, cc = c.other_code;
    out->iso_type = (uint32_t)e;
    switch (c.ntype) {
    case GCO_PSURFACE: {
        // Compares the two boundaries named by the side codes. The result is used as the type; on
        // 0 the values are left at 0, but value3 still records the neighbour's code.
        const int m = compare_psurface_boundaries(cc_record<psurface>(gco, c.surf, GCO_PSURFACE),
                                                  cc_record<psurface>(gco, c.neighbour, GCO_PSURFACE), e, cc, tol);
        out->type = (uint32_t)m;
        if (m != 0) set_values(out, c.this_value, c.other_value);
        out->value3 = (double)cc;
        break;
    }
    case GCO_TCYLINDER:
    case GCO_SREVOLUTION:
        // The type follows the neighbour's code, not this surface's: the constraint lies along the
        // parameter line of the analytic surface. A code of 0 leaves the type at 0.
        if (code_in(cc, 1, 2, 5)) out->type = CONSTRAINT_U_ISO;
        else if (code_in(cc, 3, 4, 6)) out->type = CONSTRAINT_V_ISO;
        set_values(out, c.this_value, c.other_value);
        break;
    case GCO_PLANE:
        out->type = CONSTRAINT_CYLINDER_PAIR;
        out->value1 = c.this_value;
        break;
    default: break;
    }
}

// Codes 1 to 4 qualify; 5 and 6, though they also give a direction, do not.
bool neighbour_on_psurface_side(gco_data* gco, const edge_data& e, int other_side)
{
    const int n = e.surf_id[other_side];
    return cc_type(gco, n) == GCO_PSURFACE && e.form[other_side] >= 1 && e.form[other_side] <= 4;
}

// Shared body of the four classifiers. It walks the face's edges, drops those that are not tangent
// enough or lead to a surface already met, and has the classifier for the kind fill one constraint
// for each edge left. Vertex constraints follow, and the two counts are split at the end. The
// group collects the table indices of the faces involved.
int classify_face(classifier_kind kind, gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                  vertex_data* vertices, face_data* faces, int nfaces, const face_data& fd, int* group, int* count)
{
    const int surf = face_surface_id(gco, face_id);
    int high_sum = 0;
    const int high = count_face_high_valence_vertices(gco, face_id, &high_sum);
    // Asks for two places per edge plus one per high-valence vertex, because edge and vertex
    // constraints share the array: 4 edges and 1 such vertex ask for 9.
    if (alloc_constraint_set_arrays(set, 2 * fd.nedges + high) != 0) return 0;
    std::vector<int> seen;
    for (int k = 0; k < fd.nedges; k++) {
        const int ei = fd.edge_index ? fd.edge_index[k] : -1;
        if (ei < 0) continue;
        const edge_data& e = edges[ei];
        // On an edge with this surface on both sides, side becomes 0 and the neighbour is the
        // surface itself, which the repeat test below rejects.
        const int side = e.surf_id[0] == surf ? 0 : 1;
        const int other = 1 - side;
        bool treated = e.edge_class == EDGE_CLASS_TANGENT;
        // A nearly tangent edge is accepted only where a psurface is involved: when it runs along
        // a side of the neighbouring psurface, or along a side of this one when a psurface is
        // being classified.
        if (e.edge_class == EDGE_CLASS_NEARLY_TANGENT) {
            if (neighbour_on_psurface_side(gco, e, other)) treated = true;
            if (kind == CLASSIFY_PSURF && e.form[side] >= 1 && e.form[side] <= 4) treated = true;
        }
        // A negative surface id means that nothing lies across the edge, so it is skipped even
        // when its class is tangent.
        if (!treated || e.surf_id[other] < 0) {
            if (fix_solid_trace)
                for (int i = 0; i < 2; i++) {
                    const int v = e.vert_index[i];
                    if (v < 0 || vertices[v].nsurf <= 3) continue;
                    if (kind == CLASSIFY_PSURF)
                        print_debug_msg("surface %d edge %d non-parallel edge vertex %d has %d surfaces\n", surf, e.edge_id,
                                        vertices[v].vertex_id, vertices[v].nsurf);
                    else
                        print_debug_msg("non-parallel edge vertex has %d surfaces\n", vertices[v].nsurf);
                }
            continue;
        }
        edge_case c{gco, face_id, k, &e, e.form[side], e.form[other], e.iso_value[side], e.iso_value[other], surf,
                    e.surf_id[other], cc_type(gco, e.surf_id[other]), 0};
        // Each neighbouring surface yields at most one constraint, from the first accepted edge in
        // the face's order. Edges leading to surfaces 7, 9 and 7 give two constraints, and the
        // third edge just reports its vertices.
        bool repeat = c.neighbour == surf;
        for (int n : seen)
            if (n == c.neighbour) repeat = true;
        if (repeat) {
            report_edge_vertices(e, vertices, "parallel edge vertex has %d surfaces\n");
            continue;
        }
        seen.push_back(c.neighbour);
        c.t = iso_direction(c.this_code);
        const int nface = first_face_on_surface(gco, faces, nfaces, c.neighbour);
        add_to_group(group, count, nfaces, nface);
        // Zeroed for each edge, since the classifiers leave fields unset in the cases they cannot
        // match.
        surface_constraint con{};
        con.surf_gco_id = c.neighbour;
        // Is -1 when no face in the table lies on the neighbour. The group ignores that value, but
        // the constraint keeps it.
        con.face_id = nface;
        switch (kind) {
        case CLASSIFY_SREV: classify_srev_edge(c, tol, &con); break;
        case CLASSIFY_TCYL: classify_tcyl_edge(c, tol, &con); break;
        case CLASSIFY_PLANE: classify_plane_edge(c, tol, &con); break;
        case CLASSIFY_PSURF: classify_psurf_edge(c, tol, &con); break;
        }
        // A plane has no parameter value of its own, so value1 is held at 0 for each constraint of
        // this kind.
        if (kind == CLASSIFY_PLANE) con.value1 = 0.0;
        append_surface_constraint(set, &con);
        if (fix_solid_trace) {
            const int ty = (int)con.type;
            const char* nk = kind_word(c.ntype);
            switch (kind) {
            case CLASSIFY_SREV:
                print_debug_msg("parallel int type %d of srev %d with %s %d form %d %d", ty, surf, nk, c.neighbour, c.this_code, c.other_code);
                break;
            case CLASSIFY_TCYL:
                print_debug_msg("parallel int type %d of tcyl %d with %s %d form %d %d", ty, surf, nk, c.neighbour, c.this_code, c.other_code);
                break;
            case CLASSIFY_PLANE:
                print_debug_msg("parallel int type %d of plane %d with %s %d form %d %d", ty, surf, nk, c.neighbour, c.this_code, c.other_code);
                break;
            case CLASSIFY_PSURF:
                print_debug_msg("parallel int type %d of psurf %d with %s %d form %d %d", ty, surf, nk, c.neighbour, c.this_code, c.other_code);
                break;
            }
            print_continue_msg(" error %.10f\n", e.surf_gap);
        }
        report_edge_vertices(e, vertices, "parallel edge vertex has %d surfaces\n");
    }
    // Has to be set before the next call, which searches for known vertices from this index on. If
    // nconstraint is 3 here and 5 afterwards, fconstraint is 3 and pconstraint 2.
    set->fconstraint = set->nconstraint;
    if (kind != CLASSIFY_PSURF) add_vertex_constraints(gco, set, edges, vertices, faces, nfaces, fd, group, count);
    set->pconstraint = set->nconstraint - set->fconstraint;
    return 0;
}

} // namespace

// Adds one constraint for each corner of the face where more than three surfaces other than
// psurfaces meet, and brings the faces on those surfaces into the group. It relies on fconstraint
// marking where the vertex constraints begin.
int add_vertex_constraints(gco_data* gco, face_constraint_set* set, edge_data* edges, vertex_data* vertices,
                           face_data* faces, int nfaces, const face_data& face, int* group, int* count)
{
    for (int k = 0; k < face.nedges; k++) {
        const int ei = face.edge_index ? face.edge_index[k] : -1;
        if (ei < 0) continue;
        for (int end = 0; end < 2; end++) {
            const int vi = edges[ei].vert_index[end];
            if (vi < 0) continue;
            const vertex_data& v = vertices[vi];
            int analytic = 0;
            for (int s = 0; s < v.nsurf; s++)
                if (cc_type(gco, v.surf_ids[s]) != GCO_PSURFACE) analytic++;
            // The deciding number leaves psurfaces out: a vertex with 5 surfaces of which 2 are
            // psurfaces has 3 and is skipped; with 1 psurface it has 4 and is taken.
            if (v.nsurf <= 3 || analytic <= 3) continue;
            bool known = false;
            // Edges that follow each other share a vertex, so it is usually met twice. The vertex
            // table index kept in face_id identifies it, and the second visit adds nothing.
            for (int i = set->fconstraint; i < set->nconstraint; i++)
                if (set->constraints[i].type == CONSTRAINT_VERTEX && set->constraints[i].face_id == vi) known = true;
            if (known) continue;
            for (int s = 0; s < v.nsurf; s++) {
                const int sid = v.surf_ids[s];
                if (cc_type(gco, sid) == GCO_PSURFACE) continue;
                // The comparison is by surface, not by face: if any face in the group already lies
                // on the surface, no second face of that surface is added.
                bool in_group = false;
                for (int g = 0; g < *count; g++)
                    if (face_surface_id(gco, faces[group[g]].face_id) == sid) in_group = true;
                if (in_group) continue;
                add_to_group(group, count, nfaces, first_face_on_surface(gco, faces, nfaces, sid));
                if (fix_solid_trace) print_debug_msg("Add vertex face surface %d constraint to face list\n", sid);
            }
            if (fix_solid_trace) print_debug_msg("Add vertex %d constraint(%d) to face %d\n", v.vertex_id, set->nconstraint, set->surf_gco_id);
            surface_constraint c{};
            c.type = CONSTRAINT_VERTEX;
            // The fields carry other contents for this type: surf_gco_id holds the vertex's id and
            // face_id its index in the vertex table. Readers must test the type before using
            // either as a surface or a face.
            c.surf_gco_id = v.vertex_id;
            c.face_id = vi;
            append_surface_constraint(set, &c);
        }
    }
    return 0;
}

// The four entry points differ just in the kind they pass, which selects the edge classifier, the
// trace wording and the special rules inside classify_face. A new kind needs a case in both of its
// switches.
int classify_srev_constraints(gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                              vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group, int* count)
{
    return classify_face(CLASSIFY_SREV, gco, face_id, tol, set, edges, vertices, faces, nfaces, face, group, count);
}

int classify_tcyl_constraints(gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                              vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group, int* count)
{
    return classify_face(CLASSIFY_TCYL, gco, face_id, tol, set, edges, vertices, faces, nfaces, face, group, count);
}

int classify_plane_constraints(gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                               vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group, int* count)
{
    return classify_face(CLASSIFY_PLANE, gco, face_id, tol, set, edges, vertices, faces, nfaces, face, group, count);
}

// For this kind the face's own side codes can admit nearly tangent edges, and the vertex step is
// left out, so pconstraint ends as 0.
int classify_psurf_constraints(gco_data* gco, int face_id, double tol, face_constraint_set* set, edge_data* edges,
                               vertex_data* vertices, face_data* faces, int nfaces, face_data face, int* group, int* count)
{
    return classify_face(CLASSIFY_PSURF, gco, face_id, tol, set, edges, vertices, faces, nfaces, face, group, count);
}
