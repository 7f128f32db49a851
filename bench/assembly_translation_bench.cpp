// Whole translations of generated assemblies against OpenCASCADE alone, side by side in one run.
// Each assembly is made with OpenCASCADE's XCAF document and STEP writer: distinct parts (boxes,
// holed cylinders, filleted boxes, holed plates and B-spline lofts of growing size) placed in
// sub-assemblies nested three deep. Ours: velmoor run as a child (its reader included), in the
// default B-rep mode and with exact JT B-rep output; theirs: STEPCAFControl_Reader, each
// distinct part meshed by BRepMesh_IncrementalMesh at the translator's chord (0.1 % of the
// part's box diagonal, half a radian) and the document written by RWGltf_CafWriter. Both are
// measured in CPU seconds (ours from the children's resource usage, theirs from the process's),
// the least and the median of several rounds that alternate ours and theirs, so that the ratios
// hold on a loaded machine. Each translation is checked: exit code 0 (a face that does not mesh makes it
// 1), every placement in the JT files, and each distinct part with no fewer triangles than
// OpenCASCADE makes of it at the same chord, give or take assembly_triangle_slack (a coarser
// chord gives fewer; ours meshes the part as the translator rebuilt it, exact B-rep faces as
// B-splines, so the counts are not equal).
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"
#include "bench_cpu_rounds.h"
#include "velmoor_bench_support.h"
#include "xcaf_bench_support.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeEllipse.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_ProgressRange.hxx>
#include <Poly_Triangulation.hxx>
#include <RWGltf_CafWriter.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Chord of the translator's meshes relative to a part's box diagonal, and their angle (radians).
const double assembly_relative_chord = 0.001;
const double assembly_mesh_angle = 0.5;
// Share of OpenCASCADE's triangles of a part that ours may fall short by: a B-spline face's box
// from its poles is a little larger than the analytic face's, and so is the chord. A chord 10 %
// coarser gives about 5 % fewer triangles.
const double assembly_triangle_slack = 0.03;
// Spacing of the placements on their grids (model units, millimetres).
const double assembly_grid_step = 200.0;

// One row: placements, distinct parts, and how they nest: `groups` sub-assemblies at the first
// level, each holding `subgroups` sub-assemblies that place the parts. Rounds: the timed runs of
// each side (the least and the median count).
struct assembly_row {
    int placements;
    int parts;
    int groups;
    int subgroups;
    int rounds;
};
const assembly_row assembly_rows[] = {
    {10, 10, 1, 2, 5},
    {100, 100, 2, 5, 3},
    {10000, 100, 10, 10, 3},
    {10000, 10, 10, 10, 3},
};

struct assembly_mode {
    const char* name;
    const char* option;  // null for none
};
const assembly_mode assembly_modes[] = {{"default", nullptr}, {"jt_brep", "jt_brep"}};

// ---- The assemblies ------------------------------------------------------------------------

// A solid loft through three ellipses: B-spline faces with both parameters curved.
TopoDS_Shape make_loft(double scale)
{
    BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False);
    const double heights[] = {0.0, 30.0, 60.0};
    const double radii[][2] = {{20.0, 12.0}, {14.0, 9.0}, {22.0, 10.0}};
    for (int k = 0; k < 3; k++) {
        gp_Ax2 axis(gp_Pnt(0, 0, heights[k] * scale), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
        Handle(Geom_Ellipse) ellipse = GC_MakeEllipse(axis, radii[k][0] * scale, radii[k][1] * scale).Value();
        loft.AddWire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(ellipse)).Wire());
    }
    loft.Build();
    return loft.Shape();
}

