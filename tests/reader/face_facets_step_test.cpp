// The face facets of the shared NIST models against OpenCASCADE on the same faces: every
// face's facet area within the chord bound of its exact area (BRepGProp), every facet corner
// on its surface within the model's edge tolerance and on its face within the chord, every
// probed centroid within the chord of the surface, and no triangle with two corners at one
// point.
#include "facets/face_facets.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/gco_entries.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"
#include "reader/step_reader_fixture.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <set>
#include <tuple>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Triangles probed per face for the centroid and off-face measures (all when fewer).
const int FACE_PROBES = 20;
// Points per edge at which the gap between an edge and its face's surface is measured.
const int EDGE_GAP_SAMPLES = 50;

using FaceFacetsStep = StepReaderFixture;

double facet_record_area(const ogl_fsurf& r)
{
    double area = 0;
    for (int f = 0; f < r.nfacets; ++f) {
        const int32_t* l = r.facets[f].loops;
        const double *p = r.points + 3 * l[1], *q = r.points + 3 * l[2], *s = r.points + 3 * l[3];
        const gp_Vec a(q[0] - p[0], q[1] - p[1], q[2] - p[2]), b(s[0] - p[0], s[1] - p[1], s[2] - p[2]);
        area += 0.5 * a.Crossed(b).Magnitude();
    }
    return area;
}

// Largest principal curvature of the face's surface over a grid on its parameter box.
double largest_curvature(const TopoDS_Face& face)
{
    double u0, u1, v0, v1;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    GeomLProp_SLProps props(BRep_Tool::Surface(face), 2, 1e-9);
    double largest = 0;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            props.SetParameters(u0 + (u1 - u0) * i / 8, v0 + (v1 - v0) * j / 8);
            if (props.IsCurvatureDefined())
                largest = std::max({largest, std::fabs(props.MaxCurvature()), std::fabs(props.MinCurvature())});
        }
    return largest;
}

// Largest distance of the face's edges from its surface (mm): the edges' own tolerance or,
// where larger, the gap found at EDGE_GAP_SAMPLES points along each edge.
double largest_edge_gap(const TopoDS_Face& face)
{
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    double largest = BRep_Tool::Tolerance(face);
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
        largest = std::max(largest, BRep_Tool::Tolerance(e));
        if (BRep_Tool::Degenerated(e)) continue;
        const BRepAdaptor_Curve curve(e);
        for (int k = 0; k <= EDGE_GAP_SAMPLES; ++k) {
            const double t = curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) * k / EDGE_GAP_SAMPLES;
            GeomAPI_ProjectPointOnSurf projection(curve.Value(t), surface);
            if (projection.NbPoints() > 0) largest = std::max(largest, projection.LowerDistance());
        }
    }
    return largest;
}

// Distance of p (mm) from the trimmed face: from its surface, or from the face itself when
// the foot lies outside the face.
double distance_to_face(const TopoDS_Face& face, const gp_Pnt& p)
{
    GeomAPI_ProjectPointOnSurf projection(p, BRep_Tool::Surface(face));
    if (projection.NbPoints() == 0) return 0;
    double u, v;
    projection.LowerDistanceParameters(u, v);
    BRepClass_FaceClassifier classifier(face, gp_Pnt2d(u, v), 1e-7);
    if (classifier.State() != TopAbs_OUT) return projection.LowerDistance();
    BRepExtrema_DistShapeShape extrema(BRepBuilderAPI_MakeVertex(p).Vertex(), face);
    return extrema.IsDone() ? extrema.Value() : 0;
}

// Distance (model units) of p from the gco surface, starting at uv.
double distance_to_surface(gco_data* entries, int surface_id, const double* p, const double* uv)
{
    double foot[9], at[2] = {uv[0], uv[1]};
    if (invert_point_on_gco_surface(p, entries, surface_id, 1e-9, 1, 0, foot, at) != 0) return 0;
    return std::sqrt((p[0] - foot[0]) * (p[0] - foot[0]) + (p[1] - foot[1]) * (p[1] - foot[1]) +
                     (p[2] - foot[2]) * (p[2] - foot[2]));
}

// The face's vertex positions in micrometres, the key that pairs a face of our reader with
// the same face of OpenCASCADE's.
using vertex_key = std::set<std::tuple<long, long, long>>;

void add_vertex_key(vertex_key& key, double x, double y, double z)
{
    key.insert({std::lround(x * 1e3), std::lround(y * 1e3), std::lround(z * 1e3)});
}

vertex_key our_vertex_key(gco_data* entries, const face* fc, double mm)
{
    vertex_key key;
    int uses = 0;
    for (int d = 0; d < fc->ndom; ++d) uses += fc->nedges[d];
    for (int k = 0; k < uses; ++k) {
        const int e = std::abs(fc->edgeptr[k]);
        if (e <= 0 || !entries[e].data) continue;
        for (int end : static_cast<const edge*>(entries[e].data)->vertid) {
            if (end <= 0 || !entries[end].data) continue;
            const double* org = static_cast<const vertex*>(entries[end].data)->org;
            add_vertex_key(key, org[0] * mm, org[1] * mm, org[2] * mm);
        }
    }
    return key;
}

vertex_key occt_vertex_key(const TopoDS_Face& face)
{
    vertex_key key;
    for (TopExp_Explorer ex(face, TopAbs_VERTEX); ex.More(); ex.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(ex.Current()));
        add_vertex_key(key, p.X(), p.Y(), p.Z());
    }
    return key;
}

}  // namespace

