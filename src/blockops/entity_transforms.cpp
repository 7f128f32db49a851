// Per-entity transforms: the dispatch by type and the rule of each geometric record.
// Points go through the whole matrix, directions through its rotation-only part, lengths
// through its scale. Under a mirror the frames that must stay right-handed (conics, axis
// systems) are rebuilt and faces keep their material side.
#include "blockops/entity_transforms.h"

#include "blockops/annotation_transforms.h"
#include "blockops/face_reversal.h"
#include "blockops/mass_properties.h"
#include "blockops/solid_transforms.h"
#include "blockops/transform_matrix.h"

#include "geom/eval/base/curve_transforms.h"
#include "geom/eval/base/vector_ops.h"
#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/fsol_records.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Attribute holding a surface-check point in its first three values.
static const int surface_check_point_key = 241103;
// Scale factors this close to 1 leave parameter-space curves alone.
static const double uv_scale_tolerance = 1e-6;
// Tolerance of the frame rebuild under a mirror (vector lengths, model units).
static const double frame_tolerance = 1e-9;

static int entry_type(const gco_data& e)
{
    return e.header ? static_cast<int>(e.header->type) : 0;
}

// p := p R + t
static void transform_point3(const double* m, double* p)
{
    rotate_vector_in_place(p, m);
    for (int k = 0; k < 3; ++k) p[k] += m[9 + k];
}

static void scale3(double* v, double f)
{
    for (int k = 0; k < 3; ++k) v[k] *= f;
}

// out = A^T v for a 3x3 matrix by rows (the local coordinates of v in the frame whose axes
// are A's columns, when A is orthonormal).
static void transpose_times(const double a[3][3], const double* v, double* out)
{
    for (int j = 0; j < 3; ++j) out[j] = a[0][j] * v[0] + a[1][j] * v[1] + a[2][j] * v[2];
}