// Distinct part `index`: one of five kinds, its size growing with the index so that no two
// parts are alike.
TopoDS_Shape make_part(int index)
{
    const double scale = 1.0 + 0.05 * (index / 5);
    switch (index % 5) {
    case 0:
        return BRepPrimAPI_MakeBox(40.0 * scale, 25.0 * scale, 10.0 * scale).Shape();
    case 1: {
        TopoDS_Shape outer = BRepPrimAPI_MakeCylinder(20.0 * scale, 50.0 * scale).Shape();
        gp_Ax2 axis(gp_Pnt(0, 0, -1.0), gp_Dir(0, 0, 1));
        TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(axis, 8.0 * scale, 52.0 * scale).Shape();
        return BRepAlgoAPI_Cut(outer, hole).Shape();
    }
    case 2: {
        const TopoDS_Shape box = BRepPrimAPI_MakeBox(30.0 * scale, 30.0 * scale, 20.0 * scale).Shape();
        BRepFilletAPI_MakeFillet fillet(box);
        for (TopExp_Explorer e(box, TopAbs_EDGE); e.More(); e.Next()) fillet.Add(3.0 * scale, TopoDS::Edge(e.Current()));
        fillet.Build();
        return fillet.Shape();
    }
    case 3: {
        TopoDS_Shape plate = BRepPrimAPI_MakeBox(80.0 * scale, 50.0 * scale, 5.0 * scale).Shape();
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 2; j++) {
                gp_Ax2 axis(gp_Pnt((15.0 + 25.0 * i) * scale, (13.0 + 24.0 * j) * scale, -1.0), gp_Dir(0, 0, 1));
                plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(axis, 4.0 * scale, 7.0 * scale + 2.0).Shape()).Shape();
            }
        return plate;
    }
    default:
        return make_loft(scale);
    }
}

gp_Trsf grid_placement(int i)
{
    gp_Trsf t;
    t.SetTranslation(gp_Vec(assembly_grid_step * (i % 10), assembly_grid_step * ((i / 10) % 10), assembly_grid_step * (i / 100)));
    return t;
}

// Names an occurrence, as a CAD system does (XDE would name an unnamed one like a piece of a
// part's shape).
void name_component(const TDF_Label& component, const char* kind, int index)
{
    TDataStd_Name::Set(component, TCollection_ExtendedString((std::string(kind) + "_" + std::to_string(index)).c_str()));
}

std::string assembly_file_name(const assembly_row& row)
{
    return "assembly_" + std::to_string(row.placements) + "_" + std::to_string(row.parts) + ".stp";
}

// Writes the row's assembly as a STEP file: the top assembly holds the first-level groups, each
// group its subgroups, each subgroup its share of the placements (part index running over the
// distinct parts). False when it cannot be written.
bool write_assembly(const assembly_row& row, const std::string& path)
{
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    std::vector<TDF_Label> parts;
    for (int p = 0; p < row.parts; p++) {
        TDF_Label label = shapes->AddShape(make_part(p), Standard_False);
        TDataStd_Name::Set(label, TCollection_ExtendedString(("part_" + std::to_string(p)).c_str()));
        parts.push_back(label);
    }
    const int per_subgroup = row.placements / (row.groups * row.subgroups);
    TDF_Label top = shapes->NewShape();
    TDataStd_Name::Set(top, "assembly");
    int placed = 0;
    for (int g = 0; g < row.groups; g++) {
        TDF_Label group = shapes->NewShape();
        TDataStd_Name::Set(group, TCollection_ExtendedString(("group_" + std::to_string(g)).c_str()));
        for (int s = 0; s < row.subgroups; s++) {
            TDF_Label subgroup = shapes->NewShape();
            TDataStd_Name::Set(subgroup, TCollection_ExtendedString(("subgroup_" + std::to_string(g) + "_" + std::to_string(s)).c_str()));
            for (int k = 0; k < per_subgroup; k++, placed++)
                name_component(shapes->AddComponent(subgroup, parts[placed % row.parts], TopLoc_Location(grid_placement(k))),
                               "placement", placed);
            gp_Trsf lift;
            lift.SetTranslation(gp_Vec(0, 0, 3000.0 * s));
            name_component(shapes->AddComponent(group, subgroup, TopLoc_Location(lift)), "subgroup", s);
        }
        gp_Trsf shift;
        shift.SetTranslation(gp_Vec(3000.0 * g, 0, 0));
        name_component(shapes->AddComponent(top, group, TopLoc_Location(shift)), "group", g);
    }
    return write_xcaf_step_file(doc, path);
}

// ---- The two sides -------------------------------------------------------------------------

// What one translation gave: CPU seconds, placements and triangles of the distinct parts (each
// part's finest mesh counted once), and why it failed (empty when it did not).
struct translation_result {
    double cpu_s = 0.0;
    long placements = 0;
    long triangles = 0;
    std::map<std::string, long> triangles_of;  // by part name
    std::string failure;
};

