// step_corpus: every STEP file of a folder (or the files given) translated by the release velmoor
// in each B-rep mode and set against OpenCASCADE's own reading of the same file, one table row
// per model and mode. OpenCASCADE's side (XCAF document: leaf product instances with their
// composed placements and names, exact volume and area per solid, its triangles at the
// translator's chord, and the time of its plain read and mesh) runs as a child of this program
// ("--reference"), so that a file it cannot digest costs one row, not the run; velmoor runs as a
// child under a time limit, in a temporary folder removed afterwards (or kept with --keep).
#include "occt_step_mesh.h"
#include "platform/jtk/reader/jt_mesh_measures.h"
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"
#include "platform/os/os_system.h"
#include "step_corpus_match.h"
#include "step_model_names.h"
#include "velmoor_bench_support.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Offsets of two placements of one instance may differ by this share of the model's box
// diagonal (JT stores placements in single precision), and at least by corpus_min_offset_mm.
const double corpus_relative_offset_tolerance = 1e-5;
const double corpus_min_offset_mm = 1e-4;
// Rotation entries of two placements of one instance may differ by this much.
const double corpus_rotation_tolerance = 1e-5;
// A part without a volume is compared by area alone: a mesh that turns by at most the mesh
// angle between neighbouring facets keeps at least cos^2 of half that angle of a curved area.
const double corpus_area_only_bound = 1 - std::cos(translation_angle / 2) * std::cos(translation_angle / 2);
const int corpus_default_timeout_s = 600;
const int corpus_max_parallel = 4;
// Nesting of assemblies followed at most (a deeper document is a cycle or a broken file).
const int corpus_max_assembly_depth = 100;
// Widest model name shown in the table.
const size_t corpus_max_name_width = 60;

struct corpus_mode {
    const char* name;
    const char* option;  // null for none
};
const corpus_mode corpus_modes[] = {{"default", nullptr}, {"jt_brep", "jt_brep"}};
const int corpus_n_modes = (int)(sizeof corpus_modes / sizeof corpus_modes[0]);

// Texts in velmoor's console that mark a failed run even when it exits with 0, and the banner
// of a finished one.
const char* const corpus_failure_markers[] = {"System error", "read failed", "with errors", "process aborted",
                                              "ERROR"};
const char* const corpus_success_banner = "JT file successfully created";
// velmoor names a model's lone part (a root that is no assembly) after its output file
// (velmoor_bench_support.h writes out/assembly).
const char* const corpus_lone_part_name = "assembly";
// XCAF names a component that no product occurrence names "=>[<entry>]": it made the component
// from one product's several shapes or mapped items, so the product is one part.
const char* const corpus_unnamed_component_prefix = "=>[";
// Longest console line quoted in a verdict.
const size_t corpus_max_quoted = 110;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string read_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// ---- OpenCASCADE's side ------------------------------------------------------------------------

// What OpenCASCADE makes of a model: whether it read it, the time of its plain read and mesh at
// the translator's chord (occt_step_mesh) in this process and as a program of its own (start-up
// and library loading included, as velmoor's time includes them), the box diagonal of the whole
// model and the leaf instances.
struct reference_model {
    bool read = false;
    double seconds = 0;
    double program_seconds = 0;
    double diagonal_mm = 0;
    std::vector<corpus_instance> instances;
};

std::string label_name(const TDF_Label& label)
{
    Handle(TDataStd_Name) name;
    if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return "";
    // Non-ASCII characters arrive as UTF-8.
    return TCollection_AsciiString(name->Get()).ToCString();
}

// A solid is closed when each of its edges (other than degenerate ones) bounds two faces or is
// the seam of one.
bool solid_is_closed(const TopoDS_Shape& solid)
{
    TopTools_IndexedDataMapOfShapeListOfShape faces_of;
    TopExp::MapShapesAndAncestors(solid, TopAbs_EDGE, TopAbs_FACE, faces_of);
    if (faces_of.Extent() == 0) return false;
    for (int i = 1; i <= faces_of.Extent(); i++) {
        const TopoDS_Edge& edge = TopoDS::Edge(faces_of.FindKey(i));
        const TopTools_ListOfShape& faces = faces_of.FindFromIndex(i);
        if (BRep_Tool::Degenerated(edge) || faces.Extent() >= 2) continue;
        if (faces.Extent() == 1 && BRep_Tool::IsClosed(edge, TopoDS::Face(faces.First()))) continue;
        return false;
    }
    return true;
}

