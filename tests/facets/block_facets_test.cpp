/*
 * Builds closed solids, turns them into triangles and checks the result against exact volumes,
 * closed meshes, record numbering and the facet section of a GCO file. The closed_ builders
 * assemble solids by hand in a SolidBlock, while primitive_solid has the primitive builder make
 * them; both yield an entity array and the solid's index for create_solid_ogl_fsurf. A
 * Facet_Tol_Scope sets the tolerance for a block of code. Each ogl_fsurf is initialised before it
 * is filled. For a whole block, count_block_ogl_fsurfs comes first and tells how many records
 * get_block_ogl_fsurfs needs.
 */
#include "facets/face_facets.h"
#include "facets/facet_check_support.h"
#include "facets/facet_face_fixture.h"

#include "brep/validate/solid_block_fixture.h"
#include "gcofile/gco_file.h"
#include "gcofile/gco_file_stream.h"
#include "model/gco_alloc.h"
#include "model/assembly_records.h"
#include "model/fsol_records.h"
#include "model/gco_entries.h"
#include "model/ogl_fsurf.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"
#include "model/progress_file.h"
#include "model/model_test_support.h"
#include "model/message_printers.h"
#include "model/run_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

plane* plane_frame(const double* org, const double* u, const double* v)
{
    // The normal is u x v, so u and v must be perpendicular unit vectors for it to have length 1,
    // and swapping them turns the plane over.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // Chosen so that n . p + d is 0 on the plane: for the top disk at height 2 the normal is (0,
    // 0, 1) and d is -2.
    const double d = -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]);
    return create_plane(2500, n[0], n[1], n[2], d, org, u, v);
}

// A closed cylinder of radius 1 and height h about z: two disks and the lateral face with
// its seam.
int closed_cylinder(SolidBlock& m, double h)
{
    // Comes before every entity of the solid, and nothing here refers to it.
    m.add(GCO_POINT, create_point(-1));
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, h}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int pb = m.add(GCO_PLANE, plane_frame(o, x, y));
    const int pt = m.add(GCO_PLANE, plane_frame(c1, x, y));
    const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 1, 0, 2 * M_PI));
    const int top = m.add_edge(GCO_CONIC, make_arc(c1, 1, 0, 2 * M_PI));
    // Each full circle starts and ends at a single vertex at angle 0. The seam joins these two,
    // which is why its points are (1, 0, 0) and (1, 0, h).
    const int vb = m.edge_of(bottom)->vertid[0], vt = m.edge_of(top)->vertid[0];
    const int seam = m.add_edge(GCO_STRING, make_string({1, 0, 0, 1, 0, h}), vb, vt);
    // Both disk planes have their normal along +z, which points into the solid at the bottom. The
    // bottom circle is therefore used backwards, and the top one forwards.
    const int fb = m.add_face(pb, {{{bottom, -1}}});
    const int ft = m.add_face(pt, {{{top, 1}}});
    // Unrolled into angle and height, the side is a rectangle: along the bottom, up the seam, back
    // along the top and down the seam. The seam is thus used once each way in one loop, and each
    // rim runs opposite to its use in the disk.
    const int fl = m.add_face(surface, {{{bottom, 1}, {seam, 1}, {top, -1}, {seam, -1}}});
    return m.add_solid({fb, ft, fl});
}

