// Shared by the end-to-end translation tests: a STEP assembly written and translated by the
// real velmoor (which runs quarrin), and the measures of the JT meshes it writes.
#pragma once

#include "launch_test_support.h"
#include "platform/apprentice/step_assembly_writer.h"
#include "platform/jtk/reader/jt_mesh_measures.h"
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"

#include <string>
#include <vector>

// Millimetres per unit of the JT file at `path` (jt_file_mm_per_unit); 0 when it cannot be read.
double file_mm_per_unit(const std::string& path);

struct Translation;

// For every box and cylinder part of the specs: the mesh of its JT file, scaled to millimetres,
// encloses no more than the part's closed-form volume and area (mesh corners lie on the surface
// of a convex part) and no less than the share a mesh whose arcs step by at most arc_step
// radians can enclose (cos^2 of half the step for a cylinder; all of it for a box).
void expect_part_meshes_enclose_their_parts(const Translation& result, const step_part_spec* parts, int n_parts,
                                            double arc_step);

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
// Translates the STEP file at `step_path` in `folder` the same way.
void translate_step_file(const Temp_Folder& folder, const std::string& step_path, const std::vector<std::string>& options,
                         Translation& out);
