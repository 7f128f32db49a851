// Hand-built B-rep solids for the repair tests, in a gco block the fixture owns: a cube of side
// `size` (volume size^3, six faces of area size^2, Euler characteristic V - E + F = 2) on planes
// or on bilinear psurfaces, and its open variant without the top face (z = size). Edges are
// straight strings from the lower-numbered vertex to the higher; vertex k of the cube lies at
// size * (k & 1, (k >> 1) & 1, (k >> 2) & 1). Faces run counter-clockwise seen from outside.
// Model units follow the global units_factor, which UnitsScope sets for a test case.
#pragma once

#include "brep/validate/solid_block_fixture.h"
#include "model/gco_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Sets units_factor (mm per model unit) for a scope and puts the old value back.
class UnitsScope {
public:
    explicit UnitsScope(double factor);
    ~UnitsScope();

private:
    double saved_;
};

// The solid block of the validation tests with entry 0 kept as a placeholder (id 0 stands for
// a degenerate edge use in face loops), straight edges between vertices and typed access.
class RepairModel : public SolidBlock {
public:
    RepairModel();
    // A straight string edge between two vertices of the block (no faces yet).
    int add_line_edge(int v0, int v1);
    template <class T> T* record(int id) { return (T*)block.items[id].data; }
};

enum cube_surface_kind { CUBE_PLANES, CUBE_BILINEAR };

struct cube_ids {
    int solid = -1;
    int vertices[8];
    int edges[12];     // the edge between vertex pair cube_edge_pair(k)
    int faces[6];      // face 2 * axis + side: the face at coordinate side * size along axis
    int surfaces[6];
};

// The two vertex numbers of cube edge k (k = 0 .. 11).
void cube_edge_pair(int k, int* a, int* b);

// The edge of the cube between its vertices a and b (in either order), or -1.
int cube_edge_between(const cube_ids& ids, int a, int b);

// Builds the cube (open: without face 5, the top) into the model; its ids.
cube_ids build_cube(RepairModel& m, double size, cube_surface_kind kind, bool open = false);

// Tilts the plane of cube face f (of a cube of side size on planes) by angle a about the line
// through the face's centre along its u direction; the face's corners stay nearly on it.
void tilt_face_plane(RepairModel& m, const cube_ids& ids, int f, double size, double a);

// A plane through the corner polygon (3 values per corner, at least three corners not in a
// line), as build_polyhedron makes them: normal by Newell's rule (counter-clockwise corners give
// the outward one), origin at the first corner, u towards the second. Its entity id.
int add_polygon_plane(RepairModel& m, const std::vector<double>& polygon);

// A closed polyhedron of plane faces: faces[f] lists the indices into points (3 per point) of
// face f's corners, counter-clockwise about its outward normal. Each plane has its origin at
// the face's first corner, u towards the second and v = normal x u; edges are straight strings
// shared by the two faces that run along them. The solid's id; face ids in *face_ids.
int build_polyhedron(RepairModel& m, const std::vector<double>& points, const std::vector<std::vector<int>>& faces,
                     std::vector<int>* face_ids = nullptr);

// A prism of height 1 over the counter-clockwise polygon (x, y pairs) in z = 0: the top face
// first, then the bottom, then the side walls in polygon order. The solid's id.
int build_prism(RepairModel& m, const std::vector<double>& xy, std::vector<int>* faces = nullptr);

// The unit cube (corner k at (k & 1, (k >> 1) & 1, (k >> 2) & 1)) as a polyhedron with an
// extra point at (1 - d, 0, 0) on its edge from corner 0 to corner 1: that edge becomes a long
// one and one of length d. Volume 1.
int cube_with_short_edge(RepairModel& m, double d, std::vector<int>* faces = nullptr);

// The unit cube with its edge from (1, 0, 1) to (1, 1, 1) cut off by a chamfer of legs a
// (points (1, y, 1 - a) and (1 - a, y, 1) for y = 0, 1): the chamfer face (the seventh) is a
// strip of width a sqrt 2. Volume 1 - a^2 / 2.
int chamfered_cube(RepairModel& m, double a, std::vector<int>* faces = nullptr);

// The unit cube (corner k at (k & 1, (k >> 1) & 1, (k >> 2) & 1)) whose front face y = 0 holds
// a lens of two edges: the straight top edge from corner 4 to corner 5, shared with the top
// face, and a string from corner 4 down to (.5, 0, 1 - h) and up to corner 5, shared with the
// rest of the front face. Lens and front face lie in one plane: volume 1, the lens's width is
// h and its area h / 2. Faces: bottom, top, back, left, right, front, lens.
int lens_cube(RepairModel& m, double h, std::vector<int>* faces = nullptr);

// Gives the face one more domain of a single use (an edge id, or minus a vertex id for a
// vertex loop) after its existing ones.
void add_one_use_domain(RepairModel& m, int face_id, int id, int direction);

// A text of every entry's state, its topology record and its vertex place, for deep comparisons
// of a block before and after a refused operation.
std::string block_state(RepairModel& m);

// The closed-shell checks over the faces: every edge used twice with opposite senses by the two
// faces it names, its curve ending at its vertices (within tol), each vertex listing it, and no
// face, surface, edge, curve or vertex dead.
// With senses_by_face_direction each use's sense is taken times its face's dirn (loops read in
// the sense of the surface's parameters).
testing::AssertionResult faces_form_closed_shell(RepairModel& m, const std::vector<int>& faces, double tol,
                                                 bool senses_by_face_direction = false);