// The closed cylinder of radius 1 and height h about z with its seam at angle pi, away from
// where the surface's angle starts, and each rim cut into arcs of one circle at the angles
// (from pi on, rising) that `cuts` lists: the arc across angle 0 (2 pi) is cut there when
// the lateral face is facetted. Each arc is a conic of its own frame, from angle 0 on.
int closed_cylinder_of_arcs(SolidBlock& m, double h, const std::vector<double>& cuts)
{
    m.add(GCO_POINT, create_point(-1));
    const double o[3] = {0, 0, 0}, c1[3] = {0, 0, h}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int pb = m.add(GCO_PLANE, plane_frame(o, x, y));
    const int pt = m.add(GCO_PLANE, plane_frame(c1, x, y));
    // The cuts must rise and lie between pi and 3 pi. With 1.5 pi and 2.4 pi the arcs are pi to
    // 1.5 pi, 1.5 pi to 2.4 pi, which crosses angle 0, and 2.4 pi to 3 pi.
    std::vector<double> angles = {M_PI};
    angles.insert(angles.end(), cuts.begin(), cuts.end());
    // The arcs of the rim at height z, from angle pi round to 3 pi.
    auto rim = [&](const double* centre) {
        std::vector<int> vertices, arcs;
        for (double a : angles) vertices.push_back(m.add_vertex(std::cos(a), std::sin(a), centre[2]));
        for (size_t k = 0; k < angles.size(); ++k) {
            // The last arc has no next cut and runs on to 3 pi, which is the starting point again.
            const double a0 = angles[k], a1 = k + 1 < angles.size() ? angles[k + 1] : 3 * M_PI;
            // The arc's own angle 0 points here, so only its span is passed on: the arc from 1.5
            // pi to 2.4 pi goes from 0 to 0.9 pi in its frame.
            const double start[3] = {std::cos(a0), std::sin(a0), 0};
            // The remainder takes the last arc's end back to the first vertex, so the rim closes
            // on a shared vertex and not on a second one at the same place.
            arcs.push_back(m.add_edge(GCO_CONIC, make_arc(centre, 1, 0, a1 - a0, start), vertices[k],
                                      vertices[(k + 1) % vertices.size()]));
        }
        return std::make_pair(vertices[0], arcs);
    };
    const auto bottom = rim(o), top = rim(c1);
    // Runs between the first vertices of both rims, which lie at angle pi, that is at (-1, 0).
    const int seam = m.add_edge(GCO_STRING, make_string({-1, 0, 0, -1, 0, h}), bottom.first, top.first);
    std::vector<loop_use> bottom_loop, top_loop, lateral;
    for (int arc : bottom.second) lateral.push_back({arc, 1});
    lateral.push_back({seam, 1});
    // Going back along the top needs the arcs in reverse order as well as reversed direction;
    // otherwise the end of one arc would not meet the start of the next.
    for (auto arc = top.second.rbegin(); arc != top.second.rend(); ++arc) lateral.push_back({*arc, -1});
    lateral.push_back({seam, -1});
    // The bottom plane's normal points up into the solid, so this loop too is reversed in order
    // and direction.
    for (auto arc = bottom.second.rbegin(); arc != bottom.second.rend(); ++arc) bottom_loop.push_back({*arc, -1});
    for (int arc : top.second) top_loop.push_back({arc, 1});
    const int fb = m.add_face(pb, {bottom_loop});
    const int ft = m.add_face(pt, {top_loop});
    const int fl = m.add_face(surface, {lateral});
    return m.add_solid({fb, ft, fl});
}

// The box [0, a] x [0, b] x [0, c] with six planar faces, each plane's u x v outwards and
// its loop anticlockwise in (u, v).
int closed_box(SolidBlock& m, double a, double b, double c)
{
    m.add(GCO_POINT, create_point(-1));
    double P[8][3];
    int V[8];
    // The bits of k choose the corner: bit 0 for x, bit 1 for y and bit 2 for z, so corner 5 is
    // (a, 0, c).
    for (int k = 0; k < 8; ++k) {
        P[k][0] = (k & 1) ? a : 0;
        P[k][1] = (k & 2) ? b : 0;
        P[k][2] = (k & 4) ? c : 0;
        V[k] = m.add_vertex(P[k][0], P[k][1], P[k][2]);
    }
    // Corners of each face anticlockwise seen from outside.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // The edges made so far, each with the corner pair it was made for, so that neighbouring faces
    // share one edge entity.
    std::vector<std::pair<std::pair<int, int>, int>> edges;
    // Returns the edge between two corners and the direction in which the caller passes along it,
    // making the edge on first use. The first face makes 0 to 2; the face {0, 4, 6, 2} later comes
    // from 2 to 0 and gets the same edge with direction -1. The 24 sides of the six faces thus
    // share 12 edges.
    auto edge_between = [&](int p, int q, int* dir) {
        for (const auto& e : edges) {
            if (e.first.first == p && e.first.second == q) {
                *dir = 1;
                return e.second;
            }
            if (e.first.first == q && e.first.second == p) {
                *dir = -1;
                return e.second;
            }
        }
        int id = m.add_edge(GCO_STRING, make_string({P[p][0], P[p][1], P[p][2], P[q][0], P[q][1], P[q][2]}), V[p], V[q]);
        edges.push_back({{p, q}, id});
        *dir = 1;
        return id;
    };
    std::vector<int> faces;
    for (const auto& q : quads) {
        // The first corner is the origin, u points to the second corner and v to the fourth. For
        // {0, 2, 3, 1} that is +y and +x, whose cross product is -z, outwards from the bottom.
        const double* o = P[q[0]];
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = P[q[1]][k] - o[k];
            v[k] = P[q[3]][k] - o[k];
        }
        const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Scales both directions to length 1, as plane_frame expects; the sides of the box have
        // other lengths.
        for (int k = 0; k < 3; ++k) {
            u[k] /= lu;
            v[k] /= lv;
        }
        const int surface = m.add(GCO_PLANE, plane_frame(o, u, v));
        std::vector<loop_use> loop;
        for (int k = 0; k < 4; ++k) {
            int dir = 1;
            int e = edge_between(q[k], q[(k + 1) % 4], &dir);
            loop.push_back({e, dir});
        }
        faces.push_back(m.add_face(surface, {loop}));
    }
    return m.add_solid(faces);
}

