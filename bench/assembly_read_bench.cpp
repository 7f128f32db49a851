// The reader alone against OpenCASCADE's STEP read on assemblies of many unique sub-assemblies,
// and how the time of each grows with their number. Each assembly is made with OpenCASCADE's
// XCAF document and STEP writer: a top assembly holding N sub-assemblies, each its own product
// placing one tiny box that all share (the structure is the work, not the geometry). Ours:
// quarrin run as a child, as the translator starts it, writing its GCO file; theirs:
// STEPCAFControl_Reader reading the file into an XCAF document. Both are measured in CPU seconds
// (ours from the children's resource usage, theirs from the process's), the least and the median
// of several rounds that alternate ours and theirs. Between two sizes the table gives each side's
// growth exponent, ln(t2 / t1) / ln(N2 / N1) of the least times. Each read is checked: exit code
// 0 and every placement in the GCO file (or in OpenCASCADE's document).
#include "gcofile/gco_file.h"
#include "model/assembly_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "bench_cpu_rounds.h"
#include "velmoor_bench_support.h"
#include "xcaf_bench_support.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Spacing of the sub-assemblies on their grid (model units, millimetres), and the box's edge.
const double read_grid_step = 50.0;
const double read_box_edge = 10.0;

// One row: the number of sub-assemblies and the timed rounds of each side (the least and the
// median count). OpenCASCADE's read takes most of a row's time: about 50 s a round at 10,000
// sub-assemblies and 5 minutes at 30,000, so that the last row runs only when asked for.
struct read_row {
    int subassemblies;
    int rounds;
};
const read_row read_rows[] = {{3000, 3}, {10000, 3}, {30000, 3}};
const int read_default_max_subassemblies = 10000;

// ---- The assemblies ------------------------------------------------------------------------

std::string read_file_name(const read_row& row)
{
    return "subassemblies_" + std::to_string(row.subassemblies) + ".stp";
}

void set_name(const TDF_Label& label, const std::string& name)
{
    TDataStd_Name::Set(label, TCollection_ExtendedString(name.c_str()));
}

// Writes the row's assembly as a STEP file: the top assembly places sub-assembly i on a grid,
// sub-assembly i places its box at its origin. False when it cannot be written.
bool write_assembly(const read_row& row, const std::string& path)
{
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    const TopoDS_Shape box_shape = BRepPrimAPI_MakeBox(read_box_edge, read_box_edge, read_box_edge).Shape();
    const TDF_Label box = shapes->AddShape(box_shape, Standard_False);
    set_name(box, "box");
    TDF_Label top = shapes->NewShape();
    set_name(top, "assembly");
    const int side = (int)std::ceil(std::sqrt((double)row.subassemblies));
    for (int i = 0; i < row.subassemblies; i++) {
        TDF_Label subassembly = shapes->NewShape();
        set_name(subassembly, "subassembly_" + std::to_string(i));
        set_name(shapes->AddComponent(subassembly, box, TopLoc_Location()), "box_placement_" + std::to_string(i));
        gp_Trsf place;
        place.SetTranslation(gp_Vec(read_grid_step * (i % side), read_grid_step * (i / side), 0.0));
        set_name(shapes->AddComponent(top, subassembly, TopLoc_Location(place)),
                 "subassembly_placement_" + std::to_string(i));
    }
    return write_xcaf_step_file(doc, path);
}

// ---- The two sides -------------------------------------------------------------------------

// What one read gave: CPU seconds, the leaf placements, and why it failed (empty when it did not).
struct read_result {
    double cpu_s = 0.0;
    long placements = 0;
    std::string failure;
};