int count_faces(const TopoDS_Shape& shape)
{
    int n = 0;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) n++;
    return n;
}

// Measures of one part's shape (at its own origin) into `part`: faces, area, the volume when
// every face belongs to a closed solid, the translator's chord for it (of its box diagonal) and
// the triangles of OpenCASCADE's mesh at that chord.
void measure_part(const TopoDS_Shape& shape, corpus_instance* part)
{
    part->faces = count_faces(shape);
    GProp_GProps area;
    BRepGProp::SurfaceProperties(shape, area);
    part->area = area.Mass();
    int faces_in_solids = 0, n_solids = 0;
    bool closed = true;
    double volume = 0;
    for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) {
        n_solids++;
        faces_in_solids += count_faces(e.Current());
        closed = closed && solid_is_closed(e.Current());
        GProp_GProps solid_volume;
        BRepGProp::VolumeProperties(e.Current(), solid_volume);
        volume += solid_volume.Mass();
    }
    part->has_volume = n_solids > 0 && closed && faces_in_solids == part->faces && volume != 0;
    part->volume = part->has_volume ? volume : 0;
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, Standard_False, Standard_False);
    part->chord = box.IsVoid() ? 0 : translation_relative_chord * std::sqrt(box.SquareExtent());
    if (part->chord > 0) BRepMesh_IncrementalMesh mesh(shape, part->chord, Standard_False, translation_angle, Standard_False);
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        TopLoc_Location where;
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), where);
        if (!t.IsNull()) part->triangles += t->NbTriangles();
    }
    part->measured = true;
}

void set_placement(const gp_Trsf& placement, corpus_instance* instance)
{
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) instance->rotation[3 * i + j] = placement.Value(i + 1, j + 1);
        instance->offset_mm[i] = placement.Value(i + 1, 4);
    }
}

bool has_unnamed_prefix(const std::string& name)
{
    return name.compare(0, std::strlen(corpus_unnamed_component_prefix), corpus_unnamed_component_prefix) == 0;
}

// True when `label` is an assembly whose components no product occurrence names (see
// corpus_unnamed_component_prefix): a product of several shapes, one part. In a file with
// assembly usages (`has_usages`), components that place named products are instances instead:
// some writers name their usages like XCAF's own components.
bool is_part_of_several_shapes(const TDF_Label& label, bool has_usages)
{
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(label, components);
    const std::string own = label_name(label);
    for (const TDF_Label& component : components) {
        if (!has_unnamed_prefix(label_name(component))) return false;
        TDF_Label referred;
        if (!has_usages || !XCAFDoc_ShapeTool::GetReferredShape(component, referred)) continue;
        const std::string placed = label_name(referred);
        if (!placed.empty() && placed != own && !has_unnamed_prefix(placed)) return false;
    }
    return components.Length() > 0;
}

// Whether the STEP file at `path` holds an assembly usage (a product placed in another).
bool file_has_usages(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE") != std::string::npos;
}