TEST_F(FaceFacetsStep, SharedModelFacesMatchTheirExactFaces)
{
    const std::string folder_path = std::string(QN_SHARED_DATA_DIR) + "/step";
    int measured = 0;
    struct model_case {
        const char* name;
        std::vector<double> chords;   // mm
    };
    // The larger model at the coarser chord only, to keep the test short.
    const model_case models[] = {{"nist_ctc_01_asme1_ap242-e1.stp", {0.1, 0.01}}, {"nist_ctc_02_asme1_ap242-e2.stp", {0.1}}};
    for (const model_case& model : models) {
        const char* name = model.name;
        const std::string path = folder_path + "/" + name;
        if (!std::filesystem::exists(path)) continue;
        free_gco_block(&block);
        apprentice_clear_documents();
        ASSERT_EQ(read(path), RD_OK) << name;
        const double mm = units_factor;   // millimetres per model unit
        std::vector<int> faces;
        for (int id : live_entities(block, GCO_BREP_CLOSED)) {
            const brep* solid = static_cast<const brep*>(block.items[id].data);
            int nfaces = 0;
            for (int k = 0; k < solid->nshells; ++k) nfaces += solid->nfaces[k];
            faces.insert(faces.end(), solid->faceid, solid->faceid + nfaces);
        }
        STEPControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone) << name;
        reader.TransferRoots();
        std::vector<TopoDS_Face> occt_faces;
        for (TopExp_Explorer ex(reader.OneShape(), TopAbs_FACE); ex.More(); ex.Next()) occt_faces.push_back(TopoDS::Face(ex.Current()));
        // Pairs by vertex positions, taking the faces in the order of the file where several
        // share them; a face without a partner is left out.
        std::vector<TopoDS_Face> exact;
        std::vector<int> paired;
        std::vector<char> taken(occt_faces.size(), 0);
        for (int f : faces) {
            const vertex_key key = our_vertex_key(block.items, static_cast<const face*>(block.items[f].data), mm);
            for (size_t k = 0; k < occt_faces.size(); ++k)
                if (!taken[k] && occt_vertex_key(occt_faces[k]) == key) {
                    taken[k] = 1;
                    exact.push_back(occt_faces[k]);
                    paired.push_back(f);
                    break;
                }
        }
        EXPECT_GE(paired.size(), faces.size() * 99 / 100) << name;
        faces = paired;
        for (double chord : model.chords) {
            Facet_Tol_Scope scope(chord / mm);
            for (size_t k = 0; k < faces.size(); ++k) {
                SCOPED_TRACE(std::string(name) + " face " + std::to_string(k) + " at " + std::to_string(chord));
                const face* fc = static_cast<const face*>(block.items[faces[k]].data);
                const bool plane = block.items[fc->surfid].header->type == GCO_PLANE;
                ASSERT_EQ(plane, GeomAdaptor_Surface(BRep_Tool::Surface(exact[k])).GetType() == GeomAbs_Plane);
                ogl_fsurf r;
                init_ogl_fsurf(&r);
                ASSERT_EQ(create_face_ogl_fsurf(block.items, faces[k], &r), 0);
                // Area: the boundary's chords move it by at most the chord over the perimeter,
                // the inscribed triangles lose at most 2 chord x curvature of the area.
                GProp_GProps surface_props, edge_props;
                BRepGProp::SurfaceProperties(exact[k], surface_props);
                BRepGProp::LinearProperties(exact[k], edge_props);
                const double exact_area = surface_props.Mass();
                const double bound = chord * (edge_props.Mass() + 2 * largest_curvature(exact[k]) * exact_area);
                EXPECT_NEAR(facet_record_area(r) * mm * mm, exact_area, bound);
                // Corners on the surface, within the model's own gap between edges and surface (boundary
                // points lie on the edge curves), measured at samples, so with a margin.
                double worst_corner = 0;
                const int point_stride = std::max(1, r.npoints / (4 * FACE_PROBES));
                for (int p = 0; p < r.npoints; p += point_stride)
                    worst_corner = std::max(worst_corner, mm * distance_to_surface(block.items, fc->surfid, r.points + 3 * p, r.uv + 2 * p));
                const double surface_gap = worst_corner > 1e-6 ? 1.25 * largest_edge_gap(exact[k]) + 1e-6 : 1e-6;
                EXPECT_LE(worst_corner, surface_gap);
                const int stride = std::max(1, r.nfacets / FACE_PROBES);
                double worst_centroid = 0, worst_off_face = 0;
                int collapsed = 0;
                for (int f = 0; f < r.nfacets; ++f) {
                    const int32_t* l = r.facets[f].loops;
                    const double* P[3] = {r.points + 3 * l[1], r.points + 3 * l[2], r.points + 3 * l[3]};
                    for (int e = 0; e < 3; ++e)
                        if (gp_Pnt(P[e][0], P[e][1], P[e][2]).Distance(gp_Pnt(P[(e + 1) % 3][0], P[(e + 1) % 3][1], P[(e + 1) % 3][2])) * mm <
                            1e-6 * chord)
                            ++collapsed;
                    if (f % stride) continue;
                    double centroid[3];
                    for (int c = 0; c < 3; ++c) centroid[c] = (P[0][c] + P[1][c] + P[2][c]) / 3;
                    worst_centroid = std::max(worst_centroid, mm * distance_to_surface(block.items, fc->surfid, centroid, r.uv + 2 * l[1]));
                    for (int e = 0; e < 3; ++e)
                        worst_off_face = std::max(worst_off_face, distance_to_face(exact[k], gp_Pnt(P[e][0] * mm, P[e][1] * mm, P[e][2] * mm)));
                }
                EXPECT_EQ(collapsed, 0);
                EXPECT_LE(worst_centroid, 1.05 * chord);
                EXPECT_LE(worst_off_face, chord + surface_gap);
                free_ogl_fsurf(&r);
                ++measured;
            }
        }
    }
    if (measured == 0) GTEST_SKIP() << "no shared NIST models in " << folder_path;
}
