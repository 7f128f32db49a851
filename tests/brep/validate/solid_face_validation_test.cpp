// Solid-face validation, face deletion, seam edges and one-edge loops on B-rep solids in a
// real gco block: closed cylinders and cones, faces sharing a surface, the QNC_VALIDATE
// switch, and the topology check after every change.
#include "brep/validate/apex_cone_fixture.h"
#include "brep/validate/edge_split_kit.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/face_validation.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_edges.h"
#include "brep/validate/single_edge_domains.h"
#include "brep/validate/solid_block_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/solid_face_validation.h"
#include "brep/validate/seam_face_split.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/base/curve_eval.h"
#include "model/curve_records.h"
#include "model/progress_fixture.h"
#include "model/attributes.h"
#include "model/settings.h"
#include "brep/validate/surface_check_points.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <algorithm>
#include <utility>
#include <vector>

namespace {


// The plane equation is n . x + d = 0 with n = +z, so d is minus the height: height 1 gives 0, 0,
// 1, -1. The origin has to lie at the same height or the two descriptions of the plane disagree.
plane* plane_at_height(double z)
{
    const double org[3] = {0, 0, z}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    return create_plane(2500, 0.0, 0.0, 1.0, -z, org, u, v);
}

// A closed cylinder of radius 1 and height 1 about z: the bottom and top disks, each bounded by
// one circle, and the lateral face with the bottom circle, the seam up, the top circle back and
// the seam down. With solid_first the solid sits at entry 0, as in a work copy of one solid;
// otherwise entry 0 stays outside the solid.
struct Cylinder {
    // Entry ids in the block. bottom, top and seam are edges, not curves; lateral is the face and
    // surface the cylinder entry under it.
    int solid, bottom_face, top_face, lateral, bottom, top, seam, surface;
};

// The order of the adds fixes the ids that other tests count on. Without solid_first: filler 0,
// cylinder 1, planes 2 and 3, bottom curve, vertex and edge 4 to 6, the same for the top 7 to 9,
// seam curve and edge 10 and 11, faces 12 to 14, solid 15.
Cylinder closed_cylinder(SolidBlock& m, bool solid_first = false)
{
    Cylinder c{};
    const int slot = solid_first ? m.reserve() : -1;
    // Id 0 cannot be used in a loop, where it means no edge, so a filler without a record takes
    // it.
    if (!solid_first) m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    c.surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int pb = m.add(GCO_PLANE, plane_at_height(0));
    const int pt = m.add(GCO_PLANE, plane_at_height(1));
    c.bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    c.top = m.add_edge(GCO_CONIC, make_arc(c1, 1, 0, TWO_PI));
    // Both circles start at angle 0, so their single vertices are (1, 0, 0) and (1, 0, 1), the
    // ends of the seam. The seam must take these vertices over; new ones at the same places would
    // leave the loop unconnected.
    const int vb = m.edge_of(c.bottom)->vertid[0], vt = m.edge_of(c.top)->vertid[0];
    c.seam = m.add_edge(GCO_STRING, make_string({1, 0, 0, 1, 0, 1}), vb, vt);
    c.bottom_face = m.add_face(pb, {{{c.bottom, -1}}});
    c.top_face = m.add_face(pt, {{{c.top, 1}}});
    // The circles carry the opposite sign to their use in the disks: bottom is 1 here and -1
    // there, top -1 here and 1 there. The two uses of the seam cancel inside this one loop.
    c.lateral = m.add_face(c.surface, {{{c.bottom, 1}, {c.seam, 1}, {c.top, -1}, {c.seam, -1}}});
    c.solid = m.add_solid({c.bottom_face, c.top_face, c.lateral}, slot);
    return c;
}

// The faces of a validated solid that lie on a closed surface: every uv curve inside one half
// of each closed direction, every edge of two faces used with opposite senses, and every
// sample point of the original face inside exactly one of them.
// Even-odd test of a point against a closed polygon, whichever way the polygon runs.
bool inside_polygon(int n, const double* poly, const double* p)
{
    // The sides run from point i - 1 to point i, so the caller has to repeat the first point at
    // the end; otherwise the closing side is not tested.
    bool in = false;
    for (int i = 1; i < n; i++) {
        const double u0 = poly[2 * i - 2], v0 = poly[2 * i - 1], u1 = poly[2 * i], v1 = poly[2 * i + 1];
        // The strict comparison on both ends counts a corner at the height of p once and skips
        // level sides, which also keeps v1 - v0 from being zero. In the unit square, the point
        // (.5, .5) has the side at u = 1 to its right and the side at u = 0 to its left: one
        // crossing, so inside.
        if ((v0 > p[1]) != (v1 > p[1]) && p[0] < u0 + (u1 - u0) * (p[1] - v0) / (v1 - v0)) in = !in;
    }
    return in;
}

// Edge senses and curve extents are tested face by face and fail at once; the samples are counted
// along the way and judged after the last face. With halves false a curve may span the full
// period, as needed for a patch that was left whole across the middle line. A face without uv
// curves adds nothing to the counts, so samples that lie on it show up as lying in 0 faces.
testing::AssertionResult split_faces_are_sound(SolidBlock& m, int solid,
                                               const std::vector<std::pair<double, double>>& inside,
                                               bool halves = true)
{
    const brep* b = m.solid_of(solid);
    // faceid is one flat list over the shells.
    int total = 0;
    for (int s = 0; s < b->nshells; s++) total += b->nfaces[s];
    std::vector<int> counts(inside.size(), 0);
    for (int i = 0; i < total; i++) {
        const int fid = b->faceid[i];
        const face* f = m.face_of(fid);
        if (!f) return testing::AssertionFailure() << "face " << fid << " has no record";
        int cu = 0, cv = 0;
        double box[4];
        get_surface_closed_condition(m.entries(), f->surfid, &cu, &cv, box);
        int uses = 0;
        for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
        for (int k = 0; k < uses; k++) {
            const int id = f->edgeptr[k];
            if (id > 0) {
                const edge* e = m.edge_of(id);
                // A seam has the same face in both places and so no partner to compare with; an
                // edge of one face has none either.
                if (e->nface == 2 && e->faceid[0] != e->faceid[1]) {
                    const int other = e->faceid[0] == fid ? e->faceid[1] : e->faceid[0];
                    const face* g = m.face_of(other);
                    int gu = 0;
                    for (int d = 0; d < g->ndom; d++) gu += g->nedges[d];
                    // The partner must use the edge exactly once: 0 means that the edge's face
                    // link and the face's loop disagree, 2 that a split left a seam behind.
                    int found = 0;
                    for (int j = 0; j < gu; j++)
                        if (g->edgeptr[j] == id) {
                            found++;
                            if (g->direction[j] != -f->direction[k])
                                return testing::AssertionFailure() << "edge " << id << " has one sense in faces " << fid
                                                                   << " and " << other;
                        }
                    if (found != 1) return testing::AssertionFailure() << "edge " << id << " used " << found << " times by face " << other;
                }
            }
            if (!cu && !cv) continue;
            const pcurve* c = f->curvelist ? f->curvelist[k] : nullptr;
            if (!c) continue;
            for (int dir = 0; dir < 2; dir++) {
                if ((dir == 0 && !cu) || (dir == 1 && !cv)) continue;
                // box holds low u, low v, high u, high v. For the angle of a cylinder that is lo =
                // 0, hi = 2 pi, mid = pi, and eps about 6e-6, which lets curves that lie on a
                // split line pass.
                const double lo = box[dir], hi = box[dir + 2], mid = (lo + hi) / 2, eps = 1e-6 * (hi - lo);
                double a = 1e300, z = -1e300;
                for (int p = 0; p < c->npoints; p++) {
                    // The control points are stored relative to the curve's origin, so the origin
                    // has to be added before they can be compared with the box.
                    const double x = c->points[p][dir] + c->origin[dir];
                    a = std::min(a, x);
                    z = std::max(z, x);
                }
                // A curve on the middle line fits both halves; one from 3.0 to 3.3 fits neither
                // and fails. With halves false both tests widen to the whole range.
                const bool lower = a >= lo - eps && z <= (halves ? mid : hi) + eps;
                const bool upper = a >= (halves ? mid : lo) - eps && z <= hi + eps;
                if (!lower && !upper)
                    return testing::AssertionFailure() << "face " << fid << " curve " << k << " spans " << a << " .. " << z;
            }
        }
        // Only the first loop is sampled below, so a hole in a later loop is not cut out of the
        // polygon. Sample points must therefore be chosen outside holes.
        if ((!cu && !cv) || !f->curvelist || !f->curvelist[0]) continue;
        int n = 0;
        double* pts = nullptr;
        if (sample_face_pcurves(f->nedges[0], f->curvelist, &n, &pts) != 0) return testing::AssertionFailure() << "sampling";
        // With DUMP_SPLIT set, the sampled boundary of the face goes to stderr; the verdict does
        // not change.
        if (getenv("DUMP_SPLIT")) {
            fprintf(stderr, "face %d:", fid);
            for (int q = 0; q < n; q++) fprintf(stderr, " (%.3f %.3f)", pts[2 * q], pts[2 * q + 1]);
            fprintf(stderr, "\n");
        }
        // inside_polygon needs the first point again at the end, hence room for one more point. An
        // empty sample has no first point to copy.
        if (n > 0) {
            pts = (double*)realloc(pts, sizeof(double) * 2 * (n + 1));
            pts[2 * n] = pts[0];
            pts[2 * n + 1] = pts[1];
            for (size_t q = 0; q < inside.size(); q++) {
                const double p[2] = {inside[q].first, inside[q].second};
                if (inside_polygon(n + 1, pts, p)) counts[q]++;
            }
        }
        free(pts);
    }
    // 0 faces means that a part of the original face was lost, 2 that pieces overlap. A sample on
    // a boundary between pieces could count either way, so the tests keep theirs off the split
    // lines.
    for (size_t q = 0; q < inside.size(); q++)
        if (counts[q] != 1)
            return testing::AssertionFailure() << "point (" << inside[q].first << ", " << inside[q].second << ") lies in "
                                               << counts[q] << " faces";
    return testing::AssertionSuccess();
}

// Holds QNC_VALIDATE at a value for one scope; nullptr clears it. The destructor clears the
// variable and does not bring back a value from before.
class EnvGuard {
public:
    explicit EnvGuard(const char* value)
    {
        if (value) setenv("QNC_VALIDATE", value, 1);
        else unsetenv("QNC_VALIDATE");
    }
    ~EnvGuard() { unsetenv("QNC_VALIDATE"); }
};

}  // namespace