// Placements and triangles of what velmoor wrote below `folder`: the placements of the JT file
// that no other file references, the triangles of every part file's meshes (each distinct part
// once).
void count_jt_output(const std::string& folder, translation_result* result)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && it->path().extension() == ".jt") files.push_back(it->path().lexically_normal().string());
    std::sort(files.begin(), files.end());
    std::map<std::string, long> placements_of;
    std::map<std::string, bool> referenced;
    for (const std::string& path : files) {
        std::string message;
        JtReadFile file;
        if (jt_read_file(path, file, &message) != 0) {
            result->failure = path + " unreadable: " + message;
            return;
        }
        for (const JtReadElement& e : file.elements)
            if (e.has_mesh) {
                result->triangles += e.mesh.numTriangles();
                result->triangles_of[fs::path(path).stem().string()] += e.mesh.numTriangles();
            }
        JtPlacementWalk walk;
        if (jt_walk_part_placements(path, false, walk, &message) != 0) {
            result->failure = path + " placements not composed: " + message;
            return;
        }
        placements_of[path] = walk.n_placements;
        for (size_t k = 1; k < walk.files.size(); k++) referenced[walk.files[k]] = true;
    }
    for (const auto& file : placements_of)
        if (!referenced.count(file.first)) result->placements += file.second;
}

// velmoor on `model` in a fresh temporary folder, removed afterwards.
translation_result translate_ours(const std::string& velmoor, const std::string& model, const assembly_mode& mode)
{
    translation_result result;
    const std::string folder = bench_temporary_folder("assembly_translation_bench");
    if (folder.empty()) {
        result.failure = "no temporary folder";
        return result;
    }
    int code = -1;
    const double before = bench_children_cpu_s();
    const bool ran = run_velmoor_in(velmoor, model, mode.option, folder, &code);
    result.cpu_s = bench_children_cpu_s() - before;
    if (!ran || code != 0)
        result.failure = "velmoor ended with code " + std::to_string(code) + ", its console ending:\n" +
                         bench_console_ending(folder + "/console.txt");
    else
        count_jt_output(folder + "/out", &result);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

long count_triangles(const TopoDS_Shape& shape)
{
    long n = 0;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        TopLoc_Location location;
        Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), location);
        if (!triangles.IsNull()) n += triangles->NbTriangles();
    }
    return n;
}

