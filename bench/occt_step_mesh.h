// OpenCASCADE's own translation of a STEP model, the yardstick of the translation benchmarks:
// its STEP read and BRepMesh at the chord and angle the translator meshes with (0.1 % of the
// box diagonal, half a radian). Used in process by translation_bench and as the whole of the
// program occt_step_mesh, which the benchmark runs as a child like velmoor.
#pragma once

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopoDS_Shape.hxx>

#include <cmath>

// Chord of the translator's meshes relative to the box diagonal, and their angle (radians).
const double translation_relative_chord = 0.001;
const double translation_angle = 0.5;

// Reads the STEP file at `path` and meshes all of it (the triangles stay on the shape's faces).
// False when OpenCASCADE cannot read it. A file without geometry (an assembly of external
// references only) reads with nothing to mesh.
inline bool occt_step_mesh(const char* path)
{
    STEPControl_Reader reader;
    if (reader.ReadFile(path) != IFSelect_RetDone) return false;
    reader.TransferRoots();
    TopoDS_Shape shape = reader.OneShape();
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (box.IsVoid()) return true;
    const double chord = translation_relative_chord * std::sqrt(box.SquareExtent());
    BRepMesh_IncrementalMesh mesh(shape, chord, Standard_False, translation_angle, Standard_False);
    return true;
}