// Removing one disk has to update three places: the solid's face list, the solid's type, and the
// circle, which loses one of its two faces.
TEST(FaceDeletion, TopDiskOfClosedCylinderLeavesOpenSolidWithOneFacedEdge)
{
    for (bool solid_first : {false, true}) {
        SCOPED_TRACE(solid_first ? "solid at entry 0" : "solid after its faces");
        SolidBlock m;
        const Cylinder c = closed_cylinder(m, solid_first);
        // Read now, because the face record that names the surface is gone after the deletion.
        const int top_surface = m.face_of(c.top_face)->surfid;
        ASSERT_EQ(delete_solid_face(m.entries(), c.top_face), 0);
        const brep* b = m.solid_of(c.solid);
        // The list was bottom, top, lateral; the lateral face moves up from place 2 to place 1, so
        // the remaining faces keep their order.
        EXPECT_EQ(b->nfaces[0], 2);
        EXPECT_EQ(b->faceid[0], c.bottom_face);
        EXPECT_EQ(b->faceid[1], c.lateral);
        EXPECT_EQ(b->complet, 1);
        EXPECT_EQ(m.type_of(c.solid), GCO_BREP_OPEN);
        EXPECT_EQ(m.edge_of(c.top)->nface, 1);
        EXPECT_EQ(m.edge_of(c.top)->faceid[0], c.lateral);
        EXPECT_FALSE(m.live(c.top_face));
        EXPECT_FALSE(m.live(top_surface));
        EXPECT_TRUE(m.live(c.solid));
    }
}

// The lateral face is the sole user of the seam and of the cylinder, so these go with it, while
// the circles still have a disk each.
TEST(FaceDeletion, LateralFaceTakesItsSeamEdgeVerticesAndSurface)
{
    for (bool solid_first : {false, true}) {
        SCOPED_TRACE(solid_first ? "solid at entry 0" : "solid after its faces");
        SolidBlock m;
        const Cylinder c = closed_cylinder(m, solid_first);
        // The edge record is gone after the deletion, so its curve id has to be kept here.
        const int seam_curve = m.edge_of(c.seam)->curvid;
        ASSERT_EQ(delete_solid_face(m.entries(), c.lateral), 0);
        EXPECT_FALSE(m.live(c.seam));
        EXPECT_FALSE(m.live(seam_curve));
        EXPECT_FALSE(m.live(c.surface));
        // The circles keep their disks and their vertices, which lost the seam from their lists.
        ASSERT_TRUE(m.live(c.bottom));
        EXPECT_EQ(m.edge_of(c.bottom)->nface, 1);
        EXPECT_EQ(m.edge_of(c.bottom)->faceid[0], c.bottom_face);
        const vertex* v = m.vertex_of(m.edge_of(c.bottom)->vertid[0]);
        // add_solid listed the circle and the seam at this vertex; a count of 2 would mean that
        // the vertex still names the deleted seam.
        ASSERT_EQ(v->ncurves, 1);
        EXPECT_EQ(v->edgelist[0], c.bottom);
        EXPECT_TRUE(m.live(c.solid));
    }
}

TEST(FaceDeletion, SurfaceSharedWithAnotherLiveFaceStays)
{
    SolidBlock m;
    const Cylinder c = closed_cylinder(m);
    // The top disk is moved onto the bottom disk's plane record: both faces name one surface.
    const int shared = m.face_of(c.bottom_face)->surfid;
    m.face_of(c.top_face)->surfid = shared;
    // The first deletion must spare the plane for the bottom disk; the second removes its last
    // user and takes the plane along.
    ASSERT_EQ(delete_solid_face(m.entries(), c.top_face), 0);
    EXPECT_TRUE(m.live(shared));
    ASSERT_EQ(delete_solid_face(m.entries(), c.bottom_face), 0);
    EXPECT_FALSE(m.live(shared));
}

TEST(FaceDeletion, RefusalsLeaveTheBlockUnchanged)
{
    SolidBlock m;
    const Cylinder c = closed_cylinder(m);
    // -1 is the answer for an entry that is no face, -2 for a face whose link to its solid does
    // not hold in both directions.
    EXPECT_EQ(delete_solid_face(m.entries(), c.bottom), -1);   // an edge
    m.face_of(c.top_face)->solid = c.surface;                   // not a solid
    EXPECT_EQ(delete_solid_face(m.entries(), c.top_face), -2);
    // Put back first, so that the next refusal can come only from the solid's face list.
    m.face_of(c.top_face)->solid = c.solid;
    // The list now reads bottom, bottom, lateral, while the top disk still names the solid.
    m.solid_of(c.solid)->faceid[1] = c.bottom_face;             // the solid no longer lists it
    EXPECT_EQ(delete_solid_face(m.entries(), c.top_face), -2);
    EXPECT_TRUE(m.live(c.top_face));
    // Two faces on the circle and a closed solid show that the refusals came before the first
    // change to the block.
    EXPECT_EQ(m.edge_of(c.top)->nface, 2);
    EXPECT_EQ(m.type_of(c.solid), GCO_BREP_CLOSED);
}

TEST(FaceDeletion, VertexLoopVertexGoesWithTheFace)
{
    SolidBlock m;
    const Cylinder c = closed_cylinder(m);
    const int apex = m.add_vertex(0, 0, 5);
    face* f = m.face_of(c.top_face);
    // A second domain made of the vertex loop.
    f->ndom = 2;
    // The disk has one loop with one use. nedges grows with the loops and the other arrays with
    // the uses; here both go from 1 to 2.
    f->nedges = (int32_t*)realloc(f->nedges, 2 * sizeof(int32_t));
    f->edgeptr = (int32_t*)realloc(f->edgeptr, 2 * sizeof(int32_t));
    f->direction = (int32_t*)realloc(f->direction, 2 * sizeof(int32_t));
    f->curvelist = (pcurve**)realloc(f->curvelist, 2 * sizeof(pcurve*));
    f->nedges[1] = 1;
    // The minus sign marks a vertex in place of an edge. A vertex loop has no edge and no uv
    // curve, so the face is the one thing that refers to this vertex.
    f->edgeptr[1] = -apex;
    f->direction[1] = 1;
    f->curvelist[1] = nullptr;
    ASSERT_EQ(delete_solid_face(m.entries(), c.top_face), 0);
    EXPECT_FALSE(m.live(apex));
}

