// Shrink wrap against OpenCASCADE's BRepAlgoAPI_Defeaturing on the same plates: a 10 x 10 x 4
// plate with a blind or through hole of n flat walls (n = 4 .. 64) removed by ours
// (shrink_wrap_solid, hole size limit off) and by theirs (the same hole faces given to
// BRepAlgoAPI_Defeaturing). Plain timing program: per case the time of each (median of the
// repetitions), the ratio ours / theirs, and each result's volume less the plate's full volume.
#include "brep/validate/plate_fixture.h"
#include "brep/validate/shrink_wrap.h"
#include "model/settings.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Defeaturing.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int REPETITIONS = 15;
const double FULL_VOLUME = PLATE_WIDTH * PLATE_DEPTH * PLATE_HEIGHT;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double shape_volume(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// Their plate: the box less the n-gon prism of our fixture's hole.
TopoDS_Shape their_plate(plate_feature feature, int sides, TopTools_ListOfShape* hole_faces)
{
    TopoDS_Shape box = BRepPrimAPI_MakeBox(PLATE_WIDTH, PLATE_DEPTH, PLATE_HEIGHT).Shape();
    const double bottom = feature == PLATE_THROUGH_HOLE ? -1.0 : PLATE_HEIGHT - PLATE_FEATURE_DEPTH;
    BRepBuilderAPI_MakePolygon ring;
    for (int i = 0; i < sides; i++) {
        const double a = 2.0 * M_PI * i / sides + 0.1;
        ring.Add(gp_Pnt(PLATE_WIDTH / 2 + PLATE_FEATURE_RADIUS * std::cos(a),
                        PLATE_DEPTH / 2 + PLATE_FEATURE_RADIUS * std::sin(a), bottom));
    }
    ring.Close();
    TopoDS_Face base = BRepBuilderAPI_MakeFace(ring.Wire()).Face();
    TopoDS_Shape prism = BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, PLATE_HEIGHT + 1.0 - bottom)).Shape();
    TopoDS_Shape plate = BRepAlgoAPI_Cut(box, prism).Shape();
    // The hole's faces: those off the six sides of the box.
    for (TopExp_Explorer f(plate, TopAbs_FACE); f.More(); f.Next()) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(f.Current(), props);
        const gp_Pnt c = props.CentreOfMass();
        const double e = 1e-7;
        const bool on_side = c.X() < e || c.X() > PLATE_WIDTH - e || c.Y() < e || c.Y() > PLATE_DEPTH - e ||
                             c.Z() < e || c.Z() > PLATE_HEIGHT - e;
        if (!on_side) hole_faces->Append(f.Current());
    }
    return plate;
}

}  // namespace

int main()
{
    setenv("QN_LIMIT_HOLE_SIZE_OFF", "1", 1);
    std::printf("%-14s %6s %12s %12s %10s %14s %14s\n", "case", "faces", "ours ms", "theirs ms", "ratio",
                "ours dV", "theirs dV");
    const plate_feature features[] = {PLATE_BLIND_HOLE, PLATE_THROUGH_HOLE};
    for (plate_feature feature : features) {
        for (int sides : {4, 8, 16, 32, 64}) {
            std::vector<double> ours, theirs;
            double our_volume = 0, their_volume = 0;
            int faces = 0;
            for (int r = 0; r < REPETITIONS; r++) {
                PlateModel m;
                const plate_ids ids = m.build_plate(feature, sides);
                faces = 6 + (int)ids.walls.size() + (ids.floor >= 0 ? 1 : 0);
                int count = 0;
                int* list = nullptr;
                const auto start = std::chrono::steady_clock::now();
                const int result = shrink_wrap_solid(&m.block, ids.solid, &count, &list);
                ours.push_back(seconds_since(start));
                our_volume = result == 0 && count == 1 ? polygon_solid_volume(m.entries(), list[0]) : NAN;
                std::free(list);
            }
            TopTools_ListOfShape hole_faces;
            const TopoDS_Shape plate = their_plate(feature, sides, &hole_faces);
            for (int r = 0; r < REPETITIONS; r++) {
                const auto start = std::chrono::steady_clock::now();
                BRepAlgoAPI_Defeaturing defeaturing;
                defeaturing.SetShape(plate);
                defeaturing.AddFacesToRemove(hole_faces);
                defeaturing.SetRunParallel(false);
                defeaturing.Build();
                theirs.push_back(seconds_since(start));
                their_volume = defeaturing.IsDone() ? shape_volume(defeaturing.Shape()) : NAN;
            }
            const double a = median(ours), b = median(theirs);
            char name[32];
            std::snprintf(name, sizeof name, "%s %d", feature == PLATE_BLIND_HOLE ? "blind" : "through", sides);
            std::printf("%-14s %6d %12.4f %12.4f %10.4f %14.3e %14.3e\n", name, faces, 1e3 * a, 1e3 * b, a / b,
                        our_volume - FULL_VOLUME, their_volume - FULL_VOLUME);
        }
    }
    return 0;
}