// OpenCASCADE alone: the STEP file read into a document, each distinct part meshed at its own
// chord, the document written as binary glTF into a temporary folder, removed afterwards.
translation_result translate_theirs(const std::string& model)
{
    translation_result result;
    const std::string folder = bench_temporary_folder("assembly_translation_bench");
    if (folder.empty()) {
        result.failure = "no temporary folder";
        return result;
    }
    const double before = bench_process_cpu_s();
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(Standard_True);
    if (reader.ReadFile(model.c_str()) != IFSelect_RetDone || !reader.Transfer(doc)) {
        result.failure = "OpenCASCADE cannot read the model";
    } else {
        Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
        TDF_LabelSequence labels;
        shapes->GetShapes(labels);
        std::vector<std::pair<std::string, TopoDS_Shape>> parts;  // name, shape
        for (const TDF_Label& label : labels) {
            if (XCAFDoc_ShapeTool::IsAssembly(label)) continue;
            TopoDS_Shape part = XCAFDoc_ShapeTool::GetShape(label);
            Bnd_Box box;
            BRepBndLib::Add(part, box);
            const double chord = assembly_relative_chord * std::sqrt(box.SquareExtent());
            BRepMesh_IncrementalMesh mesh(part, chord, Standard_False, assembly_mesh_angle, Standard_False);
            Handle(TDataStd_Name) name;
            const bool named = label.FindAttribute(TDataStd_Name::GetID(), name);
            parts.emplace_back(named ? TCollection_AsciiString(name->Get()).ToCString() : "", part);
        }
        RWGltf_CafWriter writer((folder + "/assembly.glb").c_str(), Standard_True);
        TColStd_IndexedDataMapOfStringString metadata;
        if (!writer.Perform(doc, metadata, Message_ProgressRange())) result.failure = "OpenCASCADE cannot write glTF";
        result.cpu_s = bench_process_cpu_s() - before;
        for (const auto& part : parts) {
            const long n = count_triangles(part.second);
            result.triangles += n;
            result.triangles_of[part.first] += n;
        }
        TDF_LabelSequence roots;
        shapes->GetFreeShapes(roots);
        for (const TDF_Label& root : roots) result.placements += xcaf_leaf_placements(root);
    }
    XCAFApp_Application::GetApplication()->Close(doc);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    // "--quick": the first row only, one round (a check that everything runs); "--velmoor <path>":
    // another build of the translator (to compare builds on the same assemblies); "--write
    // <folder>": only write the assemblies there (to profile a translation of one).
    bool quick = false;
    std::string velmoor = VELMOOR_PROGRAM, write_only;
    for (int i = 1; i < argc; i++) {
        const std::string word = argv[i];
        if (word == "--quick") {
            quick = true;
        } else if (word == "--velmoor" && i + 1 < argc) {
            velmoor = argv[++i];
        } else if (word == "--write" && i + 1 < argc) {
            write_only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: assembly_translation_bench [--quick] [--velmoor <path>] [--write <folder>]\n");
            return 2;
        }
    }
    // OpenCASCADE's STEP writer and reader report to the console; the table is the output.
    Message::DefaultMessenger()->ChangePrinters().Clear();
    if (!write_only.empty()) {
        for (const assembly_row& row : assembly_rows) {
            const std::string model = write_only + "/" + assembly_file_name(row);
            if (!write_assembly(row, model)) {
                std::fprintf(stderr, "%s cannot be written\n", model.c_str());
                return 1;
            }
        }
        return 0;
    }
    const std::string models = bench_temporary_folder("assembly_translation_models");
    if (models.empty()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    int failures = 0;
    // CPU seconds of each side and the ratios of each mode over theirs: least / median of the
    // alternating rounds.
    std::printf("%-16s %13s %13s %13s %11s %11s %10s %10s\n", "placements/parts", "default", "jt_brep", "theirs",
                "def/theirs", "brep/theirs", "triangles", "theirs");
    for (const assembly_row& row : assembly_rows) {
        const std::string model = models + "/" + assembly_file_name(row);
        if (!write_assembly(row, model)) {
            std::fprintf(stderr, "%s cannot be written\n", model.c_str());
            failures++;
            continue;
        }
        translation_result last[3];
        const int rounds = quick ? 1 : row.rounds;
        // Each side's round returns its CPU seconds, or -1 when the translation failed.
        auto side = [&](int k) {
            return [&, k]() {
                last[k] = k < 2 ? translate_ours(velmoor, model, assembly_modes[k]) : translate_theirs(model);
                return last[k].failure.empty() ? last[k].cpu_s : -1.0;
            };
        };
        const auto seconds = bench_alternate(rounds, {side(0), side(1), side(2)});
        const bench_spread plain = bench_spread_of(seconds[0]), exact = bench_spread_of(seconds[1]),
                           theirs = bench_spread_of(seconds[2]);
        const bench_spread plain_ratio = bench_spread_of(bench_ratios(seconds[0], seconds[2])),
                           exact_ratio = bench_spread_of(bench_ratios(seconds[1], seconds[2]));
        const std::string label = std::to_string(row.placements) + "/" + std::to_string(row.parts);
        std::printf("%-16s %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %5.2f/%5.2f %5.2f/%5.2f %10ld %10ld\n", label.c_str(),
                    plain.min, plain.median, exact.min, exact.median, theirs.min, theirs.median, plain_ratio.min,
                    plain_ratio.median, exact_ratio.min, exact_ratio.median, last[0].triangles, last[2].triangles);
        for (int k = 0; k < 3; k++)
            if (!bench_all_passed(seconds[(size_t)k]) && last[k].failure.empty()) {
                std::printf("  %s: a round failed\n", k < 2 ? assembly_modes[k].name : "theirs");
                failures++;
            }
        for (int k = 0; k < 3; k++) {
            const char* side = k < 2 ? assembly_modes[k].name : "theirs";
            if (!last[k].failure.empty()) {
                std::printf("  %s: %s\n", side, last[k].failure.c_str());
                failures++;
            } else if (last[k].placements != row.placements) {
                std::printf("  %s: %ld placements of %d\n", side, last[k].placements, row.placements);
                failures++;
            } else if (k < 2) {
                for (const auto& part : last[2].triangles_of) {
                    const long ours = last[k].triangles_of.count(part.first) ? last[k].triangles_of.at(part.first) : 0;
                    if ((double)ours < (1.0 - assembly_triangle_slack) * (double)part.second) {
                        std::printf("  %s: %s has %ld triangles against OpenCASCADE's %ld at the same chord\n", side,
                                    part.first.c_str(), ours, part.second);
                        failures++;
                    }
                }
            }
        }
        std::fflush(stdout);
        if (quick) break;
    }
    std::error_code ignored;
    std::filesystem::remove_all(models, ignored);
    return failures ? 1 : 0;
}
