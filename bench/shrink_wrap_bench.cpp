// Shrink wrap against OpenCASCADE's BRepAlgoAPI_Defeaturing on the same plates: a 10 x 10 x 4
// plate with a blind or through hole of n flat walls (n = 4 .. 64) removed by ours
// (shrink_wrap_solid, hole size limit off) and by theirs (the same hole faces given to
// BRepAlgoAPI_Defeaturing). Each case is timed in CPU time (the removal only; the plates are
// built outside the timing), the two sides alternated round by round after the same warm-up: per
// case the least and median time of each side and of the round-by-round ratio ours / theirs, and
// each result's volume less the plate's full volume. Check: every run of both sides gives one
// solid whose volume is the full plate's within 1e-9 of it (else CHECK FAILED). Options:
// --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const double SAME_VOLUME = 1e-9;   // relative to the full volume: the hole filled exactly
const double FULL_VOLUME = PLATE_WIDTH * PLATE_DEPTH * PLATE_HEIGHT;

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

// Whether a result's volume is the full plate's.
bool full_volume(double volume)
{
    return std::fabs(volume - FULL_VOLUME) <= SAME_VOLUME * FULL_VOLUME;
}

// One shrink wrap of a fresh plate of ours: its CPU seconds, -1 when it failed or left another
// volume; the faces of the plate and the result's volume into *faces and *volume.
double time_ours(plate_feature feature, int sides, int* faces, double* volume)
{
    PlateModel m;
    const plate_ids ids = m.build_plate(feature, sides);
    *faces = 6 + (int)ids.walls.size() + (ids.floor >= 0 ? 1 : 0);
    int count = 0;
    int* list = nullptr;
    const double start = bench_process_cpu_s();
    const int result = shrink_wrap_solid(&m.block, ids.solid, &count, &list);
    const double seconds = bench_process_cpu_s() - start;
    *volume = result == 0 && count == 1 ? polygon_solid_volume(m.entries(), list[0]) : NAN;
    std::free(list);
    return full_volume(*volume) ? seconds : -1.0;
}

// One defeaturing of their plate: its CPU seconds, -1 when it failed or left another volume;
// the result's volume into *volume.
double time_theirs(const TopoDS_Shape& plate, const TopTools_ListOfShape& hole_faces, double* volume)
{
    const double start = bench_process_cpu_s();
    BRepAlgoAPI_Defeaturing defeaturing;
    defeaturing.SetShape(plate);
    defeaturing.AddFacesToRemove(hole_faces);
    defeaturing.SetRunParallel(false);
    defeaturing.Build();
    const double seconds = bench_process_cpu_s() - start;
    *volume = defeaturing.IsDone() ? shape_volume(defeaturing.Shape()) : NAN;
    return full_volume(*volume) ? seconds : -1.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const cpu_round_options options = parse_cpu_round_options(argc, argv);
    setenv("QN_LIMIT_HOLE_SIZE_OFF", "1", 1);
    std::printf("CPU time per plate, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: every run\n"
                "gives the full plate's volume within %g of it (else CHECK FAILED).\n\n",
                options.rounds, SAME_VOLUME);
    std::printf("%-14s %6s %19s %19s %15s %14s %14s\n", "case", "faces", "ours ms min/med", "theirs ms min/med",
                "ratio", "ours dV", "theirs dV");
    const plate_feature features[] = {PLATE_BLIND_HOLE, PLATE_THROUGH_HOLE};
    for (plate_feature feature : features) {
        for (int sides : {4, 8, 16, 32, 64}) {
            char name[32];
            std::snprintf(name, sizeof name, "%s %d", feature == PLATE_BLIND_HOLE ? "blind" : "through", sides);
            if (!bench_row_selected(options, name)) continue;
            double our_volume = 0, their_volume = 0;
            int faces = 0;
            TopTools_ListOfShape hole_faces;
            const TopoDS_Shape plate = their_plate(feature, sides, &hole_faces);
            const cpu_row_times t = time_self_timed_row_alternating(
                [&] { return time_ours(feature, sides, &faces, &our_volume); },
                [&] { return time_theirs(plate, hole_faces, &their_volume); }, options.rounds, options.seconds);
            std::printf("%-14s %6d %19s %19s %15s %14.3e %14.3e%s\n", name, faces, bench_min_med(t.ours, 1e3, 4).c_str(),
                        bench_min_med(t.theirs, 1e3, 4).c_str(), bench_min_med(t.ratio, 1, 4).c_str(),
                        our_volume - FULL_VOLUME, their_volume - FULL_VOLUME,
                        t.ours_passed && t.theirs_passed ? "" : "  CHECK FAILED");
        }
    }
    return 0;
}
