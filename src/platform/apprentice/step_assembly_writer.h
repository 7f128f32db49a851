// Writes a small STEP AP214 assembly from a plain description: parts that are boxes or
// cylinders with a name and an optional colour, sub-assemblies, and placed occurrences of them
// under one named top assembly. Used to make sample and test models; lengths are millimetres.
#pragma once

enum step_part_shape { STEP_PART_BOX = 1, STEP_PART_CYLINDER = 2, STEP_PART_ASSEMBLY = 3 };

struct step_part_spec {
  const char* name;        // product name of the part
  int shape;               // step_part_shape
  double size_mm[3];       // box: x, y, z extents from the origin; cylinder: radius, height, unused
  int has_colour;          // 1: rgb is the part's surface colour (not for an assembly)
  unsigned char rgb[3];    // 8-bit sRGB components
};

struct step_occurrence_spec {
  const char* name;        // occurrence (instance) name
  int parent;              // -1: in the top assembly; else the index of the assembly part holding it
  int part;                // index into the part array; inside an assembly part, a lower index
  double origin_mm[3];     // where the part's origin lands
  double z_axis[3];        // the part's z axis in the assembly (unit length)
  double x_axis[3];        // the part's x axis in the assembly (unit length, normal to z_axis)
};

// Writes the assembly `assembly_name` to `path` as AP214 with file length unit `unit`
// ("MM", "CM", "M" or "INCH"; the model is converted to it). A null `assembly_name` writes no
// top assembly: every part that no sub-assembly places is a root product of the file, and no
// occurrence may be in the top (`parent` -1). Returns 0, or -1 with a line on
// standard error when the description is invalid (a part index out of range, axes not unit or
// not normal, a sub-assembly placing itself or a later part) or the file cannot be written.
int step_write_assembly(const char* path, const char* assembly_name, const char* unit,
                        const step_part_spec* parts, int n_parts,
                        const step_occurrence_spec* occurrences, int n_occurrences);