// frame := R^T frame (each column, an axis in model space, goes through R as a row vector).
static void turn_frame_columns(const double* r, double frame[3][3])
{
    double out[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = r[i] * frame[0][j] + r[3 + i] * frame[1][j] + r[6 + i] * frame[2][j];
    std::memcpy(frame, out, sizeof out);
}

// Rebuilds a right-handed orthonormal frame (axes as columns) from its first two columns.
// 0, or -1 with the frame unchanged.
static int rebuild_right_handed(double frame[3][3])
{
    double x[3] = {frame[0][0], frame[1][0], frame[2][0]};
    double y[3] = {frame[0][1], frame[1][1], frame[2][1]};
    const double origin[3] = {0, 0, 0};
    double local[3], axes[9];
    if (to_local_frame(origin, x, y, local, axes) != 0) return -1;
    std::memcpy(frame, axes, sizeof axes);
    return 0;
}

// ---- curves ----

int transform_point_entity(const double* m, point** address)
{
    if (rotate_point_entity(m, address) != 0) return -1;
    (*address)->x += m[9];
    (*address)->y += m[10];
    (*address)->z += m[11];
    return 0;
}

int transform_string_entity(const double* m, string** address)
{
    if (!address || !*address) return -1;
    if (rotate_string_points(m, *address) != 0) return -1;
    return translate_string_points(m + 9, *address);
}

int transform_pcurve_entity(const double* m, pcurve** address)
{
    if (!address || !*address) return -1;
    free_pcurve_aux(&(*address)->aux);
    if (rotate_pcurve_poles(m, *address) != 0) return -1;
    return translate_pcurve_poles(m + 9, *address);
}

int transform_entity_frame(const double* m, conic** address)
{
    if (!address || !*address) return -1;
    conic* c = *address;
    turn_frame_columns(m, c->orient);
    double shift[3];
    transpose_times(c->orient, m + 9, shift);
    c->vertex.x += shift[0];
    c->vertex.y += shift[1];
    c->vertex.z += shift[2];
    return 0;
}

int transform_conic_entity(const double* m, const double* n, double f, double d, conic** address)
{
    if (!address || !*address || (*address)->type != GCO_CONIC) return -1;
    conic* c = *address;
    transform_entity_frame(n, address);
    if (d < 0) {
        // The turned frame is left-handed: keep the x and y axes (so every point and the
        // sense of travel stay) and turn the normal over.
        double local[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
        double centre[3];
        for (int i = 0; i < 3; ++i) centre[i] = c->orient[i][0] * local[0] + c->orient[i][1] * local[1] + c->orient[i][2] * local[2];
        if (rebuild_right_handed(c->orient) == 0) {
            transpose_times(c->orient, centre, local);
            c->vertex = conic_vertex{local[0], local[1], local[2]};
        }
    }
    double shift[3];
    transpose_times(c->orient, m + 9, shift);
    c->vertex.x = c->vertex.x * f + shift[0];
    c->vertex.y = c->vertex.y * f + shift[1];
    c->vertex.z = c->vertex.z * f + shift[2];
    c->hmajor *= f;
    c->hminor *= f;
    if (c->form == 'p') {
        c->start_angle *= f;   // parameters of a parabola are lengths
        c->end_angle *= f;
    }
    return 0;
}

// A generator's curve by its type; other curve types stay as they are.
static int transform_generator_curve(const double* m, const double* n, double f, double d, generator* g)
{
    if (!g || !g->curve) return 0;
    switch (g->curve_type) {
        case GCO_CONIC: return transform_conic_entity(m, n, f, d, reinterpret_cast<conic**>(&g->curve));
        case GCO_STRING: return transform_string_entity(m, reinterpret_cast<string**>(&g->curve));
        case GCO_PCURVE: return transform_pcurve_entity(m, reinterpret_cast<pcurve**>(&g->curve));
        default: return 0;
    }
}

// ---- surfaces ----

int transform_psurface_entity(const double* m, psurface** address)
{
    if (!address || !*address) return -1;
    psurface* s = *address;
    free_psurface_aux(&s->aux);
    for (int r = 0; s->rows && r < s->nrows; ++r)
        for (int c = 0; s->rows[r] && c < s->ncols; ++c) transform_point3(m, s->rows[r][c]);
    rotate_vector_in_place(s->origin, m);
    return 0;
}

static int transform_tcylinder(const double* m, const double* n, double f, double d, tcylinder* s)
{
    if (s->type != GCO_TCYLINDER) return -1;
    free_tcylinder_aux(&s->aux);
    if (!s->directrix || s->directrix->curve_type != GCO_STRING || !s->directrix->curve) return -1;
    // The directrix carries the sweep vector: it turns and scales but does not move.
    rotate_string_points(m, static_cast<string*>(s->directrix->curve));
    transform_generator_curve(m, n, f, d, s->generator);
    return 0;
}

static int transform_srevolution(const double* m, const double* n, double f, double d, srevolution* s)
{
    if (s->type != GCO_SREVOLUTION) return -1;
    if (s->axis) transform_string_entity(m, &s->axis);
    transform_generator_curve(m, n, f, d, s->generator);
    free_srevolution_aux(&s->aux);
    return 0;
}

static int transform_rsurface(const double* m, const double* n, double f, double d, rsurface* s)
{
    if (s->type != GCO_RSURFACE) return -1;
    if (s->corner_string) transform_string_entity(m, &s->corner_string);
    for (int k = 0; s->curves && k < 2; ++k) transform_generator_curve(m, n, f, d, s->curves[k]);
    return 0;
}

int transform_plane_entity(const double* m, const double* n, double f, double d, plane** address)
{
    if (!address || !*address) return -1;
    plane* p = *address;
    double normal[3] = {p->a, p->b, p->c};
    rotate_vector_in_place(normal, n);
    rotate_vector_in_place(p->org, n);
    rotate_vector_in_place(p->uvec, n);
    rotate_vector_in_place(p->vvec, n);
    if (d < 0) {
        // The reflected normal is no longer u x v: turn it (and d) over.
        for (double& v : normal) v = -v;
        p->d = -p->d;
    }
    p->a = normal[0];
    p->b = normal[1];
    p->c = normal[2];
    for (int k = 0; k < 3; ++k) p->org[k] = p->org[k] * f + m[9 + k];
    p->d = -(p->a * p->org[0] + p->b * p->org[1] + p->c * p->org[2]);
    return 0;
}

// Cylinder, cone, sphere, torus: the frame turns, the point and the lengths scale and move.
static void transform_axis_frame(const double* m, const double* n, double f, double* point, double* ref_axis,
                                 double* axis)
{
    rotate_vector_in_place(point, n);
    rotate_vector_in_place(ref_axis, n);
    rotate_vector_in_place(axis, n);
    for (int k = 0; k < 3; ++k) point[k] = point[k] * f + m[9 + k];
}

// ---- topology ----

// Multiplies the u (and with both set the v) coordinate of every uv curve's origin and pole.
static void scale_face_uv_curves(face* fc, double f, bool scale_v)
{
    int uses = 0;
    for (int k = 0; fc->nedges && k < fc->ndom; ++k) uses += fc->nedges[k];
    for (int k = 0; fc->curvelist && k < uses; ++k) {
        pcurve* c = fc->curvelist[k];
        if (!c) continue;
        free_pcurve_aux(&c->aux);
        c->origin[0] *= f;
        if (scale_v) c->origin[1] *= f;
        for (int p = 0; c->points && p < c->npoints; ++p) {
            c->points[p][0] *= f;
            if (scale_v) c->points[p][1] *= f;
        }
    }
}

int transform_face_entity(gco_data* items, int face_id, double f, double d)
{
    gco_data& e = items[face_id];
    if (entry_type(e) != GCO_FACE || !e.data) return -1;
    face* fc = static_cast<face*>(e.data);
    int surface_type = 0;
    if (fc->surfid >= 0) surface_type = entry_type(items[fc->surfid]);
    if (d < 0) {
        fc->dirn = -fc->dirn;
        // On the analytic surfaces the reflected parametrisation runs the other way round:
        // the loops are reversed so that the face keeps its side. A surface of revolution is
        // turned over as well: the mirror reversed its sense of rotation, which the reversal
        // of its axis puts back, and its generator runs the other way round.
        if (surface_type >= GCO_CYLINDER && surface_type <= GCO_TORUS)
            reverse_gco_face(reinterpret_cast<face**>(&e.data));
        else if (surface_type == GCO_SREVOLUTION)
            reverse_face_orientation(items, face_id);
    }
    if (std::fabs(f - 1.0) > uv_scale_tolerance) {
        if (surface_type == GCO_PLANE)
            scale_face_uv_curves(fc, f, true);
        else if (surface_type == GCO_CYLINDER || surface_type == GCO_CONE)
            scale_face_uv_curves(fc, f, false);
    }
    return 0;
}

// The surfaces, curves, vertices and faces of a solid, each once, faces last.
static std::vector<int> collect_brep_member_ids(gco_data* items, const brep* solid)
{
    std::vector<int> ids;
    std::vector<int> faces;
    int total = 0;
    for (int s = 0; solid->nfaces && s < solid->nshells; ++s) total += solid->nfaces[s];
    for (int k = 0; solid->faceid && k < total; ++k) {
        int face_id = solid->faceid[k];
        if (face_id < 0 || entry_type(items[face_id]) != GCO_FACE || !items[face_id].data) continue;
        faces.push_back(face_id);
        const face* fc = static_cast<const face*>(items[face_id].data);
        ids.push_back(fc->surfid);
        int uses = 0;
        for (int dom = 0; fc->nedges && dom < fc->ndom; ++dom) uses += fc->nedges[dom];
        for (int u = 0; fc->edgeptr && u < uses; ++u) {
            int use = fc->edgeptr[u];
            if (use < 0) {
                ids.push_back(-use);
            } else if (use > 0 && entry_type(items[use]) == GCO_EDGE && items[use].data) {
                const edge* ed = static_cast<const edge*>(items[use].data);
                ids.push_back(ed->curvid);
                ids.push_back(ed->vertid[0]);
                ids.push_back(ed->vertid[1]);
            }
        }
    }
    std::vector<char> seen;
    std::vector<int> unique;
    auto add_once = [&](int id) {
        if (id < 0) return;
        if (id >= static_cast<int>(seen.size())) seen.resize(id + 1, 0);
        if (seen[id]) return;
        seen[id] = 1;
        unique.push_back(id);
    };
    for (int id : ids) add_once(id);
    for (int id : faces) add_once(id);
    return unique;
}

// The curvelist builder of mirrored analytic faces (installed by the program that has one) and
// its fit tolerance: 1e-4 in model units of millimetres, scaled for other units.
static face_curvelist_builder mirror_curvelist_builder = nullptr;
static const double MIRROR_CURVELIST_TOL = 1e-4;

int transform_brep_entity(gco_data* items, int solid_id, const double* m, const double* n, double f, double d)
{
    gco_data& e = items[solid_id];
    int type = entry_type(e);
    if ((type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) || !e.data) return -1;
    std::vector<int> ids = collect_brep_member_ids(items, static_cast<const brep*>(e.data));
    if (ids.empty()) return -1;
    int result = 0;
    for (int id : ids) result += transform_gco_entity(items, id, m, n, f, d);
    // Under a mirror the faces on cylinders, cones, spheres and tori get new uv curves.
    if (d < 0.0 && mirror_curvelist_builder) {
        const double tol = units_factor > MIRROR_CURVELIST_TOL ? MIRROR_CURVELIST_TOL / units_factor : MIRROR_CURVELIST_TOL;
        const brep* solid = static_cast<const brep*>(e.data);
        int total = 0;
        for (int s = 0; s < solid->nshells; ++s) total += solid->nfaces[s];
        for (int k = 0; k < total; ++k) {
            const int face_id = solid->faceid[k];
            const face* fc = face_id >= 0 && entry_type(items[face_id]) == GCO_FACE ? static_cast<const face*>(items[face_id].data) : nullptr;
            if (!fc || fc->surfid < 0) continue;
            const int surface_type = entry_type(items[fc->surfid]);
            if (surface_type >= GCO_CYLINDER && surface_type <= GCO_TORUS)
                result += mirror_curvelist_builder(items, face_id, tol);
        }
    }
    return result;
}

void set_mirror_curvelist_builder(face_curvelist_builder builder)
{
    mirror_curvelist_builder = builder;
}

// ---- assembly and structure ----

int transform_ditto_entity(const double* m, const double* n, double f, ditto** address)
{
    if (!address || !*address || (*address)->type != GCO_DITTO) return -1;
    ditto* dt = *address;
    dt->scale *= f;
    transform_point3(m, dt->transform + 9);
    mult_matrix_3x3(dt->transform, n, dt->transform);
    return 0;
}

int transform_espace_entity(const double* m, const double* n, double f, double d, espace** address)
{
    if (!address || !*address || (*address)->type != GCO_ESPACE) return -1;
    espace* s = *address;
    rotate_vector_in_place(s->origin, n);
    mult_matrix_3x3(s->orient, n, s->orient);
    if (d < 0) {
        double frame[3][3];
        std::memcpy(frame, s->orient, sizeof frame);
        if (rebuild_right_handed(frame) == 0) std::memcpy(s->orient, frame, sizeof frame);
    }
    scale3(s->origin, f);
    scale3(s->scales, f);
    for (int k = 0; k < 3; ++k) s->origin[k] += m[9 + k];
    return 0;
}

// Reverses the vertex order inside every loop of a facet (each loop its count, then its
// indices); the same for the facets of both facetted solid kinds.
static void reverse_fsol_loops(int32_t* loops, int nloops)
{
    int at = 0;
    for (int l = 0; loops && l < nloops; ++l) {
        int count = loops[at];
        std::reverse(loops + at + 1, loops + at + 1 + count);
        at += count + 1;
    }
}

// With QN_SCALE_FSOL set, every vertex entry is scaled by f once more.
static void scale_fsol_vertices(double (*verts)[3], int n, double f)
{
    if (!std::getenv("QN_SCALE_FSOL")) return;
    for (int k = 0; verts && k < n; ++k) scale3(verts[k], f);
}

int transform_fsol_entity(const double* m, double f, double d, int layout, fsol** address)
{
    if (!address || !*address) return -1;
    fsol* s = *address;
    double g = std::sqrt(m[0] * m[0] + m[3] * m[3] + m[6] * m[6]);
    if (g <= 0.0) return -1;
    double q[9];
    for (int k = 0; k < 9; ++k) q[k] = m[k] / g;
    int n = s->nverts;
    int points = layout == 1 ? n / 2 : layout == 2 ? n / 3 : n;
    int rotated = layout == 2 ? 2 * (n / 3) : n;
    for (int k = 0; s->verts && k < points; ++k) scale3(s->verts[k], g);
    for (int k = 0; s->verts && k < rotated; ++k) rotate_vector_in_place(s->verts[k], q);
    for (int k = 0; s->facets && k < s->nfacets; ++k) rotate_vector_in_place(s->facets[k].normal, q);
    for (int k = 0; s->verts && k < points; ++k)
        for (int j = 0; j < 3; ++j) s->verts[k][j] += m[9 + j];
    // Normals given per vertex carry the side; only the loops of a points-only solid turn.
    if (d < 0 && layout == 0)
        for (int k = 0; s->facets && k < s->nfacets; ++k) reverse_fsol_loops(s->facets[k].loops, s->facets[k].nloops);
    scale_fsol_vertices(s->verts, n, f);
    return 0;
}

int transform_fsol2_entity(const double* m, double f, double d, fsol2** address)
{
    if (!address || !*address) return -1;
    fsol2* s = *address;
    for (int k = 0; s->verts && k < s->nverts; ++k) transform_point3(m, s->verts[k]);
    for (int k = 0; s->normals && k < s->nverts; ++k) rotate_vector_in_place(s->normals[k], m);
    if (d < 0)
        for (int k = 0; s->facets && k < s->nfacets; ++k) reverse_fsol_loops(s->facets[k].loops, s->facets[k].nloops);
    scale_fsol_vertices(s->verts, s->nverts, f);
    return 0;
}

// Reads a point held as three doubles (or floats) of an attribute, or writes it back.
static bool attribute_point(attribute& a, double* p, bool write)
{
    if (a.nvalues < 3 || !a.values || (a.value_type != 'd' && a.value_type != 'f')) return false;
    for (int k = 0; k < 3; ++k) {
        if (write)
            a.value_type == 'd' ? void(a.values[k].d = p[k]) : void(a.values[k].f = static_cast<float>(p[k]));
        else
            p[k] = a.value_type == 'd' ? a.values[k].d : a.values[k].f;
    }
    return true;
}

int transform_view_3d_entity(gco_data* items, int view_id, const double* m, const double* n, double f)
{
    gco_data& e = items[view_id];
    if (!e.data) return -1;
    view_3d* v = static_cast<view_3d*>(e.data);
    v->proj_value *= f;
    v->range[0] *= f;
    v->range[1] *= f;
    v->depth *= f;
    for (double& b : v->bounds) b *= f;
    transform_point3(m, v->origin);
    rotate_vector_in_place(v->xvec, n);
    rotate_vector_in_place(v->yvec, n);
    for (int k = 0; e.attributes && e.attributes->items && k < e.attributes->count; ++k) {
        attribute& a = e.attributes->items[k];
        if (a.key != ATTR_KEY_EIGHT_REALS || a.value_type != 'd' || a.nvalues != 3) continue;
        double p[3];
        if (!attribute_point(a, p, false)) continue;
        if (!std::strcmp(a.name, "CAMERA_TARGET") || !std::strcmp(a.name, "CLIP_PLANE_ORG"))
            transform_point3(m, p);
        else if (!std::strcmp(a.name, "CLIP_PLANE_NORM"))
            rotate_vector_in_place(p, n);
        else
            continue;
        attribute_point(a, p, true);
    }
    return 0;
}

void transform_mass_properties(const double* m, double f, double* values)
{
    values[0] *= f * f * f;
    values[1] *= f * f;
    transform_point3(m, values + 2);
}

// Rewrites the MPROPS values of an entity that has them; 0 when it has none.
static int transform_entity_mass_properties(gco_data* items, int gco_id, const double* m, double f)
{
    double values[5];
    int got = entry_type(items[gco_id]) == GCO_DESIGN ? get_mass_properties_attr(items, gco_id, values)
                                                      : get_mprops_attribute(items, gco_id, values);
    if (got != 0) return 0;
    transform_mass_properties(m, f, values);
    return set_mprops_attribute(items, gco_id, values, 5);
}

static void move_surface_check_points(gco_data& e, const double* m)
{
    for (int k = 0; e.attributes && e.attributes->items && k < e.attributes->count; ++k) {
        attribute& a = e.attributes->items[k];
        double p[3];
        if (a.key != surface_check_point_key || !attribute_point(a, p, false)) continue;
        transform_point3(m, p);
        attribute_point(a, p, true);
    }
}

static bool moves_surface_check_points(int type)
{
    switch (type) {
        case GCO_PSURFACE: case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE: case GCO_PLANE:
        case GCO_FACE: case GCO_CYLINDER: case GCO_CONE: case GCO_SPHERE: case GCO_TORUS:
            return true;
        default:
            return false;
    }
}

int transform_gco_entity(gco_data* items, int gco_id, const double* m, const double* n, double f, double d)
{
    if (!items || gco_id < 0) return -1;
    gco_data& e = items[gco_id];
    if (!e.header) return -1;
    int type = e.header->type;
    if (type == GCO_EDGE || type == GCO_EXPRESSION) return 0;   // an edge is its curve and vertices
    if (!e.data) return -1;
    int result = 0;
    switch (type) {
        case GCO_POINT: result = transform_point_entity(m, reinterpret_cast<point**>(&e.data)); break;
        case GCO_CONIC: result = transform_conic_entity(m, n, f, d, reinterpret_cast<conic**>(&e.data)); break;
        case GCO_STRING: result = transform_string_entity(m, reinterpret_cast<string**>(&e.data)); break;
        case GCO_TEXT: {
            text* t = static_cast<text*>(e.data);
            turn_frame_columns(m, t->orient);
            // The frame now carries the scale f, so orient^T t is f^2 times the local shift
            // that moves the text by t: divide it out.
            double shift[3];
            transpose_times(t->orient, m + 9, shift);
            double f2 = f * f > 0.0 ? f * f : 1.0;
            for (int k = 0; k < 3; ++k) t->origin[k] += shift[k] / f2;
            break;
        }
        case GCO_PCURVE: result = transform_pcurve_entity(m, reinterpret_cast<pcurve**>(&e.data)); break;
        case GCO_PSURFACE: result = transform_psurface_entity(m, reinterpret_cast<psurface**>(&e.data)); break;
        case GCO_TCYLINDER: result = transform_tcylinder(m, n, f, d, static_cast<tcylinder*>(e.data)); break;
        case GCO_SREVOLUTION: result = transform_srevolution(m, n, f, d, static_cast<srevolution*>(e.data)); break;
        case GCO_RSURFACE: result = transform_rsurface(m, n, f, d, static_cast<rsurface*>(e.data)); break;
        case GCO_DIMENSION: result = transform_dimension_entity(m, &e); break;
        case GCO_DESIGN:
            static_cast<design*>(e.data)->units *= f;
            result = transform_entity_mass_properties(items, gco_id, m, f);
            break;
        case GCO_ESPACE: result = transform_espace_entity(m, n, f, d, reinterpret_cast<espace**>(&e.data)); break;
        case GCO_PLANE: result = transform_plane_entity(m, n, f, d, reinterpret_cast<plane**>(&e.data)); break;
        case GCO_VERTEX: transform_point3(m, static_cast<vertex*>(e.data)->org); break;
        case GCO_FACE: result = transform_face_entity(items, gco_id, f, d); break;
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN:
            result = transform_brep_entity(items, gco_id, m, n, f, d);
            result += transform_entity_mass_properties(items, gco_id, m, f);
            break;
        case GCO_FSOL:
            result = transform_fsol_entity(m, f, d, get_fsol_data_layout(&e), reinterpret_cast<fsol**>(&e.data));
            result += transform_entity_mass_properties(items, gco_id, m, f);
            break;
        case GCO_PSOL: {
            psol* p = static_cast<psol*>(e.data);
            result = transform_psol_entity(m, n, f, reinterpret_cast<psol**>(&e.data));
            // The curves and surfaces a primitive is built on move with it.
            if (p->sub && (p->prim_type == PSOL_PIPE || p->prim_type == PSOL_PYRAMID)) {
                int count = p->prim_type == PSOL_PIPE ? static_cast<ppipe*>(p->sub)->ncurves : static_cast<prmd*>(p->sub)->ncurves;
                int32_t* ids = p->prim_type == PSOL_PIPE ? static_cast<ppipe*>(p->sub)->curves : static_cast<prmd*>(p->sub)->curves;
                for (int k = 0; ids && k < count; ++k)
                    if (ids[k] >= 0 && ids[k] != gco_id) transform_gco_entity(items, ids[k], m, n, f, d);
            } else if (p->sub && p->prim_type >= PSOL_CLOSE && p->prim_type <= PSOL_PROJECT) {
                int id = p->prim_type == PSOL_CLOSE    ? static_cast<pclos*>(p->sub)->option1
                         : p->prim_type == PSOL_OFFSET ? static_cast<pofst*>(p->sub)->option1
                                                       : static_cast<pproj*>(p->sub)->option1;
                if (id >= 0 && id != gco_id) transform_gco_entity(items, id, m, n, f, d);
            }
            break;
        }
        case GCO_CSOL: {
            csol* c = static_cast<csol*>(e.data);
            result = transform_csol_entity(m, n, f, c, items);
            if (d < 0)
                for (int k = 0; c->operations && k < c->noperations; ++k) {
                    // A half-space keeps its side when the two kinds of cut exchange.
                    if (c->operations[k][0] == 4) c->operations[k][0] = 5;
                    else if (c->operations[k][0] == 5) c->operations[k][0] = 4;
                }
            result += transform_entity_mass_properties(items, gco_id, m, f);
            break;
        }
        case GCO_CYLINDER: {
            cylinder* s = static_cast<cylinder*>(e.data);
            transform_axis_frame(m, n, f, s->point, s->ref_axis, s->axis);
            s->radius *= f;
            break;
        }
        case GCO_CONE: {
            cone* s = static_cast<cone*>(e.data);
            transform_axis_frame(m, n, f, s->point, s->ref_axis, s->axis);
            s->radius *= f;
            break;
        }
        case GCO_SPHERE: {
            sphere* s = static_cast<sphere*>(e.data);
            transform_axis_frame(m, n, f, s->point, s->ref_axis, s->axis);
            s->radius *= f;
            break;
        }
        case GCO_TORUS: {
            torus* s = static_cast<torus*>(e.data);
            transform_axis_frame(m, n, f, s->point, s->ref_axis, s->axis);
            s->major_radius *= f;
            s->minor_radius *= f;
            break;
        }
        case GCO_DITTO: result = transform_ditto_entity(m, n, f, reinterpret_cast<ditto**>(&e.data)); break;
        case GCO_DIMENSION2: result = transform_dimension2_entity(m, items, gco_id); break;
        case GCO_XHATCH: result = transform_xhatch_entity(m, &e); break;
        case GCO_CST: {
            cst* c = static_cast<cst*>(e.data);
            for (int k = 0; c->items && k < c->nitems; ++k) transform_point3(m, c->items[k].point);
            break;
        }
        case GCO_CONSTRAINT: {
            gco_constraint* c = static_cast<gco_constraint*>(e.data);
            for (int k = 0; c->geometry && k < c->ngeometry; ++k)
                if (c->geometry[k] && c->geometry[k]->code1 == 1) transform_point3(m, c->geometry[k]->point);
            break;
        }
        case GCO_SKETCH: {
            sketch* s = static_cast<sketch*>(e.data);
            transform_point3(m, s->origin);
            rotate_vector_in_place(s->x_axis, m);
            rotate_vector_in_place(s->y_axis, m);
            break;
        }
        case GCO_COMP_CRV: {
            comp_crv* c = static_cast<comp_crv*>(e.data);
            c->comp_value *= f;
            for (int k = 0; c->curves && k < c->ncurves; ++k)
                result += c->curves[k] >= 0 && c->curves[k] != gco_id ? transform_gco_entity(items, c->curves[k], m, n, f, d) : -1;
            break;
        }
        case GCO_VIEW_3D: result = transform_view_3d_entity(items, gco_id, m, n, f); break;
        case GCO_FSOL2:
            result = transform_fsol2_entity(m, f, d, reinterpret_cast<fsol2**>(&e.data));
            result += transform_entity_mass_properties(items, gco_id, m, f);
            break;
        default:
            return -1;
    }
    if (surf_check && moves_surface_check_points(type)) move_surface_check_points(e, m);
    return result;
}

// ---- groups ----

static bool is_group(gco_data* items, int id)
{
    return id >= 0 && entry_type(items[id]) == GCO_GROUP && items[id].data;
}

int transform_group_members(gco_data* items, int group_id, const double* m)
{
    if (!items || !is_group(items, group_id)) return -1;
    transform_parts parts;
    derive_transform_parts(m, &parts);
    const detail* g = static_cast<const detail*>(items[group_id].data);
    int result = 0;
    for (int k = 0; g->items && k < g->num_ents; ++k) {
        int id = g->items[k];
        if (id < 0 || !items[id].header || items[id].header->state == 't') continue;
        // Marked before the recursion, so that a group listing itself is not re-entered.
        items[id].header->state = 't';
        if (is_group(items, id))
            result += transform_group_members(items, id, m);
        else
            result += transform_gco_entity(items, id, m, parts.n, parts.f, parts.d);
    }
    return result;
}

int clear_group_transform_marks(gco_data* items, int group_id)
{
    if (!items || !is_group(items, group_id)) return -1;
    const detail* g = static_cast<const detail*>(items[group_id].data);
    for (int k = 0; g->items && k < g->num_ents; ++k) {
        int id = g->items[k];
        if (id < 0 || !items[id].header || items[id].header->state != 't') continue;
        items[id].header->state = 'g';
        if (is_group(items, id)) clear_group_transform_marks(items, id);
    }
    return 0;
}
