// The shape section of the stand-in's transmit files, read by our own checked parser. Internal to
// src/platform/pskernel (OpenCASCADE types).
//
// The section is OCCT's BRep text form (version 1, without meshes) of one compound of the
// written bodies. Every count is checked against what the rest of the section can hold, every
// index against the tables already read, every enum and orientation against its range, every
// number for finiteness and a size bound, and every geometry against the rules of its
// constructor (B-spline knots and multiplicities, positive weights and radii, non-parallel axes,
// trims inside the basis), before anything reaches OpenCASCADE. The shape is then built with
// the geometry constructors and BRep_Builder; OCCT's own shape readers, which trust their input,
// are never called on a file.
#pragma once

#include <string>

#include <TopoDS_Shape.hxx>

// Writes `shape` as a shape section (OCCT's BRep text form, version 1, no meshes).
bool psk_write_shape_section(const TopoDS_Shape& shape, std::ostream& out);

// Reads a shape section. False, with the reason in *why, when the section is damaged; nothing
// unchecked has then been handed to OpenCASCADE.
bool psk_read_shape_section(const std::string& section, TopoDS_Shape* shape, std::string* why);

// True when the 3 x 4 matrix (row by row) is a rigid motion, uniform scale aside: the rows of
// its 3 x 3 part orthogonal and of one positive length, every value finite.
bool psk_rigid_matrix(const double m[12]);