TEST(SeamEdges, CylinderLoopBecomesBottomAndTopCircleLoops)
{
    SolidBlock m;
    const Cylinder c = closed_cylinder(m);
    const int seam_curve = m.edge_of(c.seam)->curvid;
    // Taking both seam uses out of the ring bottom, seam, top, seam leaves two separate runs,
    // bottom and top. Each run becomes a loop of its own, so the loop count goes from 1 to 2.
    ASSERT_EQ(split_closed_face_seams(m.entries(), c.lateral), 0);
    const face* f = m.face_of(c.lateral);
    ASSERT_EQ(f->ndom, 2);
    EXPECT_EQ(f->nedges[0], 1);
    EXPECT_EQ(f->nedges[1], 1);
    EXPECT_EQ(f->edgeptr[0], c.bottom);
    EXPECT_EQ(f->direction[0], 1);
    EXPECT_EQ(f->edgeptr[1], c.top);
    EXPECT_EQ(f->direction[1], -1);
    // The seam edge's entry is an empty placeholder; its curve stays.
    EXPECT_EQ(m.entries()[c.seam].he_id, -1);
    // The entry is emptied and not removed, so the ids of the entries after it stay valid.
    EXPECT_EQ(m.type_of(c.seam), 0);
    EXPECT_EQ(m.entries()[c.seam].data, nullptr);
    EXPECT_TRUE(m.live(seam_curve));
    // The seam has to leave the edge lists of its end vertices as well, or they would name an
    // empty entry.
    const vertex* vb = m.vertex_of(m.edge_of(c.bottom)->vertid[0]);
    ASSERT_EQ(vb->ncurves, 1);
    EXPECT_EQ(vb->edgelist[0], c.bottom);
}

TEST(SeamEdges, ConeLoopBecomesBaseCircleAndApexVertexLoop)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const ApexCone c = add_apex_cone(m);
    // The 0 between the two seam uses marks the apex, where the boundary has no edge. Once the
    // seam is out, that run holds no edge id at all and is written as the vertex loop -apex.
    const int f = m.add_face(c.surface, {{{c.base, 1}, {c.seam, 1}, {0, 1}, {c.seam, -1}}});
    m.add_solid({f});
    ASSERT_EQ(process_double_edge_vertices(m.entries(), c.seam), 0);
    const face* r = m.face_of(f);
    ASSERT_EQ(r->ndom, 2);
    EXPECT_EQ(r->edgeptr[0], c.base);
    EXPECT_EQ(r->edgeptr[1], -c.apex);
    EXPECT_EQ(r->nedges[1], 1);
    // An empty edge list does not remove the apex, because the new loop still refers to it.
    EXPECT_EQ(m.vertex_of(c.apex)->ncurves, 0);
}

// The seam of a cone runs up to the vertex that a loop of the face holds alone (the apex): the
// seam goes, the apex stays for that loop, and the solid's links still hold.
TEST(SeamEdges, SeamUpToTheApexLoopKeepsTheApex)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const ApexCone c = add_apex_cone(m);
    // Here the two seam uses stand side by side with nothing between them, so no new loop arises:
    // the second loop shrinks from 3 uses to 1 and the face keeps its 2 loops.
    const int f = m.add_face(c.surface, {{{-c.apex, 1}}, {{c.seam, 1}, {c.seam, -1}, {c.base, 1}}});
    // The disk gives the base circle its second face with the opposite sense, so that the solid
    // holds together as a closed one before the seam is taken out.
    const int disk = m.add_face(m.add(GCO_PLANE, plane_at_height(0)), {{{c.base, -1}}});
    const int solid = m.add_solid({f, disk});
    ASSERT_EQ(check_brep_topology(m.entries(), solid), 0);
    ASSERT_EQ(split_closed_face_seams(m.entries(), f), 0);
    EXPECT_FALSE(m.live(c.seam));
    ASSERT_TRUE(m.live(c.apex));
    EXPECT_EQ(m.vertex_of(c.apex)->ncurves, 0);
    const face* r = m.face_of(f);
    ASSERT_EQ(r->ndom, 2);
    EXPECT_EQ(r->edgeptr[0], -c.apex);
    EXPECT_EQ(r->nedges[1], 1);
    EXPECT_EQ(r->edgeptr[1], c.base);
    EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
}

TEST(SeamEdges, RefusesEdgesThatAreNoSeamOfOneLoop)
{
    SolidBlock m;
    const Cylinder c = closed_cylinder(m);
    // A seam has both uses in one loop of one face. The bottom circle has one use in each of two
    // faces, so taking it out would tear both loops open.
    EXPECT_EQ(process_double_edge_vertices(m.entries(), c.bottom), -1);   // two faces
    EXPECT_EQ(process_double_edge_vertices(m.entries(), c.bottom_face), -1);
    // Four uses as built: the refused calls did not touch the loop.
    EXPECT_EQ(m.face_of(c.lateral)->nedges[0], 4);
}

// A solid of one face bounded by a seam from (0, 0, -1) to (0, 0, 1) used both ways; the solid
// at entry 0 (as in a work copy of one solid) or after its face.
struct SeamOnlySolid {
    // Entry ids; v0 and v1 are the vertices at the two ends of the seam.
    int solid, face, seam, surface, v0, v1;
};

SeamOnlySolid seam_only_solid(SolidBlock& m, int surface_type, void* surface, bool solid_first)
{
    SeamOnlySolid c{};
    const int slot = solid_first ? m.reserve() : -1;
    if (!solid_first) m.add(GCO_POINT, nullptr);
    c.surface = m.add(surface_type, surface);
    // The string runs through (1, 0, 0). Its ends differ, so add_edge makes two vertices, and no
    // other edge uses them.
    c.seam = m.add_edge(GCO_STRING, make_string({0, 0, -1, 1, 0, 0, 0, 0, 1}));
    c.v0 = m.edge_of(c.seam)->vertid[0];
    c.v1 = m.edge_of(c.seam)->vertid[1];
    // Taking the seam out of this loop leaves nothing, unlike the cylinder and cone loops, where
    // other uses remain.
    c.face = m.add_face(c.surface, {{{c.seam, 1}, {c.seam, -1}}});
    c.solid = m.add_solid({c.face}, slot);
    return c;
}

// Each case runs twice, and the block takes over the record it is given. A function that makes a
// new surface for each run keeps two blocks from owning one record.
struct SeamOnlyCase {
    const char* name;
    int surface_type;
    void* (*surface)();
    bool face_stays;  // the surface is whole without its seam
};

// The sphere and the torus have no free side, so a face without loops still has a definite extent.
// The cylinder is open along its axis and would have no end there.
const SeamOnlyCase seam_only_cases[] = {
    {"sphere", GCO_SPHERE, [] { const double o[3] = {0, 0, 0}; return (void*)create_sphere(SPHERE_SHORT, 1.0, o); }, true},
    {"torus", GCO_TORUS, [] { const double o[3] = {0, 0, 0}; return (void*)create_torus(TORUS_SHORT, 3.0, 1.0, o); }, true},
    {"cylinder", GCO_CYLINDER, [] { const double o[3] = {0, 0, 0}; return (void*)create_cylinder(CYLINDER_SHORT, 1.0, o); }, false},
};

TEST(SeamEdges, LoopOfTheSeamAloneLeavesTheWholeSurfaceOrDeletesTheFace)
{
    for (const SeamOnlyCase& sc : seam_only_cases)
        for (bool solid_first : {false, true}) {
            SCOPED_TRACE(std::string(sc.name) + (solid_first ? ", solid at entry 0" : ", solid after its face"));
            SolidBlock m;
            const SeamOnlySolid c = seam_only_solid(m, sc.surface_type, sc.surface(), solid_first);
            // Both outcomes count as success, so the return value alone does not tell whether the
            // face still exists.
            ASSERT_EQ(split_closed_face_seams(m.entries(), c.face), 0);
            // The seam goes either way, with the vertices it alone used.
            for (int id : {c.seam, c.v0, c.v1}) EXPECT_FALSE(m.live(id)) << id;
            EXPECT_TRUE(m.live(c.solid));
            if (sc.face_stays) {
                ASSERT_TRUE(m.live(c.face));
                // No loops at all now stands for the whole surface; the face and its solid stay
                // closed.
                EXPECT_EQ(m.face_of(c.face)->ndom, 0);
                EXPECT_TRUE(m.live(c.surface));
                EXPECT_EQ(m.solid_of(c.solid)->nfaces[0], 1);
                EXPECT_EQ(m.type_of(c.solid), GCO_BREP_CLOSED);
            } else {
                EXPECT_FALSE(m.live(c.face));
                EXPECT_FALSE(m.live(c.surface));
                // The solid outlives its last face: its entry stays, with an empty face list and
                // the open type.
                EXPECT_EQ(m.solid_of(c.solid)->nfaces[0], 0);
                EXPECT_EQ(m.type_of(c.solid), GCO_BREP_OPEN);
            }
        }
}

