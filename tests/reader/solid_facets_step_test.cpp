// The facets of the closed solids the reader makes of STEP files meet edge to edge: solids
// made and written with OpenCASCADE (a box, a cylinder, a plate with a round hole, whole and
// half spheres, a torus, a sphere with a hole through it, a prism lofted through turning
// sections) and, when present, the shared NIST models, each facetted whole with
// create_solid_ogl_fsurf. After merging equal corners every edge of a made solid is used by
// exactly two triangles and its volume lies within its area times the chord of the closed
// form, and every corner lies on the surface of a face of the solid as OpenCASCADE evaluates
// it; no closed solid of the shared models keeps an open edge at the coarser chord.
#include "facets/face_facets.h"
#include "facets/facet_check_support.h"
#include "model/gco_entries.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"
#include "platform/occt/step_reader_allocations.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"
#include "reader/step_reader_fixture.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>


namespace {

const double CHORDS_MM[] = {0.1, 0.01};
// A corner lies on its face's surface when it is this close to it (mm): the solids are made
// with OpenCASCADE's tolerance of 1e-7 mm, and the surface evaluations agree far closer.
const double CORNER_ON_SURFACE_MM = 1e-6;

// Largest distance (mm) of a corner of the record (in model units of `mm_per_unit` mm) from
// the nearest surface of a face of the shape (in mm).
double largest_corner_offset(const TopoDS_Shape& shape, const ogl_fsurf& r, double mm_per_unit)
{
    std::vector<Handle(Geom_Surface)> surfaces;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
        surfaces.push_back(BRep_Tool::Surface(TopoDS::Face(ex.Current())));
    std::vector<char> used(static_cast<size_t>(r.npoints), 0);
    for (int f = 0; f < r.nfacets; ++f)
        for (int k = 1; k <= 3; ++k) used[r.facets[f].loops[k]] = 1;
    double worst = 0;
    for (int p = 0; p < r.npoints; ++p) {
        if (!used[p]) continue;
        const gp_Pnt corner(r.points[3 * p] * mm_per_unit, r.points[3 * p + 1] * mm_per_unit, r.points[3 * p + 2] * mm_per_unit);
        double nearest = 1e300;
        for (const Handle(Geom_Surface)& surface : surfaces) {
            GeomAPI_ProjectPointOnSurf projection(corner, surface);
            if (projection.NbPoints() > 0) nearest = std::min(nearest, projection.LowerDistance());
        }
        worst = std::max(worst, nearest);
    }
    return worst;
}

class SolidFacetsStep : public StepReaderFixture {
protected:
    // Facets the closed solid at the chord (mm) and gives its edge counts and enclosed volume
    // (mm^3); with `made`, the largest distance of a corner from the surfaces of its faces.
    mesh_edge_counts facet_solid(int solid, double chord_mm, double* volume_mm3, int* triangles,
                                 const TopoDS_Shape* made = nullptr, double* corner_offset_mm = nullptr)
    {
        Facet_Tol_Scope scope(chord_mm / units_factor);
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        EXPECT_EQ(create_solid_ogl_fsurf(block.items, solid, &r), 0);
        const mesh_edge_counts edges = count_mesh_edges(r);
        *volume_mm3 = enclosed_volume(&r, 1) * units_factor * units_factor * units_factor;
        *triangles = r.nfacets;
        if (made && corner_offset_mm) *corner_offset_mm = largest_corner_offset(*made, r, units_factor);
        free_ogl_fsurf(&r);
        return edges;
    }

    // Reads each shared NIST model present and calls check with the edge counts of each of
    // its closed solids facetted at the coarser chord.
    void for_each_shared_solid(const std::function<void(const mesh_edge_counts&)>& check)
    {
        const std::string folder_path = std::string(QN_SHARED_DATA_DIR) + "/step";
        for (const char* name : {"nist_ctc_01_asme1_ap242-e1.stp", "nist_ctc_02_asme1_ap242-e2.stp"}) {
            SCOPED_TRACE(name);
            const std::string path = folder_path + "/" + name;
            if (!std::filesystem::exists(path)) continue;
            free_gco_block(&block);
            apprentice_clear_documents();
            ASSERT_EQ(read(path), RD_OK);
            for (int solid : live_entities(block, GCO_BREP_CLOSED)) {
                SCOPED_TRACE("solid " + std::to_string(solid));
                double volume = 0;
                int triangles = 0;
                const mesh_edge_counts edges = facet_solid(solid, CHORDS_MM[0], &volume, &triangles);
                EXPECT_GT(triangles, 0);
                check(edges);
            }
        }
    }
};

TopoDS_Shape through_hole(const TopoDS_Shape& body, double radius, double z0, double length)
{
    const TopoDS_Shape tool = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, z0), gp_Dir(0, 0, 1)), radius, length).Shape();
    return BRepAlgoAPI_Cut(body, tool).Shape();
}

