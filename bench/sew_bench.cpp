// Face sewing against BRepBuilderAPI_Sewing at the same tolerance, on the same faces: exploded
// solids (a cube with gaps below the tolerance, a capped cylinder, a torus and a sphere), the
// closed solids of the STEP models the reader loads, and a synthetic set of 10,002 faces (1,667
// exploded cubes). Each row is timed in CPU time, the sewing only (the faces made afresh for
// every run, outside the timing), the two sides alternated round by round after the same
// warm-up. Prints one table: the least and median time of each side and of the round-by-round
// ratio ours / theirs, the free edges each leaves, whether each result is closed, and the volume
// difference (ours against theirs). Check: every run of both sides sews, and both leave the same
// free edges, are both closed or both open, and closed agree in volume within 1e-5 of it and the
// gap the faces were moved apart times their area (else CHECK FAILED). Options: [folder] --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/sew_solid_faces.h"
#include "brep/validate/iso_face_split.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "platform/apprentice/step_document.h"
#include "reader/read_sequence.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const double SAME_VOLUME = 1e-5;   // relative: both sewings of the same faces enclose the same volume

cpu_round_options options;   // the rounds, their seconds and the row filter

struct side_result {
    double seconds = 0;
    int free_edges = 0;
    bool closed = false;
    double volume = 0;
    double area = 0;   // of the closed bodies, square millimetres (ours only)
    bool ok = false;
};

// Our side: a fresh model made by `build` (the ids of the bodies to sew), then the sewing (its
// CPU seconds) and its figures. tol is in millimetres, the unit the other side reads STEP files
// in; the sewing gets it in the model units that `build` left set (a STEP model read in
// centimetres is sewn at tol / 10 model units).
side_result run_ours(const std::function<std::vector<int>(RepairModel&)>& build, double tol)
{
    side_result r;
    {
        RepairModel m;
        std::vector<int> ids = build(m);
        if (ids.empty()) return r;
        int n = (int)ids.size();
        const double start = bench_process_cpu_s();
        const int rc = sew_solid_faces(&m.block, ids.data(), &n, tol / units_factor);
        r.seconds = bench_process_cpu_s() - start;
        if (rc != 0) {
            std::printf("  ours: result %d\n", rc);
            return r;
        }
        r.ok = true;
        r.closed = n > 0;
        r.free_edges = 0;
        r.volume = 0;
        for (int i = 0; i < n; ++i) {
            r.closed = r.closed && m.type_of(ids[i]) == GCO_BREP_CLOSED;
            const std::vector<int> faces = body_faces(m, ids[i]);
            for (int f : faces) {
                const face* fr = m.face_of(f);
                int total = 0;
                for (int d = 0; d < fr->ndom; ++d) total += fr->nedges[d];
                for (int u = 0; u < total; ++u)
                    if (fr->edgeptr[u] > 0 && m.edge_of(fr->edgeptr[u])->nface < 2) ++r.free_edges;
            }
            if (m.type_of(ids[i]) == GCO_BREP_CLOSED) {
                double v = 0, a = 0;
                volume_and_area(m, faces, &v, &a);
                // Model units to millimetres, the unit the other side reads STEP files in.
                r.volume += std::fabs(v) * units_factor * units_factor * units_factor;
                r.area += std::fabs(a) * units_factor * units_factor;
            }
        }
    }
    return r;
}