// Facets a solid face by face into separate records and returns the volume they enclose together.
// Faces that fail are added to *failures, which the caller must set to zero first. The tolerance
// holds only until the function returns.
double solid_volume(gco_data* entries, int solid_id, double tol, int* failures)
{
    Facet_Tol_Scope scope(tol);
    const brep* b = static_cast<const brep*>(entries[solid_id].data);
    std::vector<ogl_fsurf> records(b->nfaces[0]);
    double v = 0;
    for (int k = 0; k < b->nfaces[0]; ++k) {
        init_ogl_fsurf(&records[k]);
        if (create_face_ogl_fsurf(entries, b->faceid[k], &records[k]) != 0) ++*failures;
    }
    // The volume is taken over all the records at once, since a single face encloses nothing.
    v = enclosed_volume(records.data(), static_cast<int>(records.size()));
    for (ogl_fsurf& r : records) free_ogl_fsurf(&r);
    return v;
}

struct temp_folder {
    std::filesystem::path path;
    temp_folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "facets_test_XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself. If it fails the path stays
        // empty, which is why the tests assert on it before they use the folder.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~temp_folder()
    {
        // Takes the error instead of an exception, which must not leave a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

TEST(SolidFacets, ClosedSolidsEncloseTheirVolume)
{
    struct solid_case {
        const char* name;
        std::function<int(SolidBlock&)> make;
        double volume;
    };
    const std::vector<solid_case> cases = {
        {"box", [](SolidBlock& m) { return closed_box(m, 2, 3, 4); }, 24.0},
        {"cylinder", [](SolidBlock& m) { return closed_cylinder(m, 2); }, 2 * M_PI},
    };
    for (const solid_case& c : cases) {
        SCOPED_TRACE(c.name);
        SolidBlock m;
        const int s = c.make(m);
        // Larger than any error to come, so the first tolerance passes the comparison with the one
        // before.
        double previous = 1e300;
        for (double tol : {0.05, 0.01, 0.002}) {
            int failures = 0;
            const double v = solid_volume(m.entries(), s, tol, &failures);
            EXPECT_EQ(failures, 0);
            const double error = std::fabs(v - c.volume);
            // A chord tolerance t cuts at most a shell of about area x t.
            EXPECT_LT(error, 30 * tol) << "tolerance " << tol << " volume " << v;
            // A finer tolerance must not give a worse volume. The small allowance is for rounding,
            // which is all the error a box has, its faces being flat.
            EXPECT_LE(error, previous + 1e-9);
            previous = error;
        }
    }
}

TEST(SolidFacets, SolidRecordHoldsEveryFace)
{
    SolidBlock m;
    const int s = closed_cylinder(m, 2);
    Facet_Tol_Scope scope(0.01);
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    // One record takes the facets of all three faces, so their corner indices must point into one
    // common list of points.
    ASSERT_EQ(create_solid_ogl_fsurf(m.entries(), s, &r), 0);
    EXPECT_NEAR(enclosed_volume(&r, 1), 2 * M_PI, 0.05);
    // loops[0] holds the corner count, so the indices of a triangle are loops[1] to loops[3].
    for (int f = 0; f < r.nfacets; ++f)
        for (int k = 1; k <= 3; ++k) ASSERT_LT(r.facets[f].loops[k], r.npoints);
    free_ogl_fsurf(&r);
}

TEST(BlockFacets, NumberingFillsFineAndCoarseRecords)
{
    SolidBlock m;
    const int s = closed_cylinder(m, 2);
    // A standalone surface after the solid, and a facetted solid.
    const int surface = m.add(GCO_PSURFACE, psurface_fixtures::make_cylinder_patch(1, 1.0, 1.0));
    fsol* fs = static_cast<fsol*>(gco_calloc(1, sizeof(fsol)));
    fs->type = GCO_FSOL;
    fs->nverts = 4;
    fs->verts = static_cast<double(*)[3]>(gco_calloc(4, sizeof(double[3])));
    const double square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::memcpy(fs->verts, square, sizeof square);
    fs->nfacets = 1;
    fs->facets = static_cast<fsol_facet*>(gco_calloc(1, sizeof(fsol_facet)));
    fs->facets[0].normal[2] = 1;
    fs->facets[0].nloops = 1;
    fs->facets[0].loops = static_cast<int32_t*>(gco_malloc(5 * sizeof(int32_t)));
    // The number of corners comes first and then the corners: one loop of 4 through vertices 0 to
    // 3.
    const int32_t loop[5] = {4, 0, 1, 2, 3};
    std::memcpy(fs->facets[0].loops, loop, sizeof loop);
    const int fsol_id = m.add(GCO_FSOL, fs);
    gco_block& block = m.block;
    // Takes every entity out of the count first, faces and edges of the solid included. Only the
    // three set to 'n' below are then numbered.
    for (int i = 0; i < block.count; ++i) {
        block.items[i].mark = -1;
        if (block.items[i].header) block.items[i].header->state = 'g';
    }
    block.items[s].header->state = 'n';
    block.items[surface].header->state = 'n';
    block.items[fsol_id].header->state = 'n';
    int entities = 0, n = 0, instances = 0;
    count_block_ogl_fsurfs(&block, &entities, &n, &instances);
    // The solid needs one record for each of its 3 faces, the surface one and the facetted solid
    // one: 5 records for 3 entities.
    EXPECT_EQ(n, 5);
    EXPECT_EQ(entities, 3);
    // The mark is the number of an entity's first record. The solid holds 0 to 2, so the surface
    // gets 3 and the facetted solid 4.
    EXPECT_EQ(block.items[s].mark, 0);
    EXPECT_EQ(block.items[surface].mark, 3);
    EXPECT_EQ(block.items[fsol_id].mark, 4);

    // Every number k has two records, the fine one at 2k and the coarse one at 2k + 1, which makes
    // 10 here. The vector must not grow once the pointers to its elements are taken.
    std::vector<ogl_fsurf> records(2 * n);
    std::vector<ogl_fsurf*> pointers;
    for (ogl_fsurf& r : records) {
        init_ogl_fsurf(&r);
        pointers.push_back(&r);
    }
    Facet_Tol_Scope scope(0.01);
    ASSERT_EQ(get_block_ogl_fsurfs(&block, 1, pointers.data(), 2 * n), 0);
    const brep* b = static_cast<const brep*>(block.items[s].data);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_GT(records[2 * k].nfacets, 0);
        ASSERT_GT(records[2 * k + 1].nfacets, 0);
        // Equality is allowed between the fine and the coarse record of a face; the curved surface
        // below must really have fewer triangles in the coarse one.
        EXPECT_LE(records[2 * k + 1].nfacets, records[2 * k].nfacets);
        // The records of a solid follow the order of its face list, and each facet carries the
        // entity id of its face.
        for (int w = 0; w < 2; ++w)
            for (int f = 0; f < records[2 * k + w].nfacets; ++f) ASSERT_EQ(records[2 * k + w].facets[f].face_id, b->faceid[k]);
    }
    // The surface at the tolerance and at ten times it.
    EXPECT_GT(records[6].nfacets, records[7].nfacets);
    EXPECT_GT(records[7].nfacets, 0);
    // The facetted solid: two triangles, face id 0, no vertex normals; its coarse record empty.
    EXPECT_EQ(records[8].nfacets, 2);
    EXPECT_EQ(records[8].npoints, 4);
    for (int f = 0; f < records[8].nfacets; ++f) {
        EXPECT_EQ(records[8].facets[f].face_id, 0);
        EXPECT_EQ(records[8].facets[f].vertex_normals, nullptr);
    }
    EXPECT_EQ(records[9].nfacets, 0);
    double extent[4];
    calc_ogl_fsurfs_extent(pointers.data(), 2 * n, extent);
    // extent[3] is the diagonal of the box round all the points. The cylinder alone fills 2 x 2 x
    // 2, so it is sqrt 12, about 3.464, and the unit square lies inside that box.
    EXPECT_NEAR(extent[3], std::sqrt(2 * 2 + 2 * 2 + 2 * 2), 1e-3);
    for (ogl_fsurf& r : records) free_ogl_fsurf(&r);
}

TEST(BlockFacets, DetailsInstancedByDittosAreNumberedOnce)
{
    SolidBlock m;
    const int surface = m.add(GCO_PSURFACE, psurface_fixtures::make_cylinder_patch(1, 1.0, 1.0));
    const int32_t members[1] = {surface};
    const int detail_id = m.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, 1, members));
    const double transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::vector<int> dittos;
    // The third ditto has scale 2 where the others have 1. It still uses the detail's one record
    // and does not ask for another.
    for (int k = 0; k < 3; ++k) dittos.push_back(m.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, detail_id, k == 2 ? 2.0 : 1.0, transform)));
    gco_block& block = m.block;
    for (int i = 0; i < block.count; ++i) {
        block.items[i].mark = -1;
        block.items[i].header->state = 'n';
    }
    block.items[surface].header->state = 'g';   // a member only: not counted at top level
    int entities = 0, n = 0, instances = 0;
    count_block_ogl_fsurfs(&block, &entities, &n, &instances);
    // Three dittos of one detail with one surface give 1 record and 3 instances.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(entities, 1);
    EXPECT_EQ(instances, 3);
    // The detail gets -2 in place of a record number. The number itself, 0, is on the member
    // surface.
    EXPECT_EQ(block.items[detail_id].mark, -2);
    EXPECT_EQ(block.items[surface].mark, 0);
}