// A side needs no boundary if the surface closes on itself there or shrinks to a point. The sphere
// closes in longitude and has two poles, the torus closes both ways. The cylinder and the cone
// close around the axis but run on along it, and the plane closes nowhere.
TEST(WholeFaceSurfaces, ClosedOrPointedAtEverySide)
{
    struct Case {
        const char* name;
        int type;
        void* record;
        int whole;
    };
    const double o[3] = {0, 0, 0};
    SolidBlock m;
    const Case cases[] = {
        {"sphere", GCO_SPHERE, create_sphere(SPHERE_SHORT, 2.0, o), 1},
        {"torus", GCO_TORUS, create_torus(TORUS_SHORT, 3.0, 1.0, o), 1},
        {"cylinder", GCO_CYLINDER, create_cylinder(CYLINDER_SHORT, 1.0, o), 0},
        {"cone", GCO_CONE, create_cone(CONE_SHORT, 1.0, PI / 4, o), 0},
        {"plane", GCO_PLANE, plane_at_height(0), 0},
    };
    // Adding the record hands it to the block, which frees it with the rest.
    for (const Case& c : cases) EXPECT_EQ(surface_is_whole_face(m.entries(), m.add(c.type, c.record)), c.whole) << c.name;
}

TEST(SeamEdges, AdjacentSeamUsesGoWithTheirVertices)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int circle = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    const int tip = m.add_vertex(1, 0, 1);
    // The spike shares the circle's vertex at one end and is alone at the tip. When it goes, the
    // tip has no edge left and goes too, while the circle still needs its own vertex.
    const int spike = m.add_edge(GCO_STRING, make_string({1, 0, 0, 1, 0, 1}), m.edge_of(circle)->vertid[0], tip);
    // Out along the spike and straight back: the uses cancel without cutting the loop in two, so 3
    // uses become 1 and there is still one loop.
    const int f = m.add_face(surface, {{{circle, 1}, {spike, 1}, {spike, -1}}});
    m.add_solid({f});
    ASSERT_EQ(split_closed_face_seams(m.entries(), f), 0);
    const face* r = m.face_of(f);
    ASSERT_EQ(r->ndom, 1);
    EXPECT_EQ(r->nedges[0], 1);
    EXPECT_EQ(r->edgeptr[0], circle);
    EXPECT_FALSE(m.live(spike));
    EXPECT_FALSE(m.live(tip));
}

TEST(FaceDomains, RemovalOfAnAbsentDomainIsRefused)
{
    // This face is not in a block, so the test has to free it itself.
    face* f = create_face(FACE_ARRAYS, -1, 1, 1, 2, 1);
    f->nedges[0] = 2;
    // Loops count from 0, so 1 is one past the only loop. Refusing it leaves the face intact, and
    // the removal of loop 0 then succeeds.
    EXPECT_EQ(remove_face_domain(1, f), -3);
    EXPECT_EQ(remove_face_domain(0, f), 0);
    EXPECT_EQ(f->ndom, 0);
    free_face(&f);
}

TEST(SolidLowestId, SmallestReferencedEntity)
{
    SolidBlock m;
    const Cylinder c = closed_cylinder(m);
    // The cylinder was added right after the filler and has id 1. The filler at 0 has a lower id,
    // but nothing in the solid refers to it.
    EXPECT_EQ(get_solid_lowest_entity_id(m.entries(), c.solid), c.surface);
    EXPECT_EQ(get_solid_lowest_entity_id(m.entries(), c.lateral), -1);
}

TEST(ValidateGrowth, OneEdgeDomainsCountFourEntitiesEach)
{
    SolidBlock m;
    const Cylinder c = closed_cylinder(m);
    int faces = -1, entities = -1;
    // The result is an upper bound for making room before validation. No new faces are expected,
    // since the lateral face has no uv curves yet from which a split could be foreseen.
    ASSERT_EQ(estimate_validate_growth(m.entries(), c.solid, &faces, &entities), 0);
    EXPECT_EQ(faces, 0);
    EXPECT_EQ(entities, 8);   // the two disks' one-edge loops; the lateral face has no uv curves
    // An edge id is not a solid and is refused.
    EXPECT_EQ(estimate_validate_growth(m.entries(), c.top, &faces, &entities), -1);
}

// The value is compared as it stands, so another case or a trailing blank does not switch
// validation off.
TEST(ValidateSwitch, OnlyExactOffSkips)
{
    struct Case {
        const char* value;
        bool runs;
    };
    const Case cases[] = {{"OFF", false}, {"off", true}, {"OFF ", true}, {nullptr, true}, {"ON", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value ? k.value : "(unset)");
        SolidBlock m;
        const Cylinder c = closed_cylinder(m);
        EnvGuard env(k.value);
        // A skipped run also returns 0, so the seam entry and the face count have to show whether
        // validation took place.
        ASSERT_EQ(validate_solid_faces_block(&m.block, c.solid), 0);
        // The validation takes the seam edge out of the lateral face.
        EXPECT_EQ(m.type_of(c.seam), k.runs ? 0 : GCO_EDGE);
        // Two disks and two half bands after a run, the three faces as built without one.
        EXPECT_EQ(m.solid_of(c.solid)->nfaces[0], k.runs ? 4 : 3);
    }
}

class ValidateSolid : public ProgressFixture {};

TEST_F(ValidateSolid, ClosedCylinderLosesItsSeamAndSplitsItsLateralFace)
{
    for (bool solid_first : {false, true}) {
        SCOPED_TRACE(solid_first ? "solid at entry 0" : "solid after its faces");
        SolidBlock m;
        const Cylinder c = closed_cylinder(m, solid_first);
        ASSERT_EQ(check_brep_topology(m.entries(), c.solid), 0) << written();
        EnvGuard env(nullptr);
        // The count is 16 with the filler and 15 with the solid at entry 0, so growth is measured
        // from here.
        const int before = m.block.count;
        ASSERT_EQ(validate_solid_faces_block(&m.block, c.solid), 0) << written();
        // Each circle got a second edge, curve half and vertex (6); the lateral band became two
        // half bands: one new face, a surface copy for each, two boundary edges with their curves.
        EXPECT_EQ(m.block.count, before + 13);
        // Looked up after the validation, which may replace the solid's record while it adds
        // faces.
        const brep* b = m.solid_of(c.solid);
        ASSERT_EQ(b->nfaces[0], 4);
        // The circle of a disk is now two half circles.
        for (int fid : {c.bottom_face, c.top_face}) EXPECT_EQ(m.face_of(fid)->nedges[0], 2);
        // The first half band keeps the lateral face's place 2, and the new face is appended at 3.
        for (int fid : {b->faceid[2], b->faceid[3]}) {
            const face* f = m.face_of(fid);
            ASSERT_EQ(f->ndom, 1);
            // Half of the bottom circle, a straight line up, half of the top circle and a straight
            // line down.
            EXPECT_EQ(f->nedges[0], 4);
            EXPECT_EQ(m.type_of(f->surfid), GCO_CYLINDER);
        }
        // The halves must not share one surface entry, or deleting or changing one face would
        // reach into the other.
        EXPECT_NE(m.face_of(b->faceid[2])->surfid, m.face_of(b->faceid[3])->surfid);
        EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0) << written();
        // The samples are (height, angle). Angles 1 and 3.0 belong to the half below pi, 3.3 and 5
        // to the half above it, so 3.0 and 3.3 test the split line from both sides.
        EXPECT_TRUE(split_faces_are_sound(m, c.solid, {{.5, 1}, {.5, 5}, {.2, 3.0}, {.8, 3.3}}));
        // The new vertex of the bottom circle lies at the circle's middle, angle pi.
        const int split_vertex = m.edge_of(c.bottom)->vertid[1];
        // The old edge keeps its start and now ends at the new vertex, which is why the vertex is
        // found at vertid[1].
        const vertex* v = m.vertex_of(split_vertex);
        EXPECT_NEAR(v->org[0], -1, 1e-9);
        EXPECT_NEAR(v->org[1], 0, 1e-9);
        EXPECT_NEAR(v->org[2], 0, 1e-9);
    }
}