// Their side: the faces given by `faces` sewn at the same tolerance (its CPU seconds), and its
// figures.
side_result run_theirs(const std::function<std::vector<TopoDS_Shape>()>& faces, double tol)
{
    side_result r;
    const std::vector<TopoDS_Shape> list = faces();
    const double start = bench_process_cpu_s();
    BRepBuilderAPI_Sewing sewing(tol);
    for (const TopoDS_Shape& f : list) sewing.Add(f);
    sewing.Perform();
    const TopoDS_Shape result = sewing.SewedShape();
    const int free_edges = sewing.NbFreeEdges();
    r.seconds = bench_process_cpu_s() - start;
    r.ok = !result.IsNull();
    r.free_edges = free_edges;
    r.closed = true;
    int shells = 0;
    for (TopExp_Explorer ex(result, TopAbs_SHELL); ex.More(); ex.Next()) {
        ++shells;
        const TopoDS_Shell& shell = TopoDS::Shell(ex.Current());
        if (!BRep_Tool::IsClosed(shell)) {
            r.closed = false;
            continue;
        }
        BRepBuilderAPI_MakeSolid solid(shell);
        GProp_GProps props;
        BRepGProp::VolumeProperties(solid.Solid(), props);
        r.volume += std::fabs(props.Mass());
    }
    r.closed = r.closed && shells > 0;
    return r;
}

// The faces of a shape, each an independent copy moved out along its normal by gap.
std::vector<TopoDS_Shape> exploded_faces(const TopoDS_Shape& shape, double gap)
{
    std::vector<TopoDS_Shape> out;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopoDS_Face f = TopoDS::Face(BRepBuilderAPI_Copy(ex.Current()).Shape());
        if (gap > 0) {
            BRepAdaptor_Surface s(f);
            if (s.GetType() == GeomAbs_Plane) {
                gp_Dir n = s.Plane().Axis().Direction();
                if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
                gp_Trsf move;
                move.SetTranslation(gp_Vec(n) * gap);
                f = TopoDS::Face(BRepBuilderAPI_Transform(f, move, true).Shape());
            }
        }
        out.push_back(f);
    }
    return out;
}

// Moves every vertex, string point and plane of a cube of the fixture by (dx, dy, dz).
void move_cube(RepairModel& m, const cube_ids& c, const double* d)
{
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 3; ++i) m.vertex_of(c.vertices[k])->org[i] += d[i];
    for (int k = 0; k < 12; ++k) {
        ::string* s = m.record<::string>(m.edge_of(c.edges[k])->curvid);
        for (int p = 0; p < s->sections[0].npoints; ++p)
            for (int i = 0; i < 3; ++i) s->sections[0].points[p][i] += d[i];
    }
    for (int k = 0; k < 6; ++k) {
        plane* pl = m.record<plane>(c.surfaces[k]);
        for (int i = 0; i < 3; ++i) pl->org[i] += d[i];
        pl->d += pl->a * d[0] + pl->b * d[1] + pl->c * d[2];
    }
}

// A solid of revolution of the fixture cut in two faces (torus, sphere) or capped (cylinder).
std::vector<int> revolved_exploded(RepairModel& m, int kind)
{
    int body = -1, face_id = -1;
    if (kind == 0) {
        const capped_cylinder_ids c = build_capped_revolved_cylinder(m, 2, 5);
        reverse_face_loop(m, c.side);
        return explode(m, c.solid, 0, false);
    }
    if (kind == 1) {
        const revolved_torus_ids t = build_revolved_torus(m, 6, 1.5);
        body = t.solid, face_id = t.face;
    } else {
        const revolved_sphere_ids s = build_revolved_sphere(m, 2);
        body = s.solid, face_id = s.face;
    }
    int n_new = 0;
    int* new_faces = nullptr;
    if (split_face_at_param(&m.block, face_id, kind == 1 ? 1 : 2, M_PI, &n_new, &new_faces) != 0 || n_new != 1) return {};
    int32_t faces[2] = {face_id, new_faces[0]};
    std::free(new_faces);
    if (body_faces(m, body).size() == 1) {
        brep* old = m.solid_of(body);
        free_brep(&old);
        const int32_t two = 2;
        m.block.items[body].data = create_bsolid(BREP_SHELLS, 0, 1, &two, faces);
        m.face_of(faces[1])->solid = body;
    }
    return explode(m, body, 0, false);
}