TEST(BlockFacets, ExtentOfNoPointsIsTheUnitAtTheOrigin)
{
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    ogl_fsurf* p = &r;
    // Filled with 9 so that a value the function leaves unset does not pass for a result.
    double extent[4] = {9, 9, 9, 9};
    calc_ogl_fsurfs_extent(&p, 1, extent);
    EXPECT_EQ(extent[0], 0);
    EXPECT_EQ(extent[1], 0);
    EXPECT_EQ(extent[2], 0);
    EXPECT_EQ(extent[3], 1);
}

TEST(BlockFacets, GcoFileCarriesTheFacetSection)
{
    // With FACET_TEST_MESSAGES in the environment, the progress messages appear on stderr.
    if (std::getenv("FACET_TEST_MESSAGES")) progress_stream = stderr;
    temp_folder dir;
    ASSERT_FALSE(dir.path.empty());
    SolidBlock m;
    const int s = closed_cylinder(m, 2);
    gco_block& block = m.block;
    // Only the solid counts for facets; its faces, edges and surfaces belong to it and must not
    // get records of their own.
    for (int i = 0; i < block.count; ++i)
        if (block.items[i].header) block.items[i].header->state = i == s ? 'n' : 'g';
    install_gco_facet_generator();
    // Both are global settings, put back once the files are written so that other tests see their
    // old values.
    const int saved_output = gco_facet_output;
    const double saved_tol = facet_tol;
    // With the generator installed but the output off, writing must still succeed, and the same
    // block is then written again with facets.
    gco_facet_output = 0;
    ASSERT_EQ(put_gco_file((dir.path / "plain.rzf").string().c_str(), 1, block.items, block.count), 0);
    gco_facet_output = 1;
    facet_tol = 0.01;
    const std::string path = (dir.path / "cylinder.rzf").string();
    std::string messages;
    {
        // With debug the section's writer names the centre and size of the blocks.
        ProgressCapture capture;
        debug_on = 1;
        ASSERT_EQ(put_gco_file(path.c_str(), 1, block.items, block.count), 0);
        debug_on = 0;
        messages = capture.text();
    }
    gco_facet_output = saved_output;
    facet_tol = saved_tol;
    // The cylinder of radius 1 from z = 0 to 2: centre (0, 0, 1), box diagonal up to sqrt 12.
    double centre[3] = {9, 9, 9}, size = 0;
    // The message may have other text before it, so the numbers are read from the place where it
    // starts.
    const size_t line = messages.find("Facet blocks centre ");
    ASSERT_NE(line, std::string::npos) << messages;
    ASSERT_EQ(std::sscanf(messages.c_str() + line, "Facet blocks centre %lf %lf %lf size %lf", &centre[0], &centre[1],
                          &centre[2], &size),
              4);
    // The rim is a polygon that need not touch the circle's outermost points, so x and y may be
    // off by a little. The height is exact because both rims lie at z = 0 and z = 2.
    EXPECT_NEAR(centre[0], 0, .02);
    EXPECT_NEAR(centre[1], 0, .02);
    EXPECT_NEAR(centre[2], 1, 1e-6);
    // The corners lie on the circle, so the box can be smaller than the true one but not larger,
    // apart from rounding.
    EXPECT_LE(size, std::sqrt(12.0) + 1e-6);
    EXPECT_GE(size, std::sqrt(12.0) - .05);
    gco_block back{};
    // The reader must return the same number of entities although the file also carries the facet
    // section.
    EXPECT_EQ(read_gco_file(path.c_str(), &back), block.count);
    free_gco_block(&back);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("QNL OGL");
    ASSERT_NE(at, std::string::npos);
    // Skips the 7 characters of the keyword and the one after it.
    std::string rest = text.substr(at + 8);
    // Numbers are separated by commas in the file; as spaces they can be read with the stream
    // operator.
    for (char& ch : rest)
        if (ch == ',') ch = ' ';
    std::istringstream section(rest);
    int version = 0, count = 0, block_version = 0, npoints = 0, nfacets = 0;
    // The section starts with its version and its number of blocks. Each block has its own
    // version, followed by its point and facet counts; only the first block is read here.
    section >> version >> count >> block_version >> npoints >> nfacets;
    EXPECT_EQ(version, 1);
    EXPECT_EQ(count, 6);   // three faces, fine and coarse
    EXPECT_EQ(block_version, 1);
    EXPECT_GT(npoints, 0);
    EXPECT_GT(nfacets, 0);
}

