// Exact solids in JT files: a box, a cylinder and a sphere built as gco B-rep solids are written
// as JT B-rep by the writer, meshed face by face by the toolkit stand-in through the kernel
// hooks, and read back with the project's JT reader: each face's triangles (one colour per face)
// cover the face's closed-form area within what the chord allows.
#include "jtout/geometry/jt_brep_writer.h"

#include "jtout/geometry/structure_services.h"
#include "geom/eval/geom_test_support.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/psk_jt/jt_export_fixture.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

// A gco solid under construction: shared vertices, edges on their curves, faces of uses.
struct SolidModel {
    TestBlock block;
    std::vector<int> faces;
    std::vector<double> face_areas;   // closed-form area of each face, in order

    gco_data* entries() { return block.entries(); }
    int vertex_at(double x, double y, double z)
    {
        vertex* v = create_vertex(-1);
        v->org[0] = x;
        v->org[1] = y;
        v->org[2] = z;
        return block.add(GCO_VERTEX, v);
    }
    int edge_on(int curve_type, void* curve, int from, int to)
    {
        const int curve_id = block.add(curve_type, curve);
        const int32_t face_ids[2] = {-1, -1}, verts[2] = {from, to};
        return block.add(GCO_EDGE, create_edge(EDGE_IDS, curve_id, 0, face_ids, verts));
    }
    void face_on(int type, void* surface, const std::vector<std::vector<std::pair<int, int>>>& loops, int dirn,
                 double area)
    {
        const int surface_id = block.add(type, surface);
        int total = 0;
        for (const auto& l : loops) total += (int)l.size();
        face* f = create_face(FACE_ARRAYS, -1, surface_id, (int)loops.size(), total, dirn);
        int k = 0;
        for (size_t l = 0; l < loops.size(); ++l) {
            f->nedges[l] = (int)loops[l].size();
            for (const auto& use : loops[l]) {
                f->edgeptr[k] = use.first;
                f->direction[k++] = use.second;
            }
        }
        faces.push_back(block.add(GCO_FACE, f));
        face_areas.push_back(area);
    }
    int solid()
    {
        const int32_t count = (int32_t)faces.size();
        return block.add(GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, &count, faces.data()));
    }
};

plane* plane_through(const double* org, const double* u, const double* v)
{
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double d = -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]);
    return create_plane(2500, n[0], n[1], n[2], d, org, u, v);
}

const double A = 20, B = 30, C = 40;   // box edges (mm)
const double R = 10, H = 50;           // cylinder radius and height; sphere radius (mm)

// The box [0, A] x [0, B] x [0, C]: faces wound anticlockwise seen from outside, each edge
// shared by two faces used in opposite senses.
void build_box(SolidModel& m)
{
    int v[8];
    for (int i = 0; i < 8; ++i) v[i] = m.vertex_at(i & 1 ? A : 0, i & 2 ? B : 0, i & 4 ? C : 0);
    std::map<std::pair<int, int>, int> edges;
    auto use = [&](int a, int b) {
        const std::pair<int, int> key(std::min(a, b), std::max(a, b));
        if (!edges.count(key)) {
            const vertex* p = (const vertex*)m.entries()[v[key.first]].data;
            const vertex* q = (const vertex*)m.entries()[v[key.second]].data;
            edges[key] = m.edge_on(GCO_STRING, make_string({p->org[0], p->org[1], p->org[2], q->org[0], q->org[1], q->org[2]}),
                                   v[key.first], v[key.second]);
        }
        return std::make_pair(edges[key], a < b ? 1 : -1);
    };
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        const vertex* c[4];
        for (int k = 0; k < 4; ++k) c[k] = (const vertex*)m.entries()[v[q[k]]].data;
        double u[3], w[3], lu = 0, lw = 0;
        for (int k = 0; k < 3; ++k) {
            u[k] = c[1]->org[k] - c[0]->org[k];
            w[k] = c[3]->org[k] - c[0]->org[k];
            lu += u[k] * u[k];
            lw += w[k] * w[k];
        }
        const double area = std::sqrt(lu * lw);
        for (int k = 0; k < 3; ++k) {
            u[k] /= std::sqrt(lu);
            w[k] /= std::sqrt(lw);
        }
        m.face_on(GCO_PLANE, plane_through(c[0]->org, u, w),
                  {{use(q[0], q[1]), use(q[1], q[2]), use(q[2], q[3]), use(q[3], q[0])}}, 1, area);
    }
}

// The cylinder of radius R about z from 0 to H: the side bounded by its two rims and a seam
// used both ways, and two discs.
void build_cylinder(SolidModel& m)
{
    const double o[3] = {0, 0, 0}, top_centre[3] = {0, 0, H};
    const int v0 = m.vertex_at(R, 0, 0), v1 = m.vertex_at(R, 0, H);
    const int bottom = m.edge_on(GCO_CONIC, make_arc(o, R, 0, TWO_PI), v0, v0);
    const int top = m.edge_on(GCO_CONIC, make_arc(top_centre, R, 0, TWO_PI), v1, v1);
    const int seam = m.edge_on(GCO_STRING, make_string({R, 0, 0, R, 0, H}), v0, v1);
    m.face_on(GCO_CYLINDER, create_cylinder(3002, R, o), {{{bottom, 1}, {seam, 1}, {top, -1}, {seam, -1}}}, 1,
              TWO_PI * R * H);
    const double x[3] = {1, 0, 0}, minus_y[3] = {0, -1, 0}, y[3] = {0, 1, 0};
    m.face_on(GCO_PLANE, plane_through(o, x, minus_y), {{{bottom, -1}}}, 1, PI * R * R);
    m.face_on(GCO_PLANE, plane_through(top_centre, x, y), {{{top, 1}}}, 1, PI * R * R);
}

