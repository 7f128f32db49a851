// Mass properties of a part's shapes for the document-server stand-in: the volume and centre of
// mass of their solids and the area of all their faces, in one Gauss integration over the faces
// that agrees with OpenCASCADE's BRepGProp volume and surface properties to rounding.
// Internal to the stand-in: only its .cpp files and tests include it.
#pragma once

#include <TopoDS_Shape.hxx>

#include <vector>

// Sums over `shapes` (in their own placement) the volume of every solid, the centre of mass of
// those volumes and the area of every face, as BRepGProp::VolumeProperties on each solid and
// BRepGProp::SurfaceProperties on each shape would, each call's result added to the sums.
// Faces a solid and the area share are evaluated once, at the points both integrations use.
// `centre` is left at the origin when the volume is zero. The toolkit may throw on faulty
// geometry; the caller guards.
void step_mass_properties(const std::vector<TopoDS_Shape>& shapes, double* volume, double centre[3], double* area);
