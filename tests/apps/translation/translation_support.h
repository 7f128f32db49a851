// Shared by the end-to-end translation tests: a STEP assembly written and translated by the
// real velmoor (which runs quarrin), and the measures of the JT meshes it writes.
#pragma once

#include "launch_test_support.h"
#include "platform/apprentice/step_assembly_writer.h"
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"

#include <string>
#include <vector>

// Millimetres per unit of the first node of the file that states its measurement units; 0
// when none does or the name is unknown.
double file_mm_per_unit(const JtReadFile& file);
double file_mm_per_unit(const std::string& path);

struct Measures {
    double volume = 0, area = 0;
    long triangles = 0;
};

// Volume (divergence theorem, from the origin) and area of the triangles of every mesh of a file.
Measures measure_meshes(const JtReadFile& file);

struct Translation {
    int exit_code = -1;
    std::string console, progress;
    JtPlacementWalk walk;
    std::string walk_error;
};

// Writes the assembly as STEP in `folder` and translates it there with the configuration beside
// velmoor and the option words `options`; the run's exit code, console, progress file and the
// part placements of its JT output go into `out`.
void translate(const Temp_Folder& folder, const step_part_spec* parts, int n_parts,
               const step_occurrence_spec* occurrences, int n_occurrences, const std::vector<std::string>& options,
               Translation& out);