struct revolved_torus_ids {
    int solid = -1, face = -1, surface = -1;
    int meridian = -1, parallel = -1, vertex = -1;   // the two seam edges and their one vertex
};

// A full torus (major radius R about z, minor radius r) as one face on a surface of revolution:
// the generator is the circle (R + r cos u, 0, r sin u), u 0..2 pi, turned a full turn (v
// 0..2 pi). Its loop runs round the uv square over both seam edges, each used twice: the
// meridian (the generator circle) at v = 0 and 2 pi, the parallel (the outer equator) at u = 0
// and 2 pi, meeting at the one vertex (R + r, 0, 0). The surface's normal points inward: the
// face runs against it. Volume 2 pi^2 R r^2, area 4 pi^2 R r.
revolved_torus_ids build_revolved_torus(RepairModel& m, double R, double r);

struct capped_cylinder_ids {
    int solid = -1, side = -1, bottom = -1, top = -1;       // faces
    int side_surface = -1, bottom_circle = -1, top_circle = -1, seam = -1;
    int bottom_vertex = -1, top_vertex = -1;
};

// A cylinder of radius r about z from z = 0 to z = h: the side on a surface of revolution of
// the straight generator (r, 0, 0)-(r, 0, h) (u 0..1 up the generator, v 0..2 pi round z) with
// its seam edge at angle 0 used twice, and two plane caps each bounded by one circle. Vertices
// (r, 0, 0) and (r, 0, h). Volume pi r^2 h, area 2 pi r (r + h), Euler characteristic 2 - 3 + 3.
// The caps' uv curves come from the face curvelist builder. The side (dirn -1) lists its uses
// in the 3-D senses of its edges; the topology checker and the sewing read senses times dirn,
// so tests that use them reverse the side's loop first (reverse_face_loop).
capped_cylinder_ids build_capped_revolved_cylinder(RepairModel& m, double r, double h);

struct revolved_sphere_ids {
    int solid = -1, face = -1, surface = -1, meridian = -1, south = -1, north = -1;
};

// A sphere of radius r about the origin as one face on a surface of revolution of the half
// circle (r cos u, 0, r sin u), u -pi/2..pi/2, turned a full turn (v 0..2 pi). Its loop runs
// round the uv rectangle: the meridian (south to north) at v = 0, a vertex loop on the north
// pole, the meridian reversed at v = 2 pi, a vertex loop on the south pole. The surface's
// normal points inward: the face runs against it. Volume 4/3 pi r^3, area 4 pi r^2.
revolved_sphere_ids build_revolved_sphere(RepairModel& m, double r);

// How the apex side of each half of the psurface cone is bounded.
enum cone_apex_kind {
    CONE_APEX_DEGENERATE,   // a degenerate use (edge id 0) with a straight uv curve along the side
    CONE_APEX_ZERO_EDGE,    // a closed string edge of length 0 at the apex, shared by both halves
    CONE_APEX_SHORT_EDGE    // the slant line at angle pi ends short of the apex at a vertex of its own,
                            // and a straight edge of the given length joins that vertex to the apex
};

struct psurface_cone_ids {
    int solid = -1, half[2] = {-1, -1}, base = -1;      // faces
    int half_surface[2] = {-1, -1}, base_plane = -1;
    int arc[2] = {-1, -1};     // base arc k from angle k pi to (k + 1) pi, base vertex k to base vertex 1 - k
    int line[2] = {-1, -1};    // slant line k from base vertex k up to the apex (to cut_vertex for k = 1
                               // with CONE_APEX_SHORT_EDGE)
    int apex = -1, base_vertex[2] = {-1, -1};
    int apex_edge = -1, cut_vertex = -1;   // the zero-length or short edge and the short edge's lower end
};

// A right circular cone of base radius r in z = 0 and apex (0, 0, h), in two halves on rational
// quadratic psurfaces: half k has u 0..2 over two quarter turns from angle k pi and v 0..1 from the
// base circle (row 0) to the apex (row 1, all of its poles the apex: the collapsed side). The
// surfaces' normals point outward (dirn 1); each half's loop runs counter-clockwise round its uv
// square: its base arc (v = 0), slant line 1 - k up (u = 2), the apex side from (2, 1) to (0, 1),
// slant line k down (u = 0). The base is a plane face (normal -z) bounded by the two arcs, its uv
// curves made by the face curvelist builder. Base vertex k lies at angle k pi. Volume pi r^2 h / 3,
// area pi r (r + sqrt(r^2 + h^2)); V - E + F = 3 - 4 + 3 = 2 with degenerate apex uses.
psurface_cone_ids build_psurface_cone(RepairModel& m, double r, double h, cone_apex_kind apex = CONE_APEX_DEGENERATE,
                                      double short_length = 0);

// The edges used once by the faces (the boundary of an open shell) must name only the face that
// uses them; edges used twice are checked as faces_form_closed_shell does. The boundary edges go
// into *boundary in the order first met.
testing::AssertionResult faces_form_open_shell(RepairModel& m, const std::vector<int>& faces, double tol,
                                               bool senses_by_face_direction, std::vector<int>* boundary);

// V - E + F over the faces: the vertices and edges their loops use (vertex loops counted as
// vertices, degenerate uses not at all).
int faces_euler_characteristic(RepairModel& m, const std::vector<int>& faces);

// The first value of the entity's first double attribute with the key; -1 when it has none.
double first_double_attribute(RepairModel& m, int id, int key);