TEST(BlockFacets, RecordBeyondSixteenBitIndicesIsWrittenEmpty)
{
    temp_folder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = (dir.path / "big.txt").string();
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    // Small for an int, but beyond 32767, the largest signed 16-bit value. The triangle below
    // really uses such indices, 35000 and 39999.
    r.npoints = r.max_points = 40000;
    // All the points are at zero, since only their number matters here. free_ogl_fsurf gives these
    // arrays back at the end.
    r.points = static_cast<double*>(std::calloc(3 * 40000, sizeof(double)));
    r.uv = static_cast<double*>(std::calloc(2 * 40000, sizeof(double)));
    r.nfacets = r.max_facets = 1;
    r.facets = static_cast<ogl_facet*>(std::calloc(1, sizeof(ogl_facet)));
    r.facets[0].nloops = 1;
    r.facets[0].loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
    const int32_t loop[4] = {3, 0, 35000, 39999};
    std::memcpy(r.facets[0].loops, loop, sizeof loop);
    gco_file_stream stream;
    ASSERT_EQ(open_gco_file_write(path.c_str(), 1, &stream), 0);
    int status = 0;
    put_facet_block(&stream, &r, &status);
    close_gco_file_write(&stream);
    // Leaving the geometry out does not count as a write error.
    EXPECT_EQ(status, 0);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file's own heading fills the first 8 characters; the numbers of the block come after it.
    ASSERT_EQ(text.substr(0, 8), "QNC GCO ") << text.substr(0, 200);
    std::string rest = text.substr(8);
    for (char& ch : rest)
        if (ch == ',') ch = ' ';
    std::istringstream body(rest);
    int version = -1, npoints = -1, nfacets = -1;
    body >> version >> npoints >> nfacets;
    EXPECT_EQ(version, 1) << text.substr(0, 200);
    // The block is still there with its version, so a reader finds its place, but both counts are
    // 0 instead of 40000 and 1.
    EXPECT_EQ(npoints, 0);
    EXPECT_EQ(nfacets, 0);
    free_ogl_fsurf(&r);
}

