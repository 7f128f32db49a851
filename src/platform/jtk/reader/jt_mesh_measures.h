// Measures of the meshes a JT file holds, in the file's units and in millimetres: what tests
// and tools compare with the exact solids the meshes stand for.
#pragma once

#include "platform/jtk/reader/jt_reader.h"

// Millimetres per unit of the first node of the file that states its measurement units; 0
// when none does or the name is unknown.
double jt_file_mm_per_unit(const JtReadFile& file);

struct JtMeshMeasures {
    double volume = 0, area = 0;  // in the file's units
    long triangles = 0;
};

// Adds the volume (divergence theorem, from the origin), area and triangle count of `mesh` to *m.
void jt_add_mesh_measures(const JtTriangleMesh& mesh, JtMeshMeasures* m);

// Volume (divergence theorem, from the origin) and area of the triangles of every mesh of a file.
JtMeshMeasures jt_measure_meshes(const JtReadFile& file);