// The leaf instances below `label`, placed by `placement` (composed from the roots), each part
// measured once (by its label's entry in `parts`). Leaves without faces are left out: there is
// nothing of them to compare.
void collect_leaves(const TDF_Label& label, const gp_Trsf& placement, const std::string& alias, int depth,
                    bool has_usages, std::map<std::string, corpus_instance>* parts, std::vector<corpus_instance>* out)
{
    if (depth > corpus_max_assembly_depth) return;
    if (XCAFDoc_ShapeTool::IsAssembly(label) && !is_part_of_several_shapes(label, has_usages)) {
        TDF_LabelSequence components;
        XCAFDoc_ShapeTool::GetComponents(label, components);
        for (const TDF_Label& component : components) {
            TDF_Label referred;
            if (!XCAFDoc_ShapeTool::GetReferredShape(component, referred)) continue;
            const gp_Trsf local = XCAFDoc_ShapeTool::GetLocation(component).Transformation();
            // A component of XCAF's own naming places a product that may be the holder's piece:
            // the holder's name is the other name it may go by.
            const std::string component_name = label_name(component);
            const std::string other_name = has_unnamed_prefix(component_name) ? label_name(label) : component_name;
            collect_leaves(referred, placement * local, other_name, depth + 1, has_usages, parts, out);
        }
        return;
    }
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
    if (shape.IsNull() || count_faces(shape) == 0) return;
    TCollection_AsciiString entry;
    TDF_Tool::Entry(label, entry);
    auto known = parts->find(entry.ToCString());
    if (known == parts->end()) {
        corpus_instance part;
        part.name = label_name(label);
        measure_part(shape.Located(TopLoc_Location()), &part);
        known = parts->emplace(entry.ToCString(), part).first;
    }
    corpus_instance instance = known->second;
    instance.alias = alias;
    set_placement(placement * shape.Location().Transformation(), &instance);
    out->push_back(instance);
}

// Wall time of the program occt_step_mesh on `model`, or -1 when it did not read and mesh it.
double occt_program_seconds(const std::string& model)
{
    std::string program = OCCT_STEP_MESH_PROGRAM, path = model;
    char* argv[] = {&program[0], &path[0], nullptr};
    const os_child_output quiet = {"/dev/null", OS_STDERR_TO_STDOUT};
    const auto start = std::chrono::steady_clock::now();
    int pid = 0, code = -1;
    if (os_spawn_process(argv, &quiet, 0, &pid) != 0 || os_wait_process(pid, &code) != 0 || code != 0) return -1.0;
    return seconds_since(start);
}

// OpenCASCADE's reading of `model`. False when it cannot read it.
bool read_reference(const std::string& model, reference_model* out)
{
    out->program_seconds = occt_program_seconds(model);
    const auto start = std::chrono::steady_clock::now();
    if (!occt_step_mesh(model.c_str())) return false;
    out->seconds = seconds_since(start);
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(Standard_True);
    if (reader.ReadFile(model.c_str()) == IFSelect_RetDone && reader.Transfer(doc)) {
        out->read = true;
        Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
        TDF_LabelSequence roots;
        shapes->GetFreeShapes(roots);
        std::map<std::string, corpus_instance> parts;
        Bnd_Box box;
        const bool has_usages = file_has_usages(model);
        for (const TDF_Label& root : roots) {
            collect_leaves(root, gp_Trsf(), corpus_lone_part_name, 0, has_usages, &parts, &out->instances);
            BRepBndLib::Add(XCAFDoc_ShapeTool::GetShape(root), box);
        }
        out->diagonal_mm = box.IsVoid() ? 0 : std::sqrt(box.SquareExtent());
    }
    XCAFApp_Application::GetApplication()->Close(doc);
    return out->read;
}