struct table_row {
    std::string name;
    double gap = 0;             // how far the faces were moved apart, millimetres
    side_result ours, theirs;   // the last run's
    cpu_row_times times;
};

// Both sides timed in alternating rounds, each run on faces made afresh; false when the row is
// filtered out.
bool compare_row(table_row* r, const std::function<std::vector<int>(RepairModel&)>& build,
                 const std::function<std::vector<TopoDS_Shape>()>& faces, double tol)
{
    if (!bench_row_selected(options, r->name)) return false;
    r->times = time_self_timed_row_alternating(
        [&] {
            r->ours = run_ours(build, tol);
            return r->ours.ok ? r->ours.seconds : -1.0;
        },
        [&] {
            r->theirs = run_theirs(faces, tol);
            return r->theirs.ok ? r->theirs.seconds : -1.0;
        },
        options.rounds, options.seconds);
    return true;
}

void print_row(const table_row& r)
{
    const bool both_closed = r.ours.closed && r.theirs.closed;
    const double volume_diff = both_closed ? r.ours.volume - r.theirs.volume : NAN;
    // Faces moved apart by the gap may be closed up anywhere within it on either side.
    const double allowed = SAME_VOLUME * r.theirs.volume + r.gap * r.ours.area;
    const bool passed = r.times.ours_passed && r.times.theirs_passed && r.ours.free_edges == r.theirs.free_edges &&
                        r.ours.closed == r.theirs.closed && (!both_closed || std::fabs(volume_diff) <= allowed);
    std::printf("| %-34s | %19s | %19s | %11s | %5d | %5d | %-3s | %-3s | %11.3e |%s\n", r.name.c_str(),
                bench_min_med(r.times.ours, 1e3, 4).c_str(), bench_min_med(r.times.theirs, 1e3, 4).c_str(),
                bench_min_med(r.times.ratio, 1, 2).c_str(), r.ours.free_edges, r.theirs.free_edges,
                r.ours.closed ? "yes" : "no", r.theirs.closed ? "yes" : "no", volume_diff, passed ? "" : " CHECK FAILED");
}