// Id 0 is a valid solid here. Code that took 0 for no solid would skip the face links or the final
// checks.
TEST_F(ValidateSolid, SeamOnlySphereAtEntryZeroKeepsItsWholeFace)
{
    SolidBlock m;
    const double o[3] = {0, 0, 0};
    const SeamOnlySolid c = seam_only_solid(m, GCO_SPHERE, create_sphere(SPHERE_SHORT, 1.0, o), true);
    // The rest of the test means little if the fixture did not place the solid at entry 0.
    ASSERT_EQ(c.solid, 0);
    EnvGuard env(nullptr);
    ASSERT_EQ(validate_solid_faces_block(&m.block, c.solid), 0) << written();
    const brep* b = m.solid_of(c.solid);
    ASSERT_EQ(b->nfaces[0], 1);
    EXPECT_EQ(b->faceid[0], c.face);
    // The face lost its only loop with the seam and stands for the whole sphere; it is neither
    // deleted nor cut into halves.
    EXPECT_EQ(m.face_of(c.face)->ndom, 0);
    EXPECT_FALSE(m.live(c.seam));
    EXPECT_EQ(m.type_of(c.solid), GCO_BREP_CLOSED);
}

TEST(SingleEdgeDomains, CircleOfTwoFacesSplitsInBothWithOneNewEdge)
{
    SolidBlock m;
    const Cylinder c = closed_cylinder(m);
    // With the seam in place the lateral loop has four uses. Its removal leaves the bottom circle
    // alone in a loop of both its faces, which is the state under test.
    ASSERT_EQ(split_closed_face_seams(m.entries(), c.lateral), 0);
    // The split receives the bare entries and writes behind the last one, so it cannot grow the
    // block; the room must exist before the call.
    increase_gco_block_size(&m.block, 16);
    int count = m.block.count;
    const int n = count;
    ASSERT_EQ(split_single_edge_domains(m.entries(), c.bottom_face, &count), 0);
    // The split counts in the caller's variable. Without this line the block would not know its
    // three new entries and would not free them.
    m.block.count = count;
    EXPECT_EQ(count, n + 3);
    EXPECT_EQ(m.type_of(n), GCO_CONIC);
    EXPECT_EQ(m.type_of(n + 1), GCO_EDGE);
    EXPECT_EQ(m.type_of(n + 2), GCO_VERTEX);
    // The old entry keeps the half from 0 to pi and entry n takes the half from pi to 2 pi.
    const conic* first = (const conic*)m.entries()[m.edge_of(c.bottom)->curvid].data;
    const conic* second = (const conic*)m.entries()[n].data;
    EXPECT_NEAR(first->end_angle, PI, 1e-12);
    EXPECT_NEAR(second->start_angle, PI, 1e-12);
    // The disk runs the circle backwards: the new edge comes first in its loop.
    const face* disk = m.face_of(c.bottom_face);
    EXPECT_EQ(disk->edgeptr[0], n + 1);
    // Backwards the circle runs from 2 pi to 0, so the half above pi, which is the new edge, is
    // met first.
    EXPECT_EQ(disk->edgeptr[1], c.bottom);
    // The call named the bottom disk, but the neighbour's loop has to change with it. It runs the
    // circle forwards, so the old edge comes first.
    const face* lateral = m.face_of(c.lateral);
    EXPECT_EQ(lateral->edgeptr[0], c.bottom);
    EXPECT_EQ(lateral->edgeptr[1], n + 1);
    const edge* e2 = m.edge_of(n + 1);
    // The new edge goes from the vertex at pi to the circle's original vertex and so closes the
    // ring.
    EXPECT_EQ(e2->vertid[0], n + 2);
    EXPECT_EQ(e2->vertid[1], m.edge_of(c.bottom)->vertid[0]);
    EXPECT_EQ(e2->nface, 2);
}