// The reference file: a header line, then per instance one line of numbers and one line each for
// its name and alias (names may hold spaces; line breaks in them become spaces).
std::string one_line(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

bool write_reference(const reference_model& model, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    std::fprintf(file, "reference %d %.17g %.17g %.17g %zu\n", model.read ? 1 : 0, model.seconds,
                 model.program_seconds, model.diagonal_mm, model.instances.size());
    for (const corpus_instance& i : model.instances) {
        std::fprintf(file, "%d %.17g %.17g %.17g %ld %ld", i.has_volume ? 1 : 0, i.volume, i.area, i.chord, i.faces,
                     i.triangles);
        for (double r : i.rotation) std::fprintf(file, " %.17g", r);
        for (double t : i.offset_mm) std::fprintf(file, " %.17g", t);
        std::fprintf(file, "\n%s\n%s\n", one_line(i.name).c_str(), one_line(i.alias).c_str());
    }
    return std::fclose(file) == 0;
}

bool load_reference(const std::string& path, reference_model* out)
{
    std::ifstream file(path);
    std::string line, word;
    size_t n = 0;
    int read = 0;
    if (!std::getline(file, line)) return false;
    std::istringstream header(line);
    if (!(header >> word >> read >> out->seconds >> out->program_seconds >> out->diagonal_mm >> n) || word != "reference") return false;
    out->read = read != 0;
    for (size_t k = 0; k < n; k++) {
        corpus_instance i;
        int has_volume = 0;
        if (!std::getline(file, line)) return false;
        std::istringstream numbers(line);
        numbers >> has_volume >> i.volume >> i.area >> i.chord >> i.faces >> i.triangles;
        for (double& r : i.rotation) numbers >> r;
        for (double& t : i.offset_mm) numbers >> t;
        if (!numbers || !std::getline(file, i.name) || !std::getline(file, i.alias)) return false;
        i.has_volume = has_volume != 0;
        i.measured = true;
        out->instances.push_back(i);
    }
    return true;
}

// The child's side of "--reference <model> <file>": 0 when OpenCASCADE read the model and the
// file is written, 1 otherwise (an exception OpenCASCADE throws is reported on the console).
int reference_main(const std::string& model, const std::string& path)
{
    Message::DefaultMessenger()->ChangePrinters().Clear();
    reference_model reference;
    try {
        read_reference(model, &reference);
    } catch (const Standard_Failure& failure) {
        std::printf("OpenCASCADE: %s: %s\n", failure.DynamicType()->Name(), failure.GetMessageString());
        return 1;
    }
    return write_reference(reference, path) && reference.read ? 0 : 1;
}

// ---- velmoor's side ------------------------------------------------------------------------------

// Adds the meshes below `node` of `file` (through its children and the nodes its instances
// place) to *m. Transforms inside a part move its meshes rigidly and leave volume and area alone.
void add_meshes_below(const JtReadFile& file, const JtReadElement& node, int depth, JtMeshMeasures* m)
{
    if (depth > corpus_max_assembly_depth) return;
    if (node.has_mesh) jt_add_mesh_measures(node.mesh, m);
    if (node.kind == "Instance") {
        const JtReadElement* target = file.byId(node.target);
        if (target) add_meshes_below(file, *target, depth + 1, m);
        return;
    }
    for (const JtReadElement* child : file.children(node))
        if (child) add_meshes_below(file, *child, depth + 1, m);
}

// The part placements of the JT files of a translation (the assembly file `assembly_jt`),
// offsets in millimetres of the assembly file's units, each part's meshes measured in its own
// file's units (the first Part node of that name in the file). 0, or -1 with *failure set.
int read_our_instances(const std::string& assembly_jt, std::vector<corpus_instance>* out, std::string* failure)
{
    JtPlacementWalk walk;
    std::string error;
    if (jt_walk_part_placements(assembly_jt, true, walk, &error) != 0) {
        *failure = "JT placements: " + error;
        return -1;
    }
    std::map<std::string, JtReadFile> files;
    auto file_of = [&files](const std::string& path) -> const JtReadFile* {
        auto it = files.find(path);
        if (it == files.end()) {
            std::string why;
            it = files.emplace(path, JtReadFile()).first;
            if (jt_read_file(path, it->second, &why) != 0) it->second.elements.clear();
        }
        return it->second.elements.empty() ? nullptr : &it->second;
    };
    const JtReadFile* top = file_of(fs::path(assembly_jt).lexically_normal().string());
    const double top_mm = top ? jt_file_mm_per_unit(*top) : 0;
    if (top_mm <= 0) {
        *failure = "no units in the assembly file";
        return -1;
    }
    for (const JtPartPlacement& p : walk.placements) {
        corpus_instance instance;
        instance.name = p.name;
        // Row vectors: row j of the matrix is the image of axis j.
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) instance.rotation[3 * i + j] = p.matrix[4 * j + i];
            instance.offset_mm[i] = p.matrix[12 + i] * top_mm;
        }
        const JtReadFile* file = file_of(p.file);
        const double mm = file ? jt_file_mm_per_unit(*file) : 0;
        if (file && mm > 0)
            for (const JtReadElement& e : file->elements)
                if (e.kind == "Part" && e.name() == p.name) {
                    JtMeshMeasures m;
                    add_meshes_below(*file, e, 0, &m);
                    instance.measured = true;
                    instance.volume = m.volume * mm * mm * mm;
                    instance.area = m.area * mm * mm;
                    instance.triangles = m.triangles;
                    break;
                }
        out->push_back(instance);
    }
    return 0;
}