// The closed solids of the STEP models of a folder, each exploded into faces on both sides.
void step_rows(const std::string& folder, double tol, std::vector<table_row>& rows)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > 4 && (n.substr(n.size() - 4) == ".stp" || n.substr(n.size() - 5) == ".step")) names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    apprentice_set_step_loader(step_document_loader);
    RD_initilaise_INVENTOR();
    for (const std::string& n : names) {
        const std::string path = folder + "/" + n;
        auto build = [&](RepairModel& m) {
            gco_block loaded{nullptr, 0, 0, 0};
            if (RD_read_INVENTOR(path.c_str(), &loaded, "", 1) != 0) {
                free_gco_block(&loaded);
                return std::vector<int>{};
            }
            free_gco_block(&m.block);
            m.block = loaded;
            std::vector<int> solids, ids;
            for (int i = 0; i < m.block.count; ++i)
                if (m.block.items[i].he_id >= 0 && m.type_of(i) == GCO_BREP_CLOSED) solids.push_back(i);
            for (int s : solids) {
                const std::vector<int> b = explode(m, s, 0, true);
                ids.insert(ids.end(), b.begin(), b.end());
            }
            return ids;
        };
        table_row row;
        row.name = "STEP " + n;
        if (!run_ours(build, tol).ok) continue;
        STEPControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) continue;
        reader.TransferRoots();
        const TopoDS_Shape shape = reader.OneShape();
        if (compare_row(&row, build, [&]() { return exploded_faces(shape, 0); }, tol)) rows.push_back(row);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    options = parse_cpu_round_options(argc, argv);
    const double tol = .1;   // .1 mm, the remove-features sewing tolerance at millimetre units
    const double gap = .3 * tol;
    std::vector<table_row> rows;
    {
        table_row r;
        r.name = "cube, gaps .3 tol, a body per face";
        r.gap = gap;
        if (compare_row(
                &r, [&](RepairModel& m) { return explode(m, build_cube(m, 10, CUBE_PLANES).solid, gap, true); },
                [&]() { return exploded_faces(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), gap); }, tol))
            rows.push_back(r);
    }
    const char* revolved[3] = {"capped cylinder r 2 h 5", "torus R 6 r 1.5, two faces", "sphere r 2, two faces"};
    for (int kind = 0; kind < 3; ++kind) {
        table_row r;
        r.name = revolved[kind];
        const bool selected = compare_row(
            &r, [&](RepairModel& m) { return revolved_exploded(m, kind); },
            [&]() {
                const TopoDS_Shape s = kind == 0   ? BRepPrimAPI_MakeCylinder(2, 5).Shape()
                                       : kind == 1 ? BRepPrimAPI_MakeTorus(6, 1.5).Shape()
                                                   : BRepPrimAPI_MakeSphere(2).Shape();
                return exploded_faces(s, 0);
            },
            tol);
        if (selected) rows.push_back(r);
    }
    // The reader sets the model units of each file it reads; the synthetic faces are in millimetres.
    const double saved_units = units_factor;
    step_rows(options.rest.size() > 1 ? options.rest[1] : "../shared/data/step", tol, rows);
    units_factor = saved_units;
    {
        // 1,667 cubes of side 1 two apart on a grid: 10,002 faces, gaps .3 tol.
        const int per_row = 12, cubes = 1667;
        table_row r;
        r.name = "synthetic: 1,667 cubes, 10,002 faces";
        r.gap = gap;
        const bool selected = compare_row(
            &r,
            [&](RepairModel& m) {
                std::vector<int> ids;
                for (int k = 0; k < cubes; ++k) {
                    const cube_ids c = build_cube(m, 1, CUBE_PLANES);
                    const double d[3] = {2.0 * (k % per_row), 2.0 * ((k / per_row) % per_row), 2.0 * (k / (per_row * per_row))};
                    move_cube(m, c, d);
                    const std::vector<int> b = explode(m, c.solid, gap, true);
                    ids.insert(ids.end(), b.begin(), b.end());
                }
                return ids;
            },
            [&]() {
                std::vector<TopoDS_Shape> faces;
                for (int k = 0; k < cubes; ++k) {
                    const gp_Pnt corner(2.0 * (k % per_row), 2.0 * ((k / per_row) % per_row), 2.0 * (k / (per_row * per_row)));
                    const std::vector<TopoDS_Shape> f = exploded_faces(BRepPrimAPI_MakeBox(corner, 1, 1, 1).Shape(), gap);
                    faces.insert(faces.end(), f.begin(), f.end());
                }
                return faces;
            },
            tol);
        if (selected) rows.push_back(r);
    }
    std::printf("\nSewing at tolerance %g: ours = sew_solid_faces, theirs = BRepBuilderAPI_Sewing. CPU time of the\n"
                "sewing, the sides alternated in %d rounds after one warm-up run of each; least/median over the rounds\n"
                "of each side and of the round-by-round ratio. Check: every run sews; the same free edges, both closed\n"
                "or both open, closed volumes within %g of each other and\n"
                "the gap times the area (else CHECK FAILED).\n",
                tol, options.rounds, SAME_VOLUME);
    std::printf("| %-34s | %19s | %19s | %11s | %5s | %5s | %-3s | %-3s | %11s |\n", "faces", "ours ms min/med",
                "theirs ms min/med", "ratio", "free", "free", "cl.", "cl.", "vol. diff");
    std::printf("| %-34s | %19s | %19s | %11s | %5s | %5s | %-3s | %-3s | %11s |\n", "", "", "", "o/t", "ours",
                "thrs", "o", "t", "ours-thrs");
    for (const table_row& r : rows) print_row(r);
    return 0;
}