// A prism of `sides` sides on a circle of the radius (mm) whose sections turn by `turn`
// (radians) over its height, lofted smoothly through `sections` + 1 of them: its sides are
// B-spline faces that wind like a thread's flanks, each meeting its neighbours along a
// twisted edge and the end faces along a straight one.
TopoDS_Shape twisted_prism(int sides, double radius, double height, double turn, int sections)
{
    BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False);
    for (int k = 0; k <= sections; ++k) {
        const double z = height * k / sections, start = turn * k / sections;
        BRepBuilderAPI_MakePolygon polygon;
        for (int i = 0; i < sides; ++i) {
            const double a = start + 2 * M_PI * i / sides;
            polygon.Add(gp_Pnt(radius * std::cos(a), radius * std::sin(a), z));
        }
        polygon.Close();
        loft.AddWire(polygon.Wire());
    }
    loft.Build();
    return loft.Shape();
}

// A cylinder of radius r1 and height h1 standing on one of radius r2 and height h2, fused
// into one solid: where the radii differ little, the ring between them is a narrow face.
TopoDS_Shape stepped_cylinder(double r1, double r2, double h1, double h2)
{
    const TopoDS_Shape lower = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), r2, h2).Shape();
    const TopoDS_Shape upper = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, h2), gp_Dir(0, 0, 1)), r1, h1).Shape();
    return BRepAlgoAPI_Fuse(lower, upper).Shape();
}

TEST_F(SolidFacetsStep, MadeSolidsGiveClosedMeshesWithTheirVolume)
{
    // volume and area 0: OpenCASCADE's of the made shape.
    struct made_case {
        const char* name;
        std::function<TopoDS_Shape()> make;
        double volume, area;   // mm^3, mm^2
    };
    const double pi = M_PI;
    // The sphere of radius 20 with a hole of radius 8 through its centre: a ring of height
    // 2h, h = sqrt(20^2 - 8^2), whose volume is 4/3 pi h^3.
    const double h = std::sqrt(400.0 - 64.0);
    const std::vector<made_case> cases = {
        {"box", [] { return BRepPrimAPI_MakeBox(20, 30, 40).Shape(); }, 24000.0, 2 * (600.0 + 800.0 + 1200.0)},
        {"cylinder", [] { return BRepPrimAPI_MakeCylinder(10, 30).Shape(); }, pi * 100 * 30, 2 * pi * 10 * 30 + 2 * pi * 100},
        {"plate with a hole",
         [] { return through_hole(BRepPrimAPI_MakeBox(gp_Pnt(-20, -15, 0), 40, 30, 10).Shape(), 6, -5, 20); },
         12000.0 - pi * 36 * 10, 2 * (1200.0 - pi * 36) + 2 * 70.0 * 10 + 2 * pi * 6 * 10},
        // A whole sphere is one face bounded by its seam and poles alone, which keeps no loop
        // and covers its whole surface; a half sphere and a torus keep loops on a surface
        // with poles or closed both ways.
        {"sphere", [] { return BRepPrimAPI_MakeSphere(20).Shape(); }, 4.0 / 3.0 * pi * 8000, 4 * pi * 400},
        {"small sphere off the origin on a slanted axis",
         [] { return BRepPrimAPI_MakeSphere(gp_Ax2(gp_Pnt(120, -40, 35), gp_Dir(1, 2, 3)), 0.75).Shape(); },
         4.0 / 3.0 * pi * 0.421875, 4 * pi * 0.5625},
        {"half sphere", [] { return BRepPrimAPI_MakeSphere(20, 0, M_PI / 2).Shape(); }, 2.0 / 3.0 * pi * 8000,
         2 * pi * 400 + pi * 400},
        {"torus", [] { return BRepPrimAPI_MakeTorus(20, 5).Shape(); }, 2 * pi * pi * 20 * 25, 4 * pi * pi * 20 * 5},
        {"sphere with a hole", [] { return through_hole(BRepPrimAPI_MakeSphere(20).Shape(), 8, -30, 60); },
         4.0 / 3.0 * pi * h * h * h, 2 * pi * 20 * 2 * h + 2 * pi * 8 * 2 * h},
        // Each face facetted on its own puts grid crossings on its boundary between the edge
        // points: the neighbour takes them into its facets, so they must lie on the edge.
        {"twisted prism", [=] { return twisted_prism(4, 4, 8, pi / 2, 4); }, 0, 0},
        // A ring 0.02 mm wide where a cylinder steps out, narrower than the seam tolerances
        // at either chord: the points of its outer edge lie as near the inner edge as those
        // of the inner cylinder, but belong to another edge of the model.
        {"cylinder with a narrow step", [] { return stepped_cylinder(2, 2.02, 2, 2); }, 0, 0},
    };
    for (const made_case& c : cases) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        apprentice_clear_documents();
        const std::string name = std::string(c.name) + ".step";
        const TopoDS_Shape made = c.make();
        double exact_volume = c.volume, exact_area = c.area;
        if (exact_volume == 0) {
            GProp_GProps volume_props, area_props;
            BRepGProp::VolumeProperties(made, volume_props);
            BRepGProp::SurfaceProperties(made, area_props);
            exact_volume = volume_props.Mass();
            exact_area = area_props.Mass();
        }
        ASSERT_EQ(read(write_step(made, name)), RD_OK);
        const std::vector<int> solids = live_entities(block, GCO_BREP_CLOSED);
        ASSERT_EQ(solids.size(), 1u);
        for (double chord : CHORDS_MM) {
            SCOPED_TRACE("chord " + std::to_string(chord));
            double volume = 0;
            int triangles = 0;
            double corner_offset = 1e300;
            const mesh_edge_counts edges = facet_solid(solids[0], chord, &volume, &triangles, &made, &corner_offset);
            EXPECT_GT(triangles, 0);
            EXPECT_LT(corner_offset, CORNER_ON_SURFACE_MM);
            EXPECT_EQ(edges.open, 0);
            EXPECT_EQ(edges.non_manifold, 0);
            // Every facet lies within the chord of the surface: at most a shell of the area
            // times the chord is cut off or added.
            EXPECT_LT(std::fabs(volume - exact_volume), exact_area * chord) << "volume " << volume;
        }
    }
}