// ---- the runs ------------------------------------------------------------------------------------

// One child: OpenCASCADE's reading of a model (mode -1) or a translation in one mode.
struct corpus_job {
    int model = 0;
    int mode = -1;
    std::string folder;
    int pid = 0;
    bool started = false, timed_out = false;
    int exit_code = -1;
    std::chrono::steady_clock::time_point start;
    double seconds = 0;
};

struct corpus_options {
    std::vector<int> modes;
    int timeout_s = corpus_default_timeout_s;
    int parallel = 1;
    std::string keep, velmoor = VELMOOR_PROGRAM, self;
};

volatile sig_atomic_t corpus_stop = 0;
void on_stop_signal(int) { corpus_stop = 1; }

// Stops the child `pid` and everything it started (found through the parent ids in /proc while
// the child is held), each by its id.
void kill_process_tree(int pid)
{
    kill(pid, SIGSTOP);
    std::map<int, std::vector<int>> children_of;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_text(it->path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2)
            children_of[parent].push_back(std::atoi(name.c_str()));
    }
    std::vector<int> tree = {pid};
    for (size_t k = 0; k < tree.size(); k++)
        for (int child : children_of[tree[k]]) tree.push_back(child);
    for (size_t k = tree.size(); k-- > 1;) kill(tree[k], SIGKILL);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