TEST(ClosedCurveMiddle, ConicStringAndNurbsCuts)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int arc = m.add(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    const int line = m.add(GCO_STRING, make_string({0, 0, 0, 2, 0, 0, 2, 2, 0}));
    // The poles below are placed at x = knot, so the x of an end point is the parameter of the
    // cut.
    struct Knots {
        std::vector<double> knots;
        double cut;
    };
    // Degree 1 curves through the knots given; the cut follows the nearest-to-middle rule.
    const Knots nurbs_cases[] = {{{0, 1, 2, 3, 4}, 2}, {{0, 1}, .5}, {{0, 1, 3, 4}, 1}};
    // The three knot vectors cover a knot at the middle (0 to 4 gives 2), no inner knot (0, 1
    // gives .5), and a middle of 2 that lies equally far from knots 1 and 3, where the lower one
    // wins.
    for (int i = 0; i < 3; i++) m.add(GCO_POINT, nullptr);
    increase_gco_block_size(&m.block, 16);
    // The second half goes into the entry at block.count, which the caller then has to count
    // itself.
    ASSERT_EQ(split_closed_curve_at_middle(m.entries(), arc, m.block.count), 0);
    EXPECT_NEAR(((conic*)m.entries()[arc].data)->end_angle, PI, 1e-12);
    EXPECT_NEAR(((conic*)m.entries()[m.block.count].data)->start_angle, PI, 1e-12);
    m.block.count++;
    ASSERT_EQ(split_closed_curve_at_middle(m.entries(), line, m.block.count), 0);
    const string* a = (const string*)m.entries()[line].data;
    const string* b = (const string*)m.entries()[m.block.count].data;
    // The cut falls at x = 1, the middle of the first leg, not at half the length, which would be
    // the corner (2, 0, 0). The first part has 2 points, and the second repeats the cut point and
    // has 3.
    ASSERT_EQ(a->sections[0].npoints, 2);
    EXPECT_DOUBLE_EQ(a->sections[0].points[1][0], 1.0);
    EXPECT_DOUBLE_EQ(b->sections[0].points[0][0], 1.0);
    EXPECT_EQ(b->sections[0].npoints, 3);
    m.block.count++;
    for (const Knots& k : nurbs_cases) {
        std::vector<double> poles;
        for (double t : k.knots) poles.insert(poles.end(), {t, 0, 0, 1});
        const int id = m.add(GCO_PCURVE, make_nurbs(1, poles, k.knots, 0));
        // The add above may have taken the last free place, and the cut needs one more entry
        // behind it.
        if (m.block.count >= m.block.capacity) increase_gco_block_size(&m.block, 16);
        ASSERT_EQ(split_closed_curve_at_middle(m.entries(), id, m.block.count), 0);
        const pcurve* p = (const pcurve*)m.entries()[id].data;
        const pcurve* q = (const pcurve*)m.entries()[m.block.count].data;
        m.block.count++;
        EXPECT_NEAR(p->points[p->npoints - 1][0], k.cut, 1e-12);
        EXPECT_NEAR(q->points[0][0], k.cut, 1e-12);
    }
    const int point = m.add(GCO_POINT, nullptr);
    // An entry that holds no curve is refused.
    EXPECT_EQ(split_closed_curve_at_middle(m.entries(), point, m.block.count), -1);

    // A curve at entry 0 (a work copy of one edge's geometry) is cut like any other.
    SolidBlock first;
    const int arc0 = first.add(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    ASSERT_EQ(arc0, 0);
    // Entry 1 is counted but empty. It takes the second half, so the count needs no change after
    // the cut.
    first.reserve();
    ASSERT_EQ(split_closed_curve_at_middle(first.entries(), arc0, 1), 0);
    EXPECT_NEAR(((conic*)first.entries()[0].data)->end_angle, PI, 1e-12);
    EXPECT_NEAR(((conic*)first.entries()[1].data)->start_angle, PI, 1e-12);
}

TEST_F(ValidateSolid, CylinderPatchAcrossTheSeamHasItsArcsCutAtTheSeam)
{
    struct Case {
        const char* name;
        double v0, v1;
        // Across the seam, both arcs are cut once: 2 x 3 = 6. The two pieces then need 2 surface
        // copies, 1 new face and 1 boundary edge with its curve: 5. With the middle line too there
        // are 4 cuts, 12, and three pieces: 3 copies, 2 faces and 2 edges with curves, 9.
        int new_entities;   // three per cut; per piece face a surface copy, per boundary edge two
    };
    const Case cases[] = {
        {"across the seam", -0.5, 0.5, 6 + 5},
        // Within the period box: the middle line alone does not make the face cross a seam.
        {"across the middle line only", PI - 0.5, PI + 0.5, 0},
        {"across the seam and the middle line", -0.5, PI + 0.5, 12 + 9},
        {"inside one half", 0.5, 1.5, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
        const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
        const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, k.v0, k.v1));
        const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, k.v0, k.v1));
        const int b0 = m.edge_of(bottom)->vertid[0], b1 = m.edge_of(bottom)->vertid[1];
        const int t0 = m.edge_of(top)->vertid[0], t1 = m.edge_of(top)->vertid[1];
        const double x0 = std::cos(k.v0), y0 = std::sin(k.v0), x1 = std::cos(k.v1), y1 = std::sin(k.v1);
        const int right = m.add_edge(GCO_STRING, make_string({x1, y1, 0, x1, y1, 1}), b1, t1);
        // This side runs downwards, from the top arc's start to the bottom arc's, so it is used
        // forwards in the loop while the top arc is used backwards.
        const int left = m.add_edge(GCO_STRING, make_string({x0, y0, 1, x0, y0, 0}), t0, b0);
        const int f = m.add_face(surface, {{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
        const int solid = m.add_solid({f});
        m.entries()[solid].header->type = GCO_BREP_OPEN;   // one face: an open solid
        // complet is 1 together with the open type, the same pair that delete_solid_face leaves on
        // a solid that has lost a face.
        m.solid_of(solid)->complet = 1;
        EnvGuard env(nullptr);
        const int before = m.block.count;
        ASSERT_EQ(validate_solid_faces_block(&m.block, solid), 0) << written();
        EXPECT_EQ(m.block.count, before + k.new_entities) << written();
        EXPECT_EQ(check_brep_topology(m.entries(), solid), 0) << written();
        // Sample points inside the patch, in the surface's angle range 0 .. 2 pi.
        std::vector<std::pair<double, double>> inside;
        for (double u : {.25, .75})
            for (double f : {.1, .4, .6, .9}) {
                const double v = k.v0 + f * (k.v1 - k.v0);
                // The patch may start below 0: with v0 = -.5 the first sample is at -.4, which
                // becomes 5.88. Adding two full turns first keeps fmod from returning a negative
                // angle.
                inside.push_back({u, std::fmod(v + 2 * TWO_PI, TWO_PI)});
            }
        // A patch that was not split may still cross the middle line, as the one around pi does,
        // so the test for halves applies only where entries were added.
        EXPECT_TRUE(split_faces_are_sound(m, solid, inside, k.new_entities > 0)) << written();
    }
}

// Open one-face solids on closed surfaces, validated: how many faces the face becomes, and the
// soundness of the pieces (topology, halves, shared edges, coverage).
TEST_F(ValidateSolid, FacesOnClosedSurfacesSplitIntoPieces)
{
    struct Case {
        const char* name;
        int faces;   // faces of the solid afterwards
        // Samples in the surface's own parameters: height and angle on a cylinder, latitude and
        // longitude on a sphere, two angles on a torus. An empty list leaves the coverage
        // untested.
        std::vector<std::pair<double, double>> inside;
    };
    // Chooses the surface and the loops by the name of the case, so a name in the table below must
    // match one of the branches exactly; otherwise the face is made without a surface.
    auto build = [](SolidBlock& m, const std::string& name) {
        m.add(GCO_POINT, nullptr);
        const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
        std::vector<std::vector<loop_use>> loops;
        int surface = -1;
        if (name == "cylinder band with a hole" || name == "cylinder band") {
            surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
            const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
            const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, 0, TWO_PI));
            // Two loops of one closed edge each and no seam: the form in which the seam removal
            // leaves a closed cylinder.
            loops = {{{bottom, 1}}, {{top, -1}}};
            if (name == "cylinder band with a hole") {
                // The hole lies between angles 1 and 2, wholly below pi, so it does not meet a
                // split line and has to end up in one piece as an inner loop.
                const double a = 1, b = 2, z0 = .3, z1 = .7;
                const double l[3] = {0, 0, z0}, h[3] = {0, 0, z1};
                const int low = m.add_edge(GCO_CONIC, make_arc(l, 1, a, b));
                const int high = m.add_edge(GCO_CONIC, make_arc(h, 1, a, b));
                const int lv0 = m.edge_of(low)->vertid[0], lv1 = m.edge_of(low)->vertid[1];
                const int hv0 = m.edge_of(high)->vertid[0], hv1 = m.edge_of(high)->vertid[1];
                const int right = m.add_edge(GCO_STRING, make_string({std::cos(b), std::sin(b), z0, std::cos(b), std::sin(b), z1}),
                                             lv1, hv1);
                // The hole's loop goes up this side (used backwards), along the high arc, down the
                // right side and back along the low arc.
                const int left = m.add_edge(GCO_STRING, make_string({std::cos(a), std::sin(a), z1, std::cos(a), std::sin(a), z0}),
                                            hv0, lv0);
                // The hole runs the other way round from the band's outer boundary.
                loops.push_back({{left, -1}, {high, 1}, {right, -1}, {low, -1}});
            }
        } else if (name.rfind("torus", 0) == 0) {
            surface = m.add(GCO_TORUS, create_torus(3302, 3.0, 1.0, o));
            // The loop (u, v from lo to hi) runs one way round for a patch, the other way round
            // for the torus without that patch.
            const bool whole = name == "torus without a small patch";
            // The small patch covers 1 to 1.5 in both angles and touches no split line. The other
            // one covers -.4 to .6 and is cut by the seams at 0 in both directions.
            const bool small = name == "torus patch inside one quadrant" || whole;
            const bool hole = name == "torus without a patch across both seams" || whole;
            const double u0 = small ? 1 : -.4, u1 = small ? 1.5 : .6, v0 = u0, v1 = u1;
            const int a = m.add_edge(GCO_CONIC, torus_v_circle(3, 1, u0, v0, v1));
            const int c = m.add_edge(GCO_CONIC, torus_v_circle(3, 1, u1, v0, v1));
            // These point to the edge records, not to the block entries, so they stay good while
            // the next edges are added.
            const edge* ea = m.edge_of(a);
            const edge* ec = m.edge_of(c);
            const int b = m.add_edge(GCO_CONIC, torus_u_circle(3, 1, v1, u0, u1), ea->vertid[1], ec->vertid[1]);
            const int d = m.add_edge(GCO_CONIC, torus_u_circle(3, 1, v0, u0, u1), ea->vertid[0], ec->vertid[0]);
            // a and c run along v at the low and the high u, d and b along u at the low and the
            // high v. The order d, c, -b, -a is counter-clockwise and bounds the patch; a, b, -c,
            // -d is clockwise and cuts it out. The empty first loop stands for the whole torus
            // around the hole.
            if (whole) loops = {{}, {{a, 1}, {b, 1}, {c, -1}, {d, -1}}};
            else if (hole) loops = {{{a, 1}, {b, 1}, {c, -1}, {d, -1}}};
            else loops = {{{d, 1}, {c, 1}, {b, -1}, {a, -1}}};
        } else if (name == "sphere cap") {
            surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
            // With latitude as u and longitude as v, running towards falling longitude keeps the
            // higher latitudes on the left, so this loop bounds the cap above .5.
            const int rim = m.add_edge(GCO_CONIC, sphere_parallel(1, .5, 0, TWO_PI));
            loops = {{{rim, -1}}};
        } else if (name.rfind("sphere lune", 0) == 0 || name == "sphere patch across the seam") {
            // Counter-clockwise in (latitude, longitude): the lower longitude's meridian runs
            // north, the higher one's south, meeting at the poles.
            surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
            const double h = PI / 2;
            const bool across = name != "sphere lune";
            // From -.5 to .5 the longitudes cross the seam at 0; from 1 to 2 they stay within one
            // half.
            const double lo = across ? -.5 : 1, hi = across ? .5 : 2;
            if (name == "sphere patch across the seam") {
                const int s = m.add_edge(GCO_CONIC, sphere_parallel(1, -.3, lo, hi));
                const int n = m.add_edge(GCO_CONIC, sphere_parallel(1, .3, lo, hi));
                const int r = m.add_edge(GCO_CONIC, sphere_meridian(1, hi, -.3, .3), m.edge_of(s)->vertid[1],
                                         m.edge_of(n)->vertid[1]);
                const int l = m.add_edge(GCO_CONIC, sphere_meridian(1, lo, -.3, .3), m.edge_of(s)->vertid[0],
                                         m.edge_of(n)->vertid[0]);
                loops = {{{l, 1}, {n, 1}, {r, -1}, {s, -1}}};
            } else {
                const int a = m.add_edge(GCO_CONIC, sphere_meridian(1, lo, -h, h));
                // Both meridians must end in the same two pole vertices, or the loop would have
                // gaps where they meet.
                const int b = m.add_edge(GCO_CONIC, sphere_meridian(1, hi, -h, h), m.edge_of(a)->vertid[0],
                                         m.edge_of(a)->vertid[1]);
                loops = {{{a, 1}, {b, -1}}};
            }
        } else if (name == "sphere zone") {
            surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
            const int south = m.add_edge(GCO_CONIC, sphere_parallel(1, -.5, 0, TWO_PI));
            const int north = m.add_edge(GCO_CONIC, sphere_parallel(1, .5, 0, TWO_PI));
            // Counter-clockwise in (latitude, longitude): the zone between the parallels, not
            // the two caps beyond them.
            loops = {{{south, -1}}, {{north, 1}}};
        }
        const int f = m.add_face(surface, loops);
        const int solid = m.add_solid({f});
        m.entries()[solid].header->type = GCO_BREP_OPEN;
        // One face leaves its edges with a single user, so the solid is marked open before it is
        // validated.
        m.solid_of(solid)->complet = 1;
        return solid;
    };
    // Each closed direction is cut at 0 and at pi. A band becomes 2 faces, and a torus face that
    // reaches into all four quadrants becomes 4.
    const Case cases[] = {
        {"cylinder band", 2, {{.5, 1}, {.5, 4}, {.1, 6}}},
        {"cylinder band with a hole", 2, {{.5, .5}, {.1, 1.5}, {.5, 4}, {.9, 6}}},
        {"sphere zone", 2, {{0, 1}, {.3, 4}, {-.3, 6}}},
        {"sphere cap", 2, {{1, 1}, {1.2, 4}}},
        // Lunes between meridians from pole to pole: their loops reach the poles at two
        // longitudes and close along the pole sides.
        {"sphere lune across the seam", 2, {{0, .2}, {1.2, .3}, {-1.4, TWO_PI - .2}}},
        {"sphere lune", 1, {}},
        {"sphere patch across the seam", 2, {{0, .2}, {.1, TWO_PI - .2}}},
        {"torus patch across both seams", 4, {{.1, .1}, {.3, .5}, {TWO_PI - .2, .2}, {.2, TWO_PI - .3}, {TWO_PI - .1, TWO_PI - .1}}},
        {"torus without a patch across both seams", 4, {{1, 1}, {.3, 2}, {4, 1}, {1, 4}, {5, 5}, {.3, 5.5}}},
        {"torus patch inside one quadrant", 1, {{1.2, 1.2}, {1.4, 1.1}}},
        // Quadrant 1 holds the hole; the other three quadrants are covered wholly.
        {"torus without a small patch", 4, {{.5, .5}, {2, .5}, {4, 1}, {1, 4}, {5, 5}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SolidBlock m;
        const int solid = build(m, k.name);
        EnvGuard env(nullptr);
        ASSERT_EQ(validate_solid_faces_block(&m.block, solid), 0) << written();
        EXPECT_EQ(m.solid_of(solid)->nfaces[0], k.faces);
        EXPECT_EQ(check_brep_topology(m.entries(), solid), 0) << written();
        // The strict test for halves holds for the unsplit cases too: the lune from 1 to 2 and the
        // small torus patch lie within one half by themselves.
        EXPECT_TRUE(split_faces_are_sound(m, solid, k.inside)) << written();
        // No loop is lost: a hole stays as the inner loop of one face.
        int domains = 0;
        const brep* b = m.solid_of(solid);
        for (int i = 0; i < b->nfaces[0]; i++) domains += m.face_of(b->faceid[i])->ndom;
        const std::string name = k.name;
        // One outer loop per face, plus the hole where there is one: the cylinder band ends with 2
        // + 1 loops, the torus with 4 + 1.
        EXPECT_EQ(domains, k.faces + (name == "torus without a small patch" || name == "cylinder band with a hole" ? 1 : 0));
    }
}

// Surface-check points of a split face go with the piece they lie on; a point on the split
// line goes to both pieces.
TEST_F(ValidateSolid, CheckPointsFollowTheirPieces)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
    const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, 0, TWO_PI));
    const int f = m.add_face(surface, {{{bottom, -1}}, {{top, 1}}});
    const int solid = m.add_solid({f});
    m.entries()[solid].header->type = GCO_BREP_OPEN;
    m.solid_of(solid)->complet = 1;
    // Height .5 at angles 1 (lower half), 4 (upper half) and pi (on the middle line).
    for (double a : {1.0, 4.0, PI}) {
        // The point and its parameters have to agree: (cos a, sin a, .5) is the place at height .5
        // and angle a on the unit cylinder.
        const double p[3] = {std::cos(a), std::sin(a), .5}, uv[2] = {.5, a};
        add_facet_point_attribute(m.entries(), f, p, uv);
    }
    // The switch is global. It is reset before the first assertion, so a failure here does not
    // leave it on for the tests that follow.
    surf_check = 1;
    EnvGuard env(nullptr);
    const int r = validate_solid_faces_block(&m.block, solid);
    surf_check = 0;
    ASSERT_EQ(r, 0) << written();
    const brep* b = m.solid_of(solid);
    ASSERT_EQ(b->nfaces[0], 2);
    int total = 0;
    for (int i = 0; i < 2; i++) {
        const int fid = b->faceid[i];
        int pos = -1, n = 0;
        bool lower = false, upper = false;
        // The search starts from -1 and moves pos on at each find, until a call no longer returns
        // 0. values[4] holds the angle of the point.
        while (find_next_attribute(m.entries(), fid, 241103, &pos) == 0) {
            const double v = m.entries()[fid].attributes->items[pos].values[4].d;
            lower |= std::fabs(v - 1.0) < 1e-6;
            upper |= std::fabs(v - 4.0) < 1e-6;
            n++;
        }
        EXPECT_EQ(n, 2) << "face " << fid;
        // Exactly one of the two must be true. With 2 points per face, the other one is then the
        // point at pi.
        EXPECT_NE(lower, upper) << "face " << fid;
        total += n;
    }
    // Three points went in; the one on the middle line is there twice.
    EXPECT_EQ(total, 4);
}