// The sphere of radius R about the origin as two halves between the meridians at longitudes 0
// and pi, each closed at the poles by degenerate uses; each half on its own sphere surface.
void build_sphere(SolidModel& m)
{
    const double o[3] = {0, 0, 0};
    const int south = m.vertex_at(0, 0, -R), north = m.vertex_at(0, 0, R);
    auto meridian = [&](double longitude) {
        const double x[3] = {std::cos(longitude), std::sin(longitude), 0};
        const double n[3] = {std::sin(longitude), -std::cos(longitude), 0};   // n x x = z
        return m.edge_on(GCO_CONIC, make_arc(o, R, -PI / 2, PI / 2, x, n), south, north);
    };
    const int m0 = meridian(0), m1 = meridian(PI);
    m.face_on(GCO_SPHERE, create_sphere(3202, R, o), {{{m0, 1}, {0, 1}, {m1, -1}, {0, 1}}}, 1, 2 * PI * R * R);
    m.face_on(GCO_SPHERE, create_sphere(3202, R, o), {{{m1, 1}, {0, 1}, {m0, -1}, {0, 1}}}, 1, 2 * PI * R * R);
}

// Each face written gets its own diffuse colour: red (k + 1) / 64 for the k-th face written.
std::vector<int> coloured_faces;
JtkMaterial* colour_per_face(gco_data*, int face_id, face*)
{
    coloured_faces.push_back(face_id);
    JtkMaterial* material = JtkEntityFactory::createMaterial();
    const float rgba[4] = {(float)coloured_faces.size() / 64.0f, 0.5f, 0.5f, 1.0f};
    material->setDiffuseColour(rgba);
    return material;
}

class JtBrepFiles : public JtExportTest {
protected:
    void TearDown() override
    {
        set_jt_structure_services(nullptr);
        coloured_faces.clear();
        JtExportTest::TearDown();
    }
};

TEST_F(JtBrepFiles, EveryFaceMeshCoversItsExactArea)
{
    const double chord_m = 1e-5;
    PskJtMeshSettings settings;
    settings.chord_m = chord_m;
    settings.angle = 1.5;   // the chord, not the angle, decides
    start(&settings);
    jt_structure_services services = {};
    services.entity_material = colour_per_face;
    set_jt_structure_services(&services);

    SolidModel box, cylinder, sphere;
    build_box(box);
    build_cylinder(cylinder);
    build_sphere(sphere);
    JtkPart* part = JtkEntityFactory::createPart("solids");
    part->ref();
    part->setUnits(JtkMILLIMETERS);
    JtkBrep* brep = JtkEntityFactory::createBrep();
    std::map<int, double> area_of_colour;   // by the face's number in writing order
    std::map<int, bool> curved_colour;
    for (SolidModel* m : {&box, &cylinder, &sphere}) {
        const int solid = m->solid();
        int status = -1;
        JtkRegion* region = WR_Brep_to_JT(m->entries(), solid, &status, nullptr, 0);
        ASSERT_NE(nullptr, region);
        ASSERT_EQ((int)m->faces.size(), region->getShell(0)->numFaces());
        brep->addRegion(region);
        for (size_t i = 0; i < m->faces.size(); ++i) {
            const int k = (int)coloured_faces.size() - (int)m->faces.size() + (int)i + 1;
            area_of_colour[k] = m->face_areas[i];
            curved_colour[k] = m != &box;
        }
    }
    part->setBrep(brep);
    EXPECT_EQ(0, export_part(part));
    ASSERT_TRUE(exported_);
    JtShapesRead read;
    read_back("solids.jt", &read);
    ASSERT_EQ(area_of_colour.size(), read.shapes.size());
    const double chord_mm = chord_m * 1000;
    for (const JtReadElement* shape : read.shapes) {
        const float* diffuse = shape_diffuse(read.file, *shape);
        ASSERT_NE(nullptr, diffuse);
        const int k = (int)std::lround(diffuse[0] * 64);
        ASSERT_TRUE(area_of_colour.count(k)) << k;
        SCOPED_TRACE(k);
        const double exact = area_of_colour[k];
        const double error = exact - shape_area(*shape);
        // Inscribed meshes lose area on curved faces (about 4/3 chord / R of it), none on planes.
        EXPECT_GT(error, -1e-6 * exact);
        if (curved_colour[k])
            EXPECT_LT(error, 2 * chord_mm / R * exact);
        else
            EXPECT_LT(error, 1e-6 * exact);
        area_of_colour.erase(k);
    }
    EXPECT_TRUE(area_of_colour.empty());
    part->unref();
}

}  // namespace