bool start_job(const std::vector<std::string>& models, const corpus_options& options, corpus_job* job)
{
    job->start = std::chrono::steady_clock::now();
    if (job->mode < 0) {
        fs::create_directories(job->folder);
        std::vector<std::string> words = {options.self, "--reference", models[job->model], job->folder + "/reference.txt"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        const std::string console = job->folder + "/console.txt";
        const os_child_output output = {console.c_str(), OS_STDERR_TO_STDOUT};
        job->started = os_spawn_process(argv.data(), &output, 1, &job->pid) == 0;
    } else {
        job->started = spawn_velmoor_in(options.velmoor, models[job->model], corpus_modes[job->mode].option,
                                        job->folder, 1, &job->pid);
    }
    return job->started;
}

// One table row and its verdict's first word.
struct corpus_row {
    std::string text;
    std::string verdict;
};

std::string exit_text(const corpus_job& job)
{
    if (!job.started) return "-";
    return job.timed_out ? "timeout" : std::to_string(job.exit_code);
}

// The console line around position `at`, quoted, without its leading blanks, the model's path
// shortened to its file name and cut to corpus_max_quoted characters.
std::string quoted_line_at(const std::string& text, size_t at, const std::string& model)
{
    const size_t start = text.rfind('\n', at);
    const size_t begin = text.find_first_not_of(" \t", start == std::string::npos ? 0 : start + 1);
    const size_t end = text.find('\n', at);
    std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const size_t path = line.find(model);
    if (path != std::string::npos) line.replace(path, model.size(), fs::path(model).filename().string());
    return "\"" + (line.size() > corpus_max_quoted ? line.substr(0, corpus_max_quoted) + "..." : line) + "\"";
}

// Why a translation of `model` failed (empty when it did not): no start, a time-out, an exit
// code other than 0, a failure marker in its console (quoted) or no banner (with the first two
// error lines of the console).
std::string run_failure(const corpus_job& job, const std::string& console, const std::string& model)
{
    if (!job.started) return "not started";
    if (job.timed_out) return "timeout";
    if (job.exit_code != 0) return "exit " + std::to_string(job.exit_code);
    for (const char* marker : corpus_failure_markers) {
        const size_t at = console.find(marker);
        if (at != std::string::npos) return quoted_line_at(console, at, model);
    }
    if (console.find(corpus_success_banner) != std::string::npos) return "";
    std::string failure = "no JT banner";
    size_t at = console.find("rror");
    for (int n = 0; n < 2 && at != std::string::npos; n++) {
        failure += ", " + quoted_line_at(console, at, model);
        at = console.find("rror", console.find('\n', at));
    }
    return failure;
}

int count_lines_with(const std::string& text, const char* what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

size_t name_width = 20;

// The columns: velmoor's exit code (or "timeout"), the "Fault Code" lines of its progress file,
// our part placements / OpenCASCADE's leaf instances, pairs named alike / OpenCASCADE's
// instances, OpenCASCADE's faces over its instances, triangles over the instances (ours /
// OpenCASCADE's at the same chord), the relative volume and area errors and the bound of the
// pair farthest outside (or nearest to) its bounds, velmoor's wall time / that of OpenCASCADE's
// plain read and mesh in process / that of the same as a program of its own (seconds; "-" when
// the program failed), and the verdict.
std::string header_row()
{
    return format("%-*s | %-7s | %7s | %6s | %13s | %11s | %6s | %17s | %9s | %9s | %8s | %17s | %s", (int)name_width,
                  "model", "mode", "exit", "faults", "placed ours/O", "names", "faces", "triangles ours/O",
                  "vol err", "area err", "bound", "time ours/O/Oprog s", "verdict");
}

std::string shown_name(const std::string& model)
{
    const std::string name = fs::path(model).filename().string();
    return name.size() > name_width ? name.substr(0, name_width) : name;
}

// The row of one translation of `model` against OpenCASCADE's reading `reference`.
corpus_row translation_row(const std::string& model, const corpus_job& job, const reference_model& reference)
{
    const std::string console = read_text(job.folder + "/console.txt");
    const int faults = count_lines_with(read_text(job.folder + "/progress.log"), "Fault Code");
    std::string failure = run_failure(job, console, model);
    std::vector<corpus_instance> ours;
    std::string read_failure;
    const std::string assembly_jt = job.folder + "/out/assembly.jt";
    if (job.started && !job.timed_out && !fs::exists(assembly_jt))
        failure += (failure.empty() ? "" : "; ") + std::string("no assembly JT file");
    else if (job.started && !job.timed_out && read_our_instances(assembly_jt, &ours, &read_failure) != 0)
        failure += (failure.empty() ? "" : "; ") + read_failure;
    corpus_comparison c;
    corpus_match_limits limits;
    limits.offset_mm = std::fmax(corpus_min_offset_mm, corpus_relative_offset_tolerance * reference.diagonal_mm);
    limits.rotation = corpus_rotation_tolerance;
    limits.area_only_bound = corpus_area_only_bound;
    corpus_compare_instances(reference.instances, ours, limits, &c);
    long faces = 0, triangles_theirs = 0, triangles_ours = 0;
    for (const corpus_instance& i : reference.instances) {
        faces += i.faces;
        triangles_theirs += i.triangles;
    }
    for (const corpus_instance& i : ours) triangles_ours += i.triangles;
    std::string volume_error = "-", area_error = "-", bound = "-";
    if (c.worst >= 0 && ours[c.pairs[c.worst].ours].measured) {
        const corpus_pair& worst = c.pairs[c.worst];
        volume_error = worst.by_area_only ? "area only" : format("%+.2e", worst.volume_error);
        area_error = format("%+.2e", worst.area_error);
        bound = format("%.2e", worst.bound);
    }
    const std::string times =
        format("%.2f/%.2f/", job.seconds, reference.seconds) +
        (reference.program_seconds < 0 ? std::string("-") : format("%.2f", reference.program_seconds));
    corpus_row row;
    if (!reference.read) failure = "OpenCASCADE cannot read it" + (failure.empty() ? "" : "; " + failure);
    const std::string verdict = corpus_verdict(failure, reference.instances, ours, c);
    row.verdict = verdict.substr(0, verdict.find_first_of(":("));
    row.verdict.erase(row.verdict.find_last_not_of(' ') + 1);
    row.text = format("%-*s | %-7s | %7s | %6d | %6d/%-6d | %5d/%-5d | %6ld | %8ld/%-8ld | %9s | %9s | %8s | %17s | ",
                      (int)name_width, shown_name(model).c_str(), corpus_modes[job.mode].name, exit_text(job).c_str(),
                      faults, c.n_ours, c.n_reference, c.n_named, c.n_reference, faces, triangles_ours,
                      triangles_theirs, volume_error.c_str(), area_error.c_str(), bound.c_str(), times.c_str()) +
               verdict;
    return row;
}

void remove_folder(const std::string& folder, const corpus_options& options)
{
    if (!options.keep.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Rows of one model once all its children ended; the model's folders are removed (unless kept).
std::vector<corpus_row> model_rows(const std::string& model, const std::vector<corpus_job*>& jobs,
                                   const corpus_options& options)
{
    reference_model reference;
    std::string reference_folder;
    for (const corpus_job* job : jobs)
        if (job->mode < 0) {
            reference_folder = job->folder;
            if (!load_reference(job->folder + "/reference.txt", &reference)) reference = reference_model();
        }
    std::vector<corpus_row> rows;
    for (const corpus_job* job : jobs)
        if (job->mode >= 0) {
            rows.push_back(translation_row(model, *job, reference));
            remove_folder(job->folder, options);
        }
    remove_folder(fs::path(reference_folder).parent_path().string(), options);
    return rows;
}

// The STEP files a command-line word stands for: the file itself, or the STEP files directly in
// the folder, sorted.
void add_models(const std::string& word, std::vector<std::string>* models)
{
    std::error_code error;
    const fs::path path = fs::absolute(word, error);
    if (fs::is_directory(path, error)) {
        for (const std::string& name : step_model_names(path.string())) models->push_back((path / name).string());
    } else {
        models->push_back(path.string());
    }
}

int usage()
{
    std::fprintf(stderr, "usage: step_corpus [--modes default,jt_brep] [--timeout <s>] [-j<n>] [--keep <folder>]\n"
                         "                   [--velmoor <path>] <folder or STEP file>...\n");
    return 2;
}

// Reads the options; 0, or -1 on a word it does not know.
int parse_options(int argc, char** argv, corpus_options* options, std::vector<std::string>* models)
{
    for (int i = 1; i < argc; i++) {
        const std::string word = argv[i];
        const bool has_value = i + 1 < argc;
        if (word == "--modes" && has_value) {
            std::stringstream list(argv[++i]);
            for (std::string name; std::getline(list, name, ',');) {
                int found = -1;
                for (int m = 0; m < corpus_n_modes; m++)
                    if (name == corpus_modes[m].name) found = m;
                if (found < 0) return -1;
                options->modes.push_back(found);
            }
        } else if (word == "--timeout" && has_value) {
            options->timeout_s = std::atoi(argv[++i]);
            if (options->timeout_s <= 0) return -1;
        } else if (word.compare(0, 2, "-j") == 0) {
            options->parallel = word.size() > 2 ? std::atoi(word.c_str() + 2) : (has_value ? std::atoi(argv[++i]) : 0);
            if (options->parallel < 1 || options->parallel > corpus_max_parallel) return -1;
        } else if (word == "--keep" && has_value) {
            options->keep = fs::absolute(argv[++i]).string();
        } else if (word == "--velmoor" && has_value) {
            options->velmoor = fs::absolute(argv[++i]).string();
        } else if (word[0] == '-') {
            return -1;
        } else {
            add_models(word, models);
        }
    }
    if (options->modes.empty())
        for (int m = 0; m < corpus_n_modes; m++) options->modes.push_back(m);
    return models->empty() ? -1 : 0;
}

// Runs every job, at most options.parallel at once, and prints each model's rows in order as
// soon as its children (and those of the models before it) have ended; counts the rows by the
// first words of their verdicts into *verdicts. Returns the number of rows that are not whole,
// or -1 when stopped by a signal.
int run_jobs(const std::vector<std::string>& models, std::vector<corpus_job>& jobs, const corpus_options& options,
             std::map<std::string, int>* verdicts)
{
    std::vector<int> left(models.size(), 0);
    for (const corpus_job& job : jobs) left[job.model]++;
    std::vector<std::vector<corpus_row>> rows(models.size());
    std::vector<bool> ready(models.size(), false);
    size_t next = 0, printed = 0;
    std::vector<size_t> running;
    int not_whole = 0;
    auto finish = [&](size_t k) {
        const int model = jobs[k].model;
        if (--left[model] > 0) return;
        std::vector<corpus_job*> own;
        for (corpus_job& job : jobs)
            if (job.model == model) own.push_back(&job);
        rows[model] = model_rows(models[model], own, options);
        ready[model] = true;
        for (; printed < models.size() && ready[printed]; printed++)
            for (const corpus_row& row : rows[printed]) {
                std::printf("%s\n", row.text.c_str());
                (*verdicts)[row.verdict]++;
                if (row.verdict.compare(0, 9, "not whole") == 0) not_whole++;
            }
        std::fflush(stdout);
    };
    while ((next < jobs.size() || !running.empty()) && !corpus_stop) {
        while (running.size() < (size_t)options.parallel && next < jobs.size()) {
            if (start_job(models, options, &jobs[next])) {
                running.push_back(next);
            } else {
                finish(next);
            }
            next++;
        }
        std::vector<int> pids;
        for (size_t k : running) pids.push_back(jobs[k].pid);
        os_wait_any_process(pids.data(), (int)pids.size(), 250);
        for (size_t r = 0; r < running.size();) {
            corpus_job& job = jobs[running[r]];
            int code = -1;
            int state = os_poll_process(job.pid, &code);
            if (state == 1 && seconds_since(job.start) > options.timeout_s) {
                kill_process_tree(job.pid);
                os_wait_process(job.pid, &code);
                job.timed_out = true;
                state = 0;
            }
            if (state == 1) {
                r++;
                continue;
            }
            job.exit_code = code;
            job.seconds = seconds_since(job.start);
            const size_t k = running[r];
            running.erase(running.begin() + (long)r);
            finish(k);
        }
    }
    if (corpus_stop) {
        for (size_t k : running) {
            int code = 0;
            kill_process_tree(jobs[k].pid);
            os_wait_process(jobs[k].pid, &code);
        }
        return -1;
    }
    return not_whole;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--reference") == 0) return reference_main(argv[2], argv[3]);
    corpus_options options;
    std::vector<std::string> models;
    if (parse_options(argc, argv, &options, &models) != 0) return usage();
    char self_folder[4096];
    if (os_program_folder(self_folder, sizeof self_folder) != 0) {
        std::fprintf(stderr, "step_corpus: its own folder is unknown\n");
        return 1;
    }
    options.self = std::string(self_folder) + "/step_corpus";
    std::string base = options.keep;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/step_corpus.XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            std::fprintf(stderr, "step_corpus: no temporary folder\n");
            return 1;
        }
        base = pattern;
    }
    std::vector<corpus_job> jobs;
    for (size_t m = 0; m < models.size(); m++) {
        const std::string folder = base + "/" + format("%03zu_", m) + fs::path(models[m]).stem().string();
        corpus_job reference;
        reference.model = (int)m;
        reference.folder = folder + "/reference";
        jobs.push_back(reference);
        for (int mode : options.modes) {
            corpus_job translation;
            translation.model = (int)m;
            translation.mode = mode;
            translation.folder = folder + "/" + corpus_modes[mode].name;
            jobs.push_back(translation);
        }
        name_width = std::max(name_width, std::min(corpus_max_name_width, fs::path(models[m]).filename().string().size()));
    }
    signal(SIGINT, on_stop_signal);
    signal(SIGTERM, on_stop_signal);
    std::printf("%s\n", header_row().c_str());
    std::fflush(stdout);
    std::map<std::string, int> verdicts;
    const int not_whole = run_jobs(models, jobs, options, &verdicts);
    if (options.keep.empty()) {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    if (not_whole < 0) return 130;
    std::printf("%zu models, rows:", models.size());
    const char* separator = " ";
    for (const auto& verdict : verdicts) {
        std::printf("%s%d %s", separator, verdict.second, verdict.first.c_str());
        separator = ", ";
    }
    std::printf("\n");
    return not_whole ? 1 : 0;
}