namespace {

// A one-face open solid: the patch of the unit cylinder between heights 0 and 1 and angles v0
// and v1, optionally behind an empty first domain.
int cylinder_patch_solid(SolidBlock& m, double v0, double v1, bool empty_first, int* face_id)
{
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, v0, v1));
    const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, v0, v1));
    // The straight sides take their vertices from the arcs, so the four edges form one connected
    // loop.
    const edge* eb = m.edge_of(bottom);
    const edge* et = m.edge_of(top);
    const double x0 = std::cos(v0), y0 = std::sin(v0), x1 = std::cos(v1), y1 = std::sin(v1);
    const int right = m.add_edge(GCO_STRING, make_string({x1, y1, 0, x1, y1, 1}), eb->vertid[1], et->vertid[1]);
    const int left = m.add_edge(GCO_STRING, make_string({x0, y0, 1, x0, y0, 0}), et->vertid[0], eb->vertid[0]);
    std::vector<std::vector<loop_use>> loops;
    // An empty loop in front moves the real boundary to loop 1, which catches code that expects it
    // in loop 0.
    if (empty_first) loops.push_back({});
    loops.push_back({{bottom, 1}, {right, 1}, {top, -1}, {left, 1}});
    *face_id = m.add_face(surface, loops);
    const int solid = m.add_solid({*face_id});
    m.entries()[solid].header->type = GCO_BREP_OPEN;
    m.solid_of(solid)->complet = 1;
    return solid;
}

}  // namespace

TEST_F(ValidateSolid, SplitRefusesRatherThanWritePastTheBlock)
{
    SolidBlock m;
    int f = -1;
    cylinder_patch_solid(m, -0.5, 0.5, false, &f);
    // The block really has room for 64 more entries. A write past the smaller limit passed below
    // then lands in memory that the test can inspect.
    increase_gco_block_size(&m.block, 64);
    int count = m.block.count, lowest = 0, n_new = 0;
    // Room for the two arcs' cuts at the seam (six entries) but not for the split after them.
    const int limit = count + 6;
    std::vector<int32_t> ids;
    // This patch needs 6 entries for the cuts and 5 for the split, 11 in all, and the limit allows
    // 6. The cuts may be made; the split has to be refused as a whole.
    EXPECT_EQ(validate_solid_face(m.entries(), f, &lowest, &count, limit, &n_new, &ids), -1);
    EXPECT_LE(count, limit);
    for (int i = limit; i < m.block.capacity; i++) EXPECT_EQ(m.entries()[i].header, nullptr) << i;
    // Entries made before the refusal belong to the block and are freed with it only if they are
    // counted.
    m.block.count = count;
}