namespace {

// The B-rep of a rotational primitive (kind 1 sphere, 3 cylinder, 4 cone, 5 torus) made by
// the primitive builder.
struct primitive_solid {
    // The entry points at the header and the record, and the record at rec, all inside this
    // object. It must therefore stay where it was made: a copy would point into the old object and
    // release the same items again.
    entity_header header{};
    prot rec{};
    psol record{};
    gco_data entry{};
    gco_data* items = nullptr;
    int count = 0;

    primitive_solid(int kind, const double* p1, const double* p2, double v1, double v2)
    {
        header.type = GCO_PSOL;
        header.space_flag = 'm';
        header.flag_a = 'y';
        header.visible = 'y';
        header.state = 'n';
        std::memcpy(rec.origin, p1, sizeof rec.origin);
        std::memcpy(rec.axis, p2, sizeof rec.axis);
        // The meaning depends on the kind. In the cases below a sphere or cylinder has its radius
        // in v2, a cone its two end radii in v1 and v2, and a torus its ring radius and its tube
        // radius.
        rec.param1 = v1;
        rec.param2 = v2;
        rec.param3 = 1.0;
        record.type = GCO_PSOL;
        record.prim_type = kind;
        record.sub = &rec;
        entry.he_id = 41;
        entry.header = &header;
        entry.data = &record;
        // Builds a new entity array that this object owns and the destructor releases. The tests
        // check that count is above 0 before they take the solid from index 0.
        create_psol_brep(&entry, 0, &items, &count);
    }
    ~primitive_solid() { release_prim_entity_array(items, count); }
};

}  // namespace