// Segments of a full circle of radius r whose chords stay within tol of it: the arc step
// 2 acos(1 - tol / r), at most 3.14159 / 6.
int circle_segments(double r, double tol)
{
    const double largest_step = 3.14159 / 6;
    const double step = tol > r ? largest_step : std::min(largest_step, 2 * std::acos(1 - tol / r));
    return static_cast<int>(std::ceil(2 * M_PI / step));
}

// A cylinder takes no more triangles than its sampling asks for: each circle edge holds
// its points at a tenth of the chord, and the crossings of the side's grid (lines at the
// chord's angular step, and their diagonals); each cap is a fan of those points and the
// side a strip between the two circles.
TEST_F(SolidFacetsStep, CylinderTrianglesFollowItsSampling)
{
    const double radius = 10, length = 30;
    const TopoDS_Shape made = BRepPrimAPI_MakeCylinder(radius, length).Shape();
    ASSERT_EQ(read(write_step(made, "cylinder.step")), RD_OK);
    const std::vector<int> solids = live_entities(block, GCO_BREP_CLOSED);
    ASSERT_EQ(solids.size(), 1u);
    for (double chord : CHORDS_MM) {
        SCOPED_TRACE("chord " + std::to_string(chord));
        const int edge_points = circle_segments(radius, chord / 10);
        const int grid_cells = circle_segments(radius, chord);
        const int circle_points = edge_points + 2 * grid_cells + 1;
        double volume = 0;
        int triangles = 0;
        const mesh_edge_counts edges = facet_solid(solids[0], chord, &volume, &triangles);
        EXPECT_EQ(edges.open, 0);
        EXPECT_GT(triangles, 4 * edge_points - 4);
        EXPECT_LE(triangles, 4 * circle_points);
    }
}

// The seams between the faces of the shared models' closed solids are closed: no triangle
// edge stays open.
TEST_F(SolidFacetsStep, SharedModelsHaveNoOpenEdge)
{
    int measured = 0;
    for_each_shared_solid([&](const mesh_edge_counts& edges) {
        EXPECT_EQ(edges.open, 0);
        ++measured;
    });
    if (measured == 0) GTEST_SKIP() << "no shared NIST models in " << QN_SHARED_DATA_DIR;
}

}  // namespace