TEST_F(ValidateSolid, SplitWithoutCurvesOnTheLinesKeepsTheFaceWhole)
{
    // Surface closed one way, an empty first domain and a loop that touches no split line.
    SolidBlock m;
    int f = -1;
    cylinder_patch_solid(m, 0.5, 1.5, true, &f);
    // split_seam_faces works on uv curves and is called directly here, so they have to be made
    // first.
    ASSERT_EQ(make_face_simple_curvelist(m.entries(), f), 0);
    const face* before = m.face_of(f);
    int count = m.block.count, lowest = 0, n_new = -1;
    std::vector<int32_t> ids;
    // The height has no real bounds and gets a wide range; the angle is closed and runs from 0 to
    // 2 pi. The split lines are then at 0 and pi, and the patch from .5 to 1.5 meets neither.
    const double box[4] = {-1e4, 0, 1e4, TWO_PI};
    ASSERT_EQ(split_seam_faces(m.entries(), f, &lowest, &count, m.block.capacity, 0, 1, box, &n_new, &ids), 0);
    // n_new started at -1, so 0 shows that the call set it.
    EXPECT_EQ(n_new, 0);
    EXPECT_EQ(count, m.block.count);
    ASSERT_EQ(m.face_of(f), before);   // the entry still holds the face's own record
    // The empty first loop is still counted and the real one keeps its four uses.
    EXPECT_EQ(before->ndom, 2);
    EXPECT_EQ(before->nedges[1], 4);
}

// The vertex of a closed edge lists the edge once or twice; after a split it lists the old and
// the new edge either way, so that both edges keep their links.
TEST(SplitEdgeAndVertex, ClosedEdgeKeepsBothLinksAtItsVertex)
{
    for (int listed : {1, 2}) {
        SCOPED_TRACE(listed);
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const double o[3] = {0, 0, 0};
        const int circle = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, TWO_PI));
        const int v = m.edge_of(circle)->vertid[0];
        vertex* vx = m.vertex_of(v);
        // add_edge does not fill the vertex's edge list, so the test writes it by hand. The array
        // has room for two either way; ncurves decides how many of them count.
        vx->ncurves = listed;
        vx->edgelist = (int32_t*)realloc(vx->edgelist, sizeof(int32_t) * 2);
        vx->edgelist[0] = vx->edgelist[1] = circle;
        increase_gco_block_size(&m.block, 8);
        const int n = m.block.count;
        // The curve is cut first, since the new edge needs the second half at entry n. The edge
        // then goes to n + 1 and the vertex to n + 2.
        ASSERT_EQ(split_closed_curve_at_middle(m.entries(), m.edge_of(circle)->curvid, n), 0);
        // The unit circle's point at angle pi, where the curve was just cut.
        const double p[3] = {-1, 0, 0};
        ASSERT_EQ(create_split_edge_and_vertex(m.entries(), circle, n, p, n + 1, n + 2), 0);
        m.block.count = n + 3;
        vx = m.vertex_of(v);
        bool old_edge = false, new_edge = false;
        // The order in the list is left open; what matters is that neither edge is missing. With
        // one listing the new edge has to be added, with two it can replace the second.
        for (int i = 0; i < vx->ncurves; i++) {
            old_edge |= vx->edgelist[i] == circle;
            new_edge |= vx->edgelist[i] == n + 1;
        }
        EXPECT_TRUE(old_edge);
        EXPECT_TRUE(new_edge);
        // The closed edge becomes two open ones in a ring: the old from v to the new vertex, the
        // new from there back to v.
        EXPECT_EQ(m.edge_of(circle)->vertid[1], n + 2);
        EXPECT_EQ(m.edge_of(n + 1)->vertid[0], n + 2);
        EXPECT_EQ(m.edge_of(n + 1)->vertid[1], v);
    }
}

TEST(VertexAtSurfaceUv, NewVertexOnTheSurfaceAtTheCurvesStart)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int s = m.add(GCO_SPHERE, create_sphere(3202, 2.0, o));
    // Unusual values on the surface entry, so that the new vertex can be seen to take its he_id
    // and layer from there and not from a default.
    m.block.items[s].he_id = 77;
    m.block.items[s].header->layer = 5;
    increase_gco_block_size(&m.block, 4);
    // uv line starting at latitude pi/6, longitude pi/2 (origin carries part of it).
    pcurve* uv = make_nurbs(1, {0, .5, 0, 1, 1, 1, 0, 1}, {0, 1}, 0);
    // The first pole is (0, .5). With the origin added, the start is at latitude pi / 6 and
    // longitude pi / 2, which a curve read without its origin would miss.
    uv->origin[0] = PI / 6;
    uv->origin[1] = PI / 2 - .5;
    int count = m.block.count, id = -1;
    const int limit = m.block.capacity;
    ASSERT_EQ(create_vertex_at_surface_uv(m.entries(), &count, limit, s, 9, uv, &id), 0);
    m.block.count = count;
    ASSERT_EQ(m.type_of(id), GCO_VERTEX);
    const vertex* v = m.vertex_of(id);
    EXPECT_NEAR(v->org[0], 0, 1e-9);
    // On the sphere of radius 2, longitude pi / 2 gives x = 0, and latitude pi / 6 gives y = 2
    // cos(pi / 6), about 1.73, and z = 1.
    EXPECT_NEAR(v->org[1], 2 * std::cos(PI / 6), 1e-9);
    EXPECT_NEAR(v->org[2], 2 * std::sin(PI / 6), 1e-9);
    EXPECT_EQ(v->solid, 9);
    EXPECT_EQ(v->ncurves, 0);
    EXPECT_EQ(m.entries()[id].he_id, 77);
    EXPECT_EQ(m.entries()[id].header->layer, 5);
    // No curve, or no room: nothing made.
    int before = count;
    EXPECT_EQ(create_vertex_at_surface_uv(m.entries(), &count, limit, s, 9, nullptr, &id), -1);
    // A limit equal to the count leaves no free place, although the block itself may still have
    // some.
    EXPECT_EQ(create_vertex_at_surface_uv(m.entries(), &count, count, s, 9, uv, &id), -1);
    EXPECT_EQ(count, before);
    // The uv curve was only read, so it still belongs to the test.
    free_pcurve(&uv);
}

// The turn is the sign of the cross product of the arriving and the leaving direction. For the
// first case (1, 0) and (0, -1) give -1, a right turn.
TEST(SeamCurveTurn, ClockwiseTurnFromOneCurvesEndIntoTheNextsStart)
{
    // A arrives along +u at (1, 0); B leaves toward -v (a right turn) or +v (a left one). With
    // two poles the legs are the curves' chords, with more the last and first two legs.
    const struct {
        const char* name;
        // In the quadratic cases the legs that touch at (1, 0) both run along +u and have cross
        // product 0, so these two legs alone cannot decide the turn.
        std::vector<double> a, b;
        int right;
    } cases[] = {
        {"lines, turning right", {0, 0, 0, 1, 1, 0, 0, 1}, {1, 0, 0, 1, 1, -1, 0, 1}, 1},
        {"lines, turning left", {0, 0, 0, 1, 1, 0, 0, 1}, {1, 0, 0, 1, 1, 1, 0, 1}, 0},
        {"quadratics, turning right", {-1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1}, {1, 0, 0, 1, 1.5, 0, 0, 1, 2, -1, 0, 1}, 1},
        {"quadratics, turning left", {-1, -1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1}, {1, 0, 0, 1, 1.5, 0, 0, 1, 2, 1, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int na = (int)c.a.size() / 4, nb = (int)c.b.size() / 4;
        // n poles get degree p = n - 1 and p equal knots at each end, a single span from 0 to 1: 2
        // poles give 0, 1 and 3 poles give 0, 0, 1, 1. The curve then starts and ends exactly at
        // its outer poles.
        auto knots = [](int n) {
            const int p = n - 1;
            std::vector<double> k(p, 0.0);
            k.insert(k.end(), p, 1.0);
            return k;
        };
        pcurve* a = make_nurbs(na - 1, c.a, knots(na), 0);
        pcurve* b = make_nurbs(nb - 1, c.b, knots(nb), 0);
        EXPECT_EQ(seam_curves_turn_right(a, b), c.right);
        free_pcurve(&a);
        free_pcurve(&b);
    }
}