TEST(SolidFacets, RotationalPrimitivesEncloseTheirVolume)
{
    struct prim_case {
        const char* name;
        int kind;
        double p1[3], p2[3], v1, v2, volume, area;
    };
    const double pi = M_PI;
    // The cone uses pi h / 3 (R^2 + R r + r^2) with R = 1.5, r = 0.5 and h = 2. Its side is pi (R
    // + r) times the slant sqrt(1 + 4), to which both disks are added. The torus has volume 2 pi^2
    // R r^2 and area 4 pi^2 R r with R = 3 and r = 1.
    const std::vector<prim_case> cases = {
        {"sphere", 1, {0, 0, 0}, {0, 0, 0}, 0, 2.0, 4.0 / 3.0 * pi * 8, 4 * pi * 4},
        {"cylinder", 3, {0, 0, 0}, {0, 0, 3}, 0, 1.5, pi * 2.25 * 3, 2 * pi * 1.5 * 3 + 2 * pi * 2.25},
        {"cone", 4, {0, 0, 0}, {0, 0, 2}, 1.5, 0.5, pi * 2 / 3 * (2.25 + 0.75 + 0.25),
         pi * (1.5 + 0.5) * std::sqrt(1 + 4) + pi * (2.25 + 0.25)},
        {"torus", 5, {0, 0, 0}, {0, 0, 1}, 3.0, 1.0, 2 * pi * pi * 3.0, 4 * pi * pi * 3.0},
    };
    for (const prim_case& c : cases) {
        SCOPED_TRACE(c.name);
        primitive_solid p(c.kind, c.p1, c.p2, c.v1, c.v2);
        ASSERT_GT(p.count, 0);
        double previous = 1e300;
        for (double tol : {0.05, 0.01}) {
            // Must be in place before the facets are made, and ends with each pass of the loop, so
            // the next tolerance starts from the old setting.
            Facet_Tol_Scope scope(tol);
            ogl_fsurf r;
            init_ogl_fsurf(&r);
            ASSERT_EQ(create_solid_ogl_fsurf(p.items, 0, &r), 0);
            const double v = enclosed_volume(&r, 1);
            const double error = std::fabs(v - c.volume);
            // Every facet lies within the tolerance of the surface: at most a shell of the
            // solid's area times the tolerance is cut off.
            EXPECT_LT(error, c.area * tol) << "tolerance " << tol << " volume " << v;
            // The finer tolerance may not give a larger error than the coarser one, apart from
            // rounding.
            EXPECT_LE(error, previous + 1e-9);
            previous = error;
            free_ogl_fsurf(&r);
        }
    }
}