// Leaf placements of the GCO entity `id`: a ditto counts those of its detail, a detail those of
// its ditto members, or 1 when it has none (a part). `depth` bounds a malformed nesting.
long gco_placements(const gco_block& block, int id, int depth)
{
    if (id < 0 || id >= block.count || depth > 64) return 0;
    const gco_data& entry = block.items[id];
    if (!entry.header || !entry.data) return 0;
    if (entry.header->type == GCO_DITTO)
        return gco_placements(block, static_cast<ditto*>(entry.data)->detail_id, depth + 1);
    if (entry.header->type != GCO_DETAIL) return 0;
    const detail* members = static_cast<detail*>(entry.data);
    long n = 0;
    bool has_dittos = false;
    for (int k = 0; k < members->num_ents; k++) {
        const int m = members->items[k];
        if (m < 0 || m >= block.count || !block.items[m].header || block.items[m].header->type != GCO_DITTO) continue;
        has_dittos = true;
        n += gco_placements(block, m, depth + 1);
    }
    return has_dittos ? n : 1;
}

// quarrin on `model` in a fresh temporary folder, removed afterwards; the placements counted
// from the top-level dittos of its GCO file.
read_result read_ours(const std::string& quarrin, const std::string& model)
{
    read_result result;
    const std::string folder = bench_temporary_folder("assembly_read_bench");
    if (folder.empty()) {
        result.failure = "no temporary folder";
        return result;
    }
    const std::string gco_path = folder + "/out/assembly.gco";
    int code = -1;
    const double before = bench_children_cpu_s();
    const bool ran = run_quarrin_in(quarrin, model, gco_path, folder, &code);
    result.cpu_s = bench_children_cpu_s() - before;
    gco_block block = {nullptr, 0, 0, 0};
    if (!ran || code != 0) {
        result.failure = "quarrin ended with code " + std::to_string(code) + ", its console ending:\n" +
                         bench_console_ending(folder + "/console.txt");
    } else if (read_gco_file(gco_path.c_str(), &block) < 0) {
        result.failure = "its GCO file cannot be read";
    } else {
        for (int id = 0; id < block.count; id++) {
            const gco_data& entry = block.items[id];
            if (entry.header && entry.header->type == GCO_DITTO && entry.header->state == 'n')
                result.placements += gco_placements(block, id, 0);
        }
    }
    free_gco_block(&block);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

// OpenCASCADE's read of the STEP file into an XCAF document, names included.
read_result read_theirs(const std::string& model)
{
    read_result result;
    const double before = bench_process_cpu_s();
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(Standard_True);
    const bool read = reader.ReadFile(model.c_str()) == IFSelect_RetDone && reader.Transfer(doc);
    result.cpu_s = bench_process_cpu_s() - before;
    if (!read) {
        result.failure = "OpenCASCADE cannot read the model";
    } else {
        Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
        TDF_LabelSequence roots;
        shapes->GetFreeShapes(roots);
        for (const TDF_Label& root : roots) result.placements += xcaf_leaf_placements(root);
    }
    XCAFApp_Application::GetApplication()->Close(doc);
    return result;
}

// Growth exponent of a time from n1 to n2 items (0 when either time is not positive).
double growth_exponent(double t1, double t2, int n1, int n2)
{
    return t1 > 0.0 && t2 > 0.0 ? std::log(t2 / t1) / std::log((double)n2 / (double)n1) : 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    // "--quick": the first row only, one round (a check that everything runs); "--max <n>": rows
    // of at most n sub-assemblies (10,000 unless given); "--quarrin <path>": another build of the
    // reader (to compare builds on the same assemblies); "--write <folder>": only write the
    // assemblies there (to profile a read of one).
    bool quick = false;
    int max_subassemblies = read_default_max_subassemblies;
    std::string quarrin = QUARRIN_PROGRAM, write_only;
    for (int i = 1; i < argc; i++) {
        const std::string word = argv[i];
        if (word == "--quick") {
            quick = true;
        } else if (word == "--max" && i + 1 < argc) {
            max_subassemblies = std::atoi(argv[++i]);
        } else if (word == "--quarrin" && i + 1 < argc) {
            quarrin = argv[++i];
        } else if (word == "--write" && i + 1 < argc) {
            write_only = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: assembly_read_bench [--quick] [--max <n>] [--quarrin <path>] [--write <folder>]\n");
            return 2;
        }
    }
    auto row_wanted = [&](const read_row& row) { return row.subassemblies <= max_subassemblies; };
    // OpenCASCADE's STEP writer and reader report to the console; the table is the output.
    Message::DefaultMessenger()->ChangePrinters().Clear();
    if (!write_only.empty()) {
        for (const read_row& row : read_rows) {
            if (!row_wanted(row)) continue;
            const std::string model = write_only + "/" + read_file_name(row);
            if (!write_assembly(row, model)) {
                std::fprintf(stderr, "%s cannot be written\n", model.c_str());
                return 1;
            }
        }
        return 0;
    }
    const std::string models = bench_temporary_folder("assembly_read_models");
    if (models.empty()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    int failures = 0;
    // CPU seconds of each side (least / median of the alternating rounds), the ratio ours /
    // theirs, and the growth exponents from the row before.
    std::printf("%-14s %15s %15s %11s %7s %8s\n", "subassemblies", "quarrin", "theirs", "ours/theirs", "e ours",
                "e theirs");
    const read_row* previous = nullptr;
    double previous_ours = 0.0, previous_theirs = 0.0;
    for (const read_row& row : read_rows) {
        if (!row_wanted(row)) continue;
        const std::string model = models + "/" + read_file_name(row);
        if (!write_assembly(row, model)) {
            std::fprintf(stderr, "%s cannot be written\n", model.c_str());
            failures++;
            continue;
        }
        read_result last[2];
        const int rounds = quick ? 1 : row.rounds;
        // Each side's round returns its CPU seconds, or -1 when the read failed its check.
        auto side = [&](int k) {
            return [&, k]() {
                last[k] = k == 0 ? read_ours(quarrin, model) : read_theirs(model);
                if (last[k].failure.empty() && last[k].placements != row.subassemblies)
                    last[k].failure =
                        std::to_string(last[k].placements) + " placements of " + std::to_string(row.subassemblies);
                return last[k].failure.empty() ? last[k].cpu_s : -1.0;
            };
        };
        const auto seconds = bench_alternate(rounds, {side(0), side(1)});
        const bench_spread ours = bench_spread_of(seconds[0]), theirs = bench_spread_of(seconds[1]);
        const bench_spread ratio = bench_spread_of(bench_ratios(seconds[0], seconds[1]));
        char e_ours[32] = "", e_theirs[32] = "";
        if (previous) {
            const int from = previous->subassemblies, to = row.subassemblies;
            std::snprintf(e_ours, sizeof e_ours, "%.2f", growth_exponent(previous_ours, ours.min, from, to));
            std::snprintf(e_theirs, sizeof e_theirs, "%.2f", growth_exponent(previous_theirs, theirs.min, from, to));
        }
        std::printf("%-14d %7.2f/%7.2f %7.2f/%7.2f %5.2f/%5.2f %7s %8s\n", row.subassemblies, ours.min, ours.median,
                    theirs.min, theirs.median, ratio.min, ratio.median, e_ours, e_theirs);
        for (int k = 0; k < 2; k++) {
            const char* name = k == 0 ? "quarrin" : "theirs";
            if (!last[k].failure.empty()) {
                std::printf("  %s: %s\n", name, last[k].failure.c_str());
                failures++;
            } else if (!bench_all_passed(seconds[(size_t)k])) {
                std::printf("  %s: a round failed\n", name);
                failures++;
            }
        }
        std::fflush(stdout);
        std::error_code ignored;
        std::filesystem::remove(model, ignored);
        previous = &row;
        previous_ours = ours.min;
        previous_theirs = theirs.min;
        if (quick) break;
    }
    std::error_code ignored;
    std::filesystem::remove_all(models, ignored);
    return failures ? 1 : 0;
}