// The faces of a closed solid are facetted apart; their facets must still meet edge to edge:
// after merging equal corners every edge is used by exactly two triangles, and the volume
// stays within the solid's area times the chord tolerance.
TEST(SolidFacets, ClosedSolidsGiveClosedMeshes)
{
    struct closed_case {
        const char* name;
        std::function<int(SolidBlock&)> hand_made;   // null for a primitive
        int kind;
        double p1[3], p2[3], v1, v2, volume, area;
    };
    const double pi = M_PI;
    // The areas set the allowed error: the box has 2 (6 + 8 + 12) = 52 and the cylinder of height
    // 2 has 4 pi + 2 pi. The cone to its apex ends in a point, so it has one disk only and a slant
    // of sqrt(2.25 + 4) = 2.5.
    const std::vector<closed_case> cases = {
        {"box", [](SolidBlock& m) { return closed_box(m, 2, 3, 4); }, 0, {}, {}, 0, 0, 24.0, 52.0},
        {"cylinder with seam", [](SolidBlock& m) { return closed_cylinder(m, 2); }, 0, {}, {}, 0, 0, 2 * pi, 6 * pi},
        // The points of the arc across angle 0 lie on the circle of every arc of the rim:
        // they belong to the arc that holds them, or they are kept from their neighbours'.
        {"cylinder with its rims in arcs",
         [](SolidBlock& m) { return closed_cylinder_of_arcs(m, 2, {1.5 * M_PI, 2.4 * M_PI}); }, 0, {}, {}, 0, 0, 2 * pi,
         6 * pi},
        {"sphere", nullptr, 1, {0, 0, 0}, {0, 0, 0}, 0, 2.0, 4.0 / 3.0 * pi * 8, 4 * pi * 4},
        {"cylinder", nullptr, 3, {0, 0, 0}, {0, 0, 3}, 0, 1.5, pi * 2.25 * 3, 2 * pi * 1.5 * 3 + 2 * pi * 2.25},
        {"cone", nullptr, 4, {0, 0, 0}, {0, 0, 2}, 1.5, 0.5, pi * 2 / 3 * (2.25 + 0.75 + 0.25),
         pi * (1.5 + 0.5) * std::sqrt(1 + 4) + pi * (2.25 + 0.25)},
        {"cone to its apex", nullptr, 4, {0, 0, 0}, {0, 0, 2}, 1.5, 0.0, pi * 2 / 3 * 2.25,
         pi * 1.5 * std::sqrt(2.25 + 4) + pi * 2.25},
        {"torus", nullptr, 5, {0, 0, 0}, {0, 0, 1}, 3.0, 1.0, 2 * pi * pi * 3.0, 4 * pi * pi * 3.0},
    };
    for (const closed_case& c : cases) {
        SCOPED_TRACE(c.name);
        // hand and prim own the entities and entries only borrows them, so both are declared
        // outside the branches and live until the tolerances are done.
        SolidBlock hand;
        std::unique_ptr<primitive_solid> prim;
        gco_data* entries = nullptr;
        int s = 0;
        if (c.hand_made) {
            s = c.hand_made(hand);
            entries = hand.entries();
        } else {
            // Held by pointer because a primitive_solid must not be moved after it is built.
            prim = std::make_unique<primitive_solid>(c.kind, c.p1, c.p2, c.v1, c.v2);
            ASSERT_GT(prim->count, 0);
            entries = prim->items;
        }
        for (double tol : {0.05, 0.01}) {
            SCOPED_TRACE("tolerance " + std::to_string(tol));
            Facet_Tol_Scope scope(tol);
            ogl_fsurf r;
            init_ogl_fsurf(&r);
            ASSERT_EQ(create_solid_ogl_fsurf(entries, s, &r), 0);
            const mesh_edge_counts edges = count_mesh_edges(r);
            // Without this check a mesh with no triangles would pass the next two, having no open
            // edges either.
            EXPECT_GT(edges.edges, 0);
            EXPECT_EQ(edges.open, 0);
            EXPECT_EQ(edges.non_manifold, 0);
            // Closed edges alone do not show that the triangles face outwards or lie near the
            // surface; the volume does.
            EXPECT_LT(std::fabs(enclosed_volume(&r, 1) - c.volume), c.area * tol);
            free_ogl_fsurf(&r);
        }
    }
}

TEST(BlockFacets, PipeWithoutItsBRepIsReportedAndLeftEmpty)
{
    // A pipe primitive whose B-rep cannot be built (here: no builder at all) marks the run,
    // reports the pipe and leaves the record empty; other primitives are passed over.
    SolidBlock m;
    ppipe* sub = static_cast<ppipe*>(gco_calloc(1, sizeof(ppipe)));
    psol* pipe = static_cast<psol*>(gco_calloc(1, sizeof(psol)));
    pipe->type = GCO_PSOL;
    pipe->prim_type = PSOL_PIPE;
    pipe->sub = sub;
    const int id = m.add(GCO_PSOL, pipe);
    // Makes building the pipe's B-rep fail for certain, so the test does not depend on what the
    // pipe's own data holds.
    set_ogl_pipe_brep_builder(nullptr);
    // The count is global and the test raises it on purpose, so the old value is kept and put back
    // at the end.
    const int saved = error_count;
    error_count = 0;
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    // The call returns 0 even though the pipe fails; the failure shows only in error_count.
    EXPECT_EQ(create_pipe_ogl_fsurf(&m.block, id, &r), 0);
    EXPECT_EQ(error_count, 1);
    EXPECT_EQ(r.nfacets, 0);
    EXPECT_EQ(r.npoints, 0);
    error_count = 0;
    // The same entity under another primitive type: now the missing builder must not matter and
    // nothing may be counted.
    pipe->prim_type = PSOL_CYLINDER;
    EXPECT_EQ(create_pipe_ogl_fsurf(&m.block, id, &r), 0);
    EXPECT_EQ(error_count, 0);
    // Makes the type agree again with the ppipe that sub holds, before the block is released.
    pipe->prim_type = PSOL_PIPE;
    error_count = saved;
}
